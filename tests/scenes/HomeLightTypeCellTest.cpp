/*
 * Tests the carousel's scene cell against a dev server. A "showToast" notification carrying a page
 * number raises a tips panel only in the cell whose index row matches. The panel's detail link and
 * a tap on the download picture report to a delegate as (page, name). A picture download keeps its
 * starting page and name, and reports them even after the cell is reused for another scene or
 * deleted. The fixture builds cells for pages 7 and 8 over one host, sharing one delegate.
 */
#include "common/TavPromptView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"
#include "scenes/DownLoadSceneMgr.h"
#include "scenes/HomeLightTypeCell.h"
#include "scenes/LightToast.h"
#include "scenes/ScenePictureDownload.h"
#include "support/DevServerFixture.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

using platform::Window;

namespace {

// Keeps every call in arrival order as (page, name) pairs, so a test can check both the arguments
// and that a call came exactly once.
class CellDelegate : public QObject {
  Q_OBJECT
public:
  QList<std::pair<int, QString>> details;
  QList<std::pair<int, QString>> finished;
public slots:
  void viewLightIntroduceDetail(int page, const QString& name) { details.append({page, name}); }
  void finishDownloadNewSceneReturn(int page, const QString& name) { finished.append({page, name}); }
};

class HomeLightTypeCellTest : public DevServerFixture {
protected:
  // Page 7 is built first, so cells[0] is 星空 and cells[1] is 海岸; both cover the whole host at the
  // origin. The host is shown last because isVisible() on a child stays false while an ancestor is
  // hidden.
  void SetUp() override {
    DevServerFixture::SetUp();
    platform::UserDefaults::standard().setString("uid", "42");
    host.resize(Window::kWidth, Window::kHeight);
    for (int page : {7, 8}) {
      auto* cell = new HomeLightTypeCell(&host);
      cell->setGeometry(0, 0, Window::kWidth, Window::kHeight);
      cell->setDelegate(&delegate);
      cell->setIndexRow(page);
      cell->setLightName(page == 7 ? "星空" : "海岸");
      cell->setLightTips(page == 7 ? "柔和的冷色光" : "明亮通透的暖色光");
      cells.append(cell);
    }
    host.show();
  }
  // The press and release go straight to the widget at its centre, not through the window's hit
  // testing, so the widget gets them even where another child lies over it.
  static void tap(QWidget* w) {
    const QPoint c = w->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, c, w->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, c, w->mapToGlobal(c), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  }
  QWidget host;
  CellDelegate delegate;
  QList<HomeLightTypeCell*> cells;
};

}  // namespace

TEST_F(HomeLightTypeCellTest, TheTipsPanelRisesOnlyInTheCellOfThePageShown) {
  platform::NotificationCenter::defaultCenter().post("showToast", QVariant(7));
  LightToast* toast = cells[0]->toast();
  ASSERT_TRUE(toast);
  EXPECT_FALSE(cells[1]->toast());
  EXPECT_EQ(toast->messageLabel()->text(), "柔和的冷色光");
  const int h = toast->height();
  // The panel is 0.385 of the screen height, rounded; for a screen 800 high that is 308.
  EXPECT_EQ(h, int(std::lround(0.385 * Window::kHeight)));
  EXPECT_EQ(toast->y(), Window::kHeight);  // starts just below the screen
  // Two seconds of simulated time let the rising animation come to rest.
  advance(2000);
  // The spring settles with the panel's bottom on the screen's bottom.
  EXPECT_EQ(toast->geometry().bottom() + 1, Window::kHeight);
  // Shown again, the page gets one panel, not two.
  platform::NotificationCenter::defaultCenter().post("showToast", QVariant(7));
  // Flushing deferred deletions first means a panel released through deleteLater is no longer
  // counted among the cell's children.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(cells[0]->findChildren<LightToast*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(HomeLightTypeCellTest, TheDetailLinkTellsTheDelegateThePageAndTheScene) {
  platform::NotificationCenter::defaultCenter().post("showToast", QVariant(8));
  ASSERT_TRUE(cells[1]->toast());
  cells[1]->toast()->viewDetail()->click();
  EXPECT_EQ(delegate.details, (QList<std::pair<int, QString>>{{8, "海岸"}}));
}

TEST_F(HomeLightTypeCellTest, ATapOnDownloadRemovesThePanelAndTheFinishFlagsTheSceneItWasStartedFor) {
  QVariantMap record{{"light_name", "星空"}, {"light_code", "AA"}};
  record.insert("nav_img_path", "/upload/scenes/starry/nav.png");
  record.insert("bottom_img_path", "/upload/scenes/starry/bg1.png");
  QVariantMap other{{"light_name", "海岸"}, {"light_code", "BB"}};
  DownLoadSceneMgr& catalogue = DownLoadSceneMgr::shareInstance();
  // The server's URL is the base against which the records' relative picture paths are stored.
  ASSERT_TRUE(catalogue.storeCatalogueReply({{"code", 1}, {"data", QVariantList{record, other}}}, QUrl(server().url())));
  platform::NotificationCenter::defaultCenter().post("showToast", QVariant(7));
  QPointer<LightToast> toast = cells[0]->toast();
  ASSERT_TRUE(toast);
  tap(cells[0]->newAlertIV());
  // Flushing deferred deletions is what lets the QPointer turn null once the panel goes.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(toast);
  EXPECT_TRUE(cells[0]->isDownloading());
  EXPECT_FALSE(cells[0]->newAlertIV()->isVisible());
  // The carousel reuses the cell for another scene while the pictures come in.
  cells[0]->setIndexRow(8);
  cells[0]->setLightName("海岸");
  // Polls until the download of 星空 has ended; settle() then delivers what it posted on finishing.
  ASSERT_TRUE(waitFor([] { return !ScenePictureDownload::isRunning("星空"); }));
  settle();
  EXPECT_EQ(catalogue.getContent("星空", "lightStr", "isDownload"), "1");
  EXPECT_EQ(catalogue.getContent("海岸", "lightStr", "isDownload"), "0");
  EXPECT_EQ(delegate.finished, (QList<std::pair<int, QString>>{{7, "星空"}}));
  EXPECT_FALSE(cells[0]->isDownloading());
}

TEST_F(HomeLightTypeCellTest, ADownloadOutlivesTheCellThatStartedIt) {
  QVariantMap record{{"light_name", "星空"}, {"nav_img_path", "/upload/scenes/starry/nav.png"}};
  ASSERT_TRUE(DownLoadSceneMgr::shareInstance().storeCatalogueReply({{"code", 1}, {"data", QVariantList{record}}},
                                                                   QUrl(server().url())));
  tap(cells[0]->newAlertIV());
  // The finish still reaches the delegate with {7, 星空}, so its report cannot depend on the
  // starting cell still existing.
  delete cells.takeFirst();  // the catalogue reloaded the carousel
  ASSERT_TRUE(waitFor([] { return !ScenePictureDownload::isRunning("星空"); }));
  settle();
  EXPECT_EQ(DownLoadSceneMgr::shareInstance().getContent("星空", "lightStr", "isDownload"), "1");
  EXPECT_EQ(delegate.finished, (QList<std::pair<int, QString>>{{7, "星空"}}));
}

// A stored picture address the server in use does not answer to ends the download at once, and
// the user is told so instead of seeing the button come back without a word.
TEST_F(HomeLightTypeCellTest, ARefusedPictureAddressIsToldToTheUser) {
  // The row is written straight into the table, with an absolute address on another host as its
  // picture path.
  ASSERT_TRUE(DownLoadSceneMgr::shareInstance().createDownLoadListTable());
  ASSERT_TRUE(DownLoadSceneMgr::shareInstance().insertDownLoadList(
      {{"light_name", "星空"}, {"nav_img_path", "http://evil.example/upload/scenes/starry/nav.png"}}, "", "0"));
  tap(cells[0]->newAlertIV());
  // settle() runs inside the predicate so that posted events keep being delivered while the wait
  // polls.
  ASSERT_TRUE(waitFor([] {
    settle();
    return !ScenePictureDownload::isRunning("星空");
  }));
  settle();
  EXPECT_FALSE(cells[0]->isDownloading());
  EXPECT_TRUE(cells[0]->newAlertIV()->isVisible());
  ASSERT_TRUE(TavPromptView::current());
  EXPECT_EQ(TavPromptView::current()->messageLabel()->text(), ScenePictureDownload::kAddressRefusedMessage);
  EXPECT_EQ(DownLoadSceneMgr::shareInstance().getContent("星空", "lightStr", "isDownload"), "0");
}

// A cell made for a scene whose pictures are coming in shows the download, and its end.
TEST_F(HomeLightTypeCellTest, ACellMadeWhileItsSceneDownloadsShowsTheDownload) {
  QVariantMap record{{"light_name", "星空"}, {"nav_img_path", "/upload/scenes/starry/nav.png"}};
  ASSERT_TRUE(DownLoadSceneMgr::shareInstance().storeCatalogueReply({{"code", 1}, {"data", QVariantList{record}}},
                                                                   QUrl(server().url())));
  tap(cells[0]->newAlertIV());
  ASSERT_TRUE(cells[0]->isDownloading());
  // The new cell has no delegate and starts no download. It shows one in progress only because a
  // download for 星空 is already running.
  auto* rebuilt = new HomeLightTypeCell(&host);
  rebuilt->setGeometry(0, 0, Window::kWidth, Window::kHeight);
  rebuilt->setIndexRow(7);
  rebuilt->setLightName("星空");
  rebuilt->show();
  EXPECT_TRUE(rebuilt->isDownloading());
  EXPECT_FALSE(rebuilt->newAlertIV()->isVisible());
  ASSERT_TRUE(waitFor([] { return !ScenePictureDownload::isRunning("星空"); }));
  settle();
  EXPECT_FALSE(rebuilt->isDownloading());
}

#include "HomeLightTypeCellTest.moc"
