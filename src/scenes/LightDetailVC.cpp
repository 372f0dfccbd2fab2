/*
 * Builds a scene's detail page: a drag-scrollable dark content widget with the scene's picture on
 * top, the name laid over it, and a wrapped introduction below. setLightName fills these from
 * SceneManager's built-in table by display name. setUnloadLightName fills them from
 * DownLoadSceneMgr's catalogue and loads the picture from the server. Accessors and setters call
 * view() before touching any widget that viewDidLoad creates. updateIntroduceLBString sizes the
 * label and the content so the whole text can be scrolled to.
 */
#include "scenes/LightDetailVC.h"

#include "app/ServerConfig.h"
#include "common/CoreLabel.h"
#include "common/TavPromptView.h"
#include "common/Helpers.h"
#include "platform/net/ImageLoader.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/DragScroll.h"
#include "scenes/DownLoadSceneMgr.h"
#include "scenes/HomeCarouselModel.h"
#include "scenes/SceneLayerView.h"
#include "scenes/SceneManager.h"

#include <QLabel>
#include <QScrollArea>

#include <cmath>

using namespace platform;

namespace {
constexpr int SW = Window::kWidth;
constexpr int SH = Window::kHeight;
}  // namespace

LightDetailVC::LightDetailVC(QObject* parent) : BaseViewController(parent) {}

void LightDetailVC::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setObjectName("LightDetailVC");
  setTitleImage("nav_kelvor");

  m_bgScrollV = new QScrollArea(view());
  m_bgScrollV->setObjectName("bgScrollV");
  m_bgScrollV->setGeometry(0, 44, SW, SH - 44);
  m_bgScrollV->setFrameShape(QFrame::NoFrame);
  m_bgScrollV->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_bgScrollV->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_bgScrollV->setStyleSheet("QScrollArea { background: rgb(21, 21, 21); }");
  m_content = new QWidget;
  m_content->setObjectName("bgScrollContent");
  m_content->setStyleSheet("#bgScrollContent { background: rgb(21, 21, 21); }");
  // The content starts at screen size; updateIntroduceLBString later resizes it to fit the text.
  m_content->resize(SW, SH);
  m_bgScrollV->setWidget(m_content);
  DragScroll::enable(m_bgScrollV);

  m_introduceIV = new SceneLayerView(0, m_content);
  m_introduceIV->setObjectName("introduceIV");
  // The picture's height is kPictureRatio times the screen width, rounded. The introduction is
  // placed 50 points below it.
  m_introduceIV->setGeometry(0, 0, SW, int(std::lround(pictureHeight())));

  m_lightNameLB = new QLabel(m_introduceIV);
  m_lightNameLB->setObjectName("lightNameLB");
  m_lightNameLB->setTextFormat(Qt::PlainText);
  m_lightNameLB->setGeometry(SW / 2 - 100, 20, 200, 20);
  m_lightNameLB->setAlignment(Qt::AlignCenter);
  QFont nameFont = m_lightNameLB->font();
  nameFont.setPixelSize(16);
  m_lightNameLB->setFont(nameFont);
  QPalette palette = m_lightNameLB->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  m_lightNameLB->setPalette(palette);

  m_introduceLB = new CoreLabel(m_content);
  m_introduceLB->setObjectName("introduceLB");
  QFont introFont = m_introduceLB->font();
  introFont.setPixelSize(kIntroFontSize);
  m_introduceLB->setFont(introFont);
  m_introduceLB->setCl_verticalAlignment(0);
  QPalette white = m_introduceLB->palette();
  white.setColor(QPalette::WindowText, Qt::white);
  m_introduceLB->setPalette(white);
  // updateIntroduceLBString later resets this geometry to the laid-out text.
  m_introduceLB->setGeometry(25, int(std::lround(pictureHeight())) + 50, SW - 50, 20);
  m_bgScrollV->show();
}

double LightDetailVC::pictureHeight() const { return kPictureRatio * SW; }

QScrollArea* LightDetailVC::bgScrollV() {
  view();
  return m_bgScrollV;
}
SceneLayerView* LightDetailVC::introduceIV() {
  view();
  return m_introduceIV;
}
QLabel* LightDetailVC::lightNameLB() {
  view();
  return m_lightNameLB;
}
CoreLabel* LightDetailVC::introduceLB() {
  view();
  return m_introduceLB;
}
QSize LightDetailVC::contentSize() {
  view();
  return m_content->size();
}

void LightDetailVC::setLightName(const QString& name) {
  m_lightName = name;
  // The name is stored even when null. A null name returns before anything is built, but an empty,
  // non-null one goes on.
  if (name.isNull()) return;
  view();
  SceneManager& scenes = SceneManager::shareInstance();
  PlainText::set(m_lightNameLB, name);
  // The "scenename" column names the picture; an empty result keeps whatever picture is shown.
  const QString picture = scenes.getRGBWithsceneName(name, "scenename", "cnname");
  if (!picture.isEmpty()) m_introduceIV->setPicture(Image::named(picture));
  // Text that colorFromText rejects leaves the current colour.
  updateIntroduceLBColor(scenes.getRGBWithsceneName(name, "introduceRGB", "cnname"));
  const QString intro = scenes.getRGBWithsceneName(name, "introduceStr", "cnname");
  // A null introduction leaves the label as it is; an empty one is still laid out.
  if (!intro.isNull()) updateIntroduceLBString(intro);
}

void LightDetailVC::setUnloadLightName(const QString& name) {
  // Unlike setLightName, this does not store the name in m_lightName.
  if (name.isNull()) return;
  view();
  DownLoadSceneMgr& catalogue = DownLoadSceneMgr::shareInstance();
  PlainText::set(m_lightNameLB, name);
  // No picture path: no picture is asked for. One the server in use does not answer to is
  // not asked for either, and the user is told why the picture stays empty.
  const QString path = catalogue.getContent(name, "lightStr", "introduceImgPath");
  const QUrl url = DownLoadSceneMgr::serverPictureUrl(QUrl(ServerConfig::baseURL()), path);
  if (!path.isEmpty() && !url.isValid()) TavPromptView::showWithImageName(QString(), kPictureRefusedMessage);
  if (url.isValid()) {
    // Only a non-null image replaces the picture; a failed load keeps what is there.
    ImageLoader::shared().loadImage(url, m_introduceIV, [this](const QImage& image) {
      if (!image.isNull()) m_introduceIV->setPicture(QPixmap::fromImage(image));
    });
  }
  updateIntroduceLBColor(catalogue.getContent(name, "lightStr", "introduceRGB"));
  const QString intro = catalogue.getContent(name, "lightStr", "introduceStr");
  if (!intro.isNull()) updateIntroduceLBString(intro);
}

void LightDetailVC::updateIntroduceLBColor(const QString& rgb) {
  view();
  QColor colour;
  // The colour goes to the name label over the picture, not to the introduction.
  if (!HomeCarouselModel::colorFromText(rgb, 1.0, &colour)) return;
  QPalette palette = m_lightNameLB->palette();
  palette.setColor(QPalette::WindowText, colour);
  m_lightNameLB->setPalette(palette);
}

void LightDetailVC::updateIntroduceLBString(const QString& introduction) {
  // The whole introduction: the label grows with it and the page scrolls.
  const QString text = PlainText::capped(introduction, PlainText::kMaxWrappedLength);
  view();
  const QFont font = m_introduceLB->font();
  const double labelWidth = SW - 50;
  // Lines are estimated per label width (not screen width), so long CJK text is not cut off.
  const double w = Helpers::widthOfString("嗯", font, 20);
  // n is how many "嗯" glyphs fit on one line. For example, a label width of 325 and a glyph width
  // of 16 give n = ceil(20.3) = 21, so 100 characters count as 4 lines, each adding kLineSpacing.
  const int n = w > 0 ? int(std::ceil(labelWidth / w)) : 0;
  // Integer division rounds down. A zero glyph width gives n 0 and no extra spacing.
  const int lines = n > 0 ? int(text.size() / n) : 0;
  double h = Helpers::heightOfString(text, font, labelWidth) + lines * kLineSpacing + 10;
  m_introduceLB->setText(text);
  m_introduceLB->setCl_lineSpacing(kLineSpacing);
  m_introduceLB->updateLabelStyle();
  // The laid-out text never gets less room than it takes.
  const int height = int(std::ceil(std::max(h, double(m_introduceLB->heightForWidth(int(labelWidth))))));
  const int p = m_introduceIV->height();
  m_introduceLB->setGeometry(25, p + 50, int(labelWidth), height);
  // The content height is the picture, the 50-point gap above the label, the label, and 50 more
  // points below it.
  m_content->resize(SW, height + p + 100);
}

void LightDetailVC::leftButtonHandle(QObject*) {
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}
