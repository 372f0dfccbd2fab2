#pragma once

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

namespace platform {

// The network access every client here goes through. Requests carry passwords, sessions,
// upload tokens and secrets in their bodies and queries, so a redirect is followed only to the
// request's own scheme, host and port, and at most kMaxRedirects times; a redirect anywhere else
// ends the request before anything is sent there (refusedRedirect() says where it pointed).
// A manager that fetches public media (pictures, videos) may let its plain GETs go further.
class NetworkAccess : public QNetworkAccessManager {
  Q_OBJECT
public:
  static constexpr int kMaxRedirects = 5;

  explicit NetworkAccess(QObject* parent = nullptr);

  // Lets this manager's plain GETs (isPlainGet) follow redirects to any host, as media hosts
  // hand pictures and videos on to others: still at most kMaxRedirects, never from https to
  // http or to another scheme, and with no cookie sent or kept. Every other request keeps to
  // its own origin.
  void setPlainGetsFollowAnyHost(bool on) { m_plainGetsAnyHost = on; }
  // A GET that carries nothing worth keeping from another host: no body, no query, no user or
  // password in its address, no cookie or authorisation header.
  static bool isPlainGet(Operation op, const QNetworkRequest& request, const QIODevice* body);

  // Same scheme, host and port (the scheme's default port when none is given).
  static bool sameOrigin(const QUrl& a, const QUrl& b);
  // Whether a request that set out for `start`, now at `from`, follows a redirect to `to`:
  // within `start`'s origin, or with `anyHost` to any http(s) address but never from https to
  // http.
  static bool mayRedirect(const QUrl& start, const QUrl& from, const QUrl& to, bool anyHost);
  // Scheme, host and port of the redirect target that ended `reply`; empty when none did.
  static QString refusedRedirect(const QNetworkReply* reply);
  // Why `reply` ended in its redirects ("redirect to another address refused: <scheme://host:port>",
  // "too many redirects"), or empty when it did not.
  static QString redirectFailure(const QNetworkReply* reply);

protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
  bool m_plainGetsAnyHost = false;
};

}  // namespace platform
