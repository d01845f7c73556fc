#include "api_test_support.h"
#include "features/common/api/notification_picture.h"
#include "support/fake_http_server.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

using test::FakeHttpServer;
using test::FakeResponse;

QByteArray pngOf(const QImage &image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

QByteArray solid(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(colour);
  return pngOf(image);
}

// A wide picture: red left third, green middle, blue right third.
QByteArray wideStripes() {
  QImage image(300, 100, QImage::Format_ARGB32);
  for (int x = 0; x < 300; ++x)
    for (int y = 0; y < 100; ++y)
      image.setPixelColor(x, y, x < 100 ? Qt::red : x < 200 ? Qt::green : Qt::blue);
  return pngOf(image);
}

QImage decoded(const QByteArray &bytes) {
  return QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32);
}

TEST(NotificationPictureTest, ThePictureIsCroppedRoundedAndBadgedAtTheLowerRight) {
  const QImage out = decoded(NotificationPicture::compose(wideStripes(), solid(64, 64, Qt::black)));
  ASSERT_EQ(out.size(), QSize(1024, 1024));
  // Only the centred square of the picture is kept.
  EXPECT_EQ(out.pixelColor(460, 100), QColor(Qt::green));
  EXPECT_EQ(out.pixelColor(100, 460), QColor(Qt::green));
  // Rounded corners, and nothing outside the 921-pixel face but the badge.
  EXPECT_EQ(out.pixelColor(3, 3).alpha(), 0);
  EXPECT_EQ(out.pixelColor(1000, 40).alpha(), 0);
  // The badge: a white ring around the logo, centred on (804, 787).
  EXPECT_EQ(out.pixelColor(804, 787), QColor(Qt::black));
  EXPECT_EQ(out.pixelColor(804, 787 - 190), QColor(Qt::white));
  EXPECT_EQ(out.pixelColor(1020, 1020).alpha(), 0);
}

TEST(NotificationPictureTest, WhatCannotBeComposedAnswersTheBadge) {
  const QByteArray badge = solid(32, 32, Qt::black);
  EXPECT_EQ(NotificationPicture::compose(QByteArray("<html>not found</html>"), badge), badge);
  EXPECT_EQ(NotificationPicture::compose(QByteArray(), badge), badge);
  // Without the logo in this bundle, a drawn badge of the provider stands in.
  for (const char *kind : {"gmail", "gcal", "outlook", "slack"})
    EXPECT_EQ(decoded(NotificationPicture::badgeBytes(QString::fromLatin1(kind))).size(), QSize(260, 260))
        << kind;
}

TEST(NotificationPictureTest, PicturesComeOnlyFromTheWeb) {
  QNetworkAccessManager network;
  FakeHttpServer server;
  server.route("GET", QStringLiteral("/ann.png"),
               FakeResponse{200, solid(50, 50, Qt::green), {{"Content-Type", "image/png"}}});
  server.route("GET", QStringLiteral("/gone.png"), FakeResponse::text("missing", 404));
  QTemporaryDir dir;
  QFile local(dir.filePath(QStringLiteral("local.png")));
  ASSERT_TRUE(local.open(QIODevice::WriteOnly));
  local.write(solid(50, 50, Qt::green));
  local.close();
  const QByteArray badge = NotificationPicture::badgeBytes(QStringLiteral("gmail"));
  const struct {
    const char *name;
    std::optional<QString> url;
    bool composed;
  } cases[] = {
      {"a picture on the web", server.url(QStringLiteral("/ann.png")).toString(), true},
      {"no address", std::nullopt, false},
      {"an error page", server.url(QStringLiteral("/gone.png")).toString(), false},
      {"a local file named by the provider", QUrl::fromLocalFile(local.fileName()).toString(), false},
  };
  for (const auto &c : cases) {
    const QByteArray out = test::runTask(NotificationPicture::make(&network, c.url, QStringLiteral("gmail")));
    if (c.composed) {
      EXPECT_EQ(decoded(out).size(), QSize(1024, 1024)) << c.name;
      EXPECT_EQ(decoded(out).pixelColor(460, 460), QColor(Qt::green)) << c.name;
    } else {
      EXPECT_EQ(out, badge) << c.name;
    }
  }
  // Given bytes are taken as they are; nothing is fetched.
  const std::size_t asked = server.requests().size();
  const QByteArray given =
      test::runTask(NotificationPicture::make(&network, server.url(QStringLiteral("/ann.png")).toString(),
                                              QStringLiteral("outlook"), solid(8, 8, Qt::blue)));
  EXPECT_EQ(decoded(given).pixelColor(460, 460), QColor(Qt::blue));
  EXPECT_EQ(server.requests().size(), asked);
}

TEST(NotificationPictureTest, StoragePathsStayInsideTheirFolder) {
  const struct {
    const char *name;
    const char *path;
  } cases[] = {
      {"ann@gmail.test", "gmail/ann@gmail.test.png"},
      {"../../logo/microsoft_default", "gmail/unknown.png"},
      {"..", "gmail/unknown.png"},
      {"", "gmail/unknown.png"},
      {"a\\b", "gmail/unknown.png"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(NotificationPicture::storagePath(QStringLiteral("gmail"), QString::fromLatin1(c.name)),
              QString::fromLatin1(c.path))
        << c.name;
}

} // namespace
} // namespace zarizo
