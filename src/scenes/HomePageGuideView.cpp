/*
 * Builds a dimmed overlay holding an example picture with two arrow labels placed inside it, then
 * moves the arrows apart and back. showInView starts two scheduler timers: one restarts the cycle
 * every kCycleMs, and the other calls tick each frame. tick works out each arrow's offset from the
 * time elapsed in the current cycle and applies it to the stored resting rects. A tap calls
 * dismissGuideView, which cancels both timers and fades out before hiding and deleting the widget.
 */
#include "scenes/HomePageGuideView.h"

#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {
constexpr int kFrameMs = 16;

QLabel* pictureView(const char* picture, QWidget* parent) {
  auto* v = new QLabel(parent);
  v->setScaledContents(true);
  v->setPixmap(Image::named(picture));
  return v;
}

QSize pointSize(const QLabel* v) {
  const QPixmap pm = v->pixmap();
  // A label with no picture counts as 24x24. Otherwise pixels are divided by the device pixel
  // ratio, so a 48x48 pixmap at ratio 2 gives 24x24 points.
  return pm.isNull() ? QSize(24, 24) : (QSizeF(pm.size()) / pm.devicePixelRatio()).toSize();
}
}  // namespace

HomePageGuideView::HomePageGuideView(const QRect& frame, QWidget* parent) : QWidget(parent) {
  setObjectName("HomePageGuideView");
  setGeometry(frame);
  m_fader = new platform::Fader(this);

  const double sw = Window::kWidth;
  const double sh = Window::kHeight;
  m_exampleIV = pictureView("home_guide_full", this);
  m_exampleIV->setObjectName("exampleIV");
  m_exampleIV->setGeometry(QRectF(sw / 6, 0.18 * sh, 2 * sw / 3, 0.65 * sh).toRect());
  const double ew = m_exampleIV->width();
  const double eh = m_exampleIV->height();

  // The upper arrow is the picture named "downArrow" and the lower one "upArrow".
  m_upArrowIV = pictureView("home_guide_downArrow", m_exampleIV);
  m_upArrowIV->setObjectName("upArrowIV");
  const QSize up = pointSize(m_upArrowIV);
  // Coordinates are relative to m_exampleIV, the parent. The arrow is centred horizontally, with
  // its bottom edge at 29% of the example's height.
  m_upRest = QRectF(ew / 2 - up.width() / 2.0, 0.29 * eh - up.height(), up.width(), up.height()).toRect();
  m_upArrowIV->setGeometry(m_upRest);

  m_downArrowIV = pictureView("home_guide_upArrow", m_exampleIV);
  m_downArrowIV->setObjectName("downArrowIV");
  const QSize down = pointSize(m_downArrowIV);
  // This arrow's top edge sits at 39.5% of the example's height.
  m_downRest = QRectF(ew / 2 - down.width() / 2.0, 0.395 * eh, down.width(), down.height()).toRect();
  m_downArrowIV->setGeometry(m_downRest);
}

HomePageGuideView::~HomePageGuideView() { stopAll(); }

double HomePageGuideView::opacity() const { return m_fader->opacity(); }

void HomePageGuideView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The alpha is lround(0.7 * 255) = lround(178.5) = 179.
  p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(0.7 * 255))));
}

void HomePageGuideView::mousePressEvent(QMouseEvent* event) {
  // The pictures take no taps of their own, so a tap anywhere lands here.
  event->accept();
  dismissGuideView();
}

void HomePageGuideView::showInView(QWidget* view) {
  if (!view) return;
  setParent(view);
  show();
  raise();
  m_fader->setOpacity(0);
  m_fader->fadeTo(1, kFadeInMs);
  startFire();
  auto& scheduler = Scheduler::instance();
  // The guards keep a second showInView from adding duplicate timers.
  if (!m_repeat) m_repeat = scheduler.every(kCycleMs, [this] { startFire(); }, this);
  if (!m_ticker) m_ticker = scheduler.every(kFrameMs, [this] { tick(); }, this);
}

void HomePageGuideView::startFire() {
  m_cycleStart = Scheduler::instance().nowMs();
  tick();
}

void HomePageGuideView::tick() {
  // m_cycleStart stays -1 until startFire runs, so the arrows stay at rest until then.
  if (m_cycleStart < 0) return;
  const qint64 e = std::clamp<qint64>(Scheduler::instance().nowMs() - m_cycleStart, 0, kCycleMs);
  const double half = kCycleMs / 2.0;
  // This is a triangle wave with half = 1200. At e = 600 the travel is 10 * 0.5 = 5, at e = 1200
  // it peaks at 10, and at e = 1800 it is back to 5.
  const double travel = kArrowTravel * (e <= half ? e / half : (kCycleMs - e) / half);
  const int d = int(std::lround(travel));
  // Translating from the rest rects, not the current geometry, keeps rounding from accumulating.
  m_upArrowIV->setGeometry(m_upRest.translated(0, -d));
  m_downArrowIV->setGeometry(m_downRest.translated(0, d));
}

void HomePageGuideView::dismissGuideView() {
  // Further taps during the fade are ignored, so the fade and deleteLater happen only once.
  if (m_dismissing) return;
  m_dismissing = true;
  // The arrows stop with the tap; the fade-out is the last thing the guide does.
  auto& scheduler = Scheduler::instance();
  if (m_ticker) scheduler.cancel(m_ticker);
  if (m_repeat) scheduler.cancel(m_repeat);
  m_ticker = m_repeat = 0;
  m_fader->fadeTo(0, kFadeOutMs, [this] {
    hide();
    deleteLater();
  });
}

void HomePageGuideView::stopAll() {
  auto& scheduler = Scheduler::instance();
  // This runs from the destructor, so both timers and any fade in progress stop along with the
  // widget.
  for (platform::Scheduler::TimerId id : {m_ticker, m_repeat}) scheduler.cancel(id);
  m_ticker = m_repeat = 0;
  m_fader->stop();
}
