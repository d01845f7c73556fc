// What a message row offers beyond its own drawing: the task made from it,
// the popup owner of its action bar, the read cursors of Read All and the
// pictures its emoji are drawn with.
#include "features/message/presentation/chat_row_actions.h"

#include "components/controls/network_image/network_image_loader.h"
#include "config/core/asset_bundle.h"
#include "config/theme/theme_context.h"
#include "features/message/presentation/message_action_options.h"
#include "features/message/presentation/message_body.h"
#include "features/message/presentation/message_list_screen.h"
#include "features/message/presentation/message_reply_list_screen.h"
#include "features/message/presentation/message_screen.h"
#include "features/message/presentation/message_widget.h"
#include "features/message/presentation/new_message_widget.h"
#include "support/fake_http_server.h"
#include "support/print_qstring.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QHelpEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace zarizo::test {
namespace {

MessageChannelEntity channelOf(const char *json) {
  return MessageChannelEntity::fromJson(Json::parse(json));
}

MessageRowData rowOf(const char *message, const char *channel) {
  MessageRowData row;
  row.message = MessageEntity(SlackMessageEntity::fromJson(Json::parse(message)), QStringLiteral("page-2"));
  row.channel = channelOf(channel);
  row.context.members = {MessageMemberEntity(SlackMessageMemberEntity::fromJson(Json::parse(
                             R"({"id":"U2","real_name":"Mia Wong","profile":{"display_name":"Mia"}})"))),
                         MessageMemberEntity(SlackMessageMemberEntity::fromJson(Json::parse(
                             R"({"id":"U1","real_name":"Me","profile":{"display_name":"Me"}})")))};
  return row;
}

constexpr const char *kGeneral =
    R"({"_slackChannel":{"id":"C1","name":"general","is_member":true},"teamId":"T1","meId":"U1","customName":"general"})";
constexpr const char *kDm =
    R"({"_slackChannel":{"id":"D1","is_im":true,"user":"U2"},"teamId":"T1","meId":"U1","customName":"Mia"})";

struct TaskCase {
  const char *what;
  QDateTime now;
  std::optional<int> duration;
  QDateTime start, end;
};

class MessageTask : public ::testing::TestWithParam<TaskCase> {};

TEST_P(MessageTask, StartsAtTheNextQuarterHourForTheDefaultDuration) {
  const TaskCase &c = GetParam();
  const MessageRowData row =
      rowOf(R"({"ts":"1757401200.000100","user":"U2","text":"Ship the release notes"})", kGeneral);
  const InboxSimpleTaskCreateParams params = messageTaskParams(row, TabType::messages, c.now, c.duration);
  EXPECT_EQ(params.startDate, c.start) << c.what;
  EXPECT_EQ(params.endDate, c.end) << c.what;
  EXPECT_FALSE(params.isEvent);
  EXPECT_TRUE(params.isAllDay);
  EXPECT_EQ(params.tab, TabType::messages);
  EXPECT_EQ(params.calendarTaskEditSourceType, CalendarTaskEditSourceType::message);
  EXPECT_EQ(params.title, QStringLiteral("Ship the release notes"));
  EXPECT_FALSE(params.description);
  ASSERT_TRUE(params.linkedMessage);
}

const QDate kDay(2026, 3, 10);
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageTask,
    ::testing::Values(TaskCase{"10:14", QDateTime(kDay, QTime(10, 14)), 30, QDateTime(kDay, QTime(10, 15)),
                               QDateTime(kDay, QTime(10, 45))},
                      TaskCase{"10:15", QDateTime(kDay, QTime(10, 15)), std::nullopt,
                               QDateTime(kDay, QTime(10, 30)), QDateTime(kDay, QTime(11, 30))},
                      TaskCase{"10:59", QDateTime(kDay, QTime(10, 59)), 15, QDateTime(kDay, QTime(11, 0)),
                               QDateTime(kDay, QTime(11, 15))},
                      TaskCase{"23:50 reaches the next day", QDateTime(kDay, QTime(23, 50)), 60,
                               QDateTime(kDay.addDays(1), QTime(0, 0)),
                               QDateTime(kDay.addDays(1), QTime(1, 0))}));

TEST(MessageTaskLink, PointsBackAtTheMessageItWasMadeFrom) {
  const QDateTime now(kDay, QTime(9, 0));
  const MessageRowData reply = rowOf(
      R"({"ts":"1757401200.000100","thread_ts":"1757400000.000001","user":"U2","text":"hi <@U1>","link":"https://x.slack.com/p1"})",
      kGeneral);
  const LinkedMessageEntity link = messageTaskLink(reply, now);
  EXPECT_EQ(link.teamId, QStringLiteral("T1"));
  EXPECT_EQ(link.channelId, QStringLiteral("C1"));
  EXPECT_EQ(link.userId, QStringLiteral("U2"));
  EXPECT_EQ(link.messageId, QStringLiteral("1757401200.000100"));
  EXPECT_EQ(link.threadId, QStringLiteral("1757400000.000001"));
  EXPECT_EQ(link.userName, QStringLiteral("Mia"));
  EXPECT_EQ(link.channelName, QStringLiteral("general"));
  EXPECT_EQ(link.type, MessageEntityType::slack);
  EXPECT_EQ(link.date, reply.message.createdAt());
  EXPECT_EQ(link.link, QStringLiteral("https://x.slack.com/p1"));
  EXPECT_EQ(link.pageToken, QStringLiteral("page-2"));
  EXPECT_EQ(link.isDm, false);
  EXPECT_EQ(link.isGroupDm, false);
  EXPECT_EQ(link.isChannel, true);
  EXPECT_EQ(link.isUserTagged, true);
  EXPECT_EQ(link.isMe, false);

  const MessageRowData mine = rowOf(R"({"user":"U1","text":"note to self"})", kDm);
  const LinkedMessageEntity own = messageTaskLink(mine, now);
  EXPECT_EQ(own.date, now); // no time of its own
  EXPECT_EQ(own.threadId, QString());
  EXPECT_EQ(own.isDm, true);
  EXPECT_EQ(own.isChannel, false);
  EXPECT_EQ(own.isMe, true);
  EXPECT_EQ(own.channelName, QStringLiteral("Mia"));
}

// The bar's popups report late (so a closing and an opening one may cross);
// the first kind that takes effect owns the bar.
TEST(MessageBarPopups, TheFirstPopupOwnsTheBar) {
  ThemeContext::install();
  ScopedVirtualClock clock;
  MessageActionOptions bar(
      channelOf(kGeneral),
      MessageEntity(SlackMessageEntity::fromJson(Json::parse(R"({"ts":"1.0","user":"U1"})"))), false);
  const int wait = MessageActionOptions::keepFocusDelayMs;
  bar.handleKeepFocus(true, QStringLiteral("emoji"));
  EXPECT_FALSE(bar.isPopupOpen()); // not yet
  clock->advance(wait);
  EXPECT_TRUE(bar.isPopupOpen());
  EXPECT_EQ(bar.popupOwner(), QStringLiteral("emoji"));
  bar.handleKeepFocus(false, QStringLiteral("emoji"));
  clock->advance(wait);
  EXPECT_FALSE(bar.isPopupOpen());
  // The task popup opens next: its reports are dropped, the buttons stay on.
  bar.handleKeepFocus(true, QStringLiteral("task"));
  clock->advance(wait);
  EXPECT_FALSE(bar.isPopupOpen());
  EXPECT_EQ(bar.popupOwner(), QStringLiteral("emoji"));

  // While a popup is open, a popup button closes it instead of opening one.
  int opened = 0, closed = 0;
  bar.onOpenReactionPicker = [&] { ++opened; };
  bar.onClosePopup = [&] { ++closed; };
  bar.handleKeepFocus(true, QStringLiteral("emoji"));
  clock->advance(wait);
  bar.trigger(MessageBarAction::reaction);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(closed, 1);
}

TEST(MessageBarPopups, AReportAfterTheBarWentIsDropped) {
  ThemeContext::install();
  ScopedVirtualClock clock;
  auto bar = std::make_unique<MessageActionOptions>(
      channelOf(kGeneral), MessageEntity(SlackMessageEntity::fromJson(Json::parse(R"({"ts":"1.0"})"))),
      false);
  bar->handleKeepFocus(true, QStringLiteral("task"));
  bar.reset();
  clock->advance(MessageActionOptions::keepFocusDelayMs);
  EXPECT_EQ(clock->pendingTimers(), 0u);
}

TEST(ReadAll, MarksEachConversationReadAsOfItsOwnLastActivity) {
  const auto withActivity = [](const char *id, std::optional<qint64> secs) {
    SlackMessageChannelEntity p;
    p.id = QString::fromLatin1(id);
    p.unreadCountDisplay = 2;
    if (secs)
      p.lastUpdated = QDateTime::fromSecsSinceEpoch(*secs);
    return MessageChannelEntity(p, QStringLiteral("T1"), QStringLiteral("U1"), QString::fromLatin1(id));
  };
  const auto cursors =
      MessageScreen::readAllCursors({withActivity("C1", 1'757'400'000), withActivity("C2", std::nullopt),
                                     withActivity("D1", 1'757'500'000)});
  ASSERT_EQ(cursors.size(), 2);
  EXPECT_EQ(cursors[0].first, QStringLiteral("C1"));
  EXPECT_EQ(cursors[0].second, QDateTime::fromSecsSinceEpoch(1'757'400'000));
  EXPECT_EQ(cursors[1].first, QStringLiteral("D1"));
  EXPECT_EQ(cursors[1].second, QDateTime::fromSecsSinceEpoch(1'757'500'000));
}

// Saturated pixels: a colour glyph, not an outline in the text's ink.
int colouredPixels(const QImage &image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() > 128 && c.hsvSaturation() > 120)
        ++n;
    }
  return n;
}

TEST(ChatEmoji, EverySequenceTakesTheColourFace) {
  ThemeContext::install();
  for (const char *emoji : {"\U0001F44D", "\u2764\uFE0F", "\U0001F600", "\u2705", "\U0001F389"}) {
    const QImage picture = chatEmojiPicture(QString::fromUtf8(emoji), 24);
    EXPECT_GT(colouredPixels(picture), 20) << emoji;
  }
}

TEST(ChatEmoji, AJoinedSequenceIsOneGlyph) {
  ThemeContext::install();
  const auto width = [](const char *text) {
    const QImage picture = chatEmojiPicture(QString::fromUtf8(text), 24);
    return picture.width() / picture.devicePixelRatio();
  };
  const double one = width("\U0001F468");
  for (const char *joined :
       {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "\U0001F469\u200D\U0001F4BB", "\U0001F44D\U0001F3FD"})
    EXPECT_LT(width(joined), one * 1.5) << QString::fromUtf8(joined).toUcs4().size() << " code points";
}

TEST(ThreadReadCursor, FollowsTheNewestMessageOfALoadedPage) {
  const auto page = [](QList<const char *> ts, bool refused) {
    MessageFetchResultEntity p;
    QList<MessageEntity> messages;
    for (const char *t : ts)
      messages.append(
          MessageEntity(SlackMessageEntity::fromJson(Json::parse(std::string(R"({"ts":")") + t + "\"}"))));
    p.messages = MessageList(messages);
    if (refused)
      p.isRateLimited = true;
    return MessageListState::data(p);
  };
  const auto newest =
      MessageEntity(SlackMessageEntity::fromJson(Json::parse(R"({"ts":"1757403009.000717"})"))).createdAt();
  ASSERT_TRUE(newest);
  // The ts goes along as it is: the time alone holds milliseconds, and a
  // cursor cut to them would leave the reply unread in Slack.
  const auto cursor = threadReadCursor(page({"1757402400.000200", "1757403009.000717"}, false));
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->at, *newest);
  EXPECT_EQ(cursor->ts, QStringLiteral("1757403009.000717"));
  EXPECT_EQ(threadReadCursor(page({"1757402400.000200"}, true)), std::nullopt);
  EXPECT_EQ(threadReadCursor(page({}, false)), std::nullopt);
  EXPECT_EQ(threadReadCursor(MessageListState::data(std::nullopt)), std::nullopt);
}

// A shown row follows a switch of the theme: its struck text and quotes
// take the dark colours without the conversation being opened again.
TEST(MessageRowTheme, AShownRowTakesTheNewThemesColours) {
  ThemeContext::install();
  ThemeContext::setPlatformBrightnessOverride(Brightness::light);
  Utils::setThemeMode(ThemeMode::light);
  MessageWidget row;
  row.setData(rowOf(R"({"ts":"1757401200.000100","user":"U2","text":"~gone~ and\n&gt; said"})", kGeneral));
  row.resize(400, row.heightForWidth(400));
  row.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
  const auto sheet = [&] { return row.body().document()->defaultStyleSheet(); };
  ASSERT_TRUE(sheet().contains(ThemeContext::onBackground().name()));
  Utils::setThemeMode(ThemeMode::dark);
  const QString dark = ThemeContext::onBackground().name();
  EXPECT_TRUE(QTest::qWaitFor([&] { return sheet().contains(dark); }, 3000)) << sheet().toStdString();
  Utils::setThemeMode(ThemeMode::system);
  ThemeContext::setPlatformBrightnessOverride(std::nullopt);
}

// Rows hand their pictures on as they leave their list: a row that left
// (its box hidden) and came back draws its own message, whatever rows
// were drawn meanwhile.
TEST(MessageRowPicture, ARowShownAgainDrawsItsOwnMessage) {
  ThemeContext::install();
  const auto boxed = [](const char *message) {
    auto box = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(box.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto *row = new MessageWidget();
    row->setData(rowOf(message, kGeneral));
    column->addWidget(row);
    box->resize(400, row->heightForWidth(400));
    return box;
  };
  auto first = boxed(R"({"ts":"1757401200.000100","user":"U2","text":"the first message"})");
  first->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first.get()));
  const QImage before = first->grab().toImage();
  first->hide();
  auto second = boxed(R"({"ts":"1757401260.000100","user":"U1","text":"another one, said later"})");
  second->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(second.get()));
  const QImage other = second->grab().toImage();
  first->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first.get()));
  EXPECT_NE(other, before);
  EXPECT_EQ(first->grab().toImage(), before);
}

// Who reacted reads above the chip, where it covers nothing of the row.
TEST(ReactionTooltip, StandsAboveTheChip) {
  ThemeContext::install();
  MessageWidget row;
  row.setData(rowOf(
      R"({"ts":"1757401200.000100","user":"U2","text":"hello","reactions":[{"name":"tada","count":2,"users":["U1","U2"]}]})",
      kGeneral));
  row.resize(400, row.heightForWidth(400));
  row.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
  ASSERT_EQ(row.reactionRects().size(), 1);
  const QRect chip = row.reactionRects().front();
  const QPoint at = chip.center() + QPoint(2, 3);
  QHelpEvent help(QEvent::ToolTip, at, row.mapToGlobal(at));
  QCoreApplication::sendEvent(&row, &help);
  QWidget *tip = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
          if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
            tip = w;
        return tip != nullptr;
      },
      3000));
  EXPECT_EQ(QToolTip::text(), QStringLiteral("You, Mia"));
  const QRect shown = tip->geometry();
  const QRect chipOnScreen(row.mapToGlobal(chip.topLeft()), chip.size());
  EXPECT_LE(shown.bottom(), chipOnScreen.top()) << "above the chip";
  EXPECT_LE(std::abs(shown.center().x() - chipOnScreen.center().x()), 1) << "centred on it";
  QToolTip::hideText();
}

QByteArray solidPng(QColor colour) {
  QImage image(72, 72, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The sender's picture comes through the shared picture cache and fades
// in over the initial, which stays when the profile has none; a broken
// picture gives way to the default one.
TEST(MessageAvatar, ShowsTheSendersPictureTheDefaultOneForABrokenOneAndTheInitialWithout) {
  ThemeContext::install();
  AssetBundle::instance().setRoot(sourcePath(QStringLiteral("assets")));
  const QImage fallback = MessageWidget::defaultAvatar();
  ASSERT_FALSE(fallback.isNull());
  QTemporaryDir cache;
  NetworkImageLoader::instance().setCacheDir(cache.path());
  NetworkImageLoader::instance().clearMemory();
  FakeHttpServer host;
  FakeResponse picture;
  picture.body = solidPng(QColor(220, 20, 20));
  picture.headers = {{"Content-Type", "image/png"}};
  host.route("GET", QStringLiteral("/avatars/mia_72.png"), picture);
  host.route("GET", QStringLiteral("/avatars/broken.png"), FakeResponse::text("gone", 404));

  const struct {
    const char *what;
    QString image; // the profile's image_72
    bool asks;
    bool shows;
    bool isDefault = false;
  } cases[] = {
      {"a picture", host.url(QStringLiteral("/avatars/mia_72.png")).toString(), true, true},
      {"a broken picture", host.url(QStringLiteral("/avatars/broken.png")).toString(), true, true, true},
      {"no picture", QString(), false, false}};
  for (const auto &c : cases) {
    host.clearRequests();
    Json member = Json::parse(R"({"id":"U2","real_name":"Mia Wong","profile":{"display_name":"Mia"}})");
    if (!c.image.isEmpty())
      member["profile"]["image_72"] = c.image.toStdString();
    MessageRowData data = rowOf(R"({"ts":"1757401200.000100","user":"U2","text":"hello"})", kGeneral);
    data.context.members = {MessageMemberEntity(SlackMessageMemberEntity::fromJson(member))};
    MessageWidget row;
    row.setData(data);
    row.resize(400, row.heightForWidth(400));
    row.show();
    if (c.asks) {
      ASSERT_TRUE(host.waitForRequests(1)) << c.what;
    }
    if (c.shows) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !row.avatar().isNull(); }, 5000)) << c.what;
    }
    EXPECT_EQ(row.avatar().isNull(), !c.shows) << c.what;
    EXPECT_EQ(row.avatar() == fallback, c.isDefault) << c.what;
    // Drawn at the picture's place once the fade is over.
    const auto centre = [&] { return row.grab().toImage().pixelColor(12 + 18, 8 + 18); };
    if (c.shows && !c.isDefault)
      EXPECT_TRUE(QTest::qWaitFor([&] { return centre() == QColor(220, 20, 20); }, 3000)) << c.what;
    else
      EXPECT_NE(centre(), QColor(220, 20, 20)) << c.what;
  }
}

} // namespace
} // namespace zarizo::test
