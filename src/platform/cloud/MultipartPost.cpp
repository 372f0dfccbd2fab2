/*
 * Runs one multipart POST through a helper object that owns itself: send() starts the request and
 * creates the helper under the caller's parent, the helper resets an IdleTimeout on every upload
 * or download progress, and finish() gathers the status, JSON object and error once, deletes the
 * reply and itself, and posts the result on the Scheduler. If the parent dies first, the
 * destructor aborts the request without calling finish().
 */
#include "platform/cloud/MultipartPost.h"

#include "platform/net/NetworkAccess.h"

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace platform {

QHttpPart MultipartPost::textPart(const QString& name, const QString& value) {
  QHttpPart part;
  part.setHeader(QNetworkRequest::ContentDispositionHeader, QString("form-data; name=\"%1\"").arg(name));
  part.setBody(value.toUtf8());
  return part;
}

void MultipartPost::send(NetworkAccess* nam, const QUrl& url, QHttpMultiPart* multipart, int idleTimeoutMs,
                         Done done, QObject* parent) {
  QNetworkReply* reply = nam->post(QNetworkRequest(url), multipart);
  multipart->setParent(reply);  // the body's devices live as long as the request
  // The helper is owned by `parent` and deletes itself in finish().
  new MultipartPost(reply, idleTimeoutMs, std::move(done), parent);
}

MultipartPost::MultipartPost(QNetworkReply* reply, int idleTimeoutMs, Done done, QObject* parent)
    : QObject(parent), m_reply(reply), m_done(std::move(done)),
      m_idle(this, [this] { finish("no progress within the time-out"); }) {
  connect(reply, &QNetworkReply::uploadProgress, this, [this] { m_idle.noteProgress(); });
  connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received) {
    m_idle.noteProgress();
    // A body past kMaxReplyBytes (1 MiB) ends the request early with an error instead of being
    // buffered.
    if (received > kMaxReplyBytes) finish("the store's reply is too large");
  });
  connect(reply, &QNetworkReply::finished, this, [this] { finish(); });
  m_idle.start(idleTimeoutMs);
}

MultipartPost::~MultipartPost() {
  if (m_reply) {
    // Disconnecting before the abort keeps the reply's finished signal from calling finish() on an
    // object being destroyed.
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
  }
}

void MultipartPost::finish(const QString& forcedError) {
  // A forced finish (time-out, oversized body) and the reply's own finished signal can both
  // arrive; only the first counts.
  if (m_finished) return;
  m_finished = true;
  m_idle.stop();
  QNetworkReply* reply = m_reply;
  m_reply = nullptr;
  int status = 0;
  QVariantMap object;
  QString error = forcedError;
  if (reply) {
    reply->disconnect(this);
    if (!forcedError.isEmpty()) reply->abort();
    status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (forcedError.isEmpty()) {
      // At most kMaxReplyBytes are read; a body that is not a JSON object leaves `object` empty.
      const QByteArray body = reply->read(kMaxReplyBytes);
      const QJsonDocument doc = QJsonDocument::fromJson(body);
      if (doc.isObject()) object = doc.object().toVariantMap();
      // An HTTP error status still carries the store's own reply; only a transport failure
      // without any status is an error here.
      if (reply->error() != QNetworkReply::NoError && status == 0) error = reply->errorString();
      if (error.isEmpty()) error = NetworkAccess::redirectFailure(reply);
    }
    reply->deleteLater();
  }
  // Answer after the current event, never from inside the call that started the request.
  Scheduler::instance().post([done = std::move(m_done), status, object, error] {
    if (done) done(status, object, error);
  }, parent());
  deleteLater();
}

}  // namespace platform
