#include "platform/host/desktop_notifications.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

TEST(FreedesktopNotifications, NotifyCarriesTitleBodyPictureAndADefaultAction) {
  DesktopNotification n;
  n.id = 7;
  n.title = QStringLiteral("Ann");
  n.subtitle = QStringLiteral("#general");
  n.body = QStringLiteral("lunch?");
  n.imagePath = QStringLiteral("/tmp/cache/pic.png");
  n.thread = QStringLiteral("C1");
  n.payload = QStringLiteral(R"({"type":"slack"})");
  const QVariantList args = FreedesktopNotifications::notifyArguments(n);
  ASSERT_EQ(args.size(), 8);
  EXPECT_EQ(args[0].toString(), QStringLiteral("Zarizo"));
  EXPECT_EQ(args[1].toUInt(), 0u);
  EXPECT_EQ(args[3].toString(), QStringLiteral("Ann"));
  EXPECT_EQ(args[4].toString(), QStringLiteral("#general\nlunch?"));
  EXPECT_EQ(args[5].toStringList(), (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
  const QVariantMap hints = args[6].toMap();
  EXPECT_EQ(hints.value(QStringLiteral("image-path")).toString(),
            QStringLiteral("file:///tmp/cache/pic.png"));
  EXPECT_EQ(hints.value(QStringLiteral("x-zarizo-thread")).toString(), QStringLiteral("C1"));
  EXPECT_TRUE(hints.contains(QStringLiteral("sound-name")));
  // The payload never travels to the service.
  for (const QVariant &v : args)
    EXPECT_FALSE(v.toString().contains(QStringLiteral("slack")));

  n.subtitle.reset();
  n.imagePath.reset();
  const QVariantList plain = FreedesktopNotifications::notifyArguments(n);
  EXPECT_EQ(plain[4].toString(), QStringLiteral("lunch?"));
  EXPECT_FALSE(plain[6].toMap().contains(QStringLiteral("image-path")));
}

TEST(FreedesktopNotifications, BodiesAreEscapedForAServiceThatTakesMarkup) {
  struct Case {
    const char *name;
    QString subtitle;
    QString body;
    bool markup;
    QString sent;
  } cases[] = {
      {"markup: a tag in a message", QString(), QStringLiteral("<b>hi</b> <a href=\"x\">go</a>"), true,
       QStringLiteral("&lt;b&gt;hi&lt;/b&gt; &lt;a href=\"x\"&gt;go&lt;/a&gt;")},
      {"markup: an ampersand and an entity", QString(), QStringLiteral("R&D &amp; more"), true,
       QStringLiteral("R&amp;D &amp;amp; more")},
      {"markup: the subtitle too", QStringLiteral("<#general>"), QStringLiteral("1 > 0"), true,
       QStringLiteral("&lt;#general&gt;\n1 &gt; 0")},
      {"plain service: unchanged", QStringLiteral("<#general>"), QStringLiteral("<b>R&D</b>"), false,
       QStringLiteral("<#general>\n<b>R&D</b>")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DesktopNotification n;
    n.title = QStringLiteral("A <title> & more");
    n.body = c.body;
    if (!c.subtitle.isEmpty())
      n.subtitle = c.subtitle;
    const QVariantList args = FreedesktopNotifications::notifyArguments(n, c.markup);
    EXPECT_EQ(args[4].toString(), c.sent);
    // The summary is plain text to every service; it is left as it is.
    EXPECT_EQ(args[3].toString(), QStringLiteral("A <title> & more"));
  }
}

TEST(FreedesktopNotifications, TheBadgeCountIsShownOnlyAboveZero) {
  const struct {
    int count;
    qint64 shown;
    bool visible;
  } cases[] = {{0, 0, false}, {3, 3, true}, {-2, 0, false}};
  for (const auto &c : cases) {
    const QVariantMap p = FreedesktopNotifications::badgeProperties(c.count);
    EXPECT_EQ(p.value(QStringLiteral("count")).toLongLong(), c.shown) << c.count;
    EXPECT_EQ(p.value(QStringLiteral("count-visible")).toBool(), c.visible) << c.count;
  }
}

} // namespace
} // namespace zarizo
