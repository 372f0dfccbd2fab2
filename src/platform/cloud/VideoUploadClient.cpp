/*
 * Uploads a local video file to the cloud video store as a multipart form with the app id,
 * signature, bucket and path fields, streams the file through MultipartPost, and turns the store's
 * JSON answer into a description and a return code. Failures that never reach the store's answer
 * get the negative codes kNoAnswer or kFileUnreadable.
 */
#include "platform/cloud/VideoUploadClient.h"

#include "platform/cloud/MultipartPost.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/NetworkAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>

namespace platform {

VideoUploadClient::VideoUploadClient(int cloudType, const QString& appId, QObject* parent)
    : QObject(parent), m_nam(new NetworkAccess(this)), m_url(defaultUploadUrl()),
      m_idleMs(MultipartPost::kDefaultIdleTimeoutMs), m_cloudType(cloudType), m_appId(appId) {}

QUrl VideoUploadClient::defaultUploadUrl() {
  return QUrl(Config::value("cloud.video.upload_url", "http://127.0.0.1:8766/video/upload"));
}

void VideoUploadClient::upload(const VideoUploadTask& task, Completion done) {
  auto file = std::make_unique<QFile>(task.filePath);
  if (!file->open(QIODevice::ReadOnly)) {
    // Posted rather than called directly, so even this early failure reaches `done` only after
    // upload() has returned.
    Scheduler::instance().post([done = std::move(done), why = file->errorString()] {
      if (done) done("cannot read the file: " + why, kFileUnreadable);
    }, this);
    return;
  }
  auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  multipart->append(MultipartPost::textPart("appid", m_appId));
  multipart->append(MultipartPost::textPart("sign", task.signature));
  multipart->append(MultipartPost::textPart("bucket", task.bucket));
  multipart->append(MultipartPost::textPart("path", task.directory));
  QHttpPart body;
  body.setHeader(QNetworkRequest::ContentTypeHeader, "video/quicktime");
  body.setHeader(QNetworkRequest::ContentDispositionHeader,
                 QString("form-data; name=\"file\"; filename=\"%1\"").arg(QFileInfo(task.filePath).fileName()));
  body.setBodyDevice(file.get());
  // The open file now belongs to the multipart body, which send() in turn hands to the reply.
  file.release()->setParent(multipart);
  multipart->append(body);
  MultipartPost::send(m_nam, m_url, multipart, m_idleMs,
                      [done = std::move(done)](int status, const QVariantMap& reply, const QString& error) {
                        if (!done) return;
                        // Transport failures, time-outs and oversized replies all map to
                        // kNoAnswer, with the error text as the description.
                        if (!error.isEmpty()) return done(error, kNoAnswer);
                        bool numeric = false;
                        const int code = reply.value("code").toInt(&numeric);
                        const QString message = reply.value("message").toString();
                        // Example: a 502 with an HTML page gives "HTTP 502 without a return code"
                        // and kNoAnswer; {"code":0,"message":"ok"} gives ("ok", 0).
                        if (!numeric) return done(QString("HTTP %1 without a return code").arg(status), kNoAnswer);
                        done(message, code);
                      },
                      this);
}

}  // namespace platform
