// Renders a conversation of message rows in both themes to PNG files for review.
#include "config/theme/theme_context.h"
#include "features/common/sample/sample_state.h"
#include "features/message/presentation/mention_popup.h"
#include "features/message/presentation/message_add_emoji_widget.h"
#include "features/message/presentation/message_composer.h"
#include "features/message/presentation/message_input_field.h"
#include "features/message/presentation/message_temporary_file_list.h"
#include "features/message/presentation/message_widget.h"
#include "features/message/presentation/new_message_widget.h"
#include "support/test_env.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// The base is 09:30 local time on 10 March 2026 and the argument counts seconds from it, so ts(40)
// is 09:30:40 and ts(1300) is 09:51:40. The fraction is fixed, so the same offset gives the same
// string again as long as chatDateOffset() does not change. Conversation relies on this to find a
// message by its time.
std::string ts(qint64 offsetSeconds) {
  const QDateTime noon(QDate(2026, 3, 10), QTime(9, 30));
  // Signed out, message times are shifted onto the sample calendar; undo
  // that so the rows land on the intended wall-clock times.
  const qint64 shift = chatDateOffset().count() / 1000;
  return std::to_string(noon.toSecsSinceEpoch() - shift + offsetSeconds) + ".000000";
}

// There is no error handling here, so a malformed literal fails at the parse and not in the test's
// expectations.
MessageEntity message(const std::string &json) {
  return MessageEntity(SlackMessageEntity::fromJson(Json::parse(json)));
}

// Holds the people and the channel that the messages refer to. U404, who sends the last message,
// and U9, who appears in a reaction, are left out on purpose: Conversation checks which unknown
// users a row asks for, so adding either of them here changes what that check covers.
SlackMarkupContext context() {
  SlackMarkupContext ctx;
  ctx.members = {
      MessageMemberEntity::fromJson(
          Json::parse(R"({"_slackMember":{"id":"U1","name":"ann","profile":{"display_name":"Ann Lee"}}})")),
      MessageMemberEntity::fromJson(
          Json::parse(R"({"_slackMember":{"id":"U2","name":"bo","profile":{"display_name":"Bo Park"}}})")),
      MessageMemberEntity::fromJson(Json::parse(
          R"({"_slackMember":{"id":"U3","name":"deploy","is_bot":true,"profile":{"display_name":"Deploy bot"}}})"))};
  ctx.channels = {MessageChannelEntity::fromJson(
      Json::parse(R"({"_slackChannel":{"id":"C1","name":"general"},"teamId":"T","meId":"U1"})"))};
  return ctx;
}

// Messages come in time order, since each row is later compared with the one before it. The
// expectations in Conversation use positions in this list (rows 0 to 3, and the two reactions on
// row 1), so insert new messages at the end or adjust those indexes.
std::vector<std::string> conversation() {
  // This prefix leaves both the rich_text object and its elements array open. Each message that
  // uses it has to end with ]}]}: the first pair closes the prefix, the second closes the blocks
  // array and the message itself.
  const std::string rich = R"({"type":"rich_text","elements":[)";
  // In raw literals a \n stays as two characters, so it is the JSON parser that turns it into a
  // line break. A real line break inside a JSON string would not be valid JSON.
  return {
      R"({"user":"U2","ts":")" + ts(0) +
          R"(","text":"Morning <@U1>! The *release notes* are in <https://example.com/notes|the doc>, see `v2.3` :tada:"})",
      R"({"user":"U2","ts":")" + ts(40) +
          R"(","text":"&gt; Ship it when the build is green\nAgreed with ~nothing~ everything.",
          "reactions":[{"name":"+1","count":3,"users":["U1","U2","U9"]},{"name":"eyes","count":1,"users":["U2"]}]})",
      R"({"user":"U1","ts":")" + ts(400) + R"(","blocks":[)" + rich +
          R"({"type":"rich_text_section","elements":[{"type":"text","text":"The row paints itself:"}]},
           {"type":"rich_text_preformatted","elements":[{"type":"text","text":"for (auto &row : rows)\n  row.paint();"}]}]}]})",
      R"({"user":"U1","ts":")" + ts(430) + R"(","blocks":[)" + rich +
          R"({"type":"rich_text_list","style":"bullet","indent":0,"elements":[
            {"type":"rich_text_section","elements":[{"type":"text","text":"Bodies"}]},
            {"type":"rich_text_section","elements":[{"type":"text","text":"Reactions"}]}]},
           {"type":"rich_text_list","style":"bullet","indent":1,"elements":[
            {"type":"rich_text_section","elements":[{"type":"text","text":"tooltips"}]}]},
           {"type":"rich_text_list","style":"ordered","indent":0,"elements":[
            {"type":"rich_text_section","elements":[{"type":"text","text":"first"}]}]}]}]})",
      R"({"user":"U3","ts":")" + ts(900) + R"(","text":"Deploy finished",
          "attachments":[{"color":"#36a64f","title":"Build 1289","text":"All 412 tests passed","footer":"CI"}]})",
      R"({"user":"U2","ts":")" + ts(1300) + R"(","text":"Files from the review",
          "files":[{"id":"F1","name":"review-notes.pdf","filetype":"pdf","pretty_type":"PDF","size":482133},
                   {"id":"F2","name":"standup.m4a","filetype":"m4a","mimetype":"audio/mp4","size":91000}],
          "reply_count":3,"latest_reply":")" +
          ts(2000) + R"(","reactions":[{"name":"white_check_mark","count":1,"users":["U1"]}]})",
      R"({"user":"U404","ts":")" + ts(2400) + R"(","text":"Hello from someone not loaded yet"})",
  };
}

// There is no SetUp here, so each test sets the theme mode from its parameter before it creates
// widgets or reads a theme colour.
class MessageScreens : public ::testing::TestWithParam<Brightness> {
protected:
  // Runs once before the first test of the suite. The folder has to exist by then, because saving
  // an image does not create missing directories.
  static void SetUpTestSuite() {
    ThemeContext::install();
    QDir().mkpath(test::screenDir(QStringLiteral("message")));
  }
};

// Feeds conversation() through MessageWidget rows stacked in a column, adds a file strip and a
// floating pill, then checks grouping, reactions and member lookups before it saves the picture.
TEST_P(MessageScreens, Conversation) {
  Utils::setThemeMode(GetParam() == Brightness::dark ? ThemeMode::dark : ThemeMode::light);
  QWidget screen;
  screen.setAutoFillBackground(true);
  QPalette pal = screen.palette();
  // The palette keeps a copy of the colour, so it must be read after the theme mode is set. Read
  // earlier, it would belong to whichever theme was active before.
  pal.setColor(QPalette::Window, ThemeContext::background());
  screen.setPalette(pal);
  auto *column = new QVBoxLayout(&screen);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(0);
  const auto ctx = context();
  // Empty for the first row, which therefore has nothing to continue.
  std::optional<MessageEntity> previous;
  QList<MessageWidget *> rows;
  QStringList asked;
  for (const auto &json : conversation()) {
    auto *row = new MessageWidget(&screen);
    // Appends on every call without removing duplicates, so a row that asked twice for the same
    // member would fail the comparison with the one-element list below.
    row->onMissingMember = [&](const QString &id) { asked << id; };
    MessageRowData data;
    data.message = message(json);
    // The row decides from this whether it continues the message above. Row 1 has the same sender
    // 40 seconds later and continues; row 2 changes from U2 to U1 and starts a new group; row 3
    // follows 30 seconds after it and continues again.
    data.previousMessage = previous;
    data.channel = ctx.channels[0];
    data.context = ctx;
    // 09:40 lies before the latest reply in the thread, which is ts(2000) or 10:03:20, so that
    // reply is newer than the snapshot.
    data.replyReadSnapshot = QDateTime(QDate(2026, 3, 10), QTime(9, 40));
    row->setData(data);
    rows << row;
    column->addWidget(row);
    previous = data.message;
  }
  auto *strip = new MessageTemporaryFileList(&screen);
  QImage picture(64, 64, QImage::Format_RGB32);
  picture.fill(QColor("#4f8fd8"));
  QByteArray png;
  {
    // The inner block ends the buffer before the bytes are used, so png is complete when its size
    // and content are copied into the first file entry.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
  }
  // The four entries differ in their trailing fields to show different states of a file. Only the
  // first carries image bytes and its true size; the others have no bytes and a nominal size of
  // 10. The test never creates the paths.
  strip->setFiles(
      {{PickedFile{"/tmp/shot.png", "shot.png", png.size(), png, "p1"}, false, "F1", true},
       {PickedFile{"/tmp/clip.mp4", "clip.mp4", 10, std::nullopt, "p2"}, true, std::nullopt, std::nullopt},
       {PickedFile{"/tmp/budget-2026-final.xlsx", "budget-2026-final.xlsx", 10, std::nullopt, "p3"}, false,
        std::nullopt, std::nullopt},
       {PickedFile{"/tmp/notes.txt", "notes.txt", 10, std::nullopt, "p4"}, false, std::nullopt, false}});
  auto *stripRow = new QHBoxLayout;
  stripRow->setContentsMargins(56, 12, 12, 0);
  stripRow->addWidget(strip);
  // Takes the spare width, so the strip stays at the left at its own size.
  stripRow->addStretch();
  column->addLayout(stripRow);
  column->addStretch();
  screen.resize(720, 900);
  screen.show();
  // Row heights depend on wrapping, so the final height is asked for at the real width of 720. The
  // extra 52 goes to the stretch at the end of the column and leaves room for the pill: with a
  // layout 800 high and a pill 28 high, the screen is 852 and the pill starts at 812, below the
  // content.
  screen.resize(720, screen.layout()->totalHeightForWidth(720) + 52);
  QApplication::processEvents();
  // The pill is outside the layout, so it is placed by hand, and only after the last resize, since
  // its position comes from the screen's final size. As a child added to a visible parent it also
  // needs its own show().
  auto *pill = new NewMessageWidget(nullptr, 3, true, &screen);
  pill->move((screen.width() - pill->width()) / 2, screen.height() - pill->height() - 12);
  pill->show();
  pill->raise();
  // The pointer of the offscreen platform may rest on a row; the shot shows
  // the selection only.
  for (auto *row : rows) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
  }
  // Selects by time string, which rebuilds the ts of the sixth message, the one with the files.
  // The event pass after it lets the repaint happen before the grab.
  MessageRowSelection::instance().select(QString::fromStdString(ts(1300)));
  QApplication::processEvents();

  EXPECT_FALSE(rows[0]->isContinuation());
  EXPECT_TRUE(rows[1]->isContinuation());
  EXPECT_FALSE(rows[2]->isContinuation());
  EXPECT_TRUE(rows[3]->isContinuation());
  // There is one rectangle for each distinct reaction, not for each user: "+1" with a count of 3
  // and "eyes" with a count of 1 make 2.
  EXPECT_EQ(rows[1]->reactionRects().size(), 2);
  // Only the sender missing from the members is asked for.
  EXPECT_EQ(asked, QStringList{QStringLiteral("U404")});

  // Both values are filled in by one arg() call, so a percent sign in the directory is not taken
  // for a placeholder. The theme in the name keeps the two runs from overwriting each other.
  const QString name =
      QStringLiteral("%1/conversation_%2.png")
          .arg(test::screenDir(QStringLiteral("message")),
               GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
  EXPECT_TRUE(screen.grab().toImage().save(name)) << name.toStdString();
}

// Shows two pickers side by side, one as it opens and one filtered by a search. The width of 760
// is split into halves of 380, with each picker 10 inside its half, at 10 and 390.
TEST_P(MessageScreens, EmojiPicker) {
  Utils::setThemeMode(GetParam() == Brightness::dark ? ThemeMode::dark : ThemeMode::light);
  const QString theme = GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
  QWidget screen;
  screen.setAutoFillBackground(true);
  QPalette pal = screen.palette();
  pal.setColor(QPalette::Window, ThemeContext::surfaceVariant());
  screen.setPalette(pal);
  screen.resize(760, 440);
  const auto ctx = context();
  // Covers both forms of a custom emoji: one with its own image URL, on the loopback interface so
  // that the test needs no outside network, and one that is an alias of a standard emoji.
  const QList<MessageEmojiEntity> custom = {
      MessageEmojiEntity::fromJson(
          Json::parse(R"({"_slackEmoji":{"name":"shipit","url":"http://127.0.0.1:1/shipit.png"}})")),
      MessageEmojiEntity::fromJson(
          Json::parse(R"({"_slackEmoji":{"name":"yes","url":"alias:white_check_mark"}})"))};
  auto *browse = new MessageAddEmojiWidget(ctx.channels[0], message(R"({"ts":"1.0"})"), custom,
                                           {"tada", "+1", "eyes", "rocket"}, &screen);
  browse->move(10, 10);
  auto *search = new MessageAddEmojiWidget(ctx.channels[0], message(R"({"ts":"1.0"})"), custom, {}, &screen);
  search->move(390, 10);
  search->setSearchText(QStringLiteral("heart"));
  screen.show();
  QApplication::processEvents();
  // Nothing has scrolled or picked a category yet, so the first one must be current.
  EXPECT_EQ(browse->currentCategory(), 0);
  const QString name =
      QStringLiteral("%1/emoji_picker_%2.png").arg(test::screenDir(QStringLiteral("message")), theme);
  EXPECT_TRUE(screen.grab().toImage().save(name)) << name.toStdString();
}

// Builds a line with a finished mention and then a bare @ at the end, so the picture shows the
// chip and the open mention popup together.
TEST_P(MessageScreens, ComposerWithAChipAndMentions) {
  Utils::setThemeMode(GetParam() == Brightness::dark ? ThemeMode::dark : ThemeMode::light);
  const QString theme = GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
  QWidget screen;
  screen.setAutoFillBackground(true);
  QPalette pal = screen.palette();
  pal.setColor(QPalette::Window, ThemeContext::background());
  screen.setPalette(pal);
  screen.resize(640, 320);
  const auto ctx = context();
  MessageComposerOptions o;
  // The context is captured by value, so the callback does not depend on the test's local
  // variable.
  o.channel = [ctx] { return std::optional<MessageChannelEntity>(ctx.channels[0]); };
  // Ignores the query and returns all members and channels, so the popup has the same content
  // whatever is typed. The body never suspends, and the result is ready without waiting.
  o.search = [ctx](QString) -> QCoro::Task<MentionSearchResult> {
    MentionSearchResult r;
    r.members = ctx.members;
    r.channels = ctx.channels;
    r.inChannel = true;
    co_return r;
  };
  auto *composer = new MessageComposer(std::move(o), &screen);
  // grab() draws the screen and its children only, so the popup has to be hosted there to appear
  // in the picture.
  composer->setOverlayHost(&screen);
  // Fills the bottom 90 of the 320 high screen and leaves 230 above it for the popup.
  composer->setGeometry(0, 230, 640, 90);
  screen.show();
  composer->field()->setFocus();
  composer->field()->insertPlainText(QStringLiteral("Thanks "));
  // The mention is wrapped in zero-width spaces (U+200B), the same form the HTML in the next test
  // uses. The plain space after it separates it from the text that follows.
  composer->field()->replaceQueryWith(QString(QChar(0x200B)) + "@Ann Lee" + QChar(0x200B) + " ");
  composer->field()->insertPlainText(QStringLiteral("for the notes, and @"));
  QApplication::processEvents();
  // A second pass lets work that was queued during the first one run before the popup is checked.
  QApplication::processEvents();
  EXPECT_TRUE(composer->mentionPopup()->isVisible());
  const QString name =
      QStringLiteral("%1/composer_%2.png").arg(test::screenDir(QStringLiteral("message")), theme);
  EXPECT_TRUE(screen.grab().toImage().save(name)) << name.toStdString();
}

// Loads finished HTML through setData instead of typing it. No search callback is set, since the
// content has a complete mention but no open @ query.
TEST_P(MessageScreens, ComposerWithListsQuoteAndCode) {
  Utils::setThemeMode(GetParam() == Brightness::dark ? ThemeMode::dark : ThemeMode::light);
  const QString theme = GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
  QWidget screen;
  screen.setAutoFillBackground(true);
  QPalette pal = screen.palette();
  pal.setColor(QPalette::Window, ThemeContext::background());
  screen.setPalette(pal);
  screen.resize(640, 300);
  const auto ctx = context();
  MessageComposerOptions o;
  o.channel = [ctx] { return std::optional<MessageChannelEntity>(ctx.channels[0]); };
  auto *composer = new MessageComposer(std::move(o), &screen);
  composer->setOverlayHost(&screen);
  composer->setGeometry(0, 10, 640, 280);
  const QString z(QChar(0x200B));
  // The inner list sits inside the first item's li, which is what makes it a nested level and not
  // a second list. The quote and the code block follow as separate blocks.
  composer->field()->setData(QStringLiteral("<p>Plan for ") + z + "@Ann Lee" + z +
                                 " </p><ul><li>first <strong>bold</strong><ul><li>nested "
                                 "<code>code</code></li></ul></li></ul><blockquote>a quoted line</blockquote>"
                                 "<pre>make -j 2</pre>",
                             std::nullopt);
  screen.show();
  QApplication::processEvents();
  const QString name =
      QStringLiteral("%1/composer_structure_%2.png").arg(test::screenDir(QStringLiteral("message")), theme);
  EXPECT_TRUE(screen.grab().toImage().save(name)) << name.toStdString();
}

// Runs each of the four tests twice. Without a name generator the runs are told apart by index: /0
// is light and /1 is dark.
INSTANTIATE_TEST_SUITE_P(Themes, MessageScreens, ::testing::Values(Brightness::light, Brightness::dark));

} // namespace
