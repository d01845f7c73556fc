#include "features/message/presentation/message_audio_widget.h"

#include "config/theme/theme_context.h"
#include "features/common/controls/foreground_watcher.h"
#include "features/common/utils/format_utils.h"
#include "features/message/presentation/chat_media_fetch.h"
#include "platform/media/media.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <chrono>

namespace zarizo {
namespace {
Q_LOGGING_CATEGORY(lcChatAudio, "zarizo.chat.audio")

QString clock(double seconds) {
  return Utils::durtaionFormatter(std::chrono::milliseconds(qint64(std::max(0.0, seconds) * 1000)));
}
} // namespace

QString messageAudioTimeLabel(double positionSeconds, double durationSeconds) {
  // A report below a millisecond is the start of playback, not movement.
  if (positionSeconds < 0.001)
    return clock(durationSeconds);
  return clock(positionSeconds) + QStringLiteral(" / ") + clock(durationSeconds);
}

MessageAudioWidget::MessageAudioWidget(MessageFileEntity file, const Credentials &credentials,
                                       const CredentialHosts &hosts, const QString &audioOutput,
                                       QWidget *parent)
    : QWidget(parent), file_(std::move(file)) {
  foreground_ =
      new ForegroundWatcher(this, [this](bool isForeground, bool) { onForegroundChanged(isForeground); });
  MediaPlayerOptions options;
  options.audioOutput = audioOutput;
  options.onProgress = [this](double position, double duration, bool paused) {
    position_ = position;
    duration_ = duration;
    playing_ = !paused;
    update();
    Q_EMIT progressChanged();
  };
  options.onEnded = [this] {
    playing_ = false;
    update();
    Q_EMIT progressChanged();
  };
  options.onFailed = [](const QString &reason) {
    qCInfo(lcChatAudio) << "audio file could not be played:" << reason;
  };
  QString error;
  player_ = Media::createPlayer(options, &error);
  if (!player_) {
    qCInfo(lcChatAudio) << "no media player:" << error;
    return;
  }
  const QUrl url(file_.payload().urlPrivateDownload.value_or(QString()));
  if (url.isEmpty())
    return;
  // The headers are handed to this file's requests and are not kept here.
  if (!player_->open(url.toString(), chatMediaHeaders(url, ChatMediaKind::file, credentials, hosts), &error))
    qCInfo(lcChatAudio) << "audio file could not be opened:" << error;
}

MessageAudioWidget::~MessageAudioWidget() {
  // Its callbacks point at this control: the player goes first.
  player_.reset();
}

void MessageAudioWidget::togglePlayback() {
  if (!player_)
    return;
  playing_ = !playing_;
  player_->setPaused(!playing_);
  update();
}

void MessageAudioWidget::onForegroundChanged(bool isForeground) {
  // Coming back does not resume: the user presses play again.
  if (!isForeground && player_ && playing_) {
    playing_ = false;
    player_->setPaused(true);
    update();
  }
}

QRect MessageAudioWidget::playButton() const {
  return QRect(8, 8, height() - 16, height() - 16);
}

QRect MessageAudioWidget::downloadButton() const {
  return QRect(width() - 8 - 28, (height() - 28) / 2, 28, 28);
}

void MessageAudioWidget::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  if (playButton().contains(event->position().toPoint()))
    togglePlayback();
  else if (downloadButton().contains(event->position().toPoint()))
    Q_EMIT downloadRequested(file_);
}

void MessageAudioWidget::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  p.fillPath(card, ThemeContext::background());
  p.setPen(QPen(ThemeContext::outlineVariant(), 1));
  p.drawPath(card);

  const QRect play = playButton();
  p.setPen(Qt::NoPen);
  p.setBrush(ThemeContext::primary());
  p.drawEllipse(play);
  p.setBrush(ThemeContext::onPrimary());
  const QPoint c = play.center();
  if (playing_) {
    p.drawRect(c.x() - 6, c.y() - 7, 4, 14);
    p.drawRect(c.x() + 2, c.y() - 7, 4, 14);
  } else {
    p.drawPolygon(QPolygon({c + QPoint(-4, -7), c + QPoint(-4, 7), c + QPoint(8, 0)}));
  }

  const QRect down = downloadButton();
  p.setPen(QPen(ThemeContext::onBackground(), 2, Qt::SolidLine, Qt::RoundCap));
  const QPoint d = down.center();
  p.drawLine(d + QPoint(0, -7), d + QPoint(0, 4));
  p.drawLine(d + QPoint(-5, -1), d + QPoint(0, 4));
  p.drawLine(d + QPoint(5, -1), d + QPoint(0, 4));
  p.drawLine(d + QPoint(-7, 8), d + QPoint(7, 8));

  const QRect text(play.right() + 10, 8, down.left() - play.right() - 18, height() - 16);
  const QFont nameFont = ThemeContext::labelLarge().toFont();
  p.setFont(nameFont);
  p.setPen(ThemeContext::onBackground());
  p.drawText(text, Qt::AlignLeft | Qt::AlignTop,
             QFontMetrics(nameFont).elidedText(file_.payload().name.value_or(QString()), Qt::ElideRight,
                                               text.width()));
  p.setFont(ThemeContext::bodySmall().toFont());
  p.setPen(ThemeContext::shadow());
  p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, timeLabel());
}

} // namespace zarizo

#include "moc_message_audio_widget.cpp"
