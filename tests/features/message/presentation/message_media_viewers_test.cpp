/*
 * Checks the picture, video and download helpers of the message view, first as plain calculations
 * and then through real widgets talking to local HTTP servers. The early tests feed tables of
 * sizes, galleries and positions to free functions and compare exact results. The later ones let
 * the shared image loader, a message row, the video screen and the emoji picker fetch from fake
 * servers, then read the recorded requests to see which headers were sent. The loader is one
 * shared instance, so tests that load pictures give it a fresh cache folder and empty its memory
 * before the first load. Loading and playback are asynchronous, so checks that depend on them come
 * after a bounded wait.
 */
#include "features/message/presentation/message_media_viewers.h"

#include "config/core/download_bytes.h"
#include "features/message/presentation/chat_media_fetch.h"
#include "features/message/presentation/message_add_emoji_widget.h"
#include "features/message/presentation/message_widget.h"
#include "platform/json/json.h"

#include "support/await_task.h"
#include "support/event_wait.h"
#include "support/fake_http_server.h"
#include "support/print_qstring.h"

#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace zarizo {
namespace {

// Builds a file with nothing but an id and sizes. The same pair goes into the thumbnail and the
// original fields, so the ratio is the same whichever of them a size function reads. A null id
// leaves the id unset, and absent sizes stay absent rather than becoming zero.
MessageFileEntity file(const char *id, std::optional<qint64> w = std::nullopt,
                       std::optional<qint64> h = std::nullopt) {
  SlackMessageFileEntity f;
  if (id)
    f.id = QString::fromLatin1(id);
  f.thumb_360_w = w;
  f.thumb_360_h = h;
  f.original_w = w;
  f.original_h = h;
  return MessageFileEntity(f);
}

TEST(MessageMediaSizes, PreviewWidthsFollowThePictureWithinTheirBounds) {
  // The expected widths match a preview 200 high, clamped to 40..280: 300x400 gives 200 * 0.75 =
  // 150, 400x200 would give 400 and is cut to 280, and 100x1000 would give 20 and is raised to 40.
  // Missing sizes and a zero height both fall back to 200, so the ratio is never a division by
  // zero.
  const struct {
    std::optional<qint64> w, h;
    double width;
  } cases[] = {{1000, 100, 280}, {100, 1000, 40}, {std::nullopt, std::nullopt, 200},
               {400, 200, 280},  {300, 400, 150}, {200, 0, 200}};
  // A missing size prints as -1 in the failure text, which keeps it apart from the real zero in
  // the last case.
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(imagePreviewWidth(file("F", c.w, c.h)), c.width)
        << c.w.value_or(-1) << "x" << c.h.value_or(-1);
  // A video without sizes takes 16:9 at 280 high.
  EXPECT_NEAR(videoPreviewSize(file("V")).width(), 497.78, 0.01);
  // With sizes present the ratio is the file's own: 560 / 280 = 2, and 2 * 280 high gives 560.
  EXPECT_DOUBLE_EQ(videoPreviewSize(file("V", 560, 280)).width(), 560);
}

TEST(MessageMediaSizes, FittingARatio) {
  // Each case gives a width-to-height ratio, the box and the expected size. A ratio of 1 in a 100
  // x 50 box is limited by the height and gives 50 x 50, while a ratio of 2 in a square box is
  // limited by the width.
  const struct {
    double r, W, H, w, h;
  } cases[] = {{2, 100, 100, 100, 50}, {0.5, 100, 100, 50, 100}, {1, 100, 50, 50, 50}};
  for (const auto &c : cases) {
    const QSizeF s = fitMediaRatio(c.r, c.W, c.H);
    EXPECT_DOUBLE_EQ(s.width(), c.w) << c.r;
    EXPECT_DOUBLE_EQ(s.height(), c.h) << c.r;
  }
}

// The popup is sized once for the gallery: a file without thumbnail sizes
// takes the ratio of the one before it (16:9 when it is the first).
TEST(MessageMediaSizes, GalleryPopupTakesTheLargestFittedFile) {
  // The window loses 160 of its width and 104 of its height before a file is fitted. The expected
  // popup sizes add the 160 back to the width but leave the height as the media height.
  const QSizeF window(1160, 704); // 1000 x 600 for the media
  // No sizes and no file before it: 16:9 across 1000 gives 1000 * 9 / 16 = 562.5, which still fits
  // under 600.
  EXPECT_EQ(galleryPopupSize({file("A")}, window), QSizeF(1000 + 160, 562.5));
  // The square A fits as 600 x 600 and B inherits that ratio. Had B taken 16:9 instead, it would
  // have widened the popup to 1000.
  EXPECT_EQ(galleryPopupSize({file("A", 100, 100), file("B")}, window), QSizeF(600 + 160, 600));
  // Width and height are maximised separately: the 4:1 file fits as 1000 x 250 and the 1:4 file as
  // 150 x 600, so the popup is 1000 by 600 although neither file fills both.
  EXPECT_EQ(galleryPopupSize({file("A", 400, 100), file("B", 100, 400)}, window), QSizeF(1000 + 160, 600));
}

TEST(MessageMediaGallery, PagingButtonsAndSteps) {
  const QList<MessageFileEntity> three{file("A"), file("B"), file("C")};
  // The previous and next flags and the two step targets must agree: a direction that has a button
  // has a file to page to, and one without a button has none.
  const struct {
    QList<MessageFileEntity> files;
    const char *current;
    bool previous, next;
    const char *forward, *back; // nullptr: nothing to page to
  } cases[] = {
      {{file("A")}, "A", false, false, nullptr, nullptr},
      {three, "A", false, true, "B", nullptr},
      {three, "B", true, true, "C", "A"},
      {three, "C", true, false, nullptr, "B"},
  };
  for (const auto &c : cases) {
    // The current file is built anew instead of being taken from the list, so the lookup has to
    // work on an equal file and not on the same object.
    const auto current = std::make_optional(file(c.current));
    const MediaGalleryPosition at = galleryPosition(c.files, current);
    // A button is due when the gallery is a list and the current file is not at that end. The
    // one-file gallery has to come out false for both directions.
    EXPECT_EQ(at.isList && !at.isFirst, c.previous) << c.current;
    EXPECT_EQ(at.isList && !at.isLast, c.next) << c.current;
    const auto fwd = galleryStep(c.files, current, true);
    const auto back = galleryStep(c.files, current, false);
    // Both sides are optional ids, so an absent step compares equal to the expected nullopt and a
    // wrong step shows up as a differing id.
    EXPECT_EQ(fwd ? fwd->payload().id : std::nullopt,
              c.forward ? std::make_optional(QString::fromLatin1(c.forward)) : std::nullopt);
    EXPECT_EQ(back ? back->payload().id : std::nullopt,
              c.back ? std::make_optional(QString::fromLatin1(c.back)) : std::nullopt);
  }
}

TEST(MessageMediaGallery, ArrowsAreHandledAloneAndPageTheViewer) {
  const QList<MessageFileEntity> three{file("A"), file("B"), file("C")};
  // One viewer serves all the steps below, starting on A. Each step begins on the file where the
  // one before it ended, so their order matters.
  MessageImageScreen viewer(three[0], three, true, QString(), Credentials(), TabType::messages,
                            QSizeF(800, 500));
  const auto left = LogicalKeyboardKey::arrowLeft();
  const auto right = LogicalKeyboardKey::arrowRight();
  // Traced through the viewer, the current file goes A, A, B, C, C, C, C. An arrow at either end
  // still counts as handled, whereas Shift held with an arrow, or a letter key, is left unhandled
  // and moves nothing.
  const struct {
    LogicalKeyList held;
    bool handled;
    const char *after;
  } steps[] = {
      {{left}, true, "A"}, // handled at the first image, nothing to page to
      {{right}, true, "B"},
      {{right, LogicalKeyboardKey::escape()}, true, "C"}, // Escape does not count
      {{right}, true, "C"},
      {{left, LogicalKeyboardKey::shift()}, false, "C"},
      {{LogicalKeyboardKey::character(QLatin1Char('a'))}, false, "C"},
  };
  for (const auto &s : steps) {
    const auto before = viewer.currentFile()->payload().id;
    // With true as second argument the viewer only answers whether it would handle the keys. The
    // same keys are then sent without it, and that answer must match while the page really turns.
    EXPECT_EQ(viewer.onKeyDown(s.held, true), s.handled);
    EXPECT_EQ(viewer.currentFile()->payload().id, before) << "asking pages nothing";
    EXPECT_EQ(viewer.onKeyDown(s.held), s.handled);
    EXPECT_EQ(viewer.currentFile()->payload().id, QString::fromLatin1(s.after));
  }
}

TEST(MessageMediaVideo, ArrowsSeekTenSecondsAndStopAtTheEnds) {
  // The step is ten seconds, clamped to the clip: 4 - 10 becomes 0 and 55 + 10 becomes 60. The
  // last case shows rounding to thousandths, as 12.3456 + 10 = 22.3456 turns into 22.346.
  const struct {
    double position, duration;
    bool forward;
    double target;
  } cases[] = {{4, 60, false, 0}, {30, 60, false, 20}, {55, 60, true, 60}, {12.3456, 60, true, 22.346}};
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(videoSeekTarget(c.position, c.duration, c.forward), c.target) << c.position;
}

TEST(MessageMediaDownload, NameExtensionAndAddress) {
  SlackMessageFileEntity named;
  named.name = QStringLiteral("photo.jpeg");
  named.urlPrivateDownload = QStringLiteral("https://files.slack.com/files-pri/T-F/photo.jpeg");
  // Differs from the first file in its file type alone. Since the name ends in jpeg and the type
  // says jpg, the expected extension shows which of the two wins.
  SlackMessageFileEntity typed = named;
  typed.filetype = QStringLiteral("jpg");
  // With a file, its download address and name are used, and the extension comes from the file
  // type or, lacking that, from the end of the name. Without a file everything is taken from the
  // source address, so a/cat.gif gives cat.gif and gif.
  const struct {
    std::optional<MessageFileEntity> file;
    const char *src, *address, *name, *extension;
  } cases[] = {
      {MessageFileEntity(named), "", "https://files.slack.com/files-pri/T-F/photo.jpeg", "photo.jpeg",
       "jpeg"},
      {MessageFileEntity(typed), "", "https://files.slack.com/files-pri/T-F/photo.jpeg", "photo.jpeg", "jpg"},
      {std::nullopt, "https://example.com/a/cat.gif", "https://example.com/a/cat.gif", "cat.gif", "gif"},
  };
  for (const auto &c : cases) {
    const MediaDownload d = imageDownload(c.file, QString::fromLatin1(c.src));
    EXPECT_EQ(d.address, QString::fromLatin1(c.address));
    EXPECT_EQ(d.name, QString::fromLatin1(c.name));
    EXPECT_EQ(d.extension, QString::fromLatin1(c.extension));
  }
}

TEST(MessageMediaDownload, AnEmptyAddressAnswersFalseWithoutADialog) {
  bool asked = false;
  DownloadDialogs &dialogs = DownloadDialogs::current();
  // The dialogs object is shared by the whole process, so the original callback is kept and put
  // back at the end. The replacement captures a local by reference and must not outlive this test.
  const auto saved = dialogs.saveFile;
  dialogs.saveFile = [&](const QString &) -> std::optional<QString> {
    asked = true;
    return std::nullopt;
  };
  // These are EXPECT checks, not ASSERT, because an early return would skip the line that restores
  // the callback.
  EXPECT_FALSE(
      awaitTask(proxyDownload(QStringLiteral("png"), QStringLiteral("a.png"), Credentials(), QUrl())));
  EXPECT_FALSE(asked);
  dialogs.saveFile = saved;
}

// Encodes a solid red picture of the given size. PNG is lossless, so the tests below can look for
// pure red in a grabbed widget to tell whether the picture was drawn.
QByteArray png(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A row's previews go through the shared picture loader: the workspace's
// token and cookie reach the file host only while it is one of the
// allowed origins, and never the host a redirect points to.
TEST(MessageMediaPreview, CredentialsReachOnlyTheAllowedOrigin) {
  QTemporaryDir cache;
  // An empty cache folder and cleared memory force a real request. A picture remembered from
  // another test would be served without one, and there would be no headers to check.
  NetworkImageLoader::instance().setCacheDir(cache.path());
  NetworkImageLoader::instance().clearMemory();
  test::FakeHttpServer files;
  // A second server with its own request log, which makes it possible to tell what the redirect
  // target received from what the first host received.
  test::FakeHttpServer elsewhere;
  test::FakeResponse picture;
  picture.body = png(40, 20);
  picture.headers = {{"Content-Type", "image/png"}};
  files.route("GET", QStringLiteral("/files-pri/T1-F1/a.png"), picture);
  elsewhere.route("GET", QStringLiteral("/b.png"), picture);
  test::FakeResponse redirect;
  redirect.status = 302;
  redirect.headers = {{"Location", elsewhere.url(QStringLiteral("/b.png")).toEncoded()}};
  files.route("GET", QStringLiteral("/files-pri/T1-F2/b.png"), redirect);
  // Dropping the path leaves scheme, host and port, which is the form of an allowed origin.
  QUrl origin = files.url();
  origin.setPath(QString());
  const Credentials creds = Credentials::slack(QStringLiteral("xoxc-1"), QStringLiteral("d-cookie"));

  // The query in the second case gives it a different address from the first, so the picture
  // already loaded there cannot answer for it. In the third case the file host answers with a
  // redirect: it gets the credentials itself, while the picture comes from the other server.
  const struct {
    const char *path;
    CredentialHosts hosts;
    bool filesGetThem;
  } cases[] = {
      {"/files-pri/T1-F1/a.png", CredentialHosts({origin}), true},
      {"/files-pri/T1-F1/a.png?other", CredentialHosts::forProvider(ApiProvider::slack), false},
      {"/files-pri/T1-F2/b.png", CredentialHosts({origin}), true},
  };
  for (const auto &c : cases) {
    const QString address = files.url(QString::fromLatin1(c.path)).toString();
    // The credentials are decided before loading, from the kind of picture, the workspace and the
    // allowed hosts. The loader receives just the result.
    const ImageLoadResult result = awaitTask(NetworkImageLoader::instance().load(
        address, QSize(40, 20), ImageFit::cover, chatImageCredentials(ChatMediaKind::file, creds, c.hosts)));
    EXPECT_TRUE(result.ok()) << c.path << " " << result.error.toStdString();
    // Has to stop the test when it fails, because the next lines call back() on the list.
    ASSERT_FALSE(files.requests().empty());
    // The newest request in this log is the one for the current case. That holds for the redirect
    // too, since the follow-up request lands in the other server's log.
    EXPECT_EQ(!files.requests().back().header("authorization").isEmpty(), c.filesGetThem) << c.path;
    EXPECT_EQ(files.requests().back().header("cookie").contains("d-cookie"), c.filesGetThem) << c.path;
  }
  // One of the three cases redirects, so a single request is expected here. The ASSERT also guards
  // the back() calls that follow.
  ASSERT_EQ(elsewhere.requests().size(), 1);
  EXPECT_TRUE(elsewhere.requests().back().header("authorization").isEmpty());
  EXPECT_TRUE(elsewhere.requests().back().header("cookie").isEmpty());
  // Avatars and other public pictures never take them.
  EXPECT_TRUE(chatImageCredentials(ChatMediaKind::avatar, creds, CredentialHosts({origin})).isEmpty());
}

// A row draws its file pictures once loaded, sized by their own ratio, and
// a press on one hands the file and the message's gallery to the host.
TEST(MessageMediaPreview, RowLoadsItsPicturesAndOpensTheViewer) {
  QTemporaryDir cache;
  NetworkImageLoader::instance().setCacheDir(cache.path());
  NetworkImageLoader::instance().clearMemory();
  test::FakeHttpServer files;
  test::FakeResponse picture;
  picture.body = png(80, 40);
  files.route("GET", QStringLiteral("/p1.png"), picture);
  files.route("GET", QStringLiteral("/p2.png"), picture);
  SlackMessageEntity m;
  m.ts = QStringLiteral("1.0");
  m.user = QStringLiteral("U1");
  QList<SlackMessageFileEntity> list;
  // The lowercased names give the paths /p1.png and /p2.png routed above. The declared size of 400
  // x 200 and the served 80 x 40 picture share the 2:1 ratio.
  for (const char *id : {"P1", "P2"}) {
    SlackMessageFileEntity f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(id) + QStringLiteral(".png");
    f.mimetype = QStringLiteral("image/png");
    f.filetype = QStringLiteral("png");
    f.original_w = 400;
    f.original_h = 200;
    f.urlPrivateDownload = files.url(QStringLiteral("/") + f.name->toLower()).toString();
    list.append(f);
  }
  m.files = list;
  MessageWidget row;
  row.resize(800, 400);
  std::optional<QString> opened;
  int galleryCount = 0;
  // Stands in for the host of the row: it opens no viewer and just records what the row hands
  // over.
  row.onOpenMedia = [&](const MessageFileEntity &f, const QList<MessageFileEntity> &gallery) {
    opened = f.payload().id;
    galleryCount = int(gallery.size());
  };
  MessageRowData data;
  data.message = MessageEntity(m);
  row.setData(data);
  // Both previews must have arrived before the row is measured and grabbed, otherwise there would
  // be no red to find.
  ASSERT_TRUE(test::waitUntil([&] { return row.loadedPreviewCount() == 2; }, 5000));
  // The point checked below is measured from the bottom edge, so the row first has to take the
  // height that its content asks for.
  row.resize(800, row.heightForWidth(800));
  row.show();
  const QImage shot = row.grab().toImage();
  // The second preview (280 wide for a 2:1 picture, after a 6 gap) is red.
  const QPoint inSecond(56 + 280 + 6 + 140, row.height() - 100);
  // The grabbed image is in device pixels while the point is in widget units, hence the
  // multiplication. Horizontally the point is 56 + 280 + 6 + 140 = 482, the middle of a second
  // preview that spans 342 to 622.
  EXPECT_EQ(QColor(shot.pixel(inSecond * shot.devicePixelRatio())).red(), 255);
  // The event goes straight to the row, without a press before it: the release alone has to open
  // the picture.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(inSecond), QPointF(row.mapToGlobal(inSecond)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&row, &release);
  EXPECT_EQ(opened, QStringLiteral("P2"));
  // The whole gallery is passed along with the pressed file, so that the viewer can page to the
  // other picture.
  EXPECT_EQ(galleryCount, 2);
}

// Pictures inside a message's text load without the workspace's
// credentials; each shows its alternative text until it is there, and one
// that fails keeps it.
TEST(MessageBodyPictures, LoadWithoutCredentialsAndKeepTheirTextOnFailure) {
  QTemporaryDir cache;
  NetworkImageLoader::instance().setCacheDir(cache.path());
  NetworkImageLoader::instance().clearMemory();
  test::FakeHttpServer host;
  test::FakeResponse picture;
  picture.body = png(80, 40);
  host.route("GET", QStringLiteral("/chart.png"), picture);
  test::FakeResponse gone;
  gone.status = 404;
  host.route("GET", QStringLiteral("/gone.png"), gone);
  const QString chart = host.url(QStringLiteral("/chart.png")).toString();
  const QString missing = host.url(QStringLiteral("/gone.png")).toString();
  Json blocks = Json::array();
  blocks.push_back({{"type", "image"}, {"image_url", chart.toStdString()}, {"alt_text", "sales chart"}});
  blocks.push_back({{"type", "image"}, {"image_url", missing.toStdString()}, {"alt_text", "old chart"}});
  SlackMessageEntity m = SlackMessageEntity::fromJson(
      Json{{"ts", "2.0"}, {"user", "U1"}, {"text", ""}, {"type", "message"}, {"blocks", blocks}});

  MessageWidget row;
  // The row does hold credentials here, so their absence from the requests below is the row's
  // decision and not a lack of anything to send.
  row.mediaCredentials = [] {
    return Credentials::slack(QStringLiteral("xoxc-1"), QStringLiteral("d-cookie"));
  };
  row.resize(800, 400);
  MessageRowData data;
  data.message = MessageEntity(m);
  row.setData(data);
  // Addresses are listed in block order, and the one that will fail is included because the list
  // comes from the message and not from what was loaded.
  EXPECT_EQ(row.body().pictureAddresses(), (QStringList{chart, missing}));
  const QString text = chatDocumentText(*row.body().document());
  EXPECT_EQ(text, QStringLiteral("sales chart\nold chart"));
  // Measured before the event loop has run, so the height is still that of the two text lines.
  const int before = row.heightForWidth(800);
  ASSERT_TRUE(test::waitUntil([&] { return row.body().hasPicture(chart); }, 5000));
  // Waits for the second request as well. Without it the header loop could run before the failing
  // picture had been asked for, and would then check just one request.
  ASSERT_TRUE(host.waitForRequests(2, 5000));
  // The 40 high picture takes the place of its one line of text.
  EXPECT_GE(row.heightForWidth(800), before + 15);
  for (const test::FakeRequest &r : host.requests()) {
    EXPECT_TRUE(r.header("authorization").isEmpty());
    EXPECT_FALSE(r.header("cookie").contains("d-cookie"));
  }
  // Gives the row time to process the 404. Checking at once would pass merely because no answer
  // had arrived yet.
  QTest::qWait(100);
  EXPECT_FALSE(row.body().hasPicture(missing));

  // Drawn: the loaded picture in red, the failed one as its text.
  row.resize(800, row.heightForWidth(800));
  const QImage shot = row.grab().toImage();
  // Counts exactly red pixels over the whole row. The picture has 80 * 40 = 3200 of them and half,
  // 1600, is enough, so the check does not depend on its position or on every edge pixel.
  int red = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (QColor(shot.pixel(x, y)) == QColor(Qt::red))
        ++red;
  EXPECT_GE(red, 80 * 40 / 2);
}

// Two seconds of a 440 Hz tone, 16-bit mono WAV.
QByteArray clipTone() {
  // At 8000 samples a second, two seconds make 16000 samples of two bytes each, or 32000 bytes of
  // sound.
  const int rate = 8000;
  const int samples = rate * 2;
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  // QDataStream writes big-endian by default, but a RIFF file needs little-endian numbers.
  out.setByteOrder(QDataStream::LittleEndian);
  // The tags are written raw because the stream operator for strings would put a length in front
  // of them.
  out.writeRawData("RIFF", 4);
  // The size field counts what follows it: 4 bytes for WAVE, 24 for the format chunk, 8 for the
  // data header and then the samples, so 36 + 32000 = 32036.
  out << quint32(36 + samples * 2);
  out.writeRawData("WAVEfmt ", 8);
  // The format chunk in order: its length 16, PCM, one channel, the sample rate, 16000 bytes a
  // second, 2 bytes a frame and 16 bits a sample.
  out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
      << quint16(16);
  out.writeRawData("data", 4);
  out << quint32(samples * 2);
  // The peak of 8000 stays well inside the 16-bit range of 32767, so no sample overflows in the
  // conversion.
  for (int i = 0; i < samples; ++i)
    out << qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
  return bytes;
}

// A wake service that grants each request at once, calling back before inhibit returns. The
// counter is the number of requests not yet released: 1 means exactly one is open, and a second
// request without a release would show as 2.
struct GrantingWakeService : DisplayWakeService {
  int held = 0;
  void inhibit(const QString &, std::function<void(std::optional<uint>)> done) override {
    ++held;
    done(1);
  }
  void uninhibit(uint) override { --held; }
};

// The viewer streams its file with the credentials only for the allowed
// host, starts playing at once, pauses and mutes from its controls, and
// stops when it goes.
TEST(MessageVideoScreen, StartsPlayingPausesAndMutes) {
  // Each round builds its own server, wake service and viewer, so no request or playing state
  // carries over from the allowed host to the other one.
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed ? "allowed host" : "other host");
    test::FakeHttpServer host;
    test::FakeResponse wav;
    wav.body = clipTone();
    wav.headers = {{"Content-Type", "audio/wav"}};
    host.route("GET", QStringLiteral("/files-pri/T1-V1/clip.wav"), wav);
    QUrl origin = host.url();
    origin.setPath(QString());
    SlackMessageFileEntity f;
    f.id = QStringLiteral("V1");
    f.name = QStringLiteral("clip.wav");
    f.urlPrivateDownload = host.url(QStringLiteral("/files-pri/T1-V1/clip.wav")).toString();
    // Shared between the viewer and the test, which reads the counter while the viewer is using
    // the service.
    auto wake = std::make_shared<GrantingWakeService>();
    MessageVideoScreen viewer(
        MessageFileEntity(f), QSizeF(320, 180),
        Credentials::slack(QStringLiteral("xoxc-1"), QStringLiteral("d-cookie")), TabType::messages,
        allowed ? CredentialHosts({origin}) : CredentialHosts::forProvider(ApiProvider::slack),
        QStringLiteral("null"), nullptr, wake);
    ASSERT_TRUE(viewer.hasPlayer());
    ASSERT_TRUE(host.waitForRequests(1, 10000));
    // No control has been touched yet, so reaching the playing state shows that playback starts by
    // itself. It must also start in the round where no credentials are sent.
    ASSERT_TRUE(test::waitUntil([&] { return viewer.isPlaying(); }, 10000));
    // A player may ask for a file more than once, so the rule is checked on each request recorded
    // so far and not just on the first.
    for (const test::FakeRequest &r : host.requests()) {
      EXPECT_EQ(r.header("authorization").isEmpty(), !allowed);
      EXPECT_EQ(r.header("cookie").contains("d-cookie"), allowed);
    }
    // The display stays on only while the video plays.
    EXPECT_TRUE(viewer.keepsDisplayAwake());
    EXPECT_EQ(wake->held, 1);
    // The change of state is awaited rather than read at once. The wake request has to be released
    // by the time the viewer reports that it is no longer playing.
    viewer.togglePlayback();
    ASSERT_TRUE(test::waitUntil([&] { return !viewer.isPlaying(); }, 5000));
    EXPECT_FALSE(viewer.keepsDisplayAwake());
    EXPECT_EQ(wake->held, 0);
    EXPECT_FALSE(viewer.isMuted());
    viewer.toggleMute();
    ASSERT_TRUE(test::waitUntil([&] { return viewer.isMuted(); }, 5000));
    viewer.toggleMute();
    ASSERT_TRUE(test::waitUntil([&] { return !viewer.isMuted(); }, 5000));
  }
}

// Pictures that are not Slack files go out without the workspace's token
// and cookie, also when the widget holds them: the picker's custom emoji
// and a thread reply's text pictures and file previews on a host that is
// not a Slack file host.
TEST(ChatPublicPictures, ThePickerAndTheThreadLoadThemWithoutCredentials) {
  QTemporaryDir cache;
  NetworkImageLoader::instance().setCacheDir(cache.path());
  NetworkImageLoader::instance().clearMemory();
  test::FakeHttpServer host;
  test::FakeResponse picture;
  picture.body = png(32, 32);
  picture.headers = {{"Content-Type", "image/png"}};
  for (const char *path : {"/emoji/parrot.png", "/inline.png", "/emoji/party.png", "/files-pri/T1-F1/a.png"})
    host.route("GET", QString::fromLatin1(path), picture);
  const auto address = [&](const char *path) { return host.url(QString::fromLatin1(path)).toString(); };
  const auto emoji = [&](const char *name, const char *path) {
    return MessageEmojiEntity::fromJson(
        Json{{"_slackEmoji", {{"name", name}, {"url", address(path).toStdString()}}}});
  };
  const auto channel = MessageChannelEntity::fromJson(
      Json::parse(R"({"_slackChannel":{"id":"C1","name":"general"},"teamId":"T","meId":"U1"})"));
  const Credentials creds = Credentials::slack(QStringLiteral("xoxc-1"), QStringLiteral("d-cookie"));
  // Its time of 1.0 is what the replies below carry as thread_ts, which ties them to this parent.
  const MessageEntity parent(
      SlackMessageEntity::fromJson(Json{{"ts", "1.0"}, {"user", "U2"}, {"text", "q"}}));
  // A reply of the thread, wired as the thread pane wires its rows.
  const auto reply = [&](SlackMessageEntity m) {
    auto row = std::make_unique<MessageWidget>();
    // Each reply row is given the credentials on purpose. A request without them then shows that
    // the row withheld them for this host.
    row->mediaCredentials = [creds] { return creds; };
    row->resize(600, 300);
    MessageRowData data;
    data.message = MessageEntity(std::move(m));
    data.parentMessage = parent;
    data.channel = channel;
    row->setData(data);
    row->show();
    return row;
  };

  // Holds a function instead of a finished widget, so that the widget is created during its own
  // turn, after the request count has been taken. Otherwise its loading could begin too early to
  // be attributed to the case.
  struct Case {
    const char *what;
    const char *path;
    std::function<std::unique_ptr<QWidget>()> open;
  };
  const Case cases[] = {
      {"a custom emoji in the picker", "/emoji/parrot.png",
       [&]() -> std::unique_ptr<QWidget> {
         auto picker = std::make_unique<MessageAddEmojiWidget>(
             channel, parent, QList<MessageEmojiEntity>{emoji("parrot", "/emoji/parrot.png")}, QStringList{});
         picker->show();
         return picker;
       }},
      {"a picture in a reply's text", "/inline.png",
       [&]() -> std::unique_ptr<QWidget> {
         Json blocks = Json::array();
         blocks.push_back(
             {{"type", "image"}, {"image_url", address("/inline.png").toStdString()}, {"alt_text", "a"}});
         return reply(SlackMessageEntity::fromJson(
             Json{{"ts", "2.0"}, {"thread_ts", "1.0"}, {"user", "U1"}, {"text", ""}, {"blocks", blocks}}));
       }},
      {"a custom emoji in a reply's text", "/emoji/party.png",
       [&]() -> std::unique_ptr<QWidget> {
         // The emoji element carries its own address, so the picture can be found without a list
         // of custom emoji being handed to the row.
         Json element = {
             {"type", "emoji"}, {"name", "party"}, {"url", address("/emoji/party.png").toStdString()}};
         Json section = {{"type", "rich_text_section"},
                         {"elements", Json::array({element, {{"type", "text"}, {"text", " ok"}}})}};
         Json blocks = Json::array({{{"type", "rich_text"}, {"elements", Json::array({section})}}});
         return reply(SlackMessageEntity::fromJson(Json{{"ts", "3.0"},
                                                        {"thread_ts", "1.0"},
                                                        {"user", "U1"},
                                                        {"text", ":party: ok"},
                                                        {"blocks", blocks}}));
       }},
      {"a file preview on a host that is not Slack's", "/files-pri/T1-F1/a.png",
       [&]() -> std::unique_ptr<QWidget> {
         SlackMessageEntity m;
         m.ts = QStringLiteral("4.0");
         m.threadTs = QStringLiteral("1.0");
         m.user = QStringLiteral("U1");
         // Complete enough to be shown as an image preview. Its path looks like a Slack file path,
         // but the host is the local server, and the host is what has to decide.
         SlackMessageFileEntity f;
         f.id = QStringLiteral("F1");
         f.name = QStringLiteral("a.png");
         f.mimetype = QStringLiteral("image/png");
         f.filetype = QStringLiteral("png");
         f.original_w = 32;
         f.original_h = 32;
         f.urlPrivateDownload = address("/files-pri/T1-F1/a.png");
         m.files = QList<SlackMessageFileEntity>{f};
         return reply(m);
       }},
  };
  for (const Case &c : cases) {
    // Marks where this case's requests begin in a log shared by all the cases. If three requests
    // were recorded earlier, the checks start at index 3.
    const auto before = host.requests().size();
    // The widget has to stay alive through the wait and the checks, since it is the one that asked
    // for the picture.
    const auto widget = c.open();
    ASSERT_TRUE(test::waitUntil(
        [&] {
          const auto &requests = host.requests();
          // Looks for the expected path among the new requests only, so a request from an earlier
          // case cannot end the wait.
          for (auto i = before; i < requests.size(); ++i)
            if (requests[i].path == QString::fromLatin1(c.path))
              return true;
          return false;
        },
        5000))
        << c.what;
    const auto &requests = host.requests();
    // Covers all requests since the mark, including any that are for something other than the
    // case's own path.
    for (auto i = before; i < requests.size(); ++i) {
      EXPECT_TRUE(requests[i].header("authorization").isEmpty()) << c.what;
      EXPECT_FALSE(requests[i].header("cookie").contains("d-cookie")) << c.what;
    }
  }
}

} // namespace
} // namespace zarizo
