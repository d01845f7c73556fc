/*
 * Loads pictures through the shared NetworkImageLoader from two local fake servers and checks what
 * is fetched, who receives credentials, what stays on disk and at which size a picture is decoded.
 * The loader is a single instance, so the fixture sets its network, cache directory, address
 * mapper and memory before each test. One server plays the account's own host, the other a foreign
 * one, and their recorded requests tell a fetch from a cache hit. The rules tests need no server,
 * and the last test goes through the widget.
 */
#include "components/controls/network_image/proxy_network_image.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;
using zarizo::test::FakeHttpServer;
using zarizo::test::FakeRequest;
using zarizo::test::FakeResponse;

namespace {

QByteArray pngBytes(QSize size, QColor color = Qt::red) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray out;
  QBuffer buffer(&out);
  // QImage::save needs a device that is already open for writing. The buffer writes straight into
  // out, so there is nothing to copy back.
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

FakeResponse picture(const QByteArray &bytes, const QByteArray &type = "image/png") {
  FakeResponse r;
  r.body = bytes;
  r.headers.append({QByteArray("Content-Type"), type});
  return r;
}

FakeResponse redirect(const QUrl &to) {
  FakeResponse r;
  r.status = 302;
  // A Location header has to carry the percent-encoded form of the address, which toEncoded gives.
  r.headers.append({QByteArray("Location"), to.toEncoded()});
  return r;
}

const QByteArray kSvg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 10 10'>"
                        "<rect width='10' height='10' fill='#00ff00'/></svg>";

TEST(NetworkImageRulesTest, VectorAddressesContainSvgCaseSensitively) {
  // The second address shows that the text may stand anywhere and not just at the end, the third
  // that upper case does not count.
  const std::pair<const char *, bool> cases[] = {
      {"https://cdn.example/icons/a.svg", true},
      {"https://cdn.example/icons/a.svg?v=2&size=20", true},
      {"https://cdn.example/icons/a.SVG", false},
      {"https://cdn.example/icons/a.png", false},
  };
  for (const auto &[address, svg] : cases)
    EXPECT_EQ(NetworkImageLoader::isSvgAddress(QString::fromLatin1(address)), svg) << address;
}

TEST(NetworkImageRulesTest, DecodeSizeIsTheBoxInDevicePixels) {
  // Each side is multiplied by the ratio and rounded to the nearest whole pixel. 14.6 * 2 = 29.2
  // gives 29, while 10.25 * 2 = 20.5 gives 21 and 3.75 * 2 = 7.5 gives 8, so halves go up.
  struct Case {
    double w, h, ratio;
    QSize size;
  } cases[] = {
      {20, 20, 2, {40, 40}},
      {14.6, 14.6, 2, {29, 29}},
      {10.25, 3.75, 2, {21, 8}},
      {16, 9, 1, {16, 9}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(NetworkImageLoader::decodeSize(c.w, c.h, c.ratio), c.size)
        << c.w << "x" << c.h << "@" << c.ratio;
}

TEST(NetworkImageRulesTest, OnlyHttpAddressesAreFetched) {
  const std::pair<const char *, bool> cases[] = {
      {"https://a.example/x.png", true}, {"http://a.example/x.png", true},    {"file:///etc/passwd", false},
      {"ftp://a.example/x.png", false},  {"data:image/png;base64,AA", false}, {"not an address", false},
  };
  for (const auto &[address, ok] : cases)
    EXPECT_EQ(NetworkImageLoader::isFetchable(QUrl(QString::fromLatin1(address))), ok) << address;
}

// Holds the network manager and the servers that the loader works with. The loader outlives each
// fixture and is only lent network_, so TearDown has to take it back before the member is
// destroyed.
class NetworkImageLoaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto &loader = NetworkImageLoader::instance();
    loader.setNetwork(&network_);
    loader.setCacheDir(test::freshDir(QStringLiteral("images")));
    loader.setUrlMapper({});
    // A picture left in memory by an earlier test would be served without any request, and the
    // counts would be wrong.
    loader.clearMemory();
    owner_.route("GET", QStringLiteral("/avatar.png"), picture(pngBytes({64, 32})));
    // This route leads from the owner to the foreign server and /back leads the other way, so
    // credentials can be watched crossing hosts in both directions.
    owner_.route("GET", QStringLiteral("/elsewhere"), redirect(foreign_.url(QStringLiteral("/avatar.png"))));
    owner_.route("GET", QStringLiteral("/missing.png"), FakeResponse::text("gone", 404));
    foreign_.route("GET", QStringLiteral("/avatar.png"), picture(pngBytes({64, 32})));
    foreign_.route("GET", QStringLiteral("/back"), redirect(owner_.url(QStringLiteral("/avatar.png"))));
    foreign_.route("GET", QStringLiteral("/icon.svg"), picture(kSvg, "image/svg+xml"));
  }
  void TearDown() override {
    NetworkImageLoader::instance().setNetwork(nullptr);
    // The byte limit is put back here because SetUp does not set it; the directory, the mapper and
    // the memory are renewed there.
    NetworkImageLoader::instance().setMaxImageBytes(NetworkImageLoader::defaultMaxImageBytes);
  }

  // The owner's credentials, as a connected chat account carries them.
  ImageCredentials account() const {
    // The headers come first, then the origins they may be sent to. Both servers run at the same
    // local address, so the port is what tells the owner from the foreign one.
    return ImageCredentials{{{QByteArray("Authorization"), QByteArray("Bearer xoxc-secret")},
                             {QByteArray("Cookie"), QByteArray("d=session-cookie")}},
                            {QUrl(QStringLiteral("http://127.0.0.1:%1").arg(owner_.port()))}};
  }
  ImageLoadResult load(const QUrl &url, ImageCredentials credentials = {}, QSize size = {20, 20},
                       ImageFit fit = ImageFit::contain) {
    return awaitTask(NetworkImageLoader::instance().load(url.toString(), size, fit, std::move(credentials)));
  }

  QNetworkAccessManager network_;
  FakeHttpServer owner_;
  FakeHttpServer foreign_;
};

// Who gets the credentials: requests (server, path) and whether each one
// carried the bearer and the cookie.
TEST_F(NetworkImageLoaderTest, CredentialsGoOnlyToTheirOwnHost) {
  // The flag ownerSeesCredentials speaks of the request for path itself, not of requests that
  // follow from a redirect.
  struct Case {
    const char *name;
    bool startAtOwner;
    const char *path;
    bool withAccount;
    bool ownerSeesCredentials;
    int foreignRequests;
  } cases[] = {
      {"own_host_with_account", true, "/avatar.png", true, true, 0},
      {"own_host_without_account", true, "/avatar.png", false, false, 0},
      {"foreign_host_with_account", false, "/avatar.png", true, false, 1},
      {"redirect_from_own_to_foreign", true, "/elsewhere", true, true, 1},
      {"redirect_from_foreign_back_to_own", false, "/back", true, false, 1},
  };
  for (const Case &c : cases) {
    owner_.clearRequests();
    foreign_.clearRequests();
    NetworkImageLoader::instance().clearMemory();
    // Several cases ask for the same address. Without a new directory and an empty memory the
    // later ones would be answered from the cache, and the servers would record nothing.
    NetworkImageLoader::instance().setCacheDir(test::freshDir(QString::fromLatin1(c.name)));
    const QUrl url = (c.startAtOwner ? owner_ : foreign_).url(QString::fromLatin1(c.path));
    const ImageLoadResult result = load(url, c.withAccount ? account() : ImageCredentials{});
    EXPECT_TRUE(result.ok()) << c.name << ": " << result.error.toStdString();
    for (const FakeRequest &r : foreign_.requests()) {
      EXPECT_TRUE(r.header("authorization").isEmpty()) << c.name;
      EXPECT_TRUE(r.header("cookie").isEmpty()) << c.name;
    }
    // Without this count the loop above would also pass if the foreign server had never been
    // asked, as with a redirect that was not followed.
    EXPECT_EQ(int(foreign_.requests().size()), c.foreignRequests) << c.name;
    for (const FakeRequest &r : owner_.requests()) {
      // In redirect_from_foreign_back_to_own the path is /back, which only the foreign server
      // gets. The owner is asked for /avatar.png, so that request goes to the other branch and
      // must come without credentials.
      if (c.ownerSeesCredentials && r.path == QLatin1String(c.path)) {
        EXPECT_EQ(r.header("authorization"), QByteArray("Bearer xoxc-secret")) << c.name;
        EXPECT_EQ(r.header("cookie"), QByteArray("d=session-cookie")) << c.name;
      } else {
        // Once dropped on the way, credentials are not added back.
        EXPECT_TRUE(r.header("authorization").isEmpty()) << c.name << " " << r.path.toStdString();
        EXPECT_TRUE(r.header("cookie").isEmpty()) << c.name;
      }
    }
  }
}

TEST_F(NetworkImageLoaderTest, FailuresAreValuesAndNeverRequests) {
  // The first address fails by the server's answer; the other two must be turned down before
  // anything is sent. All three come back as a result with an error text.
  struct Case {
    const char *name;
    QString address;
    bool reachesServer;
  } cases[] = {
      {"error_status", owner_.url(QStringLiteral("/missing.png")).toString(), true},
      {"not_http", QStringLiteral("file:///etc/hostname"), false},
      {"no_host", QStringLiteral("https:///x.png"), false},
  };
  for (const Case &c : cases) {
    owner_.clearRequests();
    const ImageLoadResult result =
        awaitTask(NetworkImageLoader::instance().load(c.address, {20, 20}, ImageFit::contain, account()));
    EXPECT_FALSE(result.ok()) << c.name;
    EXPECT_FALSE(result.error.isEmpty()) << c.name;
    EXPECT_EQ(!owner_.requests().empty(), c.reachesServer) << c.name;
  }
}

// A JPEG cut short still decodes (the missing rows grey), so only the
// transfer itself can tell it is not the picture.
QByteArray noisyJpeg() {
  QImage image(256, 256, QImage::Format_RGB32);
  // Fine, uneven detail compresses badly. That keeps the file above the 4000 bytes the test asks
  // for, well over its small limit of 2000.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 256, (x ^ y) % 256));
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return out;
}

TEST_F(NetworkImageLoaderTest, ACutOrOversizedAnswerFailsAndIsNeverCached) {
  const QByteArray jpeg = noisyJpeg();
  ASSERT_GT(jpeg.size(), 4000);
  {
    // The premise: the cut bytes alone would pass for a picture.
    QBuffer cutBytes;
    cutBytes.setData(jpeg.left(jpeg.size() * 6 / 10));
    cutBytes.open(QIODevice::ReadOnly);
    ASSERT_FALSE(QImageReader(&cutBytes, "JPEG").read().isNull());
  }
  struct Case {
    const char *name;
    int cutAt;
    qint64 cap;
    bool ok;
  } cases[] = {
      {"whole", -1, NetworkImageLoader::defaultMaxImageBytes, true},
      {"cut in the middle", int(jpeg.size() * 6 / 10), NetworkImageLoader::defaultMaxImageBytes, false},
      {"larger than the cap", -1, 2000, false},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new path for each case, so nothing that an earlier case has cached can answer for it.
    const QString path = QStringLiteral("/photo-%1.jpg").arg(++n);
    FakeResponse answer = picture(jpeg, "image/jpeg");
    answer.cutBodyAt = c.cutAt;
    owner_.route("GET", path, answer);
    NetworkImageLoader::instance().setMaxImageBytes(c.cap);
    const QUrl url = owner_.url(path);
    const ImageLoadResult result = load(url, {}, {256, 256});
    EXPECT_EQ(result.ok(), c.ok) << result.error.toStdString();
    // A file left behind by a failed load would be served as the picture the next time, so it may
    // exist only after a success.
    EXPECT_EQ(QFile::exists(NetworkImageLoader::instance().cachePathFor(url.toString())), c.ok);
    if (c.ok)
      continue;
    // Nothing of the failure stays: once the answer is whole, the picture shows.
    owner_.route("GET", path, picture(jpeg, "image/jpeg"));
    NetworkImageLoader::instance().setMaxImageBytes(NetworkImageLoader::defaultMaxImageBytes);
    // Cleared so that the single request counted below is the second load. It shows that the
    // server was asked again and the failure was not remembered.
    owner_.clearRequests();
    EXPECT_TRUE(load(url, {}, {256, 256}).ok());
    EXPECT_EQ(owner_.requestsTo(path).size(), 1u);
  }
}

TEST_F(NetworkImageLoaderTest, DecodesAtDisplaySizeAndServesAgainFromDisk) {
  const QUrl url = owner_.url(QStringLiteral("/avatar.png"));
  ImageLoadResult first = load(url, {}, {40, 40}, ImageFit::contain);
  ASSERT_TRUE(first.ok()) << first.error.toStdString();
  EXPECT_EQ(first.image.size(), QSize(40, 20)); // 64x32 kept in shape inside 40x40
  EXPECT_TRUE(QFile::exists(NetworkImageLoader::instance().cachePathFor(url.toString())));

  // The memory is emptied but the directory stays, so without a request the picture can only come
  // from the file.
  NetworkImageLoader::instance().clearMemory();
  owner_.clearRequests();
  // To cover 20x20 the shorter side has to reach 20: 20 / 32 = 0.625 turns 64x32 into 40x20.
  // Containing it in 40x40 gave 40 / 64 = 0.625 too, so both rules end at the same size.
  ImageLoadResult again = load(url, {}, {20, 20}, ImageFit::cover);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.image.size(), QSize(40, 20)); // covers 20x20
  EXPECT_TRUE(owner_.requests().empty());
}

TEST_F(NetworkImageLoaderTest, OnePictureShownManyTimesIsFetchedOnce) {
  const QString address = owner_.url(QStringLiteral("/avatar.png")).toString();
  auto &loader = NetworkImageLoader::instance();
  // Both tasks exist before either is awaited. Whether the second joins the first or finds its
  // result, the server may see only one request.
  auto first = loader.load(address, {20, 20}, ImageFit::contain, {});
  auto second = loader.load(address, {20, 20}, ImageFit::contain, {});
  EXPECT_TRUE(awaitTask(std::move(first)).ok());
  EXPECT_TRUE(awaitTask(std::move(second)).ok());
  EXPECT_EQ(owner_.requestsTo(QStringLiteral("/avatar.png")).size(), 1u);
}

TEST_F(NetworkImageLoaderTest, SvgIsDrawnAtTheBoxSize) {
  // The drawing is 10x10 by its own measure but has to fill the 30x30 box, so the pixel in the
  // middle shows the pure fill colour.
  const ImageLoadResult result = load(foreign_.url(QStringLiteral("/icon.svg")), {}, {30, 30});
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  EXPECT_EQ(result.image.size(), QSize(30, 30));
  EXPECT_EQ(result.image.pixelColor(15, 15), QColor(0, 255, 0));
}

TEST_F(NetworkImageLoaderTest, RasterAddressesGoThroughTheProxy) {
  // The mapper ignores the address it is given and answers with the local server's. The request
  // recorded there proves that the mapped address was fetched and not the original one.
  NetworkImageLoader::instance().setUrlMapper(
      [this](const QString &) { return owner_.url(QStringLiteral("/avatar.png")).toString(); });
  const ImageLoadResult result = load(QUrl(QStringLiteral("https://images.example/a.png")));
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(owner_.requestsTo(QStringLiteral("/avatar.png")).size(), 1u);
}

TEST_F(NetworkImageLoaderTest, WidgetShowsTheErrorBuilderOnFailure) {
  QWidget window;
  auto *image = new ProxyNetworkImage(owner_.url(QStringLiteral("/missing.png")).toString(), 20, 20, &window);
  QString seenAddress, seenError;
  image->setErrorBuilder([&](QWidget *parent, const QString &address, const QString &error) {
    seenAddress = address;
    seenError = error;
    return new QLabel(QStringLiteral("?"), parent);
  });
  // The value of ok starts as the opposite of what is expected, so it can turn false only through
  // the signal.
  bool done = false, ok = true;
  // The error builder and this handler are both in place before the window shows and the event
  // loop runs, so neither can miss the failure.
  QObject::connect(image, &ProxyNetworkImage::finished, [&](bool success) {
    done = true;
    ok = success;
  });
  window.show();
  // Waiting this way keeps the event loop running, which the network reply needs in order to
  // arrive.
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(image->hasFailed());
  EXPECT_NE(image->errorWidget(), nullptr);
  EXPECT_EQ(seenAddress, owner_.url(QStringLiteral("/missing.png")).toString());
  EXPECT_EQ(seenError, QStringLiteral("HTTP 404"));
}

} // namespace
