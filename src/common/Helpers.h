#pragma once

#include "platform/photos/PhotoLibrary.h"

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// What a device serial's product code says the device is (see Helpers::analyzedSerailReturnProduct).
using ProductKind = qint64;
namespace product {
constexpr ProductKind kUnknown = 0;
constexpr ProductKind kCode03 = 1;       // product code "03"
constexpr ProductKind kMirror = 2;       // "02", TESMA
constexpr ProductKind kSelfieLight = 3;  // "01", ORBIX
}  // namespace product

// Small operations shared by the screens and stores of every part of the app. Class
// operations only; no instance, no state.
class Helpers {
public:
  Helpers() = delete;

  // --- input rules (whole-text matches) ---
  static bool justMobile(const QString& text);
  static bool justPassword(const QString& text);
  static bool justVreifyPassword(const QString& text);
  // true when the text is an acceptable device name.
  static bool isHaveIllegalChar(const QString& text);

  // --- SMS-code countdown ---
  // Ticks "60", "59" … "01" one second apart (the first at once), then `finished` one second
  // after "01". Everything runs on the main queue. The countdown cannot be stopped, but it
  // ends quietly when `context` (the screen showing it) is destroyed.
  static constexpr int kCountdownSeconds = 60;
  static void verificationCode(std::function<void()> finished, std::function<void(const QString&)> blockNo,
                               QObject* context = nullptr);

  // --- network ---
  static bool isExistNetWork();

  // --- text measurement (points; fractions kept) ---
  static double widthOfString(const QString& text, const QFont& font, double height);
  static double heightOfString(const QString& text, const QFont& font, double width);

  // --- dates ---
  static QString todayDateString();                          // "yyyy/MM/dd", local time
  static QString changeTimeStampToTimeString(qint64 secs);   // +8 h, "yyyy-MM-dd HH:mm"
  static QDateTime convertDateFromString(const QString& text);  // "yyyy:MM:dd"; invalid when not a date
  static qint64 currentTimeToTimeStamp();

  // --- devices and users ---
  static ProductKind analyzedSerailReturnProduct(const QString& serial);
  // The title picture for the current device: "home_nav_title" for a mirror, "nav_zerf" for a
  // selfie light, "nav_kelvor" for anything else or no device.
  static QString titlePictureForCurrentDevice();
  // "Tesma_<uid>" for the stored uid; null when no uid is stored (or it is empty).
  static QString returnAlbumNameWithUid();
  // The per-user table name: "Tesma_<uid>" with every capital letter written as "^" and its
  // small letter, because SQLite table names ignore case ("Ab" and "aB" would share a table).
  // Null unless the stored uid is a plain id (letters, digits, "_" and "-", at most 64).
  static QString userTableName();
  // userTableName() quoted, ready for SQL; null when there is none.
  static QString userTableIdentifier();
  static bool isValidUid(const QString& uid);

  // --- photos and sharing ---
  // `complete` gets the new album, or nothing when an album of that title exists already;
  // `failed` gets the error. Both are optional and come on the main queue.
  static void createAlbumWithName(const QString& name,
                                  std::function<void(std::optional<platform::PhotoAlbum>)> complete,
                                  std::function<void(const QString& error)> failed, QObject* context = nullptr);
  // Image message of the JPEG (quality 1.0) of `image` with `withThumb` as thumbnail; scene 0
  // a chat, 1 moments. The WeChat component's answer.
  static bool sharePictureToWechat(const QImage& image, const QImage& withThumb, int andScene);
  // The photo with the mark drawn centred, its bottom edge at 0.975 of the photo's height.
  static QImage addPrintImg(const QImage& mark, const QImage& toOriginImg, int printScale);
  // Where addPrintImg puts a mark of `markSize` on a photo of `photoSize`.
  static QRectF watermarkRect(const QSizeF& markSize, const QSizeF& photoSize, int printScale);
  static QImage imageWithImageSimple(const QImage& image, const QSize& scaledToSize);
  static QImage imageFromImage(const QImage& image, const QRect& inRect);
  static void saveImageToPhotosAlbum(const QImage& image);

  // --- Documents ---
  // The index-th Documents folder (null when there is none).
  static QString documentsDirectory(int index = 0);
  // Documents/<folder>, made when missing; the path is returned even if making it failed.
  // A folder name that would leave Documents gives null.
  static QString createFolderInSandBox(int index, const QString& andfolderName);
  // JPEG of the image at `pressScale` (0..1) written atomically to Documents/<name>; the path,
  // or null when it could not be written.
  static QString saveImageToDocument(const QImage& image, const QString& withName, double pressScale);
  // Documents/"scene<n>_intro.txt", written once.
  static void saveStrToTxtInDocument(const QString& text, int andIndexName);

  // The id in an asset URL ("…?id=<id>&ext=JPG"); null for an empty URL or one without
  // "id=" followed later by "&ext".
  static QString getPhotoALAssetIdViaPropertyURLs(const QUrl& url);
  static QString getPhotoALAssetIdViaPropertyURLs(const QString& urlText);
};
