#pragma once

#include "platform/net/HttpClient.h"
#include "platform/net/HttpError.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

// The decoded reply (a JSON object) of a request made through NetworkManager.
using PostCompletionBlock = std::function<void(const QVariantMap& responseObject)>;
// The error that ended a request made through NetworkManager.
using PostFailureBlock = std::function<void(const platform::HttpError& error)>;
// The request is over, whatever became of its reply.
// `answered`: the completion or the failure ran before it.
using PostEndBlock = std::function<void(bool answered)>;

// The client the signed-in screens and managers talk to the application server through. It
// lays the stored session fields under every request and enforces the server's verdict on the
// session ("login_state") before the caller sees the reply: a renewed session is stored, a
// refused or expired one sends the user back to the sign-in chooser.
class NetworkManager : public QObject {
  Q_OBJECT
public:
  // What a decoded reply means for the session.
  enum class SessionVerdict {
    Continue,    // "login_state" 1 or 2: store "session_id", hand the reply to the caller
    SignedOut,   // 3, 4 or 5: alert with "login_msg", back to the sign-in chooser
    Drop,        // no numeric "login_state" 1–5: nobody hears of the reply
    WrongShape,  // not a JSON object at all: the caller's failure callback
  };

  static NetworkManager& shareInstance();

  // POSTs the session envelope of the current login type with `Parameter` laid over it.
  // `url` is a full address, or a path ("/app/user/setPwd") put behind the server's base
  // address. Exactly one of the callbacks runs, or neither (dropped reply, refused session).
  // `ended` runs last in every case, once per request: the place to end a busy state.
  // With a `context`, the callbacks are skipped once it is destroyed; the session verdict is
  // still applied.
  void postURL(const QString& url, const QVariantMap& Parameter, PostCompletionBlock complete,
               PostFailureBlock failure, QObject* context = nullptr, PostEndBlock ended = {});
  // The same, sent as `sender` (a sender() taken earlier) rather than as whoever is signed in
  // now: for work whose requests must all be one user's, whoever signs in meanwhile.
  void postURLAs(const QVariantMap& sender, const QString& url, const QVariantMap& Parameter,
                 PostCompletionBlock complete, PostFailureBlock failure, QObject* context = nullptr,
                 PostEndBlock ended = {});
  // The session fields of the user signed in now (the envelope without parameters).
  static QVariantMap sender();

  // Asks the server to end the session ("/app/user/logout"). complete gets true only when the
  // reply's "code" is the number 1. The "login_state" handling does not apply here.
  void logoutActionComplete(std::function<void(bool ok)> complete, PostFailureBlock failure,
                            QObject* context = nullptr);

  platform::HttpClient* manager() const { return m_manager; }
  void setManager(platform::HttpClient* manager);

  // The request fields for the current login type with `parameters` laid over them.
  static QVariantMap envelope(const QVariantMap& parameters);
  static SessionVerdict verdictFor(const QVariant& reply);
  static QUrl resolve(const QString& url);

private:
  NetworkManager();
  void applySession(const QVariantMap& reply);
  platform::HttpClient* client();  // the manager, made again if someone deleted it
  void showSignedOut(const QVariant& loginMsg);

  QPointer<platform::HttpClient> m_manager;
};
