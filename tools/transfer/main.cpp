// kelvor-transfer: signs in with a phone account and runs the app's media uploader or
// downloader once, against the server of KELVOR_SERVER_URL (the local one by default).
//   kelvor-transfer upload --mobile 13800138000 --password abc123
//   kelvor-transfer download --mobile 13800138000 --password abc123 [--since SECONDS]
// The user's album is "Tesma_<uid>" under the Pictures folder; uploads read it, downloads fill it.
#include "accounts/PhoneSignInCompletion.h"
#include "app/ServerConfig.h"
#include "media/TesmaDownLoadManager.h"
#include "media/TesmaUpLoadManager.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/HttpClient.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

namespace {

int fail(const QString& why) {
  std::fprintf(stderr, "kelvor-transfer: %s\n", why.toUtf8().constData());
  QCoreApplication::exit(1);
  return 1;
}

// Ends the program once `idle` holds, checking a few times a second.
void quitWhen(std::function<bool()> idle, std::function<void()> report) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, qApp, [idle, report] {
    if (!idle()) return;
    report();
    QCoreApplication::quit();
  });
  poll->start(200);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Kelvor");
  QCoreApplication::setApplicationName("kelvor");

  QCommandLineParser parser;
  parser.setApplicationDescription("Runs the media uploader or downloader once for one account.");
  parser.addHelpOption();
  parser.addPositionalArgument("what", "upload or download");
  QCommandLineOption mobile("mobile", "Phone number of the account.", "NUMBER");
  QCommandLineOption password("password", "Its password.", "PASSWORD");
  QCommandLineOption since("since", "Download what is newer than this time (seconds since 1970).", "SECONDS", "0");
  parser.addOptions({mobile, password, since});
  parser.process(app);
  const QString what = parser.positionalArguments().value(0);
  if ((what != "upload" && what != "download") || !parser.isSet(mobile) || !parser.isSet(password)) parser.showHelp(2);
  bool ok = false;
  const qint64 sinceTime = parser.value(since).toLongLong(&ok);
  if (!ok || sinceTime < 0) return fail("--since needs a whole number of seconds");

  platform::HttpClient http;
  http.post(
      ServerConfig::urlFor("/app/user/login"),
      {{"mobile", parser.value(mobile)}, {"password", parser.value(password)}, {"iphone_token", "kelvor-transfer"}},
      [what, sinceTime](const QVariant& reply) {
        const QVariantMap r = reply.toMap();
        if (r.value("code").toInt() != 1 || !PhoneSignInCompletion::finish(r))
          return void(fail("sign-in refused: " + r.value("msg").toString()));
        if (what == "upload") {
          auto& up = TesmaUpLoadManager::shareInstance();
          auto walked = std::make_shared<int>(-1);
          auto reports = std::make_shared<int>(0);
          auto uploaded = std::make_shared<int>(0);
          QObject::connect(&up, &TesmaUpLoadManager::walkFinished, qApp, [walked](int n) { *walked = n; });
          QObject::connect(&up, &TesmaUpLoadManager::itemUploadEnded, qApp, [uploaded](const QString&, bool ok) { *uploaded += ok; });
          QObject::connect(&up, &TesmaUpLoadManager::itemReported, qApp, [reports](const QString& url, bool ok) {
            ++*reports;
            std::printf("%s %s\n", ok ? "recorded" : "not recorded", url.toUtf8().constData());
          });
          up.upLoadImagesWhichUnload();
          quitWhen([walked, reports, uploaded, &up] { return *walked >= 0 && up.pendingCount() == 0 && *reports >= *uploaded; },
                   [walked, uploaded] { std::printf("%d items walked, %d uploaded\n", *walked, *uploaded); });
        } else {
          auto& down = TesmaDownLoadManager::shareInstace();
          auto answered = std::make_shared<bool>(false);
          QObject::connect(&down, &TesmaDownLoadManager::itemEnded, qApp, [](const QUrl& url, bool saved, const QString& error) {
            std::printf("%s %s %s\n", saved ? "saved" : "not saved", url.toString().toUtf8().constData(), error.toUtf8().constData());
          });
          down.downLoadImagesWithTimeStamp(sinceTime, [answered] { *answered = true; });
          quitWhen([answered, &down] { return *answered && down.pendingCount() == 0; }, [] {});
        }
      },
      [](const platform::HttpError& error) { fail("cannot reach the server: " + error.description()); });
  return app.exec();
}
