#include "platform/net/FileDownloader.h"

#include "platform/foundation/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkAccess.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <memory>

namespace platform {

struct FileDownloader::Running {
  // Its own network access: each has a thread of its own, so downloads at once move in
  // parallel rather than through one thread.
  QPointer<NetworkAccess> nam;
  QPointer<QNetworkReply> reply;
  std::unique_ptr<QTemporaryFile> file;
  Completion done;
  QUrl url;
  std::unique_ptr<IdleTimeout> idle;
  Scheduler::TimerId rateTimer = 0;
  qint64 startedMs = 0;
  qint64 received = 0;
  bool failedWrite = false;
};

FileDownloader::FileDownloader(QObject* parent)
    : QObject(parent), m_dir(QDir::tempPath()) {}

FileDownloader::~FileDownloader() {
  for (auto& [id, r] : m_running) {
    Scheduler::instance().cancel(r->rateTimer);
    if (r->reply) {
      r->reply->disconnect(this);
      r->reply->abort();
      r->reply->deleteLater();
    }
    delete r;  // its partial file goes with it
  }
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
  auto* r = new Running;
  r->done = std::move(done);
  r->url = url;
  QDir().mkpath(m_dir);
  r->file = std::make_unique<QTemporaryFile>(QDir(m_dir).filePath(".download-XXXXXX"));
  m_running[id] = r;
  if (!r->file->open()) {
    finish(id, "cannot write into " + m_dir);
    return;
  }
  r->nam = new NetworkAccess(this);
  // Files are public media (videos): a media host may hand one on to another host.
  r->nam->setPlainGetsFollowAnyHost(true);
  r->reply = r->nam->get(QNetworkRequest(url));
  connect(r->reply, &QNetworkReply::readyRead, this, [this, id] {
    auto it = m_running.find(id);
    if (it == m_running.end()) return;
    Running* run = it->second;
    run->idle->noteProgress();
    // One buffer for every piece: a fresh one each time would be faulted in anew.
    if (m_piece.isEmpty()) m_piece.resize(kPieceBytes);
    while (run->reply && run->reply->bytesAvailable() > 0) {
      const qint64 n = run->reply->read(m_piece.data(), m_piece.size());
      if (n <= 0) break;
      if (run->received + n > m_maxBytes) return finish(id, "the file is larger than allowed");
      if (run->file->write(m_piece.constData(), n) != n) return finish(id, "cannot write the file: " + run->file->errorString());
      run->received += n;
    }
  });
  connect(r->reply, &QNetworkReply::finished, this, [this, id] { finish(id); });
  r->idle = std::make_unique<IdleTimeout>(this, [this, id] { finish(id, "no progress within the time-out"); });
  r->idle->start(m_idleMs);
  r->startedMs = Scheduler::instance().nowMs();
  if (m_minRate > 0)
    r->rateTimer = Scheduler::instance().every(qMax(1000, m_rateGraceMs / 6), [this, id] { checkRate(id); }, this);
}

void FileDownloader::checkRate(quint64 id) {
  auto it = m_running.find(id);
  if (it == m_running.end()) return;
  const Running* r = it->second;
  const qint64 elapsedMs = Scheduler::instance().nowMs() - r->startedMs;
  if (elapsedMs < m_rateGraceMs || r->received * 1000 >= m_minRate * elapsedMs) return;
  finish(id, QString("the download is too slow: %1 bytes in %2 s, less than %3 bytes a second")
                 .arg(r->received)
                 .arg(elapsedMs / 1000)
                 .arg(m_minRate));
}

void FileDownloader::finish(quint64 id, const QString& forcedError) {
  auto it = m_running.find(id);
  if (it == m_running.end()) return;
  std::unique_ptr<Running> r(it->second);
  m_running.erase(it);
  if (r->idle) r->idle->stop();
  Scheduler::instance().cancel(r->rateTimer);
  QString error = forcedError;
  QString path;
  if (QNetworkReply* reply = r->reply) {
    reply->disconnect(this);
    if (!error.isEmpty()) {
      reply->abort();
    } else {
      const QByteArray rest = reply->readAll();
      if (!rest.isEmpty() && r->file->write(rest) != rest.size()) error = "cannot write the file";
      r->received += rest.size();
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (error.isEmpty()) error = NetworkAccess::redirectFailure(reply);
      // A body shorter than announced is a cut, not a success (nor an "HTTP 200" failure).
      const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
      const bool measurable = announced.isValid() && reply->rawHeader("Content-Encoding").isEmpty();
      const bool cutShort = status >= 200 && status <= 299 &&
                            (reply->error() != QNetworkReply::NoError ||
                             (measurable && r->received < announced.toLongLong()));
      if (error.isEmpty() && cutShort)
        error = measurable ? QString("the download was cut short after %1 of %2 bytes").arg(r->received).arg(announced.toLongLong())
                           : QString("the download was cut short after %1 bytes (%2)").arg(r->received).arg(reply->errorString());
      if (error.isEmpty() && reply->error() != QNetworkReply::NoError)
        error = status ? QString("HTTP %1").arg(status) : reply->errorString();
      if (error.isEmpty() && (status < 200 || status > 299)) error = QString("HTTP %1").arg(status);
      if (error.isEmpty()) {
        QString name = safeFileName(suggestedName(reply->rawHeader("Content-Disposition")));
        if (name.isEmpty()) name = safeFileName(r->url.fileName());
        if (name.isEmpty()) name = "download";
        path = uniquePath(m_dir, name);
        if (!r->file->flush() || !r->file->rename(path)) {
          error = "cannot keep the file: " + r->file->errorString();
          path.clear();
        } else {
          r->file->setAutoRemove(false);
        }
      }
    }
    reply->deleteLater();
  }
  if (r->nam) r->nam->deleteLater();
  if (!error.isEmpty()) {
    qCWarning(lcNet).noquote() << "FileDownloader:" << HttpClient::loggableUrl(r->url) << error;
  }
  Scheduler::instance().post([done = std::move(r->done), path, error] {
    if (done) done(path, error);
  }, this);
}

}  // namespace platform
