#include "scenes/SceneManager.h"

#include "platform/foundation/Log.h"
#include "platform/sqlite/SqliteStatement.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

using platform::SqliteDatabase;

namespace {
const char* kTable = "sceneRGB";
const char* kResource = ":/data/scenes.db";
}  // namespace

SceneManager& SceneManager::shareInstance() {
  static SceneManager* manager = new SceneManager(builtInDatabasePath());
  return *manager;
}

SceneManager::SceneManager(const QString& databasePath) : m_sceneDB(std::make_unique<SqliteDatabase>()) {
  // Read-only so that a missing file is never created empty in its place.
  if (databasePath.isEmpty() || !m_sceneDB->open(databasePath, true)) {
    qCWarning(lcDb).noquote() << "打开失败" << databasePath;
  }
  readColumns();
}

void SceneManager::setSceneDB(std::unique_ptr<SqliteDatabase> db) {
  m_sceneDB = db ? std::move(db) : std::make_unique<SqliteDatabase>();
  readColumns();
}

void SceneManager::readColumns() {
  // Column names are formatted into statements, so only the table's own columns are accepted.
  m_columns.clear();
  const auto rows = m_sceneDB->query(QString("PRAGMA table_info(%1)").arg(kTable));
  for (const QVariantMap& row : rows) m_columns.insert(row.value("name").toString());
}

int SceneManager::returnDefaultSceneCount() {
  auto stmt = m_sceneDB->prepare(QString("select * from %1").arg(kTable));
  if (!stmt) return 0;
  int count = 0;
  while (stmt->step()) ++count;
  return count;
}

QString SceneManager::getRGBWithsceneName(const QString& value, const QString& andKind, const QString& where) {
  if (!isColumn(andKind) || !isColumn(where)) return QString();
  auto stmt = m_sceneDB->prepare(
      QString("select * from %1 where %2 = ?").arg(kTable, SqliteDatabase::quoteIdentifier(where)));
  if (!stmt || !stmt->bind(1, value)) return QString();
  QString kept;
  while (stmt->step()) kept = stmt->text(andKind);  // the last matching row wins, NULL included
  return kept;
}

QStringList SceneManager::getColumnWhere(const QString& column) {
  QStringList values;
  if (!isColumn(column)) return values;
  auto stmt = m_sceneDB->prepare(QString("select * from %1").arg(kTable));
  if (!stmt) return values;
  while (stmt->step()) {
    const QString v = stmt->text(column);
    values.append(v.isNull() ? QString("") : v);
  }
  return values;
}

QString SceneManager::builtInDatabasePath() {
  QFile resource(kResource);
  if (!resource.open(QIODevice::ReadOnly)) {
    qCWarning(lcDb).noquote() << "scenes.db missing from the resources";
    return QString();
  }
  const QByteArray bytes = resource.readAll();
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  const QString path = QDir(folder).filePath("scenes.db");
  QFile cached(path);
  if (cached.open(QIODevice::ReadOnly)) {
    if (cached.readAll() == bytes) return path;
    cached.close();
  }
  QDir().mkpath(folder);
  // Written whole and swapped in, so a reader never sees half a file.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    qCWarning(lcDb).noquote() << "cannot copy scenes.db to" << path;
    return QString();
  }
  return path;
}
