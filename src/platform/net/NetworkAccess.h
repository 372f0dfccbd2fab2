#pragma once

#include "platform/net/HttpError.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <optional>

namespace platform {

class HopByHopReply;

// The network access every client here goes through. Requests carry passwords, sessions,
// upload tokens and secrets in their bodies and queries, so a redirect is followed only to the
// request's own scheme, host and port, and at most kMaxRedirects times; a redirect anywhere else
// ends the request before anything is sent there (refusedRedirect() says where it pointed).
// A manager that fetches public media (pictures, videos) may let its plain GETs go further.
//
// Every reply it hands out follows its redirects hop by hop (HopByHopReply), never Qt: Qt 6.4
// reads a redirect's page whole before it goes on, holding it against the reply's read-ahead
// bound without ever handing it to the reader, so a page larger than the bound is never freed
// and the request stalls; and the requests it sends on do not get the bound at all. Here a
// redirect's page is never read, and each hop is a request of its own under the same rules and
// read-ahead bound (a 307 or 308 keeps the method and sends the body again; any other redirect
// goes on as a GET, a HEAD as a HEAD).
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

  // Bounds what Qt's network thread reads of `reply` ahead of its reader: past `bytes` it leaves
  // the rest in the socket until the reader has taken what it holds. Qt 6.4 passes the size to
  // that thread only by a signal it connects when it sends the request off, which for a POST is
  // a turn of the event loop after post() returns; set before that, it has no effect and the
  // whole reply is read ahead. So it is set now (in force for a GET) and again one turn later.
  // (Should this thread be held up, right after a GET sets out, until a reply that streams in
  // without a pause has begun, that thread reads it whole before it takes the signal, or an
  // abort; a POST's body waits on this thread, so its reply cannot come first.)
  static void boundReadAhead(QNetworkReply* reply, qint64 bytes);

  // Same scheme, host and port (the scheme's default port when none is given).
  static bool sameOrigin(const QUrl& a, const QUrl& b);
  // Whether a request that set out for `start`, now at `from`, follows a redirect to `to`:
  // within `start`'s origin, or with `anyHost` to any http(s) address but never from https to
  // http.
  static bool mayRedirect(const QUrl& start, const QUrl& from, const QUrl& to, bool anyHost);
  // Scheme, host and port of the redirect target that ended `reply`; empty when none did.
  static QString refusedRedirect(const QNetworkReply* reply);
  // How `reply` ended in its redirects (RedirectRefused, TooManyRedirects, or InvalidUrl for a
  // redirect to no usable http(s) address), if it did.
  static std::optional<HttpError::Kind> redirectEnd(const QNetworkReply* reply);
  // Scheme, host and port of where that redirect pointed, when it named an address.
  static QString redirectTarget(const QNetworkReply* reply);
  // Why `reply` ended in its redirects ("redirect to another address refused: <scheme://host:port>",
  // "too many redirects"), or empty when it did not.
  static QString redirectFailure(const QNetworkReply* reply);

protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
  friend class HopByHopReply;

  // Where a redirect goes on to, or why it goes nowhere.
  struct Redirect {
    std::optional<HttpError::Kind> end;
    QUrl target;  // for an end, where it pointed (empty when it named no address)
  };
  // The next hop: sent as `op`, with the request's body again when `resendsBody`.
  struct Hop {
    Operation op;
    QNetworkRequest request;
    bool resendsBody = false;
  };

  // For a reply whose headers are in: whether it is a redirect to follow.
  static bool isRedirect(const QNetworkReply* reply);
  // Where the redirect `hop` may be followed to, checked against where its request set out and
  // where it is now.
  static Redirect checkRedirect(const QNetworkReply* hop);
  // The request that goes on to `target` after the redirect `hop`.
  static Hop nextHop(const QNetworkReply* hop, const QUrl& target);
  // Sends one hop as it is, with no redirect followed by Qt.
  QNetworkReply* send(Operation op, const QNetworkRequest& request, QIODevice* body);
  // Marks `reply` as ended in its redirects for `kind`, and says so in the log for a refusal.
  static void noteRedirectEnd(QNetworkReply* reply, HttpError::Kind kind, const QUrl& from, const QUrl& target);

  bool m_plainGetsAnyHost = false;
};

}  // namespace platform
