/*
 * Draws the list of calendars to show or hide, grouped by account, and in its inbox form also the
 * tasks, as one switch or by color. The preferences hold what is hidden, not what is shown, so
 * without stored choices everything appears checked. A tap works out a new hidden list from the
 * stored one and saves it; the listeners set up in the constructor then rebuild all rows a turn
 * later. The same widget serves the inbox and the calendar, each with its own excluded list.
 */
#include "shell/settings/calendar_list_pref_widget.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/calendar/application/calendar_list_controller.h"
#include "features/calendar/presentation/widgets/calendar_list_popup.h"
#include "features/common/popups/popup_menu.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "platform/async/clock.h"
#include "shell/settings/settings_access.h"
#include "shell/settings/settings_feature_access.h"
#include "shell/settings/user_pref_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace zarizo {

namespace {

// Turns each color into # and six lowercase hex digits, padded with zeros, after dropping the top
// byte: 0xFF00FF7F becomes #00ff7f. The form matters because these strings are stored and later
// compared as text. The list is empty while the task controller does not exist yet.
QStringList taskColorHexes() {
  QStringList out;
  ProviderContainer *c = currentContainer();
  if (auto tasks = c ? c->readIfExists(calendarTaskListControllerProvider) : nullptr)
    for (quint32 rgb : tasks->userTaskColors())
      out << QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0'));
  return out;
}

// Paints a calendar's or task color's mark: filled with a white glyph when on, a 1-wide outline in
// the same color when off. It has no way to change its state, so a toggle shows after the next
// rebuild.
class BoxMark : public QWidget {
public:
  BoxMark(bool on, QColor color, QWidget *parent) : QWidget(parent), on_(on), color_(color) {
    setFixedSize(16, 16);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (on_) {
      p.setPen(Qt::NoPen);
      p.setBrush(color_);
      p.drawRoundedRect(box, 4, 4);
      ControlIcon::glyph(59414).draw(p, box.adjusted(2, 2, -2, -2), QColor(255, 255, 255));
    } else {
      p.setPen(QPen(color_, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box, 4, 4);
    }
  }

private:
  bool on_;
  QColor color_;
};

// One tappable row with a mark, a label and the given object name. A tap leaves the row as it is
// and just calls onTap; the new state comes with the rebuild that follows the store.
QWidget *boxRow(const QString &label, QColor color, bool on, std::function<void()> onTap, QWidget *parent,
                const QString &name) {
  auto *content = new QWidget;
  auto *h = new QHBoxLayout(content);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  h->addWidget(new BoxMark(on, color, content));
  QLabel *l = SettingsUi::label(label, ThemeContext::bodyMedium(), ThemeContext::outlineVariant(), content);
  l->setMaximumWidth(200);
  h->addWidget(l, 1);
  ZarizoButtonStyle style;
  style.height = 28;
  style.padding = EdgeInsets{12, 0, 16, 0};
  style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
  style.cursor = Qt::PointingHandCursor;
  auto *row = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, parent);
  row->setObjectName(name);
  row->setChild(content);
  row->setSelected(on);
  row->setOnTap(std::move(onTap));
  return row;
}

// A section title with a small menu whose two entries call onAll with true (select) or false
// (deselect). The menu's content is made when the popup asks for it, so the handler is copied into
// each closure.
QWidget *headerRow(const QString &text, std::function<void(bool)> onAll, QWidget *parent,
                   const QString &name) {
  auto *row = new QWidget(parent);
  row->setObjectName(name);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(16, 14, 12, 6);
  h->setSpacing(8);
  TextStyle bold = ThemeContext::bodyLarge();
  bold.fontWeight = 700;
  QLabel *l = SettingsUi::label(text, bold, ThemeContext::outlineVariant(), row);
  l->setMaximumWidth(200);
  h->addWidget(l, 1);
  ZarizoButtonStyle style;
  style.width = 20;
  style.height = 20;
  style.borderRadius = CornerRadii::circular(4);
  PopupMenuOptions o;
  o.width = 128;
  o.borderRadius = 6;
  o.popup = [onAll] {
    std::vector<SelectionWidget::Item> items;
    SelectionWidget::Item all;
    all.title = QStringLiteral("Select all");
    all.onSelect = [onAll] { onAll(true); };
    SelectionWidget::Item none;
    none.title = QStringLiteral("Deselect all");
    none.onSelect = [onAll] { onAll(false); };
    items.push_back(std::move(all));
    items.push_back(std::move(none));
    return new SelectionWidget(std::move(items), {36.0, std::nullopt});
  };
  auto *menu = new PopupMenu(new IconView(ControlIcon::glyph(59514), 12, &ThemeContext::inverseSurface),
                             PopupMenuLocation::bottom, style, MenuOpenTrigger::tap, o, row);
  menu->setObjectName(QStringLiteral("allMenu"));
  h->addWidget(menu);
  return row;
}

// The calendars' "Show / Hide calendars" popups show this list.
const bool registered = [] {
  // The variable exists so that this call runs during static initialization, before any popup is
  // opened. The order of such initializers across source files is not fixed, so nothing here may
  // rely on another file's static objects.
  CalendarListPopup::registerBuilder(
      [](bool isInbox, QWidget *parent) -> QWidget * { return new CalendarListPrefWidget(isInbox, parent); });
  return true;
}();

} // namespace

CalendarListPrefWidget::CalendarListPrefWidget(bool isInbox, QWidget *parent)
    : QWidget(parent), isInbox_(isInbox) {
  setObjectName(QStringLiteral("CalendarListPrefWidget"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 14);
  body_ = new QWidget(this);
  layout->addWidget(body_);
  // Listeners and timers test this token before they use the widget, both when a change arrives
  // and when the timer fires, as the widget may be destroyed in between. The delay keeps a rebuild
  // from deleting a row whose tap handler is still running.
  std::weak_ptr<int> alive = alive_;
  auto again = [this, alive] {
    if (!alive.expired())
      Clock::instance().startTimer(0, this, [this, alive] {
        if (!alive.expired())
          rebuild();
      });
  };
  if (ProviderContainer *c = currentContainer()) {
    subscriptions_.push_back(
        c->listen(localPrefControllerProvider, [again](const AsyncValue<LocalPrefEntity> &,
                                                       const AsyncValue<LocalPrefEntity> &) { again(); }));
    subscriptions_.push_back(
        c->listen(calendarListControllerProvider,
                  [again](const CalendarListState &, const CalendarListState &) { again(); }));
  }
  rebuild();
}

CalendarListPrefWidget::~CalendarListPrefWidget() {
  // Expires the token before the subscriptions are destroyed, so callbacks during teardown do
  // nothing.
  alive_.reset();
}

QStringList CalendarListPrefWidget::excluded() const {
  const LocalPrefEntity *p = settings::pref();
  if (!p)
    return {};
  return isInbox_ ? p->prefInboxExcludedCalendarIds() : p->prefExcludedCalendarIds();
}

// Does nothing without a preference record. Otherwise only the list for this form is set in the
// change, and the linked calendars are updated once the store has been awaited. The lambda takes
// the change as a parameter, which lives in the coroutine's frame, where a capture would be lost
// at the first suspension.
void CalendarListPrefWidget::storeExcluded(const QStringList &ids) {
  if (!settings::pref())
    return;
  LocalPrefEntity change;
  if (isInbox_)
    change.inboxExcludedCalendarIds = ids;
  else
    change.excludedCalendarIds = ids;
  [](LocalPrefEntity change) -> QCoro::Task<void> {
    if (auto c = settings::prefController())
      co_await c->set(std::move(change));
    co_await settings::updateLinkedCalendarsFromLists();
  }(std::move(change));
}

// Writes both fields together so they agree: showing clears the hidden colors, hiding lists every
// color now in use. With two colors, hiding stores false and both of them.
void CalendarListPrefWidget::onSwitchShowAllTasks(bool show) {
  settings::setPref(
      {.showTasksOnHomeTab = show, .hiddenTaskColorsOnHomeTab = show ? QStringList() : taskColorHexes()});
}

void CalendarListPrefWidget::toggleTaskColor(const QString &hex) {
  const LocalPrefEntity *p = settings::pref();
  const QStringList hidden = p ? p->hiddenTaskColorsOnHomeTab.value_or(QStringList()) : QStringList();
  // The full set of colors is passed along because the result has two parts, the new hidden list
  // and whether tasks are shown at all.
  const auto [next, show] = toggledTaskColor(hidden, hex, taskColorHexes());
  settings::setPref({.showTasksOnHomeTab = show, .hiddenTaskColorsOnHomeTab = next});
}

void CalendarListPrefWidget::toggleCalendar(const QString &uniqueId) {
  storeExcluded(toggledCalendar(excluded(), uniqueId));
}

// An email that has no calendars gives an empty list here, so the helper gets nothing to add or
// remove.
void CalendarListPrefWidget::setAccountShown(const QString &email, bool shown) {
  const QList<CalendarEntity> calendars = currentCalendarLists().value(email);
  storeExcluded(shown ? withAccountShown(excluded(), calendars) : withAccountHidden(excluded(), calendars));
}

void CalendarListPrefWidget::rebuild() {
  // The new body takes the old one's place in the layout before the old one is deleted along with
  // its rows.
  auto *fresh = new QWidget(this);
  layout()->replaceWidget(body_, fresh);
  delete body_;
  body_ = fresh;
  auto *col = new QVBoxLayout(body_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // Handlers in the rows and menus hold this guarded pointer and do nothing once the widget is
  // gone.
  QPointer<CalendarListPrefWidget> self(this);
  const LocalPrefEntity *p = settings::pref();

  if (isInbox_) {
    const QStringList colors = taskColorHexes();
    const QStringList hidden = p ? p->hiddenTaskColorsOnHomeTab.value_or(QStringList()) : QStringList();
    const bool showTasks = p ? p->showTasksOnHomeTab.value_or(true) : true;
    // Separate color rows make sense only from two colors on. With none or one, a single switch
    // covers all tasks, and its tap stores the opposite of the state it was drawn with.
    if (colors.size() > 1) {
      col->addWidget(headerRow(
          QStringLiteral("Show tasks"),
          [self](bool all) {
            if (self)
              self->onSwitchShowAllTasks(all);
          },
          body_, QStringLiteral("tasksHeader")));
      for (const QString &hex : colors)
        col->addWidget(boxRow(
            taskColorLabel(hex), QColor(hex), !hidden.contains(hex),
            [self, hex] {
              if (self)
                self->toggleTaskColor(hex);
            },
            body_, QStringLiteral("taskColor_") + hex));
    } else {
      // Makes up for the missing header, whose top margin is also 14.
      col->addSpacing(14);
      col->addWidget(boxRow(
          QStringLiteral("Show tasks"), ThemeContext::primary(), showTasks,
          [self, showTasks] {
            if (self)
              self->onSwitchShowAllTasks(!showTasks);
          },
          body_, QStringLiteral("showTasks")));
    }
  }

  const CalendarListMap lists = currentCalendarLists();
  const QStringList hiddenCalendars = excluded();
  QStringList emails = lists.keys();
  // Gives the accounts the same order at each rebuild, whatever order the map returns its keys in.
  std::sort(emails.begin(), emails.end());
  for (const QString &email : emails) {
    col->addWidget(headerRow(
        email,
        [self, email](bool all) {
          if (self)
            self->setAccountShown(email, all);
        },
        body_, QStringLiteral("accountHeader")));
    for (const CalendarEntity &cal : calendarsInListOrder(email, lists.value(email))) {
      const QString id = CalendarEntityX::uniqueId(cal);
      // A color text that Qt cannot parse, such as an empty one, falls back to gray so the mark
      // stays visible.
      const QColor color =
          QColor(cal.backgroundColor).isValid() ? QColor(cal.backgroundColor) : QColor(0xFF9E9E9E);
      col->addWidget(boxRow(
          cal.name, color, !hiddenCalendars.contains(id),
          [self, id] {
            if (self)
              self->toggleCalendar(id);
          },
          body_, QStringLiteral("calendar_") + id));
    }
  }
  // Needed from the second drawing on, when the parent is already visible and a new child would
  // start out hidden.
  body_->show();
}

} // namespace zarizo

#include "moc_calendar_list_pref_widget.cpp"
