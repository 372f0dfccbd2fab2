#pragma once

#include <QProcess>
#include <QString>

#include <sys/types.h>

// A local user of the tests' own ("kelvin"), with a private group of the same name, also in a
// group ("studio") shared with another user ("other"). A child process started with asUser()
// runs as kelvin and sees user and group files that name these users, in a mount namespace of
// its own: the machine's files stay as they are. Only the system's administrator can do this;
// a child that cannot exits with kCannot.
class LocalUser {
public:
  static constexpr uid_t kUid = 4242;
  static constexpr gid_t kPrivateGroup = 4242;
  static constexpr uid_t kOtherUid = 4243;
  static constexpr gid_t kSharedGroup = 4300;
  static constexpr int kCannot = 77;

  // The user and group files go into `folder`.
  explicit LocalUser(const QString& folder);

  static bool possible();
  // Makes `process` start as kelvin.
  void asUser(QProcess& process) const;
  // Gives `path`, and everything below it, to kelvin (and its private group).
  static bool give(const QString& path);

private:
  QString m_passwd, m_group;
};
