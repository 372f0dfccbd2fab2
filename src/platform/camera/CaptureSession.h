#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>

namespace platform {

class CaptureDeviceInput;
class CaptureOutput;

// Runs a camera and hands its frames to outputs and previews on the main thread. It films only
// with camera permission: a session started before the question is settled asks it, and one
// without permission (or without an input) runs without ever delivering a frame.
class CaptureSession : public QObject {
  Q_OBJECT
public:
  enum class Preset { High, Medium, Low, Photo };

  explicit CaptureSession(QObject* parent = nullptr);
  ~CaptureSession() override;

  void setSessionPreset(Preset preset) { m_preset = preset; }
  Preset sessionPreset() const { return m_preset; }

  // One camera per session; an input or output already in the session is refused, and so is a
  // camera another app is using.
  bool canAddInput(CaptureDeviceInput* input) const;
  void addInput(CaptureDeviceInput* input);  // ignored when refused
  // Removing an input that is not in the session does nothing.
  void removeInput(CaptureDeviceInput* input);
  // Changes between these two take effect together.
  void beginConfiguration() { ++m_configuring; }
  void commitConfiguration();
  bool canAddOutput(CaptureOutput* output) const;
  void addOutput(CaptureOutput* output);  // ignored when refused
  QList<CaptureDeviceInput*> inputs() const;
  QList<CaptureOutput*> outputs() const;

  void startRunning();
  void stopRunning();
  bool isRunning() const { return m_running; }
  // True while frames actually flow (running, an input, permission given).
  bool isFilming() const { return m_filming; }
  QImage lastFrame() const { return m_lastFrame; }

signals:
  void frameCaptured(const QImage& frame);
  void runningChanged(bool running);

private:
  void startFilming();
  void resumeFilming();  // films when running, configured, with an input and permission
  void stopFilming();
  void onFrame(const QImage& frame);
  QList<QPointer<CaptureDeviceInput>> m_inputs;
  QList<QPointer<CaptureOutput>> m_outputs;
  Preset m_preset = Preset::High;
  int m_configuring = 0;
  bool m_running = false;
  bool m_filming = false;
  QImage m_lastFrame;
  QMetaObject::Connection m_frames;
};

}  // namespace platform
