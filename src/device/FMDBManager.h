#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace platform {
class SqliteDatabase;
}

// The signed-in user's device registry: "devices.db" in Documents, one table per user named
// after the per-user name ("Tesma_<uid>"). Every value is text; flags are "1" and "0".
// A row is a DeviceRecord: "name", "batlevel", "led_mode", "product_type", "serial",
// "type_version", "isConnect", "led_intensity".
//
// The table is the one of the user signed in at the moment of each call. With no (or no
// usable) user id every operation fails: false, an empty list or 0.
class FMDBManager {
public:
  static FMDBManager& shareInstance();

  // The columns of a DeviceRecord, in table order; the only names the column arguments accept.
  static const QStringList& deviceColumns();

  platform::SqliteDatabase* deviceDB() const { return m_db.get(); }
  void setDeviceDB(std::unique_ptr<platform::SqliteDatabase> db);

  bool createDeviceTable();
  bool InsertDeviceInfo(const QVariantMap& record);
  // The named column of every row, in table order.
  QStringList returnOneColumnByType(const QString& type);
  bool isExistContentByType(const QString& type, const QString& andContent);
  QList<QVariantMap> returnAllDevicesFromFMDB();
  int returnDeviceCount();
  bool deleteDeviceFromFMDBViaType(const QString& type, const QString& andContent);
  bool updateDeviceNameViaName(const QString& name, const QString& andOldName);
  bool isExistDeviceSerial(const QString& serial);
  bool isExistDeviceName(const QString& name);
  bool updateConnectTagWith(const QString& serial, const QString& andTag);
  bool updateAllDeviceFlag(const QString& flag);
  // Sets every row of every user's table to "0", whoever is signed in.
  bool clearEveryUsersFlags();
  // Status fields of a DeviceStatusInfo ("batlevel", "led_mode", "product_type",
  // "type_version", "led_intensity"); a field the info lacks keeps its stored value.
  bool updateDeviceInfo(const QVariantMap& info, const QString& whereSerial);
  bool updateColumn(const QString& column, const QString& withContent, const QString& whereSearch,
                    const QString& andSeachStr);

private:
  FMDBManager();
  ~FMDBManager();
  // The quoted table of the signed-in user; null when there is none.
  QString table() const;
  bool exec(const QString& sql, const QVariantList& values);
  bool exists(const QString& sql, const QVariantList& values);
  std::unique_ptr<platform::SqliteDatabase> m_db;
};
