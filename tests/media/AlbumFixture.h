#pragma once

#include "media/PhotoBrowserVC.h"
#include "media/ScanPhotoAlbumVC.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/ThumbnailCache.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/AppTestFixture.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

// A window with a navigation stack and helpers that fill the album "Kelvor" with small
// pictures of known colours and dates.
class AlbumFixture : public AppTestFixture {
protected:
  void SetUp() override {
    platform::PhotoLibrary::setAuthorizationStatus(platform::PhotoLibrary::AuthorizationStatus::Authorized);
    win = std::make_unique<platform::Window>();
    win->makeKeyAndVisible();
    nav = new platform::NavigationController(new platform::ViewController);
    win->setRootViewController(nav);
    settle();
  }
  void TearDown() override {
    platform::ThumbnailCache::instance().waitForWork();
    platform::PhotoLibrary::instance().waitForWork();
    win.reset();
    settle();
  }

  // Saves a small picture of `colour` into the album (or `album`), dated `date` when valid.
  QString addPhoto(const QDateTime& date = QDateTime(), const QColor& colour = Qt::red,
                   const QString& album = PhotoBrowserVC::kAlbumTitle, const QSize& size = QSize(8, 6)) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QString url;
    bool answered = false;
    platform::PhotoLibrary::instance().saveImage(picture, 1, album, [&](const QString& u, const QString&) {
      url = u;
      answered = true;
    });
    EXPECT_TRUE(waitFor([&] { settle(); return answered; }, 10000));
    if (date.isValid()) EXPECT_TRUE(platform::PhotoLibrary::instance().setCreationDate(url, date));
    return url;
  }

  // Saves a video file (its content does not matter to the album) dated `date`.
  QString addVideo(const QDateTime& date = QDateTime()) {
    const QString path = videoDir.filePath("clip.mov");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("not really a movie");
    file.close();
    QString url;
    bool answered = false;
    platform::PhotoLibrary::instance().saveVideo(path, PhotoBrowserVC::kAlbumTitle, [&](const QString& u, const QString&) {
      url = u;
      answered = true;
    });
    EXPECT_TRUE(waitFor([&] { settle(); return answered; }, 10000));
    if (date.isValid()) platform::PhotoLibrary::instance().setCreationDate(url, date);
    return url;
  }

  static QDateTime day(int y, int m, int d, int hour = 12) { return QDateTime(QDate(y, m, d), QTime(hour, 0)); }

  // Pushes a browser and waits until it has shown the album.
  PhotoBrowserVC* openBrowser() {
    auto* browser = new PhotoBrowserVC;
    bool shown = false;
    QObject::connect(browser, &PhotoBrowserVC::assetsShown, browser, [&] { shown = true; });
    nav->pushViewController(browser, false);
    settle();
    EXPECT_TRUE(waitFor([&] { settle(); return shown; }, 5000));
    QObject::disconnect(browser, &PhotoBrowserVC::assetsShown, nullptr, nullptr);
    return browser;
  }

  // Pushes a pager on `list` at `page` and waits for the pictures of the pages it made: they are
  // read on the library's reader threads, and one arriving during the test would set the page
  // back as it should (its zoom to 1, say).
  ScanPhotoAlbumVC* openPager(const QList<PhotoAssetModel>& list, int page) {
    auto* pager = new ScanPhotoAlbumVC;
    pager->setCurrentPage(page);
    pager->setScanArray(list);
    nav->pushViewController(pager, false);
    settle();
    platform::PhotoLibrary::instance().waitForWork();
    settle();
    return pager;
  }

  // The album's records, newest first (the order the pager rebuilds).
  static QList<PhotoAssetModel> albumNewestFirst() {
    auto& library = platform::PhotoLibrary::instance();
    QList<PhotoAssetModel> list;
    const auto assets = library.assets(library.album(PhotoBrowserVC::kAlbumTitle));
    for (auto it = assets.crbegin(); it != assets.crend(); ++it) list.append(PhotoAssetModel(*it));
    return list;
  }

  std::unique_ptr<platform::Window> win;
  platform::NavigationController* nav = nullptr;
  QTemporaryDir videoDir;
};
