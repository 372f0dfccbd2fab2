#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace platform {

// Opens the phone's system URLs ("prefs:root=Bluetooth", the settings pages). Linux has no such
// pages: each request is recorded and announced, so tests and the desktop can see it was made.
class UrlOpener : public QObject {
  Q_OBJECT
public:
  static UrlOpener& instance();

  void openURL(const QString& url);
  QStringList openedURLs() const { return m_opened; }

signals:
  void opened(const QString& url);

private:
  UrlOpener() = default;
  QStringList m_opened;
};

}  // namespace platform
