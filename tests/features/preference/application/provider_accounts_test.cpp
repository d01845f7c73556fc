/*
 * Checks two things that happen around connected accounts: uploading a notification picture to
 * storage, and showing a toast when Slack refuses a proxied action. The upload tests sign in to a
 * fake backend through the shared BackendClient, call the upload function, then look at the stored
 * object. The proxy test sends requests to a fake Slack server and counts the visible toasts. Both
 * rely on process-wide state, the client instance and the toast slots, so each test has to put it
 * back when it ends.
 */
#include "config/theme/theme_context.h"
#include "features/common/utils/toast_service.h"
#include "features/preference/application/provider_accounts.h"

#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_http_server.h"

#include "platform/backend/backend_client.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

using test::FakeBackend;
using test::FakeHttpServer;
using test::FakeResponse;

// Produces real PNG bytes, because the result is served over HTTP and has to decode as an image.
// The 40 by 40 source differs from both expected output sizes, so storing it unchanged would fail
// the size check.
QByteArray solidPng(QColor colour) {
  QImage image(40, 40, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

class NotificationPictureUploadTest : public ::testing::Test {
protected:
  // The bucket and the user have to exist before the client signs in. A failed ASSERT here also
  // keeps the test body from running without a session.
  void SetUp() override {
    backend_.createBucket(QStringLiteral("notification_profile"));
    backend_.createUser(QStringLiteral("me@example.com"), QStringLiteral("secret-pw"));
    BackendOptions options;
    options.url = backend_.url();
    options.anonKey = backend_.anonKey();
    BackendClient &client = BackendClient::initialize(options);
    awaitTask(client.waitUntilReady());
    ASSERT_TRUE(awaitTask(client.auth().signInWithPassword(QStringLiteral("me@example.com"),
                                                           QStringLiteral("secret-pw")))
                    .ok());
    pictures_.route("GET", QStringLiteral("/ann.png"),
                    FakeResponse{200, solidPng(Qt::green), {{"Content-Type", "image/png"}}});
  }
  // Runs before the fixture's members are destroyed, so the client is gone before the fake backend
  // whose address it was given.
  void TearDown() override { BackendClient::disposeInstance(); }

  QNetworkAccessManager network_;
  FakeBackend backend_;
  FakeHttpServer pictures_;
};

TEST_F(NotificationPictureUploadTest, ThePictureLandsInThePublicBucketUnderItsKind) {
  const struct {
    const char *name;
    QString kind;
    QString account;
    std::optional<QString> picture;
    QString path;
    QSize size; // the badge alone without a picture
  } cases[] = {
      {"a Gmail account with a photo", QStringLiteral("gmail"), QStringLiteral("ann@gmail.test"),
       pictures_.url(QStringLiteral("/ann.png")).toString(), QStringLiteral("gmail/ann@gmail.test.png"),
       QSize(1024, 1024)},
      {"a workspace without an icon", QStringLiteral("slack"), QStringLiteral("T1"), std::nullopt,
       QStringLiteral("slack/T1.png"), QSize(260, 260)},
      {"a name that would leave its folder", QStringLiteral("outlook"), QStringLiteral("../logo/x"),
       std::nullopt, QStringLiteral("outlook/unknown.png"), QSize(260, 260)},
      // Connecting again replaces the file.
      {"the same account again", QStringLiteral("gmail"), QStringLiteral("ann@gmail.test"), std::nullopt,
       QStringLiteral("gmail/ann@gmail.test.png"), QSize(260, 260)},
  };
  for (const auto &c : cases) {
    const std::optional<QString> address =
        awaitTask(uploadNotificationPicture(&network_, c.kind, c.account, c.picture));
    ASSERT_TRUE(address.has_value()) << c.name;
    EXPECT_EQ(*address,
              BackendClient::instance()->publicUrl(QStringLiteral("notification_profile"), c.path).toString())
        << c.name;
    const auto stored = backend_.object(QStringLiteral("notification_profile"), c.path);
    ASSERT_TRUE(stored.has_value()) << c.name;
    EXPECT_EQ(stored->contentType, QByteArray("image/png")) << c.name;
    EXPECT_EQ(QImage::fromData(stored->bytes).size(), c.size) << c.name;
  }
}

TEST_F(NotificationPictureUploadTest, WithoutABackendOrItsBucketTheAccountGetsNoPicture) {
  // The scripted path is built the same way as the real one, kind then account then .png, and has
  // to match the upload for the 500 answer to be used.
  backend_.scriptOnce("POST", QStringLiteral("/storage/v1/object/notification_profile/gmail/a@b.test.png"),
                      FakeResponse::json(R"({"statusCode":"500","error":"internal","message":"down"})", 500));
  EXPECT_EQ(awaitTask(uploadNotificationPicture(&network_, QStringLiteral("gmail"),
                                                QStringLiteral("a@b.test"), std::nullopt)),
            std::nullopt);
  // From here there is no client at all, and the upload must still return an empty result instead
  // of failing.
  BackendClient::disposeInstance();
  EXPECT_EQ(awaitTask(uploadNotificationPicture(&network_, QStringLiteral("gmail"),
                                                QStringLiteral("a@b.test"), std::nullopt)),
            std::nullopt);
}

TEST(RequestProxyProviderTest, ARefusedSlackActionShowsThePermissionToast) {
  QWidget window;
  window.resize(900, 600);
  window.show();
  Utils::setMainContext(&window);
  FakeHttpServer slack;
  slack.route("POST", QStringLiteral("/api/chat.delete"),
              FakeResponse::json(R"({"ok":false,"error":"cant_delete_message"})"));
  slack.route("POST", QStringLiteral("/api/chat.update"), FakeResponse::json(R"({"ok":true})"));
  ProviderContainer container;
  std::shared_ptr<RequestProxy> proxy = container.read(requestProxyProvider);
  ASSERT_NE(proxy, nullptr);
  // Counts visible toasts by their text, so unrelated toasts do not matter. Each match adds one,
  // since the bool from contains() converts to 0 or 1.
  auto toastsShown = [] {
    int shown = 0;
    for (int i = 0; i < ToastService::slotCount(); ++i)
      if (ToastService::isShown(i))
        if (auto *item = ToastService::slotWidget(i)->findChild<ToastItem *>())
          shown += item->model().message.contains(QStringLiteral("permissions to do this action"));
    return shown;
  };
  // Slots are reached through static functions and may hold toasts from earlier, so the test
  // compares against a starting count.
  const int before = toastsShown();
  // Both calls come back as Right, because Slack reports the refusal inside the JSON body. Only
  // one toast may be added over the two calls, so the accepted update must not raise one too.
  for (const char *method : {"chat.update", "chat.delete"}) {
    ProxyRequest request;
    request.method = "POST";
    request.url = slack.url(QStringLiteral("/api/") + QString::fromLatin1(method));
    request.slackAccountKey = QStringLiteral("T1_me@example.com");
    ASSERT_TRUE(awaitTask(proxy->call(request)).isRight()) << method;
  }
  EXPECT_EQ(toastsShown(), before + 1);
  // The window is a local object, so the toasts are hidden and the main context cleared before it
  // goes out of scope.
  for (int i = 0; i < ToastService::slotCount(); ++i)
    ToastService::hideToast(i);
  Utils::setMainContext(nullptr);
}

} // namespace
} // namespace zarizo
