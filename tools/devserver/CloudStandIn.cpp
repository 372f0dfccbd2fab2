#include "devserver/CloudStandIn.h"

#include "devserver/GuardedHttpServer.h"
#include "devserver/RequestFields.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <atomic>
#include <chrono>
#include <thread>

namespace devserver {

namespace {

constexpr char kJsonType[] = "application/json";
constexpr int kMaxFieldBytes = 4096;

void sendJson(httplib::Response& res, int status, const QJsonObject& body) {
  res.status = status;
  res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), kJsonType);
}

// A multipart upload read as it arrives: small text fields in memory, the "file" part straight
// into a temporary file next to where it will be kept.
struct Upload {
  QHash<QString, QByteArray> fields;
  QString fileName;  // the "file" part's own file name
  std::unique_ptr<QTemporaryFile> file;
  QCryptographicHash hash{QCryptographicHash::Sha1};
  qint64 fileBytes = 0;
  QString current;
  bool failed = false;
};

}  // namespace

struct CloudStandIn::Impl {
  Options opt;
  GuardedHttpServer http;
  std::thread thread;
  std::atomic<int> port{0};
  std::atomic<bool> running{false};
  std::atomic<int> uploads{0};
  bool routed = false;

  static GuardedHttpServer::Limits limitsOf(const Options& o) {
    GuardedHttpServer::Limits l;
    l.requestRead = std::chrono::milliseconds(o.requestReadMs);
    l.write = std::chrono::milliseconds(30000);
    l.maxWorkers = 16;
    l.maxWaiting = 64;
    return l;
  }

  explicit Impl(Options o) : opt(std::move(o)), http(limitsOf(opt)) {}

  QString folder(const QString& sub) const { return QDir(opt.dataDir).absoluteFilePath("cloud/" + sub); }

  bool valid(const QString& token, const QString& kind) const {
    return !token.isEmpty() && opt.tokenValid && opt.tokenValid(token, kind);
  }

  // Reads a multipart body; the "file" part goes to a temporary file in `into`.
  bool read(const httplib::Request& req, const httplib::ContentReader& content, const QString& into, Upload& up) {
    if (!req.is_multipart_form_data()) return false;
    QDir().mkpath(into);
    const bool whole = content(
        [&](const httplib::MultipartFormData& part) {
          up.current = QString::fromStdString(part.name);
          if (up.current == "file") {
            if (up.file) return up.failed = true, false;  // one file per upload
            up.fileName = QString::fromStdString(part.filename);
            up.file = std::make_unique<QTemporaryFile>(into + "/.partial-XXXXXX");
            if (!up.file->open()) return up.failed = true, false;
          }
          return true;
        },
        [&](const char* data, size_t n) {
          if (up.current == "file") {
            up.hash.addData(QByteArrayView(data, qsizetype(n)));
            up.fileBytes += qint64(n);
            if (up.fileBytes > opt.maxUploadBytes) return up.failed = true, false;
            return up.file->write(data, qint64(n)) == qint64(n) || (up.failed = true, false);
          }
          QByteArray& v = up.fields[up.current];
          if (v.size() + qsizetype(n) > kMaxFieldBytes) return up.failed = true, false;
          v.append(data, qsizetype(n));
          return true;
        });
    return whole && !up.failed && up.file && up.file->flush();
  }

  // Moves the received file to `path`, replacing what was there.
  static bool keep(Upload& up, const QString& path) {
    up.file->close();
    QFile::remove(path);
    if (!up.file->rename(path)) return false;
    up.file->setAutoRemove(false);
    return true;
  }

  void uploadImage(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content) {
    Upload up;
    if (!read(req, content, folder("image"), up)) return sendJson(res, 400, {{"error", "incomplete upload"}});
    if (!valid(QString::fromUtf8(up.fields.value("token")), "img"))
      return sendJson(res, 401, {{"error", "bad token"}});
    const QString key = RequestFields::safeBaseName(QString::fromUtf8(up.fields.value("key")));
    if (key.isEmpty() || key.startsWith('.')) return sendJson(res, 400, {{"error", "bad key"}});
    if (!keep(up, folder("image/" + key))) return sendJson(res, 500, {{"error", "cannot store"}});
    ++uploads;
    sendJson(res, 200, {{"fname", key}, {"key", key}, {"hash", QString(up.hash.result().toHex())}});
  }

  void uploadVideo(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content) {
    Upload up;
    if (!read(req, content, folder("video/.incoming"), up))
      return sendJson(res, 400, {{"code", -1}, {"message", "incomplete upload"}});
    if (!valid(QString::fromUtf8(up.fields.value("sign")), "video"))
      return sendJson(res, 403, {{"code", -70}, {"message", "bad signature"}});
    const QString bucket = RequestFields::safeBaseName(QString::fromUtf8(up.fields.value("bucket")));
    const QString name = RequestFields::safeBaseName(up.fileName);
    if (bucket.isEmpty() || bucket.startsWith('.') || name.isEmpty() || name.startsWith('.'))
      return sendJson(res, 400, {{"code", -2}, {"message", "bad bucket or file name"}});
    QDir().mkpath(folder("video/" + bucket));
    if (!keep(up, folder("video/" + bucket + "/" + name)))
      return sendJson(res, 500, {{"code", -3}, {"message", "cannot store"}});
    ++uploads;
    sendJson(res, 200, {{"code", 0}, {"message", "SUCCESS"}, {"data", QJsonObject{{"resource_path", "/" + bucket + "/" + name}}}});
  }

  // Streams a stored file; only plain names inside the store are looked at.
  void serve(const QString& sub, const QStringList& names, httplib::Response& res) {
    QString rel;
    for (const QString& n : names) {
      const QString safe = RequestFields::safeBaseName(n);
      if (safe != n || safe.startsWith('.')) return sendJson(res, 404, {{"error", "not found"}});
      rel += "/" + safe;
    }
    const QFileInfo info(folder(sub) + rel);
    if (!info.isFile() || info.isSymLink()) return sendJson(res, 404, {{"error", "not found"}});
    auto file = std::make_shared<QFile>(info.absoluteFilePath());
    if (!file->open(QIODevice::ReadOnly)) return sendJson(res, 404, {{"error", "not found"}});
    res.status = 200;
    const std::string disposition = "attachment; filename=\"" + names.last().toStdString() + "\"";
    res.set_header("Content-Disposition", disposition);
    res.set_content_provider(size_t(file->size()), "application/octet-stream",
                             [file](size_t offset, size_t length, httplib::DataSink& sink) {
                               if (!file->seek(qint64(offset))) return false;
                               const QByteArray chunk = file->read(qint64(std::min<size_t>(length, 1 << 20)));
                               if (chunk.isEmpty()) return false;
                               return sink.write(chunk.constData(), size_t(chunk.size()));
                             });
  }

  void setUpRoutes() {
    http.Post("/image/upload", [this](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& content) { uploadImage(req, res, content); });
    http.Post("/video/upload", [this](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& content) { uploadVideo(req, res, content); });
    http.Get(R"(/image/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
      serve("image", {QString::fromStdString(req.matches[1])}, res);
    });
    http.Get(R"(/video/([^/]+)/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
      serve("video", {QString::fromStdString(req.matches[1]), QString::fromStdString(req.matches[2])}, res);
    });
    http.set_payload_max_length(size_t(opt.maxUploadBytes) + (1 << 20));
    http.set_keep_alive_max_count(1);
  }
};

CloudStandIn::CloudStandIn(Options options) : d(std::make_unique<Impl>(std::move(options))) {}

CloudStandIn::~CloudStandIn() { stop(); }

bool CloudStandIn::start(QString* error) {
  if (d->running) return true;
  if (!d->routed) {
    d->setUpRoutes();
    d->routed = true;
  }
  const std::string host = d->opt.host.toStdString();
  int port = d->opt.port;
  if (port > 0 ? !d->http.bind_to_port(host, port) : (port = d->http.bind_to_any_port(host)) <= 0) {
    if (error) *error = QString("cloud stand-in cannot listen on %1:%2").arg(d->opt.host).arg(d->opt.port);
    return false;
  }
  d->port = port;
  d->running = true;
  d->http.prepare();
  d->thread = std::thread([impl = d.get()] { impl->http.listen_after_bind(); });
  for (int i = 0; i < 2000 && !d->http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void CloudStandIn::stop() {
  if (!d->running) return;
  d->http.shutdown();
  if (d->thread.joinable()) d->thread.join();
  d->running = false;
}

QString CloudStandIn::url() const { return QString("http://%1:%2").arg(d->opt.host).arg(int(d->port)); }

QString CloudStandIn::imagePath(const QString& key) const { return d->folder("image/" + key); }

QString CloudStandIn::videoPath(const QString& bucket, const QString& name) const {
  return d->folder("video/" + bucket + "/" + name);
}

int CloudStandIn::uploadCount() const { return d->uploads; }

}  // namespace devserver
