#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A real system keyring for one test: gnome-keyring's Secret Service on a session bus of its
// own, its keyring file in a folder of its own, unlocked with a password of the test's. Starting
// it points this process's session bus (DBUS_SESSION_BUS_ADDRESS) at the private bus; the
// destructor stops the keyring and takes the folder away, and the bus ends with this process.
class PrivateKeyring {
public:
  PrivateKeyring() = default;
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  // Starts the bus and the keyring and waits (bounded) until the keyring answers on the bus;
  // false with error().
  bool start();
  void stop();
  QString error() const { return m_error; }
  QString busAddress() const { return m_address; }

private:
  std::unique_ptr<QTemporaryDir> m_dir;
  std::unique_ptr<QProcess> m_bus;
  std::unique_ptr<QProcess> m_keyring;
  QString m_address;
  QString m_error;
};
