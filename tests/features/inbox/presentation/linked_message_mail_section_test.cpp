// The linked mail and chat lines of the task and event editors: their order
// in both forms, the divider, the tooltips, the usage events, the tour
// opening a quick view, and a conversation that is not loaded.
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/control_icon/icon_font.h"
#include "config/theme/theme_context.h"
#include "features/common/linked_sections/linked_message_mail_section.h"
#include "features/common/sample/sample_state.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/utils/popup_dialog.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace zarizo {
namespace {

// Ids, thread and link all derive from the sender's name, so a recorded call tells which mail it
// came from: "Ann" gives the thread "Ann-thread".
LinkedMailEntity mail(const QString &from, MailEntityType type = MailEntityType::google) {
  LinkedMailEntity m;
  m.hostMail = QStringLiteral("me@example.com");
  m.fromName = from;
  m.messageId = from + QStringLiteral("-id");
  m.threadId = from + QStringLiteral("-thread");
  m.type = type;
  m.link = QStringLiteral("https://mail.example.com/") + from;
  return m;
}

// Only the channel's name varies. The team and channel ids stay the same, so a selection is
// recorded as "chat:C1" whichever name is shown.
LinkedMessageEntity message(const QString &channel = QStringLiteral("general")) {
  LinkedMessageEntity m;
  m.teamId = QStringLiteral("T1");
  m.channelId = QStringLiteral("C1");
  m.messageId = QStringLiteral("1.0");
  m.userName = QStringLiteral("Leo");
  m.channelName = channel;
  m.link = QStringLiteral("https://slack.example.com/archives/C1");
  return m;
}

// Records mail by the host account, not the sender, and chat by team id.
struct Switches : ContextSwitchRecorder {
  QStringList seen;
  void onOpenMail(const QString &host) override { seen << QStringLiteral("mail:") + host; }
  void onOpenExternalMessageLink(const QString &team) override { seen << QStringLiteral("chat:") + team; }
};

class LinkedSectionTest : public ::testing::Test {
protected:
  // The theme is installed once for the suite, before any test builds a widget.
  static void SetUpTestSuite() { ThemeContext::install(); }
  // The hooks and the recorder are installed process-wide and point into this fixture, so TearDown
  // has to take them out again.
  void SetUp() override {
    ContextSwitchRecorder::install(&switches_);
    LinkedQuickViews::Hooks h;
    h.logEvent = [this](const QString &e) { events_ << e; };
    // Notes the address and reports success, so no browser is started.
    h.launch = [this](const QString &url) {
      launched_ << url;
      return true;
    };
    h.selectMail = [this](TabType, const LinkedMailEntity &m) {
      selections_ << QStringLiteral("mail:") + m.threadId;
    };
    // Returning false stands for a conversation that is not loaded; in that case no selection is
    // noted either.
    h.selectMessage = [this](TabType, const LinkedMessageEntity &m) {
      if (!channelLoaded_)
        return false;
      selections_ << QStringLiteral("chat:") + m.channelId;
      return true;
    };
    h.mailView = [](TabType, const LinkedMailEntity &m, std::function<void()>) -> QWidget * {
      return new QLabel(QStringLiteral("thread ") + m.threadId);
    };
    h.messageView = [](TabType, const LinkedMessageEntity &m, bool, std::function<void()>) -> QWidget * {
      return new QLabel(QStringLiteral("conversation ") + m.channelId);
    };
    // Keeps each change rather than the latest state, so the order of hiding and showing can be
    // checked.
    h.setMailViewVisible = [this](TabType, bool v) { mailViewFlags_ << v; };
    LinkedQuickViews::install(std::move(h));
    window_ = std::make_unique<QWidget>();
    window_->resize(900, 700);
    window_->show();
    // A failed assertion here also skips the test body, so no test runs against a window that
    // never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  // The window goes while the hooks are still in place, because destroying it also destroys the
  // sections and their quick views. The hooks and the recorder, which lead back into the fixture,
  // are removed after that.
  void TearDown() override {
    isGuideOn().setValue(std::nullopt);
    window_.reset();
    LinkedQuickViews::install({});
    ContextSwitchRecorder::install(nullptr);
  }
  // Builds either form as a child of the window, which then owns it. The choice is made at compile
  // time, since each branch assigns a different type. The divider is used by the full form only.
  template <typename Section> Section *make(LinkedSectionParams p, QWidget *divider = nullptr) {
    Section *s = nullptr;
    if constexpr (std::is_same_v<Section, MobileLinkedMessageMailSection>)
      s = new MobileLinkedMessageMailSection(std::move(p), divider, window_.get());
    else
      s = new SimpleLinkedMessageMailSection(std::move(p), window_.get());
    s->setGeometry(20, 20, 360, 200);
    s->show();
    QApplication::processEvents();
    return s;
  }
  // A missing button, missing options and a missing message each give an empty string.
  static QString tip(ZarizoButton *b) {
    return b && b->options() && b->options()->message ? *b->options()->message : QString();
  }

  Switches switches_;
  QStringList events_, launched_, selections_;
  QList<bool> mailViewFlags_;
  // Read at the moment of selection, so a test can set it after SetUp has installed the hooks.
  bool channelLoaded_ = true;
  std::unique_ptr<QWidget> window_;
};

TEST_F(LinkedSectionTest, BothFormsOrderTheirLinesAndTheFullFormAddsItsDivider) {
  LinkedSectionParams p;
  p.linkedMessage = message();
  p.linkedMails = {mail(QStringLiteral("Ann")), mail(QStringLiteral("Bob"))};
  // From a chat message, a task linking two mails: the mails, then the
  // chat header without buttons.
  auto *compact = make<SimpleLinkedMessageMailSection>(p);
  EXPECT_EQ(compact->describe(), (QStringList{"mail:Ann", "mail:Bob", "chatHeader:general"}));
  // Index 0 counts the linked chat lines and not the header, so with just a header there is no
  // button to return.
  EXPECT_EQ(compact->quickViewButton(false, 0), nullptr);

  // Adds the missing header and a linked chat to the same parameters. The compact form then lists
  // all mail before all chat, while the full form puts both headers first, then chats, then mails.
  p.linkedMail = mail(QStringLiteral("Cat"));
  p.linkedMessages = {message(QStringLiteral("design"))};
  auto *full = make<MobileLinkedMessageMailSection>(p, new QWidget);
  EXPECT_EQ(full->describe(), (QStringList{"chatHeader:general", "mailHeader:Cat", "chat:Leo - design",
                                           "mail:Ann", "mail:Bob", "divider"}));
  auto *compact2 = make<SimpleLinkedMessageMailSection>(p);
  EXPECT_EQ(compact2->describe(), (QStringList{"mailHeader:Cat", "mail:Ann", "mail:Bob", "chatHeader:general",
                                               "chat:Leo - design"}));

  // Headers alone: no divider.
  LinkedSectionParams headers;
  headers.linkedMail = mail(QStringLiteral("Cat"));
  auto *divider = new QWidget;
  auto *alone = make<MobileLinkedMessageMailSection>(headers, divider);
  EXPECT_EQ(alone->describe(), QStringList{"mailHeader:Cat"});
  // The divider sets the linked lines apart, so with only a header above it stays hidden.
  EXPECT_FALSE(divider->isVisible());
}

TEST_F(LinkedSectionTest, OnlyThePopupsLinesHaveTooltipsInTheirOwnCase) {
  LinkedSectionParams p;
  p.linkedMails = {mail(QStringLiteral("Ann")), mail(QStringLiteral("Bob"), MailEntityType::microsoft)};
  p.linkedMessages = {message()};
  auto *compact = make<SimpleLinkedMessageMailSection>(p);
  EXPECT_EQ(tip(compact->quickViewButton(true, 0)), QStringLiteral("Quick view"));
  EXPECT_EQ(tip(compact->openButton(true, 0)), QStringLiteral("Open in Gmail"));
  EXPECT_EQ(tip(compact->openButton(true, 1)), QStringLiteral("Open in Outlook"));
  EXPECT_EQ(tip(compact->openButton(false, 0)), QStringLiteral("Open in Slack"));
  // Keeps the service's name as written instead of letting the button change its letter case.
  EXPECT_TRUE(compact->openButton(false, 0)->options()->doNotConvertCase);
  auto *full = make<MobileLinkedMessageMailSection>(p, new QWidget);
  for (bool m : {true, false}) {
    EXPECT_EQ(tip(full->quickViewButton(m, 0)), QString());
    EXPECT_EQ(tip(full->openButton(m, 0)), QString());
  }
}

// The tour's steps tell the user to click the eye: the quick-view button
// shows one, not the double tick that marks mail as read.
TEST_F(LinkedSectionTest, TheQuickViewButtonIsAnEye) {
  if (!iconFontFamily())
    GTEST_SKIP() << "no icon font here: every glyph is drawn by its stand-in";
  LinkedSectionParams p;
  p.linkedMails = {mail(QStringLiteral("Ann"))};
  p.linkedMessages = {message()};
  auto *compact = make<SimpleLinkedMessageMailSection>(p);
  auto *full = make<MobileLinkedMessageMailSection>(p, new QWidget);
  // Both sections are cast to their common base so that the list has a single element type.
  for (auto *section : {static_cast<LinkedMessageMailSectionBase *>(compact),
                        static_cast<LinkedMessageMailSectionBase *>(full)})
    for (bool m : {true, false}) {
      ZarizoButton *button = section->quickViewButton(m, 0);
      ASSERT_NE(button, nullptr);
      auto *icon = qobject_cast<IconView *>(button->child());
      ASSERT_NE(icon, nullptr);
      // Drawn at the form's own size, 14 or 18, and in the button's own colour, so that the glyph
      // is the only thing that can differ between the two images.
      IconView tick(ControlIcon::glyph(59565), section == compact ? 14 : 18, icon->color());
      tick.resize(icon->size());
      tick.setAttribute(Qt::WA_TranslucentBackground);
      QImage shown(icon->size(), QImage::Format_ARGB32_Premultiplied), ticked = shown;
      // A new image holds undefined pixels, so both are cleared first; otherwise leftovers could
      // make them differ or count as ink.
      shown.fill(Qt::transparent);
      ticked.fill(Qt::transparent);
      // Leaves out the window background flag, so only what the icon draws itself ends up in the
      // image.
      icon->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
      tick.render(&ticked, QPoint(), QRegion(), QWidget::DrawChildren);
      EXPECT_NE(shown, ticked) << (m ? "mail" : "chat");
      // And it shows something.
      int inked = 0;
      // Counts the pixels that are not fully transparent. Without this, an icon that drew nothing
      // would also differ from the tick and pass.
      for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
          inked += qAlpha(shown.pixel(x, y)) > 0;
      EXPECT_GT(inked, 0) << (m ? "mail" : "chat");
    }
}

// The compact form names the real service with a capital, while the full form writes "gmail" for
// any mail, Outlook included, and "slack" in lower case. A null mail stands for a chat line. A
// compact event with a quick view of an Outlook mail thus gives "home_event_Outlook_show".
TEST(LinkedSectionEvents, NamesFollowTheFormTheKindAndTheService) {
  using B = LinkedMessageMailSectionBase;
  const LinkedMailEntity gmail = mail(QStringLiteral("Ann"));
  const LinkedMailEntity outlook = mail(QStringLiteral("Bob"), MailEntityType::microsoft);
  const struct {
    B::Form form;
    bool isEvent;
    B::Action action;
    const LinkedMailEntity *mail;
    const char *expected;
  } cases[] = {
      {B::Form::compact, false, B::Action::open, &gmail, "home_task_Gmail_app_open"},
      {B::Form::compact, false, B::Action::open, &outlook, "home_task_Outlook_app_open"},
      {B::Form::compact, true, B::Action::quickView, &outlook, "home_event_Outlook_show"},
      {B::Form::compact, true, B::Action::open, nullptr, "home_event_Slack_app_open"},
      {B::Form::compact, false, B::Action::quickView, nullptr, "home_task_Slack_show"},
      {B::Form::fullForm, false, B::Action::open, &outlook, "home_task_gmail_app_open"},
      {B::Form::fullForm, true, B::Action::quickView, &outlook, "home_event_gmail_show"},
      {B::Form::fullForm, false, B::Action::open, nullptr, "home_task_slack_app_open"},
      {B::Form::fullForm, true, B::Action::quickView, nullptr, "home_event_slack_show"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(B::eventName(c.form, c.isEvent, c.action, c.mail), QString::fromLatin1(c.expected));
}

TEST_F(LinkedSectionTest, OpenLaunchesTheLinkCountsTheSwitchAndLogs) {
  LinkedSectionParams p;
  p.linkedMails = {mail(QStringLiteral("Bob"), MailEntityType::microsoft)};
  p.linkedMessages = {message()};
  auto *full = make<MobileLinkedMessageMailSection>(p, new QWidget);
  // The click goes to the button's inner surface, so the whole path from mouse press to hook is
  // covered. The full form is clicked first, which is why its event leads the list.
  QTest::mouseClick(full->openButton(true, 0)->surface(), Qt::LeftButton);
  auto *compact = make<SimpleLinkedMessageMailSection>(p);
  QTest::mouseClick(compact->openButton(true, 0)->surface(), Qt::LeftButton);
  QTest::mouseClick(compact->openButton(false, 0)->surface(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(events_, (QStringList{"home_task_gmail_app_open", "home_task_Outlook_app_open",
                                  "home_task_Slack_app_open"}));
  EXPECT_EQ(launched_, (QStringList{"https://mail.example.com/Bob", "https://mail.example.com/Bob",
                                    "https://slack.example.com/archives/C1"}));
  // Opening the same mail from both forms counts as two switches.
  EXPECT_EQ(switches_.seen, (QStringList{"mail:me@example.com", "mail:me@example.com", "chat:T1"}));
}

TEST_F(LinkedSectionTest, AMailQuickViewSelectsTheThreadAndFlagsTheViewWhileShown) {
  LinkedSectionParams p;
  p.linkedMails = {mail(QStringLiteral("Ann"))};
  auto *compact = make<SimpleLinkedMessageMailSection>(p);
  compact->openMailQuickView(0);
  QApplication::processEvents();
  ASSERT_NE(compact->quickView(), nullptr);
  // When no popup size is available the view is compared with itself, so the check has an effect
  // only where a real size is known.
  EXPECT_EQ(compact->quickView()->size(),
            Utils::linkedPopupSize().height() > 0 ? Utils::linkedPopupSize() : compact->quickView()->size());
  EXPECT_EQ(selections_, QStringList{"mail:Ann-thread"});
  EXPECT_EQ(events_, QStringList{"home_task_Gmail_show"});
  // The flag is first lowered and then raised, so both steps are expected, in this order.
  EXPECT_EQ(mailViewFlags_, (QList<bool>{false, true}));

  auto *full = make<MobileLinkedMessageMailSection>(p, new QWidget);
  full->openMailQuickView(0);
  ASSERT_NE(full->quickView(), nullptr);
  EXPECT_EQ(full->quickView()->parentWidget(), window_.get()); // a page over the form
  EXPECT_EQ(events_.last(), QStringLiteral("home_task_gmail_show"));
  // Skips the two flags left by the compact form, so only those of the full form are compared.
  EXPECT_EQ(mailViewFlags_.mid(2), (QList<bool>{false, true}));
}

// The compact form opens its popup whether or not the conversation could be selected; the full
// form gives up. Neither logs a usage event, since nothing was really shown.
TEST_F(LinkedSectionTest, AConversationThatIsNotLoadedOpensThePopupButNoPage) {
  channelLoaded_ = false;
  LinkedSectionParams p;
  p.linkedMessages = {message()};
  auto *compact = make<SimpleLinkedMessageMailSection>(p);
  compact->openChatQuickView(0);
  QApplication::processEvents();
  EXPECT_NE(compact->quickView(), nullptr);
  auto *full = make<MobileLinkedMessageMailSection>(p, new QWidget);
  full->openChatQuickView(0);
  EXPECT_EQ(full->quickView(), nullptr);
  EXPECT_TRUE(events_.isEmpty());
  EXPECT_TRUE(selections_.isEmpty());
}

TEST_F(LinkedSectionTest, TheTourStepOpensTheFirstLinesQuickViewShorterByAHundred) {
  LinkedSectionParams p;
  p.linkedMails = {mail(QStringLiteral("Ann")), mail(QStringLiteral("Bob"))};
  p.linkedMessages = {message()};
  // A tour has to be running before the section is made, because the section decides then whether
  // its highlight moves. This step belongs to another part of the tour, so no quick view opens
  // yet.
  isGuideOn().setValue(QStringLiteral("inboxItemGuideKey")); // a tour runs
  auto *compact = make<SimpleLinkedMessageMailSection>(p);
  EXPECT_TRUE(compact->isHighlightRunning());
  EXPECT_EQ(compact->quickView(), nullptr);
  isGuideOn().setValue(QStringLiteral("taskLinkedMailDetailGuideKey"));
  QApplication::processEvents();
  ASSERT_NE(compact->quickView(), nullptr);
  // Only the first mail is selected, though two are linked.
  EXPECT_EQ(selections_, QStringList{"mail:Ann-thread"});
  if (Utils::linkedPopupSize().height() > 0) {
    EXPECT_EQ(compact->quickView()->height(),
              Utils::linkedPopupSize().height() - LinkedMessageMailSectionBase::tourShrink);
  }

  // Without a tour when it was made, the highlight stays at its start.
  isGuideOn().setValue(std::nullopt);
  auto *full = make<MobileLinkedMessageMailSection>(p, new QWidget);
  EXPECT_FALSE(full->isHighlightRunning());
  // The still highlight does not stop the section from answering a step: the chat key opens its
  // first chat.
  isGuideOn().setValue(QStringLiteral("taskLinkedChatDetailGuideKey"));
  QApplication::processEvents();
  ASSERT_NE(full->quickView(), nullptr);
  EXPECT_EQ(selections_.last(), QStringLiteral("chat:C1"));
}

} // namespace
} // namespace zarizo
