#pragma once

#include "platform/photos/PhotoAsset.h"

#include <QHash>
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
// "DownloadClaims" holds the items a program is saving right now, so that programs running at
// once save each item once. "AssetFiles" keeps the file of each asset a record names: a rebuilt
// photo index gives the assets new URLs, and the records follow them by their files.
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

  // The asset URLs of the signed-in user's upload records by asset id: the names the uploads
  // got in the cloud.
  QHash<QString, QString> uploadedAssetsById();

  // What a download of a listed cloud item is to do.
  enum class Claim { Fetch, Here, Busy, Failed };
  // Decided in one transaction with every other program using these records: the item is here
  // (saved before, or `uploadedAs` names the asset it was uploaded from; `hereAs` gets the
  // asset's URL, now recorded), another program is saving it (Busy), or this program saves it
  // (Fetch) as the asset of id `assetId`. The claim of a program that is gone is taken over,
  // and the asset its save left, when the library has it, is the item's.
  Claim claimDownload(const QString& cloudName, const QString& uploadedAs, QString* assetId, QString* hereAs);
  // The claimed item was saved as `assetUrl`: recorded as downloaded and as uploaded, claim
  // ended, in one transaction.
  bool completeDownload(const QString& cloudName, const QString& assetUrl);
  // The claimed item was not saved: the claim ends, the next run tries again.
  void releaseDownload(const QString& cloudName);

  // Makes the records follow the assets to their present URLs: a recorded URL the library no
  // longer knows is replaced by that of the asset with the same file. Remembers the files of
  // recorded assets that had none yet.
  void matchRecordsTo(const QList<platform::PhotoAsset>& assets);

private:
  PhotoManager();
  ~PhotoManager();
  // The quoted table of the signed-in user, created when missing; null when there is none.
  QString photoTable();
  bool createDownloadTables();
  // The present URL of the asset a record names as `recorded`: the same when the library has
  // it, that of the asset with its file when it was rebuilt (the records are updated), or null.
  QString currentUrl(const QString& recorded);
  bool rebind(const QString& from, const QString& to);
  bool rememberFile(const QString& assetUrl, const QString& absolutePath);
  // Records a cloud item as the asset: downloaded, uploaded, its file.
  bool recordHere(const QString& owner, const QString& cloudName, const QString& assetUrl);
  std::unique_ptr<platform::SqliteDatabase> m_db;
};
