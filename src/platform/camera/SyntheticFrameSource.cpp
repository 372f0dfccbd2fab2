#include "platform/camera/SyntheticFrameSource.h"

#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "platform/photos/JpegCodec.h"

#include <QMutex>
#include <QThreadPool>

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>

namespace platform {

namespace {
QImage g_testFrame;  // set by tests; wins over the configured file

struct FileScene {
  QString path;
  QDateTime modified;
  QImage frame;
};
FileScene g_fileScene;

QImage emptyScene() {
  static QImage scene = [] {
    QImage img(SyntheticFrameSource::kFrameWidth, SyntheticFrameSource::kFrameHeight, QImage::Format_RGB32);
    img.fill(QColor(38, 38, 42));
    return img;
  }();
  return scene;
}

QImage sceneFromFile(const QString& path) {
  const QFileInfo info(path);
  if (g_fileScene.path == path && g_fileScene.modified == info.lastModified()) return g_fileScene.frame;
  g_fileScene.path = path;
  g_fileScene.modified = info.lastModified();
  QImage held(path);
  if (held.isNull()) {
    qCWarning(lcMedia).noquote() << "synthetic camera: cannot read the picture" << path;
    g_fileScene.frame = QImage();
  } else {
    g_fileScene.frame = SyntheticFrameSource::composeHeldImage(held);
  }
  return g_fileScene.frame;
}
}  // namespace

SyntheticFrameSource::SyntheticFrameSource(QObject* parent) : FrameSource(parent) {}

SyntheticFrameSource::~SyntheticFrameSource() { stop(); }

void SyntheticFrameSource::start() {
  if (m_timer) return;
  m_timer = Scheduler::instance().every(kFrameIntervalMs, [this] { tick(); }, this);
}

void SyntheticFrameSource::stop() {
  if (!m_timer) return;
  Scheduler::instance().cancel(m_timer);
  m_timer = 0;
}

void SyntheticFrameSource::tick() {
  const QImage frame = currentFrame();
  emit frameReady(frame);
}

void SyntheticFrameSource::setHeldImage(const QImage& image) {
  g_testFrame = image.isNull() ? QImage() : composeHeldImage(image);
}

void SyntheticFrameSource::setFrame(const QImage& frame) { g_testFrame = frame; }

void SyntheticFrameSource::clearImage() { g_testFrame = QImage(); }

QImage SyntheticFrameSource::currentFrame() {
  if (!g_testFrame.isNull()) return g_testFrame;
  const QString path = Config::value("camera.image", "");
  if (!path.isEmpty()) {
    const QImage scene = sceneFromFile(path);
    if (!scene.isNull()) return scene;
  }
  return emptyScene();
}

void SyntheticFrameSource::captureStill(StillCompletion done) {
  const QImage frame = currentFrame();
  QThreadPool::globalInstance()->start([frame, done = std::move(done)] {
    const StillPhoto photo = stillOf(frame);
    if (done) done(photo, photo.isNull() ? QStringLiteral("cannot make the still") : QString());
  });
}

StillPhoto SyntheticFrameSource::stillOf(const QImage& frame) {
  // The same scene gives the same still; tests and a person pressing the shutter repeatedly
  // need not pay for a 12 MP encode each time.
  static QMutex mutex;
  static qint64 cachedKey = 0;
  static StillPhoto cached;
  {
    QMutexLocker lock(&mutex);
    if (cachedKey == frame.cacheKey() && !cached.isNull()) return cached;
  }
  QImage stored(kStillWidth, kStillHeight, QImage::Format_RGB32);
  {
    QPainter p(&stored);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Upright (x, y) lands at stored (y, height − x): a quarter turn to the left. The frame fills
    // the still (the two shapes differ by less than a pixel), as the preview's frames and a
    // phone's stills show the same field.
    p.translate(0, kStillHeight);
    p.rotate(-90);
    p.drawImage(QRectF(0, 0, kStillHeight, kStillWidth), frame);
  }
  StillPhoto photo{JpegCodec::encode(stored, JpegCodec::kDefaultQuality, kStillOrientation), stored.size(),
                   kStillOrientation};
  QMutexLocker lock(&mutex);
  cachedKey = frame.cacheKey();
  cached = photo;
  return photo;
}

QImage SyntheticFrameSource::composeHeldImage(const QImage& image) {
  QImage frame = emptyScene().copy();
  if (image.isNull()) return frame;
  const qreal box = kFrameWidth * 0.6;
  const QSizeF fitted = QSizeF(image.size()).scaled(box, box, Qt::KeepAspectRatio);
  const QPointF centre(kFrameWidth / 2.0, kFrameHeight * 0.43);
  const QRectF picture(centre.x() - fitted.width() / 2, centre.y() - fitted.height() / 2,
                       fitted.width(), fitted.height());
  // The white card keeps a quiet zone round a code even when the picture has none.
  const qreal pad = box * 0.06;
  QPainter p(&frame);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.fillRect(picture.adjusted(-pad, -pad, pad, pad), Qt::white);
  p.drawImage(picture, image);
  return frame;
}

}  // namespace platform
