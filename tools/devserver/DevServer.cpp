#include "devserver/DevServer.h"

#include "devserver/CloudStandIn.h"

#include "devserver/DevStore.h"
#include "devserver/GuardedHttpServer.h"
#include "devserver/PasswordHasher.h"
#include "devserver/PasswordThrottle.h"
#include "devserver/RequestFields.h"
#include "devserver/SceneCatalogue.h"
#include "devserver/SignInServices.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace devserver {

namespace {

// Content type sent with every JSON reply.
constexpr const char* kJsonType = "text/html; charset=utf-8";
// Cap on a form body, applied both by readForm and by httplib's own length limit.
constexpr size_t kMaxBodyBytes = 64 * 1024;
// Upload tokens stay valid for one hour after they are handed out.
constexpr qint64 kUploadTokenLifetimeSec = 3600;

using Fields = RequestFields::Fields;

struct Reply {
  int status = 200;
  QJsonObject body;
};

// Refusals go out as HTTP 200 with code (0 unless given) and msg; the client reads the code, not
// the status.
Reply refuse(const QString& msg, int code = 0) { return {200, QJsonObject{{"code", code}, {"msg", msg}}}; }
// Unlike refuse, carries a real HTTP status, for requests that could not be read at all.
Reply malformed(int status, const QString& msg) { return {status, QJsonObject{{"code", 0}, {"msg", msg}}}; }
Reply serverError() { return malformed(500, "服务器错误，请稍后再试"); }

// Hides the middle of a number in the log: 13812345678 becomes 138****5678, and anything shorter
// than 7 characters becomes ***.
QString mask(const QString& mobile) {
  return mobile.size() >= 7 ? mobile.left(3) + "****" + mobile.mid(7) : QString("***");
}

// The options' clock, or the system's.
std::function<qint64()> clockOf(const DevServer::Options& o) {
  if (o.clock) return o.clock;
  return [] { return QDateTime::currentSecsSinceEpoch(); };
}

// Unlike the cloud server, the worker and waiting counts come from the options, and the write
// limit is left as Limits has it.
GuardedHttpServer::Limits limitsOf(const DevServer::Options& o) {
  GuardedHttpServer::Limits l;
  l.requestRead = std::chrono::milliseconds(o.requestReadMs);
  l.maxWorkers = o.maxWorkers;
  l.maxWaiting = o.maxWaiting;
  return l;
}

}  // namespace

struct DevServer::Impl {
  Options opt;
  DevStore store;
  GuardedHttpServer http;
  PasswordThrottle passwords;
  std::thread thread;
  std::atomic<int> port{0};
  std::atomic<bool> running{false};
  bool routed = false;
  // Atomic because setSessionLifetimeSec may change it from another thread while handlers read it.
  std::atomic<qint64> sessionLifetime;

  mutable std::mutex mutex;  // log, counters, canned replies, stop signal
  std::condition_variable pauseEnds;  // the server stops, or delayed replies are released
  bool stopping = false;
  quint64 releases = 0;  // releaseDelayedReplies() calls so far
  QStringList log;
  // Counted before anything else, so refused, malformed and canned requests count too.
  QHash<QString, int> counts;
  // Replies set by tests, keyed by exact path; a match takes the place of the handler.
  std::map<QString, CannedReply> canned;
  // Fields of the latest readable request to each path, returned by lastFields.
  QHash<QString, QVariantMap> lastForm;
  std::deque<qint64> tokensHandedOut;  // when, within the last minute
  SignInServices services;
  // Created on the first start and kept across restarts.
  std::unique_ptr<CloudStandIn> cloud;

  // clockOf is called once for the store and once for the throttle, so both follow the same clock.
  explicit Impl(Options o)
      : opt(std::move(o)),
        store(opt.kdfIterations, clockOf(opt)),
        http(limitsOf(opt)),
        passwords({opt.passwordFreeTries, opt.passwordBackoffSec, opt.passwordBackoffMaxSec}, clockOf(opt)),
        sessionLifetime(opt.sessionLifetimeSec),
        services({opt.wechatAppId, opt.wechatAppSecret, opt.weiboAppKey}) {}

  // Keeps only the newest 5000 lines. The stderr echo happens after the lock is released, so a
  // slow terminal does not hold up other requests.
  void writeLog(const QString& line) {
    const QString stamped = QDateTime::currentDateTime().toString("HH:mm:ss ") + line;
    {
      std::lock_guard lock(mutex);
      log.append(stamped);
      if (log.size() > 5000) log.removeFirst();
    }
    if (opt.echoLog) {
      std::fprintf(stderr, "%s\n", stamped.toUtf8().constData());
      std::fflush(stderr);
    }
  }

  // ---- request plumbing ----

  void send(httplib::Response& res, const Reply& r) {
    res.status = r.status;
    res.set_content(QJsonDocument(r.body).toJson(QJsonDocument::Compact).toStdString(), kJsonType);
  }

  // Waits `ms`, or until the server stops or the delayed replies are released after the
  // `released`th release; false when it stopped.
  bool pause(int ms, quint64 released) {
    std::unique_lock lock(mutex);
    // Compares against the release count read when the reply was looked up, so a release in
    // between still ends the wait: 3 at lookup and 4 now returns at once.
    pauseEnds.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping || releases != released; });
    return !stopping;
  }

  // The reply is copied under the lock so the delay runs without holding it. A delay cut short by
  // stop answers 503 with no body.
  bool serveCanned(const QString& path, httplib::Response& res) {
    CannedReply c;
    quint64 released = 0;
    {
      std::lock_guard lock(mutex);
      auto it = canned.find(path);
      if (it == canned.end()) return false;
      c = it->second;
      released = releases;  // a release from now on ends this reply's delay
    }
    if (c.delayMs > 0 && !pause(c.delayMs, released)) {
      res.status = 503;
      return true;
    }
    res.status = c.status;
    res.set_content(c.body.toStdString(), c.contentType.toStdString());
    return true;
  }

  // The form fields of a POST (its query and its form body), or the reason it is refused. The
  // body is read here, not by httplib, so the cap is kMaxBodyBytes for every form.
  std::optional<Reply> readForm(const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& content, Fields& fields) {
    QByteArray body;
    bool tooLarge = false;
    // The body is read chunk by chunk, and reading stops at the first chunk that would pass the
    // cap: with 60 KiB read, a 5 KiB chunk sets tooLarge and is not kept.
    const bool whole = content([&](const char* data, size_t n) {
      tooLarge = size_t(body.size()) + n > kMaxBodyBytes;
      if (!tooLarge) body.append(data, qsizetype(n));
      return !tooLarge;
    });
    // A 413 already on res is answered as too large as well.
    if (tooLarge || res.status == 413) return malformed(413, "请求内容过大");
    if (!whole) return malformed(400, "请求格式错误：请求内容不完整");
    const std::string type = req.get_header_value("Content-Type");
    // An empty body passes with any content type. A non-empty one must be form-encoded; rfind at 0
    // is a prefix test, so a charset parameter may follow.
    if (!body.isEmpty() && type.rfind("application/x-www-form-urlencoded", 0) != 0)
      return malformed(415, "请求格式错误：需要表单编码 (application/x-www-form-urlencoded)");
    // Query fields go in first, then the body's; RequestFields may refuse any of them.
    for (const auto& [k, v] : req.params)
      if (auto why = RequestFields::addField(QByteArray::fromStdString(k), QByteArray::fromStdString(v), fields))
        return malformed(400, *why);
    if (auto why = RequestFields::parseForm(body, fields)) return malformed(400, *why);
    return std::nullopt;
  }

  // A form endpoint: `handler` gets the checked fields of a POST; a GET is refused.
  void route(const char* path, std::function<Reply(const Fields&)> handler) {
    const QString p = QString::fromLatin1(path);
    http.Post(path, [this, p, handler](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& content) {
      count(p);
      Fields fields;
      const std::optional<Reply> bad = readForm(req, res, content, fields);
      // Fields are recorded only for a readable form, so lastFields keeps the last good one.
      if (!bad) remember(p, fields);
      // A canned reply wins even over a malformed form.
      if (serveCanned(p, res)) return logRequest("POST", p, res.status);
      const Reply r = bad ? *bad : handler(fields);
      send(res, r);
      logRequest("POST", p, res.status);
    });
    // A GET is answered 405 unless a canned reply exists for the path.
    http.Get(path, [this, p](const httplib::Request&, httplib::Response& res) {
      count(p);
      if (serveCanned(p, res)) return logRequest("GET", p, res.status);
      send(res, malformed(405, "请求方法错误：只接受 POST"));
      logRequest("GET", p, res.status);
    });
  }

  // A route of the sign-in services' stand-ins: query fields for GET, query and form fields for
  // POST.
  void serviceRoute(const char* method, const char* path, std::function<SignInServices::Answer(const Fields&)> handler) {
    const QString p = QString::fromLatin1(path);
    // Unlike route, a malformed request is answered before canned replies are looked at. The
    // handler's Answer sets its own status, Location header and content type.
    auto answer = [this, p, method, handler](httplib::Response& res, const std::optional<Reply>& bad, const Fields& fields) {
      if (bad) {
        send(res, *bad);
        return logRequest(method, p, res.status);
      }
      remember(p, fields);
      if (serveCanned(p, res)) return logRequest(method, p, res.status);
      const SignInServices::Answer a = handler(fields);
      res.status = a.status;
      if (!a.location.isEmpty()) res.set_header("Location", a.location.toStdString());
      res.set_content(a.body.toStdString(), a.contentType.toStdString());
      logRequest(method, p, res.status);
    };
    if (QByteArray(method) == "GET") {
      http.Get(path, [this, p, answer](const httplib::Request& req, httplib::Response& res) {
        count(p);
        Fields fields;
        std::optional<Reply> bad;
        // GET takes fields only from the query, and the first refused field ends the loop.
        for (const auto& [k, v] : req.params)
          if (auto why = RequestFields::addField(QByteArray::fromStdString(k), QByteArray::fromStdString(v), fields)) {
            bad = malformed(400, *why);
            break;
          }
        answer(res, bad, fields);
      });
    } else {
      http.Post(path, [this, p, answer](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& content) {
        count(p);
        Fields fields;
        answer(res, readForm(req, res, content, fields), fields);
      });
    }
  }

  // The map is built outside the lock; only the store into lastForm holds it.
  void remember(const QString& path, const Fields& fields) {
    QVariantMap m;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) m.insert(it.key(), it.value());
    std::lock_guard lock(mutex);
    lastForm[path] = m;
  }

  void count(const QString& path) {
    std::lock_guard lock(mutex);
    ++counts[path];
  }

  void logRequest(const char* method, const QString& path, int status) {
    writeLog(QString("%1 %2 -> %3").arg(method, path).arg(status));
  }

  // ---- passwords ----

  enum class PasswordCheck { Right, Wrong, Throttled };

  // Checks a password of a user with one, counting wrong ones against the user's number; while
  // the number must wait, no password is checked at all and `waitSec` says how long. The try is
  // reserved before the costly check, so requests arriving together cannot pass the limit.
  PasswordCheck checkPassword(const DevStore::User& user, const QString& password, qint64* waitSec = nullptr) {
    qint64 wait = 0;
    const bool reserved = passwords.reserve(user.mobile, &wait);
    if (waitSec) *waitSec = wait;
    if (!reserved) {
      writeLog(QString("password tries for %1 held back %2 s").arg(mask(user.mobile)).arg(wait));
      return PasswordCheck::Throttled;
    }
    // A user without a password counts as a wrong try.
    if (user.hasPassword && store.verifyPassword(user.id, password)) {
      passwords.succeeded(user.mobile);
      return PasswordCheck::Right;
    }
    passwords.failed(user.mobile);
    return PasswordCheck::Wrong;
  }

  static QString waitMessage(qint64 waitSec) { return QString("密码错误次数过多，请%1秒后再试").arg(waitSec); }

  // ---- sessions ----

  struct SessionOutcome {
    bool ok = false;
    qint64 userId = 0;
    QString token;
    QJsonObject fields;  // login_state and session_id, or login_state, login_msg, code, msg
  };

  // The envelope's verdict: 1 the session holds; 2 it had ended but the phone credentials of
  // the envelope sign the user in again; 3 expired; 4 unknown or signed out; 5 account gone.
  SessionOutcome checkSession(const Fields& f) {
    SessionOutcome out;
    const DevStore::SessionCheck check = store.checkSession(f.value("session_id"), sessionLifetime);
    if (check.state == DevStore::SessionState::Valid) {
      out.ok = true;
      out.userId = check.userId;
      out.token = f.value("session_id");
      out.fields = {{"login_state", 1}, {"session_id", out.token}};
      return out;
    }
    // Signing in again is tried for any state but Valid and UserGone, so a deleted account never
    // comes back. A wrong password here still counts against the throttle.
    if (check.state != DevStore::SessionState::UserGone && f.contains("mobile") && f.contains("password")) {
      if (auto user = store.userByMobile(f.value("mobile"));
          user && user->hasPassword && checkPassword(*user, f.value("password")) == PasswordCheck::Right) {
        // An empty token from createSession falls through to the refusal below.
        out.token = store.createSession(user->id, sessionLifetime);
        if (!out.token.isEmpty()) {
          out.ok = true;
          out.userId = user->id;
          out.fields = {{"login_state", 2}, {"session_id", out.token}};
          return out;
        }
      }
    }
    int state = 4;
    QString msg = "登录状态无效，请重新登录";
    if (check.state == DevStore::SessionState::Expired) {
      state = 3;
      msg = "登录已过期，请重新登录";
    } else if (check.state == DevStore::SessionState::UserGone) {
      state = 5;
      msg = "账号不存在，请重新登录";
    }
    // Refusals carry the message twice, as login_msg and msg, with code 0.
    out.fields = {{"login_state", state}, {"login_msg", msg}, {"code", 0}, {"msg", msg}};
    return out;
  }

  // Session fields are inserted last, so they override body keys of the same name.
  static Reply withSession(const SessionOutcome& s, QJsonObject body) {
    for (auto it = s.fields.begin(); it != s.fields.end(); ++it) body.insert(it.key(), it.value());
    return {200, body};
  }

  static Reply refuseIn(const SessionOutcome& s, const QString& msg) { return withSession(s, refuse(msg).body); }

  // A route that needs a session: without one the envelope's verdict is the whole reply.
  void sessionRoute(const char* path, std::function<Reply(const Fields&, const SessionOutcome&)> handler) {
    route(path, [this, handler](const Fields& f) {
      const SessionOutcome s = checkSession(f);
      // When the session fails, the handler never runs, and the reply is the session fields alone
      // with status 200.
      return s.ok ? handler(f, s) : Reply{200, s.fields};
    });
  }

  // ---- endpoints ----

  Reply signedIn(qint64 userId, QJsonObject data, const QString& msg) {
    // The session goes at the top level of the reply, and data gets user_id as a string beside the
    // caller's fields.
    const QString session = store.createSession(userId, sessionLifetime);
    if (session.isEmpty()) return serverError();
    data.insert("user_id", QString::number(userId));
    return {200, QJsonObject{{"code", 1}, {"msg", msg}, {"data", data}, {"session", session}}};
  }

  Reply login(const Fields& f) {
    // A mobile field selects phone sign-in even when social fields are also present. Otherwise the
    // first of wx and sina that has an openid field is used.
    if (f.contains("mobile")) {
      const QString mobile = f.value("mobile"), password = f.value("password");
      if (!RequestFields::validMobile(mobile)) return refuse("请输入正确的手机号码");
      if (password.isEmpty()) return refuse("密码不能为空");
      const auto user = store.userByMobile(mobile);
      // Code 3 tells the client the number is not registered.
      if (!user) return refuse("该手机号尚未注册", 3);
      // A phone user without a password is refused before the throttle is touched.
      if (!user->hasPassword) return refuse("手机号或密码错误");
      qint64 wait = 0;
      switch (checkPassword(*user, password, &wait)) {
        case PasswordCheck::Throttled: return refuse(waitMessage(wait));
        case PasswordCheck::Wrong: return refuse("手机号或密码错误");
        case PasswordCheck::Right: break;
      }
      return signedIn(user->id, {{"mobile", mobile}, {"password", password}}, "登录成功");
    }
    for (const char* kind : {"wx", "sina"}) {
      const QString idKey = QString(kind) + "_openid", nameKey = QString(kind) + "_name";
      if (!f.contains(idKey)) continue;
      const QString openid = f.value(idKey), name = f.value(nameKey);
      // An openid may be at most 128 characters and a name at most 64.
      if (openid.isEmpty() || !RequestFields::saneText(openid, 128)) return refuse("账号标识无效");
      if (name.isEmpty() || !RequestFields::saneText(name, 64)) return refuse("昵称无效");
      const qint64 id = store.socialUser(kind, openid, name);
      if (!id) return serverError();
      return signedIn(id, {{idKey, openid}, {nameKey, name}}, "登录成功");
    }
    return refuse("缺少登录参数");
  }

  Reply requestCode(const Fields& f) {
    const QString mobile = f.value("mobile");
    if (!RequestFields::validMobile(mobile)) return refuse("请输入正确的手机号码");
    // is_find "1" asks for a code to reset a known number's password; anything else asks for one
    // to register a new number.
    const bool find = f.value("is_find") == "1";
    const bool known = store.userByMobile(mobile).has_value();
    if (find && !known) return refuse("该手机号尚未注册");
    if (!find && known) return refuse("该手机号已注册");
    // An empty code from issueSmsCode is answered as a server error.
    const QString code = store.issueSmsCode(mobile, find ? "forget" : "regist", opt.smsCodeLifetimeSec,
                                            opt.smsResendWindowSec);
    if (code.isEmpty()) return serverError();
    // The code is not sent anywhere: it goes to the log, and tests can read it through
    // lastSmsCode.
    writeLog(QString("SMS to %1: 【Kelvor】您的验证码是%2，%3分钟内有效。")
                 .arg(mobile, code)
                 .arg(opt.smsCodeLifetimeSec / 60));
    return {200, QJsonObject{{"code", 1}, {"msg", "验证码已发送"}}};
  }

  // Spends the SMS code when `code` is it; otherwise why not.
  std::optional<QString> smsRefusal(const QString& mobile, const QString& purpose, const QString& code) {
    switch (store.consumeSmsCode(mobile, purpose, code, opt.smsMaxAttempts, opt.smsGuessWindowSec)) {
      case DevStore::SmsVerdict::Accepted: return std::nullopt;
      case DevStore::SmsVerdict::Rejected: return QString("验证码错误或已过期");
      case DevStore::SmsVerdict::Locked:
        writeLog(QString("SMS code guesses for %1 held back").arg(mask(mobile)));
        return QString("验证码错误次数过多，请稍后再试");
    }
    return QString("验证码错误或已过期");
  }

  Reply registerUser(const Fields& f) {
    const QString mobile = f.value("mobile"), password = f.value("password");
    if (!RequestFields::validMobile(mobile)) return refuse("请输入正确的手机号码");
    if (!RequestFields::validNewPassword(password)) return refuse("请输入6～20位且不包含特殊字符的密码");
    const QString code = f.value("code").trimmed();
    // The number is checked before the code is spent, so a registered number does not use up a
    // code.
    if (store.userByMobile(mobile)) return refuse("该手机号已注册");
    if (auto why = smsRefusal(mobile, "regist", code)) return refuse(*why);
    const qint64 id = store.createPhoneUser(mobile, password);
    // A zero id from createPhoneUser is answered the same way as an already registered number.
    if (!id) return refuse("该手机号已注册");
    writeLog(QString("registered user %1 (%2)").arg(id).arg(mask(mobile)));
    return signedIn(id, {{"mobile", mobile}, {"password", password}}, "注册成功");
  }

  Reply resetPassword(const Fields& f) {
    const QString mobile = f.value("mobile"), password = f.value("password");
    if (!RequestFields::validMobile(mobile)) return refuse("请输入正确的手机号码");
    if (!RequestFields::validNewPassword(password)) return refuse("请输入6～20位且不包含特殊字符的密码");
    const QString code = f.value("code").trimmed();
    const auto user = store.userByMobile(mobile);
    if (!user) return refuse("该手机号尚未注册");
    if (auto why = smsRefusal(mobile, "forget", code)) return refuse(*why);
    if (!store.setPassword(user->id, password)) return serverError();
    // Every session of the user ends, then signedIn creates a fresh one for this sign-in.
    store.revokeUserSessions(user->id);
    return signedIn(user->id, {{"mobile", mobile}, {"password", password}}, "密码重置成功");
  }

  Reply changePassword(const Fields& f, const SessionOutcome& s) {
    const QString oldPwd = f.value("old_password"), newPwd = f.value("new_password");
    if (oldPwd.isEmpty()) return refuseIn(s, "请输入您的旧密码");
    if (!RequestFields::validNewPassword(newPwd)) return refuseIn(s, "请输入6～20位且不包含特殊字符的新密码");
    const auto user = store.userById(s.userId);
    if (!user || !user->hasPassword) return refuseIn(s, "该账号没有设置密码");
    qint64 wait = 0;
    switch (checkPassword(*user, oldPwd, &wait)) {
      case PasswordCheck::Throttled: return refuseIn(s, waitMessage(wait));
      case PasswordCheck::Wrong: return refuseIn(s, "旧密码错误");
      case PasswordCheck::Right: break;
    }
    if (!store.setPassword(user->id, newPwd)) return serverError();
    // Other devices signed in with the old password are signed out; this one carries on.
    store.revokeUserSessions(user->id);
    const Reply r = signedIn(user->id, {{"mobile", user->mobile}, {"password", newPwd}}, "密码修改成功");
    if (r.status != 200) return r;
    SessionOutcome renewed = s;
    // The envelope's session_id is replaced by the new session, since the one sent was revoked
    // above.
    renewed.fields.insert("session_id", r.body.value("session"));
    return withSession(renewed, r.body);
  }

  Reply logout(const Fields& f) {
    // No session check: the named session is revoked if it exists, refused otherwise.
    if (store.revokeSession(f.value("session_id"))) return {200, QJsonObject{{"code", 1}, {"msg", "已退出登录"}}};
    return refuse("登录状态无效");
  }

  Reply sceneCatalogue(const Fields& f, const SessionOutcome& s) {
    const QString type = f.value("device_type"), version = f.value("device_version");
    if (type.isEmpty() || version.isEmpty()) return refuseIn(s, "缺少参数 device_type 或 device_version");
    QJsonArray data;
    for (const QVariantMap& r : store.scenes(type, version)) data.append(QJsonObject::fromVariantMap(r));
    return withSession(s, {{"code", 1}, {"msg", "获取成功"}, {"data", data}});
  }

  // Anyone may ask (the app asks without a session), so how often is what is limited.
  Reply uploadTokens(const Fields&) {
    const qint64 t = store.now();
    bool tooMany = false;
    {
      std::lock_guard lock(mutex);
      while (!tokensHandedOut.empty() && tokensHandedOut.front() <= t - 60) tokensHandedOut.pop_front();
      // A limit of 0 or less turns the limit off.
      tooMany = opt.uploadTokensPerMinute > 0 && qsizetype(tokensHandedOut.size()) >= opt.uploadTokensPerMinute;
      if (!tooMany) tokensHandedOut.push_back(t);
    }
    if (tooMany) {
      writeLog("upload tokens held back: too many asked for this minute");
      return refuse("上传凭证申请过于频繁，请稍后再试");
    }
    // Each kind gets its own token, stored with the same expiry.
    const QString img = PasswordHasher::randomToken(20);
    const QString video = PasswordHasher::randomToken(20);
    store.storeUploadToken(img, "img", t + kUploadTokenLifetimeSec);
    store.storeUploadToken(video, "video", t + kUploadTokenLifetimeSec);
    return {200, QJsonObject{{"code", 1}, {"img_token", img}, {"video_token", video}}};
  }

  Reply reportUpload(const Fields& f, const SessionOutcome& s, const QString& kind) {
    // Only the bare file name is kept: a scheme, host or folder from the client means nothing here.
    const QString name = RequestFields::safeBaseName(f.value(kind));
    if (name.isEmpty()) return refuseIn(s, "文件名无效");
    if (!store.addMedia(s.userId, kind, name, store.now())) return serverError();
    return withSession(s, {{"code", 1}, {"msg", "上传成功"}});
  }

  Reply mediaList(const Fields& f, const SessionOutcome& s, const QString& kind) {
    // update_time defaults to "0"; a value wholeNumber cannot read is refused.
    const auto since = RequestFields::wholeNumber(f.value("update_time", "0"));
    if (!since) return refuseIn(s, "update_time 无效");
    QJsonArray data;
    for (const QVariantMap& m : store.media(s.userId, kind, *since)) data.append(QJsonObject::fromVariantMap(m));
    return withSession(s, {{"code", 1}, {"msg", "获取成功"}, {"data", data}});
  }

  // ---- pictures ----

  enum class Lookup { Found, Absent, Refused };

  // Where `rel` under the folder's "upload/" really is, links followed: empty when the file is
  // absent, `refused` set when it is there but resolves outside the folder.
  static QString confined(const QString& root, const QString& rel, bool* refused) {
    const QFileInfo info(QDir(root).absoluteFilePath("upload/" + rel));
    *refused = false;
    // A dangling link is not treated as absent: its canonical path is empty, so it is refused.
    if (!info.exists() && !info.isSymLink()) return QString();
    const QString real = info.canonicalFilePath();
    // The trailing slash stops a sibling such as /data2 from passing the prefix test for root
    // /data.
    const QString inside = QDir(root).canonicalPath() + '/';
    *refused = real.isEmpty() || !real.startsWith(inside) || !info.isFile();
    return *refused ? QString() : real;
  }

  // A picture from the data folder, else one shipped with the catalogue.
  Lookup storedPicture(const QString& rel, QByteArray* bytes) {
    // A refusal in the data folder ends the lookup without trying the catalogue folder.
    for (const QString& root : {opt.dataDir, opt.catalogueDir}) {
      if (root.isEmpty()) continue;
      bool refused = false;
      const QString real = confined(root, rel, &refused);
      if (refused) {
        writeLog("refused /upload/" + rel + ": it leads out of " + root);
        return Lookup::Refused;
      }
      QFile f(real);
      // A file inside the folder that cannot be opened falls through to the next root.
      if (!real.isEmpty() && f.open(QIODevice::ReadOnly)) {
        *bytes = f.readAll();
        return Lookup::Found;
      }
    }
    return Lookup::Absent;
  }

  // Keeps a drawn default in the data folder, so later requests read the same bytes; never
  // through a link that leads out of it.
  void keepDrawn(const QString& rel, const QByteArray& bytes) {
    const QString file = QDir(opt.dataDir).absoluteFilePath("upload/" + rel);
    const QString folder = QFileInfo(file).absolutePath();
    const QString inside = QDir(opt.dataDir).canonicalPath() + '/';
    // Folders are made only below one that is really inside.
    QString existing = folder;
    while (!QFileInfo::exists(existing)) existing = QFileInfo(existing).absolutePath();
    if (!(QDir(existing).canonicalPath() + '/').startsWith(inside) || !QDir().mkpath(folder)) return;
    const QString real = QDir(folder).canonicalPath() + '/';
    // The check is repeated after mkpath, since the new folder is only now resolvable.
    if (!real.startsWith(inside)) return;
    QSaveFile out(real + QFileInfo(file).fileName());
    // QSaveFile writes to a temporary file and commit replaces the target in one step. A short
    // write skips the commit.
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size()) out.commit();
  }

  void servePicture(const httplib::Request& req, httplib::Response& res) {
    const QString rel = QString::fromStdString(req.matches[1].str());
    const QString path = "/upload/" + rel;
    count(path);
    if (serveCanned(path, res)) return logRequest("GET", path, res.status);
    // Segments of letters, digits, _ and -, joined by single slashes and ending in .png, .jpg or
    // .jpeg: "a/b.png" passes, "../b.png" and "a//b.png" do not. A failing path is refused with
    // 404 and no default is drawn.
    static const QRegularExpression safe("^[A-Za-z0-9_\\-]+(/[A-Za-z0-9_\\-]+)*\\.(png|jpg|jpeg)$");
    QByteArray bytes;
    const Lookup found = safe.match(rel).hasMatch() ? storedPicture(rel, &bytes) : Lookup::Refused;
    if (found == Lookup::Absent) {
      // A default is drawn only for an absent picture, not a refused one.
      bytes = SceneCatalogue::defaultPicture(rel);
      if (!bytes.isEmpty()) keepDrawn(rel, bytes);
    }
    if (bytes.isEmpty()) {
      send(res, malformed(404, "文件不存在"));
    } else {
      res.status = 200;
      // .jpg and .jpeg are both sent as image/jpeg.
      res.set_content(bytes.toStdString(), rel.endsWith(".png") ? "image/png" : "image/jpeg");
    }
    logRequest("GET", path, res.status);
  }

  void setUpRoutes() {
    route("/app/user/login", [this](const Fields& f) { return login(f); });
    route("/app/user/mobile", [this](const Fields& f) { return requestCode(f); });
    route("/app/user/regist", [this](const Fields& f) { return registerUser(f); });
    route("/app/user/forget", [this](const Fields& f) { return resetPassword(f); });
    sessionRoute("/app/user/setPwd", [this](const Fields& f, const SessionOutcome& s) { return changePassword(f, s); });
    route("/app/user/logout", [this](const Fields& f) { return logout(f); });
    sessionRoute("/app/mirror/ios_light", [this](const Fields& f, const SessionOutcome& s) { return sceneCatalogue(f, s); });
    route("/uptoken.php", [this](const Fields& f) { return uploadTokens(f); });
    sessionRoute("/app/mirror/upload_mirror_img", [this](const Fields& f, const SessionOutcome& s) { return reportUpload(f, s, "img"); });
    sessionRoute("/app/mirror/upload_mirror_video", [this](const Fields& f, const SessionOutcome& s) { return reportUpload(f, s, "video"); });
    sessionRoute("/app/mirror/mirror_img", [this](const Fields& f, const SessionOutcome& s) { return mediaList(f, s, "img"); });
    sessionRoute("/app/mirror/mirror_video", [this](const Fields& f, const SessionOutcome& s) { return mediaList(f, s, "video"); });
    using Answer = SignInServices::Answer;
    serviceRoute("GET", "/sns/oauth2/access_token", [this](const Fields& f) -> Answer { return services.weChatAccessToken(f); });
    serviceRoute("GET", "/sns/userinfo", [this](const Fields& f) -> Answer { return services.weChatUserInfo(f); });
    serviceRoute("GET", "/oauth2/authorize", [this](const Fields& f) -> Answer { return services.weiboAuthorizePage(f); });
    serviceRoute("POST", "/oauth2/authorize", [this](const Fields& f) -> Answer { return services.weiboAuthorize(f); });
    serviceRoute("POST", "/oauth2/access_token", [this](const Fields& f) -> Answer { return services.weiboAccessToken(f); });
    serviceRoute("GET", "/2/users/show.json", [this](const Fields& f) -> Answer { return services.weiboUserShow(f); });
    // The greedy pattern takes nested paths; servePicture decides what is allowed.
    http.Get(R"(/upload/(.+))", [this](const httplib::Request& req, httplib::Response& res) { servePicture(req, res); });
    http.set_payload_max_length(kMaxBodyBytes);
    // One request per connection, as before; the server still bounds any it is given.
    http.set_keep_alive_max_count(1);
    // Anything unrouted, and httplib's own refusals (oversized bodies...), get a JSON reason.
    http.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
      // Replies that already have a body keep it; only empty ones get a JSON reason.
      if (!res.body.empty()) return;
      const QString msg = res.status == 413 ? "请求内容过大" : res.status == 404 ? "接口不存在" : "请求错误";
      send(res, malformed(res.status, msg));
      logRequest(req.method.c_str(), QString::fromStdString(req.path), res.status);
    });
  }

  // A catalogue file (data folder first, then the catalogue folder) is the whole catalogue;
  // without one, an empty catalogue gets the two default scenes.
  bool seedCatalogue(QString* error) {
    QString file = QDir(opt.dataDir).absoluteFilePath("catalogue.json");
    if (!QFile::exists(file) && !opt.catalogueDir.isEmpty())
      file = QDir(opt.catalogueDir).absoluteFilePath("catalogue.json");
    if (QFile::exists(file)) {
      QString why;
      // Any message from loadFile fails the start, even when records were read.
      const auto records = SceneCatalogue::loadFile(file, &why);
      if (!why.isEmpty()) {
        if (error) *error = why;
        return false;
      }
      // Loading a file replaces every scene, including ones added with addScene before this start.
      store.clearScenes();
      for (const auto& r : records) store.upsertScene(r);
      writeLog(QString("catalogue: %1 scenes from %2").arg(records.size()).arg(file));
    } else if (opt.seedDefaultCatalogue && store.sceneCount() == 0) {
      for (const auto& r : SceneCatalogue::defaultScenes()) store.upsertScene(r);
    }
    return true;
  }
};

DevServer::DevServer(Options options) : d(std::make_unique<Impl>(std::move(options))) {}

DevServer::~DevServer() { stop(); }

bool DevServer::start(QString* error) {
  if (d->running) return true;
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (d->opt.dataDir.isEmpty()) return fail("no data folder given");
  if (!QDir().mkpath(d->opt.dataDir)) return fail("cannot create " + d->opt.dataDir);
  QString why;
  // The database is opened only on the first start; a restart reuses it.
  if (d->store.path().isEmpty() && !d->store.open(QDir(d->opt.dataDir).absoluteFilePath("devserver.db"), &why))
    return fail(why);
  if (!d->seedCatalogue(&why)) return fail(why);
  if (!d->routed) {
    d->setUpRoutes();
    d->routed = true;
  }
  const std::string host = d->opt.host.toStdString();
  int port = d->opt.port;
  if (port > 0) {
    if (!d->http.bind_to_port(host, port)) return fail(QString("cannot listen on %1:%2").arg(d->opt.host).arg(port));
  } else {
    port = d->http.bind_to_any_port(host);
    if (port <= 0) return fail("cannot listen on " + d->opt.host);
  }
  d->port = port;
  {
    std::lock_guard lock(d->mutex);
    d->stopping = false;
  }
  d->running = true;
  d->http.prepare();
  d->thread = std::thread([impl = d.get()] { impl->http.listen_after_bind(); });
  // httplib ignores stop() until its loop runs; wait for that so a quick stop cannot hang.
  for (int i = 0; i < 2000 && !d->http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The cloud server is created once, on its own configured port, and restarted with this one.
  if (!d->cloud) {
    CloudStandIn::Options c;
    c.dataDir = d->opt.dataDir;
    c.host = d->opt.host;
    c.port = d->opt.cloudPort;
    c.quotaBytes = d->opt.cloudQuotaBytes;
    c.tokenValid = [impl = d.get()](const QString& token, const QString& kind) {
      return impl->store.uploadTokenValid(token, kind);
    };
    d->cloud = std::make_unique<CloudStandIn>(c);
  }
  // When the cloud server cannot start, this server is stopped again and start fails.
  if (!d->cloud->start(&why)) {
    stop();
    return fail(why);
  }
  d->writeLog(QString("listening on %1, cloud stores on %2, data in %3").arg(url(), cloudUrl(), d->opt.dataDir));
  return true;
}

void DevServer::stop() {
  // The cloud server is stopped even when this server is not running.
  if (d->cloud) d->cloud->stop();
  if (!d->running) return;
  {
    std::lock_guard lock(d->mutex);
    // stopping is set under the mutex before the notify, so a pause about to wait still sees it.
    d->stopping = true;
  }
  d->pauseEnds.notify_all();
  d->http.shutdown();
  if (d->thread.joinable()) d->thread.join();
  d->running = false;
}

bool DevServer::isRunning() const { return d->running; }
CloudStandIn& DevServer::cloud() { return *d->cloud; }
QString DevServer::cloudUrl() const { return d->cloud ? d->cloud->url() : QString(); }
int DevServer::port() const { return d->port; }
QString DevServer::url() const { return QString("http://%1:%2").arg(d->opt.host).arg(int(d->port)); }
QString DevServer::databasePath() const { return d->store.path(); }
QString DevServer::dataDir() const { return d->opt.dataDir; }

qint64 DevServer::addUser(const QString& mobile, const QString& password) {
  // Returns 0 until start has opened the database.
  if (d->store.path().isEmpty()) return 0;
  return d->store.createPhoneUser(mobile, password);
}

qint64 DevServer::addSocialUser(const QString& kind, const QString& openid, const QString& name) {
  // Only "wx" and "sina" are accepted; anything else returns 0.
  if (d->store.path().isEmpty() || (kind != "wx" && kind != "sina")) return 0;
  return d->store.socialUser(kind, openid, name);
}

bool DevServer::deleteUser(qint64 userId) { return d->store.deleteUser(userId); }

QString DevServer::createSession(qint64 userId) { return d->store.createSession(userId, d->sessionLifetime); }

void DevServer::expireSessions() { d->store.expireAllSessions(); }

// Applies to sessions checked and created from now on.
void DevServer::setSessionLifetimeSec(qint64 seconds) { d->sessionLifetime = seconds; }

int DevServer::userCount() const { return d->store.userCount(); }

QString DevServer::issueWeChatCode(const QString& openid, const QString& nickname) {
  return d->services.issueWeChatCode(openid, nickname);
}

QString DevServer::lastSmsCode(const QString& mobile) const { return d->store.lastSmsCode(mobile); }

bool DevServer::addMedia(qint64 userId, const QString& kind, const QString& path) {
  return d->store.addMedia(userId, kind, path, d->store.now());
}

int DevServer::mediaCount(qint64 userId, const QString& kind) const { return int(d->store.media(userId, kind, -1).size()); }

bool DevServer::addScene(const QVariantMap& record) { return d->store.upsertScene(record); }

void DevServer::clearScenes() { d->store.clearScenes(); }

// Takes effect for the next request to that exact path, /upload/ paths included.
void DevServer::setCannedReply(const QString& path, const CannedReply& reply) {
  std::lock_guard lock(d->mutex);
  d->canned[path] = reply;
}

void DevServer::releaseDelayedReplies() {
  {
    std::lock_guard lock(d->mutex);
    // Bumping releases ends every pause already waiting. Zeroing delayMs means replies looked up
    // later are not delayed either, until setCannedReply sets a delay again.
    ++d->releases;
    for (auto& [path, reply] : d->canned) reply.delayMs = 0;
  }
  d->pauseEnds.notify_all();
}

void DevServer::clearCannedReplies() {
  std::lock_guard lock(d->mutex);
  d->canned.clear();
}

QStringList DevServer::logLines() const {
  std::lock_guard lock(d->mutex);
  // A copy of the lines, so the caller may read them while requests go on logging.
  return d->log;
}

int DevServer::requestCount(const QString& path) const {
  std::lock_guard lock(d->mutex);
  return d->counts.value(path);
}

QVariantMap DevServer::lastFields(const QString& path) const {
  std::lock_guard lock(d->mutex);
  return d->lastForm.value(path);
}

}  // namespace devserver
