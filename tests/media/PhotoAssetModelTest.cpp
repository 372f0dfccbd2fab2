/*
 * Checks that PhotoAssetModel turns a time into a yyyy/MM/dd text of the local Gregorian day, and
 * that it tells videos from photos. The locale test runs each locale twice. First it sets the
 * locale as the in-process default. Then it starts this same test binary as a child process with
 * that locale in its environment, and the child takes only the early branch. The time-zone test
 * changes TZ for the whole process and puts it back at the end, so later tests keep the original
 * zone.
 */
#include "media/PhotoAssetModel.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>

#include <ctime>
#include <string>

#include <gtest/gtest.h>

using platform::PhotoAsset;

namespace {
// Set in a child run of this test: the locale the child was started in.
constexpr char kLocaleRun[] = "KELVOR_TEST_DAY_TEXT_LOCALE";

// Both dates are checked because the year 987 must be zero-padded to four digits; `where` names
// the locale in any failure.
void expectWesternGregorianDays(const std::string& where) {
  EXPECT_EQ(PhotoAssetModel::dateString(QDateTime(QDate(2016, 3, 5), QTime(0, 30))), "2016/03/05") << where;
  EXPECT_EQ(PhotoAssetModel::dateString(QDateTime(QDate(987, 12, 31), QTime(23, 59))), "0987/12/31") << where;
}
}  // namespace

TEST(PhotoAssetModelTest, TheDayTextIsTheLocalGregorianDayWhateverTheLocale) {
  // A locale with its own digits or calendar must not leak into texts that are sorted as dates:
  // neither the user's locale (the one the process starts in) nor a default the app sets.
  if (qEnvironmentVariableIsSet(kLocaleRun)) {
    // If the child did not actually start in the requested locale, its passing run would prove
    // nothing.
    ASSERT_EQ(QLocale::system().name(), qEnvironmentVariable(kLocaleRun));
    expectWesternGregorianDays("started in " + qEnvironmentVariable(kLocaleRun).toStdString());
    return;
  }
  for (const QString name : {"ar_SA", "fa_IR", "th_TH", "ja_JP"}) {
    QLocale::setDefault(QLocale(name));
    expectWesternGregorianDays("default " + name.toStdString());
    // Resets the default to C so the next locale and later tests start from a neutral default.
    QLocale::setDefault(QLocale::c());

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // All three variables are set because LC_ALL takes precedence over LC_TIME and LANG, and any
    // of them may already be set in the inherited environment.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) env.insert(variable, name + ".UTF-8");
    env.insert(kLocaleRun, name);
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The filter narrows the child to this one test; kLocaleRun sends it down the early branch, so
    // the child does not start children of its own.
    run.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=PhotoAssetModelTest.TheDayTextIsTheLocalGregorianDayWhateverTheLocale"});
    ASSERT_TRUE(run.waitForFinished(60000)) << name.toStdString();
    const QByteArray out = run.readAll();
    EXPECT_EQ(run.exitCode(), 0) << "started in " << name.toStdString() << ":\n" << out.toStdString();
    // A zero exit code alone would also come from a filter that matched nothing, so the output
    // must report exactly one passed test.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
  }
  // An invalid QDateTime yields an empty text.
  EXPECT_EQ(PhotoAssetModel::dateString(QDateTime()), "");
}

TEST(PhotoAssetModelTest, APhotoAndAVideoOfOneDayShareTheText) {
  PhotoAssetModel photo, video;
  photo.setPhotoType(PhotoAsset::kTypePhoto);
  photo.setPhotoDate(QDateTime(QDate(2024, 7, 1), QTime(0, 0, 1)));
  video.setPhotoType(PhotoAsset::kTypeVideo);
  video.setPhotoDate(QDateTime(QDate(2024, 7, 1), QTime(23, 59, 59)));
  // 00:00:01 and 23:59:59 on the same day must give the same text, whatever the asset type.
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
  // The type check is case-sensitive.
  m.setPhotoType("alassettypevideo");  // exactly the library's text only
  EXPECT_FALSE(m.isVideoType());
}

TEST(PhotoAssetModelTest, TheDayIsRightAroundClockChangesInZonesAheadOfAndBehindUtc) {
  const QByteArray saved = qgetenv("TZ");
  for (const char* zone : {"Europe/Berlin", "America/Los_Angeles", "Asia/Kathmandu", "Australia/Lord_Howe"}) {
    qputenv("TZ", zone);
    // tzset makes the C runtime read the new TZ before any conversion.
    tzset();
    // Every 7 minutes across the days of both of 2024's clock changes (and plain days between).
    for (const QDate utcDay : {QDate(2024, 3, 9), QDate(2024, 3, 30), QDate(2024, 4, 6), QDate(2024, 10, 5),
                               QDate(2024, 10, 26), QDate(2024, 11, 2), QDate(2024, 6, 1)}) {
      const QDateTime start(utcDay, QTime(0, 0), Qt::UTC);
      // 3 days in 7-minute steps gives 618 samples per start day, and the step shifts across
      // minute marks, so the samples also reach zones with offsets that are not whole hours.
      for (int minutes = 0; minutes < 3 * 24 * 60; minutes += 7) {
        const QDateTime at = start.addSecs(minutes * 60);
        // The expected value is Qt's own local conversion of the same instant, formatted as a
        // date.
        EXPECT_EQ(PhotoAssetModel::dateString(at), at.toLocalTime().date().toString("yyyy/MM/dd"))
            << zone << " " << at.toString(Qt::ISODate).toStdString();
      }
    }
  }
  if (saved.isEmpty()) qunsetenv("TZ"); else qputenv("TZ", saved);
  tzset();
}
