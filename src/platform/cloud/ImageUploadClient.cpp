/*
 * Uploads one image to the cloud image store as a multipart form of token, key and JPEG file,
 * hands the transfer to MultipartPost, and passes the caller only the HTTP status and the reply
 * object.
 */
#include "platform/cloud/ImageUploadClient.h"

#include "platform/cloud/MultipartPost.h"
#include "platform/foundation/Config.h"
#include "platform/net/NetworkAccess.h"

#include <QHttpMultiPart>

namespace platform {

// The address is read from configuration once, here; setUploadUrl replaces it afterwards.
ImageUploadClient::ImageUploadClient(QObject* parent)
    : QObject(parent), m_nam(new NetworkAccess(this)), m_url(defaultUploadUrl()),
      m_idleMs(MultipartPost::kDefaultIdleTimeoutMs) {}

QUrl ImageUploadClient::defaultUploadUrl() {
  return QUrl(Config::value("cloud.image.upload_url", "http://127.0.0.1:8766/image/upload"));
}

void ImageUploadClient::put(const QByteArray& data, const QString& key, const QString& token, Completion done) {
  auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  multipart->append(MultipartPost::textPart("token", token));
  multipart->append(MultipartPost::textPart("key", key));
  QHttpPart file;
  file.setHeader(QNetworkRequest::ContentTypeHeader, "image/jpeg");
  // The key also serves as the file name the store sees.
  file.setHeader(QNetworkRequest::ContentDispositionHeader, QString("form-data; name=\"file\"; filename=\"%1\"").arg(key));
  file.setBody(data);
  multipart->append(file);
  MultipartPost::send(m_nam, m_url, multipart, m_idleMs,
                      [done = std::move(done)](int status, const QVariantMap& reply, const QString&) {
                        // MultipartPost's error text is dropped, so the caller judges a failure
                        // from the status and the reply alone.
                        if (done) done(status, reply);
                      },
                      this);
}

}  // namespace platform
