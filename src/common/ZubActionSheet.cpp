#include "common/ZubActionSheet.h"

#include "platform/foundation/Scheduler.h"
#include "platform/ui/Fader.h"
#include "platform/ui/Window.h"

#include <QColor>
#include <QMetaMethod>
#include <QFrame>
#include <QImage>
#include <QMouseEvent>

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

  auto* panel = new QFrame(window);
  panel->setObjectName("sheetView");
  panel->setGeometry(0, 0, window->width(), 0);
  panel->setStyleSheet("#sheetView { background: rgba(237, 240, 242, 230); }");  // alpha 0.9
  panel->hide();
  m_sheetView = panel;
  // The panel dies with the sheet, whichever goes first.
  connect(this, &QObject::destroyed, panel, &QObject::deleteLater);
}

QPushButton* ZubActionSheet::makeButton(const QString& title, const QColor& textColor, int tag, int y) {
  auto* b = new QPushButton(title, m_sheetView);
  b->setObjectName(QString("sheetButton%1").arg(tag));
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
  m_sheetView->move(0, window->height() - m_sheetView->height());
  if (auto* fader = findChild<platform::Fader*>()) fader->fadeTo(0.3, kShowMs);
}

void ZubActionSheet::coverClick() {
  if (m_closing) return;
  m_closing = true;
  if (auto* fader = findChild<platform::Fader*>()) fader->fadeTo(0.0, kCloseMs);
  if (m_sheetView) m_sheetView->move(0, parentWidget()->height());
  Scheduler::instance().after(kCloseMs, [this] { deleteLater(); }, this);
}

void ZubActionSheet::sheetBtnClick(QPushButton* button) {
  if (m_closing || !button) return;
  if (!isSignalConnected(QMetaMethod::fromSignal(&ZubActionSheet::clickedButtonAtIndex))) return;
  emit clickedButtonAtIndex(this, button->property("tag").toInt());
  coverClick();
}

void ZubActionSheet::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) coverClick();
}

QImage ZubActionSheet::createImageWithColor(const QColor& color) {
  QImage image(1, 1, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}
