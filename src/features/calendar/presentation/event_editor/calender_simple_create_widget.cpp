#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/button/box_decoration.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/date_time_picker/inline_date_time_picker.h"
#include "components/controls/keyboard/logical_keyboard_key.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/tag_editor/chip_input_field.h"
#include "components/controls/wrapped_label/wrapped_label.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/calendar/application/calendar_list_controller.h"
#include "features/calendar/presentation/event_editor/event_editor_sections.h"
#include "features/calendar/presentation/event_editor/location_search_field.h"
#include "features/calendar/presentation/widgets/calendar_desktop_time_field.h"
#include "features/calendar/presentation/widgets/calendar_reminder_edit_widget.h"
#include "features/calendar/presentation/widgets/calendar_rrule_edit_widget.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/calendar/presentation/widgets/editor_dialogs.h"
#include "features/calendar/presentation/widgets/task_editor_controls.h"
#include "features/common/controls/zarizo_app_bar.h"
#include "features/common/linked_sections/linked_message_mail_section.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/tour/guide_target.h"
#include "features/common/utils/popup_dialog.h"
#include "platform/async/clock.h"
#include "platform/state/provider_container.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zarizo {

namespace {
constexpr double kWidth = 320;

// A rounded box's fill as drawRoundedRect fills it. Where the box stands
// on whole pixels, its straight middle is covered whole: it is filled as a
// plain rectangle, and only the bands that hold the corners are drawn as
// the rounded shape, which costs a tall card's fill most of its time.
void fillRoundedBox(QPainter &p, const QRectF &r, double radius, const QColor &fill) {
  const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
  const double band = std::ceil(radius);
  if (!whole(r.left()) || !whole(r.top()) || !whole(r.right()) || !whole(r.bottom()) ||
      r.height() <= 4 * band || r.width() <= 2 * radius) {
    p.drawRoundedRect(r, radius, radius);
    return;
  }
  p.fillRect(QRectF(r.left(), r.top() + band, r.width(), r.height() - 2 * band), fill);
  // Each band from a box as wide, with the same corners at its edge.
  const double corners = 2 * band;
  for (const bool top : {true, false}) {
    p.save();
    p.setClipRect(QRectF(r.left(), top ? r.top() : r.bottom() - band, r.width(), band), Qt::IntersectClip);
    p.drawRoundedRect(QRectF(r.left(), top ? r.top() : r.bottom() - corners, r.width(), corners), radius,
                      radius);
    p.restore();
  }
}

class Card : public QWidget {
public:
  Card(bool framed, QWidget *parent) : QWidget(parent), framed_(framed) {}

protected:
  void paintEvent(QPaintEvent *) override {
    if (!framed_)
      return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(zoomed(6), zoomed(2), -zoomed(6), -zoomed(10));
    const QColor fill = ThemeContext::theme().menuTheme.background;
    const CornerRadii radii = CornerRadii::circular(zoomed(12));
    if (fill.alpha() == 255)
      paintBoxShadowsUnderOpaqueBox(p, r, radii, PopupMenu::popupShadow(), appZoomFactor());
    else
      paintBoxShadows(p, r, radii, PopupMenu::popupShadow(), appZoomFactor());
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    fillRoundedBox(p, r, zoomed(12), fill);
  }

private:
  bool framed_;
};

class Band : public QWidget {
public:
  Band(std::optional<QColor> color, double radius, QWidget *parent)
      : QWidget(parent), color_(color), radius_(radius) {}

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(zoomed(4), zoomed(1), -zoomed(4), -zoomed(5));
    const QColor fill = color_.value_or(ThemeContext::theme().menuTheme.background);
    const CornerRadii radii = CornerRadii::circular(zoomed(radius_));
    if (fill.alpha() == 255)
      paintBoxShadowsUnderOpaqueBox(p, r, radii, PopupMenu::popupShadow(), appZoomFactor());
    else
      paintBoxShadows(p, r, radii, PopupMenu::popupShadow(), appZoomFactor());
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, zoomed(radius_), zoomed(radius_));
  }

private:
  std::optional<QColor> color_;
  double radius_;
};

// A word between two controls ("to"), in a room of its layout as large as
// its label would be...
class WordRoom : public QLayoutItem {
public:
  explicit WordRoom(QSize size) : size_(size) {}
  QSize sizeHint() const override { return size_; }
  QSize minimumSize() const override { return size_; }
  QSize maximumSize() const override { return {QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX}; }
  Qt::Orientations expandingDirections() const override { return {}; }
  void setGeometry(const QRect &r) override { geometry_ = r; }
  QRect geometry() const override { return geometry_; }
  bool isEmpty() const override { return false; }

private:
  QSize size_;
  QRect geometry_;
};

// ...drawn by the widget that lays it out as the label drew it: one widget
// fewer to style, show and paint.
class WordPainter : public QObject {
public:
  WordPainter(QString word, QFont font, QColor color, const WordRoom *room, QWidget *host)
      : QObject(host), word_(std::move(word)), font_(std::move(font)), color_(std::move(color)), room_(room) {
    host->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint) {
      QPainter p(static_cast<QWidget *>(watched));
      p.setFont(font_);
      const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight;
      if (!WrappedLabel::drawTextLines(p, room_->geometry(), flags, word_, color_)) {
        p.setPen(color_);
        p.drawText(room_->geometry(), flags, word_);
      }
    }
    return false;
  }

private:
  QString word_;
  QFont font_;
  QColor color_;
  const WordRoom *room_;
};

void addWord(QBoxLayout *line, const QString &word, const QColor &color, QWidget *host) {
  QFont font = ThemeContext::bodyMedium().toFont(host->font());
  font.setBold(false);
  const QSize size =
      QFontMetrics(font).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignVCenter, word).size();
  auto *room = new WordRoom(size);
  line->addItem(room);
  new WordPainter(word, font, color, room, host);
}

// The line between two sections: the command bar's form draws them, the
// popup only the one above its bottom row (forced), and adds nothing
// for the others rather than an empty widget the opening would style.
void addDivider(QVBoxLayout *column, bool commandBar, QWidget *parent, double left = 16, double top = 12,
                bool force = false) {
  if (!commandBar && !force)
    return;
  auto *holder = new QWidget(parent);
  auto *l = new QVBoxLayout(holder);
  l->setContentsMargins(zoomedPx(left), zoomedPx(top), zoomedPx(16), 0);
  l->addWidget(makeEditorDivider(holder));
  column->addWidget(holder);
}

// A part that a rebuild replaced: hidden, deleted later, and its names
// cleared at once, so lookups by name find only the new controls. Taking it
// off the tree instead would style its whole subtree anew on its way out.
void retire(QWidget *part) {
  part->hide();
  part->setObjectName(QString());
  for (QObject *child : part->findChildren<QObject *>())
    child->setObjectName(QString());
  part->deleteLater();
}

void popToFirstRoute() {
  for (int guard = 0; guard < 32; ++guard) {
    OverlayLayer *layer = OverlayLayer::main();
    if (!layer || !layer->maybePop())
      return;
  }
}
} // namespace

CalenderSimpleCreateWidget::CalenderSimpleCreateWidget(EventEditorParams params, QWidget *parent)
    : CalenderSimpleCreateWidget(std::move(params), EventEditorEnv::fromContainer(), parent) {}

CalenderSimpleCreateWidget::CalenderSimpleCreateWidget(EventEditorParams params, EventEditorEnv env,
                                                       QWidget *parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("CalenderSimpleCreateWidget"));
  state_ = std::make_unique<EventEditorState>(EventEditorKind::popup, std::move(params), std::move(env));
  build();
  followCalendarList();
  // The card's rows take their colours as they are made.
  ThemeContext::onChanged(this, [this] { rebuild(); });
}

void CalenderSimpleCreateWidget::followCalendarList() {
  ProviderContainer *c = currentContainer();
  if (!state_->calendars.isEmpty() || !state_->isEditable() || !c)
    return;
  // Opened while the list loads: it offers the calendars (and grows to show
  // them) once they arrive, instead of staying without one and never saving.
  auto list = c->read(calendarListControllerProvider);
  std::weak_ptr<CalendarListController> weak = list;
  QPointer<CalenderSimpleCreateWidget> self(this);
  calendarsArriving_ = c->listen(
      calendarListControllerProvider, [self, weak](const CalendarListState &, const CalendarListState &) {
        auto controller = weak.lock();
        if (!self || !controller || !self->state_->takeCalendars(controller->allCalendars()))
          return;
        QMetaObject::invokeMethod(
            self,
            [self] {
              if (!self)
                return;
              self->calendarsArriving_.cancel();
              const EventEditorParams &p = self->state_->params();
              if (p.onColorChanged && self->state_->selectedCalendar)
                p.onColorChanged(calendarColor(*self->state_->selectedCalendar));
              self->rebuild();
            },
            Qt::QueuedConnection);
      });
}

CalenderSimpleCreateWidget::~CalenderSimpleCreateWidget() {
  closeGuard();
  if (state_->params().onClose)
    state_->params().onClose();
}

void CalenderSimpleCreateWidget::build() {
  EventEditorState &s = *state_;
  const bool commandBar = s.isFromCommandBar();
  const bool editable = s.isEditable();
  setFixedWidth(zoomedPx(kWidth));
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 0, 0, 0);
  outer_->setSpacing(0);
  buildToolbar(outer_);

  card_ = new Card(!commandBar, this);
  card_->setObjectName(QStringLiteral("taskLinkedChatGuideKey"));
  cardColumn_ = new QVBoxLayout(card_);
  cardColumn_->setContentsMargins(zoomedPx(6), zoomedPx(2), zoomedPx(6), zoomedPx(10));
  cardColumn_->setSpacing(0);
  // Signed out, the tour points at the card when this popup is the one it
  // opened for its quick-access step; otherwise the wrapper is the bare card.
  // Wrapped while still empty: moving a filled card into its wrapper would
  // restyle every control in it once more.
  GuideTargetOptions tour;
  tour.targetBorderRadius = GuideRadii::all(12);
  outer_->addWidget(new GuideTarget(card_, QStringLiteral("taskLinkedChatGuideKey"), tour, this));

  auto *titleRow = new QVBoxLayout;
  titleRow->setContentsMargins(zoomedPx(16), zoomedPx(16), zoomedPx(16), 0);
  title_ = textField(s.title.value_or(QString()), s.titleHint.value_or(QStringLiteral("Event title")),
                     ThemeContext::titleMedium(), true, card_);
  title_->setObjectName(QStringLiteral("title"));
  title_->setEnabled(editable);
  title_->installEventFilter(this);
  connect(title_, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = title_->toPlainText();
    if (text == state_->title.value_or(QString()))
      return;
    state_->setTitle(text);
    title_->setPlaceholderText(state_->titleHint && !state_->titleHint->isEmpty()
                                   ? *state_->titleHint
                                   : (text.isEmpty() ? QStringLiteral("Event title") : QString()));
    fitTitle();
  });
  fitOnEachLayout(title_, this, [this] { fitTitle(); });
  titleRow->addWidget(title_);
  cardColumn_->addLayout(titleRow);
  addDivider(cardColumn_, commandBar, card_);

  if (editable || s.location) {
    LocationSearchField::Options lo;
    lo.enabled = editable;
    lo.initialValue = s.location;
    lo.offset = QPointF(0, 22);
    QPointer<CalenderSimpleCreateWidget> self(this);
    lo.onChanged = [self](const QString &text) {
      if (self)
        self->state_->setLocation(text);
    };
    locationRow_ = iconRowOf(
        EventEditorIcons::location(), !s.location || s.location->isEmpty(),
        [this, &lo](QWidget *row) { return location_ = new LocationSearchField(std::move(lo), row); }, card_,
        12, [this]() -> const QWidget * { return location_->suggestionField()->textField(); });
    location_->suggestionField()->textField()->installEventFilter(this);
    cardColumn_->addWidget(locationRow_);
    addDivider(cardColumn_, commandBar, card_, 40);
  }
  if (editable || s.description) {
    descriptionRow_ = iconRowOf(
        EditorIcons::note(), !s.description || s.description->isEmpty(),
        [this, &s](QWidget *row) {
          return description_ = textField(s.description.value_or(QString()), QStringLiteral("Description"),
                                          ThemeContext::bodyMedium(), false, row);
        },
        card_);
    description_->setObjectName(QStringLiteral("description"));
    description_->setEnabled(editable);
    description_->installEventFilter(this);
    connect(description_, &QPlainTextEdit::textChanged, this, [this] {
      if (description_->toPlainText() == state_->description.value_or(QString()))
        return;
      state_->setDescription(description_->toPlainText());
      fitDescriptionHeight(description_);
    });
    fitOnEachLayout(description_, this, [this] { fitDescriptionHeight(description_); });
    fitDescriptionHeight(description_);
    cardColumn_->addWidget(descriptionRow_);
    addDivider(cardColumn_, commandBar, card_, 40);
  }
  rebuild();
  fitTitle();
}

void CalenderSimpleCreateWidget::fitTitle() {
  const int lines = lineCount(title_);
  const int shown = state_->titleMaxLines ? std::min(lines, *state_->titleMaxLines) : lines;
  title_->setFixedHeight(fieldHeight(title_, std::max(1, shown)));
}

void CalenderSimpleCreateWidget::buildToolbar(QVBoxLayout *column) {
  EventEditorState &s = *state_;
  const bool commandBar = s.isFromCommandBar();
  if (!s.isEditable() || (commandBar && s.params().forceSave))
    return;
  const TabType tab = s.params().tabType;
  const auto shortcut = [tab](const QString &title, LogicalKeyList keys, QList<LogicalKeyList> subkeys,
                              bool bypassTextField) {
    ZarizoButtonOptions o;
    ZarizoButtonKeyboardShortcut sc;
    sc.title = title;
    sc.keys = std::move(keys);
    sc.subkeys = std::move(subkeys);
    o.shortcuts.push_back(sc);
    o.tabType = tab;
    o.bypassTextField = bypassTextField;
    return o;
  };
  const LogicalKeyboardKey cmd = LogicalKeyboardKey::meta();
  struct Item {
    QString name;
    ControlIcon icon;
    std::function<void()> tap;
    ZarizoButtonOptions options;
  };
  std::vector<Item> items;
  if (s.hasEvent() && !s.params().isNewDraft) {
    items.push_back({QStringLiteral("duplicate"), EditorIcons::copy(), [this] { copy(); },
                     shortcut(QStringLiteral("Duplicate"),
                              {cmd, LogicalKeyboardKey::character(QLatin1Char('d'))}, {}, false)});
    ZarizoButtonOptions del = shortcut(QStringLiteral("Delete"), {cmd, LogicalKeyboardKey::backspace()},
                                       {{cmd, LogicalKeyboardKey::deleteKey()}}, false);
    del.shortcuts.front().onTrigger = [this] {
      if (isFocused())
        return false;
      deleteEvent();
      return true;
    };
    items.push_back({QStringLiteral("delete"), EditorIcons::trash(), [this] { deleteEvent(); }, del});
  }
  ZarizoButtonOptions confirm = shortcut(QStringLiteral("Confirm"), {LogicalKeyboardKey::enter()}, {}, true);
  confirm.shortcuts.front().onTrigger = [this] {
    // While guests are offered, Enter belongs to the guest editor.
    if (!state_->guestSuggestions.isEmpty())
      return false;
    requestClose();
    return true;
  };
  items.push_back({QStringLiteral("confirm"), EditorIcons::check(), [this] { requestClose(); }, confirm});
  if (!commandBar) {
    ZarizoButtonOptions cancel = shortcut(QStringLiteral("Cancel"), {LogicalKeyboardKey::escape()}, {}, true);
    // Escape discards. With a field focused the field's own handling comes
    // first (a suggestion box closes before the popup does); otherwise the
    // key would reach the window and close the popup as a click outside
    // does, which saves.
    cancel.shortcuts.front().onTrigger = [this] {
      if (isFocused())
        return false;
      onEscapePressed();
      return true;
    };
    items.push_back({QStringLiteral("cancel"), EditorIcons::close(), [this] { onEscapePressed(); }, cancel});
  }
  if (commandBar) {
    std::vector<ZarizoAppBarButton> leading;
    for (Item &item : items) {
      ZarizoAppBarButton b;
      b.key = item.name;
      b.icon = item.icon;
      b.onTap = item.tap;
      b.options = item.options;
      leading.push_back(std::move(b));
    }
    auto *bar = new ZarizoAppBar(std::move(leading), QString(), {}, this);
    bar->setBackgroundColor(QColor(Qt::transparent));
    column->addWidget(bar);
    return;
  }
  auto *holder = new QHBoxLayout;
  holder->setContentsMargins(0, 0, zoomedPx(6), 0);
  holder->addStretch(1);
  auto *bar = new Band(s.params().toolbarColor, 6, this);
  bar->setFixedHeight(zoomedPx(28 + 6));
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(zoomedPx(6), zoomedPx(3), zoomedPx(6), zoomedPx(7));
  row->setSpacing(zoomedPx(2));
  for (Item &item : items) {
    ZarizoButtonStyle style;
    style.width = 24;
    style.height = 24;
    style.borderRadius = CornerRadii::circular(4);
    auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, bar);
    button->setObjectName(item.name);
    button->setIcon(item.icon, 16, &ThemeContext::outlineVariant);
    button->setOnTap(item.tap);
    button->setOptions(item.options);
    row->addWidget(button);
  }
  holder->addWidget(bar);
  column->addLayout(holder);
  column->addSpacing(zoomedPx(8 - 6));
}

void CalenderSimpleCreateWidget::changedLater() {
  QPointer<CalenderSimpleCreateWidget> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self)
          self->rebuild();
      },
      Qt::QueuedConnection);
}

void CalenderSimpleCreateWidget::rebuild() {
  // A time being typed into a list opened from the card: the card follows
  // once the list has closed.
  if (ContextMenu::remakeAfterClose(this, [this] { rebuild(); }))
    return;
  EventEditorState &s = *state_;
  const bool commandBar = s.isFromCommandBar();
  const bool editable = s.isEditable();
  const bool guestFocused = guests_ && guests_->textField()->hasFocus();
  auto *body = new QWidget(card_);
  auto *col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  QPointer<CalenderSimpleCreateWidget> self(this);
  const auto later = [self] {
    if (self)
      self->changedLater();
  };
  EventSectionContext ctx{state_.get(), later, false};

  // Linked items.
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
    links->addWidget(new SimpleLinkedMessageMailSection(std::move(lp), body));
    col->addLayout(links);
  }

  // Time section.
  auto *timeBlock = new QHBoxLayout;
  timeBlock->setContentsMargins(zoomedPx(16), zoomedPx(11), zoomedPx(16), 0);
  timeBlock->setSpacing(zoomedPx(8));
  // Level with the start date's text, the first line of the section.
  auto startLine = std::make_shared<QPointer<QLabel>>();
  addRowIcon(timeBlock, EditorIcons::clock(), &ThemeContext::outlineVariant, body,
             [startLine]() -> const QWidget * { return startLine->data(); });
  auto *lines = new QVBoxLayout;
  lines->setSpacing(zoomedPx(4));
  auto *line1 = new QHBoxLayout;
  line1->setSpacing(zoomedPx(4));
  const auto datePanel = [this, later](bool start) {
    return [this, later, start]() -> QWidget * {
      InlineDateTimePicker::Options o;
      o.type = InlineDateTimePickerType::date;
      o.value = start ? state_->startDate : state_->endDate;
      o.onChanged = [this, later, start](const QDateTime &picked) {
        const QDateTime old = start ? state_->startDate : state_->endDate;
        const QDateTime value(picked.date(), old.time());
        if (start)
          state_->setStartDateTime(value);
        else
          state_->setEndDateTime(value);
        later();
      };
      return new InlineDateTimePicker(std::move(o));
    };
  };
  const auto timePanel = [this, later](bool end) {
    return [this, later, end]() -> QWidget * {
      return new CalendarDesktopTimeFieldSimpleCreate(
          end ? state_->endDate : state_->startDate, state_->isAllDay, end, state_->startDate,
          state_->endDate, [this, later, end](const QDateTime &value) {
            const QDate startDay = state_->startDate.date(), endDay = state_->endDate.date();
            if (end)
              state_->setEndDateTime(value);
            else
              state_->setStartDateTime(value);
            if (!showTimesInPlace(this, startDay, endDay, state_->startDate, state_->endDate))
              later();
          });
    };
  };
  const auto text = [](const QString &t) { return makeEditorLabel(t, ThemeContext::onBackground()); };
  const auto add = [editable](QHBoxLayout *line, QWidget *w) {
    w->setEnabled(editable);
    line->addWidget(w);
  };
  *startLine = text(EventEntity::getDateForEditSimple(s.startDate));
  add(line1, menuButton(startLine->data(), datePanel(true), 296, 300, body, QStringLiteral("startDate")));
  if (!s.isAllDay)
    add(line1, menuButton(text(EventEntity::getTimeForEdit(s.startDate)), timePanel(false), 160, 240, body,
                          QStringLiteral("startTime")));
  addWord(line1, QStringLiteral("to"), ThemeContext::outlineVariant(), body);
  QHBoxLayout *endLine = line1;
  if (!s.isAllDay && s.isMultiDay()) {
    line1->addStretch(1);
    lines->addLayout(line1);
    endLine = new QHBoxLayout;
    endLine->setSpacing(zoomedPx(4));
  }
  if (s.isAllDay || s.isMultiDay())
    add(endLine, menuButton(text(EventEntity::getDateForEditSimple(s.endDate)), datePanel(false), 296, 300,
                            body, QStringLiteral("endDate")));
  if (!s.isAllDay)
    add(endLine, menuButton(text(EventEntity::getTimeForEdit(s.endDate)), timePanel(true), 180, 240, body,
                            QStringLiteral("endTime")));
  endLine->addStretch(1);
  lines->addLayout(endLine);
  const bool showRepeat = editable || s.recurrenceOptionType() != RecurrenceOptionType::doesNotRepeat;
  if (editable || showRepeat) {
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, zoomedPx(4), 0, 0);
    buttons->setSpacing(zoomedPx(4));
    if (editable)
      buttons->addWidget(buildAllDayButton(ctx, body));
    if (showRepeat)
      buttons->addWidget(buildRepeatButton(
                             ctx,
                             [self] {
                               QTimer::singleShot(0, self, [self] {
                                 if (self)
                                   self->openCustomRepeat();
                               });
                             },
                             body),
                         1);
    else
      buttons->addStretch(1);
    lines->addLayout(buttons);
  }
  timeBlock->addLayout(lines, 1);
  col->addLayout(timeBlock);
  addDivider(col, commandBar, body, 40);

  // Guests.
  guests_ = nullptr;
  if (s.isModifiable() || (s.canSeeOtherGuests() && !s.attendees.isEmpty())) {
    col->addWidget(buildGuestSection(ctx, body, &guests_));
    // Escape in the guest field goes where it goes in the other fields: an
    // open suggestion box closes, else the edits are discarded.
    if (guests_)
      guests_->textField()->installEventFilter(this);
    addDivider(col, commandBar, body, 40, editable ? 12 : 16);
  }
  // Reminders.
  if (editable && !s.reminders.isEmpty()) {
    col->addWidget(buildReminderSection(ctx, true, body));
    addDivider(col, commandBar, body, 40);
  }
  // Conference link.
  if (s.conferenceLink && *s.conferenceLink != kConferenceAdded)
    col->addWidget(buildConferenceSection(ctx, editable, body));
  addDivider(col, commandBar, body, 16, 12, true);

  // Bottom row.
  auto *bottom = new QHBoxLayout;
  bottom->setContentsMargins(zoomedPx(16), zoomedPx(12), zoomedPx(16), zoomedPx(12));
  bottom->setSpacing(zoomedPx(4));
  bottom->addWidget(buildCalendarMenu(
      ctx,
      [this, later](const CalendarEntity &c) {
        state_->updateCalendar(c);
        if (state_->params().onColorChanged)
          state_->params().onColorChanged(calendarColor(c));
        later();
      },
      body));
  bottom->addStretch(1);
  if (editable) {
    ZarizoButtonOptions tip;
    tip.message = QStringLiteral("Add reminder");
    tip.tooltipLocation = tooltipLocation_;
    PopupMenu *bell = menuButton(
        nullptr,
        [this, later]() -> QWidget * {
          SelectionWidget::Of<ReminderOptionType> of;
          of.items = ReminderOptionTypeX::menuOptions(state_->isAllDay);
          of.getTitle = [this](const ReminderOptionType &o) {
            return ReminderOptionTypeX::getSelectionOptionTitle(o, state_->isAllDay);
          };
          of.onSelect = [this, later](const ReminderOptionType &o) {
            if (o == ReminderOptionType::custom) {
              QPointer<CalenderSimpleCreateWidget> me(this);
              QTimer::singleShot(0, this, [me] {
                if (me)
                  me->openCustomReminder();
              });
              return;
            }
            if (auto r = ReminderOptionTypeX::reminder(o))
              if (state_->addReminder(*r))
                later();
          };
          return of.build();
        },
        284, std::nullopt, body, QStringLiteral("addReminder"), {}, tip);
    bell->button()->setIcon(EditorIcons::bell(), 16, &ThemeContext::outlineVariant);
    bottom->addWidget(bell);
  }
  if (s.showsAddConference()) {
    const bool on = s.conferenceLink.has_value();
    ZarizoButtonStyle style;
    style.padding = EdgeInsets::all(5);
    style.borderRadius = CornerRadii::circular(4);
    style.backgroundColor = on ? ThemeContext::primary() : QColor(Qt::transparent);
    if (!on)
      style.border = BorderSide{ThemeContext::outline(), 1};
    auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, body);
    b->setObjectName(QStringLiteral("addConference"));
    b->setChild(new IconView(EventEditorIcons::video(), 16,
                             on ? ThemeContext::onPrimary() : ThemeContext::outlineVariant()));
    ZarizoButtonOptions tip;
    tip.message = QStringLiteral("Add conference link");
    tip.tooltipLocation = tooltipLocation_;
    b->setOptions(tip);
    b->setOnTap([this, later] {
      state_->toggleConference();
      later();
    });
    bottom->addWidget(b);
  }
  col->addLayout(bottom);

  if (dynamic_) {
    cardColumn_->replaceWidget(dynamic_, body);
    retire(dynamic_);
  } else {
    cardColumn_->addWidget(body);
  }
  dynamic_ = body;

  // The answer bar sits under the card.
  if (going_) {
    outer_->removeWidget(going_);
    retire(going_);
  }
  if (s.ownGuestEntry()) {
    auto *band = new Band(std::nullopt, 12, this);
    auto *bl = new QVBoxLayout(band);
    bl->setContentsMargins(zoomedPx(4), 0, zoomedPx(4), zoomedPx(4));
    bl->addWidget(buildGoingBar(
        ctx, [this](EventAttendeeResponseStatus st) { answer(st); }, band));
    outer_->addWidget(band);
    going_ = band;
  }
  if (guestFocused && guests_)
    guests_->textField()->setFocus(Qt::OtherFocusReason);
  adjustSize();
}

QWidget *CalenderSimpleCreateWidget::control(const QString &name) const {
  return findChild<QWidget *>(name);
}

bool CalenderSimpleCreateWidget::isFocused() const {
  return title_->hasFocus() || (description_ && description_->hasFocus()) ||
         (location_ && location_->suggestionField()->textField()->hasFocus()) ||
         (guests_ && guests_->textField()->hasFocus());
}

void CalenderSimpleCreateWidget::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!routeHooked_) {
    if (OverlayRoute *route = OverlayRoute::of(this)) {
      routeHooked_ = true;
      connect(route, &OverlayRoute::finished, this, [this] { closeGuard(); });
    }
  }
  if (firstShown_)
    return;
  firstShown_ = true;
  // A new event's title takes the keys as soon as it shows, also when it
  // replaces the task form under a focus that went with that form.
  if (!state_->hasEvent() || state_->params().isNewDraft)
    title_->setFocus(Qt::OtherFocusReason);
  Clock::instance().startTimer(500, this, [this] {
    QWidget *main = window();
    if (!isVisible() || !main)
      return;
    const int bottom = mapTo(main, QPoint(0, height())).y();
    if (std::abs(main->height() - bottom) < zoomedPx(100)) {
      tooltipLocation_ = ZarizoButtonTooltipLocation::top;
      rebuild();
    }
  });
  QTimer::singleShot(0, this, [this] {
    const EventEditorParams &p = state_->params();
    if (p.onColorChanged && state_->selectedCalendar)
      p.onColorChanged(calendarColor(*state_->selectedCalendar));
    if (p.onTitleChanged)
      p.onTitleChanged(state_->title ? state_->title : std::optional<QString>(QStringLiteral("New Event")));
    ContextSwitchRecorder::current().onCalendarAction();
  });
}

void CalenderSimpleCreateWidget::closeGuard() {
  if (closed_)
    return;
  closed_ = true;
  if (state_->isFromCommandBar())
    return;
  auto running = state_->save();
  (void)running;
}

void CalenderSimpleCreateWidget::requestClose() {
  if (!OverlayRoute::maybePopOf(this))
    closeGuard();
}

void CalenderSimpleCreateWidget::onEscapePressed() {
  if (guests_ && guests_->isOpen()) {
    guests_->closeSuggestionBox();
    return;
  }
  for (QWidget *w : std::initializer_list<QWidget *>{title_, description_})
    if (w)
      w->clearFocus();
  if (location_)
    location_->suggestionField()->textField()->clearFocus();
  if (guests_)
    guests_->textField()->clearFocus();
  state_->isDiscarded = true;
  requestClose();
}

void CalenderSimpleCreateWidget::copy() {
  if (!state_->hasEvent())
    return;
  state_->copy();
  requestClose();
}

void CalenderSimpleCreateWidget::deleteEvent() {
  if (!state_->hasEvent())
    return;
  // Pending edits are dropped so that only the deletion is written.
  state_->isDiscarded = true;
  const bool request = state_->isRequest();
  if (request)
    popToFirstRoute();
  else
    requestClose();
  auto running = state_->deleteEvent();
  (void)running;
}

void CalenderSimpleCreateWidget::answer(EventAttendeeResponseStatus status) {
  QPointer<CalenderSimpleCreateWidget> self(this);
  auto running = state_->respond(status, [self] {
    if (!self)
      return;
    self->rebuild();
    popToFirstRoute();
  });
  (void)running;
  rebuild();
}

void CalenderSimpleCreateWidget::openCustomRepeat() {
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

void CalenderSimpleCreateWidget::openCustomReminder() {
  openReminderDialog(
      this, std::nullopt, [this] { return state().isAllDay; },
      [this](const EventReminderEntity &reminder) {
        if (state().addReminder(reminder))
          rebuild();
      });
}

bool CalenderSimpleCreateWidget::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::KeyPress)
    return QWidget::eventFilter(watched, event);
  auto *key = static_cast<QKeyEvent *>(event);
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  if (watched == description_ && enter && mods == Qt::ShiftModifier) {
    QTextCursor cursor = description_->textCursor();
    cursor.insertText(QStringLiteral("\n"));
    description_->setTextCursor(cursor);
    return true;
  }
  if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
    onEscapePressed();
    return true;
  }
  if (enter && mods == Qt::NoModifier && (watched == title_ || watched == description_)) {
    onTextFieldSubmitted();
    return true;
  }
  return false;
}

} // namespace zarizo

#include "moc_calender_simple_create_widget.cpp"
