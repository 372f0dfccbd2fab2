#pragma once

#include <QObject>

#include <functional>

namespace platform {

// Whether the app may use the camera. A desktop has no system prompt, so the first request
// grants access unless the setting "camera.permission" says otherwise ("denied",
// "restricted", "authorized", "notDetermined"); tests set the status directly.
class CameraPermission {
public:
  enum class Status { NotDetermined, Restricted, Denied, Authorized };

  static Status authorizationStatus();
  // Asks once; later calls answer with the decision already made. The answer always arrives
  // on the main thread, after the caller has returned, and is dropped if `context` dies first.
  static void requestAccess(std::function<void(bool granted)> answer, QObject* context = nullptr);

  static void setAuthorizationStatus(Status status);
  static void resetAuthorizationStatus();  // back to what the configuration says

  static Status statusFromString(const QString& text);  // unknown text → NotDetermined
};

}  // namespace platform
