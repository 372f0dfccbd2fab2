/*
 * App-wide helpers: whole-text input checks, a one-second countdown, a reachability probe, text
 * measurement, device and user naming, photo and watermark work, and file writes under Documents.
 * Each check compiles its pattern once into a function-local static. Per-user names derive from
 * the uid in AppConfig. File writes go through QSaveFile, so a failed write leaves the old file in
 * place.
 */
#include "common/Helpers.h"

#include "app/AppConfig.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/Reachability.h"
#include "platform/photos/JpegCodec.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/sqlite/SqliteDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <memory>

using platform::Scheduler;

namespace {

// Whole-text match, as the rules were always applied ("SELF MATCHES"): a trailing newline or
// anything after the last character fails.
bool matchesWhole(const QRegularExpression& re, const QString& text) { return re.match(text).hasMatch(); }

QRegularExpression wholeText(const QString& pattern) {
  // anchoredPattern wraps the pattern so that it must span the whole text, even when the pattern
  // has no ^ or $ of its own, as in isValidUid.
  return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

// Free dimension of a measurement box: large, but inside what the text layout can represent.
constexpr double kUnboundedExtent = 1.0e6;

double measure(const QString& text, const QFont& font, const QRectF& box, bool wantWidth) {
  // Empty text measures 0 without building font metrics.
  if (text.isEmpty()) return 0.0;
  const QFontMetricsF fm(font);
  // The text wraps at the box width, and the huge free side acts as no limit. For example,
  // heightOfString with width 100 wraps lines at 100 and returns their total height.
  const QRectF r = fm.boundingRect(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
  return wantWidth ? r.width() : r.height();
}

}  // namespace

// --- input rules ---

bool Helpers::justMobile(const QString& text) {
  static const QRegularExpression re = wholeText("^((13[0-9])|(15[^4,\\D])|(18[0,0-9]))\\d{8}$");
  return matchesWhole(re, text);
}

bool Helpers::justPassword(const QString& text) {
  // 6 to 20 ASCII letters or digits; "abc12" (5 characters) fails.
  static const QRegularExpression re = wholeText("^[a-zA-Z0-9]{6,20}+$");
  return matchesWhole(re, text);
}

bool Helpers::justVreifyPassword(const QString& text) {
  // One or more ASCII letters or digits, with no upper length.
  static const QRegularExpression re = wholeText("^[A-Za-z0-9]+$");
  return matchesWhole(re, text);
}

bool Helpers::isHaveIllegalChar(const QString& text) {
  // True when the text is 1 to 10 characters, all from the listed ranges or underscore.
  static const QRegularExpression re = wholeText(QString::fromUtf8("^[一-龥0-9a-zA-Z_]{1,10}+$"));
  return matchesWhole(re, text);
}

// --- countdown ---

void Helpers::verificationCode(std::function<void()> finished, std::function<void(const QString&)> blockNo,
                               QObject* context) {
  // Shared by the posted tick and the repeating timer; the shared_ptr keeps it alive while either
  // copy of `fire` exists.
  struct State {
    int remaining = kCountdownSeconds;
    Scheduler::TimerId timer = 0;
    bool done = false;
  };
  auto state = std::make_shared<State>();
  auto fire = [state, finished = std::move(finished), blockNo = std::move(blockNo)] {
    // A tick still queued after the finish does nothing.
    if (state->done) return;
    if (state->remaining > 0) {
      // The count is zero-padded to two digits. Starting at 3, the ticks show "03", "02" and "01",
      // and the fourth tick finishes.
      const QString text = QString("%1").arg(state->remaining, 2, 10, QChar('0'));
      --state->remaining;
      if (blockNo) blockNo(text);
      return;
    }
    state->done = true;
    // Cancelling stops the repeating timer, so `finished` runs once.
    Scheduler::instance().cancel(state->timer);
    if (finished) finished();
  };
  // The first tick at once, then one a second.
  Scheduler::instance().post(fire, context);
  state->timer = Scheduler::instance().every(1000, fire, context);
}

// --- network ---

bool Helpers::isExistNetWork() {
  // The probe is deleted on return; a null probe counts as no network.
  std::unique_ptr<platform::Reachability> reach(platform::Reachability::reachabilityForInternetConnection());
  return reach && reach->currentReachabilityStatus() != platform::Reachability::NotReachable;
}

// --- text measurement ---

double Helpers::widthOfString(const QString& text, const QFont& font, double height) {
  return measure(text, font, QRectF(0, 0, kUnboundedExtent, height), true);
}

double Helpers::heightOfString(const QString& text, const QFont& font, double width) {
  return measure(text, font, QRectF(0, 0, width, kUnboundedExtent), false);
}

// --- dates ---

QString Helpers::titlePictureForCurrentDevice() {
  const QString serial = AppConfig::shareInstance().getCurrentDeviceSerialNum();
  // Without a current device, the default title picture is used.
  if (serial.isEmpty()) return "nav_kelvor";
  const ProductKind kind = analyzedSerailReturnProduct(serial);
  if (kind == product::kMirror) return "home_nav_title";
  if (kind == product::kSelfieLight) return "nav_zerf";
  return "nav_kelvor";
}

QString Helpers::todayDateString() { return QDate::currentDate().toString("yyyy/MM/dd"); }

QString Helpers::changeTimeStampToTimeString(qint64 secs) {
  return QDateTime::fromSecsSinceEpoch(secs + 28800).toString("yyyy-MM-dd HH:mm");
}

QDateTime Helpers::convertDateFromString(const QString& text) {
  // Expects colon-separated year:month:day. A valid date gives local midnight; anything else gives
  // a null QDateTime.
  const QDate d = QDate::fromString(text, "yyyy:MM:dd");
  return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

qint64 Helpers::currentTimeToTimeStamp() { return QDateTime::currentSecsSinceEpoch(); }

// --- devices and users ---

ProductKind Helpers::analyzedSerailReturnProduct(const QString& serial) {
  // The code is the two characters starting four from the end. "ABCD0112" gives "01", a selfie
  // light; a serial of 4 characters or fewer is unknown.
  if (serial.size() <= 4) return product::kUnknown;
  const QString code = serial.mid(serial.size() - 4, 2);
  if (code == "01") return product::kSelfieLight;
  if (code == "02") return product::kMirror;
  if (code == "03") return product::kCode03;
  return product::kUnknown;
}

QString Helpers::returnAlbumNameWithUid() {
  const QString uid = AppConfig::shareInstance().uid();
  // An empty uid (what sign-out leaves behind) belongs to nobody: no per-user name.
  if (uid.isEmpty()) return QString();
  return QString("Tesma_%1").arg(uid);
}

bool Helpers::isValidUid(const QString& uid) {
  // 1 to 64 ASCII letters, digits, underscores or hyphens.
  static const QRegularExpression re = wholeText("[A-Za-z0-9_-]{1,64}");
  return matchesWhole(re, uid);
}

QString Helpers::userTableName() {
  const QString uid = AppConfig::shareInstance().uid();
  if (!isValidUid(uid)) return QString();
  // "^" is never part of a uid, so the marked form cannot meet another id's name.
  QString name = "Tesma_";
  // Each uppercase letter becomes '^' plus its lowercase form, so "AbC" gives "Tesma_^ab^c". Ids
  // that differ only in case still get distinct names, even though SQLite compares identifiers
  // without case.
  for (const QChar c : uid) {
    if (c >= 'A' && c <= 'Z') {
      name += '^';
      name += c.toLower();
    } else {
      name += c;
    }
  }
  return name;
}

QString Helpers::userTableIdentifier() {
  const QString name = userTableName();
  // An invalid uid gives an empty string rather than a quoted name.
  return name.isEmpty() ? QString() : platform::SqliteDatabase::quoteIdentifier(name);
}

// --- photos and sharing ---

void Helpers::createAlbumWithName(const QString& name,
                                  std::function<void(std::optional<platform::PhotoAlbum>)> complete,
                                  std::function<void(const QString&)> failed, QObject* context) {
  using Answer = platform::PhotoLibrary::AlbumAnswer;
  platform::PhotoLibrary::instance().createAlbum(
      name,
      [complete = std::move(complete), failed = std::move(failed)](Answer answer, const platform::PhotoAlbum& album,
                                                                   const QString& error) {
        // Exists calls `complete` with nullopt, so callers tell a new album from an existing one
        // by whether the optional holds a value.
        switch (answer) {
          case Answer::Created:
            if (complete) complete(album);
            break;
          case Answer::Exists:
            if (complete) complete(std::nullopt);
            break;
          case Answer::Error:
            if (failed) failed(error);
            break;
        }
      },
      context);
}

QRectF Helpers::watermarkRect(const QSizeF& markSize, const QSizeF& photoSize, int printScale) {
  // A mark of 100 × 20 at scale 2 on a 1000 × 800 photo gives a 200 × 40 rectangle at x 400 and y
  // 780 − 40 = 740. The mark is centred, and its bottom edge sits at 97.5% of the height.
  const double w = printScale * markSize.width();
  const double h = printScale * markSize.height();
  return QRectF((photoSize.width() - w) / 2.0, 0.975 * photoSize.height() - h, w, h);
}

QImage Helpers::addPrintImg(const QImage& mark, const QImage& toOriginImg, int printScale) {
  if (toOriginImg.isNull()) return QImage();
  // A full-size photo: the copy goes into memory made for it, not into freshly faulted pages.
  QImage out = platform::JpegCodec::newBitmap(toOriginImg.size(), QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return QImage();
  QPainter p(&out);
  // Source mode copies the pixels, alpha included, instead of blending them over the new bitmap's
  // prior contents. SourceOver then makes the mark blend on top.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(QRectF(out.rect()), toOriginImg, QRectF(toOriginImg.rect()));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (!mark.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(watermarkRect(mark.size(), out.size(), printScale), mark);
  }
  // The painter is ended before the image is returned.
  p.end();
  return out;
}

QImage Helpers::imageWithImageSimple(const QImage& image, const QSize& scaledToSize) {
  if (image.isNull() || scaledToSize.isEmpty()) return QImage();
  QImage out = image.scaled(scaledToSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The ratio is reset so the image's pixel size is taken as its drawn size.
  out.setDevicePixelRatio(1.0);
  return out;
}

QImage Helpers::imageFromImage(const QImage& image, const QRect& inRect) {
  // The rectangle is clipped to the image. On a 100 × 100 image, (90, 90, 20, 20) gives 10 × 10; a
  // rectangle wholly outside gives a null image.
  const QRect r = inRect.intersected(image.rect());
  if (r.isEmpty()) return QImage();
  return image.copy(r);
}

void Helpers::saveImageToPhotosAlbum(const QImage& image) {
  platform::PhotoLibrary::instance().writeImageToSavedPhotosAlbum(image, [](const QString& error) {
    // An empty error string means the save succeeded.
    qCInfo(lcMedia).noquote() << (error.isEmpty() ? QString("保存图片成功") : QString("保存图片失败"));
  });
}

// --- Documents ---

QString Helpers::documentsDirectory(int index) {
  if (index < 0) return QString();
  // value() returns an empty string past the end of the list, and callers treat empty as missing.
  return QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(index);
}

QString Helpers::createFolderInSandBox(int index, const QString& andfolderName) {
  const QString docs = documentsDirectory(index);
  if (docs.isEmpty() || andfolderName.isEmpty()) return QString();
  const QString path = QString("%1/%2").arg(docs, andfolderName);
  // Folder names come from server data too: stay inside Documents.
  const QString clean = QDir::cleanPath(path);
  // "../x" cleans to a path outside Documents and is rejected, while "a/b" passes. The trailing
  // '/' stops a sibling folder whose name starts with the Documents path from passing.
  if (QDir::isAbsolutePath(andfolderName) || !clean.startsWith(QDir::cleanPath(docs) + '/')) return QString();
  // If mkpath fails, it is only logged and the path is still returned.
  if (!QFileInfo::exists(path) && !QDir().mkpath(path))
    qCWarning(lcApp).noquote() << "cannot create folder" << path;
  return path;
}

QString Helpers::saveImageToDocument(const QImage& image, const QString& withName, double pressScale) {
  const QString docs = documentsDirectory(0);
  if (image.isNull() || docs.isEmpty()) return QString();
  // Only a bare file name is accepted; "a/b.jpg", "." and ".." are rejected.
  if (withName.isEmpty() || QFileInfo(withName).fileName() != withName || withName == "." || withName == "..")
    return QString();
  QDir().mkpath(docs);
  const QString path = QDir(docs).filePath(withName);
  // A pressScale of 0.8 gives quality 80; 1.5 is clamped to 100, and a negative value to 0.
  const int quality = qBound(0, qRound(pressScale * 100.0), 100);
  QSaveFile file(path);
  // The file is replaced only when commit succeeds; any failed step returns empty and keeps the
  // old file.
  if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "JPG", quality) || !file.commit()) return QString();
  return path;
}

void Helpers::saveStrToTxtInDocument(const QString& text, int andIndexName) {
  const QString docs = documentsDirectory(0);
  if (docs.isEmpty()) return;
  const QString path = QDir(docs).filePath(QString("scene%1_intro.txt").arg(andIndexName));
  // An existing file is never overwritten, so the first text written wins.
  if (QFileInfo::exists(path)) return;
  QDir().mkpath(docs);
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly)) {
    file.write(text.toUtf8());
    file.commit();
  }
}

// --- asset ids ---

QString Helpers::getPhotoALAssetIdViaPropertyURLs(const QString& urlText) {
  // "x?id=ABC&ext=JPG" gives "ABC". With no "id=", or no "&ext" after it, the result is empty.
  const int id = urlText.indexOf("id=");
  if (id < 0) return QString();
  const int start = id + 3;
  const int end = urlText.indexOf("&ext", start);
  if (end < 0) return QString();
  return urlText.mid(start, end - start);
}

QString Helpers::getPhotoALAssetIdViaPropertyURLs(const QUrl& url) {
  if (url.isEmpty()) return QString();
  return getPhotoALAssetIdViaPropertyURLs(url.toString());
}
