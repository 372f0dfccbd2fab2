#pragma once

#include "platform/camera/FrameSource.h"
#include "platform/foundation/Scheduler.h"

#include <QSize>

namespace platform {

// The camera used where the machine has none. It films a still scene: a dark background with,
// if one is given, a picture held up in front of it (centred, a little above the middle, where a
// person holds a code in front of a phone). The picture comes from a test (setHeldImage /
// setFrame) or from the image file named by the setting "camera.image"
// (env KELVOR_CAMERA_IMAGE), so a person can show the app a product QR code.
class SyntheticFrameSource : public FrameSource {
  Q_OBJECT
public:
  static constexpr int kFrameIntervalMs = 100;
  static constexpr int kFrameWidth = 750;   // twice the 375 × 667 screen, upright
  static constexpr int kFrameHeight = 1334;
  // Stills come as a phone's do in its 16:9 photo format: stored landscape, shown upright by
  // EXIF orientation 6, framed as the frames are, so a shot keeps what the preview showed.
  static constexpr int kStillWidth = 4032;
  static constexpr int kStillHeight = 2268;
  static constexpr int kStillOrientation = 6;

  explicit SyntheticFrameSource(QObject* parent = nullptr);
  ~SyntheticFrameSource() override;

  void start() override;
  void stop() override;
  bool isActive() const override { return m_timer != 0; }
  void captureStill(StillCompletion done) override;
  QSize stillSize() const override { return QSize(kStillWidth, kStillHeight); }
  int stillOrientation() const override { return kStillOrientation; }

  // The still of a frame: the whole frame, enlarged to the still's upright 2268 × 4032, stored
  // turned a quarter to the left with EXIF orientation 6, as JPEG.
  static StillPhoto stillOf(const QImage& frame);

  // What every synthetic camera films from now on (process wide). A held image is placed on a
  // white card in the scene; a frame is used exactly as given. A null image clears.
  static void setHeldImage(const QImage& image);
  static void setFrame(const QImage& frame);
  static void clearImage();
  // The frame the camera films now.
  static QImage currentFrame();
  // The scene for a held picture: the picture on a white card, scaled to fit 0.6 of the frame
  // width, centred horizontally with its centre at 0.43 of the frame height.
  static QImage composeHeldImage(const QImage& image);

private:
  void tick();
  Scheduler::TimerId m_timer = 0;
};

}  // namespace platform
