// Settings as a person or an old install may have left them: any text for the server address,
// the backend names, the simulated devices, the access code, the stored login type, the user
// id and the current serial. Reading them never fails and always gives a usable value: a
// request stays on the configured server, a backend is one that exists, an access code has
// five bytes, a user table name is built only from a plain id and is the id's own.
// Input: the values separated by NUL bytes, in the order of kKeys, then a request path.
#include "FuzzSupport.h"
#include "app/AppConfig.h"
#include "app/ServerConfig.h"
#include "common/Helpers.h"
#include "device/DeviceCommand.h"
#include "platform/ble/CentralManager.h"
#include "platform/ble/SimulatedWorld.h"
#include "platform/camera/CameraPermission.h"
#include "platform/foundation/UserDefaults.h"

#include <QList>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

using platform::UserDefaults;

namespace {

// Where each value is stored: configuration keys under "config/", the account's own keys as
// they are.
const char* const kKeys[] = {"config/server.url", "config/ble.backend",  "config/ble.sim.devices",
                             "config/ble.accesscode", "UserLoginType", "uid", "CurrentSerial"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpFuzzProcess();
  const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
  auto part = [&parts](int i) { return i < parts.size() ? QString::fromUtf8(parts[i]) : QString(); };
  UserDefaults& defaults = UserDefaults::standard();
  for (int i = 0; i < int(std::size(kKeys)); ++i) defaults.setString(kKeys[i], part(i));

  // The server: requests and picture paths never leave the configured host.
  const QString base = ServerConfig::baseURL();
  check(!base.endsWith('/'));
  const QUrl baseUrl(base + "/");
  const QUrl request = ServerConfig::urlFor(part(int(std::size(kKeys))));
  if (baseUrl.isValid() && !baseUrl.host().isEmpty() && request.isValid())
    check(request.host() == baseUrl.host() && request.port() == baseUrl.port());

  const QString backend = platform::CentralManager::configuredBackend();
  check(backend == "bluez" || backend == "simulated");
  (void)platform::CameraPermission::statusFromString(part(1));
  for (const auto& entry : platform::SimulatedWorld::parseDeviceList(part(2))) {
    check(!entry.id.isEmpty() && entry.id == entry.id.trimmed());
  }
  (void)platform::SimulatedWorld::parseCentralState(part(2));
  check(DeviceCommand::accessCode().size() == 5);

  // The account: any stored login type gives the fields of one of the known kinds.
  AppConfig& config = AppConfig::shareInstance();
  const QVariantMap envelope = config.getUserInfoDictWithLoginType(config.getLoginType());
  check(envelope.contains("session_id") && envelope.size() <= 4);
  const QString uid = config.uid();
  const QString table = Helpers::userTableIdentifier();
  if (!table.isEmpty()) {
    check(Helpers::isValidUid(uid));
    // SQLite matches table names without case: an id differing only in case needs its own.
    QString other = uid;
    other[0] = other[0].isUpper() ? other[0].toLower() : other[0].toUpper();
    if (other != uid) {
      defaults.setString("uid", other);
      check(Helpers::userTableIdentifier().toLower() != table.toLower());
      defaults.setString("uid", uid);
    }
  }
  const QString serial = config.getCurrentDeviceSerialNum();
  const ProductKind kind = Helpers::analyzedSerailReturnProduct(serial);
  check(kind == product::kUnknown || serial.size() > 4);
  return 0;
}
