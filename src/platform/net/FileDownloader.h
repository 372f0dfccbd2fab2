#pragma once

#include "platform/foundation/IdleTimeout.h"
#include "platform/foundation/Scheduler.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>

class QNetworkReply;
class QTemporaryFile;

namespace platform {

class NetworkAccess;

// Fetches a URL into a file of the destination folder (the system's temporary folder unless
// set), writing the bytes as they arrive, so a large video never sits in memory. The file is
// named after what the server suggests (Content-Disposition), else the URL's last segment,
// reduced to a bare name and made unique in the folder; an unfinished file never stays behind.
// A download ends when nothing arrives for the idle time-out, and also when, past a grace time,
// it has come slower on average than the minimum rate: a server trickling bytes never keeps it
// going for ever.
class FileDownloader : public QObject {
  Q_OBJECT
public:
  // The saved file's path, or an empty path and the error.
  using Completion = std::function<void(const QString& filePath, const QString& error)>;

  static constexpr int kDefaultIdleTimeoutMs = 60000;
  static constexpr qint64 kDefaultMaxBytes = qint64(4) << 30;
  static constexpr qint64 kDefaultMinBytesPerSecond = 16 * 1024;
  static constexpr int kDefaultRateGraceMs = 60000;

  explicit FileDownloader(QObject* parent = nullptr);
  ~FileDownloader() override;

  void setDestinationDirectory(const QString& path) { m_dir = path; }
  QString destinationDirectory() const { return m_dir; }
  void setIdleTimeoutMs(int ms) { m_idleMs = ms; }
  void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
  // 0 turns the rate check off.
  void setMinimumRate(qint64 bytesPerSecond, int graceMs = kDefaultRateGraceMs) {
    m_minRate = bytesPerSecond;
    m_rateGraceMs = graceMs;
  }

  // `done` runs once on this object's thread, after the call returned, unless it dies first.
  void download(const QUrl& url, Completion done);
  int runningCount() const { return int(m_running.size()); }

  // A name a server suggested reduced to a plain file name: no folders, no "..", no control
  // characters, at most 200 characters (the ending kept); empty when nothing usable is left.
  static QString safeFileName(const QString& suggested);
  // `name` in `dir`, or "stem-1.ext", "stem-2.ext" … when that is taken.
  static QString uniquePath(const QString& dir, const QString& name);
  // The file name of a Content-Disposition header value (filename*=UTF-8'' first), or empty.
  static QString suggestedName(const QByteArray& contentDisposition);

private:
  struct Running;
  void checkRate(quint64 id);
  void finish(quint64 id, const QString& forcedError = QString());

  QString m_dir;
  int m_idleMs = kDefaultIdleTimeoutMs;
  qint64 m_maxBytes = kDefaultMaxBytes;
  qint64 m_minRate = kDefaultMinBytesPerSecond;
  int m_rateGraceMs = kDefaultRateGraceMs;
  quint64 m_nextId = 1;
  std::map<quint64, Running*> m_running;
  static constexpr qint64 kPieceBytes = 1 << 20;
  QByteArray m_piece;
};

}  // namespace platform
