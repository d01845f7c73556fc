#include "shell/settings/user_pref_screens.h"

#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/calendar/application/calendar_list_controller.h"
#include "features/common/task_domain/task_types.h"
#include "features/common/utils/format_utils.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/presentation/widgets/task_color_picker_widget.h"
#include "platform/async/clock.h"
#include "shell/settings/settings_access.h"
#include "shell/settings/user_pref_rows.h"

#include <QVBoxLayout>

namespace zarizo {

namespace {

bool hasCalendarAccount() {
  const LocalPrefEntity *p = settings::pref();
  return p && p->calendarOAuths && !p->calendarOAuths->isEmpty();
}

QWidget *durationChoiceRow(const QString &label, const QString &key, int current,
                           std::function<void(const int &)> onSelect, QWidget *body) {
  return SettingsUi::choiceRow<int>(
      label, key, std::vector<int>(std::begin(kDurationChoices), std::end(kDurationChoices)), current,
      [](const int &m) { return Utils::getTimeString(m); }, std::move(onSelect), body);
}

QWidget *userSwitchRow(const QString &label, const QString &key, bool on, std::function<void(bool)> onToggle,
                       QWidget *body) {
  auto *sw = new SettingsSwitch(on, body);
  sw->setObjectName(key);
  QObject::connect(sw, &QAbstractButton::toggled, sw, [onToggle](bool v) { onToggle(v); });
  return SettingsUi::userRecordRow(SettingsUi::row(label, sw, body, QStringLiteral("row_") + key));
}

Json optionProperty(const QString &title) {
  return Json{{"option", title.toStdString()}};
}

} // namespace

UserPrefPage::UserPrefPage(const QString &title, SettingsPageContext context, QWidget *parent)
    : SettingsPage(title, std::move(context), parent) {}

UserPrefPage::~UserPrefPage() {
  alive_.reset();
}

void UserPrefPage::queueRebuild() {
  std::weak_ptr<int> alive = alive_;
  if (rebuildQueued_)
    return;
  rebuildQueued_ = true;
  Clock::instance().startTimer(0, this, [this, alive] {
    if (alive.expired())
      return;
    rebuildQueued_ = false;
    rebuild();
  });
}

void UserPrefPage::start() {
  // Changes arrive in bursts (a save publishes twice); one redraw per turn.
  std::weak_ptr<int> alive = alive_;
  auto queue = [this, alive] {
    if (!alive.expired())
      queueRebuild();
  };
  if (ProviderContainer *c = currentContainer()) {
    subscriptions_.push_back(
        c->listen(authControllerProvider, [queue](const UserEntity &a, const UserEntity &b) {
          if (!(a == b))
            queue();
        }));
    subscriptions_.push_back(
        c->listen(localPrefControllerProvider, [queue](const AsyncValue<LocalPrefEntity> &,
                                                       const AsyncValue<LocalPrefEntity> &) { queue(); }));
    subscriptions_.push_back(
        c->listen(calendarListControllerProvider,
                  [queue](const CalendarListState &, const CalendarListState &) { queue(); }));
  }
  ThemeContext::onChanged(this, [queue] { queue(); });
  rebuild();
}

void UserPrefPage::rebuild() {
  const SettingsUi::KeysKept keys(this);
  aboutToRebuild();
  // The rows go straight into the scrolled column, one level nearer the
  // page than a body of their own would put every widget in them; what
  // the last build made goes first, its closing blank with it.
  QVBoxLayout *col = column();
  QWidget *body = col->parentWidget();
  while (QLayoutItem *item = col->takeAt(0))
    delete item;
  for (QWidget *made : body->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    delete made;
  build(col, body);
  finishColumn();
  // Made under a column on screen, a row shows only when told; under one
  // not shown yet it shows with the page, laid out once, at its size.
  if (body->isVisible())
    for (int i = 0; i < col->count(); ++i)
      if (QWidget *row = col->itemAt(i)->widget(); row && !row->testAttribute(Qt::WA_WState_ExplicitShowHide))
        row->show();
}

HomePrefScreen::HomePrefScreen(SettingsPageContext context, QWidget *parent)
    : UserPrefPage(QStringLiteral("Home"), std::move(context), parent) {
  setObjectName(QStringLiteral("HomePrefScreen"));
  start();
}

void HomePrefScreen::build(QVBoxLayout *col, QWidget *body) {
  const UserEntity user = currentUserRecord();
  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Task Preference"), body));

  const QString colorHex = user.userTaskColorHex();
  const QColor color(colorHex);
  col->addWidget(SettingsUi::userRecordRow(SettingsUi::row(
      QStringLiteral("Default task color"),
      SettingsUi::dropDown(
          Utils::getColorString(colorHex),
          [color] {
            return new TaskColorPickerWidget(color, [](const QColor &chosen) {
              const QString hex = QStringLiteral("#%1").arg(chosen.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
              updateUserField([hex](UserEntity &u) { u.taskColorHex = hex; });
            });
          },
          body, QStringLiteral("home_pref_default_task_color"), color, 180),
      body, QStringLiteral("row_home_pref_default_task_color"))));

  col->addWidget(durationChoiceRow(
      QStringLiteral("Default task duration"), QStringLiteral("home_pref_default_task_duration"),
      user.taskDefaultDurationInMinutes.value_or(60),
      [](const int &m) {
        updateUserField([m](UserEntity &u) { u.taskDefaultDurationInMinutes = m; },
                        QStringLiteral("default_task_duration"), Json{{"duration", m}});
      },
      body));

  const auto actions = std::vector<InboxCalendarActionType>(allInboxCalendarActionTypes.begin(),
                                                            allInboxCalendarActionTypes.end());
  auto actionTitle = [](const InboxCalendarActionType &t) { return InboxCalendarActionTypeX::getTitle(t); };
  col->addWidget(SettingsUi::choiceRow<InboxCalendarActionType>(
      QStringLiteral("Double click action"), QStringLiteral("home_pref_double_click_action"), actions,
      user.inboxCalendarDoubleClickActionType.value_or(InboxCalendarActionType::calendar), actionTitle,
      [actionTitle](const InboxCalendarActionType &t) {
        updateUserField([t](UserEntity &u) { u.inboxCalendarDoubleClickActionType = t; },
                        QStringLiteral("double_click_action"), optionProperty(actionTitle(t)));
      },
      body));
  col->addWidget(SettingsUi::choiceRow<InboxCalendarActionType>(
      QStringLiteral("Drag action"), QStringLiteral("home_pref_drag_action"), actions,
      user.inboxCalendarDragActionType.value_or(InboxCalendarActionType::calendar), actionTitle,
      [actionTitle](const InboxCalendarActionType &t) {
        updateUserField([t](UserEntity &u) { u.inboxCalendarDragActionType = t; },
                        QStringLiteral("drag_action"), optionProperty(actionTitle(t)));
      },
      body));

  using R = TaskReminderOptionType;
  auto timed = [](const R &r) { return TaskReminderOptionTypeX::getSelectionOptionTitle(r, false); };
  auto allDay = [](const R &r) { return TaskReminderOptionTypeX::getSelectionOptionTitle(r, true); };
  col->addWidget(SettingsUi::choiceRow<R>(
      QStringLiteral("Default task reminder"), QStringLiteral("home_pref_default_task_reminder"),
      {R::none, R::atTheStart, R::fiveMinutesBefore, R::tenMinutesBefore, R::thirtyMinutesBefore,
       R::hourBefore, R::dayBefore},
      user.defaultTaskReminderType.value_or(R::none), timed,
      [timed](const R &r) {
        updateUserField([r](UserEntity &u) { u.defaultTaskReminderType = r; },
                        QStringLiteral("default_task_reminder"), optionProperty(timed(r)));
      },
      body));
  col->addWidget(SettingsUi::choiceRow<R>(
      QStringLiteral("Default all-day task reminder"),
      QStringLiteral("home_pref_default_all_day_task_reminder"),
      {R::none, R::nineHoursAfter, R::fifteenHoursBefore},
      user.defaultAllDayTaskReminderType.value_or(R::none), allDay,
      [allDay](const R &r) {
        updateUserField([r](UserEntity &u) { u.defaultAllDayTaskReminderType = r; },
                        QStringLiteral("default_all_day_task_reminder"), optionProperty(allDay(r)));
      },
      body));

  using C = CompletedTaskOptionType;
  auto completedTitle = [](const C &c) { return CompletedTaskOptionTypeX::getTitle(c); };
  col->addWidget(SettingsUi::choiceRow<C>(
      QStringLiteral("Completed tasks"), QStringLiteral("home_pref_completed_tasks"),
      std::vector<C>(allCompletedTaskOptionTypes.begin(), allCompletedTaskOptionTypes.end()),
      user.completedTaskOptionType.value_or(C::show), completedTitle,
      [completedTitle](const C &c) {
        updateUserField([c](UserEntity &u) { u.completedTaskOptionType = c; },
                        QStringLiteral("completed_tasks"), optionProperty(completedTitle(c)));
      },
      body));
  col->addWidget(userSwitchRow(
      QStringLiteral("Task completion sound"), QStringLiteral("home_pref_task_completion_sound"),
      user.taskCompletionSound.value_or(true),
      [](bool on) {
        updateUserField([on](UserEntity &u) { u.taskCompletionSound = on; },
                        QStringLiteral("task_completion_sound"), Json{{"value", on}});
      },
      body));

  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Home Calendar"), body));
  col->addWidget(SettingsUi::choiceRow<int>(
      QStringLiteral("Week view start day"), QStringLiteral("calendar_pref_week_title"), {0, 7, 1},
      user.homeCalendarWeekViewStartWeekday.value_or(0), [](const int &d) { return weekStartTitle(d); },
      [](const int &d) {
        updateUserField([d](UserEntity &u) { u.homeCalendarWeekViewStartWeekday = d; },
                        QStringLiteral("home_week_view_start_day"), optionProperty(weekStartTitle(d)));
      },
      body));
  if (hasCalendarAccount()) {
    col->addWidget(SettingsUi::defaultCalendarRow(
        QStringLiteral("calendar_pref_default"), user.userHomeCalendarDefaultCalendarId(),
        [](const QString &id) {
          updateUserField([id](UserEntity &u) { u.homeCalendarDefaultCalendarId = id; });
        },
        body));
    col->addWidget(durationChoiceRow(
        QStringLiteral("Default event duration"), QStringLiteral("calendar_pref_duration"),
        user.homeCalendarDefaultDurationInMinutes.value_or(60),
        [](const int &m) {
          updateUserField([m](UserEntity &u) { u.homeCalendarDefaultDurationInMinutes = m; },
                          QStringLiteral("home_default_task_duration"), Json{{"duration", m}});
        },
        body));
    col->addWidget(userSwitchRow(
        QStringLiteral("Include Conference link by default"),
        QStringLiteral("calendar_pref_include_conference_link"),
        user.includeConferenceLinkOnHomeTab.value_or(false),
        [](bool on) { updateUserField([on](UserEntity &u) { u.includeConferenceLinkOnHomeTab = on; }); },
        body));
    col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Timezone"), body));
    const LocalPrefEntity *pref = settings::pref();
    col->addWidget(SettingsUi::secondaryTimezoneRow(
        QStringLiteral("home_secondary_timezone"), pref ? pref->homeSecondaryTimezone : std::nullopt,
        [](const std::optional<QString> &zone) {
          if (zone)
            settings::setPref({.homeSecondaryTimezone = *zone});
          else
            settings::setPref({}, {.removeHomeSecondaryTimezone = true});
        },
        body));
  }
  col->addWidget(SettingsUi::eventRemindersNote(body));
}

CalendarPrefScreen::CalendarPrefScreen(SettingsPageContext context, QWidget *parent)
    : UserPrefPage(QStringLiteral("Calendar"), std::move(context), parent) {
  setObjectName(QStringLiteral("CalendarPrefScreen"));
  start();
}

void CalendarPrefScreen::build(QVBoxLayout *col, QWidget *body) {
  const UserEntity user = currentUserRecord();
  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Calendar"), body));
  col->addWidget(SettingsUi::choiceRow<int>(
      QStringLiteral("Start week on"), QStringLiteral("calendar_pref_start_week"), {7, 1},
      user.firstDayOfWeek.value_or(7), [](const int &d) { return firstDayTitle(d); },
      [](const int &d) {
        updateUserField([d](UserEntity &u) { u.firstDayOfWeek = d; }, QStringLiteral("start_week_on"),
                        optionProperty(firstDayTitle(d)));
      },
      body));
  col->addWidget(SettingsUi::choiceRow<int>(
      QStringLiteral("Week view start day"), QStringLiteral("calendar_pref_week_title"), {0, 7, 1},
      user.weekViewStartWeekday.value_or(0), [](const int &d) { return weekStartTitle(d); },
      [](const int &d) {
        updateUserField([d](UserEntity &u) { u.weekViewStartWeekday = d; },
                        QStringLiteral("week_view_start_day"), optionProperty(weekStartTitle(d)));
      },
      body));
  col->addWidget(SettingsUi::defaultCalendarRow(
      QStringLiteral("calendar_pref_default"), user.userDefaultCalendarId(),
      [](const QString &id) { updateUserField([id](UserEntity &u) { u.defaultCalendarId = id; }); }, body));
  col->addWidget(durationChoiceRow(
      QStringLiteral("Default event duration"), QStringLiteral("calendar_pref_duration"),
      user.defaultDurationInMinutes.value_or(60),
      [](const int &m) { updateUserField([m](UserEntity &u) { u.defaultDurationInMinutes = m; }); }, body));
  col->addWidget(userSwitchRow(
      QStringLiteral("Include Conference link by default"),
      QStringLiteral("calendar_pref_include_conference_link"),
      user.includeConferenceLinkOnCalendarTab.value_or(false),
      [](bool on) { updateUserField([on](UserEntity &u) { u.includeConferenceLinkOnCalendarTab = on; }); },
      body));
  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Timezone"), body));
  const LocalPrefEntity *pref = settings::pref();
  col->addWidget(SettingsUi::secondaryTimezoneRow(
      QStringLiteral("secondary_timezone"), pref ? pref->secondaryTimezone : std::nullopt,
      [](const std::optional<QString> &zone) {
        if (zone)
          settings::setPref({.secondaryTimezone = *zone});
        else
          settings::setPref({}, {.removeSecondaryTimezone = true});
      },
      body));
  col->addWidget(SettingsUi::eventRemindersNote(body));
}

} // namespace zarizo

#include "moc_user_pref_screens.cpp"
