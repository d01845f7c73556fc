#include "config/core/asset_bundle.h"
#include "features/common/analytics/log_event.h"
#include "features/common/utils/audio_player.h"
#include "features/common/utils/external_launch.h"
#include "platform/json/json.h"
#include "platform/media/media.h"
#include "support/fake_http_server.h"
#include "support/print_qstring.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QCoro/QCoroTask>
#include <QDataStream>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using namespace zarizo;

namespace {

class UrlRecorder : public QObject {
  Q_OBJECT
public:
  QList<QUrl> opened;
public Q_SLOTS:
  void open(const QUrl &url) { opened << url; }
};

class LaunchTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *scheme : {"http", "https", "mailto", "file", "javascript", "zarizo"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder_, "open");
  }
  void TearDown() override {
    for (const char *scheme : {"http", "https", "mailto", "file", "javascript", "zarizo"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  UrlRecorder recorder_;
};

TEST_F(LaunchTest, OnlyWebAndMailLinksLeave) {
  const struct {
    std::optional<QString> url;
    bool opened;
  } cases[] = {
      {QStringLiteral("https://zarizo.test/terms"), true},
      {QStringLiteral("http://example.test"), true},
      {QStringLiteral("mailto:team@zarizo.test"), true},
      {QStringLiteral("  https://padded.test  "), true},
      {QStringLiteral("file:///etc/passwd"), false},
      {QStringLiteral("javascript:alert(1)"), false},
      {QStringLiteral("zarizo://open"), false},
      {QStringLiteral("https://"), false},
      {QStringLiteral("not a link"), false},
      {QString(), false},
      {std::nullopt, false},
  };
  for (const auto &c : cases) {
    recorder_.opened.clear();
    EXPECT_EQ(Utils::launchUrlExternal(c.url), c.opened)
        << c.url.value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_EQ(recorder_.opened.size(), c.opened ? 1 : 0);
  }
}

// The community entry opens the configured invitation page and is
// counted; without a configured page nothing opens, and it is still counted.
TEST_F(LaunchTest, TheCommunityEntryOpensTheConfiguredPageAndIsCounted) {
  test::FakeHttpServer analytics;
  analytics.setFallback([](const test::FakeRequest &) { return test::FakeResponse::text("1"); });
  const QUrl previousEndpoint = Analytics::endpoint();
  Analytics::setEndpoint(analytics.url(QStringLiteral("/")));
  const QString shipped = AssetBundle::instance().root();

  for (const std::optional<QString> &page :
       {std::optional<QString>(QStringLiteral("https://join.zarizo.test/invite")),
        std::optional<QString>()}) {
    const QString dir = test::freshDir(QStringLiteral("community-assets"));
    QDir().mkpath(dir + QStringLiteral("/config"));
    AssetBundle::instance().setRoot(shipped);
    Json config = json::parse(AssetBundle::instance().loadBytes(QStringLiteral("assets/config/config.json")));
    config["mixpanelToken"] = "project-token";
    if (page)
      config["slackCommunityUrl"] = page->toStdString();
    QFile f(dir + QStringLiteral("/config/config.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(json::dump(config));
    f.close();
    AssetBundle::instance().setRoot(dir);
    recorder_.opened.clear();
    analytics.clearRequests();

    Utils::launchSlackCommunity();
    ASSERT_TRUE(analytics.waitForRequests(1, 5000));
    EXPECT_EQ(recorder_.opened, page ? QList<QUrl>{QUrl(*page)} : QList<QUrl>{});
    const QByteArray form = QByteArray::fromPercentEncoding(analytics.requests().front().body);
    ASSERT_TRUE(form.startsWith("data=")) << form.toStdString();
    const Json event = json::parse(QByteArray::fromBase64(form.mid(5)));
    EXPECT_EQ(event["event"], "join_community");
  }
  AssetBundle::instance().setRoot(shipped);
  Analytics::setEndpoint(previousEndpoint);
}

TEST(AppleSilicon, IntelBrandsAreNot) {
  EXPECT_FALSE(Utils::isAppleSiliconBrand(QStringLiteral("Intel(R) Core(TM) i7-9750H CPU @ 2.60GHz")));
  EXPECT_TRUE(Utils::isAppleSiliconBrand(QStringLiteral("Apple M2 Pro")));
  EXPECT_TRUE(Utils::isAppleSiliconBrand(QString()));
  // Where the Mac's sysctl key does not exist the brand reads empty.
  EXPECT_TRUE(QCoro::waitFor(Utils::isAppleSilicon()));
}

// A short 440 Hz tone as 16-bit mono WAV.
QString writeTone(const QString &path) {
  const int rate = 8000;
  const int samples = rate; // one second
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  QDataStream out(&file);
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
  return path;
}

TEST(TaskDoneSound, PlaysThenStopsAfter340Ms) {
  if (!Utils::player())
    Utils::playTaskDoneSound(); // before the player exists: logged, nothing else
  qputenv("ZARIZO_AUDIO_OUTPUT", "null");
  Utils::initiateAudioplayer();
  AudioPlayer *player = Utils::player();
  ASSERT_NE(player, nullptr);
  // The engine waits for the first sound.
  EXPECT_FALSE(player->isReady());
  EXPECT_FALSE(Media::isLoaded());
  // What QApplication leaves behind under a UTF-8 system locale; the engine
  // refuses anything but "C".
  std::setlocale(LC_NUMERIC, "C.UTF-8");
  const QString tone = writeTone(test::freshDir(QStringLiteral("sound")) + QStringLiteral("/tone.wav"));
  Utils::setAssetPathResolver([tone](const QString &asset) {
    EXPECT_EQ(asset, QStringLiteral("assets/sounds/task_complete.mp3"));
    return tone;
  });
  test::ScopedVirtualClock clock;
  QSignalSpy started(player, &AudioPlayer::playbackStarted);
  Utils::playTaskDoneSound();
  ASSERT_TRUE(started.wait(10000));
  EXPECT_TRUE(player->isReady());
  EXPECT_TRUE(Media::isLoaded());
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_TRUE(player->isPlaying());
  clock->advance(339);
  EXPECT_TRUE(player->isPlaying());
  clock->advance(1);
  EXPECT_FALSE(player->isPlaying());
  Utils::setAssetPathResolver(nullptr);
}

TEST(TaskDoneSound, AMissingFileFailsQuietly) {
  // Another test of this binary may have loaded the engine already.
  const bool loadedBefore = Media::isLoaded();
  AudioPlayer player(nullptr, QStringLiteral("null"));
  QSignalSpy failed(&player, &AudioPlayer::playbackFailed);
  player.play(QStringLiteral("/nonexistent/sound.mp3"));
  EXPECT_EQ(failed.count(), 1);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(Media::isLoaded(), loadedBefore) << "a missing file needs no engine";
}

} // namespace

#include "links_sound_test.moc"
