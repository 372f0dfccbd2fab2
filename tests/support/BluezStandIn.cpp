#include "support/BluezStandIn.h"

#include "support/ChildProcesses.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace {
constexpr const char* kService = "org.bluez";
constexpr const char* kControl = "org.kelvor.BluezStandIn";
constexpr int kStartTimeoutMs = 20000;
constexpr int kCallTimeoutMs = 10000;
// Debian's dbusmock is a module of the system interpreter; another python3 may come first on PATH.
constexpr const char* kPython = "/usr/bin/python3";

QString toolDir() { return QStringLiteral(KELVOR_SOURCE_DIR "/tools/bluez-standin"); }
}  // namespace

BluezStandIn::~BluezStandIn() { stop(); }

bool BluezStandIn::start(const Options& options) {
  // Stopping first means a second start replaces the earlier processes and connection.
  stop();
  m_bus = std::make_unique<QProcess>();
  m_address = ChildProcesses::startBus(*m_bus, {"--config-file=" + toolDir() + "/system-bus.conf"}, kStartTimeoutMs, &m_error);
  if (m_address.isEmpty()) return false;
  // The connection name is made from this object's address, so two instances in one process do not
  // share a connection.
  m_connectionName = "kelvor-bluez-standin-" + QString::number(quintptr(this), 16);
  QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connectionName);
  if (!bus.isConnected()) {
    m_error = "cannot reach the private bus: " + bus.lastError().message();
    return false;
  }
  // Kept for launchStandIn, which startBluetoothd may call later.
  m_options = options;
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
  qputenv("BLUETOOTH_FORCE_DBUS_LE_VERSION", "5.66");
  // With bluetoothd false only the bus is started, and this returns true.
  return !options.bluetoothd || launchStandIn();
}

bool BluezStandIn::startBluetoothd() { return !m_address.isEmpty() && !m_standIn && launchStandIn(); }

bool BluezStandIn::launchStandIn() {
  const Options& options = m_options;
  // These parameters reach the template as compact JSON through dbusmock's -p option; the trace
  // path is added only when one is given.
  QJsonObject parameters{{"lights", options.lights}, {"adapter", options.adapter}, {"powered", options.powered}};
  if (!options.tracePath.isEmpty()) parameters.insert("trace", options.tracePath);
  m_standIn = std::make_unique<QProcess>();
  ChildProcesses::endWithParent(*m_standIn);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SYSTEM_BUS_ADDRESS", m_address);
  m_standIn->setProcessEnvironment(env);
  m_standIn->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Standard output is thrown away; standard error is forwarded to the test's own.
  m_standIn->setStandardOutputFile(QProcess::nullDevice());
  m_standIn->start(kPython, {"-m", "dbusmock", "--system", "--template", toolDir() + "/bluez_standin.py", "-p",
                             QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact))});
  if (!m_standIn->waitForStarted(kStartTimeoutMs)) {
    m_error = QString("cannot start %1: %2").arg(kPython, m_standIn->errorString());
    return false;
  }

  QDBusConnection bus(m_connectionName);
  // Waits for the stand-in to take its name, or to die trying.
  if (!bus.interface()->isServiceRegistered(kService)) {
    QEventLoop loop;
    QDBusServiceWatcher watcher(kService, bus, QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QObject::connect(m_standIn.get(), &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kStartTimeoutMs, &loop, &QEventLoop::quit);
    // Checked again after the watcher exists, because the name may have been taken in between; the
    // loop would then wait out the whole time-out.
    if (!bus.interface()->isServiceRegistered(kService)) loop.exec();
    // After the loop, only this check tells a successful registration apart from an exit or a
    // time-out.
    if (!bus.interface()->isServiceRegistered(kService)) {
      m_error = "the BlueZ stand-in did not come up (is python3-dbusmock installed?)";
      return false;
    }
  }
  return true;
}

void BluezStandIn::stop() {
  if (!m_connectionName.isEmpty()) {
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_connectionName.clear();
  }
  ChildProcesses::stop(m_standIn);
  ChildProcesses::stop(m_bus);
  if (!m_address.isEmpty()) {
    // The variables are cleared only when start had set them, which is when an address is held.
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qunsetenv("BLUETOOTH_FORCE_DBUS_LE_VERSION");
    m_address.clear();
  }
}

QVariant BluezStandIn::call(const QString& method, const QVariantList& args) {
  QDBusMessage msg = QDBusMessage::createMethodCall(kService, "/", kControl, method);
  msg.setArguments(args);
  // Blocks for up to ten seconds for the reply.
  const QDBusMessage reply = QDBusConnection(m_connectionName).call(msg, QDBus::Block, kCallTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    qWarning().noquote() << "BlueZ stand-in:" << method << reply.errorMessage();
    // On an error reply a warning is logged and an invalid QVariant is returned, so addLight
    // returns an empty string.
    return {};
  }
  // Only the first reply argument is used; value(0) gives an invalid QVariant when there is none.
  return reply.arguments().value(0);
}

QString BluezStandIn::addLight(const QString& kind, const QString& id, const LightOptions& options) {
  QVariantMap o{{"remembered", options.remembered}, {"advertising", options.advertising},
                {"lateName", options.lateName}};
  return call("AddLight", {kind, id, o}).toString();
}

void BluezStandIn::setAdvertising(const QString& id, bool on) { call("SetAdvertising", {id, on}); }
void BluezStandIn::setConnectBehaviour(const QString& id, const QString& b) { call("SetConnectBehaviour", {id, b}); }
void BluezStandIn::drop(const QString& id) { call("Drop", {id}); }
void BluezStandIn::notify(const QString& id, const QByteArray& value) { call("Notify", {id, value}); }
void BluezStandIn::setPowered(bool on) { call("SetPowered", {on}); }
void BluezStandIn::addAdapter() { call("AddAdapter"); }
void BluezStandIn::removeAdapter() { call("RemoveAdapter"); }
void BluezStandIn::setRefusing(bool on) { call("SetRefusing", {on}); }

void BluezStandIn::setTiming(const QString& key, int ms) {
  // The key and its milliseconds are sent as a one-entry map.
  call("SetTiming", {QVariantMap{{key, ms}}});
}

QList<QByteArray> BluezStandIn::receivedFrames(const QString& id) {
  QList<QByteArray> out;
  const QVariant v = call("ReceivedFrames", {id});
  // The reply is a D-Bus array of byte arrays, which is read off one frame at a time.
  const QDBusArgument arg = v.value<QDBusArgument>();
  arg.beginArray();
  while (!arg.atEnd()) {
    QByteArray frame;
    arg >> frame;
    out.append(frame);
  }
  arg.endArray();
  return out;
}

QVariantMap BluezStandIn::lightState(const QString& id) {
  const QVariant v = call("LightState", {id});
  QVariantMap out;
  // The reply's dictionary is unpacked into the map.
  v.value<QDBusArgument>() >> out;
  return out;
}
