#include "scenes/SceneManager.h"

#include "platform/foundation/Log.h"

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
  return m_sceneDB->query(QString("select count(*) as n from %1").arg(kTable)).value(0).value("n").toInt();
}

QString SceneManager::getRGBWithsceneName(const QString& value, const QString& andKind, const QString& where) {
  if (!isColumn(andKind) || !isColumn(where)) return QString();
  // The last matching row wins; a NULL there is left out of its row and reads as null.
  const auto rows =
      m_sceneDB->query(QString("select * from %1 where %2 = ?").arg(kTable, SqliteDatabase::quoteIdentifier(where)), {value});
  return rows.isEmpty() ? QString() : rows.last().value(andKind).toString();
}

QStringList SceneManager::getColumnWhere(const QString& column) {
  QStringList values;
  if (!isColumn(column)) return values;
  for (const QVariantMap& row : m_sceneDB->query(QString("select * from %1").arg(kTable)))
    values.append(row.value(column, QString("")).toString());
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
