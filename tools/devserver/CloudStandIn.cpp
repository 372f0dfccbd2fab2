/*
 * Runs an HTTP server on its own thread that takes multipart image and video uploads, writes each
 * file part to disk as it streams in, and serves stored files back. Each upload passes through
 * read, which checks the token field before any temporary file exists and counts bytes against a
 * per-file cap and the shared Quota. It then passes through keep, which renames the temporary file
 * into place under a lock unless the name is already used. Upload's destructor hands back any
 * reserved quota not turned into kept bytes. start surveys the store and binds before the
 * listening thread starts; stop shuts the server down and joins that thread.
 */
#include "devserver/CloudStandIn.h"

#include "devserver/GuardedHttpServer.h"
#include "devserver/RequestFields.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace devserver {

namespace {

constexpr char kJsonType[] = "application/json";
// Cap on each non-file field held in memory. A field that would grow past 4096 bytes makes read
// stop the body, so the upload is answered as incomplete.
constexpr int kMaxFieldBytes = 4096;
// Temporary upload files start with this prefix. survey deletes any file so named, which is what
// an upload cut short by a stop leaves behind.
constexpr char kPartialPrefix[] = ".partial-";

void sendJson(httplib::Response& res, int status, const QJsonObject& body) {
  res.status = status;
  res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), kJsonType);
}

// The store's size against its quota: the files it keeps, and the bytes of uploads still on
// their way in, so uploads arriving together cannot pass it between them.
class Quota {
public:
  explicit Quota(qint64 limit) : m_limit(limit) {}

  // Replaces the kept total with a fresh count from disk; reserved bytes are left as they are.
  void setKept(qint64 bytes) {
    std::lock_guard lock(m_mutex);
    m_kept = bytes;
  }
  // Admits bytes only while kept plus reserved plus the new bytes stays within the limit. With
  // limit 100, kept 60 and reserved 30, reserving 10 succeeds and 11 fails. The check and the add
  // share one lock.
  bool reserve(qint64 bytes) {
    std::lock_guard lock(m_mutex);
    if (m_kept + m_reserved + bytes > m_limit) return false;
    m_reserved += bytes;
    return true;
  }
  // Gives back bytes of an upload that is refused or ends without being kept.
  void release(qint64 bytes) {
    std::lock_guard lock(m_mutex);
    m_reserved -= bytes;
  }
  // Moves bytes from reserved to kept once the file is renamed into the store; the total counted
  // against the limit stays the same.
  void keep(qint64 bytes) {
    std::lock_guard lock(m_mutex);
    m_reserved -= bytes;
    m_kept += bytes;
  }

private:
  const qint64 m_limit;
  std::mutex m_mutex;
  qint64 m_kept = 0;
  qint64 m_reserved = 0;
};

// Why an upload is refused before it is kept.
struct Refusal {
  int status;
  QString reason;
};

// A multipart upload read as it arrives: small text fields in memory, the "file" part straight
// into a temporary file next to where it will be kept, its bytes counted against the quota.
// Once refused, the rest of the body is read and dropped, so the client gets the answer; the
// temporary file goes, and its bytes with it, whatever way the upload ends.
struct Upload {
  explicit Upload(Quota& q) : quota(q) {}
  // Releasing here covers every ending: refuse and keep both set `reserved` to zero, so no byte is
  // given back twice.
  ~Upload() { quota.release(reserved); }
  Upload(const Upload&) = delete;
  Upload& operator=(const Upload&) = delete;

  // Only the first refusal is kept, so the client hears of the first problem. Dropping the
  // QTemporaryFile removes it from disk, and the reservation goes back at once rather than when
  // the Upload is destroyed.
  void refuse(int status, const QString& reason) {
    if (!refusal) refusal = Refusal{status, reason};
    file.reset();
    quota.release(reserved);
    reserved = 0;
  }

  Quota& quota;
  QHash<QString, QByteArray> fields;
  QString fileName;  // the "file" part's own file name
  std::unique_ptr<QTemporaryFile> file;
  // SHA-1 of the file bytes as they arrive, sent in the reply and used by keep to tell a retried
  // upload from a different one.
  QCryptographicHash hash{QCryptographicHash::Sha1};
  // File bytes seen before any refusal; checked against maxUploadBytes and compared with a stored
  // file's size.
  qint64 fileBytes = 0;
  // Quota bytes this upload holds; zero after refuse or keep.
  qint64 reserved = 0;
  // Name of the part whose bytes are arriving, so the chunk callback knows whether they belong to
  // the file or to a field.
  QString current;
  bool sawFile = false;
  std::optional<Refusal> refusal;
};

// An empty result when the file cannot be opened or read; no SHA-1 result equals it, so keep then
// reports the name as taken.
QByteArray sha1Of(const QString& path) {
  QFile f(path);
  QCryptographicHash h(QCryptographicHash::Sha1);
  return f.open(QIODevice::ReadOnly) && h.addData(&f) ? h.result() : QByteArray();
}

}  // namespace

struct CloudStandIn::Impl {
  Options opt;
  GuardedHttpServer http;
  std::thread thread;
  std::atomic<int> port{0};
  std::atomic<bool> running{false};
  // Files newly stored; an upload answered as already there is not counted.
  std::atomic<int> uploads{0};
  // Routes are added once, even when start runs again after stop.
  bool routed = false;
  Quota quota;
  std::mutex naming;  // a name is looked at and taken in one step

  static GuardedHttpServer::Limits limitsOf(const Options& o) {
    GuardedHttpServer::Limits l;
    l.requestRead = std::chrono::milliseconds(o.requestReadMs);
    l.write = std::chrono::milliseconds(30000);
    l.maxWorkers = 16;
    l.maxWaiting = 64;
    return l;
  }

  // quota is built from opt after opt has been moved in, which works because members are
  // initialised in declaration order and opt comes first.
  explicit Impl(Options o) : opt(std::move(o)), http(limitsOf(opt)), quota(opt.quotaBytes) {}

  // folder("") is the store's root, which survey walks.
  QString folder(const QString& sub) const { return QDir(opt.dataDir).absoluteFilePath("cloud/" + sub); }

  // An empty token, or no tokenValid callback, is never accepted.
  bool valid(const QString& token, const QString& kind) const {
    return !token.isEmpty() && opt.tokenValid && opt.tokenValid(token, kind);
  }

  // Removes what uploads cut short by a stop left behind and counts what the store keeps.
  void survey() {
    qint64 kept = 0;
    // Hidden files are included because the temporary files' names start with a dot.
    QDirIterator it(folder(""), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo f(it.next());
      if (f.fileName().startsWith(kPartialPrefix))
        QFile::remove(f.absoluteFilePath());
      else
        kept += f.size();
    }
    quota.setKept(kept);
  }

  // Reads a multipart body; the "file" part goes to a temporary file in `into`, once the fields
  // before it carry a token `accepted` takes. False when the body did not arrive whole.
  bool read(const httplib::Request& req, const httplib::ContentReader& content, const QString& into, Upload& up,
            const std::function<std::optional<Refusal>(const Upload&)>& accepted) {
    // A non-multipart body is reported as not whole, and the callers answer it as an incomplete
    // upload.
    if (!req.is_multipart_form_data()) return false;
    QDir().mkpath(into);
    // The first callback runs at the start of each part, the second for each chunk of its bytes;
    // false from either stops reading the body.
    const bool whole = content(
        [&](const httplib::MultipartFormData& part) {
          up.current = QString::fromStdString(part.name);
          // Parts other than "file" only set `current`. The token must come before the file,
          // because accepted sees only the fields read so far.
          if (up.current != "file" || up.refusal) return true;
          if (up.sawFile) return up.refuse(400, "one file per upload"), true;
          up.sawFile = true;
          up.fileName = QString::fromStdString(part.filename);
          // A failed token check means no temporary file is ever created.
          if (auto why = accepted(up)) return up.refuse(why->status, why->reason), true;
          // QTemporaryFile fills in the XXXXXX with a unique suffix. The file sits inside the
          // store, so keep only has to rename it.
          up.file = std::make_unique<QTemporaryFile>(into + "/" + kPartialPrefix + "XXXXXX");
          if (!up.file->open()) up.refuse(500, "cannot store");
          return true;
        },
        [&](const char* data, size_t n) {
          if (up.current == "file") {
            if (up.refusal) return true;  // read and dropped
            up.fileBytes += qint64(n);
            // The cap is checked before quota is reserved. With a cap of 1000, chunks of 600 and
            // 500 are refused at the second, and refuse releases the 600 reserved.
            if (up.fileBytes > opt.maxUploadBytes) return up.refuse(413, "file too large"), true;
            // Quota is reserved chunk by chunk, so an upload is stopped as soon as its running
            // total would pass the quota, not after it has arrived.
            if (!up.quota.reserve(qint64(n))) return up.refuse(507, "storage quota exceeded"), true;
            up.reserved += qint64(n);
            up.hash.addData(QByteArrayView(data, qsizetype(n)));
            if (up.file->write(data, qint64(n)) != qint64(n)) up.refuse(500, "cannot store");
            return true;
          }
          // Bytes of any other part are appended to its field; going past kMaxFieldBytes abandons
          // the body.
          QByteArray& v = up.fields[up.current];
          if (v.size() + qsizetype(n) > kMaxFieldBytes) return false;
          v.append(data, qsizetype(n));
          return true;
        });
    // These checks apply only to a whole body; one that ended early is reported as incomplete
    // whatever else happened.
    if (whole && !up.refusal && !up.sawFile) up.refuse(400, "no file");
    // Flushing here turns a write error still held in QFile's buffer into a refusal before keep
    // renames the file.
    if (whole && !up.refusal && !up.file->flush()) up.refuse(500, "cannot store");
    return whole;
  }

  enum class Kept { Stored, AlreadyThere, Taken, Failed };

  // Puts the received file at `path` unless a file is there already: a name, once taken, keeps
  // its bytes. The same bytes again (an upload tried once more) are taken as stored.
  Kept keep(Upload& up, const QString& path) {
    up.file->close();
    {
      // Looking at the name and renaming happen under one lock, so two uploads for the same name
      // cannot both find it free.
      std::lock_guard lock(naming);
      // A dangling symbolic link makes exists() false, so isSymLink is checked as well, and any
      // link counts as a taken name.
      if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        if (!up.file->rename(path)) return Kept::Failed;
        // Once the file is renamed, auto-removal is turned off so that destroying the
        // QTemporaryFile leaves the stored file in place.
        up.file->setAutoRemove(false);
        quota.keep(up.reserved);
        up.reserved = 0;
        return Kept::Stored;
      }
    }
    // Names are never replaced, so what is there stays what it is while it is compared.
    const bool same = QFileInfo(path).size() == up.fileBytes && sha1Of(path) == up.hash.result();
    return same ? Kept::AlreadyThere : Kept::Taken;
  }

  // Handles POST /image/upload. The token is checked as kind "img", and the key field names the
  // stored file under image/. fname and key in the reply are both the cleaned key.
  void uploadImage(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content) {
    Upload up(quota);
    auto accepted = [this](const Upload& u) -> std::optional<Refusal> {
      if (!valid(QString::fromUtf8(u.fields.value("token")), "img")) return Refusal{401, "bad token"};
      return std::nullopt;
    };
    // A read failure, including an oversized field, is answered 400 before any refusal is looked
    // at.
    if (!read(req, content, folder("image"), up, accepted)) return sendJson(res, 400, {{"error", "incomplete upload"}});
    if (up.refusal) return sendJson(res, up.refusal->status, {{"error", up.refusal->reason}});
    // The key is known only after the whole body is read. On a bad key, the temporary file is
    // dropped when up goes out of scope.
    const QString key = RequestFields::safeBaseName(QString::fromUtf8(up.fields.value("key")));
    // Names starting with a dot are refused, so no stored name can take the form survey deletes.
    if (key.isEmpty() || key.startsWith('.')) return sendJson(res, 400, {{"error", "bad key"}});
    switch (keep(up, folder("image/" + key))) {
      case Kept::Failed: return sendJson(res, 500, {{"error", "cannot store"}});
      case Kept::Taken: return sendJson(res, 409, {{"error", "file exists"}});
      case Kept::Stored: ++uploads; break;
      case Kept::AlreadyThere: break;
    }
    sendJson(res, 200, {{"fname", key}, {"key", key}, {"hash", QString(up.hash.result().toHex())}});
  }

  // Handles POST /video/upload. The sign field is checked as kind "video", and the file is stored
  // as video/<bucket>/<part file name>. Replies carry code 0 on success and a negative code
  // otherwise.
  void uploadVideo(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content) {
    Upload up(quota);
    auto accepted = [this](const Upload& u) -> std::optional<Refusal> {
      if (!valid(QString::fromUtf8(u.fields.value("sign")), "video")) return Refusal{403, "bad signature"};
      return std::nullopt;
    };
    auto refuse = [&res](int status, int code, const QString& message) {
      sendJson(res, status, {{"code", code}, {"message", message}});
    };
    // Temporary files go in video/.incoming. No bucket can be named that, since bucket names may
    // not start with a dot.
    if (!read(req, content, folder("video/.incoming"), up, accepted)) return refuse(400, -1, "incomplete upload");
    if (up.refusal)
      return refuse(up.refusal->status, up.refusal->status == 403 ? -70 : -up.refusal->status, up.refusal->reason);
    const QString bucket = RequestFields::safeBaseName(QString::fromUtf8(up.fields.value("bucket")));
    const QString name = RequestFields::safeBaseName(up.fileName);
    if (bucket.isEmpty() || bucket.startsWith('.') || name.isEmpty() || name.startsWith('.'))
      return refuse(400, -2, "bad bucket or file name");
    // The bucket folder must exist before keep can rename into it.
    QDir().mkpath(folder("video/" + bucket));
    switch (keep(up, folder("video/" + bucket + "/" + name))) {
      case Kept::Failed: return refuse(500, -3, "cannot store");
      case Kept::Taken: return refuse(409, -409, "file exists");
      case Kept::Stored: ++uploads; break;
      case Kept::AlreadyThere: break;
    }
    sendJson(res, 200, {{"code", 0}, {"message", "SUCCESS"}, {"data", QJsonObject{{"resource_path", "/" + bucket + "/" + name}}}});
  }

  // Streams a stored file; only plain names inside the store are looked at.
  void serve(const QString& sub, const QStringList& names, httplib::Response& res) {
    QString rel;
    for (const QString& n : names) {
      const QString safe = RequestFields::safeBaseName(n);
      // Each name must come through safeBaseName unchanged and not start with a dot; .incoming and
      // temporary files are not served.
      if (safe != n || safe.startsWith('.')) return sendJson(res, 404, {{"error", "not found"}});
      rel += "/" + safe;
    }
    const QFileInfo info(folder(sub) + rel);
    // Symbolic links are answered 404 like a missing file.
    if (!info.isFile() || info.isSymLink()) return sendJson(res, 404, {{"error", "not found"}});
    // Shared with the provider, so the file stays open for as long as httplib asks it for data.
    auto file = std::make_shared<QFile>(info.absoluteFilePath());
    if (!file->open(QIODevice::ReadOnly)) return sendJson(res, 404, {{"error", "not found"}});
    res.status = 200;
    const std::string disposition = "attachment; filename=\"" + names.last().toStdString() + "\"";
    res.set_header("Content-Disposition", disposition);
    res.set_content_provider(size_t(file->size()), "application/octet-stream",
                             [file](size_t offset, size_t length, httplib::DataSink& sink) {
                               // Each call seeks to the requested offset and sends at most 1 MiB;
                               // an empty read ends the response early.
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
    // The key must be a single path segment; video paths take exactly two.
    http.Get(R"(/image/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
      serve("image", {QString::fromStdString(req.matches[1])}, res);
    });
    http.Get(R"(/video/([^/]+)/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
      serve("video", {QString::fromStdString(req.matches[1]), QString::fromStdString(req.matches[2])}, res);
    });
    // httplib's own body cap sits 1 MiB above the per-file cap, leaving room for boundaries and
    // fields so that read's 413 answers first.
    http.set_payload_max_length(size_t(opt.maxUploadBytes) + (1 << 20));
    http.set_keep_alive_max_count(1);
  }
};

CloudStandIn::CloudStandIn(Options options) : d(std::make_unique<Impl>(std::move(options))) {}

CloudStandIn::~CloudStandIn() { stop(); }

// Does nothing when already running. A port of 0 or less binds any free port, and that number is
// stored for url.
bool CloudStandIn::start(QString* error) {
  if (d->running) return true;
  if (!d->routed) {
    d->setUpRoutes();
    d->routed = true;
  }
  // The store is surveyed before listening, so quota counts what is already on disk.
  d->survey();
  const std::string host = d->opt.host.toStdString();
  int port = d->opt.port;
  if (port > 0 ? !d->http.bind_to_port(host, port) : (port = d->http.bind_to_any_port(host)) <= 0) {
    if (error) *error = QString("cloud stand-in cannot listen on %1:%2").arg(d->opt.host).arg(d->opt.port);
    return false;
  }
  d->port = port;
  d->running = true;
  d->http.prepare();
  // The thread gets the raw Impl pointer; stop, also run by the destructor, joins it before Impl
  // can go away.
  d->thread = std::thread([impl = d.get()] { impl->http.listen_after_bind(); });
  // Waits up to about 2000 ms for the listening loop to run before returning.
  for (int i = 0; i < 2000 && !d->http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void CloudStandIn::stop() {
  if (!d->running) return;
  // shutdown ends the listening loop, and the join waits for the thread; running is cleared only
  // afterwards.
  d->http.shutdown();
  if (d->thread.joinable()) d->thread.join();
  d->running = false;
}

// Gives port 0 before the first start.
QString CloudStandIn::url() const { return QString("http://%1:%2").arg(d->opt.host).arg(int(d->port)); }

// Unlike uploads, the name is used as given, without safeBaseName.
QString CloudStandIn::imagePath(const QString& key) const { return d->folder("image/" + key); }

QString CloudStandIn::videoPath(const QString& bucket, const QString& name) const {
  return d->folder("video/" + bucket + "/" + name);
}

int CloudStandIn::uploadCount() const { return d->uploads; }

}  // namespace devserver
