#include "platform/net/FileDownloader.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/SystemError.h"
#include "platform/net/HopByHopReply.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <unistd.h>

namespace platform {

// The network side and the file of one download, on its lane's thread: the bytes go from the
// reply into the file there, and the whole file gets its name there. The downloader's thread
// only reads the counters and hears the end.
class FileDownloader::Transfer : public std::enable_shared_from_this<Transfer> {
public:
  // The whole file's path, or an empty path and the error.
  using Ended = std::function<void(const QString& path, const QString& error)>;

  Transfer(QUrl url, QString dir, qint64 maxBytes, Ended ended)
      : m_url(std::move(url)), m_dir(std::move(dir)), m_maxBytes(maxBytes), m_ended(std::move(ended)) {}

  // On the lane's thread; `home` and `nam` live there.
  void start(QObject* home, NetworkAccess* nam) {
    m_home = home;
    m_reply = qobject_cast<HopByHopReply*>(nam->get(QNetworkRequest(m_url)));
    if (!m_reply) return end("no reply to read");
    // What the network may hold ahead of the file: past it, the reply stops reading the socket.
    m_reply->setReadBufferSize(kReadBufferBytes);
    listen();
  }

  // Ends it quietly: the downloader has given up on it.
  void stop() {
    m_ended = nullptr;
    end("stopped");
  }

  qint64 received() const { return m_received.load(std::memory_order_relaxed); }
  // The announced size of the body, -1 until known (or when the body is encoded).
  qint64 announced() const { return m_announced.load(std::memory_order_relaxed); }

private:
  int status() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

  void listen() {
    auto self = shared_from_this();
    QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_home, [self] { self->headersArrived(); });
    QObject::connect(m_reply, &QNetworkReply::readyRead, m_home, [self] { self->take(); });
    QObject::connect(m_reply, &QNetworkReply::finished, m_home, [self] { self->replyFinished(); });
  }

  void headersArrived() {
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid() || !m_reply->rawHeader("Content-Encoding").isEmpty()) return;
    m_announced = length.toLongLong();
    if (status() >= 200 && status() <= 299 && m_maxBytes > 0 && announced() > m_maxBytes)
      end(QString("the file is larger than allowed: %1 bytes announced").arg(announced()));
  }

  // The file, made with the first bytes of the body: an answer with none (a refusal) makes none.
  // Nameless until it is whole (where the system allows): a killed process leaves nothing.
  bool haveFile() {
    if (m_file) return true;
    QDir().mkpath(m_dir);
    m_file = std::make_unique<QTemporaryFile>(QDir(m_dir).filePath(".download-XXXXXX"));
    if (m_file->open()) return true;
    const int err = errno;
    end("cannot write into " + m_dir + ": " + fileError(err, *m_file));
    return false;
  }

  // The pieces go from the network's buffer to the file as they came, copied by nothing on the
  // way but the system's write.
  void take() {
    while (!m_done) {
      const QByteArray piece = m_reply->readPiece();
      if (piece.isEmpty()) break;
      if (status() < 200 || status() > 299) continue;  // a refusal's page is no part of the file
      const qint64 n = piece.size();
      if (m_maxBytes > 0 && received() + n > m_maxBytes) return end("the file is larger than allowed");
      if (!haveFile()) return;
      if (!writeAll(piece)) {
        const int err = errno;
        return end("cannot write the file: " + fileError(err, *m_file));
      }
      m_received.fetch_add(n, std::memory_order_relaxed);
    }
  }

  bool writeAll(const QByteArray& bytes) {
    for (qint64 at = 0; at < bytes.size();) {
      const ssize_t n = ::write(m_file->handle(), bytes.constData() + at, size_t(bytes.size() - at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += n;
    }
    return true;
  }

  void replyFinished() {
    if (m_done) return;
    take();
    if (m_done) return;
    const int code = status();
    QString error = NetworkAccess::redirectFailure(m_reply);
    // A body shorter than announced is a cut, not a success (nor an "HTTP 200" failure).
    const qint64 announcedBytes = announced();
    const bool cutShort = code >= 200 && code <= 299 &&
                          (m_reply->error() != QNetworkReply::NoError || (announcedBytes >= 0 && received() < announcedBytes));
    if (error.isEmpty() && cutShort)
      error = announcedBytes >= 0
                  ? QString("the download was cut short after %1 of %2 bytes").arg(received()).arg(announcedBytes)
                  : QString("the download was cut short after %1 bytes (%2)").arg(received()).arg(m_reply->errorString());
    if (error.isEmpty() && m_reply->error() != QNetworkReply::NoError)
      error = code ? QString("HTTP %1").arg(code) : m_reply->errorString();
    if (error.isEmpty() && (code < 200 || code > 299)) error = QString("HTTP %1").arg(code);
    if (error.isEmpty() && !haveFile()) return;  // an empty file that cannot be made has ended it
    if (error.isEmpty() && !m_file->flush()) {
      const int err = errno;
      error = "cannot write the file: " + fileError(err, *m_file);
    }
    QString path;
    if (error.isEmpty()) {
      QString name = safeFileName(suggestedName(m_reply->rawHeader("Content-Disposition")));
      if (name.isEmpty()) name = safeFileName(m_url.fileName());
      if (name.isEmpty()) name = "download";
      // A name is never taken from another file: a download finishing at the same moment on
      // another thread that got it first makes this one look again.
      for (int attempt = 0; attempt < 100 && path.isEmpty(); ++attempt) {
        const QString candidate = uniquePath(m_dir, name);
        if (m_file->rename(candidate)) {
          m_file->setAutoRemove(false);
          path = candidate;
        } else if (!QFileInfo::exists(candidate)) {
          const int err = errno;
          error = "cannot keep the file: " + fileError(err, *m_file);
          break;
        }
      }
      if (path.isEmpty() && error.isEmpty()) error = "cannot keep the file: no free name";
    }
    end(error, path);
  }

  // The file is closed (or gone) and the network let go before the downloader hears of the
  // end, so what it hands on is complete.
  void end(const QString& error, const QString& path = QString()) {
    if (m_done) return;
    m_done = true;
    if (m_reply) {
      m_reply->disconnect();
      if (path.isEmpty()) m_reply->abort();
      m_reply->deleteLater();  // the lane's network access goes on with other downloads
    }
    m_file.reset();  // an unfinished one goes with it
    m_reply = nullptr;
    if (m_ended) {
      m_ended(path, path.isEmpty() ? error : QString());
    } else if (!path.isEmpty()) {
      QFile::remove(path);  // whole, but no longer wanted
    }
  }

  const QUrl m_url;
  const QString m_dir;
  const qint64 m_maxBytes;
  Ended m_ended;
  std::unique_ptr<QTemporaryFile> m_file;
  QObject* m_home = nullptr;
  HopByHopReply* m_reply = nullptr;
  bool m_done = false;
  std::atomic<qint64> m_received{0};
  std::atomic<qint64> m_announced{-1};
};

// A thread downloads run on, and the network access they share there (its connections kept
// from one download to the next).
struct FileDownloader::Lane {
  QThread thread;
  QObject* home = nullptr;  // lives on the thread; the network access hangs from it
  int downloads = 0;        // under way on it, as the downloader counts them
  // On the thread.
  NetworkAccess* network() {
    if (!m_network) {
      m_network = new NetworkAccess(home);
      // Files are public media (videos): a media host may hand one on to another host.
      m_network->setPlainGetsFollowAnyHost(true);
    }
    return m_network;
  }

private:
  NetworkAccess* m_network = nullptr;
};

struct FileDownloader::Running {
  std::shared_ptr<Transfer> transfer;
  Lane* lane = nullptr;
  Completion done;
  QUrl url;
  std::unique_ptr<IdleTimeout> idle;
  Scheduler::TimerId watchTimer = 0;
  qint64 startedMs = 0;
  qint64 seen = 0;  // bytes at the last look
};

FileDownloader::FileDownloader(QObject* parent)
    : QObject(parent), m_dir(QDir::tempPath()) {}

FileDownloader::~FileDownloader() {
  for (auto& [id, r] : m_running) {
    Scheduler::instance().cancel(r->watchTimer);
    QMetaObject::invokeMethod(r->lane->home, [transfer = r->transfer] { transfer->stop(); }, Qt::QueuedConnection);
  }
  m_running.clear();
  // Nothing of a download outlives this object: each lane ends after the stops queued there,
  // its network access with it, and is waited for.
  for (auto& lane : m_lanes) {
    QMetaObject::invokeMethod(lane->home, [home = lane->home] {
      delete home;
      QThread::currentThread()->quit();
    }, Qt::QueuedConnection);
    lane->thread.wait();
  }
}

FileDownloader::Lane& FileDownloader::laneFor() {
  const auto least = std::min_element(m_lanes.begin(), m_lanes.end(),
                                       [](const auto& a, const auto& b) { return a->downloads < b->downloads; });
  if (least != m_lanes.end() && ((*least)->downloads == 0 || m_lanes.size() >= kLanes)) return **least;
  auto lane = std::make_unique<Lane>();
  lane->thread.setObjectName("FileDownloader");
  lane->home = new QObject;  // deleted on its thread, when the downloader goes
  lane->home->moveToThread(&lane->thread);
  lane->thread.start();
  return *m_lanes.emplace_back(std::move(lane));
}

QString FileDownloader::fileError(int errnum, const QFileDevice& file) {
  if (const QString known = SystemError::actionable(errnum); !known.isEmpty()) return known;
  QString text = file.errorString();
  return text.isEmpty() || text == "Unknown error" ? QString("error %1").arg(int(file.error())) : text;
}

QString FileDownloader::safeFileName(const QString& suggested) {
  QString name = suggested;
  // Either kind of separator ends a folder; only what follows the last one is a name.
  name = name.mid(std::max(name.lastIndexOf('/'), name.lastIndexOf('\\')) + 1);
  static const QRegularExpression unwanted("[\\x00-\\x1f\\x7f:*?\"<>|]");
  name.remove(unwanted);
  name = name.trimmed();
  while (name.startsWith('.')) name.remove(0, 1);
  if (name.size() > 200) {
    const QString ext = QFileInfo(name).suffix().left(16);
    name = ext.isEmpty() ? name.left(200) : name.left(200 - ext.size() - 1) + "." + ext;
  }
  return name;
}

QString FileDownloader::uniquePath(const QString& dir, const QString& name) {
  const QDir folder(dir);
  if (!QFileInfo::exists(folder.filePath(name))) return folder.filePath(name);
  const QFileInfo info(name);
  const QString stem = info.completeBaseName();
  const QString ext = info.suffix().isEmpty() ? QString() : "." + info.suffix();
  for (int i = 1;; ++i) {
    const QString candidate = folder.filePath(QString("%1-%2%3").arg(stem).arg(i).arg(ext));
    if (!QFileInfo::exists(candidate)) return candidate;
  }
}

QString FileDownloader::suggestedName(const QByteArray& contentDisposition) {
  const QString header = QString::fromLatin1(contentDisposition);
  static const QRegularExpression extended("filename\\*\\s*=\\s*UTF-8''([^;]+)", QRegularExpression::CaseInsensitiveOption);
  const auto ext = extended.match(header);
  if (ext.hasMatch()) return QString::fromUtf8(QByteArray::fromPercentEncoding(ext.captured(1).trimmed().toLatin1()));
  static const QRegularExpression plain("filename\\s*=\\s*(\"([^\"]*)\"|[^;]+)", QRegularExpression::CaseInsensitiveOption);
  const auto m = plain.match(header);
  if (!m.hasMatch()) return QString();
  return m.captured(2).isNull() ? m.captured(1).trimmed() : m.captured(2);
}

void FileDownloader::download(const QUrl& url, Completion done) {
  const quint64 id = m_nextId++;
  auto r = std::make_unique<Running>();
  r->done = std::move(done);
  r->url = url;
  QPointer<FileDownloader> self(this);
  r->transfer = std::make_shared<Transfer>(url, m_dir, m_maxBytes, [self, id](const QString& path, const QString& error) {
    // On the transfer's thread.
    Scheduler::instance().post([self, id, path, error] {
      if (self && self->m_running.count(id))
        self->finish(id, path, error);
      else if (!path.isEmpty())
        QFile::remove(path);  // given up on meanwhile
    });
  });
  Lane& lane = laneFor();
  ++lane.downloads;
  r->lane = &lane;
  QMetaObject::invokeMethod(lane.home, [transfer = r->transfer, lane = &lane] { transfer->start(lane->home, lane->network()); },
                            Qt::QueuedConnection);
  r->idle = std::make_unique<IdleTimeout>(this, [this, id] { finish(id, QString(), "no progress within the time-out"); });
  r->idle->start(m_idleMs);
  r->startedMs = Scheduler::instance().nowMs();
  r->watchTimer = Scheduler::instance().every(kWatchIntervalMs, [this, id] { watch(id); }, this);
  m_running.emplace(id, std::move(r));
}

qint64 FileDownloader::receivedBytes() const {
  qint64 total = 0;
  for (const auto& [id, r] : m_running) total += r->transfer->received();
  return total;
}

void FileDownloader::watch(quint64 id) {
  auto it = m_running.find(id);
  if (it == m_running.end()) return;
  Running& r = *it->second;
  const qint64 received = r.transfer->received();
  if (received != r.seen) r.idle->noteProgress();
  r.seen = received;
  const qint64 elapsedMs = Scheduler::instance().nowMs() - r.startedMs;
  if (elapsedMs < m_rateGraceMs) return;
  if (m_minRate > 0 && received * 1000 < m_minRate * elapsedMs)
    return finish(id, QString(), QString("the download is too slow: %1 bytes in %2 s, less than %3 bytes a second")
                          .arg(received)
                          .arg(elapsedMs / 1000)
                          .arg(m_minRate));
  const qint64 announced = r.transfer->announced();
  const qint64 expected = announced >= 0 ? announced : m_maxBytes;
  if (m_deadlineRate > 0 && expected > 0 && elapsedMs > m_rateGraceMs + expected * 1000 / m_deadlineRate)
    finish(id, QString(), QString("the download takes too long: %1 of %2 bytes in %3 s, less than %4 bytes a second")
                   .arg(received)
                   .arg(expected)
                   .arg(elapsedMs / 1000)
                   .arg(m_deadlineRate));
}

void FileDownloader::finish(quint64 id, const QString& path, const QString& error) {
  auto it = m_running.find(id);
  if (it == m_running.end()) return;
  std::unique_ptr<Running> r = std::move(it->second);
  m_running.erase(it);
  if (r->idle) r->idle->stop();
  Scheduler::instance().cancel(r->watchTimer);
  --r->lane->downloads;
  // Stops it when it is still under way; one that has ended has let go of its reply already.
  if (path.isEmpty())
    QMetaObject::invokeMethod(r->lane->home, [transfer = r->transfer] { transfer->stop(); }, Qt::QueuedConnection);
  if (!error.isEmpty()) qCWarning(lcNet).noquote() << "FileDownloader:" << HttpClient::loggableUrl(r->url) << error;
  Scheduler::instance().post([done = std::move(r->done), path, error] {
    if (done) done(path, error);
  }, this);
}

}  // namespace platform
