#include "platform/foundation/InstanceChannel.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Scheduler.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A folder where only this user can make names: a directory (not a link) of this user that
// no one else may enter.
bool privateFolder(const QString& path) {
  struct stat st {};
  return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

// The session's runtime folder when it is private as it should be; otherwise a folder of our
// own under the user's cache folder, made private. Empty when neither is.
QString socketFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (privateFolder(runtime)) return runtime;
  const QString own = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/run";
  if (!QDir().mkpath(own)) return QString();
  // Made with the usual mode, so narrowed; a folder (or link) of someone else is left alone.
  struct stat st {};
  const QByteArray path = QFile::encodeName(own);
  if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
    ::chmod(path.constData(), 0700);
  return privateFolder(own) ? own : QString();
}

// The process at the other end of `socket` runs as this user.
bool sameUser(const QLocalSocket& socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         peer.uid == ::geteuid();
}

}  // namespace

InstanceChannel::InstanceChannel(QObject* parent, QString name) : QObject(parent), m_name(std::move(name)) {}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::defaultName() {
  // In a folder of this user's alone, so no one else can take the name first; short enough for
  // a socket path, and apart for every data folder.
  const QString folder = socketFolder();
  if (folder.isEmpty()) return QString();
  const QByteArray data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toUtf8();
  return folder + "/kelvor-" + QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(16);
}

bool InstanceChannel::isListening() const { return m_server && m_server->isListening(); }

bool InstanceChannel::listen() {
  if (isListening()) return true;
  if (m_name.isEmpty()) {
    qCWarning(lcPlatform) << "InstanceChannel: no private folder for the socket; running without it";
    return false;
  }
  if (!m_server) {
    m_server = new QLocalServer(this);
    // Only this user may hand the program URLs.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::acceptPeers);
  }
  // A copy of this user that answers on the name is running. Anything else left there, the
  // socket of a copy that died or a listener of another user, is replaced.
  QLocalSocket probe;
  probe.connectToServer(m_name);
  if (probe.waitForConnected(500)) {
    if (sameUser(probe)) return false;
    qCWarning(lcPlatform) << "InstanceChannel: another user listens on the socket; replacing it";
  } else if (QFile::exists(m_name)) {
    qCWarning(lcPlatform) << "InstanceChannel: no copy answers on the socket left behind; replacing it";
  }
  probe.abort();
  QLocalServer::removeServer(m_name);
  if (m_server->listen(m_name)) return true;
  qCWarning(lcPlatform).noquote() << "InstanceChannel: cannot listen:" << m_server->errorString();
  return false;
}

bool InstanceChannel::sendToRunning(const QUrl& url, int timeoutMs) const {
  QLocalSocket socket;
  socket.connectToServer(m_name);
  if (!socket.waitForConnected(timeoutMs)) return false;
  if (!sameUser(socket)) {
    qCWarning(lcPlatform) << "InstanceChannel: another user listens on the socket; nothing handed over";
    return false;
  }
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
