#pragma once

#include "platform/foundation/IdleTimeout.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <functional>

class QHttpMultiPart;
class QHttpPart;
class QNetworkReply;

namespace platform {

class NetworkAccess;

// One multipart POST to a cloud store: the body streams from the parts' devices (a video file is
// never read into memory), the reply is read as a small JSON object. The request ends when no
// byte has moved for the idle time-out (on the Scheduler), not after a fixed time, so a large
// file on a slow line is not cut off while it is still moving.
class MultipartPost : public QObject {
  Q_OBJECT
public:
  // `status`: the HTTP status, 0 when none came back; `reply`: the JSON object of the body
  // (empty when it was none); `error`: empty on a transport success.
  using Done = std::function<void(int status, const QVariantMap& reply, const QString& error)>;

  static constexpr int kDefaultIdleTimeoutMs = 60000;
  static constexpr qint64 kMaxReplyBytes = 1024 * 1024;

  // Sends `multipart` (taken over) to `url`; `done` runs once, on the caller's thread, after
  // this call returned, unless `parent` is destroyed first.
  // A plain form field of a multipart body.
  static QHttpPart textPart(const QString& name, const QString& value);

  static void send(NetworkAccess* nam, const QUrl& url, QHttpMultiPart* multipart, int idleTimeoutMs,
                   Done done, QObject* parent);

private:
  MultipartPost(QNetworkReply* reply, int idleTimeoutMs, Done done, QObject* parent);
  ~MultipartPost() override;
  void finish(const QString& forcedError = QString());

  QPointer<QNetworkReply> m_reply;
  Done m_done;
  IdleTimeout m_idle;
  bool m_finished = false;
};

}  // namespace platform
