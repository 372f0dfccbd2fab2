// kelvor-devserver: the local application server as a program.
//   kelvor-devserver --port 8765 --data ~/.local/share/kelvor-devserver [--catalogue DIR] [--cloud-port 8766]
//                    [--cloud-quota 2G] [--token-rate 60]
// prints its address ("http://127.0.0.1:8765") on the first line of its output and the cloud
// stores' stand-in ("http://127.0.0.1:8766") on the second.
#include "devserver/DevServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStandardPaths>

#include <QTimer>

#include <csignal>
#include <cstdio>
#include <limits>

namespace {
volatile std::sig_atomic_t g_quit = 0;

// A size in bytes, with an optional K, M or G (powers of 1024); -1 when it is none.
qint64 parseSize(QString text) {
  text = text.trimmed().toUpper();
  int shift = 0;
  if (text.endsWith('K')) shift = 10;
  if (text.endsWith('M')) shift = 20;
  if (text.endsWith('G')) shift = 30;
  if (shift) text.chop(1);
  bool ok = false;
  const qint64 n = text.toLongLong(&ok);
  return ok && n > 0 && n <= (std::numeric_limits<qint64>::max() >> shift) ? n << shift : -1;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("kelvor-devserver");

  QCommandLineParser parser;
  parser.setApplicationDescription("Kelvor local application server");
  parser.addHelpOption();
  QCommandLineOption portOption("port", "Port to listen on (0: any free port).", "N", "8765");
  QCommandLineOption dataOption("data", "Folder for the database and pictures.", "DIR",
                                QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                    "/kelvor-devserver");
  QCommandLineOption hostOption("host", "Address to listen on.", "HOST", "127.0.0.1");
  QCommandLineOption catalogueOption("catalogue", "Folder with catalogue.json and upload/ pictures.", "DIR");
  QCommandLineOption sessionOption("session-lifetime", "Session lifetime in seconds.", "SECONDS");
  QCommandLineOption cloudOption("cloud-port", "Port of the cloud stores' stand-in (0: any free port).", "N", "8766");
  QCommandLineOption quotaOption("cloud-quota", "Most the cloud stand-in stores in all (bytes, or with K, M, G).",
                                 "SIZE", "2G");
  QCommandLineOption tokenRateOption("token-rate", "Upload token pairs handed out per minute (0: no limit).", "N",
                                     "60");
  parser.addOptions({portOption, dataOption, hostOption, catalogueOption, sessionOption, cloudOption, quotaOption,
                     tokenRateOption});
  parser.process(app);

  bool ok = false;
  const int port = parser.value(portOption).toInt(&ok);
  if (!ok || port < 0 || port > 65535) {
    std::fprintf(stderr, "kelvor-devserver: --port needs a number from 0 to 65535\n");
    return 2;
  }
  const int cloudPort = parser.value(cloudOption).toInt(&ok);
  if (!ok || cloudPort < 0 || cloudPort > 65535) {
    std::fprintf(stderr, "kelvor-devserver: --cloud-port needs a number from 0 to 65535\n");
    return 2;
  }
  const qint64 quota = parseSize(parser.value(quotaOption));
  if (quota <= 0) {
    std::fprintf(stderr, "kelvor-devserver: --cloud-quota needs a positive size, such as 2G or 500M\n");
    return 2;
  }
  const int tokenRate = parser.value(tokenRateOption).toInt(&ok);
  if (!ok || tokenRate < 0) {
    std::fprintf(stderr, "kelvor-devserver: --token-rate needs a number, 0 for no limit\n");
    return 2;
  }
  devserver::DevServer::Options options;
  options.cloudQuotaBytes = quota;
  options.uploadTokensPerMinute = tokenRate;
  options.port = port;
  options.cloudPort = cloudPort;
  options.host = parser.value(hostOption);
  options.dataDir = parser.value(dataOption);
  options.catalogueDir = parser.value(catalogueOption);
  options.echoLog = true;
  if (parser.isSet(sessionOption)) {
    const qint64 s = parser.value(sessionOption).toLongLong(&ok);
    if (!ok || s <= 0) {
      std::fprintf(stderr, "kelvor-devserver: --session-lifetime needs a positive number of seconds\n");
      return 2;
    }
    options.sessionLifetimeSec = s;
  }

  devserver::DevServer server(options);
  QString error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "kelvor-devserver: %s\n", error.toUtf8().constData());
    return 1;
  }
  std::printf("%s\n%s\n", server.url().toUtf8().constData(), server.cloudUrl().toUtf8().constData());
  std::fflush(stdout);

  // Ctrl-C or a plain kill ends the event loop; the server stops cleanly on the way out. The
  // handler only sets a flag (all a signal handler may safely do); a timer looks at it.
  for (int sig : {SIGINT, SIGTERM}) std::signal(sig, [](int) { g_quit = 1; });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &app, [] {
    if (g_quit) QCoreApplication::quit();
  });
  poll.start(100);
  const int rc = app.exec();
  server.stop();
  return rc;
}
