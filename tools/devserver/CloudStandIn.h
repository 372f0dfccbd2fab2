#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace devserver {

// Stands in for the two cloud stores the app uploads to and downloads from, on a port of its
// own (uploads are far larger than any form the application server takes):
//   POST /image/upload  multipart "token", "key", "file"  → 200 {"fname","key","hash"}
//   POST /video/upload  multipart "sign", "bucket", "path", "file" → {"code" 0 or less, "message"}
//   GET  /image/<key>, /video/<bucket>/<name>  the stored bytes, streamed from disk
// What arrives is written to disk as it comes (never held whole) under "<data>/cloud/", so tests
// can compare bytes. Tokens and signatures are the application server's upload tokens, and come
// before the file: without a live one nothing is written.
//
// A stored name is never replaced: other bytes under it are refused (409), the same bytes again
// (an upload tried once more) are answered as stored. Past the per-file cap (413) or the quota of
// all stored files together (507) the rest of the upload is read and dropped, and nothing of it
// stays on disk, as when the client goes away half-way.
class CloudStandIn {
public:
  struct Options {
    QString dataDir;  // files go to "<dataDir>/cloud/image" and "<dataDir>/cloud/video/<bucket>"
    QString host = "127.0.0.1";
    int port = 0;
    qint64 maxUploadBytes = qint64(1) << 30;  // per file
    qint64 quotaBytes = qint64(2) << 30;      // all stored files together
    int requestReadMs = 600000;  // an upload must arrive whole within this
    // Whether `token` is a live upload token of `kind` ("img" or "video").
    std::function<bool(const QString& token, const QString& kind)> tokenValid;
  };

  explicit CloudStandIn(Options options);
  ~CloudStandIn();
  CloudStandIn(const CloudStandIn&) = delete;
  CloudStandIn& operator=(const CloudStandIn&) = delete;

  bool start(QString* error = nullptr);
  void stop();
  QString url() const;  // "http://127.0.0.1:<port>", no trailing "/"

  // Where an upload under that name is (or would be) kept.
  QString imagePath(const QString& key) const;
  QString videoPath(const QString& bucket, const QString& name) const;
  int uploadCount() const;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace devserver
