#pragma once

#include <QObject>

namespace platform {

// Network presence, and change events for the local network. Posts
// "kNetworkReachabilityChangedNotification" (object: this reachability) on every change once
// its notifier is started. Tests force a state with setForcedStatus().
class Reachability : public QObject {
  Q_OBJECT
public:
  enum Status { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

  static Reachability* reachabilityForLocalWiFi(QObject* parent = nullptr);
  static Reachability* reachabilityForInternetConnection(QObject* parent = nullptr);

  bool startNotifier();
  void stopNotifier();
  Status currentReachabilityStatus() const;
  bool isReachable() const { return currentReachabilityStatus() != NotReachable; }

  // Test hook: every reachability reports `status` until cleared with clearForcedStatus().
  static void setForcedStatus(Status status);
  static void clearForcedStatus();

signals:
  void reachabilityChanged(platform::Reachability::Status status);

private:
  explicit Reachability(bool localWiFi, QObject* parent);
  void notify();
  bool m_localWiFi;
  bool m_notifying = false;
};

}  // namespace platform
