#pragma once

#include "platform/ui/ViewController.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>

class QSlider;

namespace platform {

// The photo editor: a modal screen given one image, with rotate, crop and brightness. It answers
// "finished" with the edited picture as JPEG, or "cancelled" (Back, or Save without changes);
// it never dismisses itself, the screen that presented it does.
class PhotoEditorViewController : public ViewController {
  Q_OBJECT
public:
  static constexpr int kJpegQuality = 90;

  explicit PhotoEditorViewController(const QImage& fullImage, QObject* parent = nullptr);

  QImage fullImage() const { return m_original; }
  // The picture with every edit applied.
  QImage editedImage() const;
  bool hasChanges() const { return m_quarterTurns != 0 || m_crop != QRectF(0, 0, 1, 1) || m_brightness != 0; }

  // A quarter turn clockwise.
  void rotate();
  // Keeps the part `normalized` (0..1 of the current, rotated picture) names; an empty part
  // changes nothing.
  void crop(const QRectF& normalized);
  // -100 (black) … 100 (white); 0 leaves the picture as it is.
  void setBrightness(int value);
  int brightness() const { return m_brightness; }

  void back();
  void save();

signals:
  void finished(const QByteArray& jpeg);
  void cancelled(bool savedWithoutChanges);

protected:
  void loadView() override;

private:
  void refresh();
  QImage m_original;
  int m_quarterTurns = 0;
  QRectF m_crop{0, 0, 1, 1};  // of the rotated picture
  int m_brightness = 0;
  QWidget* m_preview = nullptr;
  QSlider* m_slider = nullptr;
};

}  // namespace platform
