#pragma once

#include "platform/camera/CaptureOutput.h"
#include "platform/camera/MetadataObject.h"

#include <QList>
#include <QRect>
#include <QRectF>

namespace platform {

// Looks for codes in a session's frames, off the main thread, and reports what it finds on the
// main thread. Only the requested types are looked for (none requested: nothing is looked for),
// only inside the region of interest, one frame at a time (frames that arrive meanwhile are
// skipped). Nothing is reported after the session has stopped.
class MetadataOutput : public CaptureOutput {
  Q_OBJECT
public:
  explicit MetadataOutput(QObject* parent = nullptr);

  QList<MetadataObject::Type> availableMetadataObjectTypes() const { return {MetadataObject::Type::QRCode}; }
  void setMetadataObjectTypes(const QList<MetadataObject::Type>& types);
  QList<MetadataObject::Type> metadataObjectTypes() const { return m_types; }

  // Normalised to the frame, in the camera sensor's landscape orientation as phone cameras
  // report it: x runs down the upright picture from its top, y runs across it from its right
  // edge. A window at (left, top, side) on a W × H screen is (top/H, left/W, side/H, side/W)
  // when centred. The default is the whole frame.
  void setRectOfInterest(const QRectF& rect) { m_rectOfInterest = rect; }
  QRectF rectOfInterest() const { return m_rectOfInterest; }
  // The region in the pixels of an upright frame of the given size.
  static QRect frameRectForRectOfInterest(const QRectF& rect, const QSize& frameSize);

  bool isBusy() const { return m_busy; }

signals:
  void didOutputMetadataObjects(const QList<platform::MetadataObject>& objects);

protected:
  void captureFrame(const QImage& frame) override;
  void sessionDidStart() override;
  void sessionDidStop() override;

private:
  void finished(quint64 generation, const QList<MetadataObject>& found);
  QList<MetadataObject::Type> m_types;
  QRectF m_rectOfInterest{0, 0, 1, 1};
  bool m_running = false;
  bool m_busy = false;
  quint64 m_generation = 0;
};

}  // namespace platform
