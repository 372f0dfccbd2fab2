/*
 * Keeps the dev server's state in one SQLite file: users signed in by phone or by WeChat/Weibo
 * openid, sessions, SMS codes with a per-number guess counter, scenes, media records and upload
 * tokens. Each method that reads or writes the database takes m_mutex first, so worker threads
 * share one connection one call at a time. Password key derivation runs before that lock is taken.
 * Session and upload tokens are stored only as hashes, so the raw token exists only in the value
 * handed back by the call that made it. open() creates the tables every other method reads, and
 * time comes from the injected clock when one is set.
 */
#include "devserver/DevStore.h"

#include "devserver/PasswordHasher.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace devserver {

namespace {

// BEGIN IMMEDIATE … COMMIT, rolled back unless committed.
class Transaction {
public:
  // m_open is true only if BEGIN succeeded. IMMEDIATE takes SQLite's write lock at once, so the
  // reads and writes that follow form one unit against other connections.
  explicit Transaction(platform::SqliteDatabase& db) : m_db(db), m_open(db.execute("BEGIN IMMEDIATE")) {}
  // Any early return before commit() ends here and undoes the transaction's writes.
  ~Transaction() {
    if (m_open) m_db.execute("ROLLBACK");
  }
  bool ok() const { return m_open; }
  // m_open is cleared before COMMIT, so the destructor never issues ROLLBACK after a commit
  // attempt. A second call returns false.
  bool commit() {
    if (!m_open) return false;
    m_open = false;
    return m_db.execute("COMMIT");
  }

private:
  platform::SqliteDatabase& m_db;
  bool m_open;
};

// Sessions and upload tokens are keyed by this lowercase 64-character SHA-256 hex, so every lookup
// hashes the presented token the same way.
QString tokenHash(const QString& token) {
  return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// IF NOT EXISTS lets an existing file be reopened with its data. SQLite allows many NULLs in a
// UNIQUE column, so phone-only and social-only users coexist while each number or openid maps to
// one user. sms_codes holds one code per number and purpose. AUTOINCREMENT keeps a deleted user's
// id from being reused.
const char* const kSchema[] = {
    R"sql(CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  mobile TEXT UNIQUE,
  wx_openid TEXT UNIQUE, wx_name TEXT,
  sina_openid TEXT UNIQUE, sina_name TEXT,
  pwd_salt BLOB, pwd_key BLOB, pwd_iterations INTEGER,
  created_at INTEGER NOT NULL))sql",
    R"sql(CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0))sql",
    R"sql(CREATE TABLE IF NOT EXISTS sms_codes (
  mobile TEXT NOT NULL, purpose TEXT NOT NULL, code TEXT NOT NULL,
  sent_at INTEGER NOT NULL, expires_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,
  seq INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (mobile, purpose)))sql",
    R"sql(CREATE TABLE IF NOT EXISTS sms_guesses (
  mobile TEXT PRIMARY KEY, window_start INTEGER NOT NULL, wrong INTEGER NOT NULL))sql",
    R"sql(CREATE TABLE IF NOT EXISTS scenes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  light_name TEXT UNIQUE NOT NULL,
  device_type TEXT, device_version TEXT,
  record TEXT NOT NULL))sql",
    R"sql(CREATE TABLE IF NOT EXISTS media (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL, kind TEXT NOT NULL, path TEXT NOT NULL, update_time INTEGER NOT NULL))sql",
    R"sql(CREATE TABLE IF NOT EXISTS upload_tokens (
  token_hash TEXT PRIMARY KEY, kind TEXT NOT NULL, expires_at INTEGER NOT NULL))sql",
};

}  // namespace

// An empty clock makes now() use the system clock.
DevStore::DevStore(int kdfIterations, std::function<qint64()> clock)
    : m_kdfIterations(kdfIterations), m_clock(std::move(clock)) {}

qint64 DevStore::now() const { return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch(); }

// The only keys upsertScene keeps in a stored record.
QStringList DevStore::sceneFields() {
  return {"light_name",     "light_source",    "source_color",     "index_color",  "light_summary",
          "summary_color",  "light_code",      "device_type",      "device_version", "summary_img_path",
          "nav_img_path",   "bottom_img_path", "middle_img",       "background_img", "left_img1",
          "left_img2",      "left_img3",       "left_img4",        "left_img5",    "right_img1",
          "right_img2",     "right_img3",      "right_img4",       "right_img5"};
}

// Null when preparing fails or any value fails to bind, so callers only test for null. The caller
// must already hold m_mutex.
std::unique_ptr<platform::SqliteStatement> DevStore::bound(const QString& sql, const QVariantList& values) {
  auto st = m_db.prepare(sql);
  if (st && !st->bindAll(values)) st.reset();
  return st;
}

bool DevStore::open(const QString& path, QString* error) {
  std::lock_guard lock(m_mutex);
  if (!m_db.open(path)) {
    if (error) *error = QString("cannot open %1: %2").arg(path, m_db.lastError());
    return false;
  }
  m_path = path;
  // Waits up to 5000 ms for a lock held by another connection instead of failing at once.
  m_db.execute("PRAGMA busy_timeout=5000");
  // Every committed account is on disk before the reply goes out.
  m_db.execute("PRAGMA journal_mode=WAL");
  m_db.execute("PRAGMA synchronous=FULL");
  // The first table that cannot be created stops open() with the database error.
  for (const char* table : kSchema) {
    if (!m_db.execute(table)) {
      if (error) *error = QString("cannot create tables: %1").arg(m_db.lastError());
      return false;
    }
  }
  return true;
}

// Returns 0 when the number already has a user (the UNIQUE mobile column fails the INSERT), when
// BEGIN fails or when COMMIT fails.
qint64 DevStore::createPhoneUser(const QString& mobile, const QString& password) {
  const PasswordHasher::Hash h = PasswordHasher::hash(password, m_kdfIterations);  // slow; outside the lock
  std::lock_guard lock(m_mutex);
  Transaction tx(m_db);
  if (!tx.ok()) return 0;
  if (!m_db.execute("INSERT INTO users (mobile, pwd_salt, pwd_key, pwd_iterations, created_at) VALUES (?, ?, ?, ?, ?)",
                    {mobile, h.salt, h.key, h.iterations, now()}))
    return 0;
  // Read while still inside the transaction and lock, so it is this INSERT's row id.
  const qint64 id = m_db.lastInsertRowId();
  return tx.commit() ? id : 0;
}

// The column name goes into the SQL text and only the value is bound; both callers below pass a
// literal column. hasPassword comes from pwd_key IS NOT NULL, which is false for users created by
// socialUser.
std::optional<DevStore::User> DevStore::userWhere(const QString& column, const QVariant& value) {
  std::lock_guard lock(m_mutex);
  auto st = bound("SELECT id, mobile, wx_openid, wx_name, sina_openid, sina_name, pwd_key IS NOT NULL "
                  "FROM users WHERE " + column + " = ?",
                  {value});
  if (!st || !st->step()) return std::nullopt;
  User u;
  u.id = st->integer(0);
  u.mobile = st->text(1);
  u.wxOpenid = st->text(2);
  u.wxName = st->text(3);
  u.sinaOpenid = st->text(4);
  u.sinaName = st->text(5);
  u.hasPassword = st->integer(6) != 0;
  return u;
}

std::optional<DevStore::User> DevStore::userById(qint64 id) { return userWhere("id", id); }

std::optional<DevStore::User> DevStore::userByMobile(const QString& mobile) { return userWhere("mobile", mobile); }

// The stored salt, key and iteration count are read under the lock, and the slow check runs after
// it is released. Hashes made with an earlier kdfIterations still verify. An unknown id gives
// false.
bool DevStore::verifyPassword(qint64 userId, const QString& password) {
  PasswordHasher::Hash stored;
  {
    std::lock_guard lock(m_mutex);
    auto st = bound("SELECT pwd_salt, pwd_key, pwd_iterations FROM users WHERE id = ?", {userId});
    if (!st || !st->step()) return false;
    stored.salt = st->blob(0);
    stored.key = st->blob(1);
    stored.iterations = int(st->integer(2));
  }
  return PasswordHasher::verify(password, stored);
}

// Hashes with a new salt at the current kdfIterations. The result is true only if exactly one row
// changed, so an unknown id gives false.
bool DevStore::setPassword(qint64 userId, const QString& password) {
  const PasswordHasher::Hash h = PasswordHasher::hash(password, m_kdfIterations);
  std::lock_guard lock(m_mutex);
  return m_db.execute("UPDATE users SET pwd_salt = ?, pwd_key = ?, pwd_iterations = ? WHERE id = ?",
                      {h.salt, h.key, h.iterations, userId}) &&
         m_db.changes() == 1;
}

// Finds or creates in one transaction. Any kind other than "wx" uses the sina columns. A known
// openid keeps its id and takes the newest name: ("wx","o1","A") creating id 7, then
// ("wx","o1","B") returns 7 with wx_name B. The result is 0 on any failure.
qint64 DevStore::socialUser(const QString& kind, const QString& openid, const QString& name) {
  const bool wx = kind == "wx";
  std::lock_guard lock(m_mutex);
  Transaction tx(m_db);
  if (!tx.ok()) return 0;
  qint64 id = 0;
  {
    auto find = bound(wx ? "SELECT id FROM users WHERE wx_openid = ?" : "SELECT id FROM users WHERE sina_openid = ?",
                      {openid});
    if (find && find->step()) id = find->integer(0);
  }
  if (id) {
    if (!m_db.execute(wx ? "UPDATE users SET wx_name = ? WHERE id = ?" : "UPDATE users SET sina_name = ? WHERE id = ?",
                      {name, id}))
      return 0;
  } else {
    if (!m_db.execute(wx ? "INSERT INTO users (wx_openid, wx_name, created_at) VALUES (?, ?, ?)"
                         : "INSERT INTO users (sina_openid, sina_name, created_at) VALUES (?, ?, ?)",
                      {openid, name, now()}))
      return 0;
    id = m_db.lastInsertRowId();
  }
  return tx.commit() ? id : 0;
}

// True only when a row was removed. That user's sessions stay, and checkSession then reports
// UserGone.
bool DevStore::deleteUser(qint64 id) {
  std::lock_guard lock(m_mutex);
  return m_db.execute("DELETE FROM users WHERE id = ?", {id}) && m_db.changes() == 1;
}

// Also 0 when the query fails.
int DevStore::userCount() {
  std::lock_guard lock(m_mutex);
  auto st = bound("SELECT COUNT(*) FROM users");
  return st && st->step() ? int(st->integer(0)) : 0;
}

// Only the token's hash is stored, with expiry now() + lifetimeSec. The raw token is returned, or
// an empty string if the INSERT failed.
QString DevStore::createSession(qint64 userId, qint64 lifetimeSec) {
  const QString token = PasswordHasher::randomToken(24);
  std::lock_guard lock(m_mutex);
  if (!m_db.execute("INSERT INTO sessions (token_hash, user_id, expires_at) VALUES (?, ?, ?)",
                    {tokenHash(token), userId, now() + lifetimeSec}))
    return QString();
  return token;
}

// An empty or unknown token returns a default SessionCheck. Otherwise states are checked in order:
// revoked, then user deleted (the LEFT JOIN leaves u.id NULL, tested as 0), then expiry. Only
// Valid slides the expiry forward. With lifetime 2592000 at now 1000: expires_at 500 gives
// Expired; expires_at 2000 gives Valid and becomes 2593000. At exactly expires_at the session is
// already expired.
DevStore::SessionCheck DevStore::checkSession(const QString& token, qint64 lifetimeSec) {
  SessionCheck c;
  if (token.isEmpty()) return c;
  std::lock_guard lock(m_mutex);
  auto st = bound("SELECT s.user_id, s.expires_at, s.revoked, u.id FROM sessions s LEFT JOIN users u ON u.id = s.user_id "
                  "WHERE s.token_hash = ?",
                  {tokenHash(token)});
  if (!st || !st->step()) return c;
  c.userId = st->integer(0);
  if (st->integer(2)) {
    c.state = SessionState::Revoked;
  } else if (st->integer(3) == 0) {
    c.state = SessionState::UserGone;
  } else if (st->integer(1) <= now()) {
    c.state = SessionState::Expired;
  } else {
    c.state = SessionState::Valid;
    m_db.execute("UPDATE sessions SET expires_at = ? WHERE token_hash = ?", {now() + lifetimeSec, tokenHash(token)});
  }
  return c;
}

// The revoked = 0 condition makes a second revoke, or an unknown token, return false.
bool DevStore::revokeSession(const QString& token) {
  std::lock_guard lock(m_mutex);
  return m_db.execute("UPDATE sessions SET revoked = 1 WHERE token_hash = ? AND revoked = 0", {tokenHash(token)}) &&
         m_db.changes() == 1;
}

void DevStore::revokeUserSessions(qint64 userId) {
  std::lock_guard lock(m_mutex);
  m_db.execute("UPDATE sessions SET revoked = 1 WHERE user_id = ?", {userId});
}

// An expires_at of 0 is at or below any later clock value, so checkSession reports Expired.
// Sessions created afterwards are unaffected.
void DevStore::expireAllSessions() {
  std::lock_guard lock(m_mutex);
  m_db.execute("UPDATE sessions SET expires_at = 0");
}

// Within the resend window of an unexpired code, the same code comes back and sent_at is not
// moved. With resend 60: sent at 100, asked at 150 gives the same code; asked at 160 gives a new
// one. A new code replaces the row, and seq is one above the table's highest, so lastSmsCode finds
// the newest across purposes. An empty string means the write failed.
QString DevStore::issueSmsCode(const QString& mobile, const QString& purpose, qint64 lifetimeSec,
                               qint64 resendWindowSec) {
  std::lock_guard lock(m_mutex);
  const qint64 t = now();
  {
    auto cur = bound("SELECT code, sent_at, expires_at FROM sms_codes WHERE mobile = ? AND purpose = ?",
                     {mobile, purpose});
    if (cur && cur->step() && cur->integer(1) + resendWindowSec > t && cur->integer(2) > t) return cur->text(0);
  }
  // Six digits, a leading zero included: the code is compared as the text that was sent.
  const QString code = QString("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QChar('0'));
  if (!m_db.execute("INSERT INTO sms_codes (mobile, purpose, code, sent_at, expires_at, attempts, seq) VALUES (?, ?, ?, ?, ?, 0, "
                    "(SELECT COALESCE(MAX(seq), 0) + 1 FROM sms_codes)) ON CONFLICT (mobile, purpose) DO UPDATE SET "
                    "code = excluded.code, sent_at = excluded.sent_at, expires_at = excluded.expires_at, attempts = 0, "
                    "seq = excluded.seq",
                    {mobile, purpose, code, t, t + lifetimeSec}))
    return QString();
  return code;
}

// Wrong guesses are counted per number across purposes, in a window starting at the first wrong
// guess. The lock check comes before the comparison, so even the right code is refused while
// Locked. With maxWrong 5 and window 600, five misses from t=0 lock the number until t=600, when
// the counter restarts. A missing or expired code counts as a miss. A match deletes the code, so
// it works once, and clears the counter.
DevStore::SmsVerdict DevStore::consumeSmsCode(const QString& mobile, const QString& purpose, const QString& code,
                                              int maxWrong, qint64 windowSec) {
  std::lock_guard lock(m_mutex);
  const qint64 t = now();
  int wrong = 0;
  qint64 windowStart = t;
  {
    auto guard = bound("SELECT window_start, wrong FROM sms_guesses WHERE mobile = ?", {mobile});
    if (guard && guard->step() && guard->integer(0) + windowSec > t) {
      windowStart = guard->integer(0);
      wrong = int(guard->integer(1));
    }
  }
  if (wrong >= maxWrong) return SmsVerdict::Locked;
  auto cur = bound("SELECT code, expires_at FROM sms_codes WHERE mobile = ? AND purpose = ?", {mobile, purpose});
  if (cur && cur->step() && cur->integer(1) > t && cur->text(0) == code) {
    cur.reset();
    m_db.execute("DELETE FROM sms_codes WHERE mobile = ? AND purpose = ?", {mobile, purpose});
    m_db.execute("DELETE FROM sms_guesses WHERE mobile = ?", {mobile});
    return SmsVerdict::Accepted;
  }
  cur.reset();
  // Replacing the row also rewrites a stale window: windowStart is t and the count becomes 1.
  m_db.execute("INSERT OR REPLACE INTO sms_guesses (mobile, window_start, wrong) VALUES (?, ?, ?)",
               {mobile, windowStart, wrong + 1});
  return SmsVerdict::Rejected;
}

// The newest code for the number across purposes by seq, or a null string when there is none.
QString DevStore::lastSmsCode(const QString& mobile) {
  std::lock_guard lock(m_mutex);
  auto st = bound("SELECT code FROM sms_codes WHERE mobile = ? ORDER BY seq DESC LIMIT 1", {mobile});
  return st && st->step() ? st->text(0) : QString();
}

// A row with an empty or NULL device_type matches any type, and the same holds for device_version.
// Rows come back in insertion order, with the stored JSON parsed back into a map.
QList<QVariantMap> DevStore::scenes(const QString& deviceType, const QString& deviceVersion) {
  std::lock_guard lock(m_mutex);
  auto st = bound("SELECT record FROM scenes WHERE (device_type = ? OR IFNULL(device_type, '') = '') AND "
                  "(device_version = ? OR IFNULL(device_version, '') = '') ORDER BY id",
                  {deviceType, deviceVersion});
  QList<QVariantMap> out;
  while (st && st->step()) out.append(QJsonDocument::fromJson(st->text(0).toUtf8()).object().toVariantMap());
  return out;
}

// A blank light_name is refused. Only sceneFields keys are kept, each as text. A repeated
// light_name overwrites the row in place, so it keeps its id and its position in scenes(). A
// missing device_type is stored as an empty string, which matches every device.
bool DevStore::upsertScene(const QVariantMap& record) {
  const QString name = record.value("light_name").toString();
  if (name.trimmed().isEmpty()) return false;
  QJsonObject clean;
  for (const QString& f : sceneFields())
    if (record.contains(f)) clean.insert(f, record.value(f).toString());
  const QString json = QString::fromUtf8(QJsonDocument(clean).toJson(QJsonDocument::Compact));
  std::lock_guard lock(m_mutex);
  return m_db.execute("INSERT INTO scenes (light_name, device_type, device_version, record) VALUES (?, ?, ?, ?) "
                      "ON CONFLICT (light_name) DO UPDATE SET device_type = excluded.device_type, "
                      "device_version = excluded.device_version, record = excluded.record",
                      {name, record.value("device_type").toString(), record.value("device_version").toString(), json});
}

void DevStore::clearScenes() {
  std::lock_guard lock(m_mutex);
  m_db.execute("DELETE FROM scenes");
}

int DevStore::sceneCount() {
  std::lock_guard lock(m_mutex);
  auto st = bound("SELECT COUNT(*) FROM scenes");
  return st && st->step() ? int(st->integer(0)) : 0;
}

// Duplicates are not checked. Each call adds a row.
bool DevStore::addMedia(qint64 userId, const QString& kind, const QString& path, qint64 updateTime) {
  std::lock_guard lock(m_mutex);
  return m_db.execute("INSERT INTO media (user_id, kind, path, update_time) VALUES (?, ?, ?, ?)",
                      {userId, kind, path, updateTime});
}

// update_time must be strictly after since. The key is "img_path" for "img" and "video_path" for
// any other kind, and update_time is returned as decimal text.
QList<QVariantMap> DevStore::media(qint64 userId, const QString& kind, qint64 since) {
  std::lock_guard lock(m_mutex);
  auto st = bound("SELECT path, update_time FROM media WHERE user_id = ? AND kind = ? AND update_time > ? ORDER BY id",
                  {userId, kind, since});
  QList<QVariantMap> out;
  const QString key = kind == "img" ? "img_path" : "video_path";
  while (st && st->step()) out.append({{key, st->text(0)}, {"update_time", QString::number(st->integer(1))}});
  return out;
}

// Expired tokens are purged first, so the table only grows with live tokens. Storing the same
// token again replaces its kind and expiry.
void DevStore::storeUploadToken(const QString& token, const QString& kind, qint64 expiresAt) {
  std::lock_guard lock(m_mutex);
  m_db.execute("DELETE FROM upload_tokens WHERE expires_at <= ?", {now()});
  m_db.execute("INSERT OR REPLACE INTO upload_tokens (token_hash, kind, expires_at) VALUES (?, ?, ?)",
               {tokenHash(token), kind, expiresAt});
}

// The kind must match and expiry is strict. Checking does not use the token up, so it passes until
// it expires.
bool DevStore::uploadTokenValid(const QString& token, const QString& kind) {
  std::lock_guard lock(m_mutex);
  auto st = bound("SELECT 1 FROM upload_tokens WHERE token_hash = ? AND kind = ? AND expires_at > ?",
                  {tokenHash(token), kind, now()});
  return st && st->step();
}

}  // namespace devserver
