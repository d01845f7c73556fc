/*
 * Builds the event form in two parts around one EventEditorState. build() runs once and creates
 * the title bar and the title, location, description and linked sections, whose text edits write
 * to the state without recreating any widget. rebuild() recreates the rest (time, calendar,
 * guests, reminders, conference, tools and the answer bar) from the state. Controls in that part
 * change the state first and then queue a rebuild through changedLater(), so what is shown follows
 * from the state and not from the old widgets. Saving, deleting and answering start a task on the
 * state and close the overlays above the main screen.
 */
#include "features/calendar/presentation/event_editor/mobile_calendar_edit_widget.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/date_time_picker/inline_date_time_picker.h"
#include "components/controls/keyboard/logical_keyboard_key.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/tag_editor/chip_input_field.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "features/calendar/presentation/event_editor/event_editor_sections.h"
#include "features/calendar/presentation/event_editor/location_search_field.h"
#include "features/calendar/presentation/widgets/calendar_reminder_edit_widget.h"
#include "features/calendar/presentation/widgets/calendar_rrule_edit_widget.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/calendar/presentation/widgets/editor_dialogs.h"
#include "features/calendar/presentation/widgets/task_editor_controls.h"
#include "features/common/controls/zarizo_app_bar.h"
#include "features/common/linked_sections/linked_message_mail_section.h"
#include "features/common/popups/confirm_popups.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/utils/popup_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zarizo {

namespace {
// The background of the scrolled form. The color is read from the theme at each paint, so a
// repaint is enough to pick up a changed theme.
class Sheet : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), ThemeContext::theme().menuTheme.background);
  }
};

// Only the space above the line is set here; the section that follows brings its own distance
// below it.
QWidget *formDivider(QWidget *parent, int top = 12) {
  auto *holder = new QWidget(parent);
  auto *l = new QVBoxLayout(holder);
  l->setContentsMargins(zoomedPx(16), zoomedPx(top), zoomedPx(16), 0);
  l->addWidget(makeEditorDivider(holder));
  return holder;
}

// Closes overlays from the top until maybePop() reports that nothing was popped. The main layer is
// fetched again on each pass because a pop may change it, and the limit of 32 keeps a layer that
// goes on reporting success from looping forever.
void popAllAboveMain() {
  for (int guard = 0; guard < 32; ++guard) {
    OverlayLayer *layer = OverlayLayer::main();
    if (!layer || !layer->maybePop())
      return;
  }
}
} // namespace

MobileCalendarEditWidget::MobileCalendarEditWidget(EventEditorParams params, QWidget *header, QWidget *parent)
    : MobileCalendarEditWidget(std::move(params), EventEditorEnv::fromContainer(), header, parent) {}

MobileCalendarEditWidget::MobileCalendarEditWidget(EventEditorParams params, EventEditorEnv env,
                                                   QWidget *header, QWidget *parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("MobileCalendarEditWidget"));
  // The state has to exist before build(), which dereferences it from its first line on.
  state_ = std::make_unique<EventEditorState>(EventEditorKind::form, std::move(params), std::move(env));
  build(header);
}

// The event is tested first, so a form without one is titled "Create Event" whether or not it is
// modifiable. build() passes the result to the title bar once; rebuild() does not refresh it.
QString MobileCalendarEditWidget::titleText() const {
  if (!state_->hasEvent())
    return QStringLiteral("Create Event");
  return state_->isModifiable() ? QStringLiteral("Edit Event") : QStringLiteral("Event");
}

void MobileCalendarEditWidget::build(QWidget *header) {
  EventEditorState &s = *state_;
  const bool modifiable = s.isModifiable();
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 0, 0, 0);
  outer_->setSpacing(0);

  ZarizoAppBarButton closeButton;
  closeButton.key = QStringLiteral("close");
  closeButton.icon = EditorIcons::close();
  closeButton.onTap = [this] { close(); };
  ZarizoButtonOptions closeOptions;
  ZarizoButtonKeyboardShortcut escape;
  escape.title = QStringLiteral("Close");
  escape.keys = {LogicalKeyboardKey::escape()};
  closeOptions.shortcuts.push_back(escape);
  closeOptions.tooltipLocation = ZarizoButtonTooltipLocation::right;
  closeOptions.tabType = s.params().tabType;
  closeButton.options = closeOptions;
  std::vector<ZarizoAppBarButton> trailing;
  // The three conditions differ on purpose of each action: Delete needs an existing event that may
  // be changed, Duplicate just an existing one, Save just a modifiable form. A new event therefore
  // shows Save alone, a read-only one Duplicate alone, and an editable one Delete, Duplicate and
  // Save in that order.
  if (s.hasEvent() && modifiable) {
    ZarizoAppBarButton del;
    del.key = QStringLiteral("delete");
    del.icon = EditorIcons::trash();
    del.onTap = [this] { requestDelete(); };
    trailing.push_back(del);
  }
  if (s.hasEvent()) {
    ZarizoAppBarButton dup;
    dup.key = QStringLiteral("duplicate");
    dup.icon = EditorIcons::copy();
    dup.onTap = [this] { duplicate(); };
    trailing.push_back(dup);
  }
  if (modifiable) {
    ZarizoAppBarButton saveButton;
    saveButton.key = QStringLiteral("save");
    saveButton.icon = EditorIcons::check();
    saveButton.onTap = [this] { save(); };
    trailing.push_back(saveButton);
  }
  auto *bar = new ZarizoAppBar({closeButton}, titleText(), std::move(trailing), this);
  bar->setObjectName(QStringLiteral("titleBar"));
  outer_->addWidget(bar);
  // Found by the key given above, which relies on the bar using that key as the object name. It
  // stays null on a read-only form, which has no Save button, so later uses test it first.
  saveButton_ = bar->findChild<QWidget *>(QStringLiteral("save"));
  if (header) {
    header->setParent(this);
    outer_->addWidget(header);
  }

  auto *content = new Sheet();
  content->setObjectName(QStringLiteral("taskLinkedChatGuideKey"));
  bodyColumn_ = new QVBoxLayout(content);
  bodyColumn_->setContentsMargins(0, zoomedPx(8), 0, zoomedPx(200));
  bodyColumn_->setSpacing(0);

  auto *titleRow = new QVBoxLayout;
  titleRow->setContentsMargins(zoomedPx(16), zoomedPx(8), zoomedPx(16), 0);
  title_ = textField(s.title.value_or(QString()), s.titleHint.value_or(QStringLiteral("Event title")),
                     ThemeContext::titleLarge(), true, content);
  title_->setObjectName(QStringLiteral("title"));
  title_->setEnabled(modifiable);
  // Sets the title's height to its number of lines, capped by titleMaxLines when that is set and
  // never below one. With a limit of 3, five lines give a height of three, and an empty title
  // still gets one line.
  const auto fitTitle = [this] {
    const int lines = lineCount(title_);
    const int shown = state_->titleMaxLines ? std::min(lines, *state_->titleMaxLines) : lines;
    title_->setFixedHeight(fieldHeight(title_, std::max(1, shown)));
  };
  fitTitle();
  // A change of width can wrap the title anew without changing its text, so the height also
  // follows the document's layout and not just textChanged.
  connect(title_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          fitTitle);
  connect(title_, &QPlainTextEdit::textChanged, this, [this, fitTitle] {
    const QString text = title_->toPlainText();
    // Stops when the state already holds this text, which avoids a needless write. A missing title
    // and an empty field count as equal.
    if (text == state_->title.value_or(QString()))
      return;
    state_->setTitle(text);
    // A non-empty titleHint stays the placeholder whatever is typed. Without one, "Event title" is
    // used while the field is empty and is removed once it has text.
    title_->setPlaceholderText(state_->titleHint && !state_->titleHint->isEmpty()
                                   ? *state_->titleHint
                                   : (text.isEmpty() ? QStringLiteral("Event title") : QString()));
    fitTitle();
    if (saveButton_)
      saveButton_->setEnabled(state_->isSavable());
  });
  titleRow->addWidget(title_);
  bodyColumn_->addLayout(titleRow);
  bodyColumn_->addWidget(formDivider(content));

  // An editable form offers the field even when it is empty; a read-only form shows it only if the
  // event has a location. The description below follows the same rule.
  if (modifiable || s.location) {
    LocationSearchField::Options lo;
    lo.enabled = modifiable;
    lo.initialValue = s.location;
    lo.isLarge = true;
    QPointer<MobileCalendarEditWidget> self(this);
    // Writes to the state without queueing a rebuild: this field lies outside the part that
    // rebuild() replaces, and nothing there is drawn from the location.
    lo.onChanged = [self](const QString &text) {
      if (self)
        self->state_->setLocation(text);
    };
    location_ = new LocationSearchField(std::move(lo));
    // The row's icon is aligned with the text field inside the location control, not with the
    // whole control, so the row is given a function that returns that inner field.
    bodyColumn_->addWidget(
        iconRow(EventEditorIcons::location(), !s.location || s.location->isEmpty(), location_, content, 12,
                [this]() -> const QWidget * { return location_->suggestionField()->textField(); }));
    bodyColumn_->addWidget(formDivider(content));
  }
  if (modifiable || s.description) {
    description_ = textField(s.description.value_or(QString()), QStringLiteral("Description"),
                             ThemeContext::bodyMedium(), false, nullptr);
    description_->setObjectName(QStringLiteral("description"));
    description_->setEnabled(modifiable);
    // Fitted again whenever the field lays its text out: a paragraph wraps
    // anew once the form gives the field its width.
    const auto fitDescription = [this] { fitDescriptionHeight(description_, zoomedPx(44)); };
    fitDescription();
    fitOnEachLayout(description_, this, fitDescription);
    connect(description_, &QPlainTextEdit::textChanged, this, [this] {
      // An absent description and an empty field compare as equal, so an untouched field does not
      // turn "none" into an empty string.
      if (description_->toPlainText() != state_->description.value_or(QString()))
        state_->setDescription(description_->toPlainText());
    });
    bodyColumn_->addWidget(
        iconRow(EditorIcons::note(), !s.description || s.description->isEmpty(), description_, content));
    bodyColumn_->addWidget(formDivider(content));
  }
  const EventEditorParams &p = s.params();
  if (p.linkedMail || p.linkedMessage || !p.linkedMails.empty() || !p.linkedMessages.empty()) {
    auto *links = new QVBoxLayout;
    links->setContentsMargins(zoomedPx(16), zoomedPx(8), zoomedPx(16), 0);
    LinkedSectionParams lp;
    lp.linkedMail = p.linkedMail;
    lp.linkedMessage = p.linkedMessage;
    lp.linkedMails = p.linkedMails;
    lp.linkedMessages = p.linkedMessages;
    lp.tabType = p.tabType;
    lp.isEvent = true;
    links->addWidget(new MobileLinkedMessageMailSection(std::move(lp), formDivider(content), content));
    bodyColumn_->addLayout(links);
  }

  auto *scroll = makeEditorScrollArea(content, this);
  outer_->addWidget(asWidget(scroll), 1);
  // Called after the scroll area is in outer_ and before the stretch is added, and both matter.
  // The first rebuild() appends its body to the end of bodyColumn_, so the stretch must come after
  // it, and it appends the answer bar to outer_, so the bar lands below the scroll area.
  rebuild();
  bodyColumn_->addStretch(1);
  if (saveButton_)
    saveButton_->setEnabled(s.isSavable());
  // Runs once the event loop is reached, after construction is complete. Only a new event takes
  // the focus into its title; opening an existing one leaves the focus alone.
  QTimer::singleShot(0, this, [this] {
    ContextSwitchRecorder::current().onCalendarAction();
    if (!state_->hasEvent())
      title_->setFocus(Qt::OtherFocusReason);
  });
}

// Queues rebuild() instead of calling it, because the callers are mostly handlers of controls that
// rebuild() is about to remove. By the time it runs, the handler has returned and any menu it
// closed has been dealt with.
void MobileCalendarEditWidget::changedLater() {
  QPointer<MobileCalendarEditWidget> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self)
          self->rebuild();
      },
      Qt::QueuedConnection);
}

// Builds a complete new body from the state, then swaps it for the old one and renews the answer
// bar. Any state kept only in the old widgets is lost, so whatever must survive has to be in
// EventEditorState or be carried over by hand, as the guest field's focus is.
void MobileCalendarEditWidget::rebuild() {
  EventEditorState &s = *state_;
  const bool modifiable = s.isModifiable();
  // Read before guests_ is replaced below; the focus is given to the new field at the very end.
  const bool guestFocused = guests_ && guests_->textField()->hasFocus();
  QWidget *content = bodyColumn_->parentWidget();
  auto *body = new QWidget(content);
  auto *col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  QPointer<MobileCalendarEditWidget> self(this);
  const auto later = [self] {
    if (self)
      self->changedLater();
  };
  EventSectionContext ctx{state_.get(), later, true};

  // Time section.
  auto *time = new QWidget(body);
  auto *tl = new QVBoxLayout(time);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(zoomedPx(6));
  auto *line1 = new QHBoxLayout;
  line1->setSpacing(zoomedPx(8));
  ZarizoButtonStyle face;
  face.padding = EdgeInsets{10, 6, 10, 6};
  face.borderRadius = CornerRadii::circular(8);
  face.backgroundColor = ThemeContext::scrim();
  const auto text = [](const QString &t) { return makeEditorLabel(t, ThemeContext::onBackground()); };
  // Returns a factory, not a widget: the picker is created when its menu opens and so starts from
  // the date held by the state at that moment. start chooses which end of the event it edits.
  const auto picker = [this, later](bool start, InlineDateTimePickerType type) {
    return [this, later, start, type]() -> QWidget * {
      InlineDateTimePicker::Options o;
      o.type = type;
      o.value = start ? state_->startDate : state_->endDate;
      o.onChanged = [this, later, start, type](const QDateTime &picked) {
        const QDateTime old = start ? state_->startDate : state_->endDate;
        // The picker changes one half of the value and the other half is kept. For a start on the
        // 3rd at 09:30, picking the 10th as date gives the 10th at 09:30, and picking 14:00 as
        // time gives the 3rd at 14:00.
        const QDateTime value = type == InlineDateTimePickerType::date ? QDateTime(picked.date(), old.time())
                                                                       : QDateTime(old.date(), picked.time());
        if (start)
          state_->setStartDateTime(value);
        else
          state_->setEndDateTime(value);
        later();
      };
      return new InlineDateTimePicker(std::move(o));
    };
  };
  const auto add = [modifiable](QHBoxLayout *line, QWidget *w) {
    w->setEnabled(modifiable);
    line->addWidget(w);
  };
  // The section's first line of text, which its icon is level with.
  QPointer<QLabel> startLine = text(EventEntity::getDateForEditSimple(s.startDate));
  add(line1, menuButton(startLine, picker(true, InlineDateTimePickerType::date), 296, 300, body,
                        QStringLiteral("startDate"), face));
  if (!s.isAllDay)
    add(line1, menuButton(text(EventEntity::getTimeForEditWithMinutes(s.startDate)),
                          picker(true, InlineDateTimePickerType::time), 248, 156, body,
                          QStringLiteral("startTime"), face));
  // The end controls share the first line unless a timed event has a different end date. A timed
  // event on one day reads start date, start time, end time; an all-day event reads start date,
  // end date. With a different end date, line1 is closed and added here and the end date and time
  // go on a line of their own. Either way, each line is added to tl once, since the last one is
  // added after the end controls.
  QHBoxLayout *endLine = line1;
  if (s.showDifferentEndDate && !s.isAllDay) {
    line1->addStretch(1);
    tl->addLayout(line1);
    endLine = new QHBoxLayout;
    endLine->setSpacing(zoomedPx(8));
  }
  if (s.showDifferentEndDate || s.isAllDay)
    add(endLine, menuButton(text(EventEntity::getDateForEditSimple(s.endDate)),
                            picker(false, InlineDateTimePickerType::date), 296, 300, body,
                            QStringLiteral("endDate"), face));
  if (!s.isAllDay) {
    add(endLine, menuButton(
                     text(EventEntity::getTimeForEditWithMinutes(s.endDate)),
                     [this, later, picker]() -> QWidget * {
                       auto *panel = new QWidget();
                       auto *pl = new QVBoxLayout(panel);
                       pl->setContentsMargins(0, 0, 0, 0);
                       pl->setSpacing(zoomedPx(8));
                       pl->addWidget(picker(false, InlineDateTimePickerType::time)());
                       auto *different = textButton(QStringLiteral("Set Different End Date"), panel,
                                                    QStringLiteral("setDifferentEndDate"));
                       // The flag is set first, then the menu holding the panel is closed, and the
                       // queued rebuild adds the end date button afterwards.
                       different->setOnTap([this, later, panel] {
                         state_->showDifferentEndDate = true;
                         OverlayRoute::maybePopOf(panel);
                         later();
                       });
                       pl->addWidget(different);
                       return panel;
                     },
                     248, 206, body, QStringLiteral("endTime"), face));
  }
  endLine->addStretch(1);
  tl->addLayout(endLine);
  if (!s.isAllDay && modifiable) {
    auto *chips = new QHBoxLayout;
    chips->setSpacing(zoomedPx(6));
    // Whole minutes between start and end: 09:00 to 10:30 is 5400 seconds, so 90. A chip is marked
    // only on an exact match, so a length that no chip offers leaves them all unmarked.
    const qint64 minutes = s.startDate.secsTo(s.endDate) / 60;
    for (int m : kDurationChips) {
      auto *c = static_cast<ZarizoButton *>(
          chip(durationChipLabel(m), minutes == m, body, QStringLiteral("duration%1").arg(m)));
      c->setOnTap([this, later, m] {
        state_->setDuration(m);
        later();
      });
      chips->addWidget(c);
    }
    chips->addStretch(1);
    tl->addSpacing(zoomedPx(6));
    tl->addLayout(chips);
  }
  // A read-only form shows the repeat button only when the event does repeat, and then without the
  // all-day button, which is for editing alone.
  const bool showRepeat = modifiable || s.recurrenceOptionType() != RecurrenceOptionType::doesNotRepeat;
  if (modifiable || showRepeat) {
    auto *toggles = new QHBoxLayout;
    toggles->setSpacing(zoomedPx(4));
    if (modifiable)
      toggles->addWidget(buildAllDayButton(ctx, body));
    if (showRepeat)
      toggles->addWidget(buildRepeatButton(
          ctx,
          [self] {
            // Delays the dialog to the next turn of the event loop, so the menu entry's handler
            // has finished before a new dialog opens.
            QTimer::singleShot(0, self, [self] {
              if (self)
                self->openCustomRepeat();
            });
          },
          body));
    toggles->addStretch(1);
    tl->addSpacing(zoomedPx(6));
    tl->addLayout(toggles);
  }
  col->addWidget(iconRow(EditorIcons::clock(), false, time, body, 16,
                         [startLine]() -> const QWidget * { return startLine.data(); }));
  col->addWidget(formDivider(body, 16));

  // Calendar.
  if (!s.calendars.isEmpty() && s.selectedCalendar) {
    auto *cal = new QWidget(body);
    auto *cl = new QVBoxLayout(cal);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(zoomedPx(8));
    cl->addWidget(buildCalendarMenu(
        ctx,
        [this, later](const CalendarEntity &c) {
          state_->updateCalendar(c);
          later();
        },
        cal));
    if (modifiable) {
      auto *chips = new QHBoxLayout;
      chips->setSpacing(zoomedPx(6));
      // Calendars are matched by unique id, so two with the same name are still told apart.
      const QString selectedId = CalendarEntityX::uniqueId(*s.selectedCalendar);
      for (const CalendarEntity &c : s.calendars) {
        const bool on = CalendarEntityX::uniqueId(c) == selectedId;
        ZarizoButtonStyle style;
        style.height = 36;
        style.padding = EdgeInsets{12, 0, 12, 0};
        style.borderRadius = CornerRadii::circular(8);
        style.backgroundColor = on ? calendarColor(c) : QColor(Qt::transparent);
        if (!on)
          style.border = BorderSide{ThemeContext::outline(), 1};
        auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, cal);
        b->setObjectName(QStringLiteral("calendarChip"));
        // If the selected calendar's foreground color cannot be parsed, its label falls back to
        // white.
        const QColor fg = on ? (ColorX::fromHex(c.foregroundColor).value_or(QColor(Qt::white)))
                             : ThemeContext::onBackground();
        b->setChild(makeEditorLabel(c.name, fg));
        // c is copied into the handler, which runs after the loop and must not depend on the list
        // it came from.
        b->setOnTap([this, later, c] {
          state_->updateCalendar(c);
          later();
        });
        chips->addWidget(b);
      }
      chips->addStretch(1);
      cl->addLayout(chips);
    }
    // Looks up the label by the object name used in the calendar menu. The pointer turns null if
    // the label is deleted, so the row never receives a stale one.
    QPointer<QLabel> nameLine = cal->findChild<QLabel *>(QStringLiteral("calendarName"));
    col->addWidget(iconRow(EditorIcons::calendar(), false, cal, body, 16,
                           [nameLine]() -> const QWidget * { return nameLine.data(); }));
    col->addWidget(formDivider(body, 16));
  }
  // Guests.
  guests_ = nullptr;
  // An editable form has the section even with no guests, so that some can be added. Otherwise it
  // needs both permission to see other guests and at least one attendee.
  if (modifiable || (s.canSeeOtherGuests() && !s.attendees.isEmpty())) {
    col->addWidget(buildGuestSection(ctx, body, &guests_));
    col->addWidget(formDivider(body));
  }
  if (!s.reminders.isEmpty()) {
    col->addWidget(buildReminderSection(ctx, true, body));
    col->addWidget(formDivider(body));
  }
  // The value kConferenceAdded gets no section of its own. It still counts as a set link for the
  // Conference button below, which is then drawn as switched on.
  if (s.conferenceLink && *s.conferenceLink != kConferenceAdded) {
    col->addWidget(buildConferenceSection(ctx, true, body));
    col->addWidget(formDivider(body));
  }
  // Bottom toolbar.
  auto *tools = new QHBoxLayout;
  tools->setContentsMargins(zoomedPx(16), zoomedPx(12), zoomedPx(16), 0);
  tools->setSpacing(zoomedPx(8));
  if (modifiable) {
    auto *face = new QWidget();
    auto *fl = new QHBoxLayout(face);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(zoomedPx(6));
    fl->addWidget(new IconView(EditorIcons::bell(), 16, &ThemeContext::outlineVariant));
    fl->addWidget(makeEditorLabel(QStringLiteral("Reminder"), ThemeContext::onBackground()));
    ZarizoButtonStyle outlined;
    outlined.padding = EdgeInsets{10, 6, 10, 6};
    outlined.borderRadius = CornerRadii::circular(8);
    outlined.border = BorderSide{ThemeContext::outline(), 1};
    tools->addWidget(menuButton(
        face,
        [this, later]() -> QWidget * {
          SelectionWidget::Of<int> of;
          // Worked out when the menu opens, because the choices depend on whether the event is
          // all-day at that time.
          of.items = formReminderMinutes(state_->isAllDay);
          of.current = 0;
          of.getTitle = [this](const int &m) { return getReminderString(state_->isAllDay, m); };
          of.onSelect = [this, later](const int &m) {
            // A negative entry is not a number of minutes but the choice to enter a custom
            // reminder. Its dialog is opened one event loop turn later, after this handler has
            // returned.
            if (m < 0) {
              QPointer<MobileCalendarEditWidget> me(this);
              QTimer::singleShot(0, this, [me] {
                if (me)
                  me->openCustomReminder();
              });
              return;
            }
            // The form is redrawn only if the state accepted the reminder.
            if (state_->addReminder(EventReminderEntity{QStringLiteral("popup"), m}))
              later();
          };
          return of.build();
        },
        360, 260, body, QStringLiteral("addReminder"), outlined));
  }
  if (s.showsAddConference()) {
    const bool on = s.conferenceLink.has_value();
    ZarizoButtonStyle style;
    style.padding = EdgeInsets{10, 6, 10, 6};
    style.borderRadius = CornerRadii::circular(8);
    style.backgroundColor = on ? ThemeContext::primary() : QColor(Qt::transparent);
    if (!on)
      style.border = BorderSide{ThemeContext::outline(), 1};
    auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, body);
    b->setObjectName(QStringLiteral("addConference"));
    auto *face = new QWidget();
    auto *fl = new QHBoxLayout(face);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(zoomedPx(6));
    const QColor fg = on ? ThemeContext::onPrimary() : ThemeContext::onBackground();
    fl->addWidget(new IconView(EventEditorIcons::video(), 16, fg));
    fl->addWidget(makeEditorLabel(QStringLiteral("Conference"), fg));
    b->setChild(face);
    b->setOnTap([this, later] {
      state_->toggleConference();
      later();
    });
    tools->addWidget(b);
  }
  tools->addStretch(1);
  col->addLayout(tools);

  // Replacing the widget keeps the body's place between the fixed sections and the trailing
  // stretch. Only the first call, from build(), has nothing to replace and appends instead.
  if (dynamic_) {
    bodyColumn_->replaceWidget(dynamic_, body);
    dynamic_->hide();
    // Off the tree at once, so lookups by name find only the new controls.
    dynamic_->setParent(nullptr);
    dynamic_->deleteLater();
  } else {
    bodyColumn_->addWidget(body);
  }
  dynamic_ = body;

  // Removed on every rebuild and created again only if the state has an entry for the user as
  // guest. deleteLater matters here: a press in this bar leads through answer() straight to
  // rebuild(), so the bar is still running its own handler.
  if (going_) {
    going_->hide();
    going_->setParent(nullptr);
    going_->deleteLater();
  }
  if (s.ownGuestEntry()) {
    going_ = buildGoingBar(
        ctx, [this](EventAttendeeResponseStatus st) { answer(st); }, this);
    outer_->addWidget(going_);
  }
  // Without this, each guest added would take the focus out of the field and interrupt typing the
  // next.
  if (guestFocused && guests_)
    guests_->textField()->setFocus(Qt::OtherFocusReason);
}

// Searches by object name among the current controls. A result from the rebuilt part should not be
// kept, since the next rebuild() removes that widget.
QWidget *MobileCalendarEditWidget::control(const QString &name) const {
  return findChild<QWidget *>(name);
}

// A press that no child handled lands here and ends text editing by taking the focus from the
// field that has it.
void MobileCalendarEditWidget::mousePressEvent(QMouseEvent *event) {
  if (QWidget *focused = focusWidget())
    focused->clearFocus();
  QWidget::mousePressEvent(event);
}

void MobileCalendarEditWidget::close() {
  OverlayRoute::maybePopOf(this);
}

// Starts the save and, unless a repeating event is being edited, closes the form without waiting
// for the result. The check for savable state is needed even though the button is disabled, as
// duplicate() also comes through here.
void MobileCalendarEditWidget::save() {
  if (!state_->isSavable())
    return;
  // A repeating event's form stays open while the occurrence question is asked.
  const bool repeatingEdit = state_->rrule && state_->hasEvent() && state_->params().event->rrule();
  // The question is settled before this call, which may change the state. A QCoro task starts
  // running at once, so dropping its handle does not cancel it.
  auto running = state_->save();
  (void)running;
  if (!repeatingEdit)
    popAllAboveMain();
}

void MobileCalendarEditWidget::duplicate() {
  // Set before save(), which passes through to the state and so has to find the flag in place.
  state_->isCopied = true;
  save();
}

// A repeating event goes directly to deleteEvent() and its form stays open; any other is deleted
// only after the confirmation popup calls run, and then the overlays are closed.
void MobileCalendarEditWidget::requestDelete() {
  if (!state_->hasEvent())
    return;
  QPointer<MobileCalendarEditWidget> self(this);
  const auto run = [self]() -> QCoro::Task<void> {
    if (!self)
      co_return;
    // Read before the deletion starts. The overlays are then closed before the wait, so the form
    // goes away at once, and nothing of the form is touched after that.
    const bool repeats = self->state_->rrule.has_value();
    auto running = self->state_->deleteEvent();
    if (!repeats)
      popAllAboveMain();
    co_await std::move(running);
  };
  if (state_->rrule) {
    auto running = run();
    (void)running;
    return;
  }
  Utils::showMobileConfirmPopup(run);
}

// Draws the form twice: at once, to show the state after respond() has begun, and again when
// respond() calls back, just before the overlays close. The callback closes them even if this form
// is already gone.
void MobileCalendarEditWidget::answer(EventAttendeeResponseStatus status) {
  if (!state_->hasEvent())
    return;
  QPointer<MobileCalendarEditWidget> self(this);
  auto running = state_->respond(status, [self] {
    if (self)
      self->rebuild();
    popAllAboveMain();
  });
  (void)running;
  rebuild();
}

// The start date and rule are handed over as a function that reads the state when called. The
// result comes from the dialog and not from a control in the replaced part, so rebuild() is called
// directly.
void MobileCalendarEditWidget::openCustomRepeat() {
  openRepeatDialog(
      this,
      [this] {
        return RepeatDialogStart{state().startDate, state().rrule};
      },
      [this](const RecurrenceRule &rule) {
        state().setRule(rule);
        rebuild();
      });
}

// Starts from a popup reminder with the value 10. A reminder the state does not accept leaves the
// form as it is.
void MobileCalendarEditWidget::openCustomReminder() {
  openReminderDialog(
      this, EventReminderEntity{QStringLiteral("popup"), 10}, [this] { return state().isAllDay; },
      [this](const EventReminderEntity &reminder) {
        if (state().addReminder(reminder))
          rebuild();
      });
}

} // namespace zarizo

#include "moc_mobile_calendar_edit_widget.cpp"
