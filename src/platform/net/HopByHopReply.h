#pragma once

#include "platform/net/NetworkAccess.h"

#include <QList>
#include <QNetworkReply>
#include <QPointer>

namespace platform {

// The reply NetworkAccess hands out: one request over all the hops its redirects take. Each hop
// is a request of its own that Qt sends without following anything; a redirect is checked
// (NetworkAccess::checkRedirect) as soon as its headers are in and, when it may be followed,
// ended unread and the next hop sent, else this reply ends with it. The reader hears only the
// last hop: its status, headers and body, the body read straight from it, so the read-ahead
// bound set here holds on every hop and nothing is held twice.
class HopByHopReply : public QNetworkReply {
  Q_OBJECT
public:
  HopByHopReply(NetworkAccess* nam, QNetworkAccessManager::Operation op, const QNetworkRequest& request, QIODevice* body);
  ~HopByHopReply() override;

  void abort() override;
  void setReadBufferSize(qint64 size) override;
  qint64 bytesAvailable() const override;
  // The next part of the body as the network handed it over, without a copy where it lies in one
  // piece (as it does when taken at each readyRead); empty when nothing is there.
  QByteArray readPiece();

protected:
  qint64 readData(char* data, qint64 maxSize) override;

private:
  void attach(QNetworkReply* hop);
  void headersArrived(QNetworkReply* hop);
  void follow(QNetworkReply* hop);
  void send(const NetworkAccess::Hop& next);
  void hopFinished(QNetworkReply* hop);
  // Takes the status, headers and address of `hop` as this reply's own.
  void takeMetaData(const QNetworkReply* hop);
  void end(QNetworkReply::NetworkError error, const QString& text);

  NetworkAccess* m_nam;
  // What a hop that keeps the method sends again; it lives as long as the request (Qt's rule
  // for a request's body).
  QPointer<QIODevice> m_body;
  const bool m_hasBody;
  QPointer<QNetworkReply> m_hop;
  QList<QPointer<QNetworkReply>> m_leaving;  // redirects ended, not yet deleted
  bool m_last = false;  // the current hop is no redirect: it is what the reader hears
};

}  // namespace platform
