// The video viewer in a real window: the streamed file's frames reach its
// GL output, follow pause, seek and resume, and the viewer goes while
// playing without leaving its player behind.
#include "features/message/presentation/message_media_viewers.h"

#include "support/event_wait.h"
#include "support/fake_http_server.h"
#include "support/video_clip.h"

#include <QOpenGLWidget>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zarizo {
namespace {

// One second of red over blue, then ten of green: long enough that a
// loaded machine still pauses it before it ends.
const test::VideoPhase kStill{10, QColor(255, 0, 0), QColor(0, 0, 255)};
const test::VideoPhase kMoving{100, QColor(0, 255, 0), QColor(0, 255, 0)};

struct GrantingWakeService : DisplayWakeService {
  int held = 0;
  void inhibit(const QString &, std::function<void(std::optional<uint>)> done) override {
    ++held;
    done(1);
  }
  void uninhibit(uint) override { --held; }
};

bool drawsPhase(QOpenGLWidget *output, const test::VideoPhase &phase) {
  return test::waitUntil([&] { return test::showsPhase(output->grabFramebuffer(), phase); }, 15000);
}

// What the X server shows of the output's place in the window.
bool windowShowsPhase(QWidget &window, QOpenGLWidget *output, const test::VideoPhase &phase) {
  return test::waitUntil(
      [&] {
        const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
        return test::showsPhase(shot.copy(output->geometry()), phase);
      },
      15000);
}

TEST(MessageVideoScreenWindow, DrawsTheStreamedFileThroughPauseSeekAndResume) {
  const QString problem = test::openGlProblem();
  ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();

  test::FakeHttpServer host;
  test::FakeResponse clip;
  clip.body = test::y4mClip(QSize(64, 48), 10, {kStill, kMoving});
  clip.headers = {{"Content-Type", "video/x-yuv4mpeg"}};
  host.route("GET", QStringLiteral("/files-pri/T1-V1/clip.y4m"), clip);
  QUrl origin = host.url();
  origin.setPath(QString());
  SlackMessageFileEntity f;
  f.id = QStringLiteral("V1");
  f.name = QStringLiteral("clip.y4m");
  f.urlPrivateDownload = host.url(QStringLiteral("/files-pri/T1-V1/clip.y4m")).toString();
  auto wake = std::make_shared<GrantingWakeService>();
  auto viewer = std::make_unique<MessageVideoScreen>(
      MessageFileEntity(f), QSizeF(160, 120),
      Credentials::slack(QStringLiteral("xoxc-1"), QStringLiteral("d-cookie")), TabType::messages,
      CredentialHosts({origin}), QStringLiteral("null"), nullptr, wake);
  ASSERT_TRUE(viewer->hasPlayer());
  ASSERT_TRUE(viewer->hasVideoOutput());
  auto *output = viewer->findChild<QOpenGLWidget *>();
  ASSERT_TRUE(output);
  viewer->resize(240, 160);
  viewer->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get(), 10000));

  // It starts playing on its own.
  ASSERT_TRUE(test::waitUntil([&] { return viewer->isPlaying(); }, 15000));
  EXPECT_TRUE(drawsPhase(output, kMoving));
  EXPECT_TRUE(windowShowsPhase(*viewer, output, kMoving));
  ASSERT_TRUE(host.waitForRequests(1, 1000));
  EXPECT_TRUE(host.requests().front().header("cookie").contains("d-cookie"));

  viewer->togglePlayback();
  ASSERT_TRUE(test::waitUntil([&] { return !viewer->isPlaying(); }, 5000));
  test::runFor(100);
  const double heldAt = viewer->position();
  test::runFor(500);
  EXPECT_NEAR(viewer->position(), heldAt, 0.05);
  EXPECT_FALSE(viewer->keepsDisplayAwake());

  // Seeking while paused draws the frame sought.
  viewer->seekTo(0.3);
  EXPECT_TRUE(drawsPhase(output, kStill));
  EXPECT_TRUE(windowShowsPhase(*viewer, output, kStill));
  EXPECT_FALSE(viewer->isPlaying());

  viewer->togglePlayback();
  ASSERT_TRUE(test::waitUntil([&] { return viewer->isPlaying(); }, 5000));
  EXPECT_TRUE(drawsPhase(output, kMoving));
  EXPECT_TRUE(viewer->keepsDisplayAwake());

  // Closed while it plays: the player and its output go with it.
  QPointer<QOpenGLWidget> gone = output;
  viewer.reset();
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ(wake->held, 0);
  test::runFor(200);
}

} // namespace
} // namespace zarizo
