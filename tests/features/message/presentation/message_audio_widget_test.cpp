#include "features/message/presentation/message_audio_widget.h"

#include "features/message/presentation/message_widget.h"

#include "support/event_wait.h"
#include "support/fake_http_server.h"
#include "support/print_qstring.h"

#include <QDataStream>
#include <QIODevice>
#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>

namespace zarizo {
namespace {

TEST(MessageAudioTime, DurationAloneUntilPlaybackMoves) {
  struct Case {
    double position, duration;
    const char *label;
  } cases[] = {
      {0, 0, "0:00"},           // nothing reported yet
      {0, 65, "1:05"},          // duration known, not started
      {0.0004, 65, "1:05"},     // the start of playback is not movement
      {1.2, 65, "0:01 / 1:05"}, // first report above zero
      {3725, 3725, "1:02:05 / 1:02:05"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(messageAudioTimeLabel(c.position, c.duration), QString::fromLatin1(c.label))
        << c.position << " " << c.duration;
}

// Two seconds of a 440 Hz tone, 16-bit mono WAV.
QByteArray tone() {
  const int rate = 8000;
  const int samples = rate * 2;
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  out.writeRawData("RIFF", 4);
  out << quint32(36 + samples * 2);
  out.writeRawData("WAVEfmt ", 8);
  out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
      << quint16(16);
  out.writeRawData("data", 4);
  out << quint32(samples * 2);
  for (int i = 0; i < samples; ++i)
    out << qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
  return bytes;
}

MessageFileEntity audioFile(const QUrl &url) {
  SlackMessageFileEntity f;
  f.id = QStringLiteral("F1");
  f.name = QStringLiteral("voice-note.wav");
  f.filetype = QStringLiteral("wav");
  f.urlPrivateDownload = url.toString();
  return MessageFileEntity(f);
}

// A file host on 127.0.0.1: allowed, it receives the workspace's token and
// cookie with the stream; not allowed (the Slack hosts only), nothing.
// Either way the file opens paused, plays on the first press and pauses on
// the second.
TEST(MessageAudioWidget, PlaysAndPausesWithCredentialsOnlyForTheAllowedHost) {
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed ? "allowed host" : "other host");
    test::FakeHttpServer host;
    test::FakeResponse wav;
    wav.body = tone();
    wav.headers = {{"Content-Type", "audio/wav"}};
    host.route("GET", QStringLiteral("/files-pri/T1-F1/voice-note.wav"), wav);
    QUrl origin = host.url();
    origin.setPath(QString());
    const CredentialHosts hosts =
        allowed ? CredentialHosts({origin}) : CredentialHosts::forProvider(ApiProvider::slack);

    MessageAudioWidget audio(audioFile(host.url(QStringLiteral("/files-pri/T1-F1/voice-note.wav"))),
                             Credentials::slack(QStringLiteral("xoxc-1"), QStringLiteral("d-cookie")), hosts,
                             QStringLiteral("null"));
    ASSERT_TRUE(audio.hasPlayer());
    ASSERT_TRUE(host.waitForRequests(1, 10000));
    // Opened, the duration known, and nothing plays yet.
    ASSERT_TRUE(test::waitUntil([&] { return audio.timeLabel() == QStringLiteral("0:02"); }, 10000))
        << audio.timeLabel().toStdString();
    EXPECT_FALSE(audio.isPlaying());
    for (const test::FakeRequest &r : host.requests()) {
      EXPECT_EQ(r.header("authorization").isEmpty(), !allowed);
      EXPECT_EQ(r.header("cookie").contains("d-cookie"), allowed);
    }

    audio.togglePlayback();
    ASSERT_TRUE(test::waitUntil([&] { return audio.timeLabel().endsWith(QStringLiteral(" / 0:02")); }, 10000))
        << audio.timeLabel().toStdString();
    EXPECT_TRUE(audio.isPlaying());

    audio.togglePlayback();
    EXPECT_FALSE(audio.isPlaying());
    // The engine confirms the pause, and stays paused.
    test::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(audio.isPlaying());
    const QString pausedAt = audio.timeLabel();
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(audio.timeLabel(), pausedAt);
  }
}

TEST(MessageAudioWidget, LeavingTheApplicationPausesAndComingBackDoesNotResume) {
  test::FakeHttpServer host;
  test::FakeResponse wav;
  wav.body = tone();
  host.route("GET", QStringLiteral("/a.wav"), wav);
  MessageAudioWidget audio(audioFile(host.url(QStringLiteral("/a.wav"))), Credentials(),
                           CredentialHosts::forProvider(ApiProvider::slack), QStringLiteral("null"));
  ASSERT_TRUE(audio.hasPlayer());
  ASSERT_TRUE(test::waitUntil([&] { return audio.timeLabel() == QStringLiteral("0:02"); }, 10000));
  audio.togglePlayback();
  ASSERT_TRUE(test::waitUntil([&] { return audio.isPlaying(); }, 10000));
  audio.onForegroundChanged(false);
  EXPECT_FALSE(audio.isPlaying());
  audio.onForegroundChanged(true);
  test::waitUntil([] { return false; }, 200);
  EXPECT_FALSE(audio.isPlaying());
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

MessageRowData audioRow(const char *ts, QStringList fileIds) {
  SlackMessageEntity m;
  m.ts = QString::fromLatin1(ts);
  m.user = QStringLiteral("U1");
  QList<SlackMessageFileEntity> files;
  for (const QString &id : fileIds) {
    SlackMessageFileEntity f;
    f.id = id;
    f.name = id + QStringLiteral(".mp3");
    f.mimetype = QStringLiteral("audio/mpeg");
    files.append(f);
  }
  m.files = files;
  MessageRowData data;
  data.message = MessageEntity(m);
  return data;
}

// The row keeps each file's player while it shows the same files (a
// repaint or new reactions never restart playback) and makes new ones for
// another message.
TEST(MessageWidgetAudio, PlayersLastAsLongAsTheirFiles) {
  struct Step {
    const char *ts;
    QStringList files;
    int players;
    int madeNow; // players made by this step
  } steps[] = {
      {"1.0", {"F1", "F2"}, 2, 2}, {"1.0", {"F1", "F2"}, 2, 0}, {"1.0", {"F1"}, 1, 1},
      {"2.0", {"F1"}, 1, 1},       {"2.0", {}, 0, 0},
  };
  MessageWidget row;
  row.resize(700, 200);
  int made = 0;
  QList<QPointer<QWidget>> current;
  row.setAudioPlayerFactory([&](const MessageFileEntity &) {
    ++made;
    auto *w = new QWidget();
    current.append(w);
    return w;
  });
  for (const Step &s : steps) {
    const int before = made;
    row.setData(audioRow(s.ts, s.files));
    EXPECT_EQ(row.audioPlayerCount(), s.players) << s.ts;
    EXPECT_EQ(made - before, s.madeNow) << s.ts;
  }
  // The players replaced along the way are gone, not leaked.
  int alive = 0;
  for (const auto &w : current)
    alive += w ? 1 : 0;
  EXPECT_EQ(alive, 0);
}

} // namespace
} // namespace zarizo
