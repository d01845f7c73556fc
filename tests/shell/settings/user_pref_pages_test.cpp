// The settings pages of a signed-in user, against a fake backend on this
// machine: every choice is seen where it lands (the user's row in the
// backend, the device's preference record) and where its usage event
// goes (an analytics endpoint on this machine).
#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/button/zarizo_button.h"
#include "config/core/asset_bundle.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/database/local_db.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/repository/auth_repository.h"
#include "features/calendar/application/calendar_list_controller.h"
#include "features/common/analytics/log_event.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/task_domain/task_types.h"
#include "features/common/utils/format_utils.h"
#include "features/mail/application/mail_label_list_controller.h"
#include "features/mail/presentation/compose/mail_editor_toolbar.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/presentation/widgets/task_color_picker_widget.h"
#include "platform/async/throttle.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/session_storage.h"
#include "platform/crypto/encryption_passphrase.h"
#include "shell/settings/account_filter_pages.h"
#include "shell/settings/calendar_list_pref_widget.h"
#include "shell/settings/mail_chat_pref_screens.h"
#include "shell/settings/settings_widgets.h"
#include "shell/settings/timezone_picker_widget.h"
#include "shell/settings/user_pref_screens.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_http_server.h"
#include "support/print_qstring.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// Ann's address does double duty: she is the backend user who signs in, and her address also names
// the Gmail, calendar and Slack accounts. Bob's is used for the Outlook mail account alone. Both
// serve as keys in the maps the pages write, so the expected JSON further down spells them out and
// has to change with them.
const QString kAnn = QStringLiteral("ann@example.com");
const QString kBob = QStringLiteral("bob@outlook.example");
const QString kPassword = QStringLiteral("Corr3ct-Horse-Battery");

// Sets the address and the kind of account and leaves every other field at its default. The calls
// that build a page and the lists stored in SetUp go through the same function, so a page's
// account equals the stored one field by field.
OAuthEntity account(const QString &email, OAuthType type) {
  OAuthEntity a;
  a.email = email;
  a.type = type;
  return a;
}

OAuthEntity slackAccount() {
  OAuthEntity a = account(kAnn, OAuthType::slack);
  MessageTeamEntity team;
  team.slackTeam = Json{{"id", "T1"}, {"name", "Acme"}};
  a.team = team;
  return a;
}

// The second argument is the label's other source, left empty, so the entity holds a Gmail label
// and nothing else.
MailLabelEntity gmailLabel(const char *id, const char *name) {
  GmailLabel label;
  label.id = QString::fromLatin1(id);
  label.name = QString::fromLatin1(name);
  return MailLabelEntity(label, std::nullopt);
}

CalendarEntity writableCalendar(const char *id, const char *name) {
  CalendarEntity c;
  c.id = QString::fromLatin1(id);
  c.name = QString::fromLatin1(name);
  c.email = kAnn;
  c.modifiable = true;
  c.backgroundColor = QStringLiteral("#4caf50");
  return c;
}

// Opens the drop-down named menu on a page and picks the option titled option.
bool choose(QWidget *page, const QString &menu, const QString &option) {
  // Menus are found by object name, so renaming one in a page makes this return false and the
  // calling test fail, with no compile error.
  auto *dropDown = page->findChild<PopupMenu *>(menu);
  if (!dropDown)
    return false;
  ContextMenu *opened = dropDown->showPopup();
  if (!opened)
    return false;
  // The option is matched on the exact text of a label inside a row, across every selection list
  // in the popup. The first match wins, so two rows with the same title could not be told apart
  // here.
  for (auto *list : opened->findChildren<SelectionWidget *>())
    for (ZarizoButton *row : list->rowButtons())
      for (QLabel *label : row->findChildren<QLabel *>())
        if (label->text() == option) {
          // The row's handler is called directly instead of sending a mouse click, so the choice
          // depends neither on the popup's position nor on scrolling.
          row->onTap();
          return true;
        }
  // A popup without the wanted option is closed before reporting failure, so it does not stay open
  // over the rest of the test.
  opened->dismiss();
  return false;
}

// A signed-in user with two mail accounts (Gmail, then Outlook), a calendar
// account and a Slack workspace on this device.
class SignedInSettings : public ::testing::Test {
protected:
  // Process-wide state is put back first, then the two servers are set up, then the backend
  // client, the container and the sign-in, each needing the one before. The window comes last. A
  // failed ASSERT ends this method early; googletest then skips the test's body but still runs
  // TearDown.
  void SetUp() override {
    auth_testing::resetAuthRepositoryState();
    Throttle::instance().clear();
    authStateListenable().setValue(false);
    Utils::setEncryptionPassphrase(QStringLiteral("test-passphrase"));
    // The owner column tells the fake backend whose row it is. A user's row belongs to the user
    // whose id it carries, while a task names its owner in a separate owner_id column.
    FakeTableOptions users;
    users.ownerColumn = QStringLiteral("id");
    fake_.defineTable(QStringLiteral("users"), users);
    // A new account gets its onboarding tasks, here at once (not while a
    // test chooses, or after it).
    savedOnboardingDelay_ = std::exchange(authRepositoryServices().onboardingDelayMs, 0);
    FakeTableOptions tasks;
    tasks.ownerColumn = QStringLiteral("owner_id");
    fake_.defineTable(QStringLiteral("tasks"), tasks);

    // Every request to the analytics server gets the same short answer, whatever its path. What
    // was sent is read back later from the requests the server recorded.
    analytics_.setFallback([](const FakeRequest &) { return FakeResponse::text("1"); });
    Analytics::setEndpoint(analytics_.url(QStringLiteral("/")));
    // The real config is read through the current asset root, given a mixpanelToken and written to
    // a fresh directory, which then becomes the root. The read has to come before setRoot, and the
    // file has to be closed before it too, so that its buffered bytes are on disk when the bundle
    // looks for them. TearDown points the root back at the source assets.
    const QString assets = freshDir(QStringLiteral("assets"));
    QDir().mkpath(assets + QStringLiteral("/config"));
    Json config = json::parse(AssetBundle::instance().loadBytes(QStringLiteral("assets/config/config.json")));
    config["mixpanelToken"] = "project-token";
    QFile file(assets + QStringLiteral("/config/config.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json::dump(config));
    file.close();
    AssetBundle::instance().setRoot(assets);

    // All addresses point at the fake backend, and the session storage is a new object for each
    // test, so a session from the previous test is not picked up.
    BackendOptions options;
    options.url = fake_.url();
    options.anonKey = fake_.anonKey();
    options.sessionStorage = std::make_shared<MemorySessionStorage>();
    options.realtimeUrl = fake_.realtimeUrl();
    BackendClient &client = BackendClient::initialize(options);
    awaitTask(client.waitUntilReady());

    // This device's preferences are kept in the process's database, which
    // outlives every container: each test starts from none.
    awaitTask(appLocalDb().clear());

    ThemeContext::install();
    container_ = std::make_unique<ProviderContainer>();
    // The callbacks do nothing. What counts is that keep_ holds the subscriptions until TearDown,
    // so these four providers have a listener for the whole test, even while no page is on screen.
    keep_.push_back(
        container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {}));
    keep_.push_back(
        container_->listen(localPrefControllerProvider,
                           [](const AsyncValue<LocalPrefEntity> &, const AsyncValue<LocalPrefEntity> &) {}));
    keep_.push_back(container_->listen(calendarListControllerProvider,
                                       [](const CalendarListState &, const CalendarListState &) {}));
    keep_.push_back(container_->listen(mailLabelListControllerProvider,
                                       [](const MailLabelState &, const MailLabelState &) {}));
    // The container is made current before the sign-in, so code that looks up the current
    // container while handling the new session finds this one.
    setCurrentContainer(container_.get());
    drainEvents();

    // The user is created in the fake backend first, then signed in through the real client. The
    // id is taken from the backend and has to be set before the wait below, since hasRow compares
    // rows with it.
    fake_.createUser(kAnn, kPassword);
    ASSERT_TRUE(awaitTask(client.auth().signInWithPassword(kAnn, kPassword)).ok());
    id_ = fake_.userByEmail(kAnn)->id;
    // The sign-in's own steps are over before anything is chosen: the
    // account controller has the user, the row is saved, the event sent.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return container_->read(authControllerProvider)->state().id == id_ && hasRow(); }, 5000));
    // An empty object asks for no property at all, so the first event of this name satisfies the
    // wait.
    ASSERT_TRUE(waitForEvent(QStringLiteral("signup_email_success"), Json::object()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake_.rows(QStringLiteral("tasks")).empty(); }, 5000));
    // Marks where the sign-in's events end. If two had arrived by now, eventNames would start at
    // index 2 and leave them out.
    signInEvents_ = events().size();
    ASSERT_TRUE(container_->read(authControllerProvider)->state().isSignedIn());
    // The order of the mail accounts matters: Ann's is first and Bob's second, and the filter
    // cases expect account "1" and "2" in their events accordingly. Swapping the two would break
    // those cases although the rows stayed right.
    awaitTask(prefs()->set({.calendarOAuths = QList<OAuthEntity>{account(kAnn, OAuthType::google)},
                            .mailOAuths = QList<OAuthEntity>{account(kAnn, OAuthType::google),
                                                             account(kBob, OAuthType::microsoft)},
                            .messengerOAuths = QList<OAuthEntity>{slackAccount()}}));
    // Calendars and labels are put straight into their controllers, so no provider has to be asked
    // for them. Both calendars are modifiable.
    CalendarListMap calendars;
    calendars.insert(kAnn, {writableCalendar("ann@example.com", "Ann"), writableCalendar("work", "Work")});
    container_->read(calendarListControllerProvider)->updateState(calendars);
    // Three system labels come before the two of the account's own, Label_5 and Label_9. The label
    // picker test expects just Work and Travel, in this order, so the system ones are here to be
    // left out.
    MailLabelMap labels;
    labels.insert(kAnn, {gmailLabel("INBOX", "Inbox"), gmailLabel("DRAFT", "Drafts"),
                         gmailLabel("CATEGORY_SOCIAL", "Social"), gmailLabel("Label_5", "Work"),
                         gmailLabel("Label_9", "Travel")});
    container_->read(mailLabelListControllerProvider)->setState(MailLabelState::data(labels));

    // The host is larger than the 600 by 780 pages placed in it, so a page is not cut off. Waiting
    // until it is exposed makes visibility checks and the screenshot meaningful.
    host_ = std::make_unique<QWidget>();
    host_->resize(900, 800);
    host_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    Utils::setMainContext(host_.get());
    // The sign-in's own writes are over; each choice starts a save window.
    Throttle::instance().clear();
  }

  // Teardown runs against the order of setup. The main context is cleared before the window it
  // points to goes, the window and its pages go while the container they read from still exists,
  // and the subscriptions are dropped before the container. The backend client is disposed after
  // all of these. Every step also works on a SetUp that stopped halfway, since resetting an empty
  // pointer does nothing.
  void TearDown() override {
    Utils::setMainContext(nullptr);
    host_.reset();
    drainEvents();
    keep_.clear();
    setCurrentContainer(nullptr);
    container_.reset();
    auth_testing::resetAuthRepositoryState();
    Throttle::instance().clear();
    BackendClient::disposeInstance();
    drainEvents();
    authStateListenable().setValue(false);
    // The delay belongs to a process-wide service object, so the value saved in SetUp is put back
    // for whatever tests run next in this process.
    authRepositoryServices().onboardingDelayMs = savedOnboardingDelay_;
    AssetBundle::instance().setRoot(sourcePath(QStringLiteral("assets")));
  }

  std::shared_ptr<LocalPrefController> prefs() { return container_->read(localPrefControllerProvider); }
  // The chat page loads the workspace's channels from Slack itself: with no
  // workspace connected nothing leaves this machine.
  void withoutSlack() { awaitTask(prefs()->set({.messengerOAuths = QList<OAuthEntity>()})); }

  // The host is passed as the last constructor argument, so a page shown this way must take its
  // parent last. The host owns the page: a test may delete it early, and otherwise it goes when
  // TearDown resets the host.
  template <class Page, class... Args> Page *show(Args &&...args) {
    auto *page = new Page(std::forward<Args>(args)..., host_.get());
    page->setGeometry(0, 0, 600, 780);
    page->show();
    drainEvents();
    return page;
  }

  // A row without an id reads as the empty text and so matches no real user.
  bool hasRow() const {
    for (const BackendJson &row : fake_.rows(QStringLiteral("users")))
      if (row.value("id", std::string()) == id_.toStdString())
        return true;
    return false;
  }
  // The value the user's backend row holds under key (null when absent).
  Json rowValue(const QString &key) const {
    // Null comes back both when the user has no row and when the row lacks the key. Waiting for
    // null would therefore succeed before anything was written; the tests wait for real values,
    // including the empty text and the empty array.
    for (const BackendJson &row : fake_.rows(QStringLiteral("users")))
      if (row.value("id", std::string()) == id_.toStdString())
        return row.contains(key.toStdString()) ? Json(row[key.toStdString()]) : Json();
    return Json();
  }
  // Saves arrive some time after the choice, so the row is polled for up to five seconds. The
  // comparison is on whole JSON values: the number 90 does not equal the text "90", and a map with
  // one extra entry does not match.
  bool waitForRow(const QString &key, const Json &expected) {
    return QTest::qWaitFor([&] { return rowValue(key) == expected; }, 5000);
  }

  // The usage events that reached the analytics endpoint, decoded.
  std::vector<Json> events() const {
    std::vector<Json> out;
    // An event travels as a form field named data: JSON, then base64, then percent encoding. The
    // field is taken still fully encoded and decoded once here, so a base64 padding sign sent as
    // %3D turns back into = before the base64 step.
    for (const FakeRequest &r : analytics_.requestsTo(QStringLiteral("/track"))) {
      const QUrlQuery form(QString::fromLatin1(r.body));
      const QByteArray data = QUrl::fromPercentEncoding(
                                  form.queryItemValue(QStringLiteral("data"), QUrl::FullyEncoded).toLatin1())
                                  .toLatin1();
      out.push_back(json::parse(QByteArray::fromBase64(data)));
    }
    return out;
  }
  // Waits for an event of that name whose properties hold every entry of
  // the given ones.
  bool waitForEvent(const QString &name, const Json &properties) {
    // The whole record is searched again on each poll, the sign-in's events included, which is how
    // SetUp can wait for its own. Extra properties in an event are ignored, so a case needs to
    // list just the ones it cares about.
    return QTest::qWaitFor(
        [&] {
          for (const Json &e : events()) {
            if (e.value("event", std::string()) != name.toStdString())
              continue;
            // Starts true, so properties that are all present and equal leave it true, and one
            // missing or different entry turns it false for this event. Entries from two different
            // events are not combined.
            bool all = true;
            for (auto it = properties.begin(); it != properties.end(); ++it)
              all = all && e["properties"].contains(it.key()) && e["properties"][it.key()] == it.value();
            if (all)
              return true;
          }
          return false;
        },
        5000);
  }
  // The events sent since the sign-in.
  QStringList eventNames() const {
    // Used in failure messages, and by the Mail page test to show that nothing was logged. It
    // depends on the mark SetUp leaves in signInEvents_.
    QStringList names;
    const std::vector<Json> all = events();
    for (std::size_t i = signInEvents_; i < all.size(); ++i)
      names << QString::fromStdString(all[i].value("event", std::string()));
    return names;
  }

  // The two servers are declared first and so destroyed last, after the container and the widgets
  // that may still talk to them.
  FakeBackend fake_;
  FakeHttpServer analytics_;
  QString id_;
  // An index into events(), not a count of what the test expects: events before it belong to the
  // sign-in.
  std::size_t signInEvents_ = 0;
  int savedOnboardingDelay_ = 0;
  std::unique_ptr<ProviderContainer> container_;
  // Declared after the container, so that even without TearDown the subscriptions would be
  // released before the container they came from.
  std::vector<Subscription> keep_;
  std::unique_ptr<QWidget> host_;
};

// The parameter tables are built before there is a window to put a page in, so a case names its
// page by kind and the test builds it later. The filter kinds also fix which account the page is
// for.
enum class PageKind { home, calendar, chat, mail, mailInboxFilter, outlookInboxFilter, chatInboxFilter };

// The caller's widget becomes the parent and owner of the new page. There is no default branch, so
// a compiler that warns about unhandled enumerators can point here when a kind is added.
QWidget *makePage(PageKind kind, QWidget *parent) {
  switch (kind) {
  case PageKind::home:
    return new HomePrefScreen(SettingsPageContext{}, parent);
  case PageKind::calendar:
    return new CalendarPrefScreen(SettingsPageContext{}, parent);
  case PageKind::chat:
    return new ChatPrefScreen(SettingsPageContext{}, parent);
  case PageKind::mail:
    return new MailPrefScreen(SettingsPageContext{}, parent);
  case PageKind::mailInboxFilter:
    return new MailPrefFilterScreen(account(kAnn, OAuthType::google), parent);
  case PageKind::outlookInboxFilter:
    return new MailPrefFilterScreen(account(kBob, OAuthType::microsoft), parent);
  case PageKind::chatInboxFilter:
    return new MessagePrefFilterScreen(slackAccount(), parent);
  }
  // Reached just for a value that is none of the enumerators.
  return nullptr;
}

// One choice on one page: the drop-down and its option (or a switch,
// flipped), the key of the user's row it writes with the value it
// writes, and its usage event (none when empty).
struct UserChoiceCase {
  // Also becomes part of the test's name, so it has to be unique in its table and made of letters,
  // digits and underscores.
  const char *name;
  PageKind page;
  // The object name of the menu or switch, looked up among the page's children.
  QString control;
  QString option; // empty: the control is a switch, flipped
  const char *rowKey;
  // Parsed before comparing, so a text value carries its own quotes: "task" with quotes is a JSON
  // string, while 90 and false are written bare.
  QByteArray rowValue; // JSON
  // An empty text means no event is looked for. It must not be null, as the test reads its first
  // character.
  const char *event;
  // Parsed only when there is an event name, so it can stay empty in the cases without one. The
  // entries listed are the ones that must be present; others are allowed.
  QByteArray properties; // JSON object
};

// For titles that come from a function and not from a literal: the JSON writer does the quoting,
// so a title with special characters still gives a valid object.
QByteArray optionProperty(const QString &title) {
  return json::dump(Json{{"option", title.toStdString()}});
}

// googletest finds this overload by the argument's type and prints the case's name on failure,
// instead of the raw bytes of the struct.
void PrintTo(const UserChoiceCase &c, std::ostream *os) {
  *os << c.name;
}

// The fixture stays a plain test class and the parameter is mixed in here, so the same sign-in
// serves the parameterised tests and the ordinary ones.
class UserChoices : public SignedInSettings, public ::testing::WithParamInterface<UserChoiceCase> {};

TEST_P(UserChoices, WriteTheUserRowAndLogTheirEvent) {
  const UserChoiceCase &c = GetParam();
  // This is for the chat page alone. The chat filter page keeps the workspace, since its events
  // are expected to give the Slack account's number as "1".
  if (c.page == PageKind::chat)
    withoutSlack();
  QWidget *page = makePage(c.page, host_.get());
  page->setGeometry(0, 0, 600, 780);
  page->show();
  drainEvents();
  // A switch is flipped from whatever it shows at the start, so the expected value implies the
  // default: the completion sound starts on and must become false, the conference links start off
  // and must become true.
  if (c.option.isEmpty()) {
    auto *flip = page->findChild<SettingsSwitch *>(c.control);
    ASSERT_NE(flip, nullptr) << c.name;
    flip->click();
  } else {
    ASSERT_TRUE(choose(page, c.control, c.option)) << c.name << ": no option " << c.option.toStdString();
  }
  const Json expected = json::parse(c.rowValue);
  // A failed row check does not stop the test, so a wrong row and a missing event are both
  // reported in one run. The message shows what the row held in the end.
  EXPECT_TRUE(waitForRow(QString::fromLatin1(c.rowKey), expected))
      << c.name << ": the row holds " << json::dump(rowValue(QString::fromLatin1(c.rowKey))).toStdString();
  // With no event name nothing is checked about events, so such a case says nothing on whether one
  // was sent.
  if (*c.event) {
    EXPECT_TRUE(waitForEvent(QString::fromLatin1(c.event), json::parse(c.properties)))
        << c.name << ": events sent " << eventNames().join(QLatin1Char(',')).toStdString();
  }
  delete page;
}

using R = TaskReminderOptionType;
// These values are built before any SetUp runs, so they cannot use the container or the signed-in
// user. Durations take their option text from Utils::getTimeString: getTimeString(90) names the
// option, and the row must then hold 90. Weekday columns store Monday as 1, and Today as 0 in the
// calendar's week view. Filter columns are maps keyed by account, expected with the one entry just
// chosen because the user started with none.
INSTANTIATE_TEST_SUITE_P(
    Pages, UserChoices,
    ::testing::Values(
        UserChoiceCase{"home_task_duration", PageKind::home, "home_pref_default_task_duration",
                       Utils::getTimeString(90), "task_default_duration_in_minutes", "90",
                       "default_task_duration", R"({"duration": 90})"},
        UserChoiceCase{"home_double_click", PageKind::home, "home_pref_double_click_action", "Task",
                       "inbox_calendar_double_click_action_type", R"("task")", "double_click_action",
                       R"({"option": "Task"})"},
        UserChoiceCase{"home_drag", PageKind::home, "home_pref_drag_action", "Last Created",
                       "inbox_calendar_drag_action_type", R"("lastCreated")", "drag_action",
                       R"({"option": "Last Created"})"},
        UserChoiceCase{
            "home_task_reminder", PageKind::home, "home_pref_default_task_reminder",
            TaskReminderOptionTypeX::getSelectionOptionTitle(R::hourBefore, false),
            "default_task_reminder_type", R"("hourBefore")", "default_task_reminder",
            optionProperty(TaskReminderOptionTypeX::getSelectionOptionTitle(R::hourBefore, false))},
        UserChoiceCase{
            "home_all_day_reminder", PageKind::home, "home_pref_default_all_day_task_reminder",
            TaskReminderOptionTypeX::getSelectionOptionTitle(R::nineHoursAfter, true),
            "default_all_day_task_reminder_type", R"("nineHoursAfter")", "default_all_day_task_reminder",
            optionProperty(TaskReminderOptionTypeX::getSelectionOptionTitle(R::nineHoursAfter, true))},
        UserChoiceCase{"home_completed_tasks", PageKind::home, "home_pref_completed_tasks", "Hide",
                       "completed_task_option_type", R"("hide")", "completed_tasks", R"({"option": "Hide"})"},
        UserChoiceCase{"home_completion_sound_off", PageKind::home, "home_pref_task_completion_sound", "",
                       "task_completion_sound", "false", "task_completion_sound", R"({"value": false})"},
        UserChoiceCase{"home_week_view_start", PageKind::home, "calendar_pref_week_title", "Monday",
                       "home_calendar_week_view_start_weekday", "1", "home_week_view_start_day",
                       R"({"option": "Monday"})"},
        UserChoiceCase{"home_default_calendar", PageKind::home, "calendar_pref_default", "Work",
                       "home_calendar_default_calendar_id", R"("workann@example.com")", "", ""},
        UserChoiceCase{"home_last_calendar_used_is_the_empty_text", PageKind::home, "calendar_pref_default",
                       "Last calendar used", "home_calendar_default_calendar_id", R"("")", "", ""},
        UserChoiceCase{"home_event_duration", PageKind::home, "calendar_pref_duration",
                       Utils::getTimeString(120), "home_calendar_default_duration_in_minutes", "120",
                       "home_default_task_duration", R"({"duration": 120})"},
        UserChoiceCase{"home_conference_link", PageKind::home, "calendar_pref_include_conference_link", "",
                       "include_conference_link_on_home_tab", "true", "", ""},
        UserChoiceCase{"calendar_start_week", PageKind::calendar, "calendar_pref_start_week", "Monday",
                       "first_day_of_week", "1", "start_week_on", R"({"option": "Monday"})"},
        UserChoiceCase{"calendar_week_view_today_is_stored", PageKind::calendar, "calendar_pref_week_title",
                       "Today", "week_view_start_weekday", "0", "week_view_start_day",
                       R"({"option": "Today"})"},
        UserChoiceCase{"calendar_default_calendar", PageKind::calendar, "calendar_pref_default", "Work",
                       "default_calendar_id", R"("workann@example.com")", "", ""},
        UserChoiceCase{"calendar_event_duration", PageKind::calendar, "calendar_pref_duration",
                       Utils::getTimeString(45), "default_duration_in_minutes", "45", "", ""},
        UserChoiceCase{"calendar_conference_link", PageKind::calendar,
                       "calendar_pref_include_conference_link", "", "include_conference_link_on_calendar_tab",
                       "true", "", ""},
        UserChoiceCase{"chat_show_channels", PageKind::chat, "show_channels", "Unread only",
                       "show_unread_channels_only", "true", "show_channels", R"({"option": "Unread only"})"},
        UserChoiceCase{"chat_show_dms", PageKind::chat, "show_dms", "Unread only", "show_unread_dms_only",
                       "true", "show_dms", R"({"option": "Unread only"})"},
        UserChoiceCase{"chat_sort", PageKind::chat, "sort_channels", "Most recent", "sort_channel_type",
                       R"("mostRecent")", "sort_channels", R"({"option": "Most recent"})"},
        UserChoiceCase{"mail_content_theme", PageKind::mail, "mail_content_theme", "Dark",
                       "mail_content_theme_type", R"("dark")", "", ""},
        UserChoiceCase{"inbox_filter_gmail", PageKind::mailInboxFilter, "mail_filter", "None",
                       "mail_inbox_filter_types", R"({"ann@example.com": "none"})", "inbox_filter_gmail",
                       R"({"account": "1", "option": "None"})"},
        UserChoiceCase{"inbox_filter_outlook_logs_as_gmail", PageKind::outlookInboxFilter, "mail_filter",
                       "None", "mail_inbox_filter_types", R"({"bob@outlook.example": "none"})",
                       "inbox_filter_gmail", R"({"account": "2", "option": "None"})"},
        UserChoiceCase{"inbox_filter_labels_choice", PageKind::mailInboxFilter, "mail_filter",
                       "With specific labels", "mail_inbox_filter_types",
                       R"({"ann@example.com": "withSpecificLables"})", "inbox_filter_gmail",
                       R"({"account": "1", "option": "With specific labels"})"},
        UserChoiceCase{"inbox_filter_slack_dm", PageKind::chatInboxFilter, "dm_filter", "Mentions",
                       "message_dm_inbox_filter_types", R"({"T1ann@example.com": "mentions"})",
                       "inbox_filter_slack_dm", R"({"account": "1", "option": "Mentions"})"},
        UserChoiceCase{"inbox_filter_slack_channel", PageKind::chatInboxFilter, "channel_filter", "None",
                       "message_channel_inbox_filter_types", R"({"T1ann@example.com": "none"})",
                       "inbox_filter_slack_channel", R"({"account": "1", "option": "None"})"}),
    [](const auto &info) { return std::string(info.param.name); });

// Choices that stay on this device: the notification filters, the
// secondary time zones and the calendar lists.
struct DeviceChoiceCase {
  const char *name;
  // Builds the page under the given parent. It is a function because the window does not exist yet
  // when the table is made.
  std::function<QWidget *(QWidget *parent)> page;
  // Makes the choice and returns false when a control or an option is not found, which ends the
  // test before it waits for anything.
  std::function<bool(QWidget *page)> act;
  // Asked again and again until it holds, so it must only look at the preferences and change
  // nothing.
  std::function<bool(const LocalPrefEntity &)> stored;
  const char *event;
  QByteArray properties;
};

void PrintTo(const DeviceChoiceCase &c, std::ostream *os) {
  *os << c.name;
}

class DeviceChoices : public SignedInSettings, public ::testing::WithParamInterface<DeviceChoiceCase> {};

TEST_P(DeviceChoices, WriteThePreferencesAndLogTheirEvent) {
  const DeviceChoiceCase &c = GetParam();
  // The inbox filter and notification filter pages use the same menu name, mail_filter, but store
  // in different places. This column is where the inbox filter lands, so its value is kept for
  // comparison at the end.
  const Json before = rowValue(QStringLiteral("mail_inbox_filter_types"));
  QWidget *page = c.page(host_.get());
  page->setGeometry(0, 0, 600, 780);
  page->show();
  drainEvents();
  ASSERT_TRUE(c.act(page)) << c.name;
  // The preferences may not have a current value yet, so that is tested before the case's own
  // condition reads from them.
  EXPECT_TRUE(QTest::qWaitFor([&] { return prefs()->current() && c.stored(*prefs()->current()); }, 5000))
      << c.name;
  if (*c.event) {
    EXPECT_TRUE(waitForEvent(QString::fromLatin1(c.event), json::parse(c.properties)))
        << c.name << ": events sent " << eventNames().join(QLatin1Char(',')).toStdString();
  }
  // Whatever is already queued runs first, so a write to the user's row that is still pending has
  // a chance to show before the comparison.
  drainEvents();
  EXPECT_EQ(rowValue(QStringLiteral("mail_inbox_filter_types")), before)
      << c.name << ": the user's row changed";
  delete page;
}

// Picks a zone in the time-zone picker of a page's row (none for "None").
std::function<bool(QWidget *)> pickZone(const char *row, std::optional<QString> zone) {
  // The row name is captured as a pointer, not copied, which works because the callers pass string
  // literals. A missing menu, popup or picker falls through as null to the single check below.
  return [row, zone](QWidget *page) {
    auto *dropDown = page->findChild<PopupMenu *>(QString::fromLatin1(row));
    ContextMenu *opened = dropDown ? dropDown->showPopup() : nullptr;
    auto *picker = opened ? opened->findChild<TimezonePickerWidget *>() : nullptr;
    if (!picker)
      return false;
    // The zones are not necessarily there when the picker opens, so choosing waits until the list
    // has entries.
    if (!QTest::qWaitFor([picker] { return !picker->allTimezones().empty(); }))
      return false;
    if (!zone) {
      // Position 0 is the None entry, which sits in front of the zones.
      picker->choose(0);
      return true;
    }
    // The query narrows the list, and an exact name is then looked for in what is left, since a
    // query can match more than one zone.
    picker->setQuery(*zone);
    for (int i = 0; i < int(picker->filteredTimezones().size()); ++i)
      if (picker->filteredTimezones()[std::size_t(i)].zoneName == *zone) {
        // Positions are shifted by one because of the None entry: the first filtered zone, at
        // index 0, is chosen with 1.
        picker->choose(i + 1);
        return true;
      }
    return false;
  };
}

std::function<bool(QWidget *)> pick(const char *menu, const char *option) {
  return [menu, option](QWidget *page) {
    return choose(page, QString::fromLatin1(menu), QString::fromLatin1(option));
  };
}

std::function<bool(QWidget *)> tap(const char *button) {
  // As with the options of a menu, the handler is called directly. A button that is not found
  // gives false, which the test reports.
  return [button](QWidget *page) {
    auto *b = page->findChild<ZarizoButton *>(QString::fromLatin1(button));
    if (!b)
      return false;
    b->onTap();
    return true;
  };
}

using MF = MailNotificationFilterType;
using CF = MessagNotificationFilterType;
// The key under which a Slack account's message filters are stored: the team id T1 followed
// directly by the account's address.
const QString kTeamKey = QStringLiteral("T1ann@example.com");

// Both notification filter screens reuse the menus of the inbox ones, so these cases differ from
// the earlier table in where the choice lands. CalendarListPrefWidget takes false for the calendar
// tab and true for the home tab, and the two cases that hide Work check that the tab's own list
// changes and the other stays empty.
INSTANTIATE_TEST_SUITE_P(
    Pages, DeviceChoices,
    ::testing::Values(
        DeviceChoiceCase{
            "notification_gmail_labels",
            [](QWidget *p) { return new MailNotificationFilterScreen(account(kAnn, OAuthType::google), p); },
            pick("mail_filter", "With specific labels"),
            [](const LocalPrefEntity &e) {
              // The fallback differs from the expected value, so an account with no entry does not
              // pass as stored.
              return e.prefMailNotificationFilterTypes().value(kAnn, MF::all) == MF::withSpecificLables;
            },
            "notification_gmail", R"({"account": "1", "option": "With specific labels"})"},
        DeviceChoiceCase{"notification_outlook_logs_as_gmail",
                         [](QWidget *p) {
                           return new MailNotificationFilterScreen(account(kBob, OAuthType::microsoft), p);
                         },
                         pick("mail_filter", "None"),
                         [](const LocalPrefEntity &e) {
                           return e.prefMailNotificationFilterTypes().value(kBob, MF::all) == MF::none;
                         },
                         "notification_gmail", R"({"account": "2", "option": "None"})"},
        DeviceChoiceCase{"notification_slack_dm",
                         [](QWidget *p) { return new MessageNotificationFilterScreen(slackAccount(), p); },
                         pick("dm_filter", "Mentions"),
                         [](const LocalPrefEntity &e) {
                           return e.prefMessageDmNotificationFilterTypes().value(kTeamKey, CF::all) ==
                                  CF::mentions;
                         },
                         "notification_slack_dm", R"({"account": "1", "option": "Mentions"})"},
        DeviceChoiceCase{"notification_slack_channel",
                         [](QWidget *p) { return new MessageNotificationFilterScreen(slackAccount(), p); },
                         pick("channel_filter", "All"),
                         [](const LocalPrefEntity &e) {
                           // Here the expected value is All, so the fallback is mentions instead.
                           // With All as the fallback the case would succeed before anything was
                           // written.
                           return e.prefMessageChannelNotificationFilterTypes().value(
                                      kTeamKey, CF::mentions) == CF::all;
                         },
                         "notification_slack_channel", R"({"account": "1", "option": "All"})"},
        DeviceChoiceCase{"home_secondary_timezone",
                         [](QWidget *p) { return new HomePrefScreen(SettingsPageContext{}, p); },
                         pickZone("home_secondary_timezone", QStringLiteral("Asia/Tokyo")),
                         [](const LocalPrefEntity &e) { return e.homeSecondaryTimezone == u"Asia/Tokyo"; },
                         "", ""},
        DeviceChoiceCase{"calendar_secondary_timezone",
                         [](QWidget *p) { return new CalendarPrefScreen(SettingsPageContext{}, p); },
                         pickZone("secondary_timezone", QStringLiteral("Europe/Paris")),
                         [](const LocalPrefEntity &e) { return e.secondaryTimezone == u"Europe/Paris"; }, "",
                         ""},
        DeviceChoiceCase{
            "calendar_tab_hides_a_calendar", [](QWidget *p) { return new CalendarListPrefWidget(false, p); },
            tap("calendar_workann@example.com"),
            [](const LocalPrefEntity &e) {
              // Checking the other list as well catches a widget that writes the right id to the
              // wrong tab.
              return e.prefExcludedCalendarIds() == QStringList{QStringLiteral("workann@example.com")} &&
                     e.prefInboxExcludedCalendarIds().isEmpty();
            },
            "", ""},
        DeviceChoiceCase{
            "home_hides_a_calendar", [](QWidget *p) { return new CalendarListPrefWidget(true, p); },
            tap("calendar_workann@example.com"),
            [](const LocalPrefEntity &e) {
              return e.prefInboxExcludedCalendarIds() == QStringList{QStringLiteral("workann@example.com")} &&
                     e.prefExcludedCalendarIds().isEmpty();
            },
            "", ""},
        DeviceChoiceCase{"account_deselect_all",
                         [](QWidget *p) { return new CalendarListPrefWidget(false, p); },
                         pick("allMenu", "Deselect all"),
                         [](const LocalPrefEntity &e) {
                           // Lists compare in order, so the ids are expected as the calendars were
                           // given in SetUp: Ann first, then Work.
                           return e.prefExcludedCalendarIds() ==
                                  (QStringList{QStringLiteral("ann@example.comann@example.com"),
                                               QStringLiteral("workann@example.com")});
                         },
                         "", ""},
        DeviceChoiceCase{"home_show_tasks_off",
                         [](QWidget *p) { return new CalendarListPrefWidget(true, p); }, tap("showTasks"),
                         [](const LocalPrefEntity &e) { return e.showTasksOnHomeTab == false; }, "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// The default task colour by the keyboard alone, as the other drop-downs:
// Space opens the grid of four colours a row, the arrows move the choice
// (stopping at the grid's edges), Return picks and closes, Escape closes
// and picks nothing; the keys stay on the drop-down either way.
TEST_F(SignedInSettings, TheTaskColourGridIsChosenFromByTheKeys) {
  // Widgets get keyboard focus only in an active window, and this whole test is driven through the
  // focus.
  host_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
  auto *page = show<HomePrefScreen>(SettingsPageContext{});
  // Turns the user's stored colour back into its place in the palette. QColor::name gives
  // lower-case text without the alpha part, so the stored text is lowered before comparing. A
  // colour outside the palette gives -1, which matches no case.
  const auto colourIndex = [&] {
    const QString hex = container_->read(authControllerProvider)->state().userTaskColorHex();
    const auto &colors = Constants::taskColors();
    for (int i = 0; i < int(colors.size()); ++i)
      if (QColor::fromRgba(colors[i]).name() == hex.toLower())
        return i;
    return -1;
  };
  // The first case counts its moves from here, so a different starting colour would shift the
  // results.
  ASSERT_EQ(colourIndex(), 0);
  // The cases form a chain, each starting from the colour the one before left. From 0, Down gives
  // 4; two steps right give 6; Up and Left give 2, then 1. Left then reaches 0, where another Left
  // and Up do nothing. Three Downs give 4, 8 and 8 again, and Right gives 9. Escape keeps 9, and
  // Return alone picks 9 again. Reordering or inserting a case changes the numbers after it.
  const struct {
    std::vector<Qt::Key> keys;
    int chosen;
  } cases[] = {
      {{Qt::Key_Down, Qt::Key_Return}, 4},
      {{Qt::Key_Right, Qt::Key_Right, Qt::Key_Return}, 6},
      {{Qt::Key_Up, Qt::Key_Left, Qt::Key_Return}, 1},
      {{Qt::Key_Left, Qt::Key_Left, Qt::Key_Up, Qt::Key_Return}, 0},
      {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Enter}, 9},
      {{Qt::Key_Right, Qt::Key_Escape}, 9},
      {{Qt::Key_Return}, 9},
  };
  const QString name = QStringLiteral("home_pref_default_task_color");
  auto *dropDown = page->findChild<PopupMenu *>(name);
  ASSERT_NE(dropDown, nullptr);
  dropDown->setFocus(Qt::TabFocusReason);
  // The target is looked up at every key, because opening the grid can move the focus away from
  // the drop-down. Sending the keys to the drop-down itself would bypass that.
  const auto press = [&](Qt::Key key) {
    QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : host_.get();
    QTest::keyClick(to, key);
    drainEvents();
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.keys.size() << " keys to " << c.chosen);
    ASSERT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->objectName() == name)
        << "the keys are not on the drop-down";
    press(Qt::Key_Space);
    // Becomes null by itself if the grid is deleted on closing, so the later check can accept
    // either a deleted or a hidden grid without touching freed memory.
    QPointer<TaskColorPickerWidget> grid;
    // The popup need not be a child of the page, so all top-level windows are searched. The
    // visibility test skips a grid left over from an earlier round.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (QWidget *top : QApplication::topLevelWidgets())
            for (TaskColorPickerWidget *w : top->findChildren<TaskColorPickerWidget *>())
              if (w->isVisible())
                grid = w;
          return grid != nullptr;
        },
        3000));
    for (const Qt::Key key : c.keys)
      press(key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid || !grid->isVisible(); }, 3000)) << "the grid stayed open";
    // Where the colour should stay the same, this holds at once, so in those cases it shows just
    // that the choice had not changed at this point.
    EXPECT_TRUE(QTest::qWaitFor([&] { return colourIndex() == c.chosen; }, 3000)) << colourIndex();
    // The focus has to come back before the next round, which begins by requiring it and would
    // otherwise send Space elsewhere.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == name; },
        3000))
        << "the keys went to "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString())
               .toStdString();
  }
  delete page;
}

TEST_F(SignedInSettings, NoneInATimeZonePickerClearsThatZoneOfThisDeviceOnly) {
  // Both zones are set to different values, so clearing the wrong one, or both, shows in the
  // checks that follow.
  awaitTask(prefs()->set({.secondaryTimezone = QStringLiteral("Asia/Tokyo"),
                          .homeSecondaryTimezone = QStringLiteral("Europe/Paris")}));
  auto *page = show<CalendarPrefScreen>(SettingsPageContext{});
  // No zone means the None entry at position 0.
  ASSERT_TRUE(pickZone("secondary_timezone", std::nullopt)(page));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !prefs()->current()->secondaryTimezone; }, 5000));
  EXPECT_EQ(prefs()->current()->homeSecondaryTimezone, QStringLiteral("Europe/Paris"));
}

// The label pickers list an account's own labels (never the system ones)
// and toggle one id per tap: the inbox's in the user's row, the
// notifications' in this device's preferences.
TEST_F(SignedInSettings, LabelPickersToggleOneIdPerTapAndListNoSystemLabel) {
  const auto openPicker = [](QWidget *page) -> ContextMenu * {
    auto *dropDown = page->findChild<PopupMenu *>(QStringLiteral("mail_filter_labels"));
    return dropDown ? dropDown->showPopup() : nullptr;
  };
  const auto rowNamed = [](QWidget *list, const QString &name) -> ZarizoButton * {
    for (ZarizoButton *row : list->findChildren<ZarizoButton *>(QStringLiteral("labelRow")))
      for (QLabel *label : row->findChildren<QLabel *>())
        if (label->text() == name)
          return row;
    return nullptr;
  };
  // Collects the row titles in the order the rows are found, leaving out labels without text, so
  // the result can be compared with a plain list of names.
  const auto names = [](QWidget *list) {
    QStringList out;
    for (ZarizoButton *row : list->findChildren<ZarizoButton *>(QStringLiteral("labelRow")))
      for (QLabel *label : row->findChildren<QLabel *>())
        if (!label->text().isEmpty())
          out << label->text();
    return out;
  };

  // One entry per place a label choice can be stored. The taps and the expected ids are the same
  // for both; what differs is how the account is switched to specific labels and where the ids are
  // read back.
  struct Picker {
    const char *name;
    std::function<QWidget *(QWidget *)> page;
    std::function<void()> withLabels;
    std::function<QStringList()> stored;
  };
  const Picker pickers[] = {
      {"inbox", [](QWidget *p) { return new MailPrefFilterScreen(account(kAnn, OAuthType::google), p); },
       [this] {
         // The account is put on specific labels before the page is built, so the page opens with
         // that filter already chosen. The user is copied, changed and handed back through the
         // controller.
         QMap<QString, MailInboxFilterType> types{{kAnn, MailInboxFilterType::withSpecificLables}};
         UserEntity user = container_->read(authControllerProvider)->state();
         user.mailInboxFilterTypes = types;
         awaitTask(container_->read(authControllerProvider)->updateUser(user));
       },
       [this] {
         QStringList ids;
         // Before the first tap the row may hold no map or no entry for Ann; both read as an empty
         // list.
         const Json map = rowValue(QStringLiteral("mail_inbox_filter_label_ids"));
         if (map.is_object() && map.contains(kAnn.toStdString()))
           for (const Json &id : map[kAnn.toStdString()])
             ids << QString::fromStdString(id.get<std::string>());
         return ids;
       }},
      {"notifications",
       [](QWidget *p) { return new MailNotificationFilterScreen(account(kAnn, OAuthType::google), p); },
       [this] {
         awaitTask(prefs()->set(
             {.mailNotificationFilterTypes = QMap<QString, MF>{{kAnn, MF::withSpecificLables}}}));
       },
       [this] { return prefs()->current()->prefMailNotificationFilterLabelIds().value(kAnn); }},
  };
  for (const Picker &p : pickers) {
    SCOPED_TRACE(p.name);
    Throttle::instance().clear();
    p.withLabels();
    QWidget *page = p.page(host_.get());
    page->setGeometry(0, 0, 600, 780);
    page->show();
    drainEvents();
    // Guarded because the picker belongs to the popup's own life: should a tap close and delete
    // it, the check in tapLabel sees null and reports it.
    QPointer<ContextMenu> picker = openPicker(page);
    ASSERT_FALSE(picker.isNull());
    QWidget *list = picker->findChild<QWidget *>(QStringLiteral("labelCheckList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(names(list), (QStringList{QStringLiteral("Work"), QStringLiteral("Travel")}));
    // A failed ASSERT in here leaves the lambda and not the test, so the remaining taps still run
    // and may report follow-on failures; the first one is the one to read.
    const auto tapLabel = [&](const QString &name, const QStringList &expected) {
      // Each tap gets a fresh save window, so it is not held back by the save of the tap before.
      Throttle::instance().clear();
      // The picker stays open between taps, drawn again in place.
      ASSERT_TRUE(picker && !picker->isClosed()) << "the picker closed";
      // The list and its row are looked up again for each tap, since a redraw can replace them and
      // leave older pointers dangling.
      QWidget *current = picker->findChild<QWidget *>(QStringLiteral("labelCheckList"));
      ZarizoButton *row = current ? rowNamed(current, name) : nullptr;
      ASSERT_NE(row, nullptr) << name.toStdString();
      row->onTap();
      EXPECT_TRUE(QTest::qWaitFor([&] { return p.stored() == expected; }, 5000))
          << name.toStdString() << ": " << p.stored().join(QLatin1Char(',')).toStdString();
      drainEvents();
    };
    // The stored ids go from none to 5, then 5 and 9, then 9, then 9 and 5. Each expected list
    // builds on the tap before, so the order of these calls cannot change.
    tapLabel(QStringLiteral("Work"), {QStringLiteral("Label_5")});
    tapLabel(QStringLiteral("Travel"), {QStringLiteral("Label_5"), QStringLiteral("Label_9")});
    // Unticked and ticked again, an id goes to the end.
    tapLabel(QStringLiteral("Work"), {QStringLiteral("Label_9")});
    tapLabel(QStringLiteral("Work"), {QStringLiteral("Label_9"), QStringLiteral("Label_5")});
    delete page;
    drainEvents();
  }
}

// Hiding and showing channels rewrites the hidden list of the user's row:
// no id twice, the other ids in their order.
TEST_F(SignedInSettings, HiddenChannelsAreWrittenWithoutDuplicates) {
  withoutSlack();
  auto *page = show<ChatPrefScreen>(SettingsPageContext{});
  // A column that is not yet an array reads as an empty list, so polling can start before the
  // first save has arrived.
  const auto stored = [this] {
    QStringList ids;
    const Json list = rowValue(QStringLiteral("excluded_channel_ids"));
    for (const Json &id : list.is_array() ? list : Json::array())
      ids << QString::fromStdString(id.get<std::string>());
    return ids;
  };
  // The steps build on each other. Hiding C2 and C3 after C1 and C2 adds just C3. Showing C2
  // together with an unknown id removes C2, leaves C1 and C3 in order and ignores the unknown one.
  const struct {
    bool hide;
    QStringList ids;
    QStringList expected;
  } steps[] = {
      {true, {QStringLiteral("C1"), QStringLiteral("C2")}, {QStringLiteral("C1"), QStringLiteral("C2")}},
      {true,
       {QStringLiteral("C2"), QStringLiteral("C3")},
       {QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")}},
      {false, {QStringLiteral("C2"), QStringLiteral("gone")}, {QStringLiteral("C1"), QStringLiteral("C3")}},
  };
  for (const auto &step : steps) {
    // Without a fresh save window a step could fall into the one opened by the step before.
    Throttle::instance().clear();
    if (step.hide)
      page->hideChannels(step.ids);
    else
      page->showChannels(step.ids);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored() == step.expected; }, 5000))
        << stored().join(QLatin1Char(',')).toStdString();
  }
}

// The Mail page writes only the user's row and logs no usage event: the
// account colour, the signatures made, edited through their editor (and
// stored as the sanitiser leaves them), chosen as an account's default and
// deleted.
TEST_F(SignedInSettings, MailPageSignaturesColoursAndDefaults) {
  auto *page = show<MailPrefScreen>(SettingsPageContext{});
  const auto signatures = [this] { return rowValue(QStringLiteral("mail_signatures")); };

  // The account colour: its popup's first swatch.
  auto *colour = page->findChild<PopupMenu *>(QStringLiteral("mail_color_") + kAnn);
  ASSERT_NE(colour, nullptr);
  ContextMenu *swatches = colour->showPopup();
  auto *picker = swatches ? swatches->findChild<MailColorPickerWidget *>() : nullptr;
  ASSERT_NE(picker, nullptr);
  picker->choose(0);
  // The map must hold Ann's entry and no other, so Bob's account gets no colour from this choice.
  EXPECT_TRUE(waitForRow(QStringLiteral("mail_colors"), Json{{kAnn.toStdString(), "#f44336"}}));

  Throttle::instance().clear();
  // The first signature gets number 0 and an empty text, and the page opens it for editing
  // straight away, which the check on editedSignature confirms.
  ASSERT_TRUE(choose(page, QStringLiteral("signature_chooser"), QStringLiteral("+ Create new")));
  EXPECT_TRUE(
      waitForRow(QStringLiteral("mail_signatures"), json::parse(R"([{"number": 0, "signature": ""}])")));
  ASSERT_EQ(page->editedSignature(), 0);
  // A guarded pointer, so that the checks at the end can tell whether the box was really destroyed
  // or just taken off the page.
  QPointer<QWidget> box = page->signatureBox();
  ASSERT_FALSE(box.isNull());
  auto *editor = box->findChild<RichMailEditor *>();
  ASSERT_NE(editor, nullptr);
  // The editor page loads on its own time, and the script below needs its editor to exist. The
  // limit is far longer than for a save.
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isStarted(); }, 30000)) << "the editor page never started";

  // Typing reaches the row after a pause, as the sanitiser leaves it; the
  // redraw that the save brings keeps the same editor.
  Throttle::instance().clear();
  // Straight into the editor page, as a paste could put it there.
  const QString typed = QStringLiteral("<p>Ann <b>Lee</b></p><img src=\"x\" onerror=\"alert(1)\">");
  // jsString turns the HTML into a JavaScript literal. The text has double quotes of its own, so
  // pasting it into the script unescaped would end the string early.
  page->editorController()->evaluateJavascriptWithResult(
      QStringLiteral("$('#summernote-2').summernote('code', %1);")
          .arg(RichMailEditorController::jsString(typed)),
      {});
  // The shape is tested before reading the first entry, because the poll can run while the row
  // still holds an older value. Finding Lee shows that the typed text has arrived.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const Json list = signatures();
        return list.is_array() && list.size() == 1 &&
               QString::fromStdString(list[0].value("signature", std::string())).contains(u"Lee");
      },
      5000));
  const QString stored = QString::fromStdString(signatures()[0]["signature"].get<std::string>());
  // The harmless markup has to come through unchanged, while the event handler attribute has to be
  // gone. Whether the image itself stays is left open.
  EXPECT_TRUE(stored.contains(QStringLiteral("<p>Ann <b>Lee</b></p>"))) << stored.toStdString();
  EXPECT_FALSE(stored.contains(QStringLiteral("onerror"))) << stored.toStdString();
  drainEvents();
  // Compares the very same objects as before the save. A rebuilt box with equal content would
  // fail, since it would lose the cursor and what is being typed.
  EXPECT_EQ(page->signatureBox(), box.data()) << "a save started the editor afresh";
  EXPECT_EQ(box->findChild<RichMailEditor *>(), editor);

  Throttle::instance().clear();
  // Titles count from one and numbers from zero: Signature 1 is the signature with number 0, and
  // the row stores 0.
  ASSERT_TRUE(choose(page, QStringLiteral("default_signature_") + kAnn, QStringLiteral("Signature 1")));
  EXPECT_TRUE(waitForRow(QStringLiteral("default_signatures"), Json{{kAnn.toStdString(), 0}}));

  Throttle::instance().clear();
  auto *remove = page->findChild<ZarizoButton *>(QStringLiteral("deleteSignature"));
  ASSERT_NE(remove, nullptr);
  remove->onTap();
  // Deleting the last signature leaves an empty array in the row, not a missing value.
  EXPECT_TRUE(waitForRow(QStringLiteral("mail_signatures"), Json::array()));
  drainEvents();
  // The page drops its reference and the guarded pointer turns null, so the widget itself is gone.
  // The events processed just before let a deferred deletion take place.
  EXPECT_EQ(page->signatureBox(), nullptr);
  EXPECT_TRUE(box.isNull()) << "the deleted signature's editor stayed";
  EXPECT_EQ(rowValue(QStringLiteral("default_signatures")), (Json{{kAnn.toStdString(), 0}}))
      << "the defaults are left as they were";
  // Covers all the steps above at once, as eventNames counts from the end of the sign-in.
  EXPECT_TRUE(eventNames().isEmpty()) << eventNames().join(QLatin1Char(',')).toStdString();
}

// The signature's box: the editor in a 112-high area, a line, and the
// compose window's formatting buttons in wrapping rows, without dividers,
// signature menu or attach button, all inside the 200-high box.
TEST_F(SignedInSettings, TheSignatureEditorHasItsFormattingToolbar) {
  auto *page = show<MailPrefScreen>(SettingsPageContext{});
  ASSERT_TRUE(choose(page, QStringLiteral("signature_chooser"), QStringLiteral("+ Create new")));
  drainEvents();
  QWidget *box = page->signatureBox();
  ASSERT_NE(box, nullptr);
  // The sizes below are read once the box is laid out. Before that a widget may still have its
  // default geometry.
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible() && box->width() > 300; }, 5000));
  EXPECT_EQ(box->height(), 200);
  auto *area = box->findChild<QWidget *>(QStringLiteral("signatureEditorScroll"));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->height(), 112);
  auto *toolbar = box->findChild<RichMailToolbar *>();
  ASSERT_NE(toolbar, nullptr);
  // The compose window has its own toolbar class; a successful cast would mean the box got that
  // one.
  EXPECT_EQ(qobject_cast<MailEditorToolbar *>(toolbar), nullptr) << "the compose window's scrolling row";
  // In the box's own coordinates, so each button's corner is mapped into the box before comparing.
  // The whole button has to fit: one 24 high that started at 180 would end below the 200-high box
  // and fail.
  const QRect inside = box->rect();
  for (const char *name : {"fontSize", "bold", "italic", "underline", "colors", "alignment",
                           "insertOrderedList", "insertUnorderedList", "indent", "outdent", "insertImage"}) {
    ZarizoButton *button = toolbar->button(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_TRUE(button->isVisible()) << name;
    EXPECT_TRUE(inside.contains(QRect(button->mapTo(box, QPoint(0, 0)), button->size())))
        << name << " lies outside the box";
  }
  // The toolbar gives null for a button it was not built with, so these two lines check that the
  // buttons are absent and not merely hidden.
  EXPECT_EQ(toolbar->button(QStringLiteral("signature")), nullptr);
  EXPECT_EQ(toolbar->button(QStringLiteral("attach")), nullptr);
  EXPECT_TRUE(toolbar->findChildren<QWidget *>(QStringLiteral("toolbarDivider")).isEmpty());
  // The toolbar drives the signature's editor.
  EXPECT_EQ(page->editorController()->formatListener() != nullptr, true);
  // Saving an image does not create missing directories, so the folder is made first.
  QDir().mkpath(screenDir(QStringLiteral("settings")));
  EXPECT_TRUE(
      host_->grab().save(screenDir(QStringLiteral("settings")) + QStringLiteral("/mail-signature.png")));
}

} // namespace
} // namespace zarizo::test
