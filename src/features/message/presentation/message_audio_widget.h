#pragma once

#include "features/common/api/credential_hosts.h"
#include "features/common/api/deployed_endpoints.h"
#include "features/message/domain/entities/message_entity.h"

#include <QWidget>

#include <memory>

namespace zarizo {

class ForegroundWatcher;
class MediaPlayer;

// The time under an audio file's name: the duration alone until playback
// has moved, then "position / duration".
QString messageAudioTimeLabel(double positionSeconds, double durationSeconds);

// An audio file of a chat message played in place. The file is opened
// paused when the control is made, with the workspace's credentials only
// where the file host may have them; nothing sounds before play is
// pressed, and leaving the application pauses it. The control owns its
// player and stops it when it goes.
class MessageAudioWidget : public QWidget {
  Q_OBJECT
public:
  static constexpr QSize cardSize{260, 56};

  MessageAudioWidget(MessageFileEntity file, const Credentials &credentials,
                     const CredentialHosts &hosts = deployedCredentialHosts(ApiProvider::slack),
                     const QString &audioOutput = {}, QWidget *parent = nullptr);
  ~MessageAudioWidget() override;

  bool hasPlayer() const { return player_ != nullptr; }
  bool isPlaying() const { return playing_; }
  QString timeLabel() const { return messageAudioTimeLabel(position_, duration_); }
  // What the play button does: pause while playing, else play.
  void togglePlayback();
  // What the foreground watcher drives; public for tests.
  void onForegroundChanged(bool isForeground);

  QSize sizeHint() const override { return cardSize; }

Q_SIGNALS:
  void progressChanged();
  void downloadRequested(const MessageFileEntity &file);

protected:
  void paintEvent(QPaintEvent *) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  QRect playButton() const;
  QRect downloadButton() const;

  MessageFileEntity file_;
  std::unique_ptr<MediaPlayer> player_;
  ForegroundWatcher *foreground_ = nullptr;
  double position_ = 0;
  double duration_ = 0;
  bool playing_ = false;
};

} // namespace zarizo
