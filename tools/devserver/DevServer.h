#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace devserver {

class CloudStandIn;

// The local application server: every endpoint the app calls, over HTTP on loopback, backed by
// one SQLite file in its data folder. Replies are JSON declared as "text/html", the way the app
// expects them. Tests run it in-process on an ephemeral port; kelvor-devserver runs it as a
// program. Nothing leaves the machine: SMS codes go to its log.
//
// Scene catalogue: "catalogue.json" (an array of catalogue records) in the data folder, else in
// the catalogue folder, is the whole catalogue; without one the two default scenes are offered.
// Pictures are served at "/upload/<path>" from the data folder's "upload/", then the catalogue
// folder's, then drawn in code for the default scenes; a file whose real location (links
// followed) is outside its folder is never served.
//
// Against abuse: a request must arrive whole within `requestReadMs`, slow clients cannot take
// every worker, stop() ends open connections at once; a number gets `smsMaxAttempts` wrong SMS
// codes per guess window and waits longer after each wrong password past `passwordFreeTries`,
// however many of its requests arrive at once. Upload tokens (asked for without a session) last
// an hour and are handed out at most `uploadTokensPerMinute` a minute; the cloud stand-in never
// replaces a stored file and holds at most `cloudQuotaBytes`.
//
// Endpoints: a form endpoint is one `route` (or `sessionRoute` when it needs a signed-in
// user) in setUpRoutes(), its handler taking the checked form fields and giving a reply.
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
    int smsMaxAttempts = 5;                      // wrong guesses per number in a guess window
    qint64 smsGuessWindowSec = 600;
    int passwordFreeTries = 5;                   // wrong passwords per number before each try
    qint64 passwordBackoffSec = 1;               // waits this long, doubling with every miss,
    qint64 passwordBackoffMaxSec = 900;          // up to this
    int requestReadMs = 10000;                   // a request must arrive whole within this
    int maxWorkers = 128;                        // requests served at once
    int maxWaiting = 512;                        // connections whose request is still on its way
    int kdfIterations = 100000;
    bool seedDefaultCatalogue = true;            // two scenes when the catalogue is empty
    bool echoLog = false;                        // also print log lines to stderr
    int cloudPort = 0;                           // the cloud stores' stand-in; 0: any free port
    qint64 cloudQuotaBytes = qint64(2) << 30;    // all the stand-in's stored files together
    int uploadTokensPerMinute = 60;              // token pairs handed out, whoever asks
    // What the sign-in services' stand-ins accept (the app's built-in values by default).
    QString wechatAppId = "wx8f3e2a1b6c0d4e97";
    QString wechatAppSecret = "5d1c7e0a9b3f42e68c4a1f0d7b29e3c5";
    QString weiboAppKey = "3521408876";
    // Seconds since the epoch for sessions, SMS codes and password waits; the system clock
    // when empty (tests drive their own).
    std::function<qint64()> clock;
  };

  // A reply served instead of the real one at a path (tests use it for faulty servers).
  struct CannedReply {
    int status = 200;
    QByteArray contentType = "text/html";
    QByteArray body;
    int delayMs = 0;  // wait this long first (cut short by stop() and releaseDelayedReplies())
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
  // The stand-in of the cloud stores (uploads and downloads), on a port of its own.
  CloudStandIn& cloud();
  QString cloudUrl() const;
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

  // A user's media records (what the lists "/app/mirror/mirror_img" and "mirror_video" give),
  // as if reported by an upload; `kind` is "img" or "video".
  bool addMedia(qint64 userId, const QString& kind, const QString& path);
  int mediaCount(qint64 userId, const QString& kind) const;

  bool addScene(const QVariantMap& record);
  void clearScenes();

  void setCannedReply(const QString& path, const CannedReply& reply);
  // The canned replies' delays end: those waiting are served now, later ones at once (a test
  // holds a reply with a long delay until it has looked at what the wait shows).
  void releaseDelayedReplies();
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
