#include "platform/foundation/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// A failed call's errno in words.
QString why(int errnum) {
  const QString known = PrivateFolder::errorText(errnum);
  return known.isEmpty() ? QString::fromLocal8Bit(std::strerror(errnum)) : known;
}

bool ownedByUsOrSystem(const struct stat& st) { return st.st_uid == 0 || st.st_uid == ::geteuid(); }

// "/a/b/c" → "/", "/a", "/a/b", "/a/b/c".
QStringList prefixes(const QString& absolute) {
  QStringList out{"/"};
  QString at;
  for (const QString& part : absolute.split('/', Qt::SkipEmptyParts)) {
    at += '/' + part;
    out << at;
  }
  return out;
}

// Whether nobody but this user (and the system) can change what `dir` leads to: no link on the
// way that another user owns, and every folder it really is owned by this user or the system,
// none writable by others unless sticky (where others cannot touch what is ours).
bool safeToEnter(const QString& dir, QString* error) {
  for (const QString& at : prefixes(dir)) {
    struct stat st {};
    if (::lstat(native(at).constData(), &st) != 0) {
      *error = "cannot look at " + at + ": " + why(errno);
      return false;
    }
    if (S_ISLNK(st.st_mode) && !ownedByUsOrSystem(st)) {
      *error = at + " is a link that belongs to another user";
      return false;
    }
  }
  char* real = ::realpath(native(dir).constData(), nullptr);
  if (!real) {
    *error = "cannot look at " + dir + ": " + why(errno);
    return false;
  }
  const QString canonical = QFile::decodeName(real);
  std::free(real);
  for (const QString& at : prefixes(canonical)) {
    struct stat st {};
    if (::lstat(native(at).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *error = at + " is not a folder";
      return false;
    }
    if (!ownedByUsOrSystem(st)) {
      *error = at + " belongs to another user";
      return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)) {
      *error = at + " can be written by other users";
      return false;
    }
  }
  return true;
}

// Makes what is missing of `dir`, closed to others.
bool makePath(const QString& dir, QString* error) {
  for (const QString& at : prefixes(dir)) {
    if (::mkdir(native(at).constData(), 0700) != 0 && errno != EEXIST) {
      *error = "cannot make " + at + ": " + why(errno);
      return false;
    }
  }
  return true;
}

bool removeAt(int dirFd, const char* name) {
  const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    // A file or a link: the entry itself goes.
    return ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
  }
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return false;
  }
  bool all = true;
  while (const dirent* e = ::readdir(listing)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    all = removeAt(::dirfd(listing), e->d_name) && all;
  }
  ::closedir(listing);
  return (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && all;
}

}  // namespace

bool PrivateFolder::ensure(const QString& path, QString* error) {
  QString reason;
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QString parent = QFileInfo(absolute).path();
  const auto fail = [&](const QString& text) {
    if (error) *error = text;
    return false;
  };
  if (!makePath(parent, &reason) || !safeToEnter(parent, &reason)) return fail(reason);
  if (::mkdir(native(absolute).constData(), 0700) != 0 && errno != EEXIST)
    return fail("cannot make " + absolute + ": " + why(errno));
  const int fd = ::open(native(absolute).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat st {};
    if (::lstat(native(absolute).constData(), &st) == 0 && S_ISLNK(st.st_mode)) return fail(absolute + " is a link");
    return fail(absolute + " is not a folder");
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    reason = "cannot look at " + absolute + ": " + why(errno);
  else if (st.st_uid != ::geteuid())
    reason = absolute + " belongs to another user";
  else if (st.st_mode & (S_IWGRP | S_IWOTH))
    reason = absolute + " can be written by other users";
  else if ((st.st_mode & 077) && ::fchmod(fd, 0700) != 0)
    reason = "cannot close " + absolute + " to other users: " + why(errno);
  ::close(fd);
  return reason.isEmpty() || fail(reason);
}

bool PrivateFolder::removeEntry(const QString& parent, const QString& name) {
  if (name.isEmpty() || name == "." || name == ".." || name.contains('/')) return false;
  const int fd = ::open(native(parent).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  const bool gone = removeAt(fd, native(name).constData());
  ::close(fd);
  return gone;
}

QString PrivateFolder::errorText(int errnum) {
  switch (errnum) {
    case ENOSPC:
    case EDQUOT:
      return "no space left on the device";
    case EFBIG:
      return "the file is larger than the system allows";
    case EACCES:
    case EPERM:
    case EROFS:
      return "not writable";
    default:
      return QString();
  }
}

}  // namespace platform
