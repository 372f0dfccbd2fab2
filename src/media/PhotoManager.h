#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {
class SqliteDatabase;
}

// Upload records: "photos.db" in Documents, one table per user named after the per-user name,
// rows (id, photo: an asset URL, flag). A row says the asset was uploaded and reported (or came
// down from the cloud), so the next upload run leaves it alone. The table "Downloads" of the same
// file maps each user's downloaded cloud items to their assets. The table is the one of the user signed in at each call, so
// a second user in the same process gets their own; with no usable user id every call fails.
// Used from the main thread only.
class PhotoManager {
public:
  static PhotoManager& shareInstance();

  // For tests: the database the records live in.
  platform::SqliteDatabase* photoDB() const { return m_db.get(); }

  bool createPhotoTable();
  bool insertPhoto(const QString& assetUrl, const QString& andFlag);
  // The "photo" text of every row, in the order the table gives them.
  QStringList getPhotoUrl();
  bool isExsitPhotoAsset(const QString& assetUrl);
  bool deleteAssetInTable(const QString& assetUrl);

  // Downloads of the signed-in user: which cloud item (its kind and path, as the server lists
  // it) was saved as which asset, so a later download leaves it alone.
  bool insertDownload(const QString& cloudName, const QString& assetUrl);
  // The asset URL the cloud item was last saved as, or a null string.
  QString downloadedAsset(const QString& cloudName);

private:
  PhotoManager();
  ~PhotoManager();
  // The quoted table of the signed-in user, created when missing; null when there is none.
  QString photoTable();
  std::unique_ptr<platform::SqliteDatabase> m_db;
};
