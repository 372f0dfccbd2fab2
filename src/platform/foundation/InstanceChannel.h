#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QLocalServer;

namespace platform {

// One running copy of the program per user and data folder. The first start listens on a local
// socket in a folder only this user may write; a later start hands its opened URL (or, without
// one, a wish to be shown) to it, after checking that it runs as the same user, and ends
// instead of opening a second window.
//
// Opened URLs reach the program as "kelvor:" URLs (the scheme its desktop entry declares); the
// address of a component's own answer is carried after the scheme, "kelvor://<scheme>/<rest>"
// standing for "<scheme>://<rest>".
class InstanceChannel : public QObject {
  Q_OBJECT
public:
  static constexpr const char* kScheme = "kelvor";
  static constexpr int kMaxMessageBytes = 8192;
  // A peer that has not said its line by then is cut off.
  static constexpr int kPeerTimeoutMs = 2000;

  // `name` is the socket's path; by default one of its own for this user's data folder, in the
  // session's runtime folder or, when that is missing or open to others, a private folder under
  // the user's cache folder (empty when there is no private folder).
  explicit InstanceChannel(QObject* parent = nullptr, QString name = defaultName());
  ~InstanceChannel() override;

  static QString defaultName();
  QString name() const { return m_name; }

  // Becomes the running copy. False when another copy of this user answers on the socket, or the
  // socket cannot be made; a socket left behind by a copy that died, or one another user
  // listens on, is taken over.
  bool listen();
  bool isListening() const;
  // Hands `url` (empty: only show the window) to the running copy; false when none of this
  // user answers (nothing is sent to a listener of another user).
  // Made before the event loop runs, so it waits at most `timeoutMs`.
  bool sendToRunning(const QUrl& url, int timeoutMs = 1000) const;

  // The URL among the program's arguments: the first one that is an absolute URL.
  static QUrl urlFromArguments(const QStringList& arguments);
  // The component's own address carried by a "kelvor:" URL; other URLs as they are.
  static QUrl unwrap(const QUrl& url);

signals:
  void urlReceived(const QUrl& url);
  void showRequested();

private:
  void acceptPeers();
  void handleLine(const QByteArray& line);

  QString m_name;
  QLocalServer* m_server = nullptr;
};

}  // namespace platform
