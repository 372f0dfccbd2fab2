#pragma once

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

namespace platform {

// The network access every client here goes through. Requests carry passwords, sessions,
// upload tokens and secrets in their bodies and queries, so a redirect is followed only to the
// request's own scheme, host and port, and at most kMaxRedirects times; a redirect anywhere else
// ends the request before anything is sent there (refusedRedirect() says where it pointed).
class NetworkAccess : public QNetworkAccessManager {
  Q_OBJECT
public:
  static constexpr int kMaxRedirects = 5;

  explicit NetworkAccess(QObject* parent = nullptr);

  // Same scheme, host and port (the scheme's default port when none is given).
  static bool sameOrigin(const QUrl& a, const QUrl& b);
  // Scheme, host and port of the redirect target that ended `reply`; empty when none did.
  static QString refusedRedirect(const QNetworkReply* reply);
  // Why `reply` ended in its redirects ("redirect to another address refused: <scheme://host:port>",
  // "too many redirects"), or empty when it did not.
  static QString redirectFailure(const QNetworkReply* reply);

protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;
};

}  // namespace platform
