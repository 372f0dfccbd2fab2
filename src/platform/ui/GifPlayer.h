#pragma once

#include "platform/foundation/Scheduler.h"

#include <QImage>
#include <QString>
#include <QWidget>

class QMovie;

namespace platform {

// Plays a GIF in a loop (start/stop), scaled to fit the view and centred. The frames are
// decoded by QMovie; their timing runs on the scheduler, so tests drive it on virtual time.
class GifPlayer : public QWidget {
  Q_OBJECT
public:
  explicit GifPlayer(QWidget* parent = nullptr);
  ~GifPlayer() override;

  // "bluetooth_connecting.gif" or "bluetooth_connecting" (":/gifs/<name>.gif"), a ":/" resource
  // path or a file path. False (nothing to play) when no GIF can be read from it.
  bool setGifNamed(const QString& name);
  QString gifName() const { return m_name; }
  bool hasGif() const;

  void start();
  void stop();
  bool isPlaying() const { return m_timer != 0; }

  int frameCount() const;
  int currentFrameNumber() const;
  QImage currentImage() const;

  // Where a name is looked for; empty when nothing readable is there.
  static QString resolvePath(const QString& name);

signals:
  void frameChanged(int frameNumber);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void scheduleNext();
  void advanceFrame();
  QMovie* m_movie = nullptr;
  QString m_name;
  Scheduler::TimerId m_timer = 0;
};

}  // namespace platform
