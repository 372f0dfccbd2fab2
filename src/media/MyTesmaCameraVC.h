#pragma once

#include "common/BaseViewController.h"
#include "media/AVHelperDelegate.h"
#include "platform/foundation/Scheduler.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

#include <functional>

class CameraImageHelper;

namespace platform {
class Fader;
class PhotoLibrary;
}  // namespace platform

// The in-app camera: a live preview between the navigation bar and a coloured bottom bar, the
// shutter, the camera swap, the album thumbnail, the volume buttons as a second shutter and,
// for the selfie light, an upright brightness slider driving the connected device. Every shot
// is saved into the album "Kelvor".
class MyTesmaCameraVC : public BaseViewController, public AVHelperDelegate {
  Q_OBJECT
public:
  static inline const QString kAlbumTitle = QStringLiteral("Kelvor");
  static constexpr int kLabelTag = 100;
  static constexpr int kLabelMs = 2000;
  static constexpr int kBlinkDelayMs = 100;
  static constexpr int kBlinkMs = 200;
  static constexpr int kBottomBarHeight = 55;

  explicit MyTesmaCameraVC(QObject* parent = nullptr);
  ~MyTesmaCameraVC() override;

  int currentLight() const { return m_currentLight; }
  void setCurrentLight(int mode) { m_currentLight = mode; }
  int currentBrightness() const { return m_currentBrightness; }
  bool isHideSlider() const { return m_isHideSlider; }

  CameraImageHelper* cameraHelper() const { return m_cameraHelper; }
  QWidget* pickerCameraView();
  QWidget* showImageView();
  QWidget* BottomView();
  QPushButton* takeButton();
  QPushButton* toggleButton();
  QLabel* albumImageView();
  QPushButton* lightChangedBtn();
  QSlider* lightSlider();
  QWidget* myVolumeView();
  // The brightness label while it shows, else null.
  QLabel* brightnessLabel() const;
  // The overlay's alpha (0 hidden, 1 fully shown).
  qreal showImageAlpha() const;
  // Whether the thumbnail shows the default picture (centred) or a photo (filling the square).
  bool albumThumbnailIsDefault() const { return m_thumbnailIsDefault; }

  // Actions.
  void toggleButtonClick();
  void takeButtonClick();
  void albumButtonClick();
  void lightChangedBtnClick();
  // A slider value from 0 to 1.
  void changedSlideValue(float value);
  void leftButtonHandle(QObject* sender) override;
  void volumeChanged(const QVariant& info);

  // AVHelperDelegate (the shot arrives off the main thread).
  void didFinishedCapture(const platform::OrientedImage& image, int cameraPosition) override;
  void foucusStatus(const QString& status) override;

  void configureInterFace();
  void showBrightnessToast(int intensity);
  void reloadAlbumButtonBackground();
  void getPosterImageForAlbumNamed(const QString& name, std::function<void(const QImage&, bool isDefault)> completion);
  // A front shot redrawn with rows and columns swapped (the upright picture mirrored), upright.
  static platform::OrientedImage rotateUIImage(const platform::OrientedImage& image);
  // The slider value as the whole intensity 0–100 it stands for (halves round up).
  static int intensityForValue(float value);

signals:
  // A shot has been saved into the album (its asset URL), or could not be (the error).
  void shotSaved(const QString& assetUrl);
  void shotFailed(const QString& error);

protected:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

private:
  void blink();
  void saveShot(const platform::OrientedImage& image);
  void expireBrightnessLabel();
  void setBrightnessText(QLabel* label, int intensity);
  void showThumbnail(const QImage& picture, bool isDefault);

  int m_currentLight = 1;
  int m_currentBrightness = 100;
  bool m_isHideSlider = true;
  CameraImageHelper* m_cameraHelper = nullptr;
  QPointer<QWidget> m_pickerCameraView;
  QPointer<QWidget> m_showImageView;
  platform::Fader* m_blinkFader = nullptr;
  QPointer<QWidget> m_bottomView;
  QPointer<QPushButton> m_takeButton;
  QPointer<QPushButton> m_toggleButton;
  QPointer<QLabel> m_albumImageView;
  QPointer<QPushButton> m_lightChangedBtn;
  QPointer<QSlider> m_lightSlider;
  QPointer<QWidget> m_myVolumeView;
  platform::Scheduler::TimerId m_blinkTimer = 0;
  platform::Scheduler::TimerId m_labelTimer = 0;
  bool m_expiryWaitsForRelease = false;
  bool m_thumbnailIsDefault = false;
};
