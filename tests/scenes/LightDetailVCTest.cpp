/*
 * Tests the scene list and its detail page. The list shows SceneManager's cnname column in order,
 * and opening a row pushes a detail page for that index. The name colour is parsed from three-part
 * colour text, with white as the fallback. The tests also check the introduction's layout under
 * the picture, the page shown for an unknown scene, and scenes not yet downloaded, whose texts
 * come from the DownLoadSceneMgr catalogue and whose picture is fetched from the development
 * server. Before each test the fixture shows a window whose root is a navigation controller
 * holding the list.
 */
#include "common/CoreLabel.h"
#include "common/TavPromptView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "scenes/DownLoadSceneMgr.h"
#include "scenes/HomeCarouselModel.h"
#include "scenes/KnowLightVC.h"
#include "scenes/LightDetailVC.h"
#include "scenes/LightTypeCell.h"
#include "scenes/SceneLayerView.h"
#include "scenes/SceneManager.h"
#include "support/DevServerFixture.h"

#include <QLabel>
#include <QScrollArea>

using namespace platform;

namespace {
constexpr int SW = Window::kWidth;

// The colour is read from the label palette's WindowText role, which is where the page is expected
// to set it.
QColor nameColour(LightDetailVC* vc) { return vc->lightNameLB()->palette().color(QPalette::WindowText); }

class LightDetailVCTest : public DevServerFixture {
protected:
  void SetUp() override {
    DevServerFixture::SetUp();
    window.makeKeyAndVisible();
    nav = new NavigationController(new KnowLightVC);
    window.setRootViewController(nav);
    settle();
  }
  Window window;
  NavigationController* nav = nullptr;
};
}  // namespace

TEST_F(LightDetailVCTest, TheListShowsTheBuiltInScenesInOrderAndOpensTheirDetail) {
  auto* list = qobject_cast<KnowLightVC*>(nav->topViewController());
  ASSERT_TRUE(list);
  const QStringList names = SceneManager::shareInstance().getColumnWhere("cnname");
  // Five built-in scenes are expected, so a sixth row has no cell.
  ASSERT_EQ(names.size(), 5);
  EXPECT_EQ(list->lightTypeArr(), names);
  for (int i = 0; i < names.size(); ++i) EXPECT_EQ(list->cellForRow(i)->nameLabel()->text(), names.at(i));
  EXPECT_FALSE(list->cellForRow(5));
  EXPECT_EQ(list->view()->findChild<QLabel*>("headerLabel")->text(), "我的光源");

  // Row 3 holds the fourth scene; its introduction is looked up under "scene4" because the scene
  // names start at 1.
  list->cellForRow(3)->click();
  settle();
  auto* detail = qobject_cast<LightDetailVC*>(nav->topViewController());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->indexRow(), 3);
  EXPECT_EQ(detail->lightName(), names.at(3));
  EXPECT_EQ(detail->lightNameLB()->text(), names.at(3));
  EXPECT_FALSE(detail->introduceIV()->picture().isNull());
  EXPECT_EQ(detail->introduceLB()->text(), SceneManager::shareInstance().getRGBWithsceneName("scene4", "introduceStr", "scenename"));
  QColor expected;
  // The expected colour is parsed by the same helper the page relies on, and the parse itself must
  // succeed.
  ASSERT_TRUE(HomeCarouselModel::colorFromText("140-220-170", 1, &expected));
  EXPECT_EQ(nameColour(detail), expected);
}

TEST_F(LightDetailVCTest, NameColoursComeFromThreePartColourTextsOnly) {
  const QList<std::pair<QString, QColor>> cases = {
      {"255-0-0", QColor(255, 0, 0)}, {"0-128-255", QColor(0, 128, 255)}, {"1-2", Qt::white}, {"", Qt::white}};
  for (const auto& [text, colour] : cases) {
    SCOPED_TRACE(text.toStdString());
    LightDetailVC vc;
    vc.updateIntroduceLBColor(text);
    EXPECT_EQ(nameColour(&vc).rgb(), colour.rgb());
  }
}

TEST_F(LightDetailVCTest, TheIntroductionStartsUnderThePictureAndTheContentEndsFiftyBelowIt) {
  // Three texts, from one sentence to forty repetitions, all get the same layout rules because the
  // page scrolls rather than cutting the text.
  for (const QString& text : {QString("短句。"), QString("清晨的阳光越过草甸上的薄雾，蓝天下透着一层淡淡的蜜桃色。").repeated(12),
                              QString("清晨的阳光越过草甸上的薄雾，蓝天下透着一层淡淡的蜜桃色。").repeated(40)}) {
    SCOPED_TRACE(text.size());
    LightDetailVC vc;
    vc.updateIntroduceLBString(text);
    // The whole introduction, however long: the page scrolls.
    EXPECT_EQ(vc.introduceLB()->text(), text);
    const QRect label = vc.introduceLB()->geometry();
    const int picture = vc.introduceIV()->height();
    // The picture is 0.85 of the width, rounded; with a 375-wide window, 318.75 rounds to 319.
    EXPECT_EQ(picture, int(std::lround(0.85 * SW)));
    EXPECT_EQ(label.topLeft(), QPoint(25, picture + 50));
    EXPECT_EQ(label.width(), SW - 50);
    // The content is the picture plus the label plus 100: 50 above the label and 50 below it.
    EXPECT_EQ(vc.contentSize(), QSize(SW, label.height() + picture + 100));
    // The whole text fits its label: nothing is cut off at the end.
    EXPECT_GE(label.height(), vc.introduceLB()->heightForWidth(SW - 50));
  }
}

TEST_F(LightDetailVCTest, AnUnknownSceneShowsItsNameInWhiteAndNothingElse) {
  LightDetailVC vc;
  vc.setLightName("不存在的光");
  EXPECT_EQ(vc.lightNameLB()->text(), "不存在的光");
  EXPECT_EQ(nameColour(&vc).rgb(), QColor(Qt::white).rgb());
  EXPECT_TRUE(vc.introduceIV()->picture().isNull());
  EXPECT_TRUE(vc.introduceLB()->text().isEmpty());
  // With no scene found, the content falls back to the window's size.
  EXPECT_EQ(vc.contentSize(), QSize(SW, Window::kHeight));
}

TEST_F(LightDetailVCTest, ASceneNotDownloadedYetTakesItsTextsFromTheCatalogueAndItsPictureFromTheServer) {
  UserDefaults::standard().setString("uid", "42");
  DownLoadSceneMgr& catalogue = DownLoadSceneMgr::shareInstance();
  const QVariantMap record{{"light_name", "星空"}, {"light_summary", "柔和的冷色光"}, {"summary_color", "255-230-150"},
                           {"summary_img_path", "/upload/scenes/starry/summary.png"}};
  // The reply is stored against the server's URL, and the record keeps the picture path relative
  // to it.
  ASSERT_TRUE(catalogue.storeCatalogueReply({{"code", 1}, {"data", QVariantList{record}}}, QUrl(server().url())));
  LightDetailVC vc;
  vc.setUnloadLightName("星空");
  EXPECT_EQ(vc.lightNameLB()->text(), "星空");
  EXPECT_EQ(vc.introduceLB()->text(), "柔和的冷色光");
  EXPECT_EQ(nameColour(&vc).rgb(), QColor(255, 230, 150).rgb());
  // The fetch is asynchronous, so the test waits for the picture, then checks that it was
  // requested exactly once.
  ASSERT_TRUE(waitFor([&] { return !vc.introduceIV()->picture().isNull(); }));
  EXPECT_EQ(server().requestCount("/upload/scenes/starry/summary.png"), 1);
}

// A stored picture address the server in use does not answer to is not fetched, and the user is
// told why the picture stays empty; one of the same server under another loopback name is.
TEST_F(LightDetailVCTest, AStoredPictureAddressIsFetchedFromTheServerInUseOnly) {
  UserDefaults::standard().setString("uid", "42");
  DownLoadSceneMgr& catalogue = DownLoadSceneMgr::shareInstance();
  ASSERT_TRUE(catalogue.createDownLoadListTable());
  const QString path = "/upload/scenes/starry/summary.png";
  // This is the same port under the name localhost, which must count as the server in use.
  const QString sameServer = QString("http://localhost:%1").arg(QUrl(server().url()).port()) + path;
  ASSERT_TRUE(catalogue.insertDownLoadList({{"light_name", "星空"}, {"summary_img_path", sameServer}}, "", "0"));
  ASSERT_TRUE(catalogue.insertDownLoadList({{"light_name", "海岸"}, {"summary_img_path", "http://evil.example" + path}}, "", "0"));

  LightDetailVC refused;
  refused.setUnloadLightName("海岸");
  // setUnloadLightName shows the refusal prompt at once, before any network activity.
  ASSERT_TRUE(TavPromptView::current());
  EXPECT_EQ(TavPromptView::current()->messageLabel()->text(), LightDetailVC::kPictureRefusedMessage);

  LightDetailVC fetched;
  fetched.setUnloadLightName("星空");
  ASSERT_TRUE(waitFor([&] { return !fetched.introduceIV()->picture().isNull(); }));
  EXPECT_EQ(server().requestCount(path), 1);
  // This is checked only after the other page's fetch has finished, so a refused fetch would have
  // had time to arrive.
  EXPECT_TRUE(refused.introduceIV()->picture().isNull());
}
