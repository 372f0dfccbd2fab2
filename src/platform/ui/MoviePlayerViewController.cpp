/*
 * Wraps a QMediaPlayer with an audio output, both created with the controller, and a view built in
 * loadView that stacks a done button above a video widget. play calls view() before setting the
 * source, the view being where the video output is attached; done stops playback and dismisses the
 * controller when something presented it. Player errors are passed on as `failed` with their text.
 */
#include "platform/ui/MoviePlayerViewController.h"

#include "platform/foundation/Log.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace platform {

MoviePlayerViewController::MoviePlayerViewController(const QUrl& contentUrl, QObject* parent)
    : ViewController(parent), m_url(contentUrl), m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this)) {
  m_player->setAudioOutput(m_audio);
  connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
    emit failed(text);
  });
}

void MoviePlayerViewController::loadView() {
  auto* v = new QWidget;
  v->setObjectName("moviePlayerView");
  v->setStyleSheet("#moviePlayerView { background: black; }");
  auto* layout = new QVBoxLayout(v);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* close = new QPushButton(QStringLiteral("完成"), v);
  close->setObjectName("doneButton");
  close->setStyleSheet("color: white; background: transparent;");
  connect(close, &QPushButton::clicked, this, [this] { done(); });
  m_video = new QVideoWidget(v);
  m_video->setObjectName("videoView");
  layout->addWidget(close, 0, Qt::AlignLeft);
  layout->addWidget(m_video, 1);
  m_player->setVideoOutput(m_video);
  setView(v);
}

void MoviePlayerViewController::prepareToPlay() {
  view();
  // Compared first, so a repeated play does not set the same source again.
  if (m_player->source() != m_url) m_player->setSource(m_url);
}

void MoviePlayerViewController::play() {
  prepareToPlay();
  m_player->play();
}

void MoviePlayerViewController::done() {
  m_player->stop();
  if (presentingViewController()) dismissViewControllerAnimated(true);
}

}  // namespace platform
