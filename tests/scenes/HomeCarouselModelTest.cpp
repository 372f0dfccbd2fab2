/*
 * Drives HomeCarouselModel directly, with no widgets, over five built-in pages, two downloaded
 * scenes and two offered ones, and checks what it emits as the carousel is dragged and comes to
 * rest. The fixture collects the light commands the model emits into `sent` and the showToast
 * notifications into `toasts`, so each test compares those lists against what it expects.
 * Positions are content offsets in points, page p starting at p·W. A full gesture is beginDrag,
 * then willDisplayPage for the target, then scrollTo steps, then restAt. Layer sets 1 and 5 carry
 * the pages being shown, their arrays indexed by layer number minus one.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "scenes/DownLoadSceneMgr.h"
#include "scenes/HomeCarouselModel.h"
#include "scenes/SceneManager.h"

#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <variant>

using platform::NotificationCenter;
using Model = HomeCarouselModel;

namespace {

// Page width and height in points; offset p·W is the start of page p, so 2·W + W/4 is a quarter of
// the way from page 2 to page 3.
constexpr double W = 375;
constexpr double H = 667;

// What the carousel handed to the link, in order.
struct Command {
  // A mode command fills mode and intensity and leaves code null; a code command fills only code.
  // operator<< uses the null code to tell the two apart.
  int mode = 0;
  int intensity = 0;
  QString code;
  bool operator==(const Command&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Command& c) {
  return c.code.isNull() ? os << "mode " << c.mode << " at " << c.intensity : os << "code " << c.code.toStdString();
}
// Every mode command these tests expect carries intensity 100.
Command mode(int m) { return {m, 100, QString()}; }
Command code(const QString& c) { return {0, 0, c}; }

// The signed-in user has downloaded two scenes (pages 5 and 6) and is offered two more
// (pages 7 and 8).
class HomeCarouselModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::UserDefaults::standard().setString("uid", "42");
    auto& c = catalogue();
    ASSERT_TRUE(c.createDownLoadListTable());
    // The third argument is the download flag: the "1" rows become local pages 5 and 6, and the
    // "0" rows, which have no scene name, are the offered pages 7 and 8.
    addScene("森林晨光", "scene_6", "1", "A1B2C3");
    addScene("霓虹街角", "scene_7", "1", "D4E5F6");
    addScene("雪山清晨", "", "0", "0A0B");
    addScene("海边黄昏", "", "0", "0C0D");
    model = std::make_unique<Model>(SceneManager::shareInstance(), c, W, H);
    QObject::connect(model.get(), &Model::sceneLightChange, [this](int m, int i) { sent.append({m, i, QString()}); });
    QObject::connect(model.get(), &Model::sceneLightCode, [this](const QString& s) { sent.append(code(s)); });
    // The toast payload is the page number the carousel rested on, as the cases below expect.
    NotificationCenter::defaultCenter().addObserver(&observer, "showToast",
                                                    [this](const QVariant& v) { toasts.append(v.toInt()); });
    model->loadSceneCounts();
    model->applyCatalogue(c.returnAllUnDownloadSceneVia("isDownload", "0"));
  }

  static DownLoadSceneMgr& catalogue() { return DownLoadSceneMgr::shareInstance(); }
  // Every row gets the same source and index colours, and a tip made from its name plus a fixed
  // suffix, which the label tests read back.
  static void addScene(const QString& name, const QString& scenename, const QString& flag, const QString& lightCode) {
    ASSERT_TRUE(catalogue().insertDownLoadList({{"light_name", name},
                                                {"light_source", name + "提示"},
                                                {"source_color", "10-20-30"},
                                                {"index_color", "40-50-60"},
                                                {"light_code", lightCode}},
                                               scenename, flag));
  }
  // A drag from page `from` that the finger ends over page `to`, settling there.
  void swipe(int from, int to) {
    model->beginDrag(from * W);
    model->willDisplayPage(to);
    // Steps at 25, 50 and 75 percent of the way; those fractions are exact in binary, so the loop
    // stops before 1 and the final position is left to restAt.
    for (double f = 0.25; f < 1; f += 0.25) model->scrollTo((from + (to - from) * f) * W);
    model->restAt(to * W);
  }

  std::unique_ptr<Model> model;
  QList<Command> sent;
  QList<int> toasts;
  QObject observer;
};

}  // namespace

// Five built-in pages plus two downloaded ones give 7 local pages; the two offered pages bring the
// total to 9, so page 9 is past the end.
TEST_F(HomeCarouselModelTest, CountsLocalAndOfferedPages) {
  EXPECT_EQ(model->defaultSceneCount(), 7);
  EXPECT_EQ(model->allSceneCount(), 9);
  EXPECT_TRUE(model->isBuiltInPage(4));
  EXPECT_TRUE(model->isDownloadedPage(6));
  EXPECT_TRUE(model->isUndownloadedPage(7));
  EXPECT_FALSE(model->isUndownloadedPage(9));
}

TEST_F(HomeCarouselModelTest, RestingOnAPageSendsExactlyThatScenesCommand) {
  struct Case {
    int page;
    QList<Command> sent;
    QList<int> toasts;
    int lightMode;  // the last built-in mode afterwards (the camera takes it)
  };
  // Built-in page p sends mode p+1 and becomes the current light mode; a downloaded page sends its
  // light code and leaves the mode at the last built-in one; an offered page sends nothing and
  // raises a toast with its page number. The cases run in sequence on one model, so page 2 after
  // page 4 checks that the mode can go back down.
  const QList<Case> cases = {
      {0, {mode(1)}, {}, 1},
      {4, {mode(5)}, {}, 5},
      {2, {mode(3)}, {}, 3},
      {5, {code("A1B2C3")}, {}, 3},
      {6, {code("D4E5F6")}, {}, 3},
      {7, {}, {7}, 3},
      {8, {}, {8}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    sent.clear();
    toasts.clear();
    model->restAt(c.page * W);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(toasts, c.toasts);
    EXPECT_EQ(model->currentlightMode(), c.lightMode);
  }
}

TEST_F(HomeCarouselModelTest, ResendsWhenADragEndsWhereItBegan) {
  // Resting on page 3 sends mode 4; a drag that wanders 40 points and rests on page 3 again must
  // send it a second time, not skip the repeat.
  model->restAt(3 * W);
  model->beginDrag(3 * W);
  model->scrollTo(3 * W + 40);
  model->restAt(3 * W);
  EXPECT_EQ(sent, (QList<Command>{mode(4), mode(4)}));
}

TEST_F(HomeCarouselModelTest, ADownloadedPageWithoutItsRowOrCodeSendsNothing) {
  // A row counted as downloaded whose scene name never got written, and one with no code.
  addScene("半途", "", "1", "FFFF");
  // Both rows are flagged "1", so the local count grows to 9, and pages 7 and 8 are expected to
  // stay silent, with neither a command nor a toast.
  addScene("无码", "scene_9", "1", "");
  model->loadSceneCounts();
  ASSERT_EQ(model->defaultSceneCount(), 9);
  for (int page : {7, 8}) {
    model->restAt(page * W);
    EXPECT_TRUE(sent.isEmpty()) << page;
    EXPECT_TRUE(toasts.isEmpty());
  }
  // The labels of such a page keep their colours and show no name.
  model->restAt(0);
  // Resting on page 0 gives a known tip colour to compare against once page 7's labels are asked
  // for at full strength.
  const QColor tip = model->tipColor();
  model->changedLabelsWithScene(7, 1);
  EXPECT_EQ(model->nameText(), "");
  EXPECT_EQ(model->tipColor(), tip);
}

TEST_F(HomeCarouselModelTest, PiecesSlideInWhileDraggingAndSnapAtRest) {
  QList<std::pair<int, int>> moves;
  // Each layersChanged carries a set number and an animation length in milliseconds.
  QObject::connect(model.get(), &Model::layersChanged, [&](int set, int ms) { moves.append({set, ms}); });
  // Page 1 goes into set 5 with its left pieces (from layer 4) parked at -W and its right pieces
  // (from layer 8) at +W, while set 1 stands whole at 0.
  model->willDisplayPage(1);
  EXPECT_EQ(model->sceneSet(5).page, 1);
  EXPECT_EQ(model->sceneSet(5).x[3], -W);   // left piece
  EXPECT_EQ(model->sceneSet(5).x[7], W);    // right piece
  EXPECT_EQ(model->sceneSet(1).x[3], 0);

  model->beginDrag(0);
  model->scrollTo(100);
  // `in` and `out` are references into the model's sets, so the checks after each scrollTo read
  // the live positions.
  const auto& in = model->sceneSet(5);
  const auto& out = model->sceneSet(1);
  EXPECT_EQ(model->topSet(), 5);
  // After a 100-point drag each incoming piece has moved 100 points in from its side, and the
  // outgoing pieces move 100 points out the opposite way. The backdrop does not move; its opacity
  // is 1.2 times the dragged fraction, 1.2·100/375 = 0.32.
  EXPECT_DOUBLE_EQ(in.x[3], -W + 100);
  EXPECT_DOUBLE_EQ(in.x[10], W - 100);
  EXPECT_DOUBLE_EQ(in.x[0], 0);  // the backdrop stays and fades in
  EXPECT_DOUBLE_EQ(in.alpha[0], 1.2 * 100 / W);
  EXPECT_DOUBLE_EQ(out.x[4], -100);
  EXPECT_DOUBLE_EQ(out.x[8], 100);
  EXPECT_DOUBLE_EQ(out.alpha[2], 1);
  model->scrollTo(320);
  EXPECT_DOUBLE_EQ(in.x[6], -W + 320);
  EXPECT_DOUBLE_EQ(out.x[6], -320);
  EXPECT_DOUBLE_EQ(in.alpha[1], 1);  // 1.2·320/375 is past 1

  moves.clear();
  // Resting on page 1 brings layers 4 to 11 of set 5 to 0 and animates set 5 over kSnapMs.
  model->restAt(W);
  for (int k = 4; k <= 11; ++k) EXPECT_EQ(in.x[k - 1], 0) << k;
  EXPECT_TRUE(moves.contains(std::make_pair(5, Model::kSnapMs)));
  EXPECT_TRUE(model->isOddScene());
}

TEST_F(HomeCarouselModelTest, EveryDragStartsItsPiecesFromTheSides) {
  // After the first swipe, set 1 is reused for page 2, and its pieces must start again from ±W
  // rather than from where an earlier gesture left them.
  swipe(0, 1);
  model->beginDrag(W);
  model->willDisplayPage(2);
  model->scrollTo(W + 50);
  EXPECT_EQ(model->sceneSet(1).page, 2);
  EXPECT_DOUBLE_EQ(model->sceneSet(1).x[3], -W + 50);
  EXPECT_DOUBLE_EQ(model->sceneSet(1).x[7], W - 50);
  // Back towards page 0: the distance counts from the page the drag began on.
  model->restAt(W);
  model->beginDrag(W);
  model->willDisplayPage(0);
  model->scrollTo(W - 60);
  // Dragging 60 points back towards page 0 still gives lastX 60, a positive distance, and moves
  // the pieces in by that amount.
  EXPECT_DOUBLE_EQ(model->lastX(), 60);
  EXPECT_DOUBLE_EQ(model->sceneSet(1).x[3], -W + 60);
}

TEST_F(HomeCarouselModelTest, ScrollStepsOutsideTheLocalPagesDoNothing) {
  // Page 7 is offered, so nothing can slide in. Offsets 0 and -20, at or before page 0's start,
  // and 6·W and 6·W+100, from the last local page's start onwards, must all leave labels,
  // positions and commands untouched.
  model->beginDrag(6 * W);
  model->willDisplayPage(7);
  const auto before = model->sceneSet(5);
  const double lastX = model->lastX();
  int labels = 0;
  QObject::connect(model.get(), &Model::labelsChanged, [&] { ++labels; });
  for (double x : {0.0, -20.0, 6 * W, 6 * W + 100}) model->scrollTo(x);
  EXPECT_EQ(labels, 0);
  EXPECT_EQ(model->lastX(), lastX);
  EXPECT_EQ(model->sceneSet(5).x, before.x);
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(HomeCarouselModelTest, PicturesFollowTheParityOfThePage) {
  // Before any gesture, set 5 holds page 0. Built-in page p draws resources named after scene p+1,
  // and downloaded page p reads scene p+1's files through DownLoadSceneMgr.
  EXPECT_EQ(model->sceneSet(5).page, 0);  // scene 1 is shown before anything moves
  EXPECT_EQ(model->layerPicture(0, 1).resource, "scene_1_bg1");
  model->willDisplayPage(4);
  EXPECT_EQ(model->sceneSet(1).page, 4);
  EXPECT_EQ(model->layerPicture(4, 11).resource, "scene_5_bg11");
  model->willDisplayPage(5);
  EXPECT_EQ(model->sceneSet(5).page, 5);
  EXPECT_EQ(model->layerPicture(5, 3).file, DownLoadSceneMgr::scenePictureFile(6, 3));
  model->willDisplayPage(7);  // not downloaded: set 5 keeps what it held
  EXPECT_EQ(model->sceneSet(5).page, 5);
  EXPECT_TRUE(model->layerPicture(7, 1).isNull());

  // The nav background follows the rested page: a built-in resource, a downloaded scene's picture
  // 0, or the generic home resource for an offered page.
  model->restAt(2 * W);
  EXPECT_EQ(model->currentNavBg(), (Model::Picture{"scene_3_nav", QString(), true}));
  model->restAt(6 * W);
  EXPECT_EQ(model->currentNavBg(), (Model::Picture{QString(), DownLoadSceneMgr::scenePictureFile(7, 0), false}));
  model->restAt(8 * W);
  EXPECT_EQ(model->currentNavBg(), (Model::Picture{"home_nav_bg", QString(), true}));
}

TEST_F(HomeCarouselModelTest, LabelsAndPageDotsFollowThePage) {
  SceneManager& scenes = SceneManager::shareInstance();
  // A built-in page takes its name and name colour from SceneManager's entry for scene p+1 and
  // shows a fixed tip; downloaded and offered pages use their catalogue row's name, tip and
  // colours. The page dots count all 9 pages.
  model->restAt(1 * W);
  EXPECT_EQ(model->tipText(), "拍照光源");
  EXPECT_EQ(model->nameText(), scenes.getRGBWithsceneName("scene2", "cnname", "scenename"));
  QColor expected;
  ASSERT_TRUE(Model::colorFromText(scenes.getRGBWithsceneName("scene2", "lightRGB", "scenename"), 1, &expected));
  EXPECT_EQ(model->nameColor(), expected);
  EXPECT_EQ(model->numberOfPages(), 9);
  EXPECT_EQ(model->pageControlCurrentPage(), 1);
  EXPECT_EQ(model->pageControlBounds(), QRectF(0, 0, 180, 8));

  model->restAt(5 * W);
  EXPECT_EQ(model->tipText(), "森林晨光提示");
  EXPECT_EQ(model->nameText(), "森林晨光");
  EXPECT_EQ(model->tipColor(), QColor(10, 20, 30));
  model->restAt(8 * W);
  EXPECT_EQ(model->tipText(), "海边黄昏提示");
  EXPECT_EQ(model->nameText(), "海边黄昏");
  EXPECT_EQ(model->nameColor(), QColor(40, 50, 60));
  EXPECT_EQ(model->pageControlCurrentPage(), 8);
  model->restAt(2 * W);
  EXPECT_EQ(model->tipText(), "拍照光源");

  // While dragging the incoming page's texts fade in with the drag.
  model->beginDrag(2 * W);
  model->willDisplayPage(3);
  model->scrollTo(2 * W + W / 4);
  // A quarter-page drag gives the incoming name an alpha of 1.2·0.25 = 0.3, the same factor the
  // backdrop uses.
  EXPECT_NEAR(model->nameColor().alphaF(), 0.3, 1e-3);
}

TEST(HomeCarouselColours, ColourTextsNeedThreeParts) {
  struct Case {
    const char* text;
    double alpha;
    bool ok;
    QColor colour;
  };
  // A colour needs at least three dash-separated parts, and a fourth part is ignored. Each part
  // keeps its leading digits (12abc gives 12, x gives 0) and is held to 255, and an alpha above 1
  // gives an opaque colour. On failure the colour passed in stays as it was, here black.
  const QList<Case> cases = {
      {"255-0-0", 1, true, QColor(255, 0, 0)},
      {"0-128-255", 0.5, true, QColor::fromRgbF(0, 128 / 255.f, 1, 0.5f)},
      {"300-x-12abc", 1, true, QColor::fromRgbF(1, 0, 12 / 255.f)},
      {"1-2-3-4", 2, true, QColor(1, 2, 3)},
      {"1-2", 1, false, Qt::black},
      {"", 1, false, Qt::black},
      {"red", 1, false, Qt::black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QColor colour = Qt::black;
    EXPECT_EQ(Model::colorFromText(c.text, c.alpha, &colour), c.ok);
    EXPECT_EQ(colour.rgba(), c.colour.rgba());
  }
}

TEST_F(HomeCarouselModelTest, ACatalogueReplyReloadsWithoutMoving) {
  // An empty reply drops the two offered pages, leaving 7. The reload must keep the carousel on
  // page 3 with that page's texts at full opacity, and must not send a command.
  int reloads = 0;
  QObject::connect(model.get(), &Model::pagesReloaded, [&] { ++reloads; });
  model->restAt(3 * W);
  sent.clear();
  model->applyCatalogue({});
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(model->allSceneCount(), 7);
  // The texts stay those of the page the carousel rests on, not page 0's.
  EXPECT_EQ(model->pageControlCurrentPage(), 3);
  EXPECT_EQ(model->nameText(), SceneManager::shareInstance().getRGBWithsceneName("scene4", "cnname", "scenename"));
  EXPECT_EQ(model->tipText(), "拍照光源");
  EXPECT_EQ(model->nameColor().alphaF(), 1.0);
  EXPECT_TRUE(sent.isEmpty());

  // Resting on a downloaded page, a reply keeps its catalogue texts.
  model->restAt(6 * W);
  // The reply holds the same two offered rows, so the carousel stays on page 6 and keeps that
  // page's catalogue texts.
  model->applyCatalogue(catalogue().returnAllUnDownloadSceneVia("isDownload", "0"));
  EXPECT_EQ(model->pageControlCurrentPage(), 6);
  EXPECT_EQ(model->nameText(), "霓虹街角");
  EXPECT_EQ(model->tipText(), "霓虹街角提示");
}

TEST_F(HomeCarouselModelTest, AFinishedDownloadBecomesTheLastLocalPageAndLightsUp) {
  QList<std::pair<int, bool>> scrolls;
  QObject::connect(model.get(), &Model::scrollToPageRequested, [&](int p, bool a) { scrolls.append({p, a}); });
  // Resting on offered page 7 raises its toast, which is cleared so that only what the download
  // causes is checked.
  model->restAt(7 * W);
  toasts.clear();
  // The cell of page 7 finished its pictures.
  ASSERT_TRUE(catalogue().updateColumType("scenename", "scene_8", "lightStr", "雪山清晨"));
  ASSERT_TRUE(catalogue().updateDownLoadFlag("1", "雪山清晨"));
  model->finishDownloadNewScene();
  EXPECT_EQ(model->defaultSceneCount(), 8);
  EXPECT_EQ(model->allSceneCount(), 9);
  EXPECT_EQ(scrolls, (QList<std::pair<int, bool>>{{7, true}}));
  EXPECT_EQ(sent, QList<Command>{code("0A0B")});
  EXPECT_TRUE(toasts.isEmpty());
  EXPECT_EQ(model->nameText(), "雪山清晨");
  const auto& set = model->sceneSet(5);  // page 7 is odd
  EXPECT_EQ(set.page, 7);
  EXPECT_EQ(model->topSet(), 5);
  for (int k = 4; k <= 11; ++k) EXPECT_EQ(set.x[k - 1], 0);
  // Page 7's pictures now come from scene 8's files, page p being scene p+1 as for any local page.
  EXPECT_EQ(model->currentNavBg().file, DownLoadSceneMgr::scenePictureFile(8, 0));
  // The next drag pages on from there.
  sent.clear();
  // Page 8 is still offered, so swiping to it sends no command and raises its toast.
  swipe(7, 8);
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_EQ(toasts, QList<int>{8});
}

TEST(HomeCarouselModelHex, TextBecomesTheLowerCaseHexOfItsUtf8Bytes) {
  // Each UTF-8 byte becomes two lower-case hex digits. Empty and null strings both give an empty
  // result, while a NUL character is one byte and gives 00.
  const struct {
    QString text;
    QString hex;
  } cases[] = {
      {"", ""},
      {QString(), ""},
      {"A", "41"},
      {"\n", "0a"},  // a single digit gets its leading zero
      {"Orbix-0F", "4f726269782d3046"},
      {"光", "e58589"},
      {"é", "c3a9"},
      {QString::fromUtf8("\xF0\x9F\x92\xA1"), "f09f92a1"},  // outside the basic plane: four bytes
      {QString(QChar(0)), "00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(HomeCarouselModel::hexStringFromString(c.text), c.hex);
  }
}

// Each piece waits on its own side of the screen: a downloaded scene has five left pieces
// (pictures 4 to 8) and five right ones (9 to 13), a built-in scene four of each (4 to 7, 8 to 11).
TEST_F(HomeCarouselModelTest, EachPieceWaitsOnItsOwnSide) {
  struct Case {
    int page;  // odd: its pictures go into set 5
    QString prefix;
    QList<int> left;
    QList<int> right;
  };
  const QList<Case> cases = {
      {5, "scene_6_bg", {4, 5, 6, 7, 8}, {9, 10, 11, 12, 13}},
      {1, "scene_2_bg", {4, 5, 6, 7}, {8, 9, 10, 11}},
      {7, "", {}, {}},  // not downloaded: no pictures
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    model->willDisplayPage(c.page);
    QMap<int, double> xOfPicture;
    // Only layers with a picture are recorded, keyed by the number at the end of the picture's
    // name and holding set 5's x for that layer. The default 1 in value() makes a missing picture
    // fail, since 1 is neither -W nor W. The expected count adds pictures 1 to 3, which wait on
    // neither side, to the side pieces.
    for (int k = 1; k <= Model::kLayerCount; ++k) {
      const Model::Picture p = model->layerPicture(c.page, k);
      const QString name = QFileInfo(p.file.isEmpty() ? p.resource : p.file).completeBaseName();
      if (name.isEmpty()) continue;
      ASSERT_TRUE(name.startsWith(c.prefix)) << name.toStdString();
      xOfPicture.insert(name.mid(c.prefix.size()).toInt(), model->sceneSet(5).x[k - 1]);
    }
    for (int n : c.left) EXPECT_EQ(xOfPicture.value(n, 1), -W) << n;
    for (int n : c.right) EXPECT_EQ(xOfPicture.value(n, 1), W) << n;
    EXPECT_EQ(xOfPicture.size(), c.left.isEmpty() ? 0 : 3 + c.left.size() + c.right.size());
  }
}
