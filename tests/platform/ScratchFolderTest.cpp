#include "platform/foundation/ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::ScratchFolder;

// A folder in use is never cleared, not even by another of the same process; one let go leaves
// nothing. (A killed process's folder going at the next run is shown by the media downloader's
// test that kills the transfer tool.)
TEST(ScratchFolderTest, AFolderInUseIsLeftAloneAndOneLetGoLeavesNothing) {
  QTemporaryDir parent;
  ASSERT_TRUE(parent.isValid());
  auto first = std::make_unique<ScratchFolder>(parent.path());
  ASSERT_FALSE(first->path().isEmpty()) << first->error().toStdString();
  QFile part(QDir(first->path()).filePath("clip.mov"));
  ASSERT_TRUE(part.open(QIODevice::WriteOnly));
  part.write("frames");
  part.close();

  ScratchFolder second(parent.path());
  ASSERT_FALSE(second.path().isEmpty());
  EXPECT_NE(second.path(), first->path());
  EXPECT_EQ(ScratchFolder::clearStale(parent.path()), 0);
  EXPECT_TRUE(QFile::exists(part.fileName()));

  const QString gone = first->path();
  first.reset();
  EXPECT_FALSE(QFileInfo::exists(gone));
  EXPECT_FALSE(QFileInfo::exists(gone + ".lock"));
}
