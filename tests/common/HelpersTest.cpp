/*
 * Tests the static helpers by fixing their inputs and reading the results. Text rules are checked
 * row by row against tables of accepted and refused strings, and the per-user names against uids
 * stored in UserDefaults, directly or through AppConfig. Timed and queued work runs on the
 * platform Scheduler, whose clock the test moves with advance(), so countdown ticks fall at exact
 * milliseconds. The tests share process state such as the stored uid, the forced reachability
 * status and the WeChat component, which carries over from test to test unless a test resets it.
 */
#include "common/Helpers.h"

#include "app/AppConfig.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/social/WeChatComponent.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>

#include <QSet>

#include <gtest/gtest.h>

using platform::Scheduler;

namespace {
// Advancing by zero runs what is already due, such as answers posted to the main queue, without
// moving the clock.
void settle() { Scheduler::instance().advance(0); }

struct RuleRow {
  const char* text;  // UTF-8
  bool accepted;
};
}  // namespace

TEST(HelpersRules, MobileNumber) {
  // Accepted prefixes in these rows are 130, 138, 150, 153, 159, 180 and 189, while 154, 120, 147
  // and 170 are refused; ten or twelve digits, a letter, a newline, a space or non-ASCII digits
  // also fail.
  const RuleRow rows[] = {
      {"13800138000", true},   {"13012345678", true},   {"15012345678", true},   {"15912345678", true},
      {"15312345678", true},   {"15412345678", false},  {"18012345678", true},   {"18912345678", true},
      {"18,12345678", true},   // the rule's class after 18 lets a comma through; kept as it was
      {"15,12345678", false},  // …but the one after 15 excludes it
      {"1381234567", false},   {"138123456789", false}, {"12012345678", false},  {"14712345678", false},
      {"17012345678", false},  {"23800138000", false},  {"138001380a0", false},  {"", false},
      {"13800138000\n", false}, {" 13800138000", false}, {"１３８００１３８０００", false},
      {"138٠٠١٣٨٠٠٠", false},  // Arabic-Indic digits are not phone digits here
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(Helpers::justMobile(QString::fromUtf8(r.text)), r.accepted);
  }
}

TEST(HelpersRules, Password) {
  // Passwords take 6 to 20 ASCII letters or digits; spaces, underscores, hyphens, punctuation,
  // accented letters, ideographs and a newline are refused.
  const RuleRow rows[] = {
      {"abc12", false},
      {"abc123", true},
      {"ABCdef", true},
      {"123456", true},
      {"abcdefghij0123456789", true},    // 20
      {"abcdefghij0123456789x", false},  // 21
      {"abc 123", false},
      {"abc_123", false},
      {"abc-123", false},
      {"abc123!", false},
      {"abc12é", false},
      {"密码abc123", false},
      {"abc123\n", false},
      {"", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(Helpers::justPassword(QString::fromUtf8(r.text)), r.accepted);
  }
  // The looser check accepts a single letter and refuses an empty string or one with a space.
  EXPECT_TRUE(Helpers::justVreifyPassword("a"));
  EXPECT_FALSE(Helpers::justVreifyPassword(""));
  EXPECT_FALSE(Helpers::justVreifyPassword("a b"));
}

TEST(HelpersRules, DeviceNameAnswersYesForAnAcceptableName) {
  // Names take 1 to 10 characters among ASCII letters, digits, underscore and the ideograph range;
  // hyphens, spaces, punctuation, full-width letters, 〇 and a newline are refused.
  const RuleRow rows[] = {
      {"a", true},
      {"灯", true},
      {"_", true},
      {"abcdefghij", true},   // 10
      {"abcdefghijk", false},  // 11
      {"十个汉字十个汉字十个", true},
      {"十个汉字十个汉字十个字", false},
      {"我的灯_01", true},
      {"一龥", true},  // both ends of the ideograph range
      {"\xE9\xBE\xA6", false},  // U+9FA6, just past it
      {"〇", false},
      {"my-light", false},
      {"my light", false},
      {"light!", false},
      {"ｌｉｇｈｔ", false},
      {"", false},
      {"abc\n", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(Helpers::isHaveIllegalChar(QString::fromUtf8(r.text)), r.accepted);
  }
}

TEST(HelpersProductKind, ReadsTheProductCodeFourCharactersFromTheEnd) {
  // Two characters starting four from the end give the kind: in "A1B2C3D4E5F60205" they are "02",
  // giving 2; "01" gives 3, "03" gives 1, and "04", letters or a string of four characters or
  // fewer give 0; the last two characters do not matter.
  const struct {
    QString serial;
    ProductKind kind;
  } rows[] = {
      {QString(), 0},
      {"", 0},
      {"0105", 0},
      {"10105", 3},
      {"A1B2C3D4E5F60105", 3},
      {"A1B2C3D4E5F60112", 3},
      {"A1B2C3D4E5F60205", 2},
      {"A1B2C3D4E5F60305", 1},
      {"A1B2C3D4E5F60405", 0},
      {"A1B2C3D4E5F6XX05", 0},
      {"A1B2C3D4E5F6015", 0},  // stored after a device reported a version below 10
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.serial.toStdString());
    EXPECT_EQ(Helpers::analyzedSerailReturnProduct(r.serial), r.kind);
  }
}

TEST(HelpersUser, PerUserNameFollowsTheStoredUid) {
  // Before anyone signs in both names are null, not empty.
  EXPECT_TRUE(Helpers::returnAlbumNameWithUid().isNull());
  EXPECT_TRUE(Helpers::userTableIdentifier().isNull());
  AppConfig::shareInstance().setMobile("13800138000", "abc123", "42", "s1");
  EXPECT_EQ(Helpers::returnAlbumNameWithUid(), "Tesma_42");
  // The table identifier is the album name inside double quotes, a quoted SQL identifier.
  EXPECT_EQ(Helpers::userTableIdentifier(), "\"Tesma_42\"");
  AppConfig::shareInstance().setOpenID("oid", "nick", "u-7_x", "s2");
  EXPECT_EQ(Helpers::returnAlbumNameWithUid(), "Tesma_u-7_x");
  // Sign-out leaves an empty uid behind: that is nobody.
  AppConfig::shareInstance().wipeUserInfoByLogout();
  EXPECT_TRUE(Helpers::returnAlbumNameWithUid().isNull());
  EXPECT_TRUE(Helpers::userTableIdentifier().isNull());
}

TEST(HelpersUser, TableNamesOfDifferentUidsNeverMatchEachOther) {
  // Numeric ids keep the names their tables already have.
  for (const char* uid : {"42", "1001", "0"}) {
    platform::UserDefaults::standard().setString("uid", uid);
    EXPECT_EQ(Helpers::userTableIdentifier(), QString("\"Tesma_%1\"").arg(uid));
  }
  // SQLite folds case in table names: no two ids may give names equal under that folding.
  const QStringList uids = {"Ab", "aB", "ab", "AB", "a_b", "A_b", "_ab", "a-b", "ab_", "Ab_", "abc"};
  QSet<QString> folded;
  for (const QString& uid : uids) {
    platform::UserDefaults::standard().setString("uid", uid);
    const QString name = Helpers::userTableIdentifier();
    ASSERT_FALSE(name.isEmpty()) << uid.toStdString();
    EXPECT_TRUE(name.startsWith("\"Tesma_")) << name.toStdString();
    folded.insert(name.toLower());
  }
  EXPECT_EQ(folded.size(), uids.size());
}

TEST(HelpersUser, UidsThatAreNotPlainIdsGiveNoTableName) {
  // A quote, a space, a semicolon, a dot, non-ASCII letters and a 65-character id each give a null
  // name.
  for (const char* uid : {"1\"; drop table x; --", "a b", "x'y", "1;2", "a.b", "名字",
                          "12345678901234567890123456789012345678901234567890123456789012345"}) {
    SCOPED_TRACE(uid);
    platform::UserDefaults::standard().setString("uid", QString::fromUtf8(uid));
    EXPECT_TRUE(Helpers::userTableIdentifier().isNull());
  }
}

TEST(HelpersCountdown, TicksSixtyToOneASecondApartThenFinishes) {
  auto& s = Scheduler::instance();
  // Times are kept relative to t0 so the checks do not depend on where the shared clock stands.
  const qint64 t0 = s.nowMs();
  QList<std::pair<qint64, QString>> ticks;
  QList<qint64> finished;
  Helpers::verificationCode([&] { finished << s.nowMs() - t0; },
                            [&](const QString& t) { ticks.append({s.nowMs() - t0, t}); });
  EXPECT_TRUE(ticks.isEmpty());  // queued, not called from inside
  settle();
  ASSERT_EQ(ticks.size(), 1);
  // The first tick, "60", comes at time zero once the queued work runs.
  EXPECT_EQ(ticks[0], std::make_pair(qint64(0), QString("60")));
  // 59 more seconds bring ticks at 1000 to 59000 ms, sixty in all.
  s.advance(59000);
  ASSERT_EQ(ticks.size(), 60);
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(ticks[i].first, i * 1000);
    // Each label is 60 - i padded to two digits: tick 51 shows "09".
    EXPECT_EQ(ticks[i].second, QString("%1").arg(60 - i, 2, 10, QChar('0')));
  }
  EXPECT_EQ(ticks.last().second, "01");
  EXPECT_TRUE(finished.isEmpty());
  // Finishing comes a full second after the "01" tick, at 60000 ms; 999 ms is one short.
  s.advance(999);
  EXPECT_TRUE(finished.isEmpty());
  s.advance(1);
  EXPECT_EQ(finished, QList<qint64>({60000}));
  // Once finished nothing more fires, even ten seconds on.
  s.advance(10000);
  EXPECT_EQ(ticks.size(), 60);
  EXPECT_EQ(finished.size(), 1);
}

TEST(HelpersCountdown, EndsQuietlyWhenTheScreenShowingItGoes) {
  auto screen = std::make_unique<QObject>();
  int ticks = 0, finished = 0;
  Helpers::verificationCode([&] { ++finished; }, [&](const QString&) { ++ticks; }, screen.get());
  Scheduler::instance().advance(2000);
  // Three ticks in two seconds: at 0, 1000 and 2000 ms; after the screen goes neither callback
  // runs.
  EXPECT_EQ(ticks, 3);
  screen.reset();
  Scheduler::instance().advance(70000);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(finished, 0);
}

TEST(HelpersNetwork, FollowsReachability) {
  // The forced status stands in for the machine's own; it is cleared at the end so it does not
  // carry into later tests.
  platform::Reachability::setForcedStatus(platform::Reachability::NotReachable);
  EXPECT_FALSE(Helpers::isExistNetWork());
  platform::Reachability::setForcedStatus(platform::Reachability::ReachableViaWWAN);
  EXPECT_TRUE(Helpers::isExistNetWork());
  platform::Reachability::setForcedStatus(platform::Reachability::ReachableViaWiFi);
  EXPECT_TRUE(Helpers::isExistNetWork());
  platform::Reachability::clearForcedStatus();
}

TEST(HelpersText, MeasuresWrappedTextInItsBox) {
  QFont font;
  font.setPixelSize(14);
  const QFontMetricsF fm(font);
  const QString line = "scene description";
  const double oneLine = Helpers::heightOfString(line, font, 1000);
  EXPECT_NEAR(oneLine, fm.height(), 1.0);
  // A box narrower than the text wraps it onto more lines.
  EXPECT_GT(Helpers::heightOfString(line + " " + line + " " + line, font, 60), 3 * oneLine);
  // Width: the longest line, fractions kept.
  const double w = Helpers::widthOfString(line, font, 20);
  EXPECT_NEAR(w, fm.horizontalAdvance(line), 1.0);
  // The added short line "ab" leaves the width at that of the longest line.
  EXPECT_NEAR(Helpers::widthOfString(line + "\nab", font, 100), w, 1.0);
  EXPECT_EQ(Helpers::widthOfString("", font, 20), 0.0);
}

TEST(HelpersWatermark, MarkIsCentredWithItsBottomAtNinetySevenAndAHalfPercent) {
  QImage photo(1000, 1000, QImage::Format_RGB32);
  photo.fill(Qt::white);
  QImage mark(200, 50, QImage::Format_ARGB32);
  mark.fill(Qt::red);
  const QImage out = Helpers::addPrintImg(mark, photo, 1);
  ASSERT_EQ(out.size(), QSize(1000, 1000));
  const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
  // A 200 × 50 mark on a 1000 × 1000 photo spans x 400 to 599, from (1000 - 200) / 2, and y 925 to
  // 974, its bottom at 97.5% of 1000; each white check sits one pixel outside a side.
  EXPECT_EQ(out.pixel(400, 925) & 0xFFFFFF, red & 0xFFFFFF);
  EXPECT_EQ(out.pixel(599, 974) & 0xFFFFFF, red & 0xFFFFFF);
  EXPECT_EQ(out.pixel(399, 925) & 0xFFFFFF, white & 0xFFFFFF);
  EXPECT_EQ(out.pixel(400, 924) & 0xFFFFFF, white & 0xFFFFFF);
  EXPECT_EQ(out.pixel(600, 974) & 0xFFFFFF, white & 0xFFFFFF);
  EXPECT_EQ(out.pixel(599, 975) & 0xFFFFFF, white & 0xFFFFFF);
  // The photo itself is untouched.
  EXPECT_EQ(photo.pixel(400, 925) & 0xFFFFFF, white & 0xFFFFFF);

  // The mark is multiplied by scale: 100 × 25 at scale 2 matches 200 × 50 at 1; on 800 × 600 x is
  // 300 and y is 0.975 × 600 - 50 = 535; scale 0 leaves an empty rectangle at (500, 975).
  const struct {
    QSizeF mark, photo;
    int scale;
    QRectF expected;
  } rows[] = {
      {{200, 50}, {1000, 1000}, 1, {400, 925, 200, 50}},
      {{100, 25}, {1000, 1000}, 2, {400, 925, 200, 50}},
      {{200, 50}, {800, 600}, 1, {300, 535, 200, 50}},
      {{200, 50}, {1000, 1000}, 0, {500, 975, 0, 0}},
  };
  for (const auto& r : rows) EXPECT_EQ(Helpers::watermarkRect(r.mark, r.photo, r.scale), r.expected);
  // A null photo gives a null result, while a null mark still returns a picture the photo's size.
  EXPECT_TRUE(Helpers::addPrintImg(mark, QImage(), 1).isNull());
  EXPECT_EQ(Helpers::addPrintImg(QImage(), photo, 1).size(), photo.size());
}

TEST(HelpersWatermark, ThePhotoIsCopiedWholeWhateverItsSizeRatioAndAlpha) {
  // 4032 × 3024 takes the large-page bitmap; a ratio of 2 must not shrink the copy.
  const struct {
    QSize size;
    QImage::Format format;
    qreal ratio;
  } rows[] = {
      {{300, 200}, QImage::Format_RGB32, 1.0},
      {{4032, 3024}, QImage::Format_RGB32, 1.0},
      {{4032, 3024}, QImage::Format_ARGB32, 2.0},
      {{4032, 3024}, QImage::Format_RGB888, 1.0},
  };
  for (const auto& r : rows) {
    QImage out;
    QImage expected;
    {
      QImage photo(r.size, r.format);
      photo.fill(Qt::darkCyan);
      for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); x += 7) photo.setPixel(x, y, qRgba(x & 255, y & 255, (x ^ y) & 255, 128 + (x & 127)));
      photo.setDevicePixelRatio(r.ratio);
      expected = photo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      out = Helpers::addPrintImg(QImage(), photo, 1);
    }  // the source is gone; the result owns its pixels
    SCOPED_TRACE(QString("%1x%2 ratio %3").arg(r.size.width()).arg(r.size.height()).arg(r.ratio).toStdString());
    ASSERT_EQ(out.size(), r.size);
    // The result keeps the bitmap's full size with a device pixel ratio of 1, even when the
    // photo's was 2.
    EXPECT_EQ(out.devicePixelRatio(), 1.0);
    // Corners, a pattern point at (7, 3) and the middle column rounded down to a multiple of 7.
    for (const QPoint p : {QPoint(0, 0), QPoint(7, 3), QPoint(r.size.width() - 1, r.size.height() - 1),
                           QPoint(r.size.width() / 2 / 7 * 7, r.size.height() / 2)})
      EXPECT_EQ(out.pixel(p), expected.pixel(p)) << p.x() << "," << p.y();
    QImage copy = out;
    copy.setPixel(0, 0, 0);  // a copy detaches; the original keeps its pixels
    EXPECT_EQ(out.pixel(0, 0), expected.pixel(0, 0));
  }
}

TEST(HelpersImages, ScaleAndCropWorkInBitmapPixels) {
  QImage img(40, 20, QImage::Format_RGB32);
  img.fill(Qt::blue);
  img.setPixel(30, 10, qRgb(0, 255, 0));
  // Scales to exactly the given size, not keeping the 2:1 shape.
  EXPECT_EQ(Helpers::imageWithImageSimple(img, QSize(10, 10)).size(), QSize(10, 10));
  const QImage part = Helpers::imageFromImage(img, QRect(30, 10, 5, 5));
  ASSERT_EQ(part.size(), QSize(5, 5));
  // The crop starts at the green pixel set at (30, 10).
  EXPECT_EQ(part.pixel(0, 0) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(Helpers::imageFromImage(img, QRect(35, 15, 20, 20)).size(), QSize(5, 5));  // clipped to the bitmap
  // A rectangle wholly outside the 40 × 20 bitmap gives a null image.
  EXPECT_TRUE(Helpers::imageFromImage(img, QRect(100, 100, 5, 5)).isNull());
}

TEST(HelpersDates, FormatsAndParses) {
  EXPECT_EQ(Helpers::todayDateString(), QDate::currentDate().toString("yyyy/MM/dd"));
  // 2018-12-31 already lies in week-year 2019; the text shows the calendar year.
  const qint64 secs = QDateTime(QDate(2018, 12, 31), QTime(12, 0)).toSecsSinceEpoch() - 28800;
  EXPECT_EQ(Helpers::changeTimeStampToTimeString(secs), "2018-12-31 12:00");
  // Only colon-separated dates parse; dashes or an empty string give an invalid date.
  EXPECT_EQ(Helpers::convertDateFromString("2016:03:05").date(), QDate(2016, 3, 5));
  EXPECT_FALSE(Helpers::convertDateFromString("2016-03-05").isValid());
  EXPECT_FALSE(Helpers::convertDateFromString("").isValid());
  // Within two seconds of the system clock.
  EXPECT_NEAR(Helpers::currentTimeToTimeStamp(), QDateTime::currentSecsSinceEpoch(), 2);
}

TEST(HelpersDocuments, FoldersStayInsideDocuments) {
  const QString docs = Helpers::documentsDirectory(0);
  ASSERT_FALSE(docs.isEmpty());
  EXPECT_TRUE(docs.startsWith(QDir::homePath()));
  const QString scene = Helpers::createFolderInSandBox(0, "scene_3");
  EXPECT_EQ(scene, docs + "/scene_3");
  EXPECT_TRUE(QFileInfo(scene).isDir());
  EXPECT_EQ(Helpers::createFolderInSandBox(0, "scene_3"), scene);  // already there
  // Names that climb out, directly or through a subfolder, and absolute paths give null, and no
  // folder appears beside Documents.
  EXPECT_TRUE(Helpers::createFolderInSandBox(0, "../outside").isNull());
  EXPECT_TRUE(Helpers::createFolderInSandBox(0, "a/../../outside").isNull());
  EXPECT_TRUE(Helpers::createFolderInSandBox(0, "/tmp/x").isNull());
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(docs).dir().filePath("outside")));
  // Index 99 gives no folder at all.
  EXPECT_TRUE(Helpers::createFolderInSandBox(99, "scene_1").isNull());
}

TEST(HelpersDocuments, SavesImagesAndTextsUnderDocuments) {
  QImage img(8, 6, QImage::Format_RGB32);
  img.fill(Qt::gray);
  const QString path = Helpers::saveImageToDocument(img, "shot.jpg", 0.8);
  ASSERT_EQ(path, Helpers::documentsDirectory(0) + "/shot.jpg");
  EXPECT_EQ(QImageReader(path).size(), QSize(8, 6));
  EXPECT_TRUE(Helpers::saveImageToDocument(img, "../shot.jpg", 0.8).isNull());
  EXPECT_TRUE(Helpers::saveImageToDocument(QImage(), "empty.jpg", 0.8).isNull());

  // Scene 2 writes scene2_intro.txt under Documents, read back as UTF-8.
  Helpers::saveStrToTxtInDocument("第一", 2);
  Helpers::saveStrToTxtInDocument("second", 2);  // only when the file is not there yet
  QFile f(Helpers::documentsDirectory(0) + "/scene2_intro.txt");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(f.readAll()), "第一");
}

TEST(HelpersAssets, IdIsBetweenIdAndExt) {
  // The id is the text between "id=" and "&ext", so it must come before ext; without either marker
  // the result is null.
  EXPECT_EQ(Helpers::getPhotoALAssetIdViaPropertyURLs(
                QUrl("assets-library://asset/asset.JPG?id=9F1C-42AB&ext=JPG")),
            "9F1C-42AB");
  EXPECT_TRUE(Helpers::getPhotoALAssetIdViaPropertyURLs(QUrl()).isNull());
  for (const char* text : {"assets-library://asset/asset.JPG", "assets-library://asset/asset.JPG?id=12",
                           "assets-library://asset/asset.JPG?ext=JPG&id=12", "id=", "&ext"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(Helpers::getPhotoALAssetIdViaPropertyURLs(QString(text)).isNull());
  }
  // An empty id between the markers gives an empty string rather than null.
  EXPECT_EQ(Helpers::getPhotoALAssetIdViaPropertyURLs(QString("x?id=&ext=PNG")), "");
}

TEST(HelpersAlbum, CreatesOnceThenReportsItExistsAndRefusesBadTitles) {
  int created = 0, existed = 0;
  QStringList errors;
  QString path;
  // An album value means it was just created; nullopt means one with that title was already there.
  auto complete = [&](std::optional<platform::PhotoAlbum> album) {
    if (album) {
      ++created;
      path = album->path;
    } else {
      ++existed;
    }
  };
  auto failed = [&](const QString& e) { errors << e; };
  Helpers::createAlbumWithName("Kelvor", complete, failed);
  EXPECT_EQ(created, 0);  // answers come on the main queue
  settle();
  EXPECT_EQ(created, 1);
  EXPECT_TRUE(QFileInfo(path).isDir());
  EXPECT_EQ(QFileInfo(path).fileName(), "Kelvor");
  EXPECT_TRUE(platform::PhotoLibrary::instance().albumExists("Kelvor"));
  Helpers::createAlbumWithName("Kelvor", complete, failed);
  settle();
  EXPECT_EQ(created, 1);
  EXPECT_EQ(existed, 1);
  for (const char* bad : {"", "..", "a/b", "../Kelvor2"}) {
    Helpers::createAlbumWithName(bad, complete, failed);
  }
  Helpers::createAlbumWithName("x", nullptr, nullptr);  // no callbacks given: nothing to call
  settle();
  // Four errors, one for each bad title, and no album made for any of them.
  EXPECT_EQ(errors.size(), 4);
  EXPECT_EQ(created, 1);
}

TEST(HelpersShare, SendsAJpegImageMessageToTheChosenScene) {
  auto& wx = platform::WeChatComponent::instance();
  QImage photo(64, 48, QImage::Format_RGB32);
  photo.fill(Qt::darkCyan);
  QImage thumb = photo.scaled(16, 12);
  EXPECT_FALSE(Helpers::sharePictureToWechat(photo, thumb, 0));  // not registered yet
  wx.registerApp("wxtest");
  wx.setWXAppInstalled(true);
  // Scenes 0 and 1 are sent; scene 2, a null photo and an uninstalled app are refused.
  EXPECT_TRUE(Helpers::sharePictureToWechat(photo, thumb, 0));
  EXPECT_TRUE(Helpers::sharePictureToWechat(photo, thumb, 1));
  EXPECT_FALSE(Helpers::sharePictureToWechat(photo, thumb, 2));
  EXPECT_FALSE(Helpers::sharePictureToWechat(QImage(), thumb, 0));
  wx.setWXAppInstalled(false);
  EXPECT_FALSE(Helpers::sharePictureToWechat(photo, thumb, 0));

  const auto sent = wx.sentImageMessages();
  // Only the two accepted shares reached the component, in order.
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].scene, 0);
  EXPECT_EQ(sent[1].scene, 1);
  EXPECT_FALSE(sent[0].bText);
  EXPECT_EQ(sent[0].thumbImage.size(), QSize(16, 12));
  QBuffer buffer;
  buffer.setData(sent[0].imageData);
  QImageReader reader(&buffer);
  // The photo goes as JPEG data at its full 64 × 48 size, with the 16 × 12 thumbnail beside it.
  EXPECT_EQ(reader.format(), "jpeg");
  EXPECT_EQ(reader.size(), QSize(64, 48));
}
