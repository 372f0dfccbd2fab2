#pragma once

#include "platform/ui/ViewController.h"

#include <QUrl>

class QMediaPlayer;
class QAudioOutput;
class QVideoWidget;

namespace platform {

// A full-screen movie player: the video over the whole screen with a "完成" button that closes
// it. Plays through QtMultimedia; closes itself when the user presses the button.
class MoviePlayerViewController : public ViewController {
  Q_OBJECT
public:
  explicit MoviePlayerViewController(const QUrl& contentUrl, QObject* parent = nullptr);

  QUrl contentUrl() const { return m_url; }
  QMediaPlayer* moviePlayer() const { return m_player; }
  QVideoWidget* videoView() const { return m_video; }
  void prepareToPlay();
  void play();
  void done();

signals:
  // The movie could not be played (the player's error text).
  void failed(const QString& error);

protected:
  void loadView() override;

private:
  QUrl m_url;
  QMediaPlayer* m_player;
  QAudioOutput* m_audio;
  QVideoWidget* m_video = nullptr;
};

}  // namespace platform
