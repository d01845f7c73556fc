#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/brand_logo/brand_logo.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/keyboard/key_registry.h"
#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/domain/fake_user.h"
#include "features/common/controls/zarizo_search_bar.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/sample/sample_state.h"
#include "features/common/utils/popup_dialog.h"
#include "features/preference/application/integration_list_controller.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/preference/presentation/feature_tutorial_widget.h"
#include "platform/host/preferences_store.h"
#include "shell/settings/general_pref_screen.h"
#include "shell/settings/integration_screen.h"
#include "shell/settings/mail_chat_pref_screens.h"
#include "shell/settings/preference_screen.h"
#include "shell/settings/settings_services.h"
#include "shell/settings/settings_widgets.h"
#include "shell/settings/timezone_picker_widget.h"
#include "shell/settings/url_viewer.h"
#include "shell/settings/user_pref_rows.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/print_qstring.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QThreadPool>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cmath>
#include <set>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// The sign-in note: a label of its own (under a control that stands alone)
// or drawn by a row under its label.
bool showsSignInNote(const QWidget *w) {
  const QString note = QString::fromLatin1(kSignedInOnlyText);
  const auto *label = qobject_cast<const QLabel *>(w);
  return (label && label->text() == note) || SettingsUi::noteOf(w) == note;
}

// The widgets under root that show the sign-in note: its own labels and
// the rows that draw it.
QList<QWidget *> signInNotes(const QWidget *root) {
  QList<QWidget *> out;
  for (QWidget *w : root->findChildren<QWidget *>())
    if (w->objectName() == QLatin1String("signedInOnlyNote") || !SettingsUi::noteOf(w).isEmpty())
      out << w;
  return out;
}

// A signed-out window with the sample preferences, the settings window
// opened over it.
class SettingsWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ThemeContext::install();
    container_ = std::make_unique<ProviderContainer>();
    keep_.push_back(
        container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {}));
    keep_.push_back(
        container_->listen(localPrefControllerProvider,
                           [](const AsyncValue<LocalPrefEntity> &, const AsyncValue<LocalPrefEntity> &) {}));
    setCurrentContainer(container_.get());
    host_ = std::make_unique<QWidget>();
    host_->resize(1000, 700);
    host_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    Utils::setMainContext(host_.get());
  }
  void TearDown() override {
    settingsServices() = SettingsServices();
    Utils::setMainContext(nullptr);
    host_.reset();
    drainEvents();
    keep_.clear();
    setCurrentContainer(nullptr);
    container_.reset();
  }
  PreferenceScreen *open(std::optional<PreferenceScreenType> initial = std::nullopt) {
    popup_ = openPreferenceScreen(initial);
    drainEvents();
    return popup_ ? popup_->findChild<PreferenceScreen *>() : nullptr;
  }
  QString shownPage(PreferenceScreen *screen) const {
    const ListDetailEntry *item = screen->layout()->selectedItem();
    return item ? item->id : QString();
  }

  std::unique_ptr<ProviderContainer> container_;
  std::vector<Subscription> keep_;
  std::unique_ptr<QWidget> host_;
  QPointer<PopupDialog> popup_;
};

TEST_F(SettingsWindowTest, OpensOnePageWindowAndClosesWithItsButton) {
  tabNotifier().setValue(TabType::inbox);
  PreferenceScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(isPreferenceScreenOpen());
  EXPECT_EQ(popup_->card()->size(), QSize(640, 560));
  EXPECT_EQ(shownPage(screen), QStringLiteral("home"));
  // A second opener while it is open does nothing.
  EXPECT_EQ(openPreferenceScreen(), nullptr);

  // The sample accounts list all seven pages. Rows answer Ctrl and their digit;
  // from General, Down reaches Integrations.
  ASSERT_TRUE(screen->open(PreferenceScreenType::general));
  drainEvents();
  EXPECT_EQ(shownPage(screen), QStringLiteral("general"));
  EXPECT_NE(screen->findChild<GeneralPrefScreen *>(), nullptr);
  auto *integration = screen->findChild<ZarizoButton *>(QStringLiteral("integration"));
  ASSERT_NE(integration, nullptr);
  ASSERT_TRUE(integration->options() && integration->options()->shortcuts.size() == 1);
  EXPECT_EQ(integration->options()->shortcuts[0].keys,
            (LogicalKeyList{LogicalKeyboardKey::meta(), LogicalKeyboardKey::character(u'2')}));
  EXPECT_EQ(integration->options()->shortcuts[0].subkeys,
            QList<LogicalKeyList>{{LogicalKeyboardKey::arrowDown()}});
  integration->onTap();
  drainEvents();
  EXPECT_EQ(shownPage(screen), QStringLiteral("integration"));

  QDir().mkpath(screenDir(QStringLiteral("settings")));
  EXPECT_TRUE(
      host_->grab().save(screenDir(QStringLiteral("settings")) + QStringLiteral("/window-light.png")));

  auto *close = screen->findChild<ZarizoButton *>(QStringLiteral("preferenceClose"));
  ASSERT_NE(close, nullptr);
  close->onTap();
  ASSERT_FALSE(popup_.isNull());
  EXPECT_TRUE(popup_->isClosed());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(popup_.isNull());
  EXPECT_FALSE(isPreferenceScreenOpen());
}

TEST_F(SettingsWindowTest, GeneralPageStoresChoicesAndFollowsTheLaunchRegistration) {
  bool registered = false;
  int asked = 0;
  settingsServices().launchAtLoginIsEnabled = [&] { return registered; };
  // The registration refuses to change: the switch springs back.
  settingsServices().setLaunchAtLogin = [&](bool) { ++asked; };
  tabNotifier().setValue(TabType::mail);
  PreferenceScreen *screen = open(PreferenceScreenType::general);
  ASSERT_NE(screen, nullptr);
  auto *page = screen->findChild<GeneralPrefScreen *>();
  ASSERT_NE(page, nullptr);
  drainEvents();
  EXPECT_EQ(page->launchAtStartup(), false);
  page->setLaunchAtStartup(true);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(page->launchAtStartup(), false);

  auto prefs = container_->read(localPrefControllerProvider);
  page->toggleTab(TabType::mail);
  drainEvents();
  ASSERT_NE(prefs->current(), nullptr);
  EXPECT_FALSE(prefs->current()->prefDesktopTabValuesV2().contains(TabType::mail));
  EXPECT_EQ(tabNotifier().value(), TabType::home); // the hidden tab was shown
  page->toggleTab(TabType::mail);
  drainEvents();
  EXPECT_EQ(
      prefs->current()->prefDesktopTabValuesV2(),
      (QList<TabType>{TabType::home, TabType::task, TabType::mail, TabType::messages, TabType::calendar}));
  page->chooseTextSize(1.2);
  drainEvents();
  EXPECT_EQ(prefs->current()->textScaler, 1.2);
  QDir().mkpath(screenDir(QStringLiteral("settings")));
  EXPECT_TRUE(
      host_->grab().save(screenDir(QStringLiteral("settings")) + QStringLiteral("/general-light.png")));
}

TEST_F(SettingsWindowTest, SignedOutARowOfTheUsersOwnRecordSaysSoAndWritesNothing) {
  PreferenceScreen *screen = open(PreferenceScreenType::general);
  ASSERT_NE(screen, nullptr);
  // No account to leave or delete.
  EXPECT_FALSE(screen->findChild<ZarizoButton *>(QStringLiteral("general_sign_out"))->isVisible());
  EXPECT_FALSE(screen->findChild<ZarizoButton *>(QStringLiteral("general_delete_account"))->isVisible());
  const UserEntity before = container_->read(authControllerProvider)->state();
  updateUserField([](UserEntity &u) { u.taskDefaultDurationInMinutes = 45; },
                  QStringLiteral("default_task_duration"));
  drainEvents();
  EXPECT_EQ(container_->read(authControllerProvider)->state(), before);
  bool told = false;
  for (QLabel *l : host_->findChildren<QLabel *>())
    told = told || l->text().contains(QString::fromLatin1(kSignedInOnlyText));
  EXPECT_TRUE(told) << "the row says it needs an account";

  // Connecting an account would open the provider's sign-in: signed out it
  // only says so.
  int asked = 0;
  container_->read(calendarAccountIntegrationProvider)->integrate =
      [&asked](OAuthType) -> QCoro::Task<Result<OAuthEntity>> {
    ++asked;
    co_return Failure::empty(StackTrace::current(), QStringLiteral("cancelled"));
  };
  ASSERT_TRUE(screen->open(PreferenceScreenType::integration));
  drainEvents();
  auto *connect = screen->findChild<ZarizoButton *>(QStringLiteral("connect_google_calendar"));
  ASSERT_NE(connect, nullptr);
  connect->onTap();
  drainEvents();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(screen->findChild<IntegrationScreen *>()->connecting(0), std::nullopt);
}

// Signed out, the Mail page's rows of the user's own record (the content
// theme, the account colours, the signatures and their defaults) say they
// need sign-in before anything is chosen, and a click on one opens nothing.
TEST_F(SettingsWindowTest, SignedOutTheMailPagesOwnRecordRowsSayTheyNeedSignIn) {
  PreferenceScreen *screen = open(PreferenceScreenType::mail);
  ASSERT_NE(screen, nullptr);
  drainEvents();
  auto *page = screen->findChild<MailPrefScreen *>();
  ASSERT_NE(page, nullptr);
  const auto noted = [](const QWidget *w) {
    for (const QWidget *n : signInNotes(w))
      if (!n->isHidden() && showsSignInNote(n))
        return true;
    return !w->isHidden() && showsSignInNote(w);
  };
  const QList<QWidget *> rows = page->findChildren<QWidget *>(
      QRegularExpression(QStringLiteral("^(mailColorRow|row_default_signature_.+|row_mail_content_theme)$")));
  ASSERT_GE(rows.size(), 5) << "one theme row, a colour and a default per sample account";
  for (const QWidget *row : rows) {
    SCOPED_TRACE(row->objectName().toStdString());
    EXPECT_TRUE(noted(row)) << "the row does not say it needs sign-in";
    for (const PopupMenu *menu : row->findChildren<PopupMenu *>())
      EXPECT_FALSE(menu->isEnabled());
  }
  auto *chooser = page->findChild<PopupMenu *>(QStringLiteral("signature_chooser"));
  ASSERT_NE(chooser, nullptr);
  EXPECT_FALSE(chooser->isEnabled());
  EXPECT_EQ(signInNotes(page).size(), rows.size() + 1);

  const QList<PopupMenu *> colours =
      page->findChildren<PopupMenu *>(QRegularExpression(QStringLiteral("^mail_color_")));
  ASSERT_FALSE(colours.isEmpty());
  QTest::mouseClick(colours.front(), Qt::LeftButton, {}, colours.front()->rect().center());
  drainEvents();
  EXPECT_EQ(host_->findChild<MailColorPickerWidget *>(), nullptr) << "the colour list opened";
  QDir().mkpath(screenDir(QStringLiteral("settings")));
  EXPECT_TRUE(
      host_->grab().save(screenDir(QStringLiteral("settings")) + QStringLiteral("/mail-signed-out.png")));
}

// The darkest grey of what a widget draws: its text, or its filled part.
int darkestGrey(QWidget *w) {
  const QImage image = w->grab().toImage();
  int darkest = 255;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      darkest = std::min(darkest, qGray(image.pixel(x, y)));
  return darkest;
}

// Signed out, a control of a row that needs sign-in looks as a disabled
// one does (faded beside the same control that takes input), shows no
// hand under the pointer and takes no click.
TEST_F(SettingsWindowTest, SignedOutTheControlsThatNeedSignInLookOffLimits) {
  for (const PreferenceScreenType type : {PreferenceScreenType::home, PreferenceScreenType::mail}) {
    SCOPED_TRACE(PreferenceScreenTypeX::name(type).toStdString());
    PreferenceScreen *screen = open(type);
    ASSERT_NE(screen, nullptr);
    drainEvents();
    std::vector<PopupMenu *> menus;
    std::vector<SettingsSwitch *> switches;
    for (QWidget *note : signInNotes(screen)) {
      for (QWidget *row = note; row && row != screen; row = row->parentWidget()) {
        const QList<PopupMenu *> m = row->findChildren<PopupMenu *>();
        const QList<SettingsSwitch *> t = row->findChildren<SettingsSwitch *>();
        if (m.isEmpty() && t.isEmpty())
          continue;
        menus.insert(menus.end(), m.begin(), m.end());
        switches.insert(switches.end(), t.begin(), t.end());
        break;
      }
    }
    ASSERT_FALSE(menus.empty());
    if (type == PreferenceScreenType::home) {
      ASSERT_FALSE(switches.empty());
    }
    for (PopupMenu *menu : menus) {
      SCOPED_TRACE(menu->objectName().toStdString());
      PopupMenu *open = SettingsUi::dropDown(
          menu->drawnText(), [] { return new QWidget; }, host_.get(), QStringLiteral("takesInput"));
      open->resize(menu->size());
      EXPECT_GT(darkestGrey(menu), darkestGrey(open) + 40) << "looks as if it took input";
      delete open;
      const QPoint centre = menu->rect().center();
      // The widget under the pointer: the menu's face, or the menu itself.
      QWidget *under = menu->childAt(centre) ? menu->childAt(centre) : menu;
      while (under && under != menu && !under->testAttribute(Qt::WA_SetCursor))
        under = under->parentWidget();
      ASSERT_NE(under, nullptr);
      EXPECT_NE(under->cursor().shape(), Qt::PointingHandCursor);
      QTest::mouseClick(menu, Qt::LeftButton, {}, centre);
      drainEvents();
      EXPECT_EQ(host_->findChild<ContextMenu *>(), nullptr) << "a list opened";
    }
    for (SettingsSwitch *flip : switches) {
      SettingsSwitch open(flip->isChecked());
      EXPECT_GT(darkestGrey(flip), darkestGrey(&open) + 20) << "looks as if it took input";
      EXPECT_NE(flip->cursor().shape(), Qt::PointingHandCursor);
      const bool was = flip->isChecked();
      QTest::mouseClick(flip, Qt::LeftButton);
      drainEvents();
      EXPECT_EQ(flip->isChecked(), was);
    }
    QDir().mkpath(screenDir(QStringLiteral("settings")));
    host_->grab().save(screenDir(QStringLiteral("settings")) + QStringLiteral("/off-limits-") +
                       PreferenceScreenTypeX::name(type) + QStringLiteral(".png"));
    popup_->dismiss();
    drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainEvents();
  }
}

// Signed out, a secondary time zone would be kept for nobody and no second
// time column follows it: both Secondary Timezone rows say they need an
// account, and a click opens no zone list.
TEST_F(SettingsWindowTest, SignedOutTheSecondaryTimezoneRowsSayTheyNeedSignIn) {
  const struct {
    PreferenceScreenType page;
    const char *row;
  } cases[] = {
      {PreferenceScreenType::calendar, "row_secondary_timezone"},
      {PreferenceScreenType::home, "row_home_secondary_timezone"},
  };
  PreferenceScreen *screen = open(cases[0].page);
  ASSERT_NE(screen, nullptr);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.row);
    ASSERT_TRUE(screen->open(c.page));
    drainEvents();
    auto *row = screen->findChild<QWidget *>(QString::fromLatin1(c.row));
    ASSERT_NE(row, nullptr);
    bool noted = false;
    QList<QWidget *> notes = signInNotes(row);
    notes << row;
    for (const QWidget *n : notes)
      noted = noted || (!n->isHidden() && showsSignInNote(n));
    EXPECT_TRUE(noted) << "the row does not say it needs sign-in";
    auto *menu = row->findChild<PopupMenu *>();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rect().center());
    drainEvents();
    bool opened = false;
    for (QWidget *top : QApplication::topLevelWidgets())
      opened = opened || (top->isVisible() && top->findChild<TimezonePickerWidget *>());
    EXPECT_FALSE(opened) << "the zone list opened";
  }
}

// Every zone is read off the UI thread ahead of the picker's opening, once
// the pointer or the keys come to its button: not while the page is being
// made, whose first frames the reading would hold back.
TEST_F(SettingsWindowTest, TheZonesAreReadWhenTheTimezoneButtonIsNearedNotAsThePageIsMade) {
  const struct {
    PreferenceScreenType page;
    const char *button;
    std::function<void(PopupMenu *)> nearing;
  } cases[] = {
      {PreferenceScreenType::calendar, "secondary_timezone",
       [](PopupMenu *menu) { menu->handleEnter(menu->mapToGlobal(QPointF(menu->rect().center()))); }},
      {PreferenceScreenType::home, "home_secondary_timezone",
       [](PopupMenu *menu) {
         QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
         QApplication::sendEvent(menu, &in);
       }},
  };
  PreferenceScreen *screen = open(PreferenceScreenType::general);
  ASSERT_NE(screen, nullptr);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.button);
    clearTimezoneItemsCache();
    ASSERT_TRUE(screen->open(c.page));
    drainEvents();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(keptTimezoneItems(Clock::instance().now()), nullptr) << "read as the page was made";
    auto *menu = screen->findChild<PopupMenu *>(QString::fromLatin1(c.button));
    ASSERT_NE(menu, nullptr);
    c.nearing(menu);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_NE(keptTimezoneItems(Clock::instance().now()), nullptr) << "not read once the button was neared";
  }
}

// The chat page's channel groups are stops of the keyboard: Tab reaches a
// group, Space opens it with the keys kept on it, and its rows are stops too.
TEST_F(SettingsWindowTest, TheKeysReachAndOpenTheChatPagesChannelGroups) {
  PreferenceScreen *screen = open(PreferenceScreenType::chat);
  ASSERT_NE(screen, nullptr);
  drainEvents();
  popup_->window()->activateWindow();
  const auto focusedName = [] {
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
  };
  // Tab from the page list's Chat row until the keys reach a group.
  auto *row = screen->findChild<QWidget *>(QStringLiteral("chat"));
  ASSERT_NE(row, nullptr);
  row->setFocus(Qt::TabFocusReason);
  QStringList passed;
  for (int i = 0; i < 12 && !focusedName().startsWith(QLatin1String("shownGroup_")); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    drainEvents();
    passed << focusedName();
  }
  ASSERT_TRUE(focusedName().startsWith(QLatin1String("shownGroup_"))) << passed.join(u' ').toStdString();
  const QString name = focusedName();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return screen->findChild<QWidget *>(QStringLiteral("allChannels_shown")) != nullptr;
  })) << "Space did not open the group";
  EXPECT_EQ(focusedName(), name);
  // The group's rows are stops of their own.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  drainEvents();
  EXPECT_EQ(focusedName(), QStringLiteral("allChannels_shown"));
}

// A click on a tab row's title toggles its box, as the text of a desktop
// check box does; a press that leaves the row before its release does not.
TEST_F(SettingsWindowTest, AClickOnATabRowsTitleTogglesItsBox) {
  PreferenceScreen *screen = open(PreferenceScreenType::general);
  ASSERT_NE(screen, nullptr);
  drainEvents();
  auto prefs = container_->read(localPrefControllerProvider);
  const auto mailShown = [&] {
    return prefs->current() && prefs->current()->prefDesktopTabValuesV2().contains(TabType::mail);
  };
  const auto titleOfMail = [&]() -> QWidget * {
    auto *box = screen->findChild<QWidget *>(QStringLiteral("tab_check_mail"));
    return box ? box->parentWidget() : nullptr;
  };
  ASSERT_NE(titleOfMail(), nullptr);
  ASSERT_TRUE(mailShown());
  QWidget *row = titleOfMail();
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !mailShown(); })) << "the click on the title changed nothing";
  row = titleOfMail();
  ASSERT_NE(row, nullptr);
  QTest::mousePress(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
  QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() + 40));
  drainEvents();
  EXPECT_FALSE(mailShown());
  row = titleOfMail();
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
  EXPECT_TRUE(QTest::qWaitFor([&] { return mailShown(); }));
}

TEST_F(SettingsWindowTest, OnlyABetaBuildSwitchesTheDataStoreAndThenQuits) {
  int quits = 0;
  settingsServices().quitApplication = [&] { ++quits; };
  PreferencesStore &store = PreferencesStore::instance();
  store.setBool(QStringLiteral("useDebugDb"), false);
  for (bool beta : {false, true}) {
    Constants::isBetaBuild(beta);
    GeneralPrefScreen page(SettingsPageContext{});
    auto *button = page.findChild<ZarizoButton *>(QStringLiteral("general_data_store"));
    ASSERT_EQ(button != nullptr, beta);
    if (!button)
      continue;
    EXPECT_EQ(button->drawnText(),
              useDebugDb() ? QStringLiteral("Use Production DB") : QStringLiteral("Use Beta DB"));
    button->onTap();
    EXPECT_EQ(store.getBool(QStringLiteral("useDebugDb")), !useDebugDb());
    EXPECT_EQ(quits, 1);
  }
  Constants::isBetaBuild(false);
  store.setBool(QStringLiteral("useDebugDb"), false);
}

// The placeholder user stands in for a signed-in one: only its id differs.
UserEntity signedInUser(QList<UserTutorialType> done) {
  UserEntity user = fakeUser();
  user.id = QStringLiteral("user-1");
  user.userTutorialDoneList = std::move(done);
  return user;
}

// A drop-down opened by a click takes the keys at once, its highlight on the
// marked choice: on General the arrows go on from the Theme list's current
// choice (System, Light, Dark), stop at either end, and Return picks the
// highlighted one (the side bar beneath stays on General).
TEST_F(SettingsWindowTest, ADropDownOpenedByAClickTakesTheKeysAtOnce) {
  KeyRegistry::instance().install();
  host_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
  const struct {
    ThemeMode current;
    std::vector<Qt::Key> keys;
    ThemeMode chosen;
  } cases[] = {
      {ThemeMode::system, {Qt::Key_Down, Qt::Key_Return}, ThemeMode::light},
      {ThemeMode::system, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, ThemeMode::dark},
      {ThemeMode::light, {Qt::Key_Down, Qt::Key_Return}, ThemeMode::dark},
      {ThemeMode::light, {Qt::Key_Up, Qt::Key_Return}, ThemeMode::system},
      {ThemeMode::dark, {Qt::Key_Down, Qt::Key_Return}, ThemeMode::dark},
      {ThemeMode::dark, {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Return}, ThemeMode::light},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << int(c.current) << ", " << c.keys.size() << " keys");
    auto prefs = container_->read(localPrefControllerProvider);
    ASSERT_NE(prefs->current(), nullptr);
    LocalPrefEntity record = *prefs->current();
    record.themeMode = c.current;
    prefs->updateState(record);
    PreferenceScreen *screen = open(PreferenceScreenType::general);
    ASSERT_NE(screen, nullptr);
    drainEvents();
    auto *theme = screen->findChild<PopupMenu *>(QStringLiteral("general_theme"));
    ASSERT_NE(theme, nullptr);
    QTest::mouseClick(theme->button()->surface(), Qt::LeftButton);
    SelectionWidget *list = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (QWidget *top : QApplication::topLevelWidgets())
            for (SelectionWidget *w : top->findChildren<SelectionWidget *>())
              if (w->isVisible())
                list = w;
          return list != nullptr;
        },
        3000));
    QPointer<SelectionWidget> shown(list);
    for (const Qt::Key key : c.keys) {
      QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : host_.get();
      QTest::keyClick(to, key);
      drainEvents();
    }
    // Return closed the list, having chosen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const LocalPrefEntity *p = container_->read(localPrefControllerProvider)->current();
          return p && p->themeMode == c.chosen;
        },
        3000));
    EXPECT_EQ(shownPage(screen), QStringLiteral("general")) << "the arrows moved the side bar";
    popup_->dismiss();
    drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainEvents();
  }
}

// The visible list of choices open now, or null.
SelectionWidget *shownList() {
  for (QWidget *top : QApplication::topLevelWidgets())
    for (SelectionWidget *w : top->findChildren<SelectionWidget *>())
      if (w->isVisible())
        return w;
  return nullptr;
}

// Keys go to whatever holds the keyboard, as a person's keys do.
void press(QWidget *fallback, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : fallback;
  QTest::keyClick(to, key, modifiers);
  drainEvents();
}

// Tab until `target` holds the keyboard; false when a round of the window's
// controls never reaches it.
bool tabTo(QWidget *fallback, const QWidget *target) {
  for (int i = 0; i < 60 && QApplication::focusWidget() != target; ++i)
    press(fallback, Qt::Key_Tab);
  return QApplication::focusWidget() == target;
}

// How many pixels of the ring's colour lie on and just around a control, in
// the window as shown.
int ringPixels(QWidget *window, const QWidget *control) {
  const QRect around = QRect(control->mapTo(window, QPoint()), control->size()).adjusted(-3, -3, 3, 3);
  const QImage shot = window->grab(around).toImage();
  const QColor ring = ThemeContext::primary();
  int n = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) +
              std::abs(c.blue() - ring.blue()) <
          40)
        ++n;
    }
  return n;
}

// By the keyboard alone: Tab reaches the Theme drop-down, Space opens its
// list, Escape closes only the list and leaves the keys on the drop-down,
// which opens again and takes a choice; Escape with no list open closes
// the window.
TEST_F(SettingsWindowTest, EscapeClosesADropDownsListAndTheKeysStayOnTheDropDown) {
  KeyRegistry::instance().install();
  host_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
  auto prefs = container_->read(localPrefControllerProvider);
  ASSERT_NE(prefs->current(), nullptr);
  LocalPrefEntity record = *prefs->current();
  record.themeMode = ThemeMode::system;
  prefs->updateState(record);
  PreferenceScreen *screen = open(PreferenceScreenType::general);
  ASSERT_NE(screen, nullptr);
  auto *theme = screen->findChild<PopupMenu *>(QStringLiteral("general_theme"));
  ASSERT_NE(theme, nullptr);
  ASSERT_TRUE(tabTo(host_.get(), theme)) << "Tab never reaches the drop-down";

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    press(host_.get(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([] { return shownList() != nullptr; }, 3000));
    QPointer<SelectionWidget> list(shownList());
    press(host_.get(), Qt::Key_Down);
    press(host_.get(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list || !list->isVisible(); }, 3000));
    EXPECT_FALSE(popup_->isClosed()) << "one Escape closed the window with the list";
    EXPECT_EQ(QApplication::focusWidget(), theme) << "the keys did not come back to the drop-down";
    EXPECT_EQ(container_->read(localPrefControllerProvider)->current()->themeMode, ThemeMode::system);
  }
  // Opened again by the keys, Down and Return choose.
  press(host_.get(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([] { return shownList() != nullptr; }, 3000));
  press(host_.get(), Qt::Key_Down);
  press(host_.get(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const LocalPrefEntity *p = container_->read(localPrefControllerProvider)->current();
        return p && p->themeMode == ThemeMode::light;
      },
      3000));
  EXPECT_EQ(QApplication::focusWidget(), screen->findChild<PopupMenu *>(QStringLiteral("general_theme")));
  // Nothing open: Escape closes the window.
  press(host_.get(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !popup_ || popup_->isClosed(); }, 3000));
}

// Where the keyboard is shows as a ring in the theme's primary colour on the
// controls Tab reaches (the section list, the drop-downs, the switches, the
// buttons), in light and in dark; a click puts no ring anywhere.
TEST_F(SettingsWindowTest, TheControlTheKeyboardIsOnShowsARingAndAClickShowsNone) {
  host_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
  QDir().mkpath(screenDir(QStringLiteral("settings")));
  for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    SCOPED_TRACE(mode == ThemeMode::dark ? "dark" : "light");
    Utils::setThemeMode(mode);
    drainEvents();
    PreferenceScreen *screen = open(PreferenceScreenType::general);
    ASSERT_NE(screen, nullptr);
    for (const char *name : {"integration", "general_theme", "textSize0", "general_hide_unread",
                             "tab_check_task", "preferenceClose", "legal_terms"}) {
      SCOPED_TRACE(name);
      QWidget *control = screen->findChild<QWidget *>(QString::fromLatin1(name));
      ASSERT_NE(control, nullptr);
      const int rest = ringPixels(host_.get(), control);
      ASSERT_TRUE(tabTo(host_.get(), control)) << "Tab never reaches it";
      drainEvents();
      const int ringed = ringPixels(host_.get(), control);
      EXPECT_GT(ringed, rest + 20) << "no ring where the keyboard is";
      host_->grab().save(screenDir(QStringLiteral("settings")) +
                         QStringLiteral("/focus-ring-%1-%2.png")
                             .arg(QString::fromLatin1(name))
                             .arg(mode == ThemeMode::dark ? "dark" : "light"));
    }
    // A click on the switch Tab reached leaves the keys there and drops
    // the ring (two clicks: the page is made anew from each choice).
    const auto hideUnread = [&] {
      return screen->findChild<QWidget *>(QStringLiteral("general_hide_unread"));
    };
    ASSERT_TRUE(tabTo(host_.get(), hideUnread()));
    const int ringed = ringPixels(host_.get(), hideUnread());
    for (int i = 0; i < 2; ++i) {
      QTest::mouseClick(hideUnread(), Qt::LeftButton);
      drainEvents();
    }
    EXPECT_EQ(QApplication::focusWidget(), hideUnread());
    EXPECT_LT(ringPixels(host_.get(), hideUnread()), ringed - 20) << "a click left the ring on the switch";
    // The drop-down Tab reached, opened and chosen from with the mouse: the
    // keys come back to it, without a ring.
    auto *theme = screen->findChild<PopupMenu *>(QStringLiteral("general_theme"));
    ASSERT_TRUE(tabTo(host_.get(), theme));
    const int themeRinged = ringPixels(host_.get(), theme);
    QTest::mouseClick(theme->button()->surface(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return shownList() != nullptr; }, 3000));
    QPointer<SelectionWidget> list(shownList());
    ZarizoButton *current = nullptr;
    for (ZarizoButton *row : list->rowButtons())
      if (row->isSelected())
        current = row;
    ASSERT_NE(current, nullptr);
    QTest::mouseClick(current->surface(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list || !list->isVisible(); }, 3000));
    drainEvents();
    // The page may be made anew from the choice.
    theme = screen->findChild<PopupMenu *>(QStringLiteral("general_theme"));
    EXPECT_EQ(QApplication::focusWidget(), theme);
    EXPECT_LT(ringPixels(host_.get(), theme), themeRinged - 20) << "a click left the ring on the drop-down";
    popup_->dismiss();
    drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainEvents();
  }
  Utils::setThemeMode(ThemeMode::system);
  drainEvents();
}

// What holds the keyboard, for a failure's message.
QString describe(const QWidget *w) {
  if (!w)
    return QStringLiteral("nothing");
  return QStringLiteral("%1 '%2'%3")
      .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
           w->isVisible() ? QString() : QStringLiteral(" (hidden)"));
}

// Tab from the window's opening round all its stops: each stop is a control
// on screen that draws the ring (gone again once Tab moves on). On the page
// list the arrows change the page, and the ring and the keys go with the
// selected row; Return there acts on that row, not on another control.
TEST_F(SettingsWindowTest, EachTabStopIsAControlOnScreenThatShowsTheRing) {
  KeyRegistry::instance().install();
  host_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
  // Signed out the pages' controls are shut, signed in they are stops too.
  for (const bool signedIn : {false, true}) {
    SCOPED_TRACE(signedIn ? "signed in" : "signed out");
    if (signedIn)
      container_->read(authControllerProvider)->updateState(signedInUser({}));
    PreferenceScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    const QWidget *close = screen->findChild<QWidget *>(QStringLiteral("preferenceClose"));
    ASSERT_NE(close, nullptr);
    QPointer<QWidget> previous;
    int previousRinged = 0;
    QPointer<QWidget> onPage;
    for (int i = 0; i < 120; ++i) {
      press(host_.get(), Qt::Key_Tab);
      QWidget *focused = QApplication::focusWidget();
      SCOPED_TRACE(::testing::Message() << "stop " << i << ": " << describe(focused).toStdString());
      ASSERT_NE(focused, nullptr);
      ASSERT_TRUE(focused->isVisible() && screen->isAncestorOf(focused))
          << "a stop with no control on screen";
      if (previous && previous != focused && previous->isVisible()) {
        EXPECT_GT(previousRinged, ringPixels(host_.get(), previous) + 20)
            << "no ring on the stop before: " << describe(previous).toStdString();
      }
      previous = focused;
      previousRinged = ringPixels(host_.get(), focused);
      if (!onPage && qobject_cast<SettingsSwitch *>(focused))
        onPage = focused;
      if (i > 0 && focused == close)
        break;
    }
    EXPECT_EQ(QApplication::focusWidget(), close) << "Tab never came round to Close";
    EXPECT_EQ(onPage != nullptr, signedIn) << "a switch of the page as a stop";

    // Down opens the next page, from a switch of the page, from Close and from
    // the page list: the keys and the ring go to the page list's selected row.
    const auto selectedRow = [&]() -> QWidget * {
      const ListDetailEntry *item = screen->layout()->selectedItem();
      if (!item)
        return nullptr;
      for (QWidget *row : screen->layout()->list()->findChildren<QWidget *>(item->id))
        if (row->isVisible())
          return row;
      return nullptr;
    };
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      if (i == 0 && onPage) {
        ASSERT_TRUE(tabTo(host_.get(), onPage));
      }
      if (i == 1) {
        ASSERT_TRUE(tabTo(host_.get(), close));
      }
      const QString before = shownPage(screen);
      press(host_.get(), Qt::Key_Down);
      ASSERT_TRUE(QTest::qWaitFor([&] { return shownPage(screen) != before; }, 3000));
      drainEvents();
      QWidget *row = selectedRow();
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(QApplication::focusWidget(), row) << describe(QApplication::focusWidget()).toStdString();
      EXPECT_GT(ringPixels(host_.get(), row), 20) << "no ring on the selected row";
      EXPECT_LT(ringPixels(host_.get(), close), 20) << "a ring on Close";
      QDir().mkpath(screenDir(QStringLiteral("settings")));
      host_->grab().save(screenDir(QStringLiteral("settings")) +
                         QStringLiteral("/down-on-the-page-list-%1-%2.png")
                             .arg(signedIn ? "signed-in" : "signed-out")
                             .arg(i));
    }
    press(host_.get(), Qt::Key_Return);
    EXPECT_FALSE(popup_->isClosed()) << "Return on the page list closed the window";
    popup_->dismiss();
    drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainEvents();
  }
}

// Tab goes round the window in the order it shows: the page list's rows top
// to bottom, the page's controls, then Close and the legal links; Shift+Tab
// the other way. So from wherever the keys start: a click on a row, the
// last link, a walk back with Shift+Tab; signed out and signed in.
TEST_F(SettingsWindowTest, TabFollowsTheWindowsOrderFromWhereverTheKeysStart) {
  KeyRegistry::instance().install();
  host_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
  for (const bool signedIn : {false, true}) {
    SCOPED_TRACE(signedIn ? "signed in" : "signed out");
    if (signedIn)
      container_->read(authControllerProvider)->updateState(signedInUser({}));
    PreferenceScreen *screen = open(PreferenceScreenType::general);
    ASSERT_NE(screen, nullptr);
    drainEvents();
    const auto isStop = [](const QWidget *w) {
      return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisible();
    };
    // The order the window shows: the rows, the page's stops, Close and the
    // links. The rows are made anew when a click on one opens its page.
    QList<QWidget *> rows;
    QList<QWidget *> cycle;
    const auto readOrder = [&] {
      rows.clear();
      for (QWidget *w : screen->layout()->list()->findChildren<QWidget *>())
        if (w->property("zarizoPreferenceEntry").toBool() && isStop(w))
          rows << w;
      std::stable_sort(rows.begin(), rows.end(), [&](QWidget *a, QWidget *b) {
        return a->mapTo(screen, QPoint()).y() < b->mapTo(screen, QPoint()).y();
      });
      cycle = rows;
      QWidget *page = screen->layout()->detailsArea();
      int onPage = 0;
      for (QWidget *w = page->nextInFocusChain(); w != page; w = w->nextInFocusChain())
        if (page->isAncestorOf(w) && isStop(w)) {
          cycle << w;
          ++onPage;
        }
      EXPECT_GT(onPage, 0) << "the general page's theme is a stop";
      for (const char *name : {"preferenceClose", "legal_terms", "legal_privacy"})
        if (QWidget *w = screen->findChild<QWidget *>(QLatin1String(name)); w && isStop(w))
          cycle << w;
    };
    readOrder();
    ASSERT_GT(rows.size(), 3);
    ASSERT_EQ(cycle.last()->objectName(), QStringLiteral("legal_privacy"));

    const auto walk = [&](const char *from, bool forward, int expectedFirst) {
      SCOPED_TRACE(from);
      for (int i = 0; i < int(cycle.size()) + 2; ++i) {
        QWidget *before = QApplication::focusWidget();
        const int at = int(cycle.indexOf(before));
        press(host_.get(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        const int n = int(cycle.size());
        const int want = at < 0 ? expectedFirst : (at + (forward ? 1 : n - 1)) % n;
        ASSERT_EQ(QApplication::focusWidget(), cycle[want])
            << "from " << describe(before).toStdString() << " to "
            << describe(QApplication::focusWidget()).toStdString() << ", not "
            << describe(cycle[want]).toStdString();
      }
    };
    // After a click on the first row the keys go on from it, to the next.
    QTest::mouseClick(rows.front(), Qt::LeftButton, {}, rows.front()->rect().center());
    drainEvents();
    readOrder();
    ASSERT_EQ(cycle.last()->objectName(), QStringLiteral("legal_privacy"));
    if (!cycle.contains(QApplication::focusWidget()))
      walk("a click on a row", true, 1);
    else
      walk("a click on a row", true, int(cycle.indexOf(QApplication::focusWidget())) + 1);
    cycle.last()->setFocus(Qt::TabFocusReason);
    walk("the last link", true, 0);
    walk("walking back", false, 0);
    walk("and on again", true, 0);
    popup_->dismiss();
    drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainEvents();
  }
}

TEST_F(SettingsWindowTest, AFirstGoogleConnectionExplainsThePermissionScreenFirst) {
  std::vector<OAuthType> asked;
  container_->read(calendarAccountIntegrationProvider)->integrate =
      [&asked](OAuthType type) -> QCoro::Task<Result<OAuthEntity>> {
    asked.push_back(type);
    co_return Failure::empty(StackTrace::current(), QStringLiteral("cancelled"));
  };
  container_->read(authControllerProvider)
      ->updateState(signedInUser({UserTutorialType::desktopGmailPermission}));
  PreferenceScreen *screen = open(PreferenceScreenType::integration);
  ASSERT_NE(screen, nullptr);
  auto *page = screen->findChild<IntegrationScreen *>();
  ASSERT_NE(page, nullptr);
  // The mail tutorial is done: its providers connect at once.
  EXPECT_EQ(page->findChild<PopupMenu *>(QStringLiteral("connect_gmail")), nullptr);
  EXPECT_NE(page->findChild<ZarizoButton *>(QStringLiteral("connect_gmail")), nullptr);
  for (const char *name : {"connect_google_calendar", "connect_outlook_calendar"}) {
    auto *connect = page->findChild<PopupMenu *>(QString::fromLatin1(name));
    ASSERT_NE(connect, nullptr) << name;
    ContextMenu *menu = connect->showPopup();
    ASSERT_NE(menu, nullptr) << name;
    EXPECT_FALSE(menu->barrierDismissible()) << name;
    auto *card = menu->findChild<FeatureTutorialWidget *>();
    ASSERT_NE(card, nullptr) << name;
    EXPECT_EQ(card->type(), FeatureTutorialType::gcalPermission);
    EXPECT_EQ(card->width(), FeatureTutorialWidget::kWidth);
    authStateListenable().setValue(true);
    card->press();
    authStateListenable().setValue(false);
    drainEvents();
  }
  // Each card's button went on to its own provider's connection.
  EXPECT_EQ(asked, (std::vector<OAuthType>{OAuthType::google, OAuthType::microsoft}));
  EXPECT_EQ(page->connecting(0), std::nullopt);
}

TEST_F(SettingsWindowTest, TheFilterTutorialOpensByItselfAtTheAccountConnectedLast) {
  container_->read(authControllerProvider)->updateState(signedInUser({}));
  auto prefs = container_->read(localPrefControllerProvider);
  QList<OAuthEntity> mails;
  for (const char *email : {"ann@example.com", "bob@example.com"}) {
    OAuthEntity a;
    a.type = OAuthType::google;
    a.email = QString::fromLatin1(email);
    mails.push_back(a);
  }
  awaitTask(prefs->set({.mailOAuths = mails}));
  PreferenceScreen *screen = open(PreferenceScreenType::integration);
  ASSERT_NE(screen, nullptr);
  auto *page = screen->findChild<IntegrationScreen *>();
  ASSERT_NE(page, nullptr);
  const LocalPrefEntity *pref = prefs->current();
  ASSERT_TRUE(pref && pref->mailOAuths && pref->mailOAuths->size() >= 2);
  EXPECT_EQ(page->findChild<PopupMenu *>(QStringLiteral("inboxFilterTutorial")), nullptr);

  const QString newest = pref->mailOAuths->last().email;
  page->rememberConnected(1, newest);
  drainEvents();
  const QList<PopupMenu *> anchors = page->findChildren<PopupMenu *>(QStringLiteral("inboxFilterTutorial"));
  ASSERT_EQ(anchors.size(), 1);
  // Only on that account's row: the others keep their plain filter button.
  auto *row = anchors.front()->parentWidget();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(SettingsUi::rowLabel(row), newest);
  EXPECT_FALSE(page->findChildren<ZarizoButton *>(QStringLiteral("inboxFilter")).isEmpty());
  auto cards = [] {
    QList<FeatureTutorialWidget *> out;
    for (QWidget *w : QApplication::allWidgets())
      if (auto *card = qobject_cast<FeatureTutorialWidget *>(w); card && card->isVisible())
        out.push_back(card);
    return out;
  };
  ASSERT_EQ(cards().size(), 1);
  EXPECT_EQ(cards().front()->type(), FeatureTutorialType::inboxFilter);
  // A later redraw does not open a second card.
  page->rebuild();
  drainEvents();
  EXPECT_EQ(cards().size(), 1);
  QDir().mkpath(screenDir(QStringLiteral("settings")));
  EXPECT_TRUE(host_->grab().save(screenDir(QStringLiteral("settings")) +
                                 QStringLiteral("/integration-filter-tutorial.png")));
}

TEST_F(SettingsWindowTest, NotificationProviderHeadersShowTheirLogo) {
  PreferenceScreen *screen = open(PreferenceScreenType::notification);
  ASSERT_NE(screen, nullptr);
  drainEvents();
  QStringList logos;
  for (BrandLogoView *logo : screen->findChildren<BrandLogoView *>(QStringLiteral("providerLogo"))) {
    logos << logo->assetPath().section(QLatin1Char('/'), -1);
    EXPECT_EQ(logo->size(), QSize(18, 18));
    EXPECT_FALSE(BrandLogo::pixmap(logo->assetPath(), 18).isNull()) << logo->assetPath().toStdString();
  }
  // Calendars (Google, Outlook), mails (Gmail, Outlook), chats (Slack).
  EXPECT_EQ(logos, (QStringList{"logo_gcal.png", "logo_outlook.png", "logo_gmail.png", "logo_outlook.png",
                                "logo_slack.png"}));
}

// Every page as a person sees it, for review: both themes, two text sizes,
// the pointer over the page's first drop-down and over a row of the list.
TEST_F(SettingsWindowTest, EveryPageAtTwoTextSizesWithThePointerOverItsControls) {
  const QString dir = screenDir(QStringLiteral("settings/looks"));
  QDir().mkpath(dir);
  const double zoom = appZoomFactor();
  for (const double size : {1.0, 1.25})
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      setAppZoomFactor(size);
      Utils::setThemeMode(mode);
      drainEvents();
      PreferenceScreen *screen = open(PreferenceScreenType::general);
      ASSERT_NE(screen, nullptr);
      const QString look = QStringLiteral("%1-%2").arg(mode == ThemeMode::dark ? "dark" : "light").arg(size);
      for (PreferenceScreenType type : screen->listed()) {
        ASSERT_TRUE(screen->open(type));
        drainEvents();
        const QString name = PreferenceScreenTypeX::name(type);
        EXPECT_TRUE(host_->grab().save(dir + QStringLiteral("/%1-%2.png").arg(name, look)));
        PopupMenu *menu = nullptr;
        for (PopupMenu *m : screen->findChildren<PopupMenu *>())
          if (!menu && m->isVisible())
            menu = m;
        if (menu) {
          QTest::mouseMove(menu, menu->rect().center());
          drainEvents();
          host_->grab().save(dir + QStringLiteral("/%1-%2-hover-menu.png").arg(name, look));
        }
        auto *row = screen->findChild<ZarizoButton *>(QStringLiteral("chat"));
        if (!row)
          row = screen->findChild<ZarizoButton *>(QStringLiteral("pref_chat"));
        if (row) {
          QTest::mouseMove(row, row->rect().center());
          drainEvents();
          host_->grab().save(dir + QStringLiteral("/%1-%2-hover-list.png").arg(name, look));
        }
        QTest::mouseMove(host_.get(), QPoint(2, 2));
        drainEvents();
      }
      popup_->dismiss();
      drainEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      drainEvents();
    }
  setAppZoomFactor(zoom);
  Utils::setThemeMode(ThemeMode::light);
  drainEvents();
}

TEST_F(SettingsWindowTest, EveryPageInBothThemes) {
  QDir().mkpath(screenDir(QStringLiteral("settings")));
  auto prefs = container_->read(localPrefControllerProvider);
  for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    Utils::setThemeMode(mode);
    drainEvents();
    PreferenceScreen *screen = open(PreferenceScreenType::general);
    ASSERT_NE(screen, nullptr);
    const QString look = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
    for (PreferenceScreenType type : screen->listed()) {
      ASSERT_TRUE(screen->open(type));
      drainEvents();
      EXPECT_EQ(shownPage(screen), PreferenceScreenTypeX::name(type));
      EXPECT_TRUE(host_->grab().save(screenDir(QStringLiteral("settings")) + QStringLiteral("/") +
                                     PreferenceScreenTypeX::name(type) + QLatin1Char('-') + look +
                                     QStringLiteral(".png")));
    }
    popup_->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainEvents();
  }
  Utils::setThemeMode(ThemeMode::system);
}

TEST(TimezonePicker, AKeystrokeShowsTheNewZonesInTheRowsAlreadyMade) {
  ThemeContext::install();
  TimezonePickerWidget picker(QStringLiteral("Asia/Tokyo"), [](const std::optional<QString> &) {});
  picker.resize(180, 400);
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !picker.allTimezones().empty(); }));
  VirtualListView *list = picker.list();
  ASSERT_GT(list->builtRowCount(), 5);
  std::set<QWidget *> made;
  for (int i = 0; i < list->builtRowCount(); ++i) {
    made.insert(list->rowWidget(i));
    EXPECT_TRUE(list->rowWidget(i)->isVisible()) << i;
  }
  QDir().mkpath(screenDir(QStringLiteral("settings")));
  EXPECT_TRUE(picker.grab().save(screenDir(QStringLiteral("settings")) +
                                 QStringLiteral("/timezone-picker-opened.png")));
  for (const char *query : {"europe", "tokyo", "no such place", "", "gmt+9"}) {
    picker.setQuery(QString::fromLatin1(query));
    const int built = list->builtRowCount();
    ASSERT_EQ(built, std::min<int>(picker.itemCount(), int(made.size()))) << query;
    for (int i = 0; i < built; ++i) {
      auto *row = qobject_cast<ZarizoButton *>(list->rowWidget(i));
      ASSERT_TRUE(row && made.count(row)) << query << " row " << i << " is a new widget";
      EXPECT_TRUE(row->isVisible()) << query;
      // The texts take the row across (they paint nothing at no width).
      ASSERT_NE(row->content(), nullptr);
      EXPECT_GT(row->content()->width(), 100) << query;
      const QString zone =
          i == 0 ? QStringLiteral("None") : picker.filteredTimezones()[std::size_t(i - 1)].zoneName;
      EXPECT_EQ(row->accessibleName(), zone) << query;
      EXPECT_EQ(row->isSelected(), zone == QLatin1String("Asia/Tokyo")) << query;
    }
    // The rows left over are out of sight.
    int shown = 0;
    for (QWidget *row : made)
      shown += row->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, built) << query;
  }
  QDir().mkpath(screenDir(QStringLiteral("settings")));
  EXPECT_TRUE(
      picker.grab().save(screenDir(QStringLiteral("settings")) + QStringLiteral("/timezone-picker.png")));
}

// The zone list opens for typing: its search has the keys as it shows.
TEST(TimezonePicker, TheSearchTakesTheKeysAsThePickerShows) {
  ThemeContext::install();
  QWidget window;
  window.resize(300, 500);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto *picker = new TimezonePickerWidget(
      std::nullopt, [](const std::optional<QString> &) {}, &window);
  picker->resize(180, 400);
  picker->show();
  QLineEdit *field = picker->searchBar()->field();
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 3000));
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Tokyo"));
  EXPECT_EQ(field->text(), QStringLiteral("Tokyo"));
}

TEST(TimezonePicker, ChoosingReportsTheZoneAndNoneReportsNothing) {
  ThemeContext::install();
  std::vector<std::optional<QString>> chosen;
  TimezonePickerWidget picker(QStringLiteral("Asia/Tokyo"),
                              [&](const std::optional<QString> &z) { chosen.push_back(z); });
  picker.resize(180, 400);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !picker.allTimezones().empty(); }));
  picker.setQuery(QStringLiteral("tokyo"));
  ASSERT_EQ(picker.itemCount(), 2);
  picker.choose(1);
  picker.choose(0);
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0], QStringLiteral("Asia/Tokyo"));
  EXPECT_FALSE(chosen[1]);
  picker.setQuery(QStringLiteral("no such place"));
  EXPECT_EQ(picker.itemCount(), 1); // "None" alone
}

TEST(TimezonePicker, OpenedBeforeTheZonesAreReadItListsThemWhenTheyComeUnderTheTypedQuery) {
  ThemeContext::install();
  clearTimezoneItemsCache();
  std::vector<std::optional<QString>> chosen;
  TimezonePickerWidget picker(QStringLiteral("Asia/Tokyo"),
                              [&](const std::optional<QString> &z) { chosen.push_back(z); });
  picker.resize(180, 400);
  picker.show();
  // The zones come through the event loop, so none is listed yet.
  EXPECT_TRUE(picker.allTimezones().empty());
  EXPECT_EQ(picker.itemCount(), 1);
  picker.setQuery(QStringLiteral("tokyo"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return picker.itemCount() == 2; }));
  EXPECT_EQ(picker.allTimezones(), *timezoneItemsInForceAt(Clock::instance().now()));
  EXPECT_EQ(picker.filteredTimezones().front().zoneName, QStringLiteral("Asia/Tokyo"));
  picker.choose(1);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], QStringLiteral("Asia/Tokyo"));
  // A picker opened while the zones are kept lists them at once.
  TimezonePickerWidget again(std::nullopt, [](const std::optional<QString> &) {});
  EXPECT_EQ(again.allTimezones(), picker.allTimezones());
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// Takes the links the application hands to the browser.
class BrowserCatcher : public QObject {
  Q_OBJECT
public:
  QList<QUrl> opened;
public Q_SLOTS:
  void open(const QUrl &url) { opened.push_back(url); }
};

TEST(UrlViewerPage, ShowsTheSitesPageWholeAndSendsOtherLinksToTheBrowser) {
  ThemeContext::install();
  FakeHttpServer site;
  const QByteArray page = R"(<html><body style="margin:0">
      <div style="height:1200px">Privacy</div>
      <a id="away" href="https://elsewhere.invalid/x">away</a>
      <a id="home" href="/terms">terms</a></body></html>)";
  const auto html = [](QByteArray body) {
    FakeResponse r;
    r.body = std::move(body);
    r.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    return r;
  };
  site.route("GET", QStringLiteral("/privacy"), html(page));
  site.route("GET", QStringLiteral("/terms"), html("<html><body>Terms</body></html>"));
  BrowserCatcher browser;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");

  QWidget host;
  host.resize(420, 600);
  auto *viewer = new UrlViewer(site.url(QStringLiteral("/privacy")), 400, &host);
  host.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->isLoading(); }, 15000));
  // As tall as the page, plus its margin; it never scrolls by itself.
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->contentHeight() >= 1200 + 30; }, 5000));
  auto *view = viewer->findChild<QWebEngineView *>();
  ASSERT_NE(view, nullptr);
  const QWebEngineSettings *settings = view->page()->settings();
  EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
  EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::AllowRunningInsecureContent));
  EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
  EXPECT_TRUE(view->page()->profile()->isOffTheRecord());

  // A link away from the site goes to the browser; the page stays.
  view->page()->runJavaScript(QStringLiteral("document.getElementById('away').click()"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.opened.isEmpty(); }, 5000));
  EXPECT_EQ(browser.opened.front(), QUrl(QStringLiteral("https://elsewhere.invalid/x")));
  EXPECT_EQ(view->url().path(), QStringLiteral("/privacy"));
  // One of the site's own pages opens in place.
  view->page()->runJavaScript(QStringLiteral("document.getElementById('home').click()"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->url().path() == QLatin1String("/terms"); }, 5000));
  EXPECT_EQ(browser.opened.size(), 1);
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

TEST(UrlViewerHeight, GrowsToThePageAndNeverShrinks) {
  // Plain http away from this machine: nothing is loaded, only the
  // measuring rule runs.
  UrlViewer viewer(QUrl(QStringLiteral("http://example.invalid/none")), 400);
  EXPECT_EQ(viewer.contentHeight(), 0);
  viewer.applyMeasuredHeight(3000);
  EXPECT_EQ(viewer.height(), 3030);
  viewer.applyMeasuredHeight(100);
  viewer.applyMeasuredHeight(std::nan(""));
  EXPECT_EQ(viewer.contentHeight(), 3030);
}

} // namespace
} // namespace zarizo::test

#include "settings_window_test.moc"
