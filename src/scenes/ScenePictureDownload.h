#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

namespace platform {
class ImageLoader;
}

// The download of one not-downloaded scene's pictures (catalogue columns bg0-bg13) from the
// application server. Pictures arrive on the image loader's threads, each re-encoded as PNG
// into a folder of this download's own; the completion that brings the count to the number of
// pictures hands the finish to the main thread, exactly once. The finish numbers the scene
// ("scene_%d" = downloaded scenes + 6, given out one at a time on the main thread, so two
// downloads never share a number and no failed one holds a number), moves the pictures into
// that scene's folder of the signed-in user, names and flags the catalogue row, and tells the
// delegate. A failed picture leaves the row as it was and the pictures are dropped.
//
// The download lives on its own until its last picture has come in, whatever happens to the
// cell that started it; it always finishes for the scene and page it was started for.
class ScenePictureDownload : public QObject {
  Q_OBJECT
public:
  static constexpr int kPictureCount = 14;  // bg0 (navigation picture) to bg13
  static constexpr int kFirstSceneNumber = 6;

  // Starts the download of `lightName` (shown on carousel page `indexRow`). `delegate` gets
  // finishDownloadNewSceneReturn(int, QString) when it has that slot and still lives. Returns
  // null, starting nothing, when the scene is being downloaded already or has no usable user.
  static ScenePictureDownload* start(const QString& lightName, int indexRow, QObject* delegate,
                                     platform::ImageLoader& loader);
  // A download of this scene for the signed-in user is under way.
  static bool isRunning(const QString& lightName);
  // That download; null when none runs.
  static ScenePictureDownload* running(const QString& lightName);
  // Removes the working folders that downloads cut short by the end of the program left in the
  // signed-in user's folder ("download-<uuid>"), but none a running download uses. Returns how
  // many went.
  static int removeLeftovers();

  // What the user is told when a scene's picture address is refused.
  static constexpr const char* kAddressRefusedMessage = "场景图片的地址无效，无法下载这个光源";

  // Sends `method`(page, name) to `delegate` when it lives and has that slot (the cell's
  // delegate messages are optional).
  static bool tellDelegate(QObject* delegate, const char* method, int page, const QString& name);

  QString lightName() const { return m_lightName; }
  int indexRow() const { return m_indexRow; }
  int pictureCount() const { return m_progress->total; }
  // Some picture's stored address leads off the server in use, so the download cannot finish.
  bool addressRefused() const { return m_addressRefused; }

signals:
  // Every picture stored, the row flagged: `sceneNumber` is the scene's number.
  void finished(int indexRow, const QString& lightName, int sceneNumber);
  // Some picture failed (or none was there to fetch): nothing changed.
  void failed(int indexRow, const QString& lightName);

private:
  ScenePictureDownload(const QString& lightName, int indexRow, QObject* delegate, const QString& userTable);
  ~ScenePictureDownload() override;
  // What the loader's threads share with the download; it outlives the download object, so a
  // picture arriving after the download ended finds it still there.
  struct Progress {
    QMutex lock;  // guards the two counters
    int stored = 0;
    int failed = 0;
    int total = 0;
    QString stagingFolder;
  };

  void begin(platform::ImageLoader& loader);
  // Runs on a loader thread for each picture (or at once for a path that is refused).
  static void pictureArrived(const std::shared_ptr<Progress>& progress, const QPointer<ScenePictureDownload>& download,
                             int picture, const QImage& image, bool finishedOk);
  void finishOnMain();
  void giveUpOnMain();
  QString runningKey() const;

  QString m_lightName;
  int m_indexRow;
  QPointer<QObject> m_delegate;
  QString m_userTable;
  QString m_stagingFolder;
  std::shared_ptr<Progress> m_progress;
  bool m_addressRefused = false;
};
