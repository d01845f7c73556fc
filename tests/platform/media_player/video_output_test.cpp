// The media module's video output in real windows: frames reach the GL
// widget through the engine's render interface, upright, while playing and
// paused, across a change of window, and whichever of player and output
// goes first.
#include "platform/media/media.h"

#include "support/event_wait.h"
#include "support/print_qstring.h"
#include "support/video_clip.h"

#include <QDir>
#include <QFile>
#include <QOpenGLWidget>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace zarizo {
namespace {

const QSize kClipSize(64, 48);
constexpr int kFps = 10;
// One second of red over blue, then ten of green: long enough that a
// loaded machine still pauses it before it ends.
const test::VideoPhase kStill{10, QColor(255, 0, 0), QColor(0, 0, 255)};
const test::VideoPhase kMoving{100, QColor(0, 255, 0), QColor(0, 255, 0)};
const test::VideoPhase kBlack{1, QColor(0, 0, 0), QColor(0, 0, 0)};

int entriesOf(const char *folder) {
  return int(QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

class VideoOutputTest : public ::testing::Test {
protected:
  void SetUp() override {
    const QString problem = test::openGlProblem();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_TRUE(dir_.isValid());
    clip_ = dir_.filePath(QStringLiteral("clip.y4m"));
    QFile file(clip_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::y4mClip(kClipSize, kFps, {kStill, kMoving}));
  }

  std::unique_ptr<MediaPlayer> makePlayer() {
    MediaPlayerOptions options;
    options.video = true;
    options.audioOutput = QStringLiteral("null");
    options.onFailed = [this](const QString &reason) { failures_.append(reason); };
    options.onEnded = [this] { ++ended_; };
    options.onProgress = [this](double position, double, bool paused) {
      position_ = position;
      furthest_ = std::max(furthest_, position);
      paused_ = paused;
    };
    QString error;
    auto player = Media::createPlayer(options, &error);
    EXPECT_TRUE(player) << error.toStdString();
    return player;
  }

  // The output of `player`, filling `window`.
  static QOpenGLWidget *outputIn(MediaPlayer &player, QWidget &window) {
    window.resize(160, 120);
    auto *output = qobject_cast<QOpenGLWidget *>(player.createVideoOutput(&window));
    if (output)
      output->setGeometry(window.rect());
    return output;
  }

  static bool show(QWidget &window) {
    window.show();
    return QTest::qWaitForWindowExposed(&window, 10000);
  }

  bool open(MediaPlayer &player) {
    QString error;
    const bool opened = player.open(clip_, {}, &error);
    EXPECT_TRUE(opened) << error.toStdString();
    return opened;
  }

  // What the widget's framebuffer holds, and what the X server shows of the
  // window (the framebuffer as Qt composes it into the window).
  static bool drawsPhase(QOpenGLWidget *output, const test::VideoPhase &phase, int timeoutMs = 15000) {
    return test::waitUntil([&] { return test::showsPhase(output->grabFramebuffer(), phase); }, timeoutMs);
  }
  static bool windowShowsPhase(QWidget &window, const test::VideoPhase &phase) {
    return test::waitUntil(
        [&] { return test::showsPhase(window.screen()->grabWindow(window.winId()).toImage(), phase); },
        15000);
  }

  QTemporaryDir dir_;
  QString clip_;
  QStringList failures_;
  int ended_ = 0;
  double position_ = 0;
  double furthest_ = 0;
  bool paused_ = true;
};

// The first frame shows while paused, the right way up, in the widget and in
// the window; playing moves the picture on, pausing holds it.
TEST_F(VideoOutputTest, DrawsTheFrameUprightAndFollowsPlayback) {
  auto player = makePlayer();
  ASSERT_TRUE(player);
  QWidget window;
  QOpenGLWidget *output = outputIn(*player, window);
  ASSERT_TRUE(output);
  ASSERT_TRUE(show(window));
  ASSERT_TRUE(open(*player));

  EXPECT_TRUE(drawsPhase(output, kStill));
  EXPECT_TRUE(windowShowsPhase(window, kStill));
  EXPECT_TRUE(player->isPaused());

  player->setPaused(false);
  EXPECT_TRUE(drawsPhase(output, kMoving));
  player->setPaused(true);
  ASSERT_TRUE(test::waitUntil([&] { return paused_; }));
  test::runFor(100);
  const double heldAt = position_;
  test::runFor(500);
  EXPECT_NEAR(position_, heldAt, 0.05);
  // The held frame is drawn again on a repaint.
  output->update();
  EXPECT_TRUE(drawsPhase(output, kMoving));
  EXPECT_TRUE(windowShowsPhase(window, kMoving));

  player->setPaused(false);
  player->seek(10.5);
  EXPECT_TRUE(test::waitUntil([&] { return ended_ == 1; }, 15000));
  EXPECT_GT(furthest_, heldAt + 0.5);
  EXPECT_TRUE(failures_.isEmpty()) << failures_.join(QStringLiteral("; ")).toStdString();
}

// A viewer opens its file before it is on screen: the file waits for the
// output's GL, instead of starting without a picture (or, with no sound to
// fall back to, failing).
TEST_F(VideoOutputTest, AFileOpenedBeforeTheOutputIsShownIsDrawn) {
  auto player = makePlayer();
  ASSERT_TRUE(player);
  QWidget window;
  QOpenGLWidget *output = outputIn(*player, window);
  ASSERT_TRUE(output);
  ASSERT_TRUE(open(*player));
  player->setPaused(false);
  // Time enough for the engine to have loaded the file on its own.
  test::runFor(600);
  EXPECT_TRUE(failures_.isEmpty()) << failures_.join(QStringLiteral("; ")).toStdString();
  ASSERT_TRUE(show(window));
  EXPECT_TRUE(drawsPhase(output, kMoving));
  EXPECT_TRUE(failures_.isEmpty()) << failures_.join(QStringLiteral("; ")).toStdString();
}

// Moving the output into another window gives it a new GL context: the
// engine's drawing state in the old one goes first (the file that showed
// there loses its picture, and says so), and the next file draws in the new
// window.
TEST_F(VideoOutputTest, MovedIntoAnotherWindowItDrawsTheNextFileThere) {
  auto player = makePlayer();
  ASSERT_TRUE(player);
  QWidget first;
  QOpenGLWidget *output = outputIn(*player, first);
  ASSERT_TRUE(output);
  ASSERT_TRUE(show(first));
  ASSERT_TRUE(open(*player));
  ASSERT_TRUE(drawsPhase(output, kStill));

  QWidget second;
  second.resize(200, 150);
  output->setParent(&second);
  output->setGeometry(second.rect());
  output->show();
  ASSERT_TRUE(show(second));
  first.hide();
  EXPECT_TRUE(test::waitUntil([&] { return !failures_.isEmpty(); }, 15000));

  failures_.clear();
  ASSERT_TRUE(open(*player));
  EXPECT_TRUE(drawsPhase(output, kStill));
  EXPECT_TRUE(windowShowsPhase(second, kStill));
  player->setPaused(false);
  EXPECT_TRUE(drawsPhase(output, kMoving));
  EXPECT_TRUE(failures_.isEmpty()) << failures_.join(QStringLiteral("; ")).toStdString();
}

// Either may go first, shown or not: what is left neither crashes nor draws
// a frame it no longer has.
TEST_F(VideoOutputTest, PlayerAndOutputGoInEitherOrder) {
  const struct {
    const char *name;
    bool shownFirst;
    bool playerFirst;
  } cases[] = {
      {"shown, player first", true, true},
      {"never shown, player first (shown after)", false, true},
      {"shown, output first", true, false},
      {"never shown, output first", false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    failures_.clear();
    ended_ = 0;
    auto player = makePlayer();
    ASSERT_TRUE(player);
    QWidget window;
    QPointer<QOpenGLWidget> output = outputIn(*player, window);
    ASSERT_TRUE(output);
    if (c.shownFirst) {
      ASSERT_TRUE(show(window));
    }
    ASSERT_TRUE(open(*player));
    player->setPaused(false);
    if (c.shownFirst) {
      ASSERT_TRUE(drawsPhase(output, kStill));
    }

    if (c.playerFirst) {
      player.reset();
      if (!c.shownFirst) {
        ASSERT_TRUE(show(window));
      }
      output->update();
      EXPECT_TRUE(drawsPhase(output, kBlack, 5000));
    } else {
      delete output.data();
      // The file plays on without a picture; one that has only pictures
      // ends at once.
      EXPECT_TRUE(test::waitUntil([&] { return ended_ > 0 || !failures_.isEmpty(); }, 15000));
      player.reset();
    }
  }
}

// Players with their outputs come and go without leaving threads or open
// files behind.
TEST_F(VideoOutputTest, RepeatedPlayersLeaveNoThreadsOrFilesBehind) {
  auto cycle = [&] {
    auto player = makePlayer();
    ASSERT_TRUE(player);
    QWidget window;
    QOpenGLWidget *output = outputIn(*player, window);
    ASSERT_TRUE(output);
    ASSERT_TRUE(show(window));
    ASSERT_TRUE(open(*player));
    player->setPaused(false);
    ASSERT_TRUE(drawsPhase(output, kStill));
    player.reset();
  };
  // The first round loads the engine and GL for good.
  ASSERT_NO_FATAL_FAILURE(cycle());
  test::runFor(200);
  const int threads = entriesOf("/proc/self/task");
  const int files = entriesOf("/proc/self/fd");
  for (int i = 0; i < 3; ++i)
    ASSERT_NO_FATAL_FAILURE(cycle());
  test::runFor(200);
  EXPECT_LE(entriesOf("/proc/self/task"), threads);
  EXPECT_LE(entriesOf("/proc/self/fd"), files);
}

} // namespace
} // namespace zarizo
