#pragma once

#include "platform/photos/PhotoAsset.h"

#include <QDateTime>
#include <QImage>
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

  QString photoType() const { return m_photoType; }
  // Also decides isVideoType.
  void setPhotoType(const QString& type);
  QVariant photoLocation() const { return m_photoLocation; }
  void setPhotoLocation(const QVariant& v) { m_photoLocation = v; }
  QVariant photoDuration() const { return m_photoDuration; }
  void setPhotoDuration(const QVariant& v) { m_photoDuration = v; }
  QVariant photoOrientation() const { return m_photoOrientation; }
  void setPhotoOrientation(const QVariant& v) { m_photoOrientation = v; }
  QStringList photoRepresents() const { return m_photoRepresents; }
  void setPhotoRepresents(const QStringList& v) { m_photoRepresents = v; }
  QDateTime photoDate() const { return m_photoDate; }
  void setPhotoDate(const QDateTime& date);
  QString photoDateString() const { return m_photoDateString; }
  void setPhotoDateString(const QString& text) { m_photoDateString = text; }
  QVariantMap photoURLs() const { return m_photoURLs; }
  void setPhotoURLs(const QVariantMap& v) { m_photoURLs = v; }
  QString photoAssetURL() const { return m_photoAssetURL; }
  void setPhotoAssetURL(const QString& url) { m_photoAssetURL = url; }

  bool isShowCheckBtn() const { return m_isShowCheckBtn; }
  void setIsShowCheckBtn(bool on) { m_isShowCheckBtn = on; }
  bool isSelectPhoto() const { return m_isSelectPhoto; }
  void setIsSelectPhoto(bool on) { m_isSelectPhoto = on; }
  bool isVideoType() const { return m_isVideoType; }
  void setIsVideoType(bool on) { m_isVideoType = on; }
  QImage thumbNail() const { return m_thumbNail; }
  void setThumbNail(const QImage& image) { m_thumbNail = image; }

private:
  QString m_photoType;
  QVariant m_photoLocation;
  QVariant m_photoDuration;
  QVariant m_photoOrientation;
  QStringList m_photoRepresents;
  QDateTime m_photoDate;
  QString m_photoDateString;
  QVariantMap m_photoURLs;
  QString m_photoAssetURL;
  bool m_isShowCheckBtn = false;
  bool m_isSelectPhoto = false;
  bool m_isVideoType = false;
  QImage m_thumbNail;
};
