#include "media/PhotoAssetModel.h"

#include <QLocale>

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
