#pragma once

#include <QImage>
#include "platform/foundation/WorkLimiter.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>

namespace platform {
class FileDownloader;
class ImageLoader;
}  // namespace platform

// Fetches the lists of the user's cloud photos and videos newer than a time stamp, downloads
// each item and saves it into the user's album ("Tesma_<uid>"), the one the uploader reads.
// Nothing in the app starts a run. At most kMaxDownloadsAtOnce items download at a time.
class TesmaDownLoadManager : public QObject {
  Q_OBJECT
public:
  static constexpr int kMaxDownloadsAtOnce = 3;

  static TesmaDownLoadManager& shareInstace();

  platform::ImageLoader* ImgDownloader() const { return m_imgDownloader; }
  platform::FileDownloader* fileDownloader() const { return m_files; }

  // Asks for both lists; `complete` runs once both replies (or failures) have been handled and
  // the downloads they list are under way.
  void downLoadImagesWithTimeStamp(qint64 timeStamp, std::function<void()> complete);
  // `complete` gets the "data" array of a "code" 1 reply, nothing on a failure; a refusal gets
  // no call (the server said no).
  void requestNewestImageFromServeViaTime(qint64 timeStamp, std::function<void(const std::optional<QVariantList>& items)> complete);
  void requestNewestVideoFromServeViaTime(qint64 timeStamp, std::function<void(const std::optional<QVariantList>& items)> complete);
  void downLoadImagesWithPath(const QUrl& url);
  // Saves into the user's album of this moment; `done` (optional) hears whether it worked.
  using Saved = std::function<void(bool saved, const QString& error)>;
  void saveDownloadImagesToAlbum(const QImage& image, Saved done = {});
  void downLoadVideoWithPath(const QUrl& url);
  // A saved video's downloaded file is removed; one that could not be saved stays.
  void saveVideoToAlbum(const QString& filePath, Saved done = {});

  // The stores' public download addresses, each ending in "/".
  static QString imageDownloadBase();
  static QString videoDownloadBase();
  // `base` followed by `path`, or an empty URL when the path would lead outside the base.
  static QUrl itemUrl(const QString& base, const QString& path);

  int pendingCount() const { return m_limiter.pendingCount(); }

signals:
  // An item ended: saved into the album, or not (`error` says why).
  void itemEnded(const QUrl& url, bool saved, const QString& error);

private:
  TesmaDownLoadManager();
  void requestList(const QString& path, qint64 timeStamp, std::function<void(const std::optional<QVariantList>&)> complete);
  void listed(const std::optional<QVariantList>& items, const QString& base, const QString& key, bool video);

  platform::ImageLoader* m_imgDownloader;
  platform::FileDownloader* m_files;
  platform::WorkLimiter m_limiter;
};
