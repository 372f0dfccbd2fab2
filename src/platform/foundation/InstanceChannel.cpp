#include "platform/foundation/InstanceChannel.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Scheduler.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

namespace platform {

InstanceChannel::InstanceChannel(QObject* parent, QString name) : QObject(parent), m_name(std::move(name)) {}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::defaultName() {
  // Short enough for a socket path, and apart for every data folder (tests run side by side).
  const QByteArray folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toUtf8();
  return "kelvor-" + QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
}

bool InstanceChannel::isListening() const { return m_server && m_server->isListening(); }

bool InstanceChannel::listen() {
  if (isListening()) return true;
  if (!m_server) {
    m_server = new QLocalServer(this);
    // Only this user may hand the program URLs.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::acceptPeers);
  }
  // A copy that answers on the name is running. Otherwise whatever is left there is the socket
  // of one that died (listening with access options would replace it without a word anyway).
  QLocalSocket probe;
  probe.connectToServer(m_name);
  if (probe.waitForConnected(500)) return false;
  QLocalServer::removeServer(m_name);
  if (m_server->listen(m_name)) return true;
  qCWarning(lcPlatform).noquote() << "InstanceChannel: cannot listen:" << m_server->errorString();
  return false;
}

bool InstanceChannel::sendToRunning(const QUrl& url, int timeoutMs) const {
  QLocalSocket socket;
  socket.connectToServer(m_name);
  if (!socket.waitForConnected(timeoutMs)) return false;
  QByteArray line = url.isEmpty() ? QByteArray() : url.toEncoded();
  if (line.size() >= kMaxMessageBytes || line.contains('\n')) {
    qCWarning(lcPlatform) << "InstanceChannel: opened URL too long, only showing the running copy";
    line.clear();
  }
  socket.write(line + '\n');
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return true;
}

void InstanceChannel::acceptPeers() {
  while (QLocalSocket* peer = m_server->nextPendingConnection()) {
    peer->setParent(this);
    QPointer<QLocalSocket> guard(peer);
    Scheduler::instance().after(kPeerTimeoutMs, [guard] {
      if (guard) guard->abort();
    }, peer);
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
      if (!peer->canReadLine()) {
        if (peer->bytesAvailable() >= kMaxMessageBytes) {
          qCWarning(lcPlatform) << "InstanceChannel: message too long, dropped";
          peer->abort();
        }
        return;
      }
      const QByteArray line = peer->readLine(kMaxMessageBytes).trimmed();
      peer->disconnectFromServer();
      handleLine(line);
    });
  }
}

void InstanceChannel::handleLine(const QByteArray& line) {
  if (line.isEmpty()) {
    emit showRequested();
    return;
  }
  const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) {
    qCWarning(lcPlatform) << "InstanceChannel: not a URL, dropped";
    return;
  }
  emit urlReceived(url);
}

QUrl InstanceChannel::urlFromArguments(const QStringList& arguments) {
  for (const QString& a : arguments) {
    if (a.startsWith('-')) continue;
    const QUrl url(a, QUrl::StrictMode);
    // A scheme of one letter is a drive, not an address; a path is not an opened URL.
    if (url.isValid() && !url.isRelative() && url.scheme().size() > 1 && url.scheme() != "file") return url;
  }
  return QUrl();
}

QUrl InstanceChannel::unwrap(const QUrl& url) {
  if (url.scheme() != kScheme || url.host().isEmpty()) return url;
  QUrl inner(url);
  inner.setScheme(url.host());
  QString path = url.path();
  // "kelvor://wx123/oauth?code=1" → "wx123://oauth?code=1": the first path segment is the host.
  if (path.startsWith('/')) path.remove(0, 1);
  const qsizetype slash = path.indexOf('/');
  inner.setHost(slash < 0 ? path : path.left(slash));
  inner.setPath(slash < 0 ? QString() : path.mid(slash));
  return inner;
}

}  // namespace platform
