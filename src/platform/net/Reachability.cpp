/*
 * Reports network presence from QNetworkInformation, loading its default backend once on first
 * use. A process-wide forced status overrides that backend for every instance. startNotifier adds
 * the instance to a list of QPointers and connects to backend changes; each change recomputes the
 * status, emits the signal and posts the named notification. stopNotifier undoes both steps, and
 * setForcedStatus notifies every instance in the list at once.
 */
#include "platform/net/Reachability.h"

#include "platform/foundation/NotificationCenter.h"

#include <QNetworkInformation>
#include <QPointer>

#include <optional>

namespace platform {

namespace {
std::optional<Reachability::Status> g_forced;
// QPointers become null when their instances are destroyed; those entries are pruned before each
// forced notification.
QList<QPointer<Reachability>> g_notifying;

QNetworkInformation* networkInformation() {
  // The static initializer loads the backend once; failure shows up as a null instance().
  static bool loaded = QNetworkInformation::loadDefaultBackend();
  Q_UNUSED(loaded);
  return QNetworkInformation::instance();
}
}  // namespace

Reachability::Reachability(bool localWiFi, QObject* parent) : QObject(parent), m_localWiFi(localWiFi) {}

Reachability* Reachability::reachabilityForLocalWiFi(QObject* parent) { return new Reachability(true, parent); }

Reachability* Reachability::reachabilityForInternetConnection(QObject* parent) {
  return new Reachability(false, parent);
}

Reachability::Status Reachability::currentReachabilityStatus() const {
  if (g_forced) return *g_forced;
  QNetworkInformation* info = networkInformation();
  // Without a backend there is nothing to ask; assume the network is there and let the
  // request itself report a failure.
  if (!info) return ReachableViaWiFi;
  switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
      return NotReachable;
    case QNetworkInformation::Reachability::Local:
      // A local-only network counts as reachable only for the local Wi-Fi instance.
      return m_localWiFi ? ReachableViaWiFi : NotReachable;
    default:
      // Every other state, including unknown, is reported as Wi-Fi; this code never returns
      // ReachableViaWWAN.
      return ReachableViaWiFi;
  }
}

bool Reachability::startNotifier() {
  // A second start does nothing, so the change handler is never connected twice.
  if (m_notifying) return true;
  m_notifying = true;
  g_notifying.append(this);
  if (QNetworkInformation* info = networkInformation()) {
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { notify(); });
  }
  return true;
}

void Reachability::stopNotifier() {
  m_notifying = false;
  g_notifying.removeAll(this);
  if (QNetworkInformation* info = networkInformation()) disconnect(info, nullptr, this, nullptr);
}

void Reachability::notify() {
  // A change that arrives after stopNotifier is ignored.
  if (!m_notifying) return;
  const Status s = currentReachabilityStatus();
  emit reachabilityChanged(s);
  NotificationCenter::defaultCenter().post("kNetworkReachabilityChangedNotification",
                                           QVariant::fromValue<QObject*>(this));
}

void Reachability::setForcedStatus(Status status) {
  g_forced = status;
  g_notifying.removeAll(nullptr);
  for (auto& r : g_notifying) r->notify();
}

void Reachability::clearForcedStatus() { g_forced.reset(); }

}  // namespace platform
