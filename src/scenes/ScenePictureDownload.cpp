/*
 * Downloads a catalogue scene's pictures into a fresh staging folder in the user's documents and,
 * once every picture is stored, moves them into the next scene number's folder and marks the scene
 * downloaded. start registers one download per user table and scene name in a main-thread map, and
 * begin asks the catalogue for up to kPictureCount paths and hands each to the image loader. Each
 * arrival saves its PNG and counts itself in the shared Progress under its lock; the last arrival
 * posts finishOnMain or giveUpOnMain to the main thread. Both end in deleteLater, and the
 * destructor unregisters the download and removes its staging folder.
 */
#include "scenes/ScenePictureDownload.h"

#include "app/ServerConfig.h"
#include "common/Helpers.h"
#include "platform/foundation/Log.h"
#include "platform/net/ImageLoader.h"
#include "scenes/DownLoadSceneMgr.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QSaveFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

namespace {
// Scenes being downloaded, per user table and name; touched on the main thread only.
QHash<QString, ScenePictureDownload*>& runningDownloads() {
  static QHash<QString, ScenePictureDownload*> running;
  return running;
}

// The newline between the parts keeps ("ab", "c") and ("a", "bc") apart.
QString keyFor(const QString& userTable, const QString& lightName) { return userTable + '\n' + lightName; }

const char* kStagingPrefix = "download-";
}  // namespace

ScenePictureDownload* ScenePictureDownload::start(const QString& lightName, int indexRow, QObject* delegate,
                                                  platform::ImageLoader& loader) {
  const QString userTable = Helpers::userTableName();
  // With no signed-in user table or no name, no download object is made.
  if (userTable.isEmpty() || lightName.isEmpty()) return nullptr;
  // A second tap while the pictures come in would only fetch them all again.
  if (runningDownloads().contains(keyFor(userTable, lightName))) return nullptr;
  auto* download = new ScenePictureDownload(lightName, indexRow, delegate, userTable);
  download->begin(loader);
  return download;
}

bool ScenePictureDownload::isRunning(const QString& lightName) { return running(lightName) != nullptr; }

ScenePictureDownload* ScenePictureDownload::running(const QString& lightName) {
  return runningDownloads().value(keyFor(Helpers::userTableName(), lightName));
}

int ScenePictureDownload::removeLeftovers() {
  const QString user = Helpers::userTableName();
  if (user.isEmpty()) return 0;
  // Staging folders live in the user's folder under the documents location.
  const QDir folder(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(user));
  QSet<QString> inUse;
  for (const ScenePictureDownload* download : std::as_const(runningDownloads()))
    inUse.insert(QFileInfo(download->m_stagingFolder).fileName());
  // Only names made of the prefix and a lowercase hyphenated UUID are candidates; anything else in
  // the folder is left alone.
  static const QRegularExpression form(QString("^%1[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                                           .arg(kStagingPrefix));
  int removed = 0;
  for (const QFileInfo& entry : folder.entryInfoList(QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
    if (!form.match(entry.fileName()).hasMatch() || inUse.contains(entry.fileName())) continue;
    // A plain file with such a name is skipped.
    if (!entry.isSymLink() && !entry.isDir()) continue;
    // A link goes as a link: what it leads to is not this folder's.
    const bool gone = entry.isSymLink() ? QFile::remove(entry.absoluteFilePath())
                                        : QDir(entry.absoluteFilePath()).removeRecursively();
    if (gone) ++removed;
  }
  if (removed > 0) qCInfo(lcApp).noquote() << "removed" << removed << "unfinished scene download folder(s)";
  return removed;
}

ScenePictureDownload::ScenePictureDownload(const QString& lightName, int indexRow, QObject* delegate,
                                           const QString& userTable)
    // Owned by the application until its last picture is in: the cell that started it may be
    // gone long before.
    : QObject(QCoreApplication::instance()),
      m_lightName(lightName),
      m_indexRow(indexRow),
      m_delegate(delegate),
      m_userTable(userTable),
      m_progress(std::make_shared<Progress>()) {
  // The entry lives exactly as long as the object: added here, removed in the destructor.
  runningDownloads().insert(runningKey(), this);
}

ScenePictureDownload::~ScenePictureDownload() {
  runningDownloads().remove(runningKey());
  // This also runs after a success, when the pictures have already been moved out.
  if (!m_stagingFolder.isEmpty()) QDir(m_stagingFolder).removeRecursively();
}

QString ScenePictureDownload::runningKey() const { return keyFor(m_userTable, m_lightName); }

void ScenePictureDownload::begin(platform::ImageLoader& loader) {
  DownLoadSceneMgr& catalogue = DownLoadSceneMgr::shareInstance();
  QList<std::pair<int, QString>> paths;
  for (int i = 0; i < kPictureCount; ++i) {
    // Pictures are asked for as bg0 … bg(kPictureCount − 1); empty paths are skipped, so total can
    // be smaller than kPictureCount, while each picture keeps its own number for its file name.
    const QString path = catalogue.getContent(m_lightName, "lightStr", QString("bg%1").arg(i));
    if (!path.isEmpty()) paths.append({i, path});
  }
  m_stagingFolder = Helpers::createFolderInSandBox(
      0, m_userTable + "/" + kStagingPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces));
  m_progress->total = int(paths.size());
  m_progress->stagingFolder = m_stagingFolder;
  if (paths.isEmpty() || m_stagingFolder.isEmpty()) {
    qCWarning(lcNet).noquote() << "scene" << m_lightName << "has no pictures to fetch";
    // Queued, so start first returns the pointer and the caller can connect failed before it is
    // emitted.
    QMetaObject::invokeMethod(this, [this] { giveUpOnMain(); }, Qt::QueuedConnection);
    return;
  }
  const QUrl base(ServerConfig::baseURL());
  // Callbacks hold a QPointer to learn whether the download is gone, and a shared Progress so the
  // counters outlive it.
  const QPointer<ScenePictureDownload> self(this);
  for (const auto& [picture, path] : paths) {
    // Paths resolve on the server's own host only.
    const QUrl url = DownLoadSceneMgr::serverPictureUrl(base, path);
    if (!url.isValid()) {
      qCWarning(lcNet).noquote() << "scene picture path refused for" << m_lightName;
      m_addressRefused = true;
      // A refused path counts as a failure at once, so the count still reaches total.
      pictureArrived(m_progress, self, picture, QImage(), false);
      continue;
    }
    const int i = picture;
    loader.downloadImage(url, [progress = m_progress, self, i](const QImage& image, const QString&, bool finished) {
      pictureArrived(progress, self, i, image, finished);
    });
  }
}

void ScenePictureDownload::pictureArrived(const std::shared_ptr<Progress>& progress,
                                          const QPointer<ScenePictureDownload>& download, int picture,
                                          const QImage& image, bool finishedOk) {
  bool stored = false;
  if (finishedOk && !image.isNull()) {
    QSaveFile file(QDir(progress->stagingFolder).filePath(QString("%1.png").arg(picture)));
    // Any failure to open, encode or commit counts the picture as failed.
    stored = file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
  }
  bool last = false;
  bool allStored = false;
  {
    QMutexLocker lock(&progress->lock);
    // With total 3, two stored and one failed make last true and allStored false, which leads to
    // giveUpOnMain.
    ++(stored ? progress->stored : progress->failed);
    last = progress->stored + progress->failed == progress->total;
    allStored = progress->stored == progress->total;
  }
  // Only the last picture in goes on, on the main thread, where the download is looked at.
  if (!last) return;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [download, allStored] {
        // A download already deleted by the time this runs is skipped.
        if (!download) return;
        allStored ? download->finishOnMain() : download->giveUpOnMain();
      },
      Qt::QueuedConnection);
}

void ScenePictureDownload::finishOnMain() {
  DownLoadSceneMgr& catalogue = DownLoadSceneMgr::shareInstance();
  // Another user signed in meanwhile, or the scene was finished by another download.
  if (Helpers::userTableName() != m_userTable || catalogue.getContent(m_lightName, "lightStr", "isDownload") == "1") {
    giveUpOnMain();
    return;
  }
  // The new scene's number: with two scenes already downloaded it is kFirstSceneNumber + 2.
  const int n = catalogue.returnCountWhere("isDownload", "1") + kFirstSceneNumber;
  const QString folder = DownLoadSceneMgr::sceneFolderPath(n);
  // A folder left by an earlier, unfinished run under this number is replaced whole.
  QDir(folder).removeRecursively();
  bool moved = QDir().mkpath(folder);
  // Stops at the first rename that fails; a picture missing from staging is skipped.
  for (int i = 0; moved && i < kPictureCount; ++i) {
    const QString from = QDir(m_stagingFolder).filePath(QString("%1.png").arg(i));
    if (QFile::exists(from)) moved = QFile::rename(from, DownLoadSceneMgr::scenePictureFile(n, i));
  }
  if (!moved) {
    qCWarning(lcApp).noquote() << "scene pictures could not be stored for" << m_lightName;
    QDir(folder).removeRecursively();
    giveUpOnMain();
    return;
  }
  const QString sceneName = QString("scene_%1").arg(n);
  // The scene's name column is set before its download flag.
  catalogue.updateColumType("scenename", sceneName, "lightStr", m_lightName);
  catalogue.updateDownLoadFlag("1", m_lightName);
  emit finished(m_indexRow, m_lightName, n);
  // Listeners get the signal first, then the delegate is called by name.
  tellDelegate(m_delegate.data(), "finishDownloadNewSceneReturn", m_indexRow, m_lightName);
  deleteLater();
}

bool ScenePictureDownload::tellDelegate(QObject* delegate, const char* method, int page, const QString& name) {
  if (!delegate) return false;
  // The delegate must have a method of exactly this name taking (int, QString); otherwise nothing
  // is called and false is returned.
  const QByteArray signature = QByteArray(method) + "(int,QString)";
  if (delegate->metaObject()->indexOfMethod(signature.constData()) < 0) return false;
  // Direct call, so the delegate runs before this returns.
  return QMetaObject::invokeMethod(delegate, method, Qt::DirectConnection, Q_ARG(int, page), Q_ARG(QString, name));
}

void ScenePictureDownload::giveUpOnMain() {
  // The destructor, run by deleteLater, removes the registry entry and the staging folder.
  emit failed(m_indexRow, m_lightName);
  deleteLater();
}
