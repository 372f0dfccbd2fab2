#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace devserver {

// The local application server: every endpoint the app calls, over HTTP on loopback, backed by
// one SQLite file in its data folder. Replies are JSON declared as "text/html", the way the app
// expects them. Tests run it in-process on an ephemeral port; kelvor-devserver runs it as a
// program. Nothing leaves the machine: SMS codes go to its log.
//
// Scene catalogue: "catalogue.json" (an array of catalogue records) in the data folder, else in
// the catalogue folder, is the whole catalogue; without one the two default scenes are offered.
// Pictures are served at "/upload/<path>" from the data folder's "upload/", then the catalogue
// folder's, then drawn in code for the default scenes.
//
// It also stands in for the WeChat and Weibo web interfaces ("/sns/...", "/oauth2/...",
// "/2/users/show.json"), so the app's service addresses can point at it.
class DevServer {
public:
  struct Options {
    QString dataDir;                              // required: "devserver.db", "upload/", "catalogue.json"
    QString catalogueDir;                         // optional, read-only: "catalogue.json" and "upload/"
    QString host = "127.0.0.1";
    int port = 0;                                 // 0: any free port
    qint64 sessionLifetimeSec = 30 * 24 * 3600;  // extended on every use
    qint64 smsCodeLifetimeSec = 600;
    qint64 smsResendWindowSec = 60;              // asking again sooner resends the same code
    int smsMaxAttempts = 5;
    int kdfIterations = 100000;
    bool seedDefaultCatalogue = true;            // two scenes when the catalogue is empty
    bool echoLog = false;                        // also print log lines to stderr
    // What the sign-in services' stand-ins accept (the app's built-in values by default).
    QString wechatAppId = "wx8f3e2a1b6c0d4e97";
    QString wechatAppSecret = "5d1c7e0a9b3f42e68c4a1f0d7b29e3c5";
    QString weiboAppKey = "3521408876";
  };

  // A reply served instead of the real one at a path (tests use it for faulty servers).
  struct CannedReply {
    int status = 200;
    QByteArray contentType = "text/html";
    QByteArray body;
    int delayMs = 0;  // wait this long first (cut short by stop())
  };

  explicit DevServer(Options options);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Opens the database, binds the port and serves on a thread of its own.
  bool start(QString* error = nullptr);
  void stop();
  bool isRunning() const;
  int port() const;
  QString url() const;  // "http://127.0.0.1:<port>", no trailing "/"
  QString databasePath() const;
  QString dataDir() const;

  // Accounts and sessions, for tests and seeding. addUser gives the new user id, 0 on failure
  // (number taken, store closed).
  qint64 addUser(const QString& mobile, const QString& password);
  qint64 addSocialUser(const QString& kind /* "wx" or "sina" */, const QString& openid, const QString& name);
  bool deleteUser(qint64 userId);
  QString createSession(qint64 userId);
  // Every session issued so far is expired from now on.
  void expireSessions();
  void setSessionLifetimeSec(qint64 seconds);
  int userCount() const;

  // The code the WeChat app hands back once the user agreed to sign in as `openid`; the
  // server's WeChat stand-in exchanges it once.
  QString issueWeChatCode(const QString& openid, const QString& nickname);

  // The last SMS code "sent" to a number (null when none).
  QString lastSmsCode(const QString& mobile) const;

  bool addScene(const QVariantMap& record);
  void clearScenes();

  void setCannedReply(const QString& path, const CannedReply& reply);
  void clearCannedReplies();

  // The log lines written so far (method, path, status; SMS codes). Never holds passwords or
  // session tokens.
  QStringList logLines() const;
  int requestCount(const QString& path) const;
  // The form fields of the last well-formed request to `path`, so tests can see exactly what
  // the app sent. Held in memory only, never written to the log or the database.
  QVariantMap lastFields(const QString& path) const;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace devserver
