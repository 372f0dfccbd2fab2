#include "platform/camera/MetadataOutput.h"

#include "platform/camera/QrCodeReader.h"

#include <QPointer>
#include <QThreadPool>

namespace platform {

MetadataOutput::MetadataOutput(QObject* parent) : CaptureOutput(parent) {}

void MetadataOutput::setMetadataObjectTypes(const QList<MetadataObject::Type>& types) {
  m_types.clear();
  for (auto t : types)
    if (availableMetadataObjectTypes().contains(t) && !m_types.contains(t)) m_types.append(t);
}

QRect MetadataOutput::frameRectForRectOfInterest(const QRectF& r, const QSize& size) {
  const QRectF norm = r.normalized().intersected(QRectF(0, 0, 1, 1));
  if (norm.isEmpty()) return QRect();
  // Edges rounded one by one, so neighbouring regions neither overlap nor leave a gap.
  const int left = qRound((1.0 - norm.y() - norm.height()) * size.width());
  const int right = qRound((1.0 - norm.y()) * size.width());
  const int top = qRound(norm.x() * size.height());
  const int bottom = qRound((norm.x() + norm.width()) * size.height());
  return QRect(left, top, right - left, bottom - top).intersected(QRect(QPoint(0, 0), size));
}

void MetadataOutput::sessionDidStart() { m_running = true; }

void MetadataOutput::sessionDidStop() {
  m_running = false;
  ++m_generation;  // a read still under way belongs to the old run
}

void MetadataOutput::captureFrame(const QImage& frame) {
  if (!m_running || m_busy || m_types.isEmpty() || frame.isNull()) return;
  const QRect region = frameRectForRectOfInterest(m_rectOfInterest, frame.size());
  if (region.isEmpty()) return;
  m_busy = true;
  const quint64 generation = m_generation;
  QPointer<MetadataOutput> self(this);
  // The hand-back object lives on the main thread and outlives the read; it carries the result
  // back whether or not the output is still there.
  auto* courier = new QObject;
  QThreadPool::globalInstance()->start([frame, region, courier, self, generation] {
    const QList<MetadataObject> found = QrCodeReader::read(frame, region);
    QMetaObject::invokeMethod(courier, [courier, self, generation, found] {
      courier->deleteLater();
      if (self) self->finished(generation, found);
    }, Qt::QueuedConnection);
  });
}

void MetadataOutput::finished(quint64 generation, const QList<MetadataObject>& found) {
  m_busy = false;
  if (generation != m_generation || !m_running || found.isEmpty()) return;
  emit didOutputMetadataObjects(found);
}

}  // namespace platform
