/*
 * Sends the signed-in screens' POSTs to the application server and enforces the server's session
 * verdict before any caller sees a reply. postURL takes the current user's session fields from
 * AppConfig, and postURLAs lays the caller's parameters over a given set of fields and posts them
 * through a lazily kept HttpClient. Each reply is classified by verdictFor. A renewed session is
 * stored, a refused one hands the user to the current RootScreens chooser, and replies without a
 * verdict are swallowed. A CallerGuard around each request skips the callbacks once the caller's
 * context object is destroyed, while the session handling still runs.
 */
#include "app/NetworkManager.h"

#include "app/AppConfig.h"
#include "app/RootScreens.h"
#include "app/ServerConfig.h"
#include "platform/foundation/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/net/JsonReply.h"

using platform::HttpClient;
using platform::HttpError;
using platform::JsonReply;

namespace {

// Runs `f` unless the caller gave a context that has gone since.
struct CallerGuard {
  QPointer<QObject> context;
  // Kept apart from the QPointer so that "no context given" (always alive) can be told from
  // "context given and since destroyed" (a null QPointer).
  bool hasContext = false;
  explicit CallerGuard(QObject* c) : context(c), hasContext(c != nullptr) {}
  bool alive() const { return !hasContext || context; }
};

// Keys in `parameters` win over the sender's fields. For example, a sender with session_id "a" and
// parameters with session_id "b" send "b".
QVariantMap laidOver(QVariantMap fields, const QVariantMap& parameters) {
  for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) fields.insert(it.key(), it.value());
  return fields;
}

// Built when a reply is not a JSON object, so the failure callback gets the same HttpError type as
// a transport error.
HttpError wrongShape(const QUrl& url) {
  HttpError e;
  e.kind = HttpError::Kind::WrongShape;
  e.detail = "reply is not a JSON object";
  e.url = HttpClient::loggableUrl(url);
  return e;
}

}  // namespace

NetworkManager& NetworkManager::shareInstance() {
  // Made on first call and never deleted, so the `this` captured by request callbacks stays valid
  // for the whole process.
  static NetworkManager* instance = new NetworkManager;  // lives for the process
  return *instance;
}

NetworkManager::NetworkManager() {
  // Form-encoded requests, JSON replies declared as "text/html" only, callbacks on the main
  // thread: the HTTP client's defaults.
  setManager(new HttpClient(this));
}

void NetworkManager::setManager(HttpClient* manager) {
  if (m_manager == manager) return;
  // Only a client this manager owns is deleted; a client with another parent is left to that
  // parent.
  if (m_manager && m_manager->parent() == this) m_manager->deleteLater();
  m_manager = manager;
  // An unparented client is adopted, so it is deleted with the manager or when it is replaced.
  if (m_manager && !m_manager->parent()) m_manager->setParent(this);
}

HttpClient* NetworkManager::client() {
  // Passing nullptr to setManager, or deleting the client elsewhere (the QPointer then reads
  // null), leads to a fresh client here on the next request.
  if (!m_manager) setManager(new HttpClient(this));
  return m_manager;
}

QUrl NetworkManager::resolve(const QString& url) {
  // Only a leading "/" marks a server path; anything else, including the empty string, is taken as
  // a full address.
  return url.startsWith('/') ? ServerConfig::urlFor(url) : QUrl(url);
}

QVariantMap NetworkManager::sender() {
  AppConfig& config = AppConfig::shareInstance();
  // Read on every call, so a sign-in or sign-out between two requests changes the fields the next
  // request carries.
  return config.getUserInfoDictWithLoginType(config.getLoginType());
}

QVariantMap NetworkManager::envelope(const QVariantMap& parameters) { return laidOver(sender(), parameters); }

NetworkManager::SessionVerdict NetworkManager::verdictFor(const QVariant& reply) {
  if (reply.typeId() != QMetaType::QVariantMap) return SessionVerdict::WrongShape;
  const QVariant state = reply.toMap().value("login_state");
  // For example, login_state 2 continues, 4 signs out, and 7 or a missing field is dropped.
  if (JsonReply::numberEquals(state, 1) || JsonReply::numberEquals(state, 2)) return SessionVerdict::Continue;
  for (int s : {3, 4, 5})
    if (JsonReply::numberEquals(state, s)) return SessionVerdict::SignedOut;
  return SessionVerdict::Drop;
}

void NetworkManager::applySession(const QVariantMap& reply) {
  // A renewal without a usable session text keeps the stored session rather than erasing it.
  const QString session = JsonReply::text(reply.value("session_id"));
  // A null text means the reply had no usable session_id, and an empty but non-null one is still
  // stored.
  if (session.isNull()) {
    qCWarning(lcNet) << "NetworkManager: session renewal without a session, stored session kept";
    return;
  }
  AppConfig::shareInstance().setSession(session);
}

void NetworkManager::showSignedOut(const QVariant& loginMsg) {
  RootScreens* roots = RootScreens::current();
  // Without a RootScreens implementation alive, for example in a test that did not install one,
  // the refusal is only logged.
  if (!roots) {
    qCWarning(lcNet) << "NetworkManager: session ended with nobody to show the sign-in chooser";
    return;
  }
  // Overlapping requests can all come back refused; the user is sent back once.
  if (roots->isShowingChooser()) return;
  QString message = JsonReply::text(loginMsg);
  // A fallback for when the server gives no login_msg or an empty one.
  if (message.isEmpty()) message = "登录已失效，请重新登录";
  roots->showChooser(message);
}

void NetworkManager::postURL(const QString& url, const QVariantMap& Parameter, PostCompletionBlock complete,
                             PostFailureBlock failure, QObject* context, PostEndBlock ended) {
  // The sender is taken now, at send time, so postURL is postURLAs with the currently signed-in
  // user.
  postURLAs(sender(), url, Parameter, std::move(complete), std::move(failure), context, std::move(ended));
}

void NetworkManager::postURLAs(const QVariantMap& sender, const QString& url, const QVariantMap& Parameter,
                               PostCompletionBlock complete, PostFailureBlock failure, QObject* context,
                               PostEndBlock ended) {
  const QUrl address = resolve(url);
  CallerGuard guard(context);
  // `ended` also checks the guard, so it is skipped with the other callbacks once the context is
  // gone.
  auto end = [guard, ended](bool answered) {
    if (guard.alive() && ended) ended(answered);
  };
  auto fail = [guard, failure, end](const HttpError& error) {
    if (guard.alive() && failure) failure(error);
    qCWarning(lcNet).noquote() << "NetworkManager 网络错误";
    // The failure path always reports `answered` as true, even when the guard skipped the failure
    // callback itself.
    end(true);
  };
  // The session the request carried, compared with the stored one when the reply arrives to tell
  // whether the verdict is stale.
  const QString sentWith = sender.value("session_id").toString();
  client()->post(
      address, laidOver(sender, Parameter),
      [this, guard, complete, fail, end, address, sentWith](const QVariant& reply) {
        // The server's verdict is on the session the request carried; once the user has signed
        // out or in again meanwhile, it says nothing about the stored one.
        const bool stale = AppConfig::shareInstance().session() != sentWith;
        switch (verdictFor(reply)) {
          case SessionVerdict::WrongShape:
            fail(wrongShape(address));
            return;
          case SessionVerdict::Drop:
            qCDebug(lcNet) << "NetworkManager: reply without a session verdict dropped";
            // A dropped reply runs neither callback; `ended(false)` is the caller's only sign that
            // the request is over.
            end(false);
            return;
          case SessionVerdict::SignedOut:
            // Stale example: the request went out with session "a", the user signed out and in
            // again as "b", and a refusal of "a" must not sign "b" out.
            if (stale) {
              qCInfo(lcNet) << "NetworkManager: refusal of a session no longer stored ignored";
            } else {
              showSignedOut(reply.toMap().value("login_msg"));
            }
            end(false);
            return;
          case SessionVerdict::Continue: {
            const QVariantMap map = reply.toMap();
            if (stale) {
              qCInfo(lcNet) << "NetworkManager: session changed while the request was out, renewal ignored";
            } else {
              applySession(map);
            }
            // The completion runs even when the renewal was ignored as stale, because the reply's
            // content is still the caller's answer.
            if (guard.alive() && complete) complete(map);
            end(true);
            return;
          }
        }
      },
      fail);
}

void NetworkManager::logoutActionComplete(std::function<void(bool)> complete, PostFailureBlock failure,
                                          QObject* context) {
  const QUrl address = ServerConfig::urlFor("/app/user/logout");
  CallerGuard guard(context);
  client()->post(
      address, envelope({}),
      [guard, complete, failure, address](const QVariant& reply) {
        // Unlike postURL, a gone context silences everything here, including the shape check and
        // its failure.
        if (!guard.alive()) return;
        if (reply.typeId() != QMetaType::QVariantMap) {
          if (failure) failure(wrongShape(address));
          return;
        }
        // Any reply other than a numeric code of 1, including a missing code, reports false rather
        // than a failure.
        if (complete) complete(JsonReply::numberEquals(reply.toMap().value("code"), 1));
      },
      [guard, failure](const HttpError& error) {
        if (guard.alive() && failure) failure(error);
      });
}
