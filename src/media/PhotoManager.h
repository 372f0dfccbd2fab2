#pragma once

#include "platform/photos/PhotoAsset.h"

#include <QHash>
#include <QList>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {
class SqliteDatabase;
}

// Upload records: "photos.db" in Documents, one table per user named after the per-user name,
// rows (id, photo: an asset URL, flag). A row says the asset was uploaded and reported (or came
// down from the cloud), so the next upload run leaves it alone. The table "Downloads" of the same
// file maps each user's downloaded cloud items to their assets. The calls without an account use
// the table of the user signed in at each call, so a second user in the same process gets their
// own; with no usable user id every call fails.
// "DownloadClaims" holds the items a program is saving right now, so that programs running at
// once save each item once. "AssetFiles" keeps the file of each asset a record names, what tells
// that file from a later one of the same name, and the id the asset had when first recorded (the
// name an upload got in the cloud): a rebuilt photo index gives the assets new URLs, and the
// records follow them to their files, never to another file that took a deleted one's name.
// Every call may come from any thread; they take turns.
class PhotoManager {
public:
  static PhotoManager& shareInstance();

  // Whose records a call reads and writes: the per-user album name and table of one account,
  // fixed for as long as a caller keeps it.
  struct Account {
    QString owner;  // "Tesma_<uid>", the name of the account's album too
    QString table;  // the account's table, quoted
    bool isValid() const { return !owner.isEmpty() && !table.isEmpty(); }
    bool operator==(const Account& other) const { return owner == other.owner && table == other.table; }
  };
  // The account signed in at this moment (invalid when nobody is).
  static Account signedInAccount();

  // For tests: the database the records live in.
  platform::SqliteDatabase* photoDB() const { return m_db.get(); }

  bool createPhotoTable();
  bool insertPhoto(const QString& assetUrl, const QString& andFlag);
  // The "photo" text of every row, in the order the table gives them.
  QStringList getPhotoUrl();
  bool isExsitPhotoAsset(const QString& assetUrl);
  bool deleteAssetInTable(const QString& assetUrl);

  // The asset URLs of the account's upload records by the names the uploads got in the cloud
  // (the assets' ids when they were recorded, and their ids now).
  QHash<QString, QString> uploadedAssetsById(const Account& account);
  QHash<QString, QString> uploadedAssetsById() { return uploadedAssetsById(signedInAccount()); }

  // Whether the account's records can be read and written; `error` says why not.
  bool prepare(const Account& account, QString* error);

  // What an upload run of the account leaves alone: the assets its records name (sent before,
  // or come down from the cloud), and those a download claim or record names (saved by a
  // download whose records may not be written yet: they are in the cloud already).
  struct Sent {
    QSet<QString> urls;  // asset URLs
    QSet<QString> ids;   // asset ids
    bool contains(const platform::PhotoAsset& asset) const { return urls.contains(asset.url()) || ids.contains(asset.id()); }
  };
  // False, with `error`, when the records cannot be read: then nothing may be sent.
  bool sentAlready(const Account& account, Sent* sent, QString* error);

  // What a download of a listed cloud item is to do.
  enum class Claim {
    Fetch,
    Here,
    Busy,    // another running program is saving it
    Held,    // a program whose liveness cannot be told holds it (`error` says why): not done
    Failed,
  };
  struct Listed {
    QString cloudName;     // the item's kind and path, as listed
    QString uploadedName;  // the name an upload from this library would have given it
  };
  struct Claimed {
    Claim claim = Claim::Failed;
    QString assetId;  // Fetch: the id the saved asset is to get
    QString hereAs;   // Here: the asset it is, now recorded
    QString error;    // Failed, Held: why
  };
  // Decides for each item, in one transaction with every other program using these records:
  // the item is here (saved before, or it is the upload of one of the account's assets; now
  // recorded as that asset), another program is saving it (Busy, or Held when that program's
  // mark cannot be looked at), or this program saves it (Fetch) as the asset of a new id. The claim of a program that is gone is taken over, and the
  // asset its save left, when the library has it, is the item's. Without this program's
  // liveness mark nothing is claimed.
  QList<Claimed> claimDownloads(const Account& account, const QList<Listed>& items);
  // Ends this program's claims of the items, in one transaction: those in `saved` (cloud name
  // to asset URL) are recorded as downloaded and as uploaded, the others are left for a later
  // run. False, with `error`, when it could not be written (the claims then stay, and whoever
  // takes them over finds the saved assets).
  bool finishDownloads(const Account& account, const QHash<QString, QString>& saved, const QStringList& unsaved,
                       QString* error = nullptr);

  // Makes the records follow the assets to their present URLs: a recorded URL the library no
  // longer knows is replaced by that of the asset with the same file. Remembers the files of
  // recorded assets that had none yet. All of it or nothing: false when it could not be written.
  bool matchRecordsTo(const QList<platform::PhotoAsset>& assets);

private:
  PhotoManager();
  ~PhotoManager();
  bool createTableOf(const Account& account);
  bool createDownloadTables();
  // One item of claimDownloads, inside its transaction; false when the records failed.
  bool decide(const Account& account, const Listed& item, const QHash<QString, QString>& uploaded, const QString& own,
              Claimed* result);
  // The present URL of the asset a record names as `recorded`: the same when the library has
  // it, that of the asset with its file when it was rebuilt (the records are updated), or null.
  // `failed` is set when the records could not be updated.
  QString currentUrl(const QString& recorded, bool* failed);
  // Every record of `from` (in every account's table) now names `to`.
  bool rebind(const QString& from, const QString& to);
  bool rememberFile(const QString& assetUrl, const QString& absolutePath);
  bool isRecordedIn(const Account& account, const QString& assetUrl);
  // Records a cloud item as the asset: downloaded, uploaded, its file.
  bool recordHere(const Account& account, const QString& cloudName, const QString& assetUrl);

  QRecursiveMutex m_mutex;
  std::unique_ptr<platform::SqliteDatabase> m_db;
  bool m_downloadTables = false;
};
