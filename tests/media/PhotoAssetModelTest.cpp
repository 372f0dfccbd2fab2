#include "media/PhotoAssetModel.h"

#include <QLocale>

#include <ctime>

#include <gtest/gtest.h>

using platform::PhotoAsset;

TEST(PhotoAssetModelTest, TheDayTextIsTheLocalGregorianDayWhateverTheLocale) {
  const QDateTime fifthOfMarch(QDate(2016, 3, 5), QTime(0, 30));
  // A locale with its own digits or calendar must not leak into texts that are sorted as dates.
  for (const char* name : {"C", "ar_SA", "fa_IR", "th_TH", "ja_JP"}) {
    QLocale::setDefault(QLocale(name));
    EXPECT_EQ(PhotoAssetModel::dateString(fifthOfMarch), "2016/03/05") << name;
    EXPECT_EQ(PhotoAssetModel::dateString(QDateTime(QDate(987, 12, 31), QTime(23, 59))), "0987/12/31") << name;
  }
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(PhotoAssetModel::dateString(QDateTime()), "");
}

TEST(PhotoAssetModelTest, APhotoAndAVideoOfOneDayShareTheText) {
  PhotoAssetModel photo, video;
  photo.setPhotoType(PhotoAsset::kTypePhoto);
  photo.setPhotoDate(QDateTime(QDate(2024, 7, 1), QTime(0, 0, 1)));
  video.setPhotoType(PhotoAsset::kTypeVideo);
  video.setPhotoDate(QDateTime(QDate(2024, 7, 1), QTime(23, 59, 59)));
  EXPECT_EQ(photo.photoDateString(), video.photoDateString());
  EXPECT_FALSE(photo.isVideoType());
  EXPECT_TRUE(video.isVideoType());
}

TEST(PhotoAssetModelTest, SettingTheTypeAgainRerunsTheVideoTestAndFlagsStartOff) {
  PhotoAssetModel m;
  EXPECT_FALSE(m.isShowCheckBtn());
  EXPECT_FALSE(m.isSelectPhoto());
  EXPECT_FALSE(m.isVideoType());
  EXPECT_TRUE(m.thumbNail().isNull());
  EXPECT_TRUE(m.photoDateString().isEmpty());
  m.setPhotoType("ALAssetTypeVideo");
  EXPECT_TRUE(m.isVideoType());
  m.setPhotoType("ALAssetTypeUnknown");
  EXPECT_FALSE(m.isVideoType());
  m.setPhotoType("alassettypevideo");  // exactly the library's text only
  EXPECT_FALSE(m.isVideoType());
}

TEST(PhotoAssetModelTest, TheDayIsRightAroundClockChangesInZonesAheadOfAndBehindUtc) {
  const QByteArray saved = qgetenv("TZ");
  for (const char* zone : {"Europe/Berlin", "America/Los_Angeles", "Asia/Kathmandu", "Australia/Lord_Howe"}) {
    qputenv("TZ", zone);
    tzset();
    // Every 7 minutes across the days of both of 2024's clock changes (and plain days between).
    for (const QDate utcDay : {QDate(2024, 3, 9), QDate(2024, 3, 30), QDate(2024, 4, 6), QDate(2024, 10, 5),
                               QDate(2024, 10, 26), QDate(2024, 11, 2), QDate(2024, 6, 1)}) {
      const QDateTime start(utcDay, QTime(0, 0), Qt::UTC);
      for (int minutes = 0; minutes < 3 * 24 * 60; minutes += 7) {
        const QDateTime at = start.addSecs(minutes * 60);
        EXPECT_EQ(PhotoAssetModel::dateString(at), at.toLocalTime().date().toString("yyyy/MM/dd"))
            << zone << " " << at.toString(Qt::ISODate).toStdString();
      }
    }
  }
  if (saved.isEmpty()) qunsetenv("TZ"); else qputenv("TZ", saved);
  tzset();
}
