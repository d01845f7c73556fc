#include "shell/settings/user_pref_rows.h"
#include "components/controls/rounded_fill/rounded_fill.h"

#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/calendar/application/calendar_list_controller.h"
#include "features/common/analytics/log_event.h"
#include "features/common/utils/external_launch.h"
#include "features/common/utils/format_utils.h"
#include "features/common/utils/toast_service.h"
#include "platform/async/clock.h"
#include "shell/settings/settings_model.h"
#include "shell/settings/timezone_picker_widget.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

namespace zarizo {

UserEntity currentUserRecord() {
  ProviderContainer *c = currentContainer();
  auto auth = c ? c->readIfExists(authControllerProvider) : nullptr;
  return auth ? auth->state() : UserEntity();
}

void updateUserField(const std::function<void(UserEntity &)> &change, const QString &event,
                     const Json &properties) {
  ProviderContainer *c = currentContainer();
  auto auth = c ? c->readIfExists(authControllerProvider) : nullptr;
  // Signed out, the sample user's record is not anyone's: the row says so
  // and nothing is written.
  if (auth && !auth->state().isSignedIn()) {
    Utils::showToast(ToastModel::text(QString::fromLatin1(kSignedInOnlyText)));
    return;
  }
  if (!event.isEmpty())
    logAnalyticsEvent(event, properties);
  if (!auth)
    return;
  UserEntity user = auth->state();
  change(user);
  [](std::shared_ptr<AuthController> a, UserEntity u) -> QCoro::Task<void> {
    co_await a->updateUser(std::move(u));
  }(auth, std::move(user));
}

namespace {
QLabel *signedInOnlyNote(QWidget *parent) {
  auto *note = SettingsUi::label(QString::fromLatin1(kSignedInOnlyText), ThemeContext::bodySmall(),
                                 ThemeContext::outlineVariant(), parent);
  note->setObjectName(QStringLiteral("signedInOnlyNote"));
  note->setWordWrap(true);
  return note;
}

// The control takes no input and looks it: a drop-down's face is dimmed as
// a disabled button's is, and the pointer over it is no hand.
void refuseInput(QWidget *control) {
  control->setEnabled(false);
  control->setToolTip(QString::fromLatin1(kSignedInOnlyText));
  if (auto *menu = qobject_cast<PopupMenu *>(control); menu && menu->button()) {
    menu->button()->setCursorShape(Qt::ArrowCursor);
    menu->button()->setButtonEnabled(false);
  }
  if (auto *button = qobject_cast<QAbstractButton *>(control))
    button->setCursor(Qt::ArrowCursor);
}
} // namespace

QWidget *SettingsUi::userRecordRow(QWidget *row) {
  if (!row || currentUserRecord().isSignedIn())
    return row;
  for (PopupMenu *menu : row->findChildren<PopupMenu *>())
    refuseInput(menu);
  for (QAbstractButton *button : row->findChildren<QAbstractButton *>())
    refuseInput(button);
  // The label keeps its place; the note goes under it, drawn by the row
  // itself where it draws its label: a label of its own would be one more
  // widget to style, lay out and paint in every such row.
  if (auto *labelled = dynamic_cast<SettingsRow *>(row);
      labelled && labelled->setNote(QString::fromLatin1(kSignedInOnlyText), ThemeContext::bodySmall(),
                                    ThemeContext::outlineVariant()))
    return row;
  auto *line = qobject_cast<QBoxLayout *>(row->layout());
  QWidget *label = line && line->count() > 0 ? line->itemAt(0)->widget() : nullptr;
  if (!label)
    return row;
  auto *column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  line->removeWidget(label);
  column->addWidget(label);
  column->addWidget(signedInOnlyNote(row));
  line->insertLayout(0, column, 1);
  return row;
}

QWidget *SettingsUi::userRecordNote(QWidget *control, QWidget *parent) {
  if (currentUserRecord().isSignedIn())
    return nullptr;
  refuseInput(control);
  return signedInOnlyNote(parent);
}

QString firstDayTitle(int weekday) {
  if (weekday == 7)
    return QStringLiteral("Sunday");
  if (weekday == 1)
    return QStringLiteral("Monday");
  return QString();
}

QString weekStartTitle(int weekday) {
  if (weekday == 0)
    return QStringLiteral("Today");
  return firstDayTitle(weekday);
}

std::vector<CalendarEntity> defaultCalendarChoices(const CalendarListMap &calendars) {
  std::vector<CalendarEntity> out;
  QSet<QString> seen;
  for (const QList<CalendarEntity> &list : calendars)
    for (const CalendarEntity &cal : list) {
      if (cal.modifiable == false)
        continue;
      const QString id = CalendarEntityX::uniqueId(cal);
      if (seen.contains(id))
        continue;
      seen.insert(id);
      out.push_back(cal);
    }
  return out;
}

std::optional<CalendarEntity> findCalendar(const CalendarListMap &calendars,
                                           const std::optional<QString> &uniqueId) {
  if (!uniqueId || uniqueId->isEmpty())
    return std::nullopt;
  for (const QList<CalendarEntity> &list : calendars)
    for (const CalendarEntity &cal : list)
      if (CalendarEntityX::uniqueId(cal) == *uniqueId)
        return cal;
  return std::nullopt;
}

CalendarListMap currentCalendarLists() {
  ProviderContainer *c = currentContainer();
  auto lists = c ? c->readIfExists(calendarListControllerProvider) : nullptr;
  if (!lists)
    return {};
  const CalendarListMap *value = lists->state().valueOrNull();
  return value ? *value : CalendarListMap();
}

QList<CalendarEntity> calendarsInListOrder(const QString &email, QList<CalendarEntity> calendars) {
  auto rank = [&email](const CalendarEntity &c) {
    if (c.id == email)
      return 0;
    if (c.owned.value_or(false))
      return 1;
    if (c.modifiable.value_or(false))
      return 2;
    return 3;
  };
  std::stable_sort(calendars.begin(), calendars.end(), [&](const CalendarEntity &a, const CalendarEntity &b) {
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
      return ra < rb;
    return a.name < b.name;
  });
  return calendars;
}

std::pair<QStringList, bool> toggledTaskColor(const QStringList &hidden, const QString &hex,
                                              const QStringList &allColors) {
  QStringList next = hidden;
  if (next.contains(hex))
    next.removeAll(hex);
  else
    next.append(hex);
  next.removeDuplicates();
  const QSet<QString> hiddenSet(next.begin(), next.end());
  const QSet<QString> allSet(allColors.begin(), allColors.end());
  return {next, hiddenSet != allSet};
}

QStringList toggledCalendar(QStringList excluded, const QString &uniqueId) {
  const int at = excluded.indexOf(uniqueId);
  if (at >= 0)
    excluded.removeAt(at);
  else
    excluded.append(uniqueId);
  return excluded;
}

QStringList withAccountShown(const QStringList &excluded, const QList<CalendarEntity> &calendars) {
  QStringList next = excluded;
  for (const CalendarEntity &c : calendars)
    next.removeAll(CalendarEntityX::uniqueId(c));
  return next;
}

QStringList withAccountHidden(const QStringList &excluded, const QList<CalendarEntity> &calendars) {
  QStringList next = excluded;
  for (const CalendarEntity &c : calendars) {
    const QString id = CalendarEntityX::uniqueId(c);
    if (!next.contains(id))
      next.append(id);
  }
  return next;
}

QString taskColorLabel(const QString &hex) {
  const QString name = Utils::getColorString(hex);
  const QString text = name.isEmpty() ? hex : name;
  return text.left(1).toUpper() + text.mid(1).toLower();
}

namespace SettingsUi {

namespace {
const QString kLastUsed = QStringLiteral("Last calendar used");

QColor calendarColor(const CalendarEntity &cal) {
  const QColor c(cal.backgroundColor);
  return c.isValid() ? c : QColor(0xFF9E9E9E);
}

} // namespace

QWidget *defaultCalendarRow(const QString &objectName, const std::optional<QString> &stored,
                            std::function<void(const QString &)> onSelect, QWidget *parent) {
  const CalendarListMap lists = currentCalendarLists();
  const std::optional<CalendarEntity> face = findCalendar(lists, stored);
  const std::vector<CalendarEntity> offered = defaultCalendarChoices(lists);
  const QString current = face ? CalendarEntityX::uniqueId(*face) : QString();
  PopupMenu *menu = dropDown(
      face ? face->name : kLastUsed,
      [offered, current, onSelect] {
        std::vector<SelectionWidget::Item> items;
        SelectionWidget::Item none;
        none.title = kLastUsed;
        none.titleColor = ThemeContext::outlineVariant();
        none.selected = current.isEmpty();
        none.onSelect = [onSelect] { onSelect(QString()); };
        items.push_back(std::move(none));
        for (const CalendarEntity &cal : offered) {
          SelectionWidget::Item item;
          const QString id = CalendarEntityX::uniqueId(cal);
          item.title = cal.name;
          item.selected = id == current;
          item.child = [cal] {
            auto *w = new QWidget;
            auto *h = new QHBoxLayout(w);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(8);
            auto *square = new RoundedFill(
                calendarColor(cal), [] { return qreal(4); }, w);
            square->setFixedSize(16, 16);
            h->addWidget(square);
            QLabel *name = label(cal.name, ThemeContext::bodyMedium(), ThemeContext::onBackground(), w);
            name->setMaximumWidth(130);
            h->addWidget(name, 1);
            return w;
          };
          item.onSelect = [onSelect, id] { onSelect(id); };
          items.push_back(std::move(item));
        }
        return new SelectionWidget(std::move(items));
      },
      parent, objectName, face ? std::optional<QColor>(calendarColor(*face)) : std::nullopt);
  return userRecordRow(
      row(QStringLiteral("Default calendar"), menu, parent, QStringLiteral("row_") + objectName));
}

QWidget *secondaryTimezoneRow(const QString &objectName, const std::optional<QString> &stored,
                              std::function<void(const std::optional<QString> &)> onSelect, QWidget *parent) {
  PopupMenu *menu = dropDown(
      stored && !stored->isEmpty() ? *stored : QStringLiteral("None"),
      [stored, onSelect] { return new TimezonePickerWidget(stored, onSelect); }, parent, objectName,
      std::nullopt, 180, 400);
  // The picker's rows are read off the UI thread once the pointer or the
  // keys come to the button, ahead of its opening. Not as the page is made:
  // the worker reading every zone would hold back the page's first frames,
  // which wait on the same time-zone data.
  const auto warm = [] { warmTimezoneItems(Clock::instance().now()); };
  menu->setOnHover([warm](bool on) {
    if (on)
      warm();
  });
  menu->setOnFocusChange([warm](bool focused) {
    if (focused)
      warm();
  });
  // Signed out, the zone would be written for nobody and no second time
  // column follows it: the row says it needs an account, as its neighbours do.
  return userRecordRow(
      row(QStringLiteral("Secondary Timezone"), menu, parent, QStringLiteral("row_") + objectName));
}

QWidget *eventRemindersNote(QWidget *parent) {
  auto *box = new QWidget(parent);
  box->setObjectName(QStringLiteral("eventRemindersNote"));
  auto *col = new QVBoxLayout(box);
  col->setContentsMargins(0, 12, 0, 0);
  col->setSpacing(4);
  col->addWidget(label(QStringLiteral("Default event reminders"), ThemeContext::bodyMedium(),
                       ThemeContext::outlineVariant(), box));
  QLabel *body = label(QString(), ThemeContext::bodySmall(), ThemeContext::outlineVariant(), box);
  body->setWordWrap(true);
  body->setTextFormat(Qt::RichText);
  body->setText(QStringLiteral("To update your preferences, access “Settings for my calendars” → “Event "
                               "notifications” as you would in <a href=\"google\" style=\"color:%1\">Google "
                               "Calendar</a>")
                    .arg(ThemeContext::secondary().name()));
  body->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  QObject::connect(body, &QLabel::linkActivated, body, [](const QString &) {
    Utils::launchUrlExternal(QStringLiteral("https://calendar.google.com/calendar/r/settings"));
  });
  col->addWidget(body);
  return box;
}

} // namespace SettingsUi

} // namespace zarizo
