#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Records every log message while it lives (and still passes them on), so a test can check
// what was logged and how often.
class LogCapture {
public:
  LogCapture() {
    s_lines().clear();
    m_previous = qInstallMessageHandler(&LogCapture::record);
    s_previous() = m_previous;
  }
  ~LogCapture() { qInstallMessageHandler(m_previous); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Messages that contain `part`.
  QStringList matching(const QString& part) const {
    QMutexLocker lock(&s_mutex());
    return s_lines().filter(part);
  }

private:
  static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
      QMutexLocker lock(&s_mutex());
      s_lines().append(message);
    }
    if (s_previous()) s_previous()(type, context, message);
  }
  static QStringList& s_lines() {
    static QStringList lines;
    return lines;
  }
  static QMutex& s_mutex() {
    static QMutex mutex;
    return mutex;
  }
  static QtMessageHandler& s_previous() {
    static QtMessageHandler previous = nullptr;
    return previous;
  }
  QtMessageHandler m_previous = nullptr;
};
