#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace platform {

// Broadcasts named events with an optional object (text, number or dictionary), delivered
// synchronously on the posting thread (always the main thread here). Every observer has an
// owner; when the owner is destroyed its registrations go with it.
class NotificationCenter : public QObject {
  Q_OBJECT
public:
  using Handler = std::function<void(const QVariant& object)>;

  static NotificationCenter& defaultCenter();

  void addObserver(QObject* owner, const QString& name, Handler handler);
  void removeObserver(QObject* owner);
  void removeObserver(QObject* owner, const QString& name);
  void post(const QString& name, const QVariant& object = QVariant());

  int observerCount(const QString& name) const;

signals:
  // Emitted after every post, for tests and tracing.
  void posted(const QString& name, const QVariant& object);

private:
  NotificationCenter() = default;
  struct Observer {
    quint64 serial;
    QPointer<QObject> owner;
    QString name;
    Handler handler;
  };
  std::vector<Observer> m_observers;
  quint64 m_serial = 0;
};

}  // namespace platform
