#pragma once

#include "platform/photos/PhotoAsset.h"

#include <QDateTime>
#include <QImage>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

// One photo or video of the album as the browser and the pager keep it: filled once from the
// library's asset, found again only through photoAssetURL.
class PhotoAssetModel {
public:
  PhotoAssetModel() = default;
  explicit PhotoAssetModel(const platform::PhotoAsset& asset) { initWithPhotoAsset(asset); }
  void initWithPhotoAsset(const platform::PhotoAsset& asset);

  // "yyyy/MM/dd" of the local day, always in the Gregorian calendar with Western digits,
  // whatever the system's calendar or locale, so the texts sort as dates; empty for no date.
  static QString dateString(const QDateTime& date);

  QString photoType() const { return d->photoType; }
  // Also decides isVideoType.
  void setPhotoType(const QString& type);
  QVariant photoLocation() const { return d->photoLocation; }
  void setPhotoLocation(const QVariant& v) { d->photoLocation = v; }
  QVariant photoDuration() const { return d->photoDuration; }
  void setPhotoDuration(const QVariant& v) { d->photoDuration = v; }
  QVariant photoOrientation() const { return d->photoOrientation; }
  void setPhotoOrientation(const QVariant& v) { d->photoOrientation = v; }
  // The representation type names; the asset's own one when nothing else was set.
  QStringList photoRepresents() const {
    return d->photoRepresents.isEmpty() && !d->uti.isEmpty() ? QStringList{d->uti} : d->photoRepresents;
  }
  void setPhotoRepresents(const QStringList& v) { d->photoRepresents = v; }
  QDateTime photoDate() const { return d->photoDate; }
  void setPhotoDate(const QDateTime& date);
  QString photoDateString() const { return d->photoDateString; }
  void setPhotoDateString(const QString& text) { d->photoDateString = text; }
  // Representation type → URL; the asset's own when nothing else was set.
  QVariantMap photoURLs() const;
  void setPhotoURLs(const QVariantMap& v) { d->photoURLs = v; }
  QString photoAssetURL() const { return d->photoAssetURL; }
  void setPhotoAssetURL(const QString& url) { d->photoAssetURL = url; }

  bool isShowCheckBtn() const { return d->isShowCheckBtn; }
  void setIsShowCheckBtn(bool on) { d->isShowCheckBtn = on; }
  bool isSelectPhoto() const { return d->isSelectPhoto; }
  void setIsSelectPhoto(bool on) { d->isSelectPhoto = on; }
  bool isVideoType() const { return d->isVideoType; }
  void setIsVideoType(bool on) { d->isVideoType = on; }
  QImage thumbNail() const { return d->thumbNail; }
  void setThumbNail(const QImage& image) { d->thumbNail = image; }

private:
  // Records are copied into the flat list and the sections: copies share one body.
  struct Data : QSharedData {
    QString photoType;
    QVariant photoLocation;
    QVariant photoDuration;
    QVariant photoOrientation;
    QStringList photoRepresents;
    QDateTime photoDate;
    QString photoDateString;
    QVariantMap photoURLs;
    QString photoAssetURL;
    QString uti;
    bool isShowCheckBtn = false;
    bool isSelectPhoto = false;
    bool isVideoType = false;
    QImage thumbNail;
  };
  QSharedDataPointer<Data> d{new Data};
};
