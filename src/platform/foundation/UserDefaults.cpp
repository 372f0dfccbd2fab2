/*
 * Wraps one INI-format QSettings file in the app's config folder as a process-wide store. Reads
 * tell an absent key from an empty value. Writes go through store(), which skips values already
 * held, and synchronize() flushes to disk and reports failure.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

namespace {
QString defaultsPath() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  // Makes the folder so the settings file can be written there later.
  QDir().mkpath(dir);
  return dir + "/defaults.ini";
}
}  // namespace

UserDefaults& UserDefaults::standard() {
  static UserDefaults* d = new UserDefaults;
  return *d;
}

UserDefaults::UserDefaults() {
  const QString path = defaultsPath();
  m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
  // A file that exists but cannot be parsed shows here as a status other than NoError.
  if (m_settings->status() != QSettings::NoError) {
    // Keep the unreadable file aside instead of overwriting it on the next write.
    const QString kept = path + ".unreadable-" + QDateTime::currentDateTimeUtc().toString("yyyyMMddHHmmss");
    QFile::copy(path, kept);
    qCWarning(lcPlatform).noquote() << "UserDefaults: settings file unreadable, kept as" << kept;
    // The old QSettings is dropped before the file is removed, and a new one opens on an empty
    // file at the same path.
    m_settings.reset();
    QFile::remove(path);
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
  }
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::filePath() const { return m_settings->fileName(); }

bool UserDefaults::contains(const QString& key) const { return m_settings->contains(key); }

QVariant UserDefaults::object(const QString& key) const { return m_settings->value(key); }

QString UserDefaults::string(const QString& key) const {
  if (!m_settings->contains(key)) return QString();
  const QString s = m_settings->value(key).toString();
  // A present key whose value reads as a null string gives "", never null, so callers can tell it
  // from an absent one.
  return s.isNull() ? QString("") : s;
}

bool UserDefaults::boolForKey(const QString& key) const {
  const QVariant v = m_settings->value(key);
  if (!v.isValid()) return false;
  const QString s = v.toString().toLower();
  // Case-insensitive: "True" and "YES" are true; other text goes through toLongLong, so "1" is
  // true and "no" or "0" false.
  if (s == "true" || s == "yes") return true;
  return v.toLongLong() != 0;
}

qint64 UserDefaults::integerForKey(const QString& key) const {
  return m_settings->value(key).toLongLong();
}

void UserDefaults::store(const QString& key, const QVariant& value) {
  // Every write marks the file for rewriting (and a disk sync); a value that is already there
  // (the Bluetooth state at each start, say) costs nothing.
  if (m_settings->contains(key)) {
    const QVariant current = m_settings->value(key);
    if (current == value) return;
    switch (value.typeId()) {
      case QMetaType::Bool:
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::QString:
        // An INI file holds text, so after a reload true reads back as the string "true" and 5 as
        // "5"; comparing as text keeps those from being rewritten.
        if (current.typeId() == QMetaType::QString && current.toString() == value.toString()) return;
        break;
      default:
        break;
    }
  }
  m_settings->setValue(key, value);
}

void UserDefaults::setObject(const QString& key, const QVariant& value) {
  if (!value.isValid()) {
    m_settings->remove(key);
  } else {
    store(key, value);
  }
}

void UserDefaults::setString(const QString& key, const QString& value) {
  if (value.isNull()) {
    m_settings->remove(key);
  } else {
    store(key, value);
  }
}

void UserDefaults::setBool(const QString& key, bool value) { store(key, value); }

void UserDefaults::setInteger(const QString& key, qint64 value) { store(key, value); }

void UserDefaults::removeObject(const QString& key) { m_settings->remove(key); }

bool UserDefaults::synchronize() {
  m_settings->sync();
  if (m_settings->status() != QSettings::NoError) {
    qCWarning(lcPlatform) << "UserDefaults: could not write settings file";
    return false;
  }
  return true;
}

}  // namespace platform
