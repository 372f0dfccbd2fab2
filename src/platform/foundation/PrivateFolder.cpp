#include "platform/foundation/PrivateFolder.h"

#include "platform/foundation/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString why(int errnum) { return SystemError::text(errnum); }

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

struct GroupLook {
  QString name;
  bool privateToUs = false;
};

// Whether the group `gid` holds this user and nobody else, by main group and by its member
// list: the private group that systems giving each user one make (where a umask of 002 leaves
// folders group-writable). Looked up once per group; the user database is not thread-safe.
GroupLook lookAtGroup(gid_t gid) {
  static std::mutex mutex;
  static std::map<gid_t, GroupLook> known;
  std::lock_guard<std::mutex> lock(mutex);
  if (const auto it = known.find(gid); it != known.end()) return it->second;
  GroupLook look{QString::number(gid), false};
  const uid_t uid = ::geteuid();
  std::vector<char> buffer(1 << 16);
  struct passwd me {};
  struct passwd* mine = nullptr;
  struct group entry {};
  struct group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    look.name = QString::fromLocal8Bit(found->gr_name);
    std::vector<char> own(1 << 16);
    bool inIt = false, othersIn = false;
    if (::getpwuid_r(uid, &me, own.data(), own.size(), &mine) == 0 && mine) {
      inIt = mine->pw_gid == gid;
      for (char** m = found->gr_mem; *m; ++m) {
        if (std::strcmp(*m, mine->pw_name) == 0)
          inIt = true;
        else
          othersIn = true;
      }
      // Nobody else may have it as their main group either.
      std::vector<char> other(1 << 16);
      struct passwd user {};
      struct passwd* each = nullptr;
      ::setpwent();
      while (!othersIn && ::getpwent_r(&user, other.data(), other.size(), &each) == 0 && each)
        othersIn = each->pw_gid == gid && each->pw_uid != uid;
      ::endpwent();
      look.privateToUs = inIt && !othersIn;
    }
  }
  known.emplace(gid, look);
  return look;
}

// Why someone other than this user could write in the folder `at`, or empty when nobody can:
// it is written only by its owner, or also by a group that holds only this user. A sticky
// folder (`stickyOk`) keeps others away from what is ours, so their writing there is no harm.
QString openToOthers(const QString& at, const struct stat& st, bool stickyOk) {
  if (stickyOk && (st.st_mode & S_ISVTX)) return QString();
  if (st.st_mode & S_IWOTH) return at + " can be written by other users";
  if (!(st.st_mode & S_IWGRP)) return QString();
  const GroupLook group = lookAtGroup(st.st_gid);
  if (group.privateToUs) return QString();
  return QString("%1 can be written by other users: its group %2 is not this user's alone").arg(at, group.name);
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
    if (const QString open = openToOthers(at, st, true); !open.isEmpty()) {
      *error = open;
      return false;
    }
  }
  return true;
}

// Makes what is missing on the way to `dir`, closed to others, one level at a time: each level
// is checked before anything is made in it, so nothing is made through another user's link.
bool makeSafePath(const QString& dir, QString* error) {
  for (const QString& at : prefixes(dir)) {
    if (::mkdir(native(at).constData(), 0700) != 0 && errno != EEXIST) {
      *error = "cannot make " + at + ": " + why(errno);
      return false;
    }
    if (!safeToEnter(at, error)) return false;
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
  if (!makeSafePath(parent, &reason)) return fail(reason);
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
  else
    reason = openToOthers(absolute, st, false);
  // Others could only look in (or write through a group of this user's alone): closed now.
  if (reason.isEmpty() && (st.st_mode & 077) && ::fchmod(fd, 0700) != 0)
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

}  // namespace platform
