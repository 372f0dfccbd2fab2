#include "support/LoopbackTls.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

namespace LoopbackTls {

namespace {

QSslConfiguration make() {
  QTemporaryDir dir;  // 0700, removed with what is in it
  if (!dir.isValid()) return {};
  const QString key = dir.filePath("key.pem"), cert = dir.filePath("cert.pem");
  QProcess openssl;
  openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                            "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                            "-keyout", key, "-out", cert});
  if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
    return {};
  QFile keyFile(key), certFile(cert);
  if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) return {};
  const QSslKey privateKey(&keyFile, QSsl::Ec);
  const QSslCertificate certificate(&certFile);
  if (privateKey.isNull() || certificate.isNull()) return {};

  QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
  trusted.addCaCertificate(certificate);
  QSslConfiguration::setDefaultConfiguration(trusted);

  // Copied from the default only after the trust was added, so the server's configuration holds
  // the CA as well. VerifyNone asks no certificate of clients.
  QSslConfiguration server = QSslConfiguration::defaultConfiguration();
  server.setLocalCertificate(certificate);
  server.setPrivateKey(privateKey);
  server.setPeerVerifyMode(QSslSocket::VerifyNone);
  return server;
}

}  // namespace

QSslConfiguration serverConfiguration() {
  // A function-local static: it is made on the first call only, and its initialisation is
  // thread-safe.
  static const QSslConfiguration made = make();
  return made;
}

}  // namespace LoopbackTls
