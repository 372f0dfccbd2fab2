/*
 * Reserves a loopback port that refuses connections and points the app's server, social and cloud
 * address settings at it through environment variables. The port is bound on the first call to
 * closedAddress() and kept for the rest of the process.
 */
#include "support/AppAddresses.h"

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {
int bindClosedPort() {
  // The socket stays open, bound and not listening, for the life of the process.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 lets the kernel choose a free port, and getsockname reads back the one it picked.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    qFatal("no loopback port could be reserved for the tests' closed address");
  return ntohs(address.sin_port);
}
}  // namespace

QString closedAddress() {
  // A function-local static, so the port is bound once and every later call returns the same
  // address.
  static const int port = bindClosedPort();
  return QString("http://127.0.0.1:%1").arg(port);
}

void pointAppAtNothing() {
  const QByteArray base = closedAddress().toUtf8();
  qputenv(kServerAddressSetting, base);
  for (const char* name : kSocialAddressSettings) qputenv(name, base);
  // Each cloud setting gets the base plus its own path, for example the closed address followed by
  // "/image/upload".
  for (const auto& [name, path] : kCloudAddressSettings) qputenv(name, base + path);
}
