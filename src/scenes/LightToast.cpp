/*
 * A tips panel widget. The constructor builds a background label, a dismiss picture watched
 * through the event filter, a flat detail button with a text and an icon, and a plain-text message
 * label. setUpMessage fits the message, via fittedText, into the room above the detail button's
 * lowest place, then moves the button under the text. Releasing a click on the dismiss picture
 * runs dismissToast, which slides the panel down on a Scheduler timer and then deletes it; the
 * destructor cancels that timer. The detail button runs whatever view block was set.
 */
#include "scenes/LightToast.h"

#include "common/Helpers.h"
#include "platform/ui/Image.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Window.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {
// The screen's size in points; the panel's fractions (0.03, 0.09 of height, a fifteenth of width)
// are taken of these, not of the panel.
constexpr int SW = Window::kWidth;
constexpr int SH = Window::kHeight;
// One slide step about every 16 ms, roughly sixty a second.
constexpr int kFrameMs = 16;

}  // namespace

LightToast::LightToast(const QRect& frame, QWidget* parent) : QWidget(parent) {
  setObjectName("LightToast");
  setGeometry(frame);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(211, 211, 211));
  setPalette(palette);

  m_bgView = new QLabel(this);
  m_bgView->setObjectName("bgView");
  m_bgView->setGeometry(rect());

  const double m = margin();
  m_dismissImg = new QLabel(this);
  m_dismissImg->setObjectName("dismissImg");
  // A square of side m whose left edge sits 2m in from the panel's right edge, 3% of the screen
  // height down; with SW 300, m is 20 and the square is 20×20 at x = width − 40.
  m_dismissImg->setGeometry(int(std::lround(width() - 2 * m)), int(std::lround(0.03 * SH)), int(std::lround(m)),
                            int(std::lround(m)));
  m_dismissImg->setAlignment(Qt::AlignCenter);
  m_dismissImg->setPixmap(Image::named("tips_dismiss"));
  m_dismissImg->setCursor(Qt::PointingHandCursor);
  m_dismissImg->installEventFilter(this);

  m_viewDetail = new QPushButton(this);
  m_viewDetail->setObjectName("viewDetail");
  m_viewDetail->setFlat(true);
  m_viewDetail->setFocusPolicy(Qt::NoFocus);
  m_viewDetail->setCursor(Qt::PointingHandCursor);
  m_viewDetail->setStyleSheet("QPushButton { border: none; background: transparent; }");
  // 100 × 25, right edge m in from the panel's right edge, parked at its lowest place until
  // setUpMessage moves it up under the text.
  m_viewDetail->setGeometry(int(std::lround(width() - 100 - m)), lowestDetailTop(), 100, 25);
  auto* detailText = new QLabel("点击查看详情", m_viewDetail);
  detailText->setObjectName("viewDetailLabel");
  detailText->setGeometry(0, 0, 84, 15);
  detailText->setStyleSheet("color: rgb(238, 35, 105); font-size: 14px;");
  // Text and icon let mouse events through, so a click on either reaches the button underneath.
  detailText->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* icon = new QLabel(m_viewDetail);
  icon->setObjectName("viewDetailIcon");
  icon->setGeometry(87, 1, 13, 13);
  icon->setScaledContents(true);
  icon->setPixmap(Image::named("tips_detail_icon"));
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(m_viewDetail, &QPushButton::clicked, this, [this] { viewDetailHandle(); });

  m_messageLabel = new QLabel(this);
  m_messageLabel->setObjectName("messageLabel");
  m_messageLabel->setTextFormat(Qt::PlainText);  // the server's description, never markup
  m_messageLabel->setWordWrap(true);
  m_messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_messageLabel->setStyleSheet("color: white;");
  // Zero-sized until setUpMessage measures the text and places it.
  m_messageLabel->setGeometry(0, 0, 0, 0);
}

// The slide callback captures this, so a pending timer must not outlive the widget.
LightToast::~LightToast() { Scheduler::instance().cancel(m_slide); }

double LightToast::margin() const { return SW / 15.0; }

// Doubling the screen's points and comparing with 640 × 960 picks out a 320 × 480 point screen:
// QSize(320, 480) gives 14, any other size gives 16.
int LightToast::messageFontSize(const QSize& screenPoints) { return screenPoints * 2 == QSize(640, 960) ? 14 : 16; }

void LightToast::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_bgView->setGeometry(rect());
  // The background picture is rebuilt for each new size, passing Image::resizable 2-point margins
  // on every side.
  m_bgView->setPixmap(Image::resizable(Image::named("tips_bgView"), size(), QMargins(2, 2, 2, 2)));
}

QString LightToast::fittedText(const QString& text, const QFont& font, double width, double room) {
  auto height = [&](const QString& t) { return Helpers::heightOfString(t, font, width); };
  // A text that already fits comes back unchanged, with no "…".
  if (height(text) <= room) return text;
  // The room holds no more characters than its lines full of the narrowest ones; only a prefix
  // that long is searched, so a huge text costs no more than a short one.
  const QFontMetricsF fm(font);
  // At least 1, so the characters-per-line division below can never divide by zero.
  const double narrowest = std::max(1.0, std::min({fm.horizontalAdvance('i'), fm.horizontalAdvance(' '), fm.horizontalAdvance('.')}));
  // For example, room 100 and lineSpacing 20 give 6 lines; at width 280 with the narrowest 4 wide,
  // most is min(size, 6 × 71) = 426.
  const qsizetype lines = qsizetype(room / std::max(1.0, fm.lineSpacing())) + 1;
  const qsizetype most = std::min(text.size(), lines * (qsizetype(width / narrowest) + 1));
  auto cut = [&](qsizetype n) {
    // If the cut would fall between the two halves of a surrogate pair, it steps back one so the
    // pair goes whole.
    if (n > 0 && n < text.size() && text[n - 1].isHighSurrogate()) --n;  // never half a character
    QString shown = text.left(n);
    while (!shown.isEmpty() && shown.back().isSpace()) shown.chop(1);
    return shown + QStringLiteral("…");
  };
  // The longest prefix that, followed by "…", still fits.
  qsizetype lo = 0, hi = most;
  // Binary search over 0..most for the largest n whose cut still fits; mid rounds up so that lo =
  // mid always moves forward. If nothing fits, lo ends at 0 and the result is "…" alone.
  while (lo < hi) {
    const qsizetype mid = (lo + hi + 1) / 2;
    if (height(cut(mid)) <= room) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return cut(lo);
}

void LightToast::setUpMessage(const QString& text) {
  // The text is capped by PlainText::capped before any measuring.
  const QString message = PlainText::capped(text, PlainText::kMaxWrappedLength);
  QFont font = m_messageLabel->font();
  // Sized from the whole screen, not from the panel.
  font.setPixelSize(messageFontSize(QSize(SW, SH)));
  const double m = margin();
  const double w = width() - 2 * m;
  // The text starts 9% of the screen height below the panel's top.
  const int top = int(std::lround(0.09 * SH));
  // The text wraps over as many lines as there is room for above the detail button's place
  // at the foot of the panel; a longer one is cut with "…" (the detail page shows all of it),
  // so the button stays on screen and in reach.
  const int room = lowestDetailTop() - 5 - top;
  const QString shown = fittedText(message, font, w, room);
  // Rounded up so the last line is never clipped; because room is an integer and the fitted height
  // is at most room, h never exceeds room.
  const int h = int(std::ceil(Helpers::heightOfString(shown, font, w)));
  m_messageLabel->setFont(font);
  m_messageLabel->setText(shown);  // plain text, set at creation
  m_messageLabel->setGeometry(int(std::lround(m)), top, int(std::lround(w)), h);
  // With h ≤ room, top + h + 5 is never below lowestDetailTop().
  m_viewDetail->move(int(std::lround(width() - 100 - m)), top + h + 5);
}

void LightToast::viewDetailHandle() {
  // Without a view block the tap does nothing.
  if (m_viewBlock) m_viewBlock();
}

void LightToast::dismissToast() {
  // A nonzero m_slide means a slide is running, so a second tap is ignored.
  if (m_slide) return;  // already on its way out
  auto& scheduler = Scheduler::instance();
  const int fromY = y();
  // The bottom of the screen in the parent's coordinates.
  const int toY = parentWidget() ? parentWidget()->mapFrom(window(), QPoint(0, SH)).y() : SH;
  const qint64 start = scheduler.nowMs();
  m_slide = scheduler.every(kFrameMs, [this, fromY, toY, start] {
    // The fraction of kDismissMs that has elapsed, capped at 1; the move is linear, so 125 ms into
    // 250 puts the panel halfway.
    const double t = std::min(1.0, (Scheduler::instance().nowMs() - start) / double(kDismissMs));
    move(x(), int(std::lround(fromY + (toY - fromY) * t)));
    if (t < 1) return;
    // The timer is cancelled and its id cleared before deleteLater, so the destructor's cancel
    // finds no live timer.
    Scheduler::instance().cancel(m_slide);
    m_slide = 0;
    hide();
    deleteLater();
  }, this);
}

bool LightToast::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && watched == m_dismissImg) {  // never mid-destruction
    auto* e = static_cast<QMouseEvent*>(event);
    // Only a left-button release inside the picture dismisses, so pressing and dragging off it
    // cancels; every release on the picture is swallowed either way.
    if (e->button() == Qt::LeftButton && m_dismissImg->rect().contains(e->position().toPoint())) dismissToast();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
