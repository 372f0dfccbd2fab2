#include "media/PhotoAssetModel.h"

void PhotoAssetModel::initWithPhotoAsset(const platform::PhotoAsset& asset) {
  setPhotoType(asset.type());
  setPhotoLocation(QVariant());  // the library keeps no places
  setPhotoDuration(asset.duration());
  setPhotoOrientation(asset.orientation());
  setPhotoDate(asset.date());
  setPhotoRepresents(asset.representations());
  setPhotoURLs(QVariantMap{{asset.uti(), asset.url()}});
  setPhotoAssetURL(asset.url());
}

QString PhotoAssetModel::dateString(const QDateTime& date) {
  if (!date.isValid()) return QString();
  // QDate counts in the proleptic Gregorian calendar; formatting by hand also spares a
  // formatter per record.
  const QDate d = date.toLocalTime().date();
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
  return text;
}

void PhotoAssetModel::setPhotoType(const QString& type) {
  m_photoType = type;
  m_isVideoType = type == platform::PhotoAsset::kTypeVideo;
}

void PhotoAssetModel::setPhotoDate(const QDateTime& date) {
  m_photoDate = date;
  m_photoDateString = dateString(date);
}
