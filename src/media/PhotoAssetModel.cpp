#include "media/PhotoAssetModel.h"

#include <ctime>
#include <limits>
#include <optional>

void PhotoAssetModel::initWithPhotoAsset(const platform::PhotoAsset& asset) {
  setPhotoType(asset.type());
  setPhotoLocation(QVariant());  // the library keeps no places
  setPhotoDuration(asset.duration());
  setPhotoOrientation(asset.orientation());
  setPhotoDate(asset.date());
  // The representations and the URL map are made when asked for: nothing reads them while listing.
  d->uti = asset.uti();
  setPhotoAssetURL(asset.url());
}

QVariantMap PhotoAssetModel::photoURLs() const {
  if (!d->photoURLs.isEmpty() || d->photoAssetURL.isEmpty()) return d->photoURLs;
  return {{d->uti, d->photoAssetURL}};
}

namespace {
// The local day of an instant, sparing a time zone lookup per photo: the zone's offset is looked
// up at both ends of the instant's UTC day and, when they agree (any day without a clock change),
// kept for every instant of that day. The C library's localtime_r reads the zone it already has
// loaded; QDateTime's local time conversion re-reads the zone file from disk on every call.
QDate localDay(const QDateTime& date) {
  static constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;
  static constexpr qint64 kUnixEpochJulianDay = 2440588;
  thread_local qint64 cachedDay = std::numeric_limits<qint64>::min();
  thread_local qint64 cachedOffsetMs = 0;
  thread_local bool uniform = false;
  const qint64 ms = date.toMSecsSinceEpoch();
  const qint64 day = ms >= 0 ? ms / kDayMs : (ms - kDayMs + 1) / kDayMs;
  if (day != cachedDay) {
    const auto offsetAt = [](qint64 secs) -> std::optional<qint64> {
      const std::time_t t = std::time_t(secs);
      std::tm local{};
      if (!localtime_r(&t, &local)) return std::nullopt;
      return qint64(local.tm_gmtoff) * 1000;
    };
    const qint64 firstSecond = day * (kDayMs / 1000);
    const auto start = offsetAt(firstSecond);
    const auto end = offsetAt(firstSecond + kDayMs / 1000 - 1);
    uniform = start && end && *start == *end;
    cachedOffsetMs = start.value_or(0);
    cachedDay = day;
  }
  if (!uniform) return date.toLocalTime().date();
  const qint64 local = ms + cachedOffsetMs;
  return QDate::fromJulianDay((local >= 0 ? local / kDayMs : (local - kDayMs + 1) / kDayMs) + kUnixEpochJulianDay);
}
}  // namespace

QString PhotoAssetModel::dateString(const QDateTime& date) {
  if (!date.isValid()) return QString();
  // QDate counts in the proleptic Gregorian calendar; formatting by hand also spares a
  // formatter per record.
  const QDate d = localDay(date);
  // Photos come day by day: the records of one day share one text.
  thread_local QDate lastDay;
  thread_local QString lastText;
  if (d == lastDay && !lastText.isNull()) return lastText;
  QString text(10, QChar('0'));
  const int parts[3] = {d.year(), d.month(), d.day()};
  const int ends[3] = {3, 6, 9};
  for (int i = 0; i < 3; ++i) {
    int v = parts[i];
    for (int pos = ends[i]; v > 0 && pos >= (i == 0 ? 0 : ends[i] - 1); --pos, v /= 10)
      text[pos] = QChar('0' + v % 10);
  }
  text[4] = '/';
  text[7] = '/';
  lastDay = d;
  lastText = text;
  return text;
}

void PhotoAssetModel::setPhotoType(const QString& type) {
  d->photoType = type;
  d->isVideoType = type == platform::PhotoAsset::kTypeVideo;
}

void PhotoAssetModel::setPhotoDate(const QDateTime& date) {
  d->photoDate = date;
  d->photoDateString = dateString(date);
}
