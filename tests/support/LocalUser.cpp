/*
 * Writes user and group files naming the test users into a folder. asUser() has each child,
 * between fork and exec, bind those files over the system's own in a private mount namespace and
 * then drop to kelvin. give() hands a file tree over to that user. The files are mounted by path
 * when each child starts, so the folder must outlive every child started this way.
 */
#include "support/LocalUser.h"

#include <QDirIterator>
#include <QFile>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

bool writeFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

}  // namespace

// The ids written here must match kUid, kPrivateGroup, kOtherUid and kSharedGroup; studio lists
// both users as members. A failed write is not reported.
LocalUser::LocalUser(const QString& folder) : m_passwd(folder + "/passwd"), m_group(folder + "/group") {
  writeFile(m_passwd,
            "root:x:0:0:root:/root:/bin/sh\n"
            "kelvin:x:4242:4242:Kelvin:/nonexistent:/bin/sh\n"
            "other:x:4243:4243:Other:/nonexistent:/bin/sh\n"
            "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n");
  writeFile(m_group,
            "root:x:0:\n"
            "kelvin:x:4242:\n"
            "other:x:4243:\n"
            "studio:x:4300:kelvin,other\n"
            "nogroup:x:65534:\n");
  // Readable by everyone, as the system's files are, so the child can still read them after it has
  // dropped to kelvin.
  QFile::setPermissions(m_passwd, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOwner);
  QFile::setPermissions(m_group, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOwner);
}

bool LocalUser::possible() { return ::geteuid() == 0; }

void LocalUser::asUser(QProcess& process) const {
  const QByteArray passwd = QFile::encodeName(m_passwd), group = QFile::encodeName(m_group);
  process.setChildProcessModifier([passwd, group] {
    const gid_t groups[] = {kSharedGroup};
    // The order matters. The namespace and the bind mounts need root. Making / private first keeps
    // the binds from spreading to the machine's namespace. setgroups and setgid must come before
    // setuid, because afterwards the process may no longer change its groups. Any failure exits
    // with kCannot before exec.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(passwd.constData(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(group.constData(), "/etc/group", nullptr, MS_BIND, nullptr) != 0 || ::setgroups(1, groups) != 0 ||
        ::setgid(kPrivateGroup) != 0 || ::setuid(kUid) != 0)
      ::_exit(kCannot);
  });
}

bool LocalUser::give(const QString& path) {
  // lchown acts on a symbolic link itself, not on what it points to. Every entry is tried even
  // after one fails, and the result is false if any of them failed.
  bool all = ::lchown(QFile::encodeName(path).constData(), kUid, kPrivateGroup) == 0;
  QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) all = ::lchown(QFile::encodeName(it.next()).constData(), kUid, kPrivateGroup) == 0 && all;
  return all;
}
