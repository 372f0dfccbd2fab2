/*
 * Checks that ScratchFolder makes a private work folder under a parent, and that clearStale
 * removes only the work folders whose owning program's mark is no longer alive, returning how many
 * it removed. Work folders are named by a mark, a dash and a suffix, so the tests plant folders
 * named after a live helper program's mark and after a mark no program holds. Other cases prepare
 * the parent with planted links, open modes or a foreign owner; a refused ScratchFolder must have
 * an empty path and an error giving the reason. The Precious album is the yardstick for damage: it
 * must keep its three files and gain no folders. Cases that give files to uid 65534 need root and
 * are skipped otherwise.
 */
#include "platform/foundation/ProcessMark.h"
#include "platform/foundation/ScratchFolder.h"
#include "support/TestTime.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using platform::ScratchFolder;

namespace {

// True only when the file opens and every byte is written.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A folder of pictures someone cares about.
struct Precious {
  // Each of the three files holds its own name, so a count other than 3 shows that something
  // behind a link was removed.
  explicit Precious(const QString& path) : path(path) {
    QDir().mkpath(path);
    for (const char* name : {"IMG_1.JPG", "IMG_2.JPG", "VID_1.MOV"}) writeFile(QDir(path).filePath(name), name);
  }
  QStringList files() const { return QDir(path).entryList(QDir::Files); }
  QString path;
};

// lstat reports a link's own mode rather than its target's; the 07777 mask keeps the permission
// and special bits, and -1 means nothing is there.
int modeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A mark no running program holds.
const QString kDeadMark = "0123456789abcdef0123456789abcdef";

}  // namespace

// A folder in use is never cleared, not even by another of the same process; one let go leaves
// nothing.
TEST(ScratchFolderTest, AFolderInUseIsLeftAloneAndOneLetGoLeavesNothing) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString parent = root.filePath("downloads");
  // Held in a unique_ptr so the first folder can be let go at 316 while the second stays.
  auto first = std::make_unique<ScratchFolder>(parent);
  ASSERT_FALSE(first->path().isEmpty()) << first->error().toStdString();
  ASSERT_TRUE(writeFile(QDir(first->path()).filePath("clip.mov"), "frames"));

  ScratchFolder second(parent);
  ASSERT_FALSE(second.path().isEmpty());
  EXPECT_NE(second.path(), first->path());
  // Nothing is stale: both folders belong to this process, whose mark is alive.
  EXPECT_EQ(ScratchFolder::clearStale(parent), 0);
  EXPECT_TRUE(QFile::exists(QDir(first->path()).filePath("clip.mov")));
  EXPECT_EQ(modeOf(first->path()), 0700);
  EXPECT_EQ(modeOf(parent), 0700);

  const QString gone = first->path();
  first.reset();
  // Letting go removes the folder and its file, leaving the parent with only the second folder.
  EXPECT_FALSE(QFileInfo::exists(gone));
  EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QFileInfo(second.path()).fileName()});
}

// Another running program's folder stays; a gone one's goes, and a link in it goes as a link.
TEST(ScratchFolderTest, OnlyTheFoldersOfProgramsThatAreGoneAreCleared) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString parent = root.filePath("downloads");
  const Precious album(root.filePath("album"));
  ScratchFolder mine(parent);
  ASSERT_FALSE(mine.path().isEmpty()) << mine.error().toStdString();

  QProcess other;  // a program holding its mark (tests/helpers/MarkHolder.cpp)
  other.start(KELVOR_MARK_HOLDER, QStringList());
  ASSERT_TRUE(other.waitForReadyRead(TestTime::limitMs(20000)));
  // The helper's first line is "mark <id>"; mid(5) drops "mark ".
  const QString otherMark = QString::fromUtf8(other.readLine()).trimmed().mid(5);
  ASSERT_TRUE(platform::ProcessMark::isAlive(otherMark)) << otherMark.toStdString();
  // The part before the dash is the mark clearStale checks: one alive, one held by no program.
  const QString running = QDir(parent).filePath(otherMark + "-a1");
  const QString dead = QDir(parent).filePath(kDeadMark + "-b2");
  ASSERT_TRUE(QDir().mkdir(running) && QDir().mkdir(dead));
  ASSERT_TRUE(writeFile(running + "/part.mov", "x") && writeFile(dead + "/part.mov", "x"));
  // A link inside the dead folder: clearing it must remove the link itself and leave the album's
  // three files.
  ASSERT_TRUE(QFile::link(album.path, dead + "/album"));

  // Only the dead folder counts; the running helper's folder and this process's own stay.
  EXPECT_EQ(ScratchFolder::clearStale(parent), 1);
  EXPECT_FALSE(QFileInfo::exists(dead));
  EXPECT_TRUE(QFile::exists(running + "/part.mov"));
  EXPECT_EQ(album.files().size(), 3);
  other.write("quit\n");
  other.closeWriteChannel();
  ASSERT_TRUE(other.waitForFinished(TestTime::limitMs(20000)));

  // Once the helper has quit, its mark is dead, so its folder is now the one cleared.
  EXPECT_EQ(ScratchFolder::clearStale(parent), 1);
  EXPECT_FALSE(QFileInfo::exists(running));
  EXPECT_TRUE(QFileInfo::exists(mine.path()));
}

// What another user (or a mistake) could have put where the work folders go is never used,
// never followed and never removed: the folder is refused with a reason, and what a link points
// at stays whole.
TEST(ScratchFolderTest, APlacePreparedByAnotherUserIsRefusedAndNothingBehindALinkIsTouched) {
  struct Case {
    const char* name;
    // Prepares `parent`, with `album` to point at.
    std::function<bool(const QString& parent, const QString& album)> arrange;
    // With says null the folder must be made, and the test only checks that the planted links were
    // left alone.
    const char* says;  // null: the folder is usable, but what was planted is left alone
    bool needsRoot = false;
  };
  const Case cases[] = {
      {"a link to a folder planted among the work folders",
       [](const QString& parent, const QString& album) {
         // One link has an ordinary name and one a dead mark's name, so clearStale meets a link
         // that looks like a stale work folder.
         return QDir().mkpath(parent) && QFile::link(album, parent + "/planted") &&
                QFile::link(album, parent + "/" + kDeadMark + "-c3");
       },
       nullptr},
      {"the folder itself a link", [](const QString& parent, const QString& album) { return QFile::link(album, parent); },
       "is a link"},
      {"a folder above it a link of another user's",
       [](const QString& parent, const QString& album) {
         // above is the cache folder; the via link in it leads to elsewhere, which already holds a
         // downloads folder, and lchown gives the link itself to 65534.
         const QString above = QFileInfo(parent).path();
         const QString elsewhere = QFileInfo(album).path() + "/elsewhere";
         return QDir().mkpath(elsewhere + "/downloads") && QFile::link(elsewhere, above + "/via") &&
                ::lchown(QFile::encodeName(above + "/via").constData(), 65534, 65534) == 0;
       },
       "is a link that belongs to another user", true},
      {"open to every user",
       [](const QString& parent, const QString&) { return QDir().mkpath(parent) && ::chmod(QFile::encodeName(parent), 0777) == 0; },
       "can be written by other users"},
      {"another user's",
       [](const QString& parent, const QString&) {
         return QDir().mkpath(parent) && ::chown(QFile::encodeName(parent), 65534, 65534) == 0;
       },
       "belongs to another user", true},
      {"inside a folder anyone can write",
       [](const QString& parent, const QString&) {
         // Only the cache folder above the parent is opened to every user, so the check must look
         // past the parent itself.
         const QString above = QFileInfo(parent).path();
         return ::chmod(QFile::encodeName(above), 0777) == 0;
       },
       "can be written by other users"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) {
      std::printf("skipped \"%s\": only the system's administrator can give a file to another user here\n", c.name);
      continue;
    }
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const Precious album(root.filePath("album"));
    // Every case starts from a fresh root, with cache made 0700 by mkpath and downloads left for
    // arrange.
    QString parent = root.filePath("cache/downloads");
    ASSERT_TRUE(QDir().mkpath(root.filePath("cache")));
    ASSERT_TRUE(c.arrange(parent, album.path));
    // This case reaches the parent through the foreign link, so the refused component lies above
    // the folder itself.
    if (QString(c.name).startsWith("a folder above")) parent = root.filePath("cache/via/downloads");

    // clearStale runs first so that planted links are met before the folder is made; its count is
    // not checked, only that the album stays whole.
    ScratchFolder::clearStale(parent);
    ScratchFolder folder(parent);
    if (c.says) {
      EXPECT_TRUE(folder.path().isEmpty()) << folder.path().toStdString();
      EXPECT_TRUE(folder.error().contains(c.says)) << folder.error().toStdString();
    } else {
      EXPECT_FALSE(folder.path().isEmpty()) << folder.error().toStdString();
    }
    EXPECT_EQ(album.files().size(), 3);
    // Any folder inside the album would mean something was created through a link.
    EXPECT_EQ(QDir(album.path).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{}) << "made behind a link";
    if (QString(c.name).startsWith("a folder above")) continue;
    ::chmod(QFile::encodeName(root.filePath("cache")), 0700);
  }
}

// On the way to the work folders, a link another user planted in a shared folder is refused
// before anything is made through it.
TEST(ScratchFolderTest, NothingIsMadeThroughAnotherUsersLinkOnTheWay) {
  // chown and lchown to uid 65534 need root.
  if (::geteuid() != 0) GTEST_SKIP() << "only the system's administrator can give a file to another user here";
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString shared = root.filePath("shared");  // as /tmp is
  const QString theirs = root.filePath("theirs");
  // 01777 makes a world-writable folder with the sticky bit.
  ASSERT_TRUE(QDir().mkdir(shared) && ::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
  ASSERT_TRUE(QDir().mkdir(theirs) && ::chmod(QFile::encodeName(theirs).constData(), 0777) == 0 &&
              ::chown(QFile::encodeName(theirs).constData(), 65534, 65534) == 0);
  // The link in the shared folder belongs to another user and leads to their world-writable
  // folder, so making Kelvor/kelvor/downloads would mean creating folders through it.
  ASSERT_TRUE(QFile::link(theirs, shared + "/data"));
  ASSERT_EQ(::lchown(QFile::encodeName(shared + "/data").constData(), 65534, 65534), 0);

  ScratchFolder folder(shared + "/data/Kelvor/kelvor/downloads");
  EXPECT_TRUE(folder.path().isEmpty()) << folder.path().toStdString();
  EXPECT_TRUE(folder.error().contains("is a link that belongs to another user")) << folder.error().toStdString();
  // Refused before any mkdir, theirs stays empty.
  EXPECT_EQ(QDir(theirs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}
