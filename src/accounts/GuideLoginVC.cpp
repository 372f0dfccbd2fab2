/*
 * Builds the signed-out sign-in chooser: a background, an emblem of a ring with an icon in its
 * middle, the phone sign-in button and two round buttons for WeChat and Weibo. loadView creates
 * and wires the widgets. viewDidLoad styles the phone button and resets the stored login type.
 * viewWillAppear hides the navigation bar and lays out the social row again on each appearance, so
 * it follows whether a WeChat client is installed at that moment. The phone button pushes
 * PhoneLoginVC; the two social buttons only send an authorization request through their platform
 * component, each WeChat request with a fresh random state.
 */
#include "accounts/GuideLoginVC.h"

#include "accounts/PhoneLoginVC.h"
#include "app/AppConfig.h"
#include "common/PictureLabel.h"
#include "platform/foundation/Log.h"
#include "platform/social/WeChatComponent.h"
#include "platform/social/WeiboComponent.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>

using namespace platform;

namespace {
// The top edge of both round buttons, 25 points below the bottom of the "or" label (495 + 20 =
// 515).
constexpr int kSocialTop = 540;
constexpr int kSocialGap = 50;  // between the centres of the two buttons and the middle

// Makes an unfocusable square button with sides of kSocialButtonSide; a corner radius of half the
// side (25 for 50) turns it into a circle. The caller positions it.
QPushButton* socialButton(QWidget* parent, const char* name, const QString& title, const char* colour) {
  const int side = GuideLoginVC::kSocialButtonSide;
  auto* b = new QPushButton(title, parent);
  b->setObjectName(name);
  b->resize(side, side);
  b->setFocusPolicy(Qt::NoFocus);
  b->setStyleSheet(QString("QPushButton { background: %1; color: white; border: 2px solid rgba(255, 255, 255, 180);"
                           " border-radius: %2px; font-size: 13px; }"
                           "QPushButton:pressed { background: rgba(255, 255, 255, 90); }")
                       .arg(colour)
                       .arg(side / 2));
  return b;
}
}  // namespace

GuideLoginVC::GuideLoginVC(QObject* parent) : ViewController(parent) {}

void GuideLoginVC::loadView() {
  auto* root = new QWidget;
  root->setObjectName("GuideLoginVC");
  setView(root);
  const int W = Window::kWidth, H = Window::kHeight;
  PictureLabel::make(root, "bgImageView", QRect(0, 0, W, H), "home_bgView");
  // The ring is 200 wide at y 120 and the icon 120 wide at y 160, so both centres fall at y 220
  // and the icon sits in the middle of the ring.
  m_roundIV = PictureLabel::make(root, "roundIV", QRect((W - 200) / 2, 120, 200, 200), "login_round");
  m_centerIcon = PictureLabel::make(root, "centerIcon", QRect((W - 120) / 2, 160, 120, 120), "login_center_icon");

  m_phoneLoginButton = new QPushButton(QStringLiteral("手机号登录"), root);
  m_phoneLoginButton->setObjectName("PhoneLoginButton");
  // The width is the screen width less 74, which leaves equal margins of 37 on both sides.
  m_phoneLoginButton->setGeometry(37, 430, W - 74, 44);
  m_phoneLoginButton->setFocusPolicy(Qt::NoFocus);
  connect(m_phoneLoginButton, &QPushButton::clicked, this, &GuideLoginVC::PhoneLoginBtnAction);

  m_orLab = new QLabel(QStringLiteral("—— 或使用以下帐号登录 ——"), root);
  m_orLab->setObjectName("orLab");
  m_orLab->setGeometry(0, 495, W, 20);
  m_orLab->setAlignment(Qt::AlignCenter);
  m_orLab->setTextFormat(Qt::PlainText);
  m_orLab->setStyleSheet("color: rgba(255, 255, 255, 190); font-size: 13px; background: transparent;");

  const int side = kSocialButtonSide;
  m_wxLoginButton = socialButton(root, "WXLoginButton", QStringLiteral("微信"), "#1aad19");
  // With a screen 400 wide, WeChat's left edge is 200 − 50 − 25 = 125 and Weibo's is 225, so their
  // centres lie 50 either side of the middle.
  m_wxLoginButton->move(W / 2 - kSocialGap - side / 2, kSocialTop);
  connect(m_wxLoginButton, &QPushButton::clicked, this, &GuideLoginVC::WXLoginBtnAction);
  m_wbLoginButton = socialButton(root, "WBLoginButton", QStringLiteral("微博"), "#e6162d");
  m_wbLoginButton->move(W / 2 + kSocialGap - side / 2, kSocialTop);
  connect(m_wbLoginButton, &QPushButton::clicked, this, &GuideLoginVC::WBLoginBtnAction);
}

void GuideLoginVC::viewDidLoad() {
  ViewController::viewDidLoad();
  initCustomView();
  // Every way back here (start signed out, sign-out, a refused session) makes a new chooser,
  // so the next start opens it again instead of a session the server already refused.
  if (!m_keepsStoredSignIn) AppConfig::shareInstance().setLoginType(0);
}

void GuideLoginVC::initCustomView() {
  // The title sits 15 points above the middle; the pictures keep 2-point caps.
  m_phoneLoginButton->setStyleSheet(
      "QPushButton { border-image: url(:/images/loginBtn_un.png) 2 2 2 2 stretch; color: white; font-size: 17px;"
      " padding-bottom: 15px; }"
      "QPushButton:pressed { border-image: url(:/images/loginBtn_on.png) 2 2 2 2 stretch; }");
}

void GuideLoginVC::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // Hidden on every appearance, because PhoneLoginVC shows the bar again when it is pushed.
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
  if (WeChatComponent::instance().isWXAppInstalled()) {
    m_wxLoginButton->show();
    // Weibo is moved back to the right of centre, because an earlier appearance without WeChat may
    // have centred it.
    m_wbLoginButton->move(Window::kWidth / 2 + kSocialGap - kSocialButtonSide / 2, kSocialTop);
  } else {
    m_wxLoginButton->hide();
    // When Weibo is alone it is centred horizontally; its y stays at kSocialTop from loadView.
    m_wbLoginButton->move(Window::kWidth / 2 - m_wbLoginButton->width() / 2, m_wbLoginButton->y());
  }
  m_wbLoginButton->show();
}

void GuideLoginVC::PhoneLoginBtnAction() {
  if (NavigationController* nav = navigationController()) nav->pushViewController(new PhoneLoginVC, true);
}

void GuideLoginVC::WXLoginBtnAction() { sendWeChatRequest(); }

void GuideLoginVC::WBLoginBtnAction() { ssoSinaWeiBo(); }

QString GuideLoginVC::newRequestState() {
  quint32 words[4];
  // Four 32-bit words from the system generator give 16 random bytes, which hex-encode to a
  // 32-character lowercase string.
  QRandomGenerator::system()->fillRange(words);
  QByteArray bytes(reinterpret_cast<const char*>(words), sizeof(words));
  return QString::fromLatin1(bytes.toHex());
}

void GuideLoginVC::sendWeChatRequest() {
  WeChatComponent::SendAuthReq req;
  req.scope = "snsapi_userinfo,snsapi_base";
  req.state = newRequestState();
  // A request that is not delivered is only logged; the chooser stays as it is and can be pressed
  // again.
  if (!WeChatComponent::instance().sendReq(req)) qCWarning(lcApp) << "WeChat sign-in request not delivered";
}

void GuideLoginVC::ssoSinaWeiBo() {
  WeiboComponent::AuthorizeRequest req;
  req.shouldShowWebViewForAuthIfCannotSSO = true;
  req.redirectURI = WeiboComponent::apiBaseUrl() + "/oauth2/default.html";
  req.scope = "all";
  if (!WeiboComponent::instance().sendRequest(req)) qCWarning(lcApp) << "Weibo sign-in request not delivered";
}
