// The reference for what Qt's own network stack costs per request: fetches every address listed
// in a file (one a line) with plain QNetworkAccessManager GETs, `at-once` at a time, each on a
// thread of its own with a manager of its own (Qt's quickest arrangement for many small
// replies), and prints each reply's HTTP status, one a line. Nothing else happens around the
// fetches: no claims, no records, no album.
//   bench_helper_PlainQtFetch ADDRESSES_FILE AT_ONCE
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QFile list(app.arguments().value(1));
  if (!list.open(QIODevice::ReadOnly)) return 2;
  const QList<QByteArray> urls = list.readAll().split('\n');
  const int atOnce = std::max(1, app.arguments().value(2).toInt());
  QMutex mutex;
  qsizetype next = 0;
  std::vector<QThread*> threads;
  for (int i = 0; i < atOnce; ++i) {
    threads.push_back(QThread::create([&] {
      QNetworkAccessManager nam;
      for (;;) {
        QByteArray url;
        {
          QMutexLocker lock(&mutex);
          while (next < urls.size() && urls[next].isEmpty()) ++next;
          if (next >= urls.size()) return;
          url = urls[next++];
        }
        QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(QString::fromUtf8(url))));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete reply;
        QMutexLocker lock(&mutex);
        std::printf("%d\n", status);
      }
    }));
    threads.back()->start();
  }
  for (QThread* t : threads) {
    t->wait();
    delete t;
  }
  return 0;
}
