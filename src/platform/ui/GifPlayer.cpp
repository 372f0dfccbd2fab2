/*
 * Loads a GIF through QMovie and steps its frames with one-shot scheduler timers, each timer
 * advancing a frame and then arming the next. setGifNamed stops playback and replaces any movie;
 * start arms the first timer only when a movie is loaded and no timer is pending. paintEvent draws
 * the current frame scaled to fit and centred.
 */
#include "platform/ui/GifPlayer.h"

#include "platform/foundation/Log.h"

#include <QFile>
#include <QMovie>
#include <QPainter>

namespace platform {

namespace {
constexpr int kDefaultDelayMs = 100;  // GIFs that give no delay
constexpr int kMinimumDelayMs = 20;   // browsers' floor for "as fast as possible" frames
}  // namespace

GifPlayer::GifPlayer(QWidget* parent) : QWidget(parent) {}

GifPlayer::~GifPlayer() { stop(); }

QString GifPlayer::resolvePath(const QString& name) {
  if (name.isEmpty()) return QString();
  QStringList candidates;
  if (name.startsWith(":/") || name.startsWith('/') || name.startsWith("./")) {
    candidates << name;
  } else {
    // Bare names try the GIF resource folder, then with ".gif" added, then the name as a relative
    // file path; e.g. "spin" tries ":/gifs/spin", ":/gifs/spin.gif", then "spin".
    candidates << ":/gifs/" + name;
    if (!name.endsWith(".gif", Qt::CaseInsensitive)) candidates << ":/gifs/" + name + ".gif";
    candidates << name;
  }
  for (const QString& c : candidates)
    if (QFile::exists(c)) return c;
  return QString();
}

bool GifPlayer::setGifNamed(const QString& name) {
  stop();
  delete m_movie;
  m_movie = nullptr;
  m_name = name;
  const QString path = resolvePath(name);
  if (!path.isEmpty()) {
    auto* movie = new QMovie(path, QByteArray(), this);
    movie->setCacheMode(QMovie::CacheAll);
    // A movie is kept only if its first frame decodes, so hasGif means there is an image to draw;
    // CacheAll keeps the decoded frames for jumping back to frame 0.
    if (movie->isValid() && movie->jumpToFrame(0) && !movie->currentImage().isNull()) {
      m_movie = movie;
    } else {
      delete movie;
    }
  }
  if (!m_movie) qCWarning(lcUi).noquote() << "no GIF named" << name;
  update();
  return m_movie != nullptr;
}

bool GifPlayer::hasGif() const { return m_movie != nullptr; }

void GifPlayer::start() {
  if (!m_movie || m_timer) return;
  scheduleNext();
}

void GifPlayer::stop() {
  if (!m_timer) return;
  Scheduler::instance().cancel(m_timer);
  m_timer = 0;
}

int GifPlayer::frameCount() const { return m_movie ? m_movie->frameCount() : 0; }

int GifPlayer::currentFrameNumber() const { return m_movie ? m_movie->currentFrameNumber() : -1; }

QImage GifPlayer::currentImage() const { return m_movie ? m_movie->currentImage() : QImage(); }

void GifPlayer::scheduleNext() {
  int delay = m_movie->nextFrameDelay();
  // No delay (zero or negative) becomes 100 ms, and anything under 20 ms is raised to 20; e.g. 0
  // gives 100, 10 gives 20, 70 stays 70.
  if (delay <= 0) delay = kDefaultDelayMs;
  delay = qMax(delay, kMinimumDelayMs);
  m_timer = Scheduler::instance().after(delay, [this] {
    m_timer = 0;
    advanceFrame();
    if (m_movie) scheduleNext();
  }, this);
}

void GifPlayer::advanceFrame() {
  if (!m_movie) return;
  const int count = m_movie->frameCount();
  const bool atEnd = count > 0 && m_movie->currentFrameNumber() >= count - 1;
  // Loops for ever, whatever loop count the file asks for.
  if (atEnd || !m_movie->jumpToNextFrame()) m_movie->jumpToFrame(0);
  update();
  emit frameChanged(m_movie->currentFrameNumber());
}

void GifPlayer::paintEvent(QPaintEvent*) {
  if (!m_movie) return;
  const QImage img = m_movie->currentImage();
  if (img.isNull()) return;
  QPainter p(this);
  p.setClipRect(rect());
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Fitted inside the widget with its aspect kept, then offset by half the leftover space; e.g. a
  // 100x50 frame in a 200x200 view is drawn 200x100 at y = 50.
  const QSizeF fitted = QSizeF(img.size()).scaled(size(), Qt::KeepAspectRatio);
  p.drawImage(QRectF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                     fitted.height()),
              img);
}

}  // namespace platform
