/*
 * Keeps the camera permission for the whole process. A status that has been set or decided
 * overrides the "camera.permission" setting; without one, the setting is read again on every
 * query. requestAccess turns NotDetermined into Authorized and delivers its answer through the
 * scheduler.
 */
#include "platform/camera/CameraPermission.h"

#include "platform/foundation/Config.h"
#include "platform/foundation/Scheduler.h"

#include <optional>

namespace platform {

namespace {
// While this is empty, each query re-reads configuration, so a changed setting takes effect
// immediately.
std::optional<CameraPermission::Status> g_status;  // decided or set; empty = from configuration

CameraPermission::Status configured() {
  return CameraPermission::statusFromString(Config::value("camera.permission", "notDetermined"));
}
}  // namespace

CameraPermission::Status CameraPermission::statusFromString(const QString& text) {
  // Matching ignores case and surrounding spaces and accepts both spellings of authorized.
  const QString t = text.trimmed().toLower();
  if (t == "authorized" || t == "authorised") return Status::Authorized;
  if (t == "denied") return Status::Denied;
  if (t == "restricted") return Status::Restricted;
  return Status::NotDetermined;
}

CameraPermission::Status CameraPermission::authorizationStatus() {
  return g_status ? *g_status : configured();
}

void CameraPermission::requestAccess(std::function<void(bool)> answer, QObject* context) {
  // Only NotDetermined is turned into a grant; Denied and Restricted stay, so the answer is false.
  if (authorizationStatus() == Status::NotDetermined) g_status = Status::Authorized;
  const bool granted = authorizationStatus() == Status::Authorized;
  // Without a callback the decision is still recorded.
  if (!answer) return;
  Scheduler::instance().post([answer = std::move(answer), granted] { answer(granted); }, context);
}

void CameraPermission::setAuthorizationStatus(Status status) { g_status = status; }

void CameraPermission::resetAuthorizationStatus() { g_status.reset(); }

}  // namespace platform
