#include "config/core/asset_bundle.h"
#include "features/common/utils/picked_file.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/test_env.h"

#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace zarizo;
using test::FakeHttpServer;
using test::FakeResponse;

namespace {

TEST(NetworkImageBytes, TheBodyWhateverTheStatusAndNothingWithoutAnAnswer) {
  FakeHttpServer fake;
  fake.route("GET", QStringLiteral("/picture.png"), FakeResponse::text("PNGDATA"));
  fake.route("GET", QStringLiteral("/gone.png"), FakeResponse::text("<html>not here</html>", 404));
  // A port nobody listens on: taken, then given back.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const QString refused = QStringLiteral("http://127.0.0.1:%1/x.png").arg(closed.serverPort());
  closed.close();

  const QString localFile = test::freshDir(QStringLiteral("pictures")) + QStringLiteral("/secret.png");
  QFile file(localFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("local secret");
  file.close();

  const struct {
    QString address;
    std::optional<QByteArray> bytes;
  } cases[] = {
      {fake.url(QStringLiteral("/picture.png")).toString(), QByteArray("PNGDATA")},
      // The caller's decoding turns an error page into its fallback.
      {fake.url(QStringLiteral("/gone.png")).toString(), QByteArray("<html>not here</html>")},
      {refused, std::nullopt},
      {QUrl::fromLocalFile(localFile).toString(), std::nullopt},
      {QStringLiteral("not an address"), std::nullopt},
      {QString(), std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(awaitTask(Utils::networkImageToFilePath(c.address)), c.bytes) << c.address.toStdString();
}

TEST(AssetImageBytes, TheAssetsBytesOrItsError) {
  QFile logo(test::sourcePath(QStringLiteral("assets/app_icon/splash.gif")));
  ASSERT_TRUE(logo.open(QIODevice::ReadOnly));
  EXPECT_EQ(awaitTask(Utils::assetImageToFilePath(QStringLiteral("assets/app_icon/splash.gif"))),
            logo.readAll());
  EXPECT_THROW(awaitTask(Utils::assetImageToFilePath(QStringLiteral("assets/logos/no_such_logo.png"))),
               AssetError);
}

TEST(PickedFileUpload, BytesAreLoadedOnceAndTheIdentifierFallsBack) {
  const QString dir = test::freshDir(QStringLiteral("picked"));
  const QString path = dir + QStringLiteral("/clip.mov");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("video bytes");
  file.close();

  const struct {
    PickedFile given;
    QByteArray bytes;
    QString identifier;
  } cases[] = {
      // Bytes read from the path; the path stands in for the identifier.
      {{path, "clip.mov", 11, std::nullopt, std::nullopt}, "video bytes", path},
      // Given bytes win over the file, and a given identifier stays.
      {{path, "clip.mov", 3, QByteArray("abc"), QStringLiteral("id-7")}, "abc", QStringLiteral("id-7")},
      // Without a path the name is the identifier.
      {{QString(), "note.txt", 2, QByteArray("hi"), std::nullopt}, "hi", QStringLiteral("note.txt")},
  };
  for (const auto &c : cases) {
    const PickedFile loaded = awaitTask(Utils::compressOnlyVideoFileInMobile(c.given));
    EXPECT_EQ(loaded.bytes, c.bytes);
    EXPECT_EQ(loaded.identifier, c.identifier);
    EXPECT_EQ(loaded.path, c.given.path);
    EXPECT_EQ(loaded.name, c.given.name);
    EXPECT_EQ(loaded.size, c.given.size);
  }
}

TEST(PickedFileUpload, AFileThatCannotBeReadFailsWithTheReason) {
  const QString missing = test::freshDir(QStringLiteral("picked-missing")) + QStringLiteral("/gone.mov");
  try {
    awaitTask(Utils::compressOnlyVideoFileInMobile({missing, "gone.mov", 0, std::nullopt, std::nullopt}));
    FAIL() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_NE(std::string(e.what()).find("gone.mov"), std::string::npos) << e.what();
  }
}

} // namespace
