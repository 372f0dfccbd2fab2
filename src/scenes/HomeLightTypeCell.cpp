/*
 * Builds the carousel page of a scene that is not yet downloaded: a stretched download backdrop, a
 * 162-point button, and a downloading animation created inside the backdrop on first need.
 * Releasing the button runs downLoadTap, which clears any tips panel and starts a
 * ScenePictureDownload. follow() then ties the cell to that download and swaps the button for the
 * animation until the download finishes or fails. A "showToast" notification carrying this cell's
 * page raises the tips panel, and the destructor removes the observer.
 */
#include "scenes/HomeLightTypeCell.h"

#include "common/TavPromptView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/ImageLoader.h"
#include "platform/ui/GifPlayer.h"
#include "platform/ui/Image.h"
#include "platform/ui/SpringAnimation.h"
#include "platform/ui/Window.h"
#include "scenes/LightToast.h"
#include "scenes/ScenePictureDownload.h"

#include <QLabel>
#include <QMouseEvent>

#include <cmath>

using namespace platform;

namespace {
// Layout is measured against the screen's size, not the cell's.
constexpr int SW = Window::kWidth;
constexpr int SH = Window::kHeight;
}  // namespace

HomeLightTypeCell::HomeLightTypeCell(QWidget* parent) : QWidget(parent) {
  setObjectName("HomeLightTypeCell");
  setAttribute(Qt::WA_NoSystemBackground);

  m_bgView = new QLabel(this);
  m_bgView->setObjectName("bgView");
  m_bgView->setScaledContents(true);
  m_bgView->setPixmap(Image::named("download_bg"));

  m_newAlertIV = new QLabel(this);
  m_newAlertIV->setObjectName("newAlertIV");
  m_newAlertIV->setScaledContents(true);
  m_newAlertIV->setPixmap(Image::named("load_new_light"));
  m_newAlertIV->setCursor(Qt::PointingHandCursor);
  m_newAlertIV->installEventFilter(this);
  layoutViews();

  NotificationCenter::defaultCenter().addObserver(this, "showToast",
                                                  [this](const QVariant& page) { showToastWhenSceneDisplay(page.toInt()); });
}

HomeLightTypeCell::~HomeLightTypeCell() { NotificationCenter::defaultCenter().removeObserver(this); }

void HomeLightTypeCell::layoutViews() {
  m_bgView->setGeometry(rect());
  // The button is centred horizontally at 28% of the screen height: with SH = 667 it sits at y =
  // 187.
  m_newAlertIV->setGeometry(int(std::lround(width() / 2.0 - 81)), int(std::lround(0.28 * SH)), 162, 162);
  // The animation spans the screen's width, from 24% of its height down to the bottom.
  if (m_downloadGif) m_downloadGif->setGeometry(0, int(std::lround(0.24 * SH)), SW, int(std::lround(0.76 * SH)));
}

void HomeLightTypeCell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutViews();
}

GifPlayer* HomeLightTypeCell::downloadGif() {
  if (!m_downloadGif) {
    // Parented to the backdrop so it is drawn above it; hidden until setDownloading shows it.
    m_downloadGif = new GifPlayer(m_bgView);
    m_downloadGif->setObjectName("downloadGif");
    m_downloadGif->setGifNamed("light_downing");
    m_downloadGif->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_downloadGif->hide();
    // Laid out again here because earlier layouts skipped it while it was null.
    layoutViews();
  }
  return m_downloadGif;
}

bool HomeLightTypeCell::eventFilter(QObject* watched, QEvent* event) {
  // Every release on the button is consumed, but only a left-button release inside its rect starts
  // the download, so dragging off the button cancels the tap.
  if (event->type() == QEvent::MouseButtonRelease && watched == m_newAlertIV) {  // never mid-destruction
    auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() == Qt::LeftButton && m_newAlertIV->rect().contains(e->position().toPoint())) downLoadTap();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void HomeLightTypeCell::downLoadTap() {
  clearExistToastView();
  downloadImagesFromServe();
}

void HomeLightTypeCell::setLightName(const QString& name) {
  // A repeat of the same name is skipped only while a download is followed. Otherwise any download
  // already running for that name is picked up, and null shows the button.
  if (name == m_lightName && m_download) return;
  m_lightName = name;
  follow(ScenePictureDownload::running(name));
}

void HomeLightTypeCell::downloadImagesFromServe() {
  // The download keeps the scene and page it was started for, whatever this cell shows later.
  if (ScenePictureDownload* download = ScenePictureDownload::start(m_lightName, m_indexRow, m_delegate, ImageLoader::shared()))
    follow(download);
}

void HomeLightTypeCell::follow(ScenePictureDownload* download) {
  if (m_download == download) return;
  // The old download's connections to this cell are cut, so its end cannot reset a cell that now
  // follows another.
  if (m_download) m_download->disconnect(this);
  m_download = download;
  setDownloading(download != nullptr);
  if (!download) return;
  // Both ends return to follow(nullptr), which brings the button back.
  connect(download, &ScenePictureDownload::finished, this, [this] { follow(nullptr); });
  connect(download, &ScenePictureDownload::failed, this, [this, download] {
    // A stored address the server in use does not answer to is not worth another tap: say so.
    if (download->addressRefused())
      TavPromptView::showWithImageName(QString(), ScenePictureDownload::kAddressRefusedMessage);
    follow(nullptr);
  });
}

void HomeLightTypeCell::setDownloading(bool on) {
  // While the pictures come in the button gives way to the downloading animation, so the
  // user sees the tap was taken; a failed download brings the button back for another try.
  if (on == m_downloading && (on || !m_downloadGif)) return;
  m_downloading = on;
  m_newAlertIV->setVisible(!on);
  GifPlayer* gif = downloadGif();
  gif->setVisible(on);
  on ? gif->start() : gif->stop();
}

LightToast* HomeLightTypeCell::toast() const {
  return findChild<LightToast*>(QString(), Qt::FindDirectChildrenOnly);
}

void HomeLightTypeCell::clearExistToastView() {
  // setParent(nullptr) detaches each panel at once, so toast() and later searches stop finding it
  // before deleteLater runs.
  for (LightToast* toast : findChildren<LightToast*>(QString(), Qt::FindDirectChildrenOnly)) {
    toast->hide();
    toast->deleteLater();
    toast->setParent(nullptr);
  }
}

void HomeLightTypeCell::showToastWhenSceneDisplay(int page) {
  // Every cell receives the broadcast; only the cell whose page it names acts on it.
  if (page != m_indexRow) return;
  clearExistToastView();
  const double h = kToastHeightRatio * SH;
  // The panel starts just below the screen, 38.5% of its height tall: with SH = 667 that is 257
  // points.
  auto* toast = new LightToast(QRect(0, SH, width(), int(std::lround(h))), this);
  toast->setUpMessage(m_lightTips);
  // The tap only reaches the delegate while the cell still exists.
  QPointer<HomeLightTypeCell> self(this);
  toast->setViewBlock([self] {
    if (self) ScenePictureDownload::tellDelegate(self->m_delegate, "viewLightIntroduceDetail", self->m_indexRow, self->m_lightName);
  });
  toast->show();
  toast->raise();
  const double centre = toast->y() + toast->height() / 2.0;
  // Raising the centre by h moves the panel from y = SH to SH − h, so it ends resting on the
  // bottom edge.
  SpringAnimation::moveCenterY(toast, centre - h, kSpringBounciness, "position");
}
