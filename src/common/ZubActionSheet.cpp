/*
 * A bottom action sheet over the key window: a black cover filling the window, and a panel, also
 * the window's child, holding a cancel button plus one per other title. initWithDelegate builds
 * both hidden and sizes the panel from the button count. show fades the cover to 0.3 and slides
 * the panel up. A press emits clickedButtonAtIndex with its tag and then closes the sheet, as a
 * cover click does: the cover fades out, the panel slides down and the sheet is deleted after
 * kCloseMs.
 */
#include "common/ZubActionSheet.h"

#include "platform/foundation/Scheduler.h"
#include "platform/ui/Fader.h"
#include "platform/ui/Window.h"

#include <QColor>
#include <QMetaMethod>
#include <QFrame>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

using platform::Scheduler;

namespace {
QString colourName(const QColor& c) { return c.name(QColor::HexRgb); }
}  // namespace

ZubActionSheet* ZubActionSheet::initWithDelegate(QObject* delegate, const QString& cancelTitle,
                                                 const QStringList& otherTitles) {
  QWidget* window = platform::Window::keyWindow();
  if (!window) return nullptr;
  auto* sheet = new ZubActionSheet(window);
  if (delegate)
    // A delegate takes the presses through a slot of the same name, when it has one.
    if (delegate->metaObject()->indexOfMethod("actionSheet(ZubActionSheet*,int)") >= 0)
      QObject::connect(sheet, SIGNAL(clickedButtonAtIndex(ZubActionSheet*,int)), delegate,
                       SLOT(actionSheet(ZubActionSheet*,int)));
  for (const QString& title : otherTitles) {
    if (title.isNull()) break;  // the list ends at the first missing title
    sheet->setupBtnWithTitle(title);
  }
  // With m_tag at n after the loop, the other buttons fill rows at (tag − 1) × kButtonHeight. The
  // cancel button takes the last kButtonHeight, so kCancelGap separates it from the last other
  // button.
  const int height = sheet->m_tag * kButtonHeight + kCancelGap;
  sheet->m_sheetView->resize(window->width(), height);
  sheet->makeButton(cancelTitle, QColor(53, 163, 255), 0, height - kButtonHeight);
  return sheet;
}

ZubActionSheet::ZubActionSheet(QWidget* window) : QWidget(window) {
  setObjectName("ZubActionSheet");
  setGeometry(window->rect());
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet("#ZubActionSheet { background: black; }");
  (new platform::Fader(this))->setOpacity(0.0);
  hide();

  // The panel's parent is the window, not the sheet, so its position and opacity are set apart
  // from the cover's.
  auto* panel = new QFrame(window);
  panel->setObjectName("sheetView");
  panel->setGeometry(0, 0, window->width(), 0);
  panel->setStyleSheet("#sheetView { background: rgb(237, 240, 242); }");
  // The whole panel, its buttons too, lets a tenth of what lies under it through.
  (new platform::Fader(panel))->setOpacity(kPanelAlpha);
  panel->hide();
  m_sheetView = panel;
  // The panel dies with the sheet, whichever goes first.
  connect(this, &QObject::destroyed, panel, &QObject::deleteLater);
}

QPushButton* ZubActionSheet::makeButton(const QString& title, const QColor& textColor, int tag, int y) {
  auto* b = new QPushButton(title, m_sheetView);
  b->setObjectName(QString("sheetButton%1").arg(tag));
  // The tag property is what button() and sheetBtnClick read back; 0 is the cancel button.
  b->setProperty("tag", tag);
  b->setGeometry(0, y, m_sheetView->width(), kButtonHeight);
  b->setFlat(true);
  b->setStyleSheet(QString("QPushButton { background: white; color: %1; border: none;"
                           " font-family: 'STHeitiSC-Light'; font-size: 17px; }"
                           " QPushButton:pressed { background: rgb(242, 242, 242); }")
                       .arg(colourName(textColor)));
  connect(b, &QPushButton::clicked, this, [this, b] { sheetBtnClick(b); });
  return b;
}

void ZubActionSheet::setupBtnWithTitle(const QString& title) {
  QPushButton* b = makeButton(title, Qt::black, m_tag, (m_tag - 1) * kButtonHeight);
  auto* line = new QFrame(b);
  line->setObjectName("separator");
  line->setGeometry(0, 0, b->width(), 1);  // 0.5 point, the thinnest line a pixel allows here
  line->setStyleSheet("background: rgb(226, 226, 226);");
  ++m_tag;
}

QPushButton* ZubActionSheet::button(int tag) const {
  if (!m_sheetView) return nullptr;
  for (auto* b : m_sheetView->findChildren<QPushButton*>())
    if (b->property("tag").toInt() == tag) return b;
  return nullptr;
}

void ZubActionSheet::show() {
  QWidget* window = parentWidget();
  QWidget::show();
  raise();
  m_sheetView->show();
  m_sheetView->raise();
  m_sheetView->move(0, window->height());
  slidePanel(window->height() - m_sheetView->height(), kShowMs);
  // findChild finds only the cover's fader, because the panel's fader belongs to the panel, which
  // is the window's child.
  if (auto* fader = findChild<platform::Fader*>()) fader->fadeTo(0.3, kShowMs);
}

void ZubActionSheet::coverClick() {
  // Closing runs once, and from then on presses are ignored.
  if (m_closing) return;
  m_closing = true;
  if (auto* fader = findChild<platform::Fader*>()) fader->fadeTo(0.0, kCloseMs);
  slidePanel(parentWidget()->height(), kCloseMs);
  Scheduler::instance().after(kCloseMs, [this] { deleteLater(); }, this);
}

void ZubActionSheet::slidePanel(int toY, int ms) {
  Scheduler& scheduler = Scheduler::instance();
  // Cancels any slide in progress so that two timers never move the panel at once.
  for (Scheduler::TimerId* t : {&m_slideStep, &m_slideEnd}) {
    if (*t) scheduler.cancel(*t);
    *t = 0;
  }
  if (!m_sheetView) return;
  const int fromY = m_sheetView->y();
  const qint64 start = scheduler.nowMs();
  // Eased in and out, a step per frame, and exactly in place when the time is up.
  m_slideStep = scheduler.every(platform::Fader::kFrameMs, [this, fromY, toY, start, ms] {
    // Ease in and out: t = 0.25 covers 0.125 of the distance and t = 0.75 covers 0.875.
    const double t = std::min(1.0, double(Scheduler::instance().nowMs() - start) / ms);
    const double eased = t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    if (m_sheetView) m_sheetView->move(0, int(std::lround(fromY + (toY - fromY) * eased)));
  }, this);
  m_slideEnd = scheduler.after(ms, [this, toY] {
    Scheduler::instance().cancel(m_slideStep);
    m_slideStep = m_slideEnd = 0;
    if (m_sheetView) m_sheetView->move(0, toY);
  }, this);
}

void ZubActionSheet::sheetBtnClick(QPushButton* button) {
  if (m_closing || !button) return;
  // With nothing connected, a press does nothing, not even close the sheet; only the cover closes
  // it then.
  if (!isSignalConnected(QMetaMethod::fromSignal(&ZubActionSheet::clickedButtonAtIndex))) return;
  emit clickedButtonAtIndex(this, button->property("tag").toInt());
  coverClick();
}

void ZubActionSheet::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) coverClick();
}

// A single ARGB32 pixel of the colour, alpha included.
QImage ZubActionSheet::createImageWithColor(const QColor& color) {
  QImage image(1, 1, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}
