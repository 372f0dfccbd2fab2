#include "platform/net/HopByHopReply.h"

#include "platform/net/NetworkAccess.h"

namespace platform {

namespace {

// What Qt tells of an HTTP reply besides its headers.
constexpr QNetworkRequest::Attribute kReplyAttributes[] = {
    QNetworkRequest::HttpStatusCodeAttribute,        QNetworkRequest::HttpReasonPhraseAttribute,
    QNetworkRequest::RedirectionTargetAttribute,     QNetworkRequest::ConnectionEncryptedAttribute,
    QNetworkRequest::SourceIsFromCacheAttribute,     QNetworkRequest::HttpPipeliningWasUsedAttribute,
    QNetworkRequest::Http2WasUsedAttribute,          QNetworkRequest::OriginalContentLengthAttribute,
};

}  // namespace

HopByHopReply::HopByHopReply(NetworkAccess* nam, QNetworkAccessManager::Operation op, const QNetworkRequest& request,
                             QIODevice* body)
    : QNetworkReply(nam), m_nam(nam), m_body(body), m_hasBody(body) {
  setRequest(request);
  setUrl(request.url());
  setOperation(op);
  // Reads go straight to the hop: nothing is held here besides what the hop holds.
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  attach(nam->send(op, request, body));
}

HopByHopReply::~HopByHopReply() {
  // The hops go before what this reply owns, a request's body among it, which they may read.
  m_leaving.append(m_hop);
  for (const QPointer<QNetworkReply>& hop : std::as_const(m_leaving)) {
    if (!hop) continue;
    hop->disconnect(this);
    delete hop.data();
  }
}

void HopByHopReply::attach(QNetworkReply* hop) {
  // No parent: the manager's destructor deletes every reply among its children and theirs, and
  // would delete a hop after this reply had.
  hop->setParent(nullptr);
  m_hop = hop;
  if (readBufferSize() > 0) NetworkAccess::boundReadAhead(hop, readBufferSize());
  connect(hop, &QNetworkReply::metaDataChanged, this, [this, hop] { headersArrived(hop); });
  connect(hop, &QNetworkReply::readyRead, this, [this] {
    if (m_last) emit readyRead();
  });
  connect(hop, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
    if (m_last) emit downloadProgress(received, total);
  });
  connect(hop, &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress);
  connect(hop, &QNetworkReply::finished, this, [this, hop] { hopFinished(hop); });
}

void HopByHopReply::headersArrived(QNetworkReply* hop) {
  if (NetworkAccess::isRedirect(hop)) return follow(hop);
  m_last = true;
  takeMetaData(hop);
  emit metaDataChanged();
}

void HopByHopReply::follow(QNetworkReply* hop) {
  const NetworkAccess::Redirect redirect = NetworkAccess::checkRedirect(hop);
  if (redirect.end) {
    NetworkAccess::noteRedirectEnd(this, *redirect.end, hop->url(), redirect.target);
    hop->abort();  // its finished ends this reply
    return;
  }
  const NetworkAccess::Hop next = NetworkAccess::nextHop(hop, redirect.target);
  // Its page is never read, however large: the hop ends unheard.
  hop->disconnect(this);
  hop->abort();
  hop->deleteLater();
  m_leaving.append(hop);
  m_hop = nullptr;
  if (!next.resendsBody || !m_hasBody) return send(next);
  // A body goes again once the hop that read it is gone: until then Qt may still take pieces of
  // it for that hop (a server can answer before it has read the whole body).
  connect(hop, &QObject::destroyed, this, [this, next] {
    if (!isFinished()) send(next);
  });
}

void HopByHopReply::send(const NetworkAccess::Hop& next) {
  QIODevice* body = next.resendsBody ? m_body.data() : nullptr;
  if (next.resendsBody && m_hasBody && (!body || !body->reset()))
    return end(ContentReSendError, tr("The request's body cannot be sent again"));
  attach(m_nam->send(next.op, next.request, body));
}

void HopByHopReply::hopFinished(QNetworkReply* hop) {
  if (hop != m_hop) return;
  // A redirect that ended it leaves its status here, as a reply of Qt's own following would.
  if (!m_last) takeMetaData(hop);
  end(hop->error(), hop->errorString());
}

void HopByHopReply::takeMetaData(const QNetworkReply* hop) {
  setUrl(hop->url());
  for (const auto& [name, value] : hop->rawHeaderPairs()) setRawHeader(name, value);
  for (const QNetworkRequest::Attribute attribute : kReplyAttributes) setAttribute(attribute, hop->attribute(attribute));
}

void HopByHopReply::end(QNetworkReply::NetworkError error, const QString& text) {
  if (isFinished()) return;
  if (error != NoError) setError(error, text);
  setFinished(true);
  if (error != NoError) emit errorOccurred(error);
  emit finished();
}

void HopByHopReply::abort() {
  if (isFinished()) return;
  if (m_hop) m_hop->abort();  // its finished ends this reply
  end(OperationCanceledError, tr("Operation canceled"));
}

void HopByHopReply::setReadBufferSize(qint64 size) {
  QNetworkReply::setReadBufferSize(size);
  if (m_hop) m_hop->setReadBufferSize(size);
}

qint64 HopByHopReply::bytesAvailable() const {
  return QNetworkReply::bytesAvailable() + (m_last && m_hop ? m_hop->bytesAvailable() : 0);
}

QByteArray HopByHopReply::readPiece() {
  if (!m_last || !m_hop) return QByteArray();
  // Qt hands a buffered piece over whole when asked for exactly all there is of it.
  return m_hop->read(m_hop->bytesAvailable());
}

qint64 HopByHopReply::readData(char* data, qint64 maxSize) {
  if (m_last && m_hop) return m_hop->read(data, maxSize);
  return isFinished() ? -1 : 0;
}

}  // namespace platform
