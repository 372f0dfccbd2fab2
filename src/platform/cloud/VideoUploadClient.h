#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace platform {

class NetworkAccess;

// What the cloud video store is given: a local file, the signature the application server
// issued, the bucket and the folder inside it.
struct VideoUploadTask {
  QString filePath;
  QString signature;
  QString bucket;
  QString directory;
};

// The cloud video store. The file streams from disk; the store's address is the setting
// "cloud.video.upload_url". A return code of 0 or more is a success.
class VideoUploadClient : public QObject {
  Q_OBJECT
public:
  // Return codes of our own for failures that never reached the store's answer.
  static constexpr int kNoAnswer = -1;
  static constexpr int kFileUnreadable = -2;

  using Completion = std::function<void(const QString& description, int retCode)>;

  VideoUploadClient(int cloudType, const QString& appId, QObject* parent = nullptr);

  static QUrl defaultUploadUrl();
  void setUploadUrl(const QUrl& url) { m_url = url; }
  QUrl uploadUrl() const { return m_url; }
  void setIdleTimeoutMs(int ms) { m_idleMs = ms; }
  int cloudType() const { return m_cloudType; }
  QString appId() const { return m_appId; }

  // `done` runs on this client's thread after the call returned (not at all if the client is
  // destroyed first).
  void upload(const VideoUploadTask& task, Completion done);

private:
  NetworkAccess* m_nam;
  QUrl m_url;
  int m_idleMs;
  int m_cloudType;
  QString m_appId;
};

}  // namespace platform
