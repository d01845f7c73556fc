// The chat tab signed out, as a new user meets it: the sample workspaces'
// conversations, the first one open, the neighbours by keyboard, and a
// notification payload landing on a reply inside its thread.
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/message/presentation/message_screen.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/button/accessible_control.h"
#include "components/controls/keyboard/key_registry.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/overlay_host/fixed_overlay_host.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/auth_test_support.h"
#include "features/common/popups/confirm_popups.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/sample/sample_state.h"
#include "features/common/shell_hooks/tab_screens.h"
#include "features/common/tour/guide_target.h"
#include "features/message/application/message_file_list_controller.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/presentation/message_action_options.h"
#include "features/message/presentation/message_add_emoji_widget.h"
#include "features/message/presentation/message_composer.h"
#include "features/message/presentation/message_input_field.h"
#include "features/message/presentation/message_list_row_widgets.h"
#include "features/message/presentation/message_list_rows.h"
#include "features/message/presentation/message_list_screen.h"
#include "features/message/presentation/message_reply_list_screen.h"
#include "features/message/presentation/message_widget.h"
#include "features/message/presentation/new_message_widget.h"
#include "features/notification/application/notification_tap.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"

#include "support/await_task.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <functional>

namespace zarizo::test {
namespace {

// What a person sees of a row: the viewport's pixels over it.
QImage shownPixels(MessageWidget *row) {
  QWidget *viewport = row->parentWidget();
  while (viewport && !qobject_cast<QAbstractScrollArea *>(viewport->parentWidget()))
    viewport = viewport->parentWidget();
  if (!viewport)
    return {};
  QImage shot = viewport->grab(QRect(row->mapTo(viewport, QPoint()), row->size())).toImage();
  shot.setDevicePixelRatio(1);
  return shot.scaled(row->size());
}

bool near(const QColor &a, const QColor &b, int within = 10) {
  return std::abs(a.red() - b.red()) <= within && std::abs(a.green() - b.green()) <= within &&
         std::abs(a.blue() - b.blue()) <= within;
}

// The rows of a picture, within a column range, that hold ink darker than
// the given grey: the first and the last.
std::pair<int, int> inkRows(const QImage &shot, const QRect &within, int darkerThan = 128) {
  int first = -1, last = -1;
  for (int y = within.top(); y <= within.bottom() && y < shot.height(); ++y)
    for (int x = within.left(); x <= within.right() && x < shot.width(); ++x)
      if (qGray(shot.pixel(x, y)) < darkerThan) {
        if (first < 0)
          first = y;
        last = y;
        break;
      }
  return {first, last};
}

class ChatTab : public AuthWorld {
protected:
  void SetUp() override {
    AuthWorld::SetUp();
    AssetBundle::instance().setRoot(sourcePath(QStringLiteral("assets")));
    ThemeContext::install();
    container_ = std::make_shared<ProviderContainer>();
    keepAuth_ = container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
    setCurrentContainer(container_.get());
  }
  void TearDown() override {
    pendingNotificationPayload().setValue(std::nullopt);
    isGuideOn().setValue(std::nullopt);
    screen_.reset();
    keepAuth_.cancel();
    setCurrentContainer(nullptr);
    container_.reset();
    AuthWorld::TearDown();
  }
  MessageScreen *open() {
    screen_ = std::make_unique<MessageScreen>();
    screen_->resize(1200, 700);
    screen_->show();
    return screen_.get();
  }
  static QString shownId(MessageScreen *s) {
    MessageListScreen *c = s->openConversation();
    return c ? *c->channel().slackChannel()->id : QString();
  }
  static bool altKey(MessageScreen *s, int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::AltModifier);
    return s->onKeyDown(&e);
  }

  // The tab shown, current and active, so keys reach its focused widget.
  MessageScreen *openActive() {
    KeyRegistry::instance().install();
    tabNotifier().setValue(TabType::messages);
    MessageScreen *s = open();
    s->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(s));
    return s;
  }
  static MessageWidget *newestRow(MessageListScreen *c) {
    MessageWidget *newest = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          for (int i = 0; i < c->list()->rowCount() && !newest; ++i)
            if (QWidget *row = c->list()->rowWidget(i))
              newest = row->findChild<MessageWidget *>();
          return newest != nullptr;
        },
        3000));
    return newest;
  }
  // A key pressed and released on the widget that has the focus.
  static void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key(key), mods);
  }
  static QString selected() { return MessageRowSelection::instance().selectedMessageId(); }
  // The composer's Send button clicked as the pointer does.
  static void clickSend(MessageComposer *composer) {
    QWidget *send = composer->sendButton();
    ASSERT_TRUE(send && send->isVisible());
    QTest::mouseClick(send, Qt::LeftButton, {}, send->rect().center());
  }
  // A chord as a keyboard sends it: the modifier goes down first, so the
  // application's held keys know it.
  static void chord(int key, Qt::KeyboardModifiers mods) {
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    const Qt::Key modifier = mods & Qt::AltModifier ? Qt::Key_Alt : Qt::Key_Control;
    QTest::keyPress(focused, modifier, mods);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
    QTest::keyRelease(QApplication::focusWidget(), modifier, Qt::NoModifier);
  }

  // A message typed into the focused input and sent with Return, once it
  // is the newest row.
  static MessageWidget *sendByKeys(MessageListScreen *c, const QString &keys, const QString &text) {
    auto *input = c->composer()->field();
    input->setFocus();
    QTest::keyClicks(input, keys);
    QTest::keyClick(input, Qt::Key_Return);
    MessageWidget *row = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          row = newestRow(c);
          return row && row->data().message.payload().text.value_or(QString()).contains(text) &&
                 input->isBlank();
        },
        3000);
    if (!row || !row->data().message.payload().text.value_or(QString()).contains(text)) {
      ADD_FAILURE() << "not sent: the newest row reads "
                    << (row ? row->data().message.payload().text.value_or(QString()).toStdString()
                            : "nothing")
                    << ", the input holds " << input->toPlainText().toStdString();
      return nullptr;
    }
    return row;
  }

  std::shared_ptr<ProviderContainer> container_;
  Subscription keepAuth_;
  std::unique_ptr<MessageScreen> screen_;
};

TEST_F(ChatTab, SignedOutShowsTheSampleConversationsWithTheFirstOneOpen) {
  EXPECT_TRUE(TabScreens::isRegistered(TabType::messages));
  MessageScreen *s = open();
  QStringList channels, dms;
  for (const auto &c : s->lists().channels)
    channels << c.customName().value_or(QString());
  for (const auto &c : s->lists().dms)
    dms << c.customName().value_or(QString());
  EXPECT_EQ(channels, QStringList({"design", "general", "launch", "product", "random"}));
  EXPECT_EQ(dms, QStringList({"Mia"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  EXPECT_EQ(shownId(s), QStringLiteral("C0ZDESIGN"));
  MessageListScreen *c = s->openConversation();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const auto &r : c->rows())
          if (r.kind == MessageListRowKind::message)
            return true;
        return false;
      },
      3000));
  // The sample people have names: no row falls back to an id.
  for (int i = 0; i < c->list()->rowCount(); ++i)
    if (QWidget *row = c->list()->rowWidget(i))
      if (auto *m = row->findChild<MessageWidget *>()) {
        EXPECT_FALSE(m->data().context.members.isEmpty());
      }
}

TEST_F(ChatTab, AltArrowsWalkTheRingOfConversations) {
  MessageScreen *s = open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  const QStringList forward = {"C0ZGENERAL", "C0VLAUNCH", "C1001", "C0VRANDOM", "D0ZMIA", "C0ZDESIGN"};
  for (const QString &id : forward) {
    EXPECT_TRUE(altKey(s, Qt::Key_Down));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownId(s) == id; }, 1000));
    EXPECT_EQ(shownId(s), id);
  }
  EXPECT_TRUE(altKey(s, Qt::Key_Up));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownId(s) == QStringLiteral("D0ZMIA"); }, 1000));
  EXPECT_EQ(shownId(s), QStringLiteral("D0ZMIA"));
}

// The tour's chat steps open the sample conversation; its create-task step
// lights up the sample message, whose bar's create-task button is the
// step's place, and hovering other rows leaves the selection alone.
TEST_F(ChatTab, TheTourStepsOpenTheSampleConversationAndPointAtItsMessage) {
  MessageScreen *s = open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  isGuideOn().setValue(QStringLiteral("chatTabGuideKey"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownId(s) == QStringLiteral("C1001"); }, 3000));
  EXPECT_NE(MessageRowSelection::instance().selectedMessageId(), QStringLiteral("1757159820.000717"));

  isGuideOn().setValue(QStringLiteral("chatCreateTaskGuideKey"));
  EXPECT_EQ(MessageRowSelection::instance().selectedMessageId(), QStringLiteral("1757159820.000717"));
  MessageListScreen *c = s->openConversation();
  MessageWidget *sample = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (int i = 0; i < c->list()->rowCount() && !sample; ++i)
          if (QWidget *row = c->list()->rowWidget(i))
            if (auto *m = row->findChild<MessageWidget *>();
                m && m->data().message.payload().ts == QStringLiteral("1757159820.000717"))
              sample = m;
        return sample != nullptr;
      },
      3000));
  EXPECT_TRUE(sample->isTourHighlighted());
  ASSERT_NE(sample->actionBar(), nullptr);
  EXPECT_NE(sample->actionBar()->findChild<GuideTarget *>(), nullptr);
  EXPECT_EQ(c->list()->scrollOffset(), 0);

  for (int i = 0; i < c->list()->rowCount(); ++i)
    if (QWidget *row = c->list()->rowWidget(i))
      if (auto *m = row->findChild<MessageWidget *>(); m && m != sample) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(m, &enter);
      }
  EXPECT_EQ(MessageRowSelection::instance().selectedMessageId(), QStringLiteral("1757159820.000717"));

  isGuideOn().setValue(std::nullopt);
  EXPECT_FALSE(sample->isTourHighlighted());
}

// The selected message's bar floats in the list's own overlay, 16 above
// the row's top at its right, and follows the row as the list scrolls.
TEST_F(ChatTab, TheActionBarFloatsOverTheListAboveItsRow) {
  MessageScreen *s = open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  MessageListScreen *c = s->openConversation();
  MessageWidget *newest = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (int i = 0; i < c->list()->rowCount() && !newest; ++i)
          if (QWidget *row = c->list()->rowWidget(i))
            newest = row->findChild<MessageWidget *>();
        return newest != nullptr;
      },
      3000));
  MessageRowSelection::instance().select(*newest->data().message.payload().ts);
  MessageActionOptions *bar = newest->actionBar();
  ASSERT_NE(bar, nullptr);
  QWidget *overlay = bar->parentWidget();
  ASSERT_NE(overlay, newest);
  EXPECT_EQ(overlay, static_cast<QWidget *>(FixedOverlayHost::getOverlayKey(c->overlayKey())));
  const auto rowTop = [&] {
    return newest->mapTo(overlay->window(), QPoint(0, 0)).y() -
           overlay->mapTo(overlay->window(), QPoint(0, 0)).y();
  };
  EXPECT_EQ(bar->y(), std::max(0, rowTop() - 16));
  EXPECT_TRUE(bar->isVisible());
  // Scrolled, the bar moves with the row.
  c->list()->setScrollOffset(40);
  QCoreApplication::processEvents();
  if (newest->isVisible()) {
    EXPECT_EQ(bar->y(), std::clamp(rowTop() - 16, 0, overlay->height() - bar->height()));
  }
  MessageRowSelection::instance().select(QString());
  EXPECT_EQ(newest->actionBar(), nullptr);
}

// The thread pane has its own overlay: a reply's bar floats 16 above the
// reply inside the pane, follows it as the thread scrolls and the pane
// resizes, and never leaves the pane.
TEST_F(ChatTab, TheThreadPanesActionBarFloatsInItsOwnOverlay) {
  MessageScreen *s = open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  pendingNotificationPayload().setValue(NotificationPayload{{"type", "slack"},
                                                            {"channelId", "C0ZGENERAL"},
                                                            {"messageId", "1757403000.000400"},
                                                            {"threadId", "1757402400.000200"}});
  MessageReplyListScreen *thread = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        thread = s->openConversation() ? s->openConversation()->threadScreen() : nullptr;
        return thread && thread->list()->rowCount() > 1;
      },
      3000));
  EXPECT_EQ(thread->overlayKey(), QStringLiteral("messages-reply-list"));
  MessageWidget *reply = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (int i = thread->list()->rowCount() - 1; i > 0 && !reply; --i)
          if (QWidget *row = thread->list()->rowWidget(i))
            reply = qobject_cast<MessageWidget *>(row) ? qobject_cast<MessageWidget *>(row)
                                                       : row->findChild<MessageWidget *>();
        return reply != nullptr;
      },
      3000));
  MessageRowSelection::instance().select(*reply->data().message.payload().ts);
  MessageActionOptions *bar = reply->actionBar();
  ASSERT_NE(bar, nullptr);
  QWidget *overlay = bar->parentWidget();
  EXPECT_EQ(overlay, static_cast<QWidget *>(FixedOverlayHost::getOverlayKey(thread->overlayKey())));
  EXPECT_TRUE(thread->isAncestorOf(overlay));
  const auto rowRect = [&] {
    return QRect(reply->mapTo(overlay->window(), QPoint(0, 0)) -
                     overlay->mapTo(overlay->window(), QPoint(0, 0)),
                 reply->size());
  };
  int gap = 0;
  const auto expectPlaced = [&](const char *when) {
    if (!reply->isVisible() || !rowRect().intersects(overlay->rect()))
      return;
    EXPECT_TRUE(bar->isVisible()) << when;
    EXPECT_EQ(bar->y(), std::clamp(rowRect().top() - 16, 0, overlay->height() - bar->height())) << when;
    // At the row's right, the same gap in from its edge.
    EXPECT_EQ(rowRect().right() - bar->geometry().right(), gap) << when;
    EXPECT_TRUE(overlay->rect().contains(bar->geometry())) << when;
  };
  gap = rowRect().right() - bar->geometry().right();
  EXPECT_GE(gap, 0);
  expectPlaced("selected");
  struct Step {
    const char *what;
    std::function<void()> act;
  };
  const Step steps[] = {
      {"window narrower", [&] { screen_->resize(900, 700); }},
      {"window shorter", [&] { screen_->resize(900, 360); }},
      {"scrolled to the top", [&] { thread->list()->setScrollOffset(0); }},
      {"scrolled a little", [&] { thread->list()->setScrollOffset(20); }},
      {"scrolled to the end", [&] { thread->list()->setScrollOffset(thread->list()->maxScrollOffset()); }},
  };
  QSet<int> tops{rowRect().top()};
  for (const Step &step : steps) {
    step.act();
    QCoreApplication::processEvents();
    expectPlaced(step.what);
    tops.insert(rowRect().top());
  }
  // The reply did move under the bar.
  EXPECT_GE(tops.size(), 3);
  MessageRowSelection::instance().select(QString());
  EXPECT_EQ(reply->actionBar(), nullptr);
}

// The neighbour keys go through the tab's key scope: they work while the
// message input has the focus, and do nothing while another tab is current.
TEST_F(ChatTab, AltArrowsReachTheTabFromTheInputAndOnlyInTheChatTab) {
  MessageScreen *s = open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  const auto press = [](LogicalKeyboardKey key, int qt) {
    KeyRegistry::instance().dispatch({KeyEvent::Kind::down, LogicalKeyboardKey::altLeft(), Qt::Key_Alt, {}});
    const bool taken = KeyRegistry::instance().dispatch({KeyEvent::Kind::down, key, qt, {}});
    KeyRegistry::instance().dispatch({KeyEvent::Kind::up, key, qt, {}});
    KeyRegistry::instance().dispatch({KeyEvent::Kind::up, LogicalKeyboardKey::altLeft(), Qt::Key_Alt, {}});
    return taken;
  };
  const struct {
    TabType tab;
    LogicalKeyboardKey key;
    int qt;
    bool taken;
    const char *shown;
  } steps[] = {
      {TabType::messages, LogicalKeyboardKey::arrowDown(), Qt::Key_Down, true, "C0ZGENERAL"},
      {TabType::calendar, LogicalKeyboardKey::arrowDown(), Qt::Key_Down, false, "C0ZGENERAL"},
      {TabType::messages, LogicalKeyboardKey::arrowUp(), Qt::Key_Up, true, "C0ZDESIGN"},
  };
  const TabType before = tabNotifier().value();
  for (const auto &step : steps) {
    tabNotifier().setValue(step.tab);
    if (MessageListScreen *c = s->openConversation())
      c->composer()->field()->setFocus();
    EXPECT_EQ(press(step.key, step.qt), step.taken);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownId(s) == QLatin1String(step.shown); }, 1000));
    EXPECT_EQ(shownId(s), QLatin1String(step.shown));
  }
  tabNotifier().setValue(before);
}

struct OpenedChannels : ContextSwitchRecorder {
  void onOpenMessageChannel() override { ++opened; }
  int opened = 0;
};

TEST_F(ChatTab, EachConversationOpenedIsOneContextSwitch) {
  OpenedChannels recorder;
  ContextSwitchRecorder::install(&recorder);
  MessageScreen *s = open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  const int atStart = recorder.opened;
  for (const QString &id : {QStringLiteral("C0ZGENERAL"), QStringLiteral("C0VLAUNCH")}) {
    EXPECT_TRUE(altKey(s, Qt::Key_Down));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownId(s) == id; }, 1000));
  }
  EXPECT_EQ(recorder.opened - atStart, 2);
  ContextSwitchRecorder::install(nullptr);
}

// Signed out the settings window is out of reach, so the tab's settings
// menu, whose entries both open it, is not offered.
TEST_F(ChatTab, SignedOutTheSettingsMenuIsNotOffered) {
  MessageScreen *s = open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(s));
  auto *menu = s->findChild<QAbstractButton *>(QStringLiteral("ChatSettingsButton"));
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->isVisible());
}

// A click on a sample message's reaction adds the reader's own and a second
// click takes it away again; both stay, as no service is asked signed out.
TEST_F(ChatTab, SignedOutAClickedReactionStays) {
  // The sample preferences, as the signed-out window holds them.
  Subscription keepPrefs = container_->listen(localPrefControllerProvider, [](const auto &, const auto &) {});
  MessageScreen *s = open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  EXPECT_TRUE(altKey(s, Qt::Key_Down));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownId(s) == QStringLiteral("C0ZGENERAL"); }, 3000));
  const QString ts = QStringLiteral("1757404800.000500");
  MessageListScreen *c = s->openConversation();
  const auto row = [&]() -> MessageWidget * {
    for (int i = 0; i < c->list()->rowCount(); ++i)
      if (QWidget *w = c->list()->rowWidget(i))
        if (auto *m = w->findChild<MessageWidget *>(); m && m->data().message.payload().ts == ts)
          return m;
    return nullptr;
  };
  const auto thumbsUp = [&]() -> std::pair<int, bool> {
    MessageWidget *m = row();
    if (!m)
      return {-1, false};
    for (const MessageReactionEntity &r : m->data().message.reactions())
      if (r.payload().name == QStringLiteral("thumbsup"))
        return {int(r.payload().count.value_or(0)), r.users().contains(m->data().channel.meId())};
    return {0, false};
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return row() && !row()->reactionRects().isEmpty(); }, 3000));
  ASSERT_EQ(thumbsUp(), std::make_pair(1, false));
  for (const auto &[count, mine] : {std::make_pair(2, true), std::make_pair(1, false)}) {
    MessageWidget *m = row();
    ASSERT_NE(m, nullptr);
    // Straight to the row: the floating action bar may lie over the chip.
    const QPointF at = m->reactionRects().front().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, m->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(m, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, m->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(m, &release);
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbsUp() == std::make_pair(count, mine); }, 3000));
    // Still so once everything pending has run.
    for (int i = 0; i < 5; ++i)
      QTest::qWait(20);
    EXPECT_EQ(thumbsUp(), std::make_pair(count, mine));
  }
}

struct LinkCatcher : QObject {
  Q_OBJECT
public:
  QList<QUrl> opened;
public Q_SLOTS:
  void open(const QUrl &url) { opened << url; }
};

struct ExternalLinks : ContextSwitchRecorder {
  void onOpenExternalMessageLink(const QString &teamId) override { teams << teamId; }
  QStringList teams;
};

// Outside the chat tab the conversation opens at the linked message (its
// payload is marked for those screens and is done once shown), and its bar
// hands the message to the chat tab or to Slack, the latter counted as a
// context switch of the workspace. The chat tab's own screen has no such bar.
TEST_F(ChatTab, OutsideTheChatTabTheBarOpensTheLinkedMessageInTheChatTabOrInSlack) {
  MessageScreen *s = open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  EXPECT_EQ(s->openConversation()->findChild<QWidget *>(QStringLiteral("OpenInSlack")), nullptr);
  std::optional<MessageChannelEntity> general;
  for (const auto &c : s->lists().channels)
    if (c.id() == QStringLiteral("C0ZGENERAL"))
      general = c;
  ASSERT_TRUE(general);
  LinkedMessageEntity linked;
  linked.teamId = general->teamId();
  linked.channelId = QStringLiteral("C0ZGENERAL");
  linked.messageId = QStringLiteral("1757401200.000100");
  linked.link = QStringLiteral("https://zarizo-sample.slack.com/archives/C0ZGENERAL/p1757401200000100");

  LinkCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
  ExternalLinks recorder;
  ContextSwitchRecorder::install(&recorder);
  int closed = 0;
  MessageListScreenOptions o;
  o.tab = TabType::inbox;
  o.channel = *general;
  o.onClose = [&] { ++closed; };
  o.host.linkedMessage = linked;
  auto inbox = std::make_unique<MessageListScreen>(std::move(o));
  inbox->resize(700, 600);
  inbox->show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !pendingNotificationPayload().value().has_value(); }, 3000))
      << "the linked message was found and its payload is done";

  auto *slack = inbox->findChild<QAbstractButton *>(QStringLiteral("OpenInSlack"));
  auto *toTab = inbox->findChild<QAbstractButton *>(QStringLiteral("OpenInChatTab"));
  ASSERT_TRUE(slack && toTab);
  slack->click();
  EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(*linked.link)});
  EXPECT_EQ(recorder.teams, QStringList{linked.teamId});
  EXPECT_EQ(closed, 0);

  toTab->click();
  EXPECT_EQ(closed, 1);
  // The chat tab takes it from there: the conversation, then the message.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownId(s) == QStringLiteral("C0ZGENERAL"); }, 3000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !pendingNotificationPayload().value().has_value(); }, 3000));
  ContextSwitchRecorder::install(nullptr);
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  pendingNotificationPayload().setValue(std::nullopt);
}

// The pill counts other people's new messages while the reader is up the
// list, never the reader's own, and goes (its count with it) once the list
// is back at the newest end, by the pill or by scrolling.
TEST_F(ChatTab, TheNewMessagePillCountsOthersMessagesWhileTheReaderIsUpTheList) {
  MessageScreen *s = open();
  s->resize(1000, 320);
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  ASSERT_TRUE(altKey(s, Qt::Key_Down));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownId(s) == QStringLiteral("C0ZGENERAL"); }, 3000));
  MessageListScreen *c = s->openConversation();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        int n = 0;
        for (const auto &r : c->rows())
          n += r.kind == MessageListRowKind::message;
        return n == 5;
      },
      3000));
  auto controller = currentContainer()->read(messageListControllerProvider(TabType::messages));
  const QString me = c->channel().meId();
  int seconds = 0;
  const auto arrive = [&](const QString &user) {
    SlackMessageEntity m;
    m.type = QStringLiteral("message");
    m.ts = QStringLiteral("%1.000900").arg(1767000000 + ++seconds);
    m.user = user;
    m.text = QStringLiteral("news %1").arg(seconds);
    controller->upsertMessageLocally(MessageEntity(m));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  };
  const auto pillCount = [&] { return c->newMessagePill() ? c->newMessageCount() : 0; };
  ASSERT_GT(c->list()->maxScrollOffset(), 60) << "the conversation must scroll for this test";

  const struct {
    const char *what;
    std::function<void()> act;
    int pill;
  } steps[] = {
      {"at the newest end nothing shows", [&] { arrive(QStringLiteral("U0ZLEO")); }, 0},
      {"up the list a message shows it",
       [&] {
         c->list()->setScrollOffset(60);
         arrive(QStringLiteral("U0ZLEO"));
       },
       1},
      {"a second one counts", [&] { arrive(QStringLiteral("U0ZMIA")); }, 2},
      {"one's own does not", [&] { arrive(me); }, 2},
      {"pressing the pill goes to the newest",
       [&] {
         QTest::mouseClick(c->newMessagePill(), Qt::LeftButton);
         QCoreApplication::processEvents();
       },
       0},
      {"up again, one more",
       [&] {
         c->list()->setScrollOffset(60);
         arrive(QStringLiteral("U0ZLEO"));
       },
       1},
      {"scrolling down hides it",
       [&] {
         c->list()->setScrollOffset(0);
         QCoreApplication::processEvents();
       },
       0},
  };
  for (const auto &step : steps) {
    step.act();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pillCount() == step.pill; }, 500));
    EXPECT_EQ(pillCount(), step.pill) << step.what;
    if (step.pill > 0) {
      EXPECT_EQ(c->newMessagePill()->isVisible(), true) << step.what;
    }
  }
}

TEST_F(ChatTab, APayloadOfAReplyOpensItsConversationAndThreadAndIsThenDone) {
  MessageScreen *s = open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  pendingNotificationPayload().setValue(NotificationPayload{{"type", "slack"},
                                                            {"channelId", "C0ZGENERAL"},
                                                            {"messageId", "1757403000.000400"},
                                                            {"threadId", "1757402400.000200"}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownId(s) == QStringLiteral("C0ZGENERAL"); }, 3000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return s->openConversation() && s->openConversation()->threadScreen() != nullptr; }, 3000));
  EXPECT_EQ(s->openConversation()->threadScreen()->parentTs(), QStringLiteral("1757402400.000200"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !pendingNotificationPayload().value().has_value(); }, 3000));
  EXPECT_EQ(MessageRowSelection::instance().selectedMessageId(), QStringLiteral("1757403000.000400"));
}

TEST_F(ChatTab, APayloadForAHomeScreenIsLeftAlone) {
  MessageScreen *s = open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  const NotificationPayload home{
      {"type", "slack"}, {"channelId", "C0ZGENERAL"}, {"messageId", "1757401200.000100"}, {"isHome", "true"}};
  pendingNotificationPayload().setValue(home);
  QTest::qWait(100);
  EXPECT_EQ(shownId(s), QStringLiteral("C0ZDESIGN"));
  EXPECT_EQ(pendingNotificationPayload().value(), std::optional<NotificationPayload>(home));
}

TEST_F(ChatTab, ArrowsWalkTheMessagesAndStopAtBothEnds) {
  MessageScreen *s = open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  ASSERT_TRUE(altKey(s, Qt::Key_Down)); // general: five messages, newest first
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownId(s) == QStringLiteral("C0ZGENERAL"); }, 3000));
  MessageListScreen *c = s->openConversation();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        int n = 0;
        for (const auto &r : c->rows())
          n += r.kind == MessageListRowKind::message;
        return n == 5;
      },
      3000));
  const auto selected = [] { return MessageRowSelection::instance().selectedMessageId(); };
  c->focusLastMessage();
  EXPECT_EQ(selected(), QStringLiteral("1757495700.000015"));
  const struct {
    bool older;
    bool moves;
    const char *then;
  } steps[] = {{true, true, "1757424600.000030"},  {true, true, "1757404800.000500"},
               {true, true, "1757402400.000200"},  {true, true, "1757401200.000100"},
               {true, false, "1757401200.000100"}, // the oldest: nothing above
               {false, true, "1757402400.000200"}, {false, true, "1757404800.000500"},
               {false, true, "1757424600.000030"}, {false, true, "1757495700.000015"},
               {false, false, "1757495700.000015"}}; // the newest: nothing below (Ctrl+Down leaves)
  for (const auto &step : steps) {
    EXPECT_EQ(c->moveSelection(step.older), step.moves) << step.then;
    EXPECT_EQ(selected(), QString::fromLatin1(step.then));
  }
}

TEST_F(ChatTab, FilesDropOnlyWhileTheTabIsCurrentAndNothingIsEdited) {
  MessageScreen *s = open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  MessageListScreen *c = s->openConversation();
  tabNotifier().setValue(TabType::messages);
  EXPECT_TRUE(c->acceptsDrops());
  tabNotifier().setValue(TabType::home);
  EXPECT_FALSE(c->acceptsDrops());
  tabNotifier().setValue(TabType::messages);
  c->composer()->field()->controller().editingMessageId = QStringLiteral("1.0");
  EXPECT_FALSE(c->acceptsDrops());
}

// The bar's create-task button and Ctrl+T open the task popup under the
// bar, titled with the message's text and linked back to it.
TEST_F(ChatTab, CreateTaskOpensATaskOfTheMessageByPressAndByCtrlT) {
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  MessageListScreen *c = s->openConversation();
  MessageWidget *newest = newestRow(c);
  ASSERT_NE(newest, nullptr);
  MessageRowSelection::instance().select(*newest->data().message.payload().ts);
  MessageActionOptions *bar = newest->actionBar();
  ASSERT_NE(bar, nullptr);
  const auto popup = [&] { return s->findChild<InboxSimpleTaskCreateWidget *>(); };
  const auto closePopup = [&] {
    QPointer<InboxSimpleTaskCreateWidget> open = popup();
    OverlayRoute::of(open)->dismiss();
    return QTest::qWaitFor([&] { return open.isNull(); }, 3000);
  };

  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionRect(MessageBarAction::createTask).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup() != nullptr; }, 3000));
  ASSERT_NE(popup()->taskPopup(), nullptr);
  EXPECT_FALSE(popup()->isEvent());
  ASSERT_TRUE(closePopup());

  s->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(s));
  c->list()->setFocus();
  chord(Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup() != nullptr; }, 3000));
  ASSERT_TRUE(closePopup());
  MessageRowSelection::instance().select(QString());
}

// With the pointer last on a row's bar, the list made again (a look-up
// answering) hides that bar with its row, and the row the pointer stands on
// is entered while the bar is still being hidden: it takes the selection,
// and the bar it took it from must outlive its own hiding.
TEST_F(ChatTab, AHidingBarThatHandsTheSelectionOnOutlivesItsHiding) {
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  MessageListScreen *c = s->openConversation();
  newestRow(c);
  QWindow *window = s->windowHandle();
  const auto rowAt = [&](int i) -> MessageWidget * {
    QWidget *box = c->list()->rowWidget(i);
    auto *row = box ? box->findChild<MessageWidget *>() : nullptr;
    return row && row->isVisible() ? row : nullptr;
  };
  // A row with a shown older one after it: that one is let go later.
  int at = 0;
  while (at + 1 < c->list()->rowCount() && !(rowAt(at) && rowAt(at + 1)))
    ++at;
  MessageWidget *row = rowAt(at);
  MessageWidget *older = rowAt(at + 1);
  ASSERT_TRUE(row && older);
  const QString olderId = older->data().message.payload().ts.value_or(QString());
  // The screen's pointer rests on the older row; the events went last to
  // the bar of the newer one. It goes back where it was for the next tests.
  const QPoint pointerBefore = QCursor::pos();
  const auto putPointerBack = qScopeGuard([&] { QCursor::setPos(pointerBefore); });
  QCursor::setPos(older->mapToGlobal(QPoint(older->width() / 3, older->height() / 2)));
  QCoreApplication::processEvents();
  QTest::mouseMove(window, row->mapTo(s, row->rect().center()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->actionBar() && row->actionBar()->isVisible(); }, 3000));
  QPointer<MessageActionOptions> bar = row->actionBar();
  QTest::mouseMove(window, bar->mapTo(s, bar->rect().center()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar && bar->underMouse(); }, 3000));

  messageLookupsChanged().setValue(messageLookupsChanged().value() + 1);
  EXPECT_EQ(selected(), olderId);
  // Hidden, not deleted inside its own hiding; gone once the loop runs.
  ASSERT_FALSE(bar.isNull());
  EXPECT_FALSE(bar->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar.isNull(); }, 3000));
  QList<MessageActionOptions *> shown;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        shown.clear();
        for (auto *b : s->findChildren<MessageActionOptions *>())
          if (b->isVisible())
            shown << b;
        return shown.size() == 1;
      },
      3000));
  MessageRowSelection::instance().select(QString());
}

// The same message in the list and, as its parent, in the thread beside
// it: whichever row the pointer is over (or the arrows picked) has the one
// bar on screen, and the bar's keys act on that row's message only. A bar
// nobody sees (its tab not shown) takes no key.
TEST_F(ChatTab, TheListAndTheThreadShowOneBarAndItsKeysActOnTheSelectedRow) {
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  QWindow *window = s->windowHandle();
  const auto moveTo = [&](QWidget *w, QPoint at) {
    QTest::mouseMove(window, w->mapTo(s, at));
    QCoreApplication::processEvents();
  };
  const auto shownBars = [&] {
    QList<MessageActionOptions *> out;
    for (auto *bar : s->findChildren<MessageActionOptions *>())
      if (bar->isVisible())
        out << bar;
    return out;
  };
  // Reactions open as a popup of the row that asked for it.
  const auto picker = [] {
    for (QWidget *w : QApplication::topLevelWidgets())
      for (auto *p : w->findChildren<MessageAddEmojiWidget *>())
        if (p->isVisible())
          return static_cast<QWidget *>(p->window());
    return static_cast<QWidget *>(nullptr);
  };
  const auto closePicker = [&] {
    QPointer<QWidget> open = picker();
    if (open)
      open->close();
    return QTest::qWaitFor([&] { return open.isNull() || !open->isVisible(); }, 3000);
  };
  const QString parentTs = QStringLiteral("1757402400.000200");
  chord(Qt::Key_Down, Qt::AltModifier); // general, whose message has a thread
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownId(s) == QStringLiteral("C0ZGENERAL"); }, 3000));
  MessageListScreen *c = s->openConversation();
  MessageWidget *listRow = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (int i = 0; i < c->list()->rowCount() && !listRow; ++i)
          if (QWidget *row = c->list()->rowWidget(i))
            if (auto *m = row->findChild<MessageWidget *>();
                m && m->data().message.payload().ts == parentTs && m->isVisible())
              listRow = m;
        return listRow != nullptr;
      },
      3000));
  QPointer<MessageWidget> listRowGuard(listRow);

  // The pointer over the list's row: its bar; its reply button opens the
  // thread beside the list.
  moveTo(listRow, QPoint(listRow->width() / 2, listRow->height() / 2));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return listRow->actionBar() && listRow->actionBar()->isVisible(); }, 3000));
  EXPECT_EQ(shownBars().size(), 1);
  MessageActionOptions *bar = listRow->actionBar();
  const QPoint reply = bar->mapTo(s, bar->actionRect(MessageBarAction::replyInThread).center());
  QTest::mouseMove(window, reply);
  QTest::mouseClick(window, Qt::LeftButton, {}, reply);
  MessageReplyListScreen *thread = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (thread = c->threadScreen()) && thread->list()->rowCount() > 1; }, 3000));
  MessageWidget *threadParent = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (QWidget *row = thread->list()->rowWidget(0))
          threadParent = qobject_cast<MessageWidget *>(row) ? qobject_cast<MessageWidget *>(row)
                                                            : row->findChild<MessageWidget *>();
        return threadParent && threadParent->isVisible();
      },
      3000));
  ASSERT_EQ(threadParent->data().message.payload().ts, parentTs);
  // Opening a thread puts the cursor in its reply input.
  EXPECT_TRUE(QTest::qWaitFor([&] { return thread->composer()->field()->hasFocus(); }, 3000))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
  ASSERT_TRUE(listRowGuard && listRow->isVisible()) << "the list stands beside the thread";
  QTest::qWait(50);
  EXPECT_LE(shownBars().size(), 1) << "the list's row and the thread's parent are one message";

  struct Step {
    const char *where;
    MessageWidget *row;
  };
  for (const Step &step : {Step{"the thread's parent", threadParent}, Step{"the list's row", listRow},
                           Step{"the thread's parent again", threadParent}}) {
    // Over from the window's corner, as a hand moves it.
    moveTo(s, QPoint(2, 2));
    moveTo(step.row, QPoint(step.row->width() / 2, step.row->height() / 2));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return step.row->actionBar() && step.row->actionBar()->isVisible(); }, 3000))
        << step.where;
    const QList<MessageActionOptions *> bars = shownBars();
    ASSERT_EQ(bars.size(), 1) << step.where;
    EXPECT_EQ(bars.front(), step.row->actionBar()) << step.where;
    // Ctrl+S opens the reaction picker of that row, whatever has the keys.
    chord(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker() != nullptr; }, 3000)) << step.where;
    EXPECT_EQ(picker()->parentWidget(), step.row) << step.where;
    ASSERT_TRUE(closePicker()) << step.where;
    s->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s));
  }

  // From the input, Up picks the list's newest message: the one bar is
  // the list's, and Ctrl+T makes a task of that message.
  moveTo(s, QPoint(2, 2)); // the pointer off every row
  QWidget *input = c->composer()->field();
  QTest::mouseClick(window, Qt::LeftButton, {}, input->mapTo(s, input->rect().center()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return input->hasFocus(); }, 3000));
  press(Qt::Key_Up);
  const QString newest = selected();
  ASSERT_FALSE(newest.isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownBars().size() == 1; }, 3000));
  EXPECT_TRUE(c->list()->isAncestorOf(shownBars().front()) ||
              FixedOverlayHost::getOverlayKey(c->overlayKey()) == shownBars().front()->parentWidget());
  const auto taskPopups = [&] {
    QList<InboxSimpleTaskCreateWidget *> out;
    for (auto *p : s->findChildren<InboxSimpleTaskCreateWidget *>())
      if (p->isVisible())
        out << p;
    return out;
  };
  chord(Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return taskPopups().size() == 1; }, 3000));
  QTest::qWait(50);
  EXPECT_EQ(taskPopups().size(), 1) << "one bar took the key";
  {
    QPointer<InboxSimpleTaskCreateWidget> open = taskPopups().front();
    OverlayRoute::of(open)->dismiss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, 3000));
  }

  // The tab hidden (another tab in front): its bar is on no screen and
  // its keys do nothing.
  MessageRowSelection::instance().select(newest, c->list());
  tabNotifier().setValue(TabType::home);
  s->hide();
  QWidget other;
  other.setFocusPolicy(Qt::StrongFocus);
  other.resize(400, 300);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  other.setFocus();
  chord(Qt::Key_S, Qt::ControlModifier);
  chord(Qt::Key_T, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(picker(), nullptr);
  EXPECT_TRUE(taskPopups().isEmpty());
  MessageRowSelection::instance().select(QString());
}

// The list rebuilds its rows on every change of its page (a reaction on
// the message, a reply in its thread): the row the pointer picked is
// rebuilt as the selected one with the bar, and the same message atop the
// thread beside it stays without one, also when the thread rebuilds too.
TEST_F(ChatTab, ARebuiltSelectedRowKeepsTheOneBarAndTheThreadsParentNone) {
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  QWindow *window = s->windowHandle();
  const auto moveTo = [&](QWidget *w, QPoint at) {
    QTest::mouseMove(window, w->mapTo(s, at));
    QCoreApplication::processEvents();
  };
  const auto shownBars = [&] {
    QList<MessageActionOptions *> out;
    for (auto *bar : s->findChildren<MessageActionOptions *>())
      if (bar->isVisible())
        out << bar;
    return out;
  };
  const QString parentTs = QStringLiteral("1757402400.000200");
  chord(Qt::Key_Down, Qt::AltModifier); // general, whose message has a thread
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownId(s) == QStringLiteral("C0ZGENERAL"); }, 3000));
  MessageListScreen *c = s->openConversation();
  const auto listRow = [&]() -> MessageWidget * {
    for (int i = 0; i < c->list()->rowCount(); ++i)
      if (QWidget *row = c->list()->rowWidget(i))
        if (auto *m = row->findChild<MessageWidget *>();
            m && m->data().message.payload().ts == parentTs && m->isVisible())
          return m;
    return nullptr;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return listRow() != nullptr; }, 3000));
  moveTo(listRow(), QPoint(listRow()->width() / 2, listRow()->height() / 2));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return listRow()->actionBar() && listRow()->actionBar()->isVisible(); }, 3000));
  MessageActionOptions *bar = listRow()->actionBar();
  const QPoint reply = bar->mapTo(s, bar->actionRect(MessageBarAction::replyInThread).center());
  QTest::mouseMove(window, reply);
  QTest::mouseClick(window, Qt::LeftButton, {}, reply);
  MessageReplyListScreen *thread = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (thread = c->threadScreen()) && thread->list()->rowCount() > 1; }, 3000));
  // The pointer picks the list's row again, then leaves every row.
  moveTo(s, QPoint(2, 2));
  moveTo(listRow(), QPoint(listRow()->width() / 2, listRow()->height() / 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownBars().size() == 1; }, 3000));
  moveTo(s, QPoint(2, 2));

  // A reaction on the message rebuilds the list's rows, then the thread's.
  auto list = container_->read(messageListControllerProvider(TabType::messages));
  auto replies = container_->read(messageReplyListControllerProvider(TabType::messages));
  const MessageEntity parent = listRow()->data().message;
  const QString me = listRow()->data().channel.meId();
  MessageEntity::Changes reacted;
  reacted.reactions = QList<MessageReactionEntity>{MessageReactionEntity(1, QStringLiteral("tada"), {me})};
  list->upsertMessageLocally(parent.copyWith(reacted));
  replies->upsertMessageLocally(parent.copyWith(reacted));
  QTest::qWait(50);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QTest::qWait(50);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return listRow() && !listRow()->data().message.reactions().isEmpty(); }, 3000));
  EXPECT_EQ(selected(), parentTs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownBars().size() == 1; }, 3000)) << shownBars().size();
  QTest::qWait(50);
  ASSERT_EQ(shownBars().size(), 1);
  EXPECT_EQ(shownBars().front(), listRow()->actionBar())
      << "the list's row has the bar, not the thread's parent";
  MessageRowSelection::instance().select(QString());
}

// The picker starts with the reactions the member used most recently.
TEST_F(ChatTab, TheReactionPickerStartsWithTheFrequentlyUsedOnes) {
  auto prefs = container_->read(localPrefControllerProvider);
  ASSERT_NE(prefs->current(), nullptr);
  LocalPrefEntity record = *prefs->current();
  record.frequentlyUsedEmojiIds = QStringList{"tada", "eyes"};
  prefs->updateState(record);
  ASSERT_EQ(MessageWidget::frequentlyUsedEmojiIds(), QStringList({"tada", "eyes"}));
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  MessageWidget *newest = newestRow(s->openConversation());
  ASSERT_NE(newest, nullptr);
  // The tab's container may have made its own controller by now.
  container_->read(localPrefControllerProvider)->updateState(record);
  ASSERT_EQ(MessageWidget::frequentlyUsedEmojiIds(), QStringList({"tada", "eyes"}));
  MessageRowSelection::instance().select(*newest->data().message.payload().ts);
  MessageActionOptions *bar = newest->actionBar();
  ASSERT_NE(bar, nullptr);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionRect(MessageBarAction::reaction).center());
  MessageAddEmojiWidget *picker = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (picker = newest->findChild<MessageAddEmojiWidget *>()) != nullptr; }, 3000));
  const QList<EmojiCategory> &sections = picker->list()->categories();

  ASSERT_FALSE(sections.isEmpty());
  EXPECT_EQ(sections[0].title, QStringLiteral("Frequently Used"));
  QStringList names;
  for (const EmojiCell &cell : sections[0].cells)
    names << cell.reactionName;
  EXPECT_EQ(names, QStringList({"tada", "eyes"}));
  picker->window()->close();
  MessageRowSelection::instance().select(QString());
}

// Ctrl+S opens the picker ready for typing: the letters go to its search,
// and Enter reacts with the first result.
TEST_F(ChatTab, CtrlSOpensThePickerWithItsSearchTakingTheKeys) {
  // The sample preferences, as the signed-out window holds them.
  Subscription keepPrefs = container_->listen(localPrefControllerProvider, [](const auto &, const auto &) {});
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  MessageListScreen *c = s->openConversation();
  MessageWidget *newest = newestRow(c);
  ASSERT_NE(newest, nullptr);
  const QString ts = *newest->data().message.payload().ts;
  MessageRowSelection::instance().select(ts, c->list());
  c->list()->setFocus();
  chord(Qt::Key_S, Qt::ControlModifier);
  MessageAddEmojiWidget *picker = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (picker = newest->findChild<MessageAddEmojiWidget *>()) && picker->isVisible(); }, 3000));
  QPointer<QWidget> popup = picker->window();
  auto *search = picker->findChild<QLineEdit *>();
  ASSERT_NE(search, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }, 3000))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("heart"));
  EXPECT_EQ(search->text(), QStringLiteral("heart"));
  ASSERT_FALSE(picker->list()->categories().isEmpty());
  const QString first = picker->list()->categories().front().cells.value(0).reactionName;
  ASSERT_FALSE(first.isEmpty());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup.isNull() || !popup->isVisible(); }, 3000));
  const auto reacted = [&] {
    for (int i = 0; i < c->list()->rowCount(); ++i)
      if (QWidget *row = c->list()->rowWidget(i))
        if (auto *m = row->findChild<MessageWidget *>(); m && m->data().message.payload().ts == ts)
          for (const MessageReactionEntity &r : m->data().message.reactions())
            if (r.payload().name == first)
              return true;
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor(reacted, 3000)) << first.toStdString();
  MessageRowSelection::instance().select(QString());
}

// Ctrl+F searches the conversations, Escape leaves the search with the
// title back, and R reads everything; neither key acts while typing.
TEST_F(ChatTab, CtrlFSearchesEscapeLeavesAndRReadsAll) {
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  auto *title = s->findChild<QLabel *>(QStringLiteral("ChatTitle"));
  ASSERT_NE(title, nullptr);
  MessageListScreen *c = s->openConversation();
  c->list()->setFocus();
  chord(Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(s->searchField()->isVisible());
  EXPECT_TRUE(s->searchField()->hasFocus());
  EXPECT_FALSE(title->isVisible());
  QTest::keyClicks(s->searchField(), QStringLiteral("general"));
  EXPECT_FALSE(s->isReadingAll()) << "an r typed in the search is text, not Read All";
  QStringList shown;
  for (const auto &ch : s->lists().channels)
    shown << ch.customName().value_or(QString());
  EXPECT_EQ(shown, QStringList{"general"});
  press(Qt::Key_Escape);
  EXPECT_FALSE(s->searchField()->isVisible());
  EXPECT_TRUE(s->searchField()->text().isEmpty());
  EXPECT_TRUE(title->isVisible());
  EXPECT_EQ(title->text(), QStringLiteral("Chat"));
  EXPECT_GT(s->lists().channels.size(), 1);

  // R reads all only while something listed is unread.
  c->list()->setFocus();
  press(Qt::Key_R);
  EXPECT_EQ(s->isReadingAll(), !s->lists().unread.isEmpty());
}

// The tip over the channels opens the channel settings and is then gone.
TEST_F(ChatTab, TheChannelListTipOpensTheSettingsOnceAndGoes) {
  auto prefs = container_->read(localPrefControllerProvider);
  LocalPrefEntity record = *prefs->current();
  record.isMessageIntegrationTutorialCompleted = false;
  prefs->updateState(record);
  QList<MessageControlMenuType> opened;
  MessageScreen::setSettingsOpener([&](MessageControlMenuType type) { opened << type; });
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->channelListTip() != nullptr; }, 3000));
  auto *button = s->channelListTip()->findChild<QAbstractButton *>(QStringLiteral("EditChannelListButton"));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }, 3000));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(opened, QList<MessageControlMenuType>{MessageControlMenuType::editChannelList});
  EXPECT_TRUE(QTest::qWaitFor([&] { return s->channelListTip() == nullptr; }, 3000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return container_->read(localPrefControllerProvider)
                   ->current()
                   ->isMessageIntegrationTutorialCompleted == std::optional<bool>(true);
      },
      3000));
  MessageScreen::setSettingsOpener(nullptr);
}

// The list's keys, pressed on the focused widget: nothing selected leaves
// the arrows alone, Ctrl+Up in the input enters the list, Down stops at
// the newest, Ctrl+Down there and Tab return to the input, Escape drops
// the selection.
TEST_F(ChatTab, TheListsKeysMoveBetweenTheMessagesAndTheInput) {
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  ASSERT_TRUE(altKey(s, Qt::Key_Down));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownId(s) == QStringLiteral("C0ZGENERAL"); }, 3000));
  MessageListScreen *c = s->openConversation();
  ASSERT_NE(newestRow(c), nullptr);
  QWidget *input = c->composer()->field();
  const QString newest = QStringLiteral("1757495700.000015");
  const QString older = QStringLiteral("1757424600.000030");
  MessageRowSelection::instance().select(QString());
  c->list()->setFocus();
  press(Qt::Key_Up);
  EXPECT_EQ(selected(), QString()) << "nothing selected: Up does nothing";
  input->setFocus();
  press(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(selected(), newest);
  EXPECT_FALSE(input->hasFocus());
  const struct {
    int key;
    Qt::KeyboardModifiers mods;
    const char *selection; // "" none, "newest", "older"
    bool inputFocused;
  } steps[] = {{Qt::Key_Up, Qt::NoModifier, "older", false},
               {Qt::Key_Down, Qt::NoModifier, "newest", false},
               {Qt::Key_Down, Qt::NoModifier, "newest", false}, // nothing below the newest
               {Qt::Key_Down, Qt::ControlModifier, "", true}};
  for (const auto &step : steps) {
    press(step.key, step.mods);
    const QString want = QLatin1String(step.selection) == QLatin1String("newest")  ? newest
                         : QLatin1String(step.selection) == QLatin1String("older") ? older
                                                                                   : QString();
    EXPECT_EQ(selected(), want) << step.key;
    EXPECT_EQ(input->hasFocus(), step.inputFocused) << step.key;
  }
  // Ctrl+Down away from the newest does nothing.
  MessageRowSelection::instance().select(older);
  c->list()->setFocus();
  press(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(selected(), older);
  press(Qt::Key_Escape);
  EXPECT_EQ(selected(), QString());
  EXPECT_FALSE(input->hasFocus());
  press(Qt::Key_Tab);
  EXPECT_TRUE(input->hasFocus());
}

// In the thread the arrows walk the replies; Ctrl+Down at the last one and
// Tab reach the reply input; Escape drops the selection first.
TEST_F(ChatTab, TheThreadsKeysWalkTheReplies) {
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  pendingNotificationPayload().setValue(NotificationPayload{{"type", "slack"},
                                                            {"channelId", "C0ZGENERAL"},
                                                            {"messageId", "1757403000.000400"},
                                                            {"threadId", "1757402400.000200"}});
  MessageReplyListScreen *thread = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        thread = s->openConversation() ? s->openConversation()->threadScreen() : nullptr;
        return thread && thread->list()->rowCount() == 3 && selected() == QStringLiteral("1757403000.000400");
      },
      3000));
  QWidget *input = thread->composer()->field();
  const QString first = QStringLiteral("1757402700.000300"), last = QStringLiteral("1757403000.000400");
  thread->list()->setFocus();
  const struct {
    int key;
    Qt::KeyboardModifiers mods;
    QString selection;
    bool inputFocused;
  } steps[] = {{Qt::Key_Up, Qt::NoModifier, first, false},
               {Qt::Key_Up, Qt::NoModifier, first, false}, // the first reply: nothing above
               {Qt::Key_Down, Qt::NoModifier, last, false},
               {Qt::Key_Down, Qt::NoModifier, last, false},
               {Qt::Key_Escape, Qt::NoModifier, QString(), false}};
  for (const auto &step : steps) {
    press(step.key, step.mods);
    EXPECT_EQ(selected(), step.selection) << step.key;
    EXPECT_EQ(input->hasFocus(), step.inputFocused) << step.key;
  }
  EXPECT_EQ(s->openConversation()->threadScreen(), thread) << "Escape took the selection, not the thread";
  press(Qt::Key_Down);
  EXPECT_EQ(selected(), QString()) << "nothing selected: Down does nothing";
  MessageRowSelection::instance().select(last);
  press(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(selected(), QString());
  EXPECT_TRUE(input->hasFocus());
  thread->list()->setFocus();
  press(Qt::Key_Tab);
  EXPECT_TRUE(input->hasFocus());
  // Ctrl+Up in the reply input selects the last reply.
  press(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(selected(), last);
  MessageRowSelection::instance().select(QString());
}

// Wide, the chat tab shows the thread beside the list with Close; narrow,
// the thread takes the list's place with a back button. Outside the chat
// tab it always takes the list's place.
TEST_F(ChatTab, TheThreadStandsBesideTheListOnlyInAWideChatTab) {
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  pendingNotificationPayload().setValue(NotificationPayload{{"type", "slack"},
                                                            {"channelId", "C0ZGENERAL"},
                                                            {"messageId", "1757403000.000400"},
                                                            {"threadId", "1757402400.000200"}});
  MessageReplyListScreen *thread = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (thread = s->openConversation() ? s->openConversation()->threadScreen() : nullptr); },
      3000));
  MessageListScreen *c = s->openConversation();
  auto *back = thread->findChild<QAbstractButton *>(QStringLiteral("ThreadBack"));
  auto *close = thread->findChild<QAbstractButton *>(QStringLiteral("ThreadClose"));
  ASSERT_TRUE(back && close);
  EXPECT_FALSE(thread->isCompact());
  EXPECT_TRUE(c->list()->isVisible());
  EXPECT_TRUE(close->isVisible());
  EXPECT_FALSE(back->isVisible());

  screen_->resize(700, 700); // the conversation narrower than 520
  ASSERT_TRUE(QTest::qWaitFor([&] { return thread->isCompact(); }, 3000));
  EXPECT_LT(c->width(), MessageListScreen::sideBySideWidth);
  EXPECT_FALSE(c->list()->isVisible());
  EXPECT_TRUE(back->isVisible());
  EXPECT_FALSE(close->isVisible());
  QTest::mouseClick(back, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return c->threadScreen() == nullptr; }, 3000));
  EXPECT_TRUE(c->list()->isVisible());
  EXPECT_TRUE(c->composer()->field()->hasFocus());
  pendingNotificationPayload().setValue(std::nullopt);

  std::optional<MessageChannelEntity> general;
  for (const auto &ch : s->lists().channels)
    if (ch.id() == QStringLiteral("C0ZGENERAL"))
      general = ch;
  ASSERT_TRUE(general);
  MessageListScreenOptions o;
  o.tab = TabType::home;
  o.channel = *general;
  auto home = std::make_unique<MessageListScreen>(std::move(o));
  home->resize(1200, 700);
  home->show();
  home->openThread(MessageEntity(SlackMessageEntity::fromJson(Json::parse(
      R"({"ts":"1757402400.000200","thread_ts":"1757402400.000200","user":"U0ZME","reply_count":2})"))));
  ASSERT_NE(home->threadScreen(), nullptr);
  EXPECT_TRUE(home->threadScreen()->isCompact());
  EXPECT_FALSE(home->list()->isVisible());
  EXPECT_TRUE(home->threadScreen()->isVisible());
  home->closeThread();
  EXPECT_TRUE(home->list()->isVisible());
}

// On home the thread takes the conversation's place: Escape closes the
// thread before the panel around it, and back from the thread (by Escape,
// or by its back arrow with the pointer left where the arrow was) the
// thread's parent is the selected row, not the row that comes back under
// the pointer.
TEST_F(ChatTab, BackFromAThreadInTheConversationsPlaceKeepsItsParentSelected) {
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  std::optional<MessageChannelEntity> general;
  for (const auto &ch : s->lists().channels)
    if (ch.id() == QStringLiteral("C0ZGENERAL"))
      general = ch;
  ASSERT_TRUE(general);
  s->hide();
  tabNotifier().setValue(TabType::home);
  const QString parentTs = QStringLiteral("1757402400.000200");
  for (const bool byKey : {true, false}) {
    SCOPED_TRACE(byKey ? "Escape" : "the back arrow");
    int panelClosed = 0;
    MessageListScreenOptions o;
    o.tab = TabType::home;
    o.channel = *general;
    o.onClose = [&] { ++panelClosed; };
    auto home = std::make_unique<MessageListScreen>(std::move(o));
    // The panel around the conversation closes on Escape, as the home
    // inbox's does; the thread, opened later, comes first.
    KeyboardShortcutOptions panelKeys;
    panelKeys.tabType = TabType::home;
    panelKeys.onKeyDown = [&](const KeyEvent &e) {
      if (!(e.logicalKey == LogicalKeyboardKey::escape()))
        return false;
      ++panelClosed;
      return true;
    };
    new KeyboardShortcut(home.get(), panelKeys);
    home->resize(420, 300);
    home->show();
    home->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(home.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->list()->rowCount() > 3; }, 3000));
    home->openThread(MessageEntity(SlackMessageEntity::fromJson(Json::parse(
        R"({"ts":"1757402400.000200","thread_ts":"1757402400.000200","user":"U0ZME","reply_count":2})"))));
    MessageReplyListScreen *thread = home->threadScreen();
    ASSERT_TRUE(thread && thread->isCompact());
    QWidget *input = thread->composer()->field();
    input->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->hasFocus(); }, 3000));
    if (byKey) {
      QTest::keyClick(input, Qt::Key_Escape);
      EXPECT_FALSE(input->hasFocus()) << "the first Escape leaves the input";
      ASSERT_EQ(home->threadScreen(), thread);
      // A reply picked in the thread is let go first, then the thread closes.
      for (int i = 0; i < 2 && home->threadScreen(); ++i) {
        QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : home.get();
        QTest::keyClick(to, Qt::Key_Escape);
        QCoreApplication::processEvents();
      }
    } else {
      auto *back = thread->findChild<QAbstractButton *>(QStringLiteral("ThreadBack"));
      ASSERT_TRUE(back && back->isVisible());
      QTest::mouseClick(back, Qt::LeftButton);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->threadScreen() == nullptr; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->list()->isVisible(); }, 3000));
    QCoreApplication::processEvents();
    EXPECT_EQ(panelClosed, 0) << "the panel closed with its thread";
    EXPECT_EQ(selected(), parentTs);
    MessageRowSelection::instance().select(QString());
  }
}

// Nobody writes in an archived conversation: its thread shows the banner in
// the composer's place.
TEST_F(ChatTab, AnArchivedConversationsThreadShowsTheBannerInsteadOfTheComposer) {
  const struct {
    const char *channel;
    const char *banner;
  } cases[] = {
      {R"({"_slackChannel":{"id":"C7","name":"old-news","is_archived":true},"teamId":"T","meId":"U1","customName":"old-news"})",
       "You are viewing #old-news , an archived channel"},
      {R"({"_slackChannel":{"id":"D7","is_im":true,"user":"U9","is_user_deleted":true},"teamId":"T","meId":"U1","customName":"Gone"})",
       "You are viewing the archives of a deactivated account"},
      {R"({"_slackChannel":{"id":"C8","name":"live"},"teamId":"T","meId":"U1","customName":"live"})",
       nullptr}};
  for (const auto &c : cases) {
    MessageReplyListScreenOptions o;
    o.channel = MessageChannelEntity::fromJson(Json::parse(c.channel));
    o.parent = MessageEntity(SlackMessageEntity::fromJson(Json::parse(R"({"ts":"1.0","user":"U1"})")));
    MessageReplyListScreen thread(std::move(o));
    thread.resize(400, 500);
    thread.show();
    if (!c.banner) {
      EXPECT_EQ(thread.readOnlyBanner(), nullptr);
      EXPECT_TRUE(thread.composer()->isVisible());
      continue;
    }
    ASSERT_NE(thread.readOnlyBanner(), nullptr) << c.banner;
    EXPECT_EQ(static_cast<QLabel *>(thread.readOnlyBanner())->text(), QString::fromUtf8(c.banner));
    EXPECT_TRUE(thread.readOnlyBanner()->isVisible());
    EXPECT_FALSE(thread.composer()->isVisible());
  }
}

// A reader on the conversation list hears the open conversation when the
// list takes the focus, and the next one it is told to open; the test
// listens in the bridge's place.
TEST_F(ChatTab, AReaderHearsTheOpenConversationOfTheFocusedList) {
  static QStringList heard;
  heard.clear();
  setAccessibleListenerInPlace([](QAccessibleEvent *event) {
    if (event->type() == QAccessible::Focus && event->child() >= 0)
      if (QAccessibleInterface *row = event->accessibleInterface())
        heard.append(row->text(QAccessible::Name));
  });
  struct Restore {
    ~Restore() { setAccessibleListenerInPlace(nullptr); }
  } restore;
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownId(s) == QStringLiteral("C0ZDESIGN"); }, 3000));
  QWidget *list = s->flow()->list();
  ASSERT_EQ(list->accessibleName(), QStringLiteral("Conversations"));
  s->setFocus();
  list->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 2000));
  EXPECT_EQ(heard.back(), QStringLiteral("design"));
  // Another conversation chosen while the list keeps the focus.
  s->moveToChannel(QStringLiteral("C0ZGENERAL"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownId(s) == QStringLiteral("C0ZGENERAL"); }, 3000));
  list->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(QTest::qWaitFor([&] { return heard.back() == QStringLiteral("general"); }, 2000))
      << heard.join('|').toStdString();
}

// The own message's "more" menu opens from a bar at the window's right edge
// and stays inside the window; its Edit loads the message.
TEST_F(ChatTab, TheMoreMenuStaysInsideTheWindowAndItsEditLoadsTheMessage) {
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  MessageListScreen *c = s->openConversation();
  ASSERT_NE(newestRow(c), nullptr);
  MessageWidget *mine = nullptr;
  for (int i = 0; i < c->list()->rowCount() && !mine; ++i)
    if (QWidget *w = c->list()->rowWidget(i))
      if (auto *m = w->findChild<MessageWidget *>();
          m && m->isVisible() && m->data().message.isMyMessage(m->data().channel))
        mine = m;
  ASSERT_NE(mine, nullptr);
  const QString ts = *mine->data().message.payload().ts;
  MessageRowSelection::instance().select(ts);
  MessageActionOptions *bar = mine->actionBar();
  ASSERT_TRUE(bar && bar->isVisible());
  const QRect more = bar->actionRect(MessageBarAction::edit);
  ASSERT_FALSE(more.isEmpty());
  QWindow *window = s->windowHandle();
  const QPoint at = bar->mapTo(s, more.center());
  QTest::mouseMove(window, at);
  QTest::mouseClick(window, Qt::LeftButton, {}, at);
  ContextMenu *menu = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (auto *m : s->findChildren<ContextMenu *>())
          if (m->isVisible())
            menu = m;
        return menu != nullptr;
      },
      3000));
  const QRect box(menu->box()->mapTo(s, QPoint()), menu->box()->size());
  EXPECT_TRUE(s->rect().contains(box))
      << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
  EXPECT_GE(box.top(), bar->mapTo(s, more.bottomLeft()).y()) << "it hangs below the button";
  auto *choices = menu->findChild<SelectionWidget *>();
  ASSERT_NE(choices, nullptr);
  ASSERT_EQ(choices->rowButtons().size(), 2u);
  QWidget *edit = choices->rowButtons()[0];
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->isVisible(); }, 3000));
  const QPoint editAt = edit->mapTo(s, edit->rect().center());
  QTest::mouseMove(window, editAt);
  QTest::mouseClick(window, Qt::LeftButton, {}, editAt);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return c->composer()->field()->controller().editingMessageId == ts; }, 3000));
}

// A message of this session gets its first reply: the thread keeps the
// message on top with "1 reply" under it. Once the message is deleted its
// thread goes too, so no reply is written where nobody can open it; a
// reply still being written keeps its pane, and sending it is refused with
// the text left in the input.
TEST_F(ChatTab, AThreadKeepsItsMessageOnTopAndGoesWhenTheMessageIsDeleted) {
  // The sample preferences, as the signed-out window holds them.
  Subscription keepPrefs = container_->listen(localPrefControllerProvider, [](const auto &, const auto &) {});
  for (const bool writing : {false, true}) {
    SCOPED_TRACE(writing ? "a reply being written" : "nothing being written");
    MessageScreen *s = openActive();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
    MessageListScreen *c = s->openConversation();
    ASSERT_NE(newestRow(c), nullptr);
    const QString words = writing ? QStringLiteral("parent two") : QStringLiteral("parent one");
    c->composer()->field()->setFocus();
    QTest::keyClicks(c->composer()->field(), words);
    clickSend(c->composer());
    MessageWidget *row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          row = newestRow(c);
          return row && row->data().message.payload().text == words;
        },
        3000));
    const MessageEntity parent = row->data().message;
    // Its bar's reply button, with the pointer.
    QWindow *window = s->windowHandle();
    QTest::mouseMove(window, row->mapTo(s, row->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->actionBar() && row->actionBar()->isVisible(); }, 3000));
    MessageActionOptions *bar = row->actionBar();
    const QPoint reply = bar->mapTo(s, bar->actionRect(MessageBarAction::replyInThread).center());
    QTest::mouseMove(window, reply);
    QTest::mouseClick(window, Qt::LeftButton, {}, reply);
    MessageReplyListScreen *thread = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (thread = c->threadScreen()) != nullptr; }, 3000));
    QWidget *input = thread->composer()->field();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("first reply"));
    press(Qt::Key_Return);
    // The rows the thread shows: the first drawn, the rest as laid out.
    const auto shownTexts = [&] {
      QStringList out;
      QWidget *head = thread->list()->rowWidget(0);
      auto *m = head ? head->findChild<MessageWidget *>() : nullptr;
      out << (m ? m->data().message.payload().text.value_or(QString()) : QString());
      auto replies = container_->read(messageReplyListControllerProvider(TabType::messages));
      if (replies->page())
        for (const MessageEntity &r : replies->page()->messages)
          if (r.payload().ts != parent.payload().ts)
            out << r.payload().text.value_or(QString());
      return out;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->rowCount() == 2; }, 3000)) << thread->rowCount();
    EXPECT_EQ(shownTexts(), (QStringList{words, QStringLiteral("first reply")}));
    QWidget *head = thread->list()->rowWidget(0);
    ASSERT_NE(head, nullptr);
    auto *count = head->findChild<MessageDividerRow *>();
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->dayLabel(), QStringLiteral("1 reply"));
    // Closed and opened again, the same.
    c->closeThread();
    c->openThread(parent);
    thread = c->threadScreen();
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->rowCount() == 2; }, 3000));
    EXPECT_EQ(shownTexts(), (QStringList{words, QStringLiteral("first reply")}));
    input = thread->composer()->field();
    input->setFocus();
    if (writing)
      QTest::keyClicks(input, QStringLiteral("ghost"));

    // The message is deleted (from this tab's bar, another tab or Slack alike).
    auto deleting =
        MessageAction::deleteMessage(MessageAction::existingIn(*container_), parent, TabType::messages);
    EXPECT_TRUE(awaitTask(std::move(deleting)));
    if (!writing) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return c->threadScreen() == nullptr; }, 3000)) << "the thread went";
      EXPECT_TRUE(QTest::qWaitFor([&] { return c->composer()->field()->hasFocus(); }, 3000))
          << "the conversation's input has the keyboard";
    } else {
      QTest::qWait(50);
      ASSERT_EQ(c->threadScreen(), thread) << "the pane stays for the text";
      // The parent reads as deleted (no row of the message, nor its bar),
      // its reply still under the count.
      const auto headTexts = [&] {
        QStringList out;
        if (QWidget *head = thread->list()->rowWidget(0)) {
          if (head->findChild<MessageWidget *>())
            out << QStringLiteral("<the message's row>");
          for (auto *label : head->findChildren<QLabel *>())
            if (label->isVisible())
              out << label->text();
          if (auto *count = head->findChild<MessageDividerRow *>())
            out << count->dayLabel();
        }
        return out;
      };
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            return headTexts() ==
                   QStringList{MessageReplyListScreen::deletedParentText(), QStringLiteral("1 reply")};
          },
          3000))
          << headTexts().join(QStringLiteral(" | ")).toStdString();
      auto replies = container_->read(messageReplyListControllerProvider(TabType::messages));
      const int before = replies->page() ? int(replies->page()->messages.size()) : 0;
      clickSend(thread->composer());
      QTest::qWait(50);
      EXPECT_EQ(replies->page() ? int(replies->page()->messages.size()) : 0, before) << "nothing was sent";
      EXPECT_EQ(thread->composer()->field()->toPlainText(), QStringLiteral("ghost")) << "the text stays";
    }
    screen_.reset();
  }
}

// Unsent text waits while one of the user's messages is edited (Ctrl+Up,
// Ctrl+E) and comes back when the edit ends, by Escape or by saving it.
TEST_F(ChatTab, TextNotYetSentComesBackAfterAnEdit) {
  // The sample preferences, as the signed-out window holds them.
  Subscription keepPrefs = container_->listen(localPrefControllerProvider, [](const auto &, const auto &) {});
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "the edit saved" : "the edit cancelled");
    MessageScreen *s = openActive();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
    MessageListScreen *c = s->openConversation();
    ASSERT_NE(newestRow(c), nullptr);
    auto *input = c->composer()->field();
    input->setFocus();
    const QString mine = save ? QStringLiteral("mine to save") : QStringLiteral("mine to keep");
    QTest::keyClicks(input, mine);
    clickSend(c->composer());
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->isBlank(); }, 3000));
    QTest::keyClicks(input, QStringLiteral("draft text"));
    press(Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !selected().isEmpty(); }, 3000));
    MessageWidget *row = newestRow(c);
    ASSERT_NE(row, nullptr);
    QTest::mouseMove(s->windowHandle(), row->mapTo(s, row->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->actionBar() && row->actionBar()->isVisible(); }, 3000));
    chord(Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->controller().editingMessageId.has_value(); }, 3000));
    EXPECT_EQ(input->toPlainText(), mine);
    ASSERT_TRUE(input->hasFocus());
    if (save) {
      QTest::keyClicks(input, QStringLiteral(" edited"));
      press(Qt::Key_Return);
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            MessageWidget *row = newestRow(c);
            return row && row->data().message.payload().text == mine + QStringLiteral(" edited");
          },
          3000));
    } else {
      press(Qt::Key_Escape);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return input->toPlainText() == QStringLiteral("draft text"); }, 3000))
        << input->toPlainText().toStdString();
    EXPECT_FALSE(input->controller().editingMessageId.has_value());
    screen_.reset();
  }
}

// The message menu (⋯) moves by keys as every menu does: Up and Down
// move the highlight, Return chooses, Escape closes.
TEST_F(ChatTab, TheMoreMenuMovesByKeys) {
  // The sample preferences, as the signed-out window holds them.
  Subscription keepPrefs = container_->listen(localPrefControllerProvider, [](const auto &, const auto &) {});
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  MessageListScreen *c = s->openConversation();
  ASSERT_NE(newestRow(c), nullptr);
  auto *input = c->composer()->field();
  input->setFocus();
  QTest::keyClicks(input, QStringLiteral("menu by keys"));
  clickSend(c->composer());
  MessageWidget *mine = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        mine = newestRow(c);
        return mine && mine->data().message.payload().text == QStringLiteral("menu by keys");
      },
      3000));
  const QString ts = *mine->data().message.payload().ts;
  QWindow *window = s->windowHandle();
  const auto openMenu = [&]() -> ContextMenu * {
    mine = newestRow(c);
    QTest::mouseMove(window, mine->mapTo(s, mine->rect().center()));
    if (!QTest::qWaitFor([&] { return mine->actionBar() && mine->actionBar()->isVisible(); }, 3000))
      return nullptr;
    MessageActionOptions *bar = mine->actionBar();
    const QPoint at = bar->mapTo(s, bar->actionRect(MessageBarAction::edit).center());
    QTest::mouseMove(window, at);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    ContextMenu *menu = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          for (auto *m : s->findChildren<ContextMenu *>())
            if (m->isVisible() && !m->isClosed())
              menu = m;
          return menu != nullptr;
        },
        3000);
    return menu;
  };
  QPointer<ContextMenu> menu = openMenu();
  ASSERT_TRUE(menu);
  auto *choices = menu->findChild<SelectionWidget *>();
  ASSERT_NE(choices, nullptr);
  QWidget *edit = choices->rowButtons()[0], *remove = choices->rowButtons()[1];
  const struct {
    int key;
    QWidget *highlighted;
  } steps[] = {{Qt::Key_Down, edit}, {Qt::Key_Down, remove}, {Qt::Key_Down, remove}, {Qt::Key_Up, edit}};
  for (const auto &step : steps) {
    press(step.key);
    EXPECT_TRUE(step.highlighted->hasFocus()) << step.key;
  }
  press(Qt::Key_Return);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return c->composer()->field()->controller().editingMessageId == ts; }, 3000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !menu || menu->isClosed(); }, 3000));
  press(Qt::Key_Escape); // the edit ends
  menu = openMenu();
  ASSERT_TRUE(menu);
  press(Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !menu || menu->isClosed(); }, 3000)) << "Escape closes it";
}

// A long line of code sent from the input, in a conversation long enough
// to scroll: it wraps inside the list, clear of the scroll bar and with
// nothing cut (a run of letters without a space breaks too), in a box of
// the code fill as wide as the text column with rounded corners, its text
// 12 in from the box's sides and 8 from its top and bottom, never darker
// than the code's own ink.
TEST_F(ChatTab, ACodeBlockWrapsInsideTheListInItsRoundedBox) {
  // The sample preferences, as the signed-out window holds them.
  Subscription keepPrefs = container_->listen(localPrefControllerProvider, [](const auto &, const auto &) {});
  MessageScreen *s = openActive();
  s->resize(900, 460);
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  MessageListScreen *c = s->openConversation();
  ASSERT_NE(newestRow(c), nullptr);
  QScrollBar *scroll = c->list()->verticalScrollBar();
  for (int i = 0; i < 12 && !scroll->isVisible(); ++i) {
    ASSERT_NE(sendByKeys(c, QStringLiteral("filler %1").arg(i), QStringLiteral("filler %1").arg(i)), nullptr);
    QTest::qWait(20);
  }
  ASSERT_TRUE(scroll->isVisible()) << "the conversation scrolls";
  const QString code =
      QStringLiteral("SELECT id, name, email, created_at, updated_at, last_login_at, team_id, "
                     "role FROM users WHERE active = 1 ORDER BY name; -- ") +
      QString(90, QLatin1Char('x'));
  // Three backticks start a code block in the input.
  MessageWidget *row = sendByKeys(c, QStringLiteral("```") + code, QStringLiteral("SELECT id"));
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->isVisible() && row->width() > 0; }, 3000));
  QWidget *viewport = c->list()->viewport();
  EXPECT_LE(viewport->mapToGlobal(QPoint(viewport->width(), 0)).x(), scroll->mapToGlobal(QPoint()).x())
      << "the list's rows stop where its scroll bar starts";
  const QRect rowInViewport(row->mapTo(viewport, QPoint()), row->size());
  EXPECT_TRUE(viewport->rect().contains(rowInViewport.topRight())) << "the row within the list's width";

  const QList<QRectF> boxes = row->body().codeBlockBoxes();
  ASSERT_EQ(boxes.size(), 1);
  const QPointF bodyAt = row->bodyRect().topLeft();
  const QRectF box = boxes[0].translated(bodyAt);
  EXPECT_DOUBLE_EQ(box.left(), row->bodyRect().left()) << "as wide as the text column";
  EXPECT_DOUBLE_EQ(box.right(), row->bodyRect().left() + row->bodyRect().width());
  EXPECT_LE(rowInViewport.left() + box.right(), viewport->width()) << "clear of the scroll bar";
  EXPECT_GE(box.top(), row->bodyRect().top() - 0.01) << "within the body";
  EXPECT_LE(box.bottom(), row->bodyRect().top() + row->bodyRect().height() + 0.01);

  // Every line of the code inside the box's insets, all of the text laid out.
  QTextDocument *document = row->body().document();
  int lines = 0, laidOut = 0, codeLength = 0;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QPointF at = block.layout()->position() + bodyAt;
    if (!box.contains(at + block.layout()->lineAt(0).position()))
      continue;
    codeLength += block.length() - 1;
    for (int i = 0; i < block.layout()->lineCount(); ++i) {
      const QTextLine line = block.layout()->lineAt(i);
      const QRectF text(at + line.position(), QSizeF(line.naturalTextWidth(), line.height()));
      EXPECT_GE(text.left(), box.left() + 12 - 0.5) << i;
      EXPECT_LE(text.right(), box.right() - 12 + 0.5) << i << ": " << line.naturalTextWidth();
      EXPECT_GE(text.top(), box.top() + 8 - 0.5) << i;
      EXPECT_LE(text.bottom(), box.bottom() - 8 + 0.5) << i;
      laidOut += line.textLength();
      ++lines;
    }
  }
  EXPECT_GE(lines, 3) << "the long line wraps, and so does the run of letters";
  EXPECT_EQ(laidOut, codeLength);
  EXPECT_EQ(codeLength, code.size());

  // As drawn: the fill up to the box's edges, not in its corners, the ink
  // inside the insets.
  const QImage shot = shownPixels(row);
  const QColor fill = ThemeContext::surfaceVariant();
  const QRect edges = box.toRect();
  const int midY = int(box.center().y());
  EXPECT_TRUE(near(shot.pixelColor(edges.left() + 1, midY), fill)) << "filled to its left edge";
  EXPECT_TRUE(near(shot.pixelColor(edges.right() - 1, midY), fill)) << "filled to its right edge";
  EXPECT_TRUE(near(shot.pixelColor(int(box.center().x()), edges.top() + 1), fill)) << "filled to its top";
  EXPECT_TRUE(near(shot.pixelColor(int(box.center().x()), edges.bottom() - 1), fill)) << "and bottom";
  EXPECT_FALSE(near(shot.pixelColor(edges.left() - 2, midY), fill)) << "nothing filled beyond it";
  EXPECT_FALSE(near(shot.pixelColor(edges.right() + 2, midY), fill));
  for (const QPoint corner : {edges.topLeft(), edges.topRight(), edges.bottomLeft(), edges.bottomRight()})
    EXPECT_FALSE(near(shot.pixelColor(corner), fill))
        << "a rounded corner at " << corner.x() << "," << corner.y();
  ASSERT_TRUE(shot.rect().contains(edges));
  QRect ink;
  int darkest = 255;
  for (int y = edges.top(); y <= edges.bottom(); ++y)
    for (int x = edges.left(); x <= edges.right(); ++x)
      if (!near(shot.pixelColor(x, y), fill, 60)) {
        ink |= QRect(x, y, 1, 1);
        darkest = std::min(darkest, qGray(shot.pixel(x, y)));
      }
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_TRUE(QRectF(ink).intersected(box) == QRectF(ink)) << "the corners hold no ink";
  EXPECT_GE(ink.left(), box.left() + 12 - 1) << ink.left();
  EXPECT_LE(ink.right(), box.right() - 12 + 1) << ink.right();
  EXPECT_GE(ink.top(), box.top() + 8 - 2) << ink.top();
  EXPECT_LE(ink.bottom(), box.bottom() - 8 + 2) << ink.bottom();
  EXPECT_GE(darkest, qGray(ThemeContext::onInverseSurface().rgb()) - 8) << "the code's ink";
}

// Inline code typed between backquotes: on the shown row it stands in a
// small rounded box of the code fill, with room on either side of its
// letters, and the words around it stay on the row's own ground.
TEST_F(ChatTab, InlineCodeStandsInASmallRoundedBoxOfTheCodeFill) {
  // The sample preferences, as the signed-out window holds them.
  Subscription keepPrefs = container_->listen(localPrefControllerProvider, [](const auto &, const auto &) {});
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  MessageListScreen *c = s->openConversation();
  ASSERT_NE(newestRow(c), nullptr);
  MessageWidget *row = sendByKeys(c, QStringLiteral("connect `Slack` now"), QStringLiteral("now"));
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->isVisible() && row->width() > 0; }, 3000));
  // The pointer away, so the row has no hover fill.
  QTest::mouseMove(s->windowHandle(), QPoint(2, 2));
  QTest::qWait(50);
  ASSERT_TRUE(row->data().message.toHtml(row->data().channel, {}).contains(QLatin1String("<code>")));
  EXPECT_TRUE(row->body().codeBlockBoxes().isEmpty());
  const QList<QRectF> boxes = row->body().inlineCodeBoxes();
  ASSERT_EQ(boxes.size(), 1);
  const QPointF bodyAt = row->bodyRect().topLeft();
  const QRectF box = boxes[0].translated(bodyAt);
  const QRect edges = box.toAlignedRect().adjusted(0, 0, -1, -1);
  const QImage shot = shownPixels(row);
  ASSERT_TRUE(shot.rect().contains(edges));
  const QColor fill = ThemeContext::surfaceVariant();
  const QColor ground = shot.pixelColor(row->width() - 4, int(box.center().y()));
  ASSERT_FALSE(near(ground, fill)) << "the row's ground is not the code fill";
  // Where the code's letters are: ink of the code's orange.
  QRect orange;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor p = shot.pixelColor(x, y);
      if (p.red() > 200 && p.green() > 110 && p.green() < 190 && p.blue() < 90)
        orange |= QRect(x, y, 1, 1);
    }
  ASSERT_FALSE(orange.isEmpty()) << "the code is drawn in its own ink";
  EXPECT_TRUE(edges.contains(orange)) << "the letters inside the box";
  EXPECT_GE(orange.left() - edges.left(), 3) << "room before the letters";
  EXPECT_GE(edges.right() - orange.right(), 3) << "room after them";
  // Behind the letters: the fill up to the box's sides, not in its corners.
  const int midY = int(box.center().y());
  EXPECT_TRUE(near(shot.pixelColor(edges.left() + 1, midY), fill)) << "filled to its left edge";
  EXPECT_TRUE(near(shot.pixelColor(edges.right() - 1, midY), fill)) << "filled to its right edge";
  EXPECT_TRUE(near(shot.pixelColor(orange.center().x(), edges.top()), fill)) << "filled to its top";
  EXPECT_TRUE(near(shot.pixelColor(orange.center().x(), edges.bottom()), fill)) << "and bottom";
  for (const QPoint corner : {edges.topLeft(), edges.topRight(), edges.bottomLeft(), edges.bottomRight()})
    EXPECT_FALSE(near(shot.pixelColor(corner), fill))
        << "a rounded corner at " << corner.x() << "," << corner.y();
  // The words on either side: on the row's ground, no fill among them.
  const int lineTop = edges.top(), lineBottom = edges.bottom();
  for (const QRect words : {QRect(QPoint(int(bodyAt.x()), lineTop), QPoint(edges.left() - 1, lineBottom)),
                            QRect(QPoint(edges.right() + 1, lineTop),
                                  QPoint(int(bodyAt.x() + row->bodyRect().width()) - 1, lineBottom))}) {
    ASSERT_GT(words.width(), 0);
    int filled = 0;
    for (int y = words.top(); y <= words.bottom(); ++y)
      for (int x = words.left(); x <= words.right(); ++x)
        filled += near(shot.pixelColor(x, y), fill, 4) ? 1 : 0;
    EXPECT_LT(filled, words.width() * words.height() / 20) << words.x() << " to " << words.right();
    EXPECT_TRUE(near(shot.pixelColor(words.left(), words.top()), ground));
  }
}

// A run of one's own messages: the first shows the header, the others
// continue it, and each text stands as far below the one above as the next
// one does: the first keeps no more room under it than a continuation.
TEST_F(ChatTab, TheFirstOfARunKeepsNoMoreRoomUnderItThanTheOthers) {
  // The sample preferences, as the signed-out window holds them.
  Subscription keepPrefs = container_->listen(localPrefControllerProvider, [](const auto &, const auto &) {});
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  MessageListScreen *c = s->openConversation();
  ASSERT_NE(newestRow(c), nullptr);
  QList<MessageWidget *> run;
  for (int i = 0; i < 3; ++i) {
    MessageWidget *row = sendByKeys(c, QStringLiteral("run of mine"), QStringLiteral("run of mine"));
    ASSERT_NE(row, nullptr) << i;
    QTest::qWait(20);
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        run.clear();
        for (MessageWidget *m : s->findChildren<MessageWidget *>())
          if (m->isVisible() && m->data().message.payload().text == QStringLiteral("run of mine"))
            run << m;
        return run.size() == 3;
      },
      3000));
  QWidget *viewport = c->list()->viewport();
  std::sort(run.begin(), run.end(), [&](MessageWidget *a, MessageWidget *b) {
    return a->mapTo(viewport, QPoint()).y() < b->mapTo(viewport, QPoint()).y();
  });
  EXPECT_FALSE(run[0]->isContinuation());
  EXPECT_TRUE(run[1]->isContinuation());
  EXPECT_TRUE(run[2]->isContinuation());
  QTest::mouseMove(s->windowHandle(), QPoint(2, 2));
  QApplication::processEvents();
  const QImage shot = viewport->grab().toImage();
  QList<std::pair<int, int>> texts;
  for (MessageWidget *m : run) {
    const QRect body(m->mapTo(viewport, m->bodyRect().topLeft()), m->bodyRect().size());
    const auto rows = inkRows(shot, body.adjusted(0, -2, 0, 2));
    ASSERT_GE(rows.first, 0);
    texts << rows;
  }
  const int underFirst = texts[1].first - texts[0].second;
  const int underSecond = texts[2].first - texts[1].second;
  EXPECT_EQ(underFirst, underSecond) << "the room between the texts";
  EXPECT_GT(underSecond, 0);
}

// While the message menu (⋯) is open the bar's popup buttons (reaction,
// create task and the menu's own) are off, drawn at half strength; reply
// in thread stays as it was.
TEST_F(ChatTab, WhileTheMoreMenuIsOpenThePopupButtonsAreDrawnAtHalfStrength) {
  // The sample preferences, as the signed-out window holds them.
  Subscription keepPrefs = container_->listen(localPrefControllerProvider, [](const auto &, const auto &) {});
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  MessageListScreen *c = s->openConversation();
  ASSERT_NE(newestRow(c), nullptr);
  MessageWidget *mine = sendByKeys(c, QStringLiteral("menu open"), QStringLiteral("menu open"));
  ASSERT_NE(mine, nullptr);
  QWindow *window = s->windowHandle();
  QTest::mouseMove(window, mine->mapTo(s, QPoint(mine->width() / 3, mine->height() / 2)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return mine->actionBar() && mine->actionBar()->isVisible(); }, 3000));
  QPointer<MessageActionOptions> bar = mine->actionBar();
  const QColor ink = ThemeContext::onSurfaceVariant();
  // How much of the ink a button's glyph shows: 1 for the full colour over
  // the button's own ground, 0 for none.
  const auto strength = [&](const QImage &shot, MessageBarAction action) {
    const QRect r = bar->actionRect(action);
    const QColor ground = shot.pixelColor(r.left() + 1, r.top() + 1);
    double most = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        const double span = std::abs(ground.lightnessF() - ink.lightnessF());
        if (span > 0)
          most = std::max(most, std::abs(ground.lightnessF() - c.lightnessF()) / span);
      }
    return most;
  };
  const QImage before = bar->grab().toImage();
  const QPoint at = bar->mapTo(s, bar->actionRect(MessageBarAction::edit).center());
  QTest::mouseMove(window, at);
  QTest::mouseClick(window, Qt::LeftButton, {}, at);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (auto *m : s->findChildren<ContextMenu *>())
          if (m->isVisible() && !m->isClosed())
            return true;
        return false;
      },
      3000));
  // The bar hears of its popup a moment after it opened.
  clock_->advance(MessageActionOptions::keepFocusDelayMs + 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar && bar->isPopupOpen(); }, 3000));
  QApplication::processEvents();
  const QImage after = bar->grab().toImage();
  const struct {
    MessageBarAction action;
    double share;
  } cases[] = {{MessageBarAction::reaction, 0.5},
               {MessageBarAction::createTask, 0.5},
               {MessageBarAction::edit, 0.5},
               {MessageBarAction::replyInThread, 1.0}};
  for (const auto &c : cases) {
    const double full = strength(before, c.action);
    ASSERT_GT(full, 0.5) << int(c.action);
    EXPECT_NEAR(strength(after, c.action) / full, c.share, 0.06) << int(c.action);
  }
}

// While a popup of the bar is open its popup buttons are off, and an off
// button's keys do nothing: Ctrl+S, Ctrl+T and the menu's Ctrl+E and
// Ctrl+D, sent to whatever has the focus, leave the open popup as it is and
// open, edit or ask nothing.
TEST_F(ChatTab, WhileAPopupOfTheBarIsOpenItsPopupButtonsKeysDoNothing) {
  // The sample preferences, as the signed-out window holds them.
  Subscription keepPrefs = container_->listen(localPrefControllerProvider, [](const auto &, const auto &) {});
  MessageScreen *s = openActive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->openConversation() != nullptr; }, 3000));
  MessageListScreen *c = s->openConversation();
  ASSERT_NE(newestRow(c), nullptr);
  MessageWidget *mine = sendByKeys(c, QStringLiteral("keys while open"), QStringLiteral("keys while open"));
  ASSERT_NE(mine, nullptr);
  const QString ts = *mine->data().message.payload().ts;
  QWindow *window = s->windowHandle();
  const auto visible = [](auto *w) { return w && w->isVisible(); };
  // Every popup the bar can open, and the question a delete would ask.
  const auto picker = [&]() -> QWidget * {
    for (QWidget *top : QApplication::topLevelWidgets())
      for (auto *p : top->findChildren<MessageAddEmojiWidget *>())
        if (visible(p))
          return p->window();
    return nullptr;
  };
  const auto menu = [&]() -> ContextMenu * {
    for (auto *m : s->findChildren<ContextMenu *>())
      if (visible(m) && !m->isClosed() && m->findChild<SelectionWidget *>())
        return m;
    return nullptr;
  };
  const auto taskPopup = [&]() -> QWidget * {
    for (auto *p : s->findChildren<InboxSimpleTaskCreateWidget *>())
      if (visible(p))
        return p;
    return nullptr;
  };
  const auto question = [&]() -> QWidget * {
    for (QWidget *top : QApplication::topLevelWidgets())
      for (auto *q : top->findChildren<MobileConfirmPopup *>())
        if (visible(q))
          return q;
    return nullptr;
  };
  const struct {
    const char *popup;
    MessageBarAction button;
    std::function<QWidget *()> open;
  } popups[] = {{"the reaction picker", MessageBarAction::reaction, picker},
                {"the task popup", MessageBarAction::createTask, taskPopup},
                {"the message menu", MessageBarAction::edit, [&]() -> QWidget * { return menu(); }}};
  for (const auto &p : popups) {
    SCOPED_TRACE(p.popup);
    QTest::mouseMove(window, mine->mapTo(s, QPoint(mine->width() / 3, mine->height() / 2)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mine->actionBar() && mine->actionBar()->isVisible(); }, 3000));
    QPointer<MessageActionOptions> bar = mine->actionBar();
    const QPoint at = bar->mapTo(s, bar->actionRect(p.button).center());
    QTest::mouseMove(window, at);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.open() != nullptr; }, 3000));
    QPointer<QWidget> open = p.open();
    // The bar hears of its popup a moment after it opened.
    clock_->advance(MessageActionOptions::keepFocusDelayMs + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar && bar->isPopupOpen(); }, 3000));
    for (const int key : {Qt::Key_S, Qt::Key_T, Qt::Key_E, Qt::Key_D}) {
      SCOPED_TRACE(QKeySequence(key).toString().toStdString());
      chord(key, Qt::ControlModifier);
      QTest::qWait(50);
      clock_->advance(MessageActionOptions::keepFocusDelayMs + 1);
      QCoreApplication::processEvents();
      EXPECT_TRUE(open && open->isVisible()) << "the open popup stays";
      EXPECT_TRUE(bar && bar->isPopupOpen());
      EXPECT_EQ(p.open(), open.data());
      if (p.button != MessageBarAction::reaction) {
        EXPECT_EQ(picker(), nullptr);
      }
      if (p.button != MessageBarAction::edit) {
        EXPECT_EQ(menu(), nullptr);
      }
      if (p.button != MessageBarAction::createTask) {
        EXPECT_EQ(taskPopup(), nullptr);
      }
      EXPECT_EQ(question(), nullptr);
      EXPECT_NE(c->composer()->field()->controller().editingMessageId, ts);
    }
    if (auto *route = qobject_cast<OverlayRoute *>(open.data()))
      route->dismiss();
    else if (open && !qobject_cast<InboxSimpleTaskCreateWidget *>(open.data()))
      open->close();
    else if (open)
      OverlayRoute::of(open)->dismiss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull() || !open->isVisible(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          clock_->advance(MessageActionOptions::keepFocusDelayMs + 1);
          return !bar || !bar->isPopupOpen();
        },
        3000));
    s->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s));
    // The first popup owns its bar for good: the next one opens on a bar
    // of its own, once the row has been left.
    QTest::mouseMove(window, QPoint(2, 2));
    MessageRowSelection::instance().select(QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.isNull() || !bar->isVisible(); }, 3000));
  }
  MessageRowSelection::instance().select(QString());
}

} // namespace
} // namespace zarizo::test

#include "message_screen_test.moc"
