#pragma once

#include <QSslConfiguration>

// TLS for test servers on 127.0.0.1, so a client reaches them at https addresses as it would a
// real host: a certificate for that address made for this process by the openssl tool (in a
// private temporary folder, nothing kept), trusted by the process's default TLS configuration.
namespace LoopbackTls {
// What a server presents, made and trusted on the first call; null when it cannot be made.
QSslConfiguration serverConfiguration();
}  // namespace LoopbackTls
