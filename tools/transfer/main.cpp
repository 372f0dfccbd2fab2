// kelvor-transfer: signs in with a phone account and runs the app's media uploader or
// downloader once, against the server of KELVOR_SERVER_URL (the local one by default).
//   kelvor-transfer upload --mobile 13800138000 --password abc123
//   kelvor-transfer download --mobile 13800138000 --password abc123 [--since SECONDS]
// The user's album is "Tesma_<uid>" under the Pictures folder; uploads read it, downloads fill it.
// Every run ends: 0 when everything went, 1 with a message when the run or any item failed.
#include "accounts/PhoneSignInCompletion.h"
#include "app/ServerConfig.h"
#include "media/TesmaDownLoadManager.h"
#include "media/TesmaUpLoadManager.h"
#include "platform/foundation/ProcessMark.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/HttpClient.h"
#include "platform/photos/PhotoLibrary.h"

#include <QCommandLineParser>
#include <QLoggingCategory>
#include <QCoreApplication>

#include <cstdio>

namespace {

int fail(const QString& why) {
  std::fprintf(stderr, "kelvor-transfer: %s\n", why.toUtf8().constData());
  QCoreApplication::exit(1);
  return 1;
}

// Ends the program with the run's result.
void finish(const QString& runError, int failedItems, const char* what) {
  if (!runError.isEmpty()) return void(fail(runError));
  if (failedItems > 0) return void(fail(QString("%1 item(s) could not be %2").arg(failedItems).arg(what)));
  QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv) {
  // No window: QImageReader finds its format plugins without a GUI application object.
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Kelvor");
  QCoreApplication::setApplicationName("kelvor");
  // A line for each item is printed already; the debug chatter behind it is for the app's logs
  // (QT_LOGGING_RULES brings it back).
  QLoggingCategory::setFilterRules("kelvor.*.debug=false");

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
          auto walked = std::make_shared<int>(0);
          auto uploaded = std::make_shared<int>(0);
          auto failed = std::make_shared<int>(0);
          QObject::connect(&up, &TesmaUpLoadManager::walkFinished, qApp, [walked](int n) { *walked = n; });
          QObject::connect(&up, &TesmaUpLoadManager::itemUploadEnded, qApp, [uploaded, failed](const QString& url, bool ok) {
            *uploaded += ok;
            if (!ok) {
              ++*failed;
              std::printf("not uploaded %s\n", url.toUtf8().constData());
            }
          });
          QObject::connect(&up, &TesmaUpLoadManager::itemReported, qApp, [failed](const QString& url, bool ok) {
            *failed += !ok;
            std::printf("%s %s\n", ok ? "recorded" : "not recorded", url.toUtf8().constData());
          });
          QObject::connect(&up, &TesmaUpLoadManager::runEnded, qApp, [walked, uploaded, failed](const QString& error) {
            std::printf("%d items walked, %d uploaded\n", *walked, *uploaded);
            std::fflush(stdout);
            finish(error, *failed, "uploaded and recorded");
          });
          up.upLoadImagesWhichUnload();
        } else {
          auto& down = TesmaDownLoadManager::shareInstace();
          auto failed = std::make_shared<int>(0);
          QObject::connect(&down, &TesmaDownLoadManager::itemEnded, qApp,
                           [failed](const QUrl& url, bool saved, const QString& error) {
            *failed += !saved;
            std::printf("%s %s %s\n", saved ? "saved" : "not saved", url.toString().toUtf8().constData(), error.toUtf8().constData());
          });
          QObject::connect(&down, &TesmaDownLoadManager::runEnded, qApp, [failed](const QString& error) {
            std::fflush(stdout);
            finish(error, *failed, "saved");
          });
          down.downLoadImagesWithTimeStamp(sinceTime, {});
        }
      },
      [](const platform::HttpError& error) { fail("cannot reach the server: " + error.description()); });
  const int code = app.exec();
  // The run has ended: nothing of this program is under way any more, and its mark goes now.
  platform::PhotoLibrary::instance().waitForWork();
  platform::ProcessMark::release();
  return code;
}
