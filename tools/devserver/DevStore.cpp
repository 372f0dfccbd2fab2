#include "devserver/DevStore.h"

#include "devserver/PasswordHasher.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <sqlite3.h>

namespace devserver {

namespace {

// One prepared statement; values are always bound, never formatted into the text.
class Stmt {
public:
  Stmt(sqlite3* db, const char* sql) {
    if (db) sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr);
  }
  ~Stmt() { sqlite3_finalize(m_st); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  explicit operator bool() const { return m_st != nullptr; }

  Stmt& bind(int i, const QVariant& v) {
    if (!m_st) return *this;
    switch (v.typeId()) {
      case QMetaType::UnknownType:
      case QMetaType::Nullptr:
        sqlite3_bind_null(m_st, i);
        break;
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::UInt:
      case QMetaType::Bool:
        sqlite3_bind_int64(m_st, i, v.toLongLong());
        break;
      case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(m_st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
      }
      default: {
        if (v.isNull()) {
          sqlite3_bind_null(m_st, i);
          break;
        }
        const QByteArray u = v.toString().toUtf8();
        sqlite3_bind_text(m_st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
      }
    }
    return *this;
  }
  bool row() { return m_st && sqlite3_step(m_st) == SQLITE_ROW; }
  bool run() { return m_st && sqlite3_step(m_st) == SQLITE_DONE; }
  QString text(int c) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_st, c));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(m_st, c)) : QString();
  }
  qint64 int64(int c) const { return sqlite3_column_int64(m_st, c); }
  QByteArray blob(int c) const {
    const void* b = sqlite3_column_blob(m_st, c);
    return b ? QByteArray(static_cast<const char*>(b), sqlite3_column_bytes(m_st, c)) : QByteArray();
  }

private:
  sqlite3_stmt* m_st = nullptr;
};

// BEGIN IMMEDIATE … COMMIT, rolled back unless committed.
class Transaction {
public:
  explicit Transaction(sqlite3* db) : m_db(db) {
    m_open = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~Transaction() {
    if (m_open) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool ok() const { return m_open; }
  bool commit() {
    if (!m_open) return false;
    m_open = false;
    return sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }

private:
  sqlite3* m_db;
  bool m_open = false;
};

QString tokenHash(const QString& token) {
  return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  mobile TEXT UNIQUE,
  wx_openid TEXT UNIQUE, wx_name TEXT,
  sina_openid TEXT UNIQUE, sina_name TEXT,
  pwd_salt BLOB, pwd_key BLOB, pwd_iterations INTEGER,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS sms_codes (
  mobile TEXT NOT NULL, purpose TEXT NOT NULL, code TEXT NOT NULL,
  sent_at INTEGER NOT NULL, expires_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,
  seq INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (mobile, purpose));
CREATE TABLE IF NOT EXISTS scenes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  light_name TEXT UNIQUE NOT NULL,
  device_type TEXT, device_version TEXT,
  record TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS media (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL, kind TEXT NOT NULL, path TEXT NOT NULL, update_time INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS upload_tokens (
  token_hash TEXT PRIMARY KEY, kind TEXT NOT NULL, expires_at INTEGER NOT NULL);
)sql";

}  // namespace

DevStore::DevStore(int kdfIterations) : m_kdfIterations(kdfIterations) {}

DevStore::~DevStore() {
  std::lock_guard lock(m_mutex);
  if (m_db) sqlite3_close(m_db);
}

qint64 DevStore::now() { return QDateTime::currentSecsSinceEpoch(); }

QStringList DevStore::sceneFields() {
  return {"light_name",     "light_source",    "source_color",     "index_color",  "light_summary",
          "summary_color",  "light_code",      "device_type",      "device_version", "summary_img_path",
          "nav_img_path",   "bottom_img_path", "middle_img",       "background_img", "left_img1",
          "left_img2",      "left_img3",       "left_img4",        "left_img5",    "right_img1",
          "right_img2",     "right_img3",      "right_img4",       "right_img5"};
}

bool DevStore::exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool DevStore::open(const QString& path, QString* error) {
  std::lock_guard lock(m_mutex);
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    if (error) *error = QString("cannot open %1: %2").arg(path, m_db ? sqlite3_errmsg(m_db) : "out of memory");
    if (m_db) sqlite3_close(m_db);
    m_db = nullptr;
    return false;
  }
  m_path = path;
  sqlite3_busy_timeout(m_db, 5000);
  // Every committed account is on disk before the reply goes out.
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=FULL");
  if (!exec(kSchema)) {
    if (error) *error = QString("cannot create tables: %1").arg(sqlite3_errmsg(m_db));
    return false;
  }
  return true;
}

qint64 DevStore::createPhoneUser(const QString& mobile, const QString& password) {
  const PasswordHasher::Hash h = PasswordHasher::hash(password, m_kdfIterations);  // slow; outside the lock
  std::lock_guard lock(m_mutex);
  Transaction tx(m_db);
  if (!tx.ok()) return 0;
  Stmt st(m_db,
          "INSERT INTO users (mobile, pwd_salt, pwd_key, pwd_iterations, created_at) VALUES (?, ?, ?, ?, ?)");
  if (!st.bind(1, mobile).bind(2, h.salt).bind(3, h.key).bind(4, h.iterations).bind(5, now()).run()) return 0;
  const qint64 id = sqlite3_last_insert_rowid(m_db);
  return tx.commit() ? id : 0;
}

std::optional<DevStore::User> DevStore::userWhere(const char* where, const QVariant& value) {
  std::lock_guard lock(m_mutex);
  const QByteArray sql = QByteArray("SELECT id, mobile, wx_openid, wx_name, sina_openid, sina_name, pwd_key IS NOT NULL "
                                    "FROM users WHERE ") + where + " = ?";
  Stmt st(m_db, sql.constData());
  if (!st.bind(1, value).row()) return std::nullopt;
  User u;
  u.id = st.int64(0);
  u.mobile = st.text(1);
  u.wxOpenid = st.text(2);
  u.wxName = st.text(3);
  u.sinaOpenid = st.text(4);
  u.sinaName = st.text(5);
  u.hasPassword = st.int64(6) != 0;
  return u;
}

std::optional<DevStore::User> DevStore::userById(qint64 id) { return userWhere("id", id); }

std::optional<DevStore::User> DevStore::userByMobile(const QString& mobile) { return userWhere("mobile", mobile); }

bool DevStore::verifyPassword(qint64 userId, const QString& password) {
  PasswordHasher::Hash stored;
  {
    std::lock_guard lock(m_mutex);
    Stmt st(m_db, "SELECT pwd_salt, pwd_key, pwd_iterations FROM users WHERE id = ?");
    if (!st.bind(1, userId).row()) return false;
    stored.salt = st.blob(0);
    stored.key = st.blob(1);
    stored.iterations = int(st.int64(2));
  }
  return PasswordHasher::verify(password, stored);
}

bool DevStore::setPassword(qint64 userId, const QString& password) {
  const PasswordHasher::Hash h = PasswordHasher::hash(password, m_kdfIterations);
  std::lock_guard lock(m_mutex);
  Stmt st(m_db, "UPDATE users SET pwd_salt = ?, pwd_key = ?, pwd_iterations = ? WHERE id = ?");
  return st.bind(1, h.salt).bind(2, h.key).bind(3, h.iterations).bind(4, userId).run() && sqlite3_changes(m_db) == 1;
}

qint64 DevStore::socialUser(const QString& kind, const QString& openid, const QString& name) {
  const bool wx = kind == "wx";
  std::lock_guard lock(m_mutex);
  Transaction tx(m_db);
  if (!tx.ok()) return 0;
  qint64 id = 0;
  {
    Stmt find(m_db, wx ? "SELECT id FROM users WHERE wx_openid = ?" : "SELECT id FROM users WHERE sina_openid = ?");
    if (find.bind(1, openid).row()) id = find.int64(0);
  }
  if (id) {
    Stmt upd(m_db, wx ? "UPDATE users SET wx_name = ? WHERE id = ?" : "UPDATE users SET sina_name = ? WHERE id = ?");
    if (!upd.bind(1, name).bind(2, id).run()) return 0;
  } else {
    Stmt ins(m_db, wx ? "INSERT INTO users (wx_openid, wx_name, created_at) VALUES (?, ?, ?)"
                      : "INSERT INTO users (sina_openid, sina_name, created_at) VALUES (?, ?, ?)");
    if (!ins.bind(1, openid).bind(2, name).bind(3, now()).run()) return 0;
    id = sqlite3_last_insert_rowid(m_db);
  }
  return tx.commit() ? id : 0;
}

bool DevStore::deleteUser(qint64 id) {
  std::lock_guard lock(m_mutex);
  Stmt st(m_db, "DELETE FROM users WHERE id = ?");
  return st.bind(1, id).run() && sqlite3_changes(m_db) == 1;
}

int DevStore::userCount() {
  std::lock_guard lock(m_mutex);
  Stmt st(m_db, "SELECT COUNT(*) FROM users");
  return st.row() ? int(st.int64(0)) : 0;
}

QString DevStore::createSession(qint64 userId, qint64 lifetimeSec) {
  const QString token = QString::fromLatin1(PasswordHasher::randomBytes(24).toHex());
  std::lock_guard lock(m_mutex);
  Stmt st(m_db, "INSERT INTO sessions (token_hash, user_id, expires_at) VALUES (?, ?, ?)");
  if (!st.bind(1, tokenHash(token)).bind(2, userId).bind(3, now() + lifetimeSec).run()) return QString();
  return token;
}

DevStore::SessionCheck DevStore::checkSession(const QString& token, qint64 lifetimeSec) {
  SessionCheck c;
  if (token.isEmpty()) return c;
  std::lock_guard lock(m_mutex);
  Stmt st(m_db,
          "SELECT s.user_id, s.expires_at, s.revoked, u.id FROM sessions s LEFT JOIN users u ON u.id = s.user_id "
          "WHERE s.token_hash = ?");
  if (!st.bind(1, tokenHash(token)).row()) return c;
  c.userId = st.int64(0);
  if (st.int64(2)) {
    c.state = SessionState::Revoked;
  } else if (st.int64(3) == 0) {
    c.state = SessionState::UserGone;
  } else if (st.int64(1) <= now()) {
    c.state = SessionState::Expired;
  } else {
    c.state = SessionState::Valid;
    Stmt ext(m_db, "UPDATE sessions SET expires_at = ? WHERE token_hash = ?");
    ext.bind(1, now() + lifetimeSec).bind(2, tokenHash(token)).run();
  }
  return c;
}

bool DevStore::revokeSession(const QString& token) {
  std::lock_guard lock(m_mutex);
  Stmt st(m_db, "UPDATE sessions SET revoked = 1 WHERE token_hash = ? AND revoked = 0");
  return st.bind(1, tokenHash(token)).run() && sqlite3_changes(m_db) == 1;
}

void DevStore::revokeUserSessions(qint64 userId) {
  std::lock_guard lock(m_mutex);
  Stmt st(m_db, "UPDATE sessions SET revoked = 1 WHERE user_id = ?");
  st.bind(1, userId).run();
}

void DevStore::expireAllSessions() {
  std::lock_guard lock(m_mutex);
  exec("UPDATE sessions SET expires_at = 0");
}

QString DevStore::issueSmsCode(const QString& mobile, const QString& purpose, qint64 lifetimeSec,
                               qint64 resendWindowSec) {
  std::lock_guard lock(m_mutex);
  const qint64 t = now();
  {
    Stmt cur(m_db, "SELECT code, sent_at, expires_at, attempts FROM sms_codes WHERE mobile = ? AND purpose = ?");
    if (cur.bind(1, mobile).bind(2, purpose).row() && cur.int64(1) + resendWindowSec > t && cur.int64(2) > t &&
        cur.int64(3) == 0)
      return cur.text(0);
  }
  // Six digits without a leading zero: the app reads the typed code as a number.
  const QString code = QString::number(100000 + QRandomGenerator::system()->bounded(900000));
  Stmt st(m_db,
          "INSERT INTO sms_codes (mobile, purpose, code, sent_at, expires_at, attempts, seq) VALUES (?, ?, ?, ?, ?, 0, "
          "(SELECT COALESCE(MAX(seq), 0) + 1 FROM sms_codes)) ON CONFLICT (mobile, purpose) DO UPDATE SET "
          "code = excluded.code, sent_at = excluded.sent_at, expires_at = excluded.expires_at, attempts = 0, "
          "seq = excluded.seq");
  if (!st.bind(1, mobile).bind(2, purpose).bind(3, code).bind(4, t).bind(5, t + lifetimeSec).run()) return QString();
  return code;
}

bool DevStore::consumeSmsCode(const QString& mobile, const QString& purpose, qint64 code, int maxAttempts) {
  std::lock_guard lock(m_mutex);
  Stmt cur(m_db, "SELECT code, expires_at, attempts FROM sms_codes WHERE mobile = ? AND purpose = ?");
  if (!cur.bind(1, mobile).bind(2, purpose).row()) return false;
  const bool live = cur.int64(1) > now() && cur.int64(2) < maxAttempts;
  if (live && cur.text(0).toLongLong() == code) {
    Stmt del(m_db, "DELETE FROM sms_codes WHERE mobile = ? AND purpose = ?");
    del.bind(1, mobile).bind(2, purpose).run();
    return true;
  }
  Stmt miss(m_db, "UPDATE sms_codes SET attempts = attempts + 1 WHERE mobile = ? AND purpose = ?");
  miss.bind(1, mobile).bind(2, purpose).run();
  return false;
}

QString DevStore::lastSmsCode(const QString& mobile) {
  std::lock_guard lock(m_mutex);
  Stmt st(m_db, "SELECT code FROM sms_codes WHERE mobile = ? ORDER BY seq DESC LIMIT 1");
  return st.bind(1, mobile).row() ? st.text(0) : QString();
}

QList<QVariantMap> DevStore::scenes(const QString& deviceType, const QString& deviceVersion) {
  std::lock_guard lock(m_mutex);
  Stmt st(m_db,
          "SELECT record FROM scenes WHERE (device_type = ? OR IFNULL(device_type, '') = '') AND "
          "(device_version = ? OR IFNULL(device_version, '') = '') ORDER BY id");
  st.bind(1, deviceType).bind(2, deviceVersion);
  QList<QVariantMap> out;
  while (st.row()) out.append(QJsonDocument::fromJson(st.text(0).toUtf8()).object().toVariantMap());
  return out;
}

bool DevStore::upsertScene(const QVariantMap& record) {
  const QString name = record.value("light_name").toString();
  if (name.trimmed().isEmpty()) return false;
  QJsonObject clean;
  for (const QString& f : sceneFields())
    if (record.contains(f)) clean.insert(f, record.value(f).toString());
  const QString json = QString::fromUtf8(QJsonDocument(clean).toJson(QJsonDocument::Compact));
  std::lock_guard lock(m_mutex);
  Stmt st(m_db,
          "INSERT INTO scenes (light_name, device_type, device_version, record) VALUES (?, ?, ?, ?) "
          "ON CONFLICT (light_name) DO UPDATE SET device_type = excluded.device_type, "
          "device_version = excluded.device_version, record = excluded.record");
  return st.bind(1, name)
      .bind(2, record.value("device_type").toString())
      .bind(3, record.value("device_version").toString())
      .bind(4, json)
      .run();
}

void DevStore::clearScenes() {
  std::lock_guard lock(m_mutex);
  exec("DELETE FROM scenes");
}

int DevStore::sceneCount() {
  std::lock_guard lock(m_mutex);
  Stmt st(m_db, "SELECT COUNT(*) FROM scenes");
  return st.row() ? int(st.int64(0)) : 0;
}

bool DevStore::addMedia(qint64 userId, const QString& kind, const QString& path, qint64 updateTime) {
  std::lock_guard lock(m_mutex);
  Stmt st(m_db, "INSERT INTO media (user_id, kind, path, update_time) VALUES (?, ?, ?, ?)");
  return st.bind(1, userId).bind(2, kind).bind(3, path).bind(4, updateTime).run();
}

QList<QVariantMap> DevStore::media(qint64 userId, const QString& kind, qint64 since) {
  std::lock_guard lock(m_mutex);
  Stmt st(m_db, "SELECT path, update_time FROM media WHERE user_id = ? AND kind = ? AND update_time > ? ORDER BY id");
  st.bind(1, userId).bind(2, kind).bind(3, since);
  QList<QVariantMap> out;
  const QString key = kind == "img" ? "img_path" : "video_path";
  while (st.row()) out.append({{key, st.text(0)}, {"update_time", QString::number(st.int64(1))}});
  return out;
}

void DevStore::storeUploadToken(const QString& token, const QString& kind, qint64 expiresAt) {
  std::lock_guard lock(m_mutex);
  Stmt st(m_db, "INSERT OR REPLACE INTO upload_tokens (token_hash, kind, expires_at) VALUES (?, ?, ?)");
  st.bind(1, tokenHash(token)).bind(2, kind).bind(3, expiresAt).run();
}

}  // namespace devserver
