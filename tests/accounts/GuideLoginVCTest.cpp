/*
 * Tests the sign-in chooser that the launched app shows as its root: which social buttons show and
 * where they sit, that opening it resets the stored login type, and what the WeChat and Weibo
 * buttons send out. Each test starts from a fresh launch. reopen() builds a new chooser after a
 * component setting has changed, so the chooser under test is built after the change.
 */
#include "accounts/GuideLoginVC.h"
#include "accounts/PhoneLoginVC.h"
#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "platform/social/WeChatComponent.h"
#include "platform/social/WeiboComponent.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/AppTestFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>

using namespace platform;

class GuideLoginVCTest : public AppTestFixture {
protected:
  void SetUp() override {
    // Set before launchApp(), and the Weibo test expects both the request's redirect and the
    // authorisation page under this same address.
    qputenv("KELVOR_WEIBO_API_URL", "http://127.0.0.1:9");
    delegate = launchApp();
    // A root that is not the chooser fails the set-up here, not in each test.
    chooser = qobject_cast<GuideLoginVC*>(rootNavigation()->rootViewController());
    ASSERT_NE(chooser, nullptr);
  }
  void TearDown() override {
    // The app goes first, then settle() runs, so what its teardown leaves pending ends inside this
    // test.
    delegate.reset();
    settle();
  }
  // A new chooser as the root, as sign-out makes one.
  void reopen() {
    delegate->showChooser();
    settle();
    // The old pointer names the replaced screen, so the chooser is taken again from the navigation
    // root.
    chooser = qobject_cast<GuideLoginVC*>(rootNavigation()->rootViewController());
  }
  std::unique_ptr<AppDelegate> delegate;
  GuideLoginVC* chooser = nullptr;
};

TEST_F(GuideLoginVCTest, TheWeChatButtonShowsOnlyWithAWeChatClientAndWeiboIsCentredAlone) {
  struct Row {
    bool installed;
    bool wxVisible;
    double wbCentre;
  } rows[] = {
      {false, false, Window::kWidth / 2.0},
      {true, true, Window::kWidth / 2.0 + 50},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.installed);
    // Set before reopen(), so the chooser checked is built after the change.
    WeChatComponent::instance().setWXAppInstalled(r.installed);
    reopen();
    EXPECT_TRUE(rootNavigation()->isNavigationBarHidden());
    EXPECT_TRUE(chooser->PhoneLoginButton()->isVisible());
    EXPECT_EQ(chooser->WXLoginButton()->isVisible(), r.wxVisible);
    EXPECT_TRUE(chooser->WBLoginButton()->isVisible());
    const QRect wb = chooser->WBLoginButton()->geometry();
    // The centre is x plus half the width; half a pixel allows for an odd width.
    EXPECT_NEAR(wb.x() + wb.width() / 2.0, r.wbCentre, 0.5);
    // The two buttons share a row even when WeChat is hidden.
    EXPECT_EQ(chooser->WBLoginButton()->y(), chooser->WXLoginButton()->y());
    if (r.wxVisible) EXPECT_LT(chooser->WXLoginButton()->x(), chooser->WBLoginButton()->x());
    EXPECT_TRUE(chooser->orLab()->isVisible());
    // The "or" label must not be read as rich text.
    EXPECT_EQ(chooser->orLab()->textFormat(), Qt::PlainText);
  }
}

TEST_F(GuideLoginVCTest, LoadingMarksTheUserSignedOutAndComingBackHidesTheBarAgain) {
  // A stored type of 3 reads 0 once the chooser has opened.
  AppConfig::shareInstance().setLoginType(3);
  reopen();
  EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 0);
  chooser->PhoneLoginButton()->click();
  settle();
  ASSERT_NE(qobject_cast<PhoneLoginVC*>(rootNavigation()->topViewController()), nullptr);
  // The phone screen shows the bar, and popping back to the chooser hides it again.
  EXPECT_FALSE(rootNavigation()->isNavigationBarHidden());
  rootNavigation()->popViewControllerAnimated(false);
  settle();
  EXPECT_TRUE(rootNavigation()->isNavigationBarHidden());
}

TEST_F(GuideLoginVCTest, WeChatRequestsCarryTheScopeAndAFreshRandomState) {
  WeChatComponent::instance().setWXAppInstalled(true);
  reopen();
  QList<WeChatComponent::SendAuthReq> sent;
  QObject::connect(&WeChatComponent::instance(), &WeChatComponent::authRequestSent,
                   [&](const WeChatComponent::SendAuthReq& r) { sent << r; });
  chooser->WXLoginButton()->click();
  // Both clicks must send a request, with states of at least 32 characters that differ, and the
  // second is the one kept as pending.
  chooser->WXLoginButton()->click();  // within the same second
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].scope, "snsapi_userinfo,snsapi_base");
  EXPECT_GE(sent[0].state.size(), 32);
  EXPECT_NE(sent[0].state, sent[1].state);
  EXPECT_EQ(WeChatComponent::instance().pendingAuthRequest()->state, sent[1].state);
}

TEST_F(GuideLoginVCTest, TheWeiboRequestOpensTheAuthorisationPageWithALoopbackRedirect) {
  QList<QUrl> opened;
  // The browser is replaced by a recorder, so the click opens nothing and the address can be read
  // back.
  WeiboComponent::instance().setBrowser([&](const QUrl& u) { opened << u; });
  chooser->WBLoginButton()->click();
  ASSERT_EQ(opened.size(), 1);
  const WeiboComponent::AuthorizeRequest req = WeiboComponent::instance().lastRequest();
  EXPECT_EQ(req.redirectURI, "http://127.0.0.1:9/oauth2/default.html");
  EXPECT_EQ(req.scope, "all");
  EXPECT_TRUE(req.shouldShowWebViewForAuthIfCannotSSO);

  const QUrl page = opened[0];
  EXPECT_EQ(page.adjusted(QUrl::RemoveQuery).toString(), "http://127.0.0.1:9/oauth2/authorize");
  const QUrlQuery q(page);
  EXPECT_EQ(q.queryItemValue("client_id"), WeiboComponent::instance().appKey());
  EXPECT_EQ(q.queryItemValue("scope"), "all");
  EXPECT_EQ(q.queryItemValue("response_type"), "code");
  EXPECT_FALSE(q.queryItemValue("state").isEmpty());
  // Fully decoded, so the redirect compares as plain text and not percent-encoded.
  const QString redirect = q.queryItemValue("redirect_uri", QUrl::FullyDecoded);
  EXPECT_TRUE(redirect.startsWith("http://127.0.0.1:")) << redirect.toStdString();
  // The page's redirect is the component's loopback address, checked apart from the request's
  // redirectURI.
  EXPECT_EQ(redirect, WeiboComponent::instance().loopbackAddress());
}
