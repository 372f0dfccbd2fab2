#include "platform/camera/MetadataOutput.h"

#include "platform/camera/QrCodeReader.h"
#include "platform/foundation/Scheduler.h"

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
  // Taken here, on the main thread, so the worker never is the one to make the scheduler; a
  // task posted without context runs on the main thread whether or not the output is still there.
  Scheduler* scheduler = &Scheduler::instance();
  QThreadPool::globalInstance()->start([frame, region, scheduler, self, generation] {
    const QList<MetadataObject> found = QrCodeReader::read(frame, region);
    scheduler->post([self, generation, found] {
      if (self) self->finished(generation, found);
    });
  });
}

void MetadataOutput::finished(quint64 generation, const QList<MetadataObject>& found) {
  m_busy = false;
  if (generation != m_generation || !m_running || found.isEmpty()) return;
  emit didOutputMetadataObjects(found);
}

}  // namespace platform
