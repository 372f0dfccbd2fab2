#pragma once

#include "platform/foundation/IdleTimeout.h"
#include "platform/foundation/Scheduler.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QFileDevice;

namespace platform {

// Fetches a URL into a file of the destination folder (the system's temporary folder unless
// set). Downloads run on at most kLanes threads of their own, each with one network access its
// downloads share, which do nothing but take the bytes from the network into the files as they
// arrive (the reply's buffer set to kReadBufferBytes), so memory does not grow with a file,
// threads do not grow with the number of downloads, and this object's thread (the screen's)
// never touches the bytes.
// The file is named after what the server suggests (Content-Disposition), else the URL's last
// segment, reduced to a bare name and made unique in the folder; an unfinished file has no name
// until it is whole, so it never stays behind, not even when the process is killed.
//
// A download ends when nothing arrives for the idle time-out; when, past a grace time, it has
// come slower on average than the minimum rate; and when it has taken longer than the grace time
// plus its announced size (else the size limit) at the deadline rate: a server trickling bytes
// just above the minimum never keeps it going for days. A size announced above the limit ends
// it at once. All of these are timed on the Scheduler.
class FileDownloader : public QObject {
  Q_OBJECT
public:
  // The saved file's path, or an empty path and the error.
  using Completion = std::function<void(const QString& filePath, const QString& error)>;

  static constexpr int kDefaultIdleTimeoutMs = 60000;
  static constexpr qint64 kDefaultMaxBytes = qint64(4) << 30;
  static constexpr qint64 kDefaultMinBytesPerSecond = 16 * 1024;
  static constexpr int kDefaultRateGraceMs = 60000;
  // 1 Mbit/s: a 250 MB video may take 33 minutes, 4 GiB 9 hours, and no longer.
  static constexpr qint64 kDefaultDeadlineBytesPerSecond = 128 * 1024;
  static constexpr qint64 kReadBufferBytes = 1 << 20;
  // Threads downloads run on, at the most: a new download goes to an idle one, else to the one
  // with the fewest.
  static constexpr size_t kLanes = 4;
  // How often the timers look at a download's progress.
  static constexpr int kWatchIntervalMs = 1000;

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
  // 0 turns the deadline off.
  void setDeadlineRate(qint64 bytesPerSecond) { m_deadlineRate = bytesPerSecond; }

  // `done` runs once on this object's thread, after the call returned, unless it dies first.
  void download(const QUrl& url, Completion done);
  int runningCount() const { return int(m_running.size()); }
  // The bytes the downloads under way have taken into their files so far, together.
  qint64 receivedBytes() const;

  // A name a server suggested reduced to a plain file name: no folders, no "..", no control
  // characters, at most 200 characters (the ending kept); empty when nothing usable is left.
  static QString safeFileName(const QString& suggested);
  // `name` in `dir`, or "stem-1.ext", "stem-2.ext" … when that is taken.
  static QString uniquePath(const QString& dir, const QString& name);
  // The file name of a Content-Disposition header value (filename*=UTF-8'' first), or empty.
  static QString suggestedName(const QByteArray& contentDisposition);
  // Why a file could not be made or written (`errnum` as the failing call left it), in words a
  // person can act on ("no space left on the device", "not writable", …), the system's own text
  // for anything else.
  static QString fileError(int errnum, const QFileDevice& file);

private:
  struct Running;
  struct Lane;
  class Transfer;
  void watch(quint64 id);
  // Ends a download: `path` is the whole file's, or empty and `error` says why.
  void finish(quint64 id, const QString& path, const QString& error);
  Lane& laneFor();

  QString m_dir;
  int m_idleMs = kDefaultIdleTimeoutMs;
  qint64 m_maxBytes = kDefaultMaxBytes;
  qint64 m_minRate = kDefaultMinBytesPerSecond;
  int m_rateGraceMs = kDefaultRateGraceMs;
  qint64 m_deadlineRate = kDefaultDeadlineBytesPerSecond;
  quint64 m_nextId = 1;
  std::map<quint64, std::unique_ptr<Running>> m_running;
  std::vector<std::unique_ptr<Lane>> m_lanes;
};

}  // namespace platform
