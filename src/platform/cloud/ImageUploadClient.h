#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

namespace platform {

class NetworkAccess;

// The cloud image store: puts bytes under a key with an upload token that the application
// server issued. The store's address is the setting "cloud.image.upload_url".
class ImageUploadClient : public QObject {
  Q_OBJECT
public:
  // `httpStatus` is 0 when no answer came back; `reply` is the store's JSON object ("fname" …).
  using Completion = std::function<void(int httpStatus, const QVariantMap& reply)>;

  explicit ImageUploadClient(QObject* parent = nullptr);

  static QUrl defaultUploadUrl();
  void setUploadUrl(const QUrl& url) { m_url = url; }
  QUrl uploadUrl() const { return m_url; }
  void setIdleTimeoutMs(int ms) { m_idleMs = ms; }

  // Uploads `data` as "file" with the "key" and "token" fields; `done` runs on this client's
  // thread after the call returned (not at all if the client is destroyed first).
  void put(const QByteArray& data, const QString& key, const QString& token, Completion done);

private:
  NetworkAccess* m_nam;
  QUrl m_url;
  int m_idleMs;
};

}  // namespace platform
