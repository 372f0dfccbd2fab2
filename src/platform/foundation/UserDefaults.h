#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

namespace platform {

// The per-install key/value store. An absent key and the empty text are different things:
// string() gives a null QString for an absent key and an empty one for "". Storing an
// invalid QVariant removes the key.
class UserDefaults {
public:
  static UserDefaults& standard();

  bool contains(const QString& key) const;
  QVariant object(const QString& key) const;
  QString string(const QString& key) const;
  bool boolForKey(const QString& key) const;
  qint64 integerForKey(const QString& key) const;

  void setObject(const QString& key, const QVariant& value);
  void setString(const QString& key, const QString& value);  // a null QString removes the key
  void setBool(const QString& key, bool value);
  void setInteger(const QString& key, qint64 value);
  void removeObject(const QString& key);
  bool synchronize();

  QString filePath() const;

private:
  UserDefaults();
  ~UserDefaults();
  void store(const QString& key, const QVariant& value);
  std::unique_ptr<QSettings> m_settings;
};

}  // namespace platform
