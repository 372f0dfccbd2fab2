#pragma once

#include "platform/sqlite/SqliteDatabase.h"
#include "platform/sqlite/SqliteStatement.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace devserver {

// The server's data in one SQLite file: accounts (passwords as salted hashes only), sessions
// (stored as hashes of their tokens), SMS codes, the scene catalogue, media records and upload
// tokens. Every method is safe to call from any thread; writes that belong together run in one
// transaction, so a crash or a failed statement never leaves half an account behind.
class DevStore {
public:
  struct User {
    qint64 id = 0;
    QString mobile, wxOpenid, wxName, sinaOpenid, sinaName;
    bool hasPassword = false;
  };
  enum class SessionState { Valid, Expired, Unknown, Revoked, UserGone };
  struct SessionCheck {
    SessionState state = SessionState::Unknown;
    qint64 userId = 0;
  };

  enum class SmsVerdict { Accepted, Rejected, Locked };

  // `clock` gives the time in seconds since the epoch; the system's when empty.
  explicit DevStore(int kdfIterations, std::function<qint64()> clock = {});
  DevStore(const DevStore&) = delete;
  DevStore& operator=(const DevStore&) = delete;

  bool open(const QString& path, QString* error);
  QString path() const { return m_path; }

  // Accounts. createPhoneUser gives the new id, or 0 when the number is taken or on failure.
  qint64 createPhoneUser(const QString& mobile, const QString& password);
  std::optional<User> userById(qint64 id);
  std::optional<User> userByMobile(const QString& mobile);
  bool verifyPassword(qint64 userId, const QString& password);
  bool setPassword(qint64 userId, const QString& password);
  // Signs in a WeChat ("wx") or Weibo ("sina") account, making it on first use.
  qint64 socialUser(const QString& kind, const QString& openid, const QString& name);
  bool deleteUser(qint64 id);
  int userCount();

  // Sessions: opaque random tokens; only their SHA-256 is kept.
  QString createSession(qint64 userId, qint64 lifetimeSec);
  // A valid session's life is extended by `lifetimeSec` from now.
  SessionCheck checkSession(const QString& token, qint64 lifetimeSec);
  bool revokeSession(const QString& token);
  void revokeUserSessions(qint64 userId);
  void expireAllSessions();

  // SMS codes per number and purpose ("regist" / "forget"). Asking again within
  // `resendWindowSec` gives the same code, its wrong tries still counted.
  QString issueSmsCode(const QString& mobile, const QString& purpose, qint64 lifetimeSec, qint64 resendWindowSec);
  // A number gets `maxWrong` wrong guesses per `windowSec`, whatever codes it was sent; past
  // that every guess is Locked, the right one too, until the window ends. A right guess spends
  // the code.
  // The code is compared as the text sent, so a leading zero counts.
  SmsVerdict consumeSmsCode(const QString& mobile, const QString& purpose, const QString& code, int maxWrong,
                            qint64 windowSec);
  QString lastSmsCode(const QString& mobile);

  // Scene catalogue: records of texts keyed by the catalogue's field names, one per name.
  QList<QVariantMap> scenes(const QString& deviceType, const QString& deviceVersion);
  bool upsertScene(const QVariantMap& record);
  void clearScenes();
  int sceneCount();

  // Media reports of uploads and the lists of a user's media newer than a time.
  bool addMedia(qint64 userId, const QString& kind, const QString& path, qint64 updateTime);
  QList<QVariantMap> media(qint64 userId, const QString& kind, qint64 since);
  // Keeps a new upload token; the expired ones are forgotten.
  void storeUploadToken(const QString& token, const QString& kind, qint64 expiresAt);
  // Whether `token` was issued for `kind` and has not expired.
  bool uploadTokenValid(const QString& token, const QString& kind);

  qint64 now() const;
  static QStringList sceneFields();

private:
  // A prepared statement with its values bound, or nothing when it cannot run.
  std::unique_ptr<platform::SqliteStatement> bound(const QString& sql, const QVariantList& values = {});
  std::optional<User> userWhere(const QString& column, const QVariant& value);

  std::mutex m_mutex;  // one caller at a time on the connection; no method locks twice
  platform::SqliteDatabase m_db;
  QString m_path;
  int m_kdfIterations;
  std::function<qint64()> m_clock;
};

}  // namespace devserver
