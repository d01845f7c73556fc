/*
 * Builds the inbox pane: a bar for the day or the search, a strip of filter chips, one
 * hand-painted list, and the detail widget of an opened row. The model holds the rows, the filter
 * and the selection, and its changed() notifier drives the list's relayout and the refresh of the
 * bar and the strip. relayout() flattens the model's rows into entries with a y, a height and a
 * navigation position, and painting, hit testing, scrolling and accessibility all read those
 * entries, so it has to run after a change before any of them is right. Clicks and keys go back to
 * the model, while drags and time slots go to the host's hooks.
 */
#include "features/inbox/presentation/inbox_list_screen.h"

#include "components/controls/gestures/multi_finger_gesture_detector.h"
#include "components/controls/gestures/pointer_on_the_spot.h"
#include "components/controls/gestures/scroll_physics.h"
#include "features/common/sample/sample_state.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/brand_logo/brand_logo.h"
#include "components/controls/button/accessible_control.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/date_time_picker/inline_date_time_picker.h"
#include "components/controls/keyboard/key_registry.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "components/controls/network_image/proxy_network_image.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/refresh_indicator/glyph_icon.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/analytics/log_event.h"
#include "features/common/controls/loading_bar.h"
#include "features/common/controls/zarizo_search_bar.h"
#include "features/common/tour/guide_target.h"
#include "features/common/utils/toast_service.h"
#include "features/inbox/presentation/inbox_item_texts.h"
#include "features/inbox/presentation/inbox_list_layout.h"
#include "features/mail/application/mail_thread_list_controller.h"
#include "features/mail/presentation/mail_detail_screen.h"
#include "features/mail/presentation/mail_viewport_slots.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/presentation/message_list_screen.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/preference/presentation/feature_tutorial_widget.h"
#include "features/task/application/task_load_listeners.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "platform/fonts/font_fallback.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace zarizo {

namespace {

namespace Glyph {
constexpr char32_t search = 59561;
constexpr char32_t today = 59592;
constexpr char32_t previous = 59580;
constexpr char32_t next = 59581;
} // namespace Glyph

// The icon font's glyph, drawn as simple strokes where the font is missing.
ControlIcon barIcon(char32_t glyph) {
  switch (glyph) {
  case Glyph::search:
    return ControlIcon::glyphOr(glyph, ControlIcon::search().paint);
  case Glyph::previous:
  case Glyph::next:
    return ControlIcon::glyphOr(
        glyph, [left = glyph == Glyph::previous](QPainter &p, const QRectF &r, const QColor &c) {
          p.save();
          p.setRenderHint(QPainter::Antialiasing);
          p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
          // The sign of dx turns the chevron. In a 16 px box w is 2.88 and the middle is at 8: for
          // the left arrow both ends lie at x 10.88 and the tip at 5.12, and a negative dx mirrors
          // that for the right arrow.
          const double w = r.width() * 0.18, h = r.height() * 0.3;
          const QPointF mid = r.center();
          const double dx = left ? w : -w;
          QPolygonF chevron;
          chevron << QPointF(mid.x() + dx, mid.y() - h) << QPointF(mid.x() - dx, mid.y())
                  << QPointF(mid.x() + dx, mid.y() + h);
          p.drawPolyline(chevron);
          p.restore();
        });
  case Glyph::today:
    return ControlIcon::glyphOr(glyph, [](QPainter &p, const QRectF &r, const QColor &c) {
      p.save();
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(c, 1.4));
      p.setBrush(Qt::NoBrush);
      // A small calendar page scaled to the box. For 16 px the page runs from y 3.2 to 13.44, with
      // the rule under its head at about 6.3 and the day's dot at about 9.9.
      const QRectF box =
          r.adjusted(r.width() * 0.18, r.height() * 0.2, -r.width() * 0.18, -r.height() * 0.16);
      p.drawRoundedRect(box, 2, 2);
      p.drawLine(QPointF(box.left(), box.top() + box.height() * 0.3),
                 QPointF(box.right(), box.top() + box.height() * 0.3));
      p.setBrush(c);
      p.drawEllipse(QPointF(box.center().x(), box.top() + box.height() * 0.65), 1.3, 1.3);
      p.restore();
    });
  }
  // A glyph without a case above has no stroke drawing of its own here and goes through
  // glyphIcon() alone.
  return glyphIcon(glyph);
}

QColor iconColor() {
  return ThemeContext::isDarkMode() ? ThemeContext::outlineVariant() : ThemeContext::shadow();
}

// Makes one 24 by 24 bar button around a 16 px icon. The caller passes the corner radii because
// Today, Previous and Next stand 1 px apart and read as one joined control: the outer two round
// one side each and the middle one has square corners.
ZarizoButton *squareButton(char32_t glyph, const QString &tip, QColor color, bool active,
                           std::function<void()> tap, QWidget *parent, CornerRadii radii) {
  ZarizoButtonStyle style;
  style.width = 24;
  style.height = 24;
  style.backgroundColor = ThemeContext::scrim();
  style.borderRadius = radii;
  style.cursor = active ? Qt::PointingHandCursor : Qt::ArrowCursor;
  auto *b = new ZarizoButton(
      style, active ? ZarizoButtonAnimationType::scaleAndOpacity : ZarizoButtonAnimationType::none, parent);
  b->setChild(new IconView(barIcon(glyph), 16, color));
  b->setOnTap(std::move(tap));
  // Drawn as a glyph: the tooltip's words are its name too.
  ZarizoButtonOptions options;
  options.message = tip;
  b->setOptions(std::move(options));
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

QFont styled(const TextStyle &style, bool bold = false) {
  QFont f = style.toFont();
  if (bold)
    f.setBold(true);
  return f;
}

} // namespace

// --- app bar -----------------------------------------------------------------------

InboxAppbar::InboxAppbar(Inputs inputs, QWidget *parent) : QWidget(parent), inputs_(std::move(inputs)) {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 10, 0, 10);
  // This layout lives as long as the bar. rebuild() swaps only the items inside it.
  row_ = new QHBoxLayout;
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  outer->addLayout(row_);
  rebuild();
  // The bar's colours and fonts are taken when it is built.
  ThemeContext::onChanged(this, [this] {
    // The search field follows the theme itself and keeps what is typed.
    if (!inputs_.isSearch)
      rebuild();
  });
}

// Replaces the callbacks without touching the widgets unless the mode or the date differs. That
// works because the buttons' lambdas read inputs_ when they are tapped, not when they are made.
// Skipping the rebuild matters in search mode, where a new field would lose the typed text. The
// comparison has to come before the move, which overwrites the old values.
void InboxAppbar::setInputs(Inputs inputs) {
  const bool same = inputs.isSearch == inputs_.isSearch && inputs.date == inputs_.date;
  inputs_ = std::move(inputs);
  if (!same)
    rebuild();
}

QString InboxAppbar::titleText() const {
  return inbox_texts::dayWord(inputs_.date, Clock::instance().now().date());
}

QString InboxAppbar::weekdayText() const {
  return inbox_texts::weekday(inputs_.date);
}

void InboxAppbar::rebuild() {
  // takeAt() hands over only the layout item, and deleting that does not delete the widget it
  // holds, so the two are disposed of separately.
  while (QLayoutItem *item = row_->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      // Later: the tap that asked for this may still run in one of them.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // These point into the widgets just sent to deleteLater(). Search mode sets only searchBar_ and
  // day mode only the other three, and the screen tests searchBar() for null to tell which is up.
  title_ = weekday_ = nullptr;
  titleMenu_ = nullptr;
  searchBar_ = nullptr;
  // In search mode the field takes the whole row, and the early return leaves out the title, the
  // day picker and the day buttons.
  if (inputs_.isSearch) {
    ZarizoSearchBarOptions options;
    options.hintText = QStringLiteral("Search...");
    options.onSubmitted = [this](const QString &q) {
      if (inputs_.onSearchSubmitted)
        inputs_.onSearchSubmitted(q);
    };
    options.onClose = [this] {
      if (inputs_.onSearchClosed)
        inputs_.onSearchClosed();
    };
    searchBar_ = new ZarizoSearchBar(inboxListLoadingListener(), options, this);
    row_->addWidget(searchBar_, 1);
    return;
  }
  const TextTheme &text = ThemeContext::textTheme();
  row_->addSpacing(10);
  auto *titleBox = new QWidget;
  auto *titleRow = new QHBoxLayout(titleBox);
  titleRow->setContentsMargins(6, 3, 6, 3);
  titleRow->setSpacing(0);
  title_ = new QLabel(titleText(), titleBox);
  title_->setFont(styled(text.titleLarge, true));
  QPalette pal = title_->palette();
  pal.setColor(QPalette::WindowText, ThemeContext::colorScheme().onBackground);
  title_->setPalette(pal);
  weekday_ = new QLabel(weekdayText(), titleBox);
  weekday_->setFont(styled(text.labelMedium));
  pal.setColor(QPalette::WindowText, ThemeContext::inverseSurface());
  weekday_->setPalette(pal);
  titleRow->addWidget(title_);
  titleRow->addSpacing(6);
  titleRow->addWidget(weekday_);
  titleRow->addSpacing(8);
  titleRow->addWidget(new IconView(glyphIcon(ZazevaviGlyph::chevronDown), 16, &ThemeContext::inverseSurface));
  {
    // The title opens a day picker below it.
    ZarizoButtonStyle st;
    st.borderRadius = CornerRadii::circular(6);
    st.cursor = Qt::PointingHandCursor;
    QColor hover = ThemeContext::outlineVariant();
    hover.setAlphaF(0.1);
    st.hoverColor = ThemeContext::isDarkMode() ? QColor(0x3A, 0x3A, 0x3A) : hover;
    PopupMenuOptions o;
    o.width = 296;
    o.height = 300;
    // The popup and the picker's callback both go through this guarded pointer, so a picker that
    // outlasts the bar reports nothing. The time part of the picked value is dropped, since the
    // inbox moves by whole days.
    QPointer<InboxAppbar> self(this);
    o.popup = [self]() -> QWidget * {
      InlineDateTimePicker::Options po;
      po.type = InlineDateTimePickerType::date;
      if (self)
        po.value = self->inputs_.date.startOfDay();
      po.onChanged = [self](const QDateTime &picked) {
        if (self && self->inputs_.onDateSelected)
          self->inputs_.onDateSelected(picked.date());
      };
      return new InlineDateTimePicker(std::move(po));
    };
    titleMenu_ = new PopupMenu(titleBox, PopupMenuLocation::bottom, st, MenuOpenTrigger::tap, o, this);
    titleMenu_->setObjectName(QStringLiteral("InboxDayPicker"));
    if (ZarizoButton *b = titleMenu_->button())
      b->setFocusPolicy(Qt::TabFocus);
    row_->addWidget(titleMenu_);
  }
  row_->addStretch(1);
  // Days after today cannot be reached by this button: with 9 March shown on 10 March it is
  // active, and with 10 March shown it is dimmed to a tenth of its opacity with a plain arrow
  // cursor.
  const bool canGoNext = inputs_.date < Clock::instance().now().date();
  QColor dim = iconColor();
  dim.setAlphaF(0.1);
  ZarizoButton *search = squareButton(
      Glyph::search, QStringLiteral("Search inbox"), iconColor(), true,
      [this] {
        if (inputs_.onSearchPressed)
          inputs_.onSearchPressed();
      },
      this, CornerRadii::circular(4));
  search->setObjectName(QStringLiteral("InboxSearchButton"));
  row_->addWidget(search);
  row_->addSpacing(8);
  row_->addWidget(squareButton(
      Glyph::today, QStringLiteral("Today"), iconColor(), true,
      [this] {
        if (inputs_.onToday)
          inputs_.onToday();
      },
      this, CornerRadii{4, 0, 0, 4}));
  row_->addSpacing(1);
  row_->addWidget(squareButton(
      Glyph::previous, QStringLiteral("Previous day"), iconColor(), true,
      [this] {
        if (inputs_.onPreviousDay)
          inputs_.onPreviousDay();
      },
      this, CornerRadii::circular(0)));
  row_->addSpacing(1);
  row_->addWidget(squareButton(
      Glyph::next, QStringLiteral("Next day"), canGoNext ? iconColor() : dim, canGoNext,
      [this] {
        if (inputs_.onNextDay)
          inputs_.onNextDay();
      },
      this, CornerRadii{0, 4, 4, 0}));
  row_->addSpacing(16);
}

// --- list ----------------------------------------------------------------------------

namespace {
// Heights in pixels that relayout() adds up and the paint methods step through again. A change to
// one of them, or to the offsets in paintRow() and paintFooter(), has to be made on both sides, or
// text and click areas drift from the space reserved for them.
constexpr int kHeaderHeight = 37;
constexpr int kThinkingHeight = 42;
constexpr int kThinkingFrameMs = 16;
// 68 px in all: paintFooter() skips the first 24 and draws its line in the 20 that remain between
// the two margins.
constexpr int kFooterHeight = 24 + 20 + 24;
// 76 px in all: paintFooter() leaves 16 above and below, so the rounded box with the message is 44
// high.
constexpr int kEmptyTextHeight = 16 + 12 + 20 + 12 + 16;
constexpr int kSourceHeight = 22;
constexpr int kTitleHeight = 20;
constexpr int kDescriptionHeight = 18;
constexpr int kTagHeight = 22;
constexpr int kPadding = 10;

// The bold name over a group. A linked mail wins when a row has both links. A message shows the
// bare channel name for a direct message and a leading # otherwise, which includes a row whose
// isDm is not set. With neither link the name is empty.
QString sourceName(const InboxEntity &row) {
  if (row.linkedMail)
    return row.linkedMail->fromName;
  if (row.linkedMessage)
    return row.linkedMessage->isDm.value_or(false) ? row.linkedMessage->channelName
                                                   : QStringLiteral("#") + row.linkedMessage->channelName;
  return QString();
}

// Chooses by elimination: every mail type except microsoft gets the Gmail logo, and every row
// without a linked mail gets the Slack one.
QString logoAssetOf(const InboxEntity &row) {
  if (row.linkedMail)
    return row.linkedMail->type == MailEntityType::microsoft ? QStringLiteral("assets/logos/logo_outlook.png")
                                                             : QStringLiteral("assets/logos/logo_gmail.png");
  return QStringLiteral("assets/logos/logo_slack.png");
}

// The picture of the connected account the row came through, empty when it
// has none (or the account is not connected here).
QString sourceImageUrl(const InboxEntity &row) {
  // With no container, no preference controller yet or no loaded preferences the result is empty,
  // and paintRow() then draws the service's logo instead.
  ProviderContainer *c = currentContainer();
  auto prefs = c ? c->readIfExists(localPrefControllerProvider) : nullptr;
  const LocalPrefEntity *p = prefs ? prefs->current() : nullptr;
  if (!p)
    return QString();
  // A row with a linked mail is settled here. When no connected account has its host address the
  // answer is empty, and the chat accounts are not tried even if the row also links a message.
  if (row.linkedMail) {
    for (const OAuthEntity &a : p->mailOAuths.value_or(QList<OAuthEntity>()))
      if (a.email == row.linkedMail->hostMail)
        return a.imageUrl.value_or(QString());
    return QString();
  }
  if (row.linkedMessage)
    for (const OAuthEntity &a : p->messengerOAuths.value_or(QList<OAuthEntity>()))
      if (a.team && a.team->id() == row.linkedMessage->teamId)
        return a.imageUrl.value_or(QString());
  return QString();
}
} // namespace

InboxListView::InboxListView(InboxListModel &model, std::function<InboxListController *()> controller,
                             QWidget *parent)
    : QWidget(parent), model_(model), controller_(std::move(controller)) {
  // Hover needs move events while no button is held, and a widget gets those only with mouse
  // tracking on.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  ThemeContext::onChanged(this, [this] { update(); });
  // Read as the list it paints: the day headers, the rows in words, the
  // footer; a row's press is its click.
  AccessibleControl list;
  list.role = QAccessible::List;
  list.name = QStringLiteral("Inbox");
  // Built from entries_ and nav_ at the time it is asked for, so a reader gets the layout of the
  // last relayout(). Entries are described in painted order, top to bottom.
  list.entries = [this] {
    std::vector<PaintedEntry> out;
    const QDateTime now = Clock::instance().now();
    for (const Entry &e : entries_) {
      PaintedEntry entry;
      entry.rect = QRect(0, e.y, width(), e.h);
      switch (e.kind) {
      case Entry::aiHeader:
      case Entry::sectionHeader:
        entry.role = QAccessible::Heading;
        entry.name = e.text;
        break;
      case Entry::thinking:
        entry.role = QAccessible::StaticText;
        entry.name = QStringLiteral("AI is thinking");
        break;
      case Entry::footer:
        // An empty footer text means the load-more control, and a non-empty one a plain message.
        // relayout(), describe() and paintFooter() share this convention.
        entry.role = e.text.isEmpty() ? QAccessible::Button : QAccessible::StaticText;
        entry.name = e.text.isEmpty() ? QStringLiteral("Load more") : e.text;
        break;
      case Entry::row: {
        if (e.position < 0 || e.position >= int(nav_.size()))
          continue;
        // No role is set for a row: it relies on the default of PaintedEntry, which has to be
        // ListItem for the press action below to be attached.
        const InboxEntity &row = nav_[std::size_t(e.position)];
        const QString itemId = row.inboxIdWithCheckSuggestion();
        QStringList words;
        if (e.showSource)
          words << sourceName(row);
        words << (inbox_texts::authorPrefix(row) + inbox_texts::titleText(row)).simplified();
        if (row.isSuggestion.value_or(false) && row.suggestion)
          words << inbox_texts::reasonTitle(row.suggestion.get());
        words << inbox_texts::timeRange(e.first, e.last, model_.isSearch(), now);
        // Drops the empty parts, such as a missing source name, so that the joined text has no
        // doubled commas.
        words.removeAll(QString());
        entry.name = words.join(QStringLiteral(", "));
        entry.description = row.getIsUnread({}) ? QStringLiteral("Unread") : QString();
        entry.selected =
            (model_.openedInbox() && model_.openedInbox()->inboxIdWithCheckSuggestion() == itemId) ||
            model_.selectedInboxIds().contains(itemId);
        break;
      }
      }
      if (entry.role == QAccessible::ListItem || entry.role == QAccessible::Button) {
        // The footer is pressed at the centre of the words "load more", not of the whole strip,
        // because mouseReleaseEvent() accepts the click only inside loadMoreRect_. With a date in
        // front of the words the strip's centre could miss them.
        const QPoint centre = e.kind == Entry::footer ? loadMoreRect_.center() : entry.rect.center();
        entry.press = [this, centre] { pressByClick(this, centre); };
      }
      out.push_back(std::move(entry));
    }
    return out;
  };
  setAccessibleControl(this, std::move(list));
}

QSize InboxListView::sizeHint() const {
  return QSize(360, height_);
}

// Lays the model's content out from top to bottom: the thinking strip, the AI section, the day's
// sections, the footer and the trailing headers. y runs over everything, while position counts
// rows only. Positions index nav_, so rows have to be added in the model's navigation order, the
// suggestion copies first and the grouped rows after them.
void InboxListView::relayout() {
  entries_.clear();
  // Tag rectangles are keyed by row position and written by paintRow(), so they are stale as soon
  // as the rows move. Until the next paint no tag can be clicked or opened.
  tagRects_.clear();
  nav_ = model_.navigationInboxes();
  // Once set, the flag stays for the rest of the drag, even if the row comes back in a later
  // refresh. The match is on the plain id, not on inboxIdWithCheckSuggestion().
  if (dragging_ && dragRow_ && !dragRowGone_)
    dragRowGone_ =
        std::none_of(nav_.begin(), nav_.end(), [&](const InboxEntity &r) { return r.id == dragRow_->id; });
  int y = 0;
  int position = 0;
  const auto rowHeight = [](bool source, bool description, bool tags) {
    return kPadding * 2 + (source ? kSourceHeight : 0) + kTitleHeight +
           (description ? kDescriptionHeight : 0) + (tags ? kTagHeight + 4 : 0);
  };
  const auto header = [&](TimeSectionOfDay s) {
    Entry e{Entry::sectionHeader, inbox_layout::sectionLabel(s), inbox_layout::sectionRange(s)};
    e.y = y;
    e.h = kHeaderHeight;
    y += e.h;
    entries_.push_back(std::move(e));
  };
  InboxListController *c = controller_ ? controller_() : nullptr;
  const auto linked = c ? c->linkedTasksNotifier().value() : InboxListController::LinkedTasks{};
  const bool thinking = c && c->isSuggestionLoadingNotifier().value();
  // Only a flip of the loading flag starts the animation. It starts from the present height, so a
  // strip that has grown to 21 px when loading ends shrinks from 21 and does not jump to 42 first.
  if (thinking != thinkingTarget_) {
    // The strip grows or shrinks over 300 ms from where it stands.
    thinkingTarget_ = thinking;
    thinkingFrom_ = thinkingHeight_;
    thinkingStartMs_ = Clock::instance().nowMs();
    // At most one timer runs. A step in progress re-arms itself in stepThinking(), so a flip
    // halfway only changes the start values that the next step reads.
    if (!thinkingTimer_)
      thinkingTimer_ = Clock::instance().startTimer(kThinkingFrameMs, this, [this] { stepThinking(); });
  }
  // Tests the height and not the loading flag, so the strip keeps its place while it shrinks after
  // the loading has ended.
  if (thinkingHeight_ > 0) {
    entries_.push_back({Entry::thinking,
                        QStringLiteral("Zarizo AI is thinking..."),
                        {},
                        -1,
                        false,
                        {},
                        {},
                        y,
                        int(std::lround(thinkingHeight_))});
    y += entries_.back().h;
  }
  // Each suggestion copy stands alone: it shows its source, its first and last times are its own,
  // and room for tags is reserved in every case. Its height is therefore 88, or 106 with a
  // description.
  const std::vector<InboxEntity> suggestions = model_.suggestionInboxes();
  if (!suggestions.empty()) {
    entries_.push_back(
        {Entry::aiHeader, inbox_layout::aiSectionLabel(), {}, -1, false, {}, {}, y, kHeaderHeight});
    y += kHeaderHeight;
    for (const InboxEntity &row : suggestions) {
      Entry e{Entry::row, QString(), {}, position++, true, row.inboxDatetime(), row.inboxDatetime(), y, 0};
      e.h = rowHeight(true, row.description && !row.description->isEmpty(), true);
      y += e.h;
      entries_.push_back(e);
    }
  }
  const InboxGroups &grouped = model_.groupedInboxes();
  const QDateTime now = Clock::instance().now();
  // The plan alone decides which section headers appear: those of an empty day, those before a
  // given section and those after the footer. The loop below adds none by itself, so a section is
  // headed only if the plan lists it under its index.
  const inbox_layout::HeaderPlan plan =
      inbox_layout::planHeaders(grouped, model_.isSearch(), model_.isToday(), now.time().hour());
  for (TimeSectionOfDay s : plan.emptyDay)
    header(s);
  bool hasRows = false;
  for (size_t index = 0; index < grouped.size(); ++index) {
    const InboxSection &s = grouped[index];
    if (const auto it = plan.before.find(index); it != plan.before.end())
      for (TimeSectionOfDay h : it->second)
        header(h);
    for (const auto &sep : s.separators)
      for (const auto &group : sep.groups)
        for (size_t i = 0; i < group.size(); ++i) {
          hasRows = true;
          const InboxEntity &row = group[i];
          const bool tags = linked.count(row.id) && !linked.at(row.id).empty();
          // Only the first row of a group shows the source and the time range. The range runs from
          // the group's last row to its first: a group held as 11:00, 10:00, 9:00 gives first 9:00
          // and last 11:00.
          Entry e{Entry::row,
                  QString(),
                  {},
                  position++,
                  i == 0,
                  group.back().inboxDatetime(),
                  group.front().inboxDatetime(),
                  y,
                  0};
          // The description line is reserved only in search, where paintRow() draws it for
          // ordinary rows too. Room for tags is taken only when the row has linked tasks.
          e.h = rowHeight(i == 0, model_.isSearch() && row.description && !row.description->isEmpty(), tags);
          y += e.h;
          entries_.push_back(e);
        }
  }
  inbox_layout::FooterInputs f;
  // hasRows counts the grouped rows only, so a day that has nothing but suggestion copies still
  // counts as empty for the footer.
  f.hasRows = hasRows;
  f.isChangingDate = model_.isChangingDate();
  f.lastLoadSucceeded = inboxListSuccessListener().value();
  f.isSearch = model_.isSearch();
  f.searchQuery = model_.searchQuery().value_or(QString());
  f.isToday = model_.isToday();
  if (c) {
    f.isSearchDone = c->isSearchDoneNotifier().value();
    f.ableToLoadMore = c->isAbleToLoadMore();
    const auto &separators = c->state().value().separator;
    // The separators are not taken to be sorted, so the earliest is searched for. When there are
    // none, oldestSeparator keeps its default, since min_element on an empty range has nothing to
    // return.
    if (!separators.empty())
      f.oldestSeparator = *std::min_element(separators.begin(), separators.end());
  }
  const inbox_layout::Footer footer = inbox_layout::footerOf(f, now);
  loadedUntil_ = footer.loadedUntil;
  // paintFooter() sets this again with the text's real position. Between a relayout and the next
  // paint a click cannot start loading.
  loadMoreRect_ = QRect();
  if (footer.kind != inbox_layout::Footer::none) {
    Entry e{Entry::footer,
            footer.text,
            {},
            -1,
            false,
            {},
            {},
            y,
            footer.kind == inbox_layout::Footer::emptyText ? kEmptyTextHeight : kFooterHeight};
    y += e.h;
    entries_.push_back(std::move(e));
  }
  for (TimeSectionOfDay s : plan.trailing)
    header(s);
  // The scroll area resizes this widget to its viewport but not below its minimum height, and that
  // minimum is what gives the list its scroll range.
  height_ = y;
  setMinimumHeight(height_);
  // Now, not on the next layout pass: a scroll to a row follows at once.
  if (height() < height_)
    resize(width(), height_);
  placeFirstRowTarget();
  updateGeometry();
  update();
  // The open row may have changed: a reader on the list hears it.
  accessibleCurrentChanged(this);
}

// One animation frame, linear in time: growing from 0 to 42, the strip is 21 px high at half the
// duration. The clamp makes the last frame land exactly on the target however late it comes. The
// next timer is armed before relayout() runs, so relayout() sees a running timer and does not
// start a second one.
void InboxListView::stepThinking() {
  thinkingTimer_.reset();
  const double t =
      std::clamp(double(Clock::instance().nowMs() - thinkingStartMs_) / kThinkingAnimationMs, 0.0, 1.0);
  const double target = thinkingTarget_ ? kThinkingHeight : 0.0;
  thinkingHeight_ = thinkingFrom_ + (target - thinkingFrom_) * t;
  if (t < 1.0)
    thinkingTimer_ = Clock::instance().startTimer(kThinkingFrameMs, this, [this] { stepThinking(); });
  relayout();
}

double InboxListView::thinkingStripHeight() const {
  return thinkingHeight_;
}

// Keeps the target widget exactly over the first row entry, which is a suggestion copy when there
// are any, and hides it when no row is laid out. The widget is made on first need and reused after
// that.
void InboxListView::placeFirstRowTarget() {
  // The painted first row is the tour's row step: a see-through stand-in
  // lies over it for the tour to point at.
  QRect first;
  for (const Entry &e : entries_)
    if (e.kind == Entry::row) {
      first = QRect(0, e.y, width(), e.h);
      break;
    }
  if (first.isEmpty()) {
    if (firstRowTarget_)
      firstRowTarget_->hide();
    return;
  }
  if (!firstRowTarget_) {
    auto *standIn = new QWidget;
    // This widget and the wrapper around it both let mouse events through. Otherwise the first row
    // could be neither hovered, clicked nor dragged.
    standIn->setAttribute(Qt::WA_TransparentForMouseEvents);
    firstRowTarget_ = new GuideTarget(standIn, QStringLiteral("inboxItemGuideKey"), {}, this);
    firstRowTarget_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  firstRowTarget_->setGeometry(first);
  firstRowTarget_->show();
}

// Entries store only y and height, and the width is read from the widget when it is needed. A new
// width therefore needs no relayout, just a new rectangle for the target over the first row.
void InboxListView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeFirstRowTarget();
}

// The layout as short strings in painted order: headers by their text, rows as "row:0" and so on
// by position, the footer as "footer:" with its message, or with the loaded-until text, if any,
// and "load more".
QStringList InboxListView::describe() const {
  QStringList out;
  for (const Entry &e : entries_)
    switch (e.kind) {
    case Entry::aiHeader:
    case Entry::sectionHeader:
      out << e.text;
      break;
    case Entry::row:
      out << QStringLiteral("row:%1").arg(e.position);
      break;
    case Entry::footer:
      out << QStringLiteral("footer:") +
                 (e.text.isEmpty() ? (loadedUntil_.isEmpty() ? QString() : loadedUntil_ + QLatin1Char(' ')) +
                                         QStringLiteral("load more")
                                   : e.text);
      break;
    case Entry::thinking:
      out << QStringLiteral("thinking");
      break;
    }
  return out;
}

// Ignores a call while an earlier load is running. The flag also makes paintFooter() draw the
// progress arc in place of the words.
void InboxListView::loadMore() {
  InboxListController *c = controller_ ? controller_() : nullptr;
  if (!c || loadingMore_)
    return;
  loadingMore_ = true;
  update();
  // The lambda captures nothing and takes everything as parameters, because a coroutine copies its
  // parameters into its own frame, while captures would go with the temporary lambda at the first
  // suspension. After the wait the view may be gone, so both guards are tested before any member
  // is touched.
  [](InboxListController *c, QPointer<InboxListView> self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
    co_await c->loadMore();
    if (!self || !*alive)
      co_return;
    self->loadingMore_ = false;
    self->relayout();
  }(c, this, alive_);
}

// Returns null when the position is not a row, which covers the -1 of rowAt(). A row outside the
// selection is selected first so that the menu acts on it, and a row inside a multi-selection
// leaves that selection as it is.
QMenu *InboxListView::buildContextMenu(int position, QWidget *parent) {
  if (position < 0 || position >= int(nav_.size()))
    return nullptr;
  const InboxEntity row = nav_[size_t(position)];
  if (!model_.selectedInboxIds().contains(row.inboxIdWithCheckSuggestion()))
    model_.selectInboxes(row, nav_);
  // The targets are taken once, as the menu opens.
  std::vector<InboxEntity> targets;
  for (const InboxEntity &r : model_.navigationInboxes())
    if (model_.selectedInboxIds().contains(r.inboxIdWithCheckSuggestion()))
      targets.push_back(r);
  const inbox_layout::MenuEntries entries = inbox_layout::contextMenuEntries(targets, {});
  auto *menu = new QMenu(parent);
  // The menu frees itself when it closes, so the caller only has to show it.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const auto icon = [](char32_t glyph, const QColor &colour) {
    QPixmap pix(QSize(32, 32));
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    glyphIcon(glyph).draw(p, QRectF(0, 0, 32, 32), colour);
    return QIcon(pix);
  };
  QAction *read = menu->addAction(icon(entries.readGlyph, ThemeContext::outlineVariant()), entries.readTitle);
  QAction *remove =
      menu->addAction(icon(entries.deleteGlyph, entries.deleteDestructive ? ThemeContext::error()
                                                                          : ThemeContext::outlineVariant()),
                      entries.deleteTitle);
  // The desktop menu has no destructive style of its own: the mark is kept
  // on the action for the style and the tests.
  remove->setProperty("destructive", entries.deleteDestructive);
  read->setProperty("destructive", false);
  QPointer<InboxListView> self(this);
  // Runs when an action is chosen, and the selection may have changed since the menu opened. An
  // empty selection cancels the action, and if the clicked row has dropped out it is selected
  // again. The change goes to the targets copied at opening. nullopt leaves that flag of the rows
  // as it is.
  const auto act = [self, row, targets](std::optional<bool> isDeleted, std::optional<bool> isRead) {
    if (!self || self->model_.selectedInboxIds().isEmpty())
      return;
    if (!self->model_.selectedInboxIds().contains(row.inboxIdWithCheckSuggestion()))
      self->model_.selectInboxes(row, self->nav_);
    self->model_.setInboxConfigOnSelectedInboxes(targets, isDeleted, isRead);
  };
  // One unread row among the targets is enough to mark them all read: anyUnread is then true and
  // is passed on as isRead. When every target is already read, false is passed and they all become
  // unread.
  connect(read, &QAction::triggered, menu, [act, v = entries.anyUnread] { act(std::nullopt, v); });
  // Works the same way: while any target is not deleted, all become deleted, and when all of them
  // are deleted already, all are restored.
  connect(remove, &QAction::triggered, menu, [act, v = entries.anyNotDeleted] { act(v, std::nullopt); });
  return menu;
}

// Empty when the row has not been painted since the last relayout, or when the tag was left out
// because it did not fit. openTag() then opens nothing.
QRect InboxListView::tagRect(int position, Tag tag) const {
  if (const auto it = tagRects_.find(position); it != tagRects_.end())
    for (const auto &[kind, rect] : it->second)
      if (kind == tag)
        return rect;
  return QRect();
}

namespace {

// Opens content in a popup to the right of rect (this widget's units),
// shifted 36 up, 300 wide; transparent and without shadow when the
// content brings its own frame.
ContextMenu *openBeside(QWidget *from, const QRect &rect, QWidget *content, bool framed) {
  ContextMenuRequest request;
  request.child = content;
  request.context = from;
  // The popup is placed in window coordinates, so the rectangle's top right corner is mapped
  // through the screen to the window. A tag whose corner lands at (99, 100) puts the popup at
  // (107, 64).
  request.position =
      QPointF(from->window()->mapFromGlobal(from->mapToGlobal(rect.topRight()))) + QPointF(8, -36);
  request.borderRadius = 12;
  request.width = 300;
  if (!framed) {
    request.backgroundColor = QColor(Qt::transparent);
    request.hideShadow = true;
  }
  request.barrierDismissible = true;
  return ContextMenuZone::showContextMenu(std::move(request));
}

std::optional<int> userDefaultDuration() {
  if (ProviderContainer *c = currentContainer())
    if (auto auth = c->readIfExists(authControllerProvider))
      return auth->state().taskDefaultDurationInMinutes;
  return std::nullopt;
}

QWidget *taskEditorOf(const TaskEntity &task) {
  if (task.linkedEvent) {
    // The event editor gets an event rebuilt from the linked event's JSON. If that yields none,
    // the code goes on to the plain task editor below.
    if (std::optional<EventEntity> event = EventEntity::fromJson(task.linkedEvent->toJson())) {
      EventEditorParams p;
      p.event = *event;
      p.tabType = TabType::home;
      // An edited start time on the task goes before the event's own start when the editor's day
      // is chosen.
      p.selectedDate = task.editedStartTime.value_or(event->startDate());
      p.sourceType = CalendarTaskEditSourceType::editOriginal;
      p.linkedMessages =
          std::vector<LinkedMessageEntity>(task.linkedMessages->begin(), task.linkedMessages->end());
      p.linkedMails = std::vector<LinkedMailEntity>(task.linkedMails->begin(), task.linkedMails->end());
      return new CalenderSimpleCreateWidget(std::move(p));
    }
  }
  TaskSimpleCreateParams p;
  p.tabType = TabType::home;
  p.calendarTaskEditSourceType = CalendarTaskEditSourceType::editOriginal;
  p.task = task;
  p.selectedDate = task.editedStartTime.value_or(task.startDate());
  return new TaskSimpleCreateWidget(std::move(p));
}

} // namespace

// A single task skips the list and gives its editor straight away. Several give a column in which
// each entry opens that task's editor beside itself.
QWidget *InboxListView::linkedTasksPopup(const std::vector<TaskEntity> &tasks, QWidget *anchor) {
  if (tasks.size() == 1)
    return taskEditorOf(tasks.front());
  const TextTheme &text = ThemeContext::textTheme();
  auto *column = new QWidget;
  column->setObjectName(QStringLiteral("InboxLinkedTasks"));
  auto *layout = new QVBoxLayout(column);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(2);
  const QDateTime now = Clock::instance().now();
  for (const TaskEntity &task : tasks) {
    ZarizoButtonStyle st;
    st.padding = EdgeInsets{10, 8, 10, 8};
    st.borderRadius = CornerRadii::circular(6);
    st.hoverColor = ThemeContext::scrim();
    st.cursor = Qt::PointingHandCursor;
    auto *entry = new ZarizoButton(st, ZarizoButtonAnimationType::none, column);
    auto *body = new QWidget;
    auto *lines = new QVBoxLayout(body);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    auto *title = new QLabel(task.title().value_or(QString()));
    title->setFont(text.bodyLarge.toFont());
    lines->addWidget(title);
    if (const QString d = task.description.value_or(QString()); !d.isEmpty()) {
      auto *desc = new QLabel(d);
      desc->setWordWrap(true);
      // Wrapped text is cut to two lines by height, measured in the same font the label uses.
      desc->setMaximumHeight(QFontMetrics(text.labelSmall.toFont()).lineSpacing() * 2);
      desc->setFont(text.labelSmall.toFont());
      lines->addWidget(desc);
    }
    // When the task stands for an event, the calendar name, the times and the all-day flag all
    // come from that event, and the task's edited times are not looked at.
    const bool event = bool(task.linkedEvent);
    const QDateTime start =
        event ? task.linkedEvent->startDate() : task.editedStartTime.value_or(task.startDate());
    const QDateTime end = event ? task.linkedEvent->endDate() : task.editedEndTime.value_or(task.endDate());
    const bool allDay = event ? task.linkedEvent->isAllDay() : task.isAllDay();
    auto *chips =
        new QLabel((event ? task.linkedEvent->calendarName() : QStringLiteral("Task")) +
                   QStringLiteral("  \u00B7  ") + inbox_texts::linkedTaskTimeText(start, end, allDay, now));
    chips->setObjectName(QStringLiteral("InboxLinkedTaskChips"));
    chips->setFont(text.labelSmall.toFont());
    lines->addWidget(chips);
    entry->setChild(body);
    // The task is copied into the lambda, so the entry does not depend on the controller's list,
    // which may change while the popup is open. The entry itself is watched because the popup is
    // placed relative to it.
    QPointer<ZarizoButton> self(entry);
    entry->setOnTap([self, task] {
      if (self)
        openBeside(self, self->rect(), taskEditorOf(task), false);
    });
    layout->addWidget(entry);
  }
  (void)anchor;
  return column;
}

// Returns the content of the opened popup, or null when nothing was opened: the row or the tag is
// not on screen, the linked tasks have gone, or the row has no suggestion.
QWidget *InboxListView::openTag(int position, Tag tag) {
  const QRect rect = tagRect(position, tag);
  if (position < 0 || position >= int(nav_.size()) || rect.isEmpty())
    return nullptr;
  const InboxEntity row = nav_[size_t(position)];
  if (tag == Tag::linkedTasks) {
    InboxListController *c = controller_ ? controller_() : nullptr;
    if (!c)
      return nullptr;
    const auto &linked = c->linkedTasksNotifier().value();
    const auto it = linked.find(row.id);
    if (it == linked.end() || it->second.empty())
      return nullptr;
    QWidget *content = linkedTasksPopup(it->second, this);
    // A list of several tasks needs the popup's own frame. A single editor brings its own and gets
    // the transparent one.
    openBeside(this, rect, content, it->second.size() > 1);
    return content;
  }
  if (!row.suggestion)
    return nullptr;
  const InboxSuggestionEntity &s = *row.suggestion;
  // The reason tag and the date tag open the same create popup. They differ in the flag passed
  // here, which tells suggestedSlot() whether the date tag was the one pressed.
  const inbox_texts::Slot slot =
      inbox_texts::suggestedSlot(s, tag == Tag::date, Clock::instance().now(), userDefaultDuration());
  // The calendar moves to the slot and shows it before the popup opens.
  if (hooks_.onShowCreateShadow)
    hooks_.onShowCreateShadow(slot.start, slot.end, slot.isAllDay);
  InboxSimpleTaskCreateParams params;
  params.isEvent = s.date_type == InboxSuggestionDateType::event;
  params.isAllDay = slot.isAllDay;
  params.startDate = slot.start;
  params.endDate = slot.end;
  params.tab = tab_;
  params.calendarTaskEditSourceType = CalendarTaskEditSourceType::inboxSuggestion;
  // The hooks travel with the popup so that the host can follow it: the shadow shown above has to
  // be removed or updated as the popup closes, saves or changes its title, colour, time or kind.
  params.onRemoveCreateShadow = hooks_.onRemoveCreateShadow;
  params.onSaved = hooks_.onSaved;
  params.onTitleChanged = hooks_.onTitleChanged;
  params.onColorChanged = hooks_.onColorChanged;
  params.onTimeChanged = hooks_.onTimeChanged;
  params.updateIsTask = hooks_.onIsTaskChanged;
  // The suggestion's summary serves as the title when it has text. A missing or empty one gives
  // way to the row's own title.
  params.title = s.summary && !s.summary->isEmpty() ? s.summary : std::optional<QString>(row.title);
  params.description = row.description;
  params.linkedMessage = row.linkedMessage;
  params.linkedMail = row.linkedMail;
  auto *content = new InboxSimpleTaskCreateWidget(std::move(params));
  openBeside(this, rect, content, false);
  return content;
}

// No menu opens during a drag. Over a header, the footer or empty space rowAt() gives -1,
// buildContextMenu() returns null and nothing is shown.
void InboxListView::contextMenuEvent(QContextMenuEvent *event) {
  if (dragging_)
    return;
  if (QMenu *menu = buildContextMenu(rowAt(event->pos()), this))
    menu->popup(event->globalPos());
}

void InboxListView::paintHeader(QPainter &p, const Entry &e) {
  const TextTheme &text = ThemeContext::textTheme();
  const bool dark = ThemeContext::isDarkMode();
  const QRect box(0, e.y, width(), e.h);
  QColor base = ThemeContext::colorScheme().surface;
  if (e.kind == Entry::aiHeader) {
    // The AI header carries two tints over the surface, this one at 0.2 and the 0.05 one that
    // every header gets. A section header has the second only.
    QColor t = ThemeContext::tertiary();
    t.setAlphaF(0.2);
    p.fillRect(box, base);
    p.fillRect(box, t);
  } else {
    p.fillRect(box, base);
  }
  QColor tint = ThemeContext::tertiary();
  tint.setAlphaF(0.05);
  p.fillRect(box, tint);
  // The headers open with an emoji.
  p.setFont(FontFallback::forText(styled(text.labelLarge, true), e.text));
  p.setPen(ThemeContext::outlineVariant());
  const int x = 24;
  p.drawText(QRect(x, e.y, width() - 48, e.h), Qt::AlignVCenter | Qt::AlignLeft, e.text);
  if (!e.range.isEmpty()) {
    // Measured before the font changes: the range text starts 6 px after the label, and the
    // label's width is right only in the bold font it was drawn with.
    const int w = p.fontMetrics().horizontalAdvance(e.text);
    p.setFont(styled(text.bodyMedium));
    p.setPen(ThemeContext::inverseSurface());
    p.drawText(QRect(x + w + 6, e.y, width() - 48 - w - 6, e.h), Qt::AlignVCenter | Qt::AlignLeft, e.range);
  }
  p.fillRect(QRect(0, e.y + e.h - 1, width(), 1), dark ? ThemeContext::outline() : ThemeContext::scrim());
}

void InboxListView::paintThreadBadge(QPainter &p, const QRectF &box) {
  p.save();
  p.setPen(Qt::NoPen);
  QColor fill = ThemeContext::isDarkMode() ? ThemeContext::outline() : ThemeContext::scrim();
  p.setBrush(fill);
  p.drawRoundedRect(box, 4, 4);
  // The thread mark points back up the thread: the glyph turned (a hair
  // under) half a turn.
  p.translate(box.center());
  p.rotate(3.1415925535897933 * 180.0 / M_PI);
  // Centred on the origin because the painter has been moved to the middle of the badge, so the
  // turn keeps the 12 px glyph in place. restore() undoes the move and the turn for the rest of
  // the row.
  const QRectF glyph(-6, -6, 12, 12);
  ControlIcon::glyphOr(59551, [](QPainter &q, const QRectF &r, const QColor &c) {
    q.setRenderHint(QPainter::Antialiasing);
    q.setPen(QPen(c, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    q.setBrush(Qt::NoBrush);
    QPainterPath arrow;
    arrow.moveTo(r.left() + r.width() * 0.2, r.top() + r.height() * 0.25);
    arrow.lineTo(r.left() + r.width() * 0.2, r.top() + r.height() * 0.55);
    arrow.quadTo(r.left() + r.width() * 0.2, r.bottom() - r.height() * 0.2, r.left() + r.width() * 0.5,
                 r.bottom() - r.height() * 0.2);
    arrow.lineTo(r.right() - r.width() * 0.1, r.bottom() - r.height() * 0.2);
    q.drawPath(arrow);
    q.drawLine(QPointF(r.right() - r.width() * 0.3, r.bottom() - r.height() * 0.4),
               QPointF(r.right() - r.width() * 0.1, r.bottom() - r.height() * 0.2));
    q.drawLine(QPointF(r.right() - r.width() * 0.3, r.bottom()),
               QPointF(r.right() - r.width() * 0.1, r.bottom() - r.height() * 0.2));
  }).draw(p, glyph, ThemeContext::inverseSurface());
  p.restore();
}

ProxyNetworkImage *InboxListView::imageFor(const QString &url) {
  // operator[] makes an empty slot for a new address, and a filled slot is returned as it is. An
  // image that failed to load is thus not requested again from here. The image widgets are
  // children of the list and go with it.
  auto &slot = images_[url];
  if (!slot) {
    // Loaded once per address; the list repaints when a picture arrives.
    slot = new ProxyNetworkImage(url, 20, 20, this);
    slot->hide();
    slot->setFit(ImageFit::cover);
    // Connected before load() is called, so that a picture that finishes during that call still
    // causes a repaint.
    connect(slot, &ProxyNetworkImage::finished, this, [this] { update(); });
    slot->load();
  }
  return slot;
}

void InboxListView::paintFooter(QPainter &p, const Entry &e) {
  const TextTheme &text = ThemeContext::textTheme();
  if (!e.text.isEmpty()) {
    const QRect box(16, e.y + 16, width() - 32, e.h - 32);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeContext::outline());
    p.drawRoundedRect(box, 8, 8);
    p.setFont(styled(text.bodyMedium));
    p.setPen(ThemeContext::inverseSurface());
    p.drawText(box, Qt::AlignCenter, e.text);
    return;
  }
  p.setFont(styled(text.bodyMedium));
  const QFontMetrics fm = p.fontMetrics();
  const QString more = QStringLiteral("load more");
  const int untilW = loadedUntil_.isEmpty() ? 0 : fm.horizontalAdvance(loadedUntil_);
  const int moreW = loadingMore_ ? 24 : fm.horizontalAdvance(more) + 16;
  // The date and the words are centred as one block. In a 360 px list with a 60 px date and an 80
  // px button, the total is 148 and x is 106 + 8 = 114: the date fills 114 to 174 and the button
  // 174 to 254.
  const int total = 8 + untilW + moreW;
  int x = (width() - total) / 2 + 8;
  const QRect line(0, e.y + 24, width(), e.h - 48);
  if (untilW) {
    p.setPen(ThemeContext::colorScheme().onBackground);
    p.drawText(QRect(x, line.y(), untilW, line.height()), Qt::AlignVCenter | Qt::AlignLeft, loadedUntil_);
    x += untilW;
  }
  if (loadingMore_) {
    p.setPen(QPen(ThemeContext::primary(), 1.5));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, so this is three quarters of a circle. It has no
    // moving part: the list is not repainted on a timer for it.
    p.drawArc(QRectF(x + 8, line.center().y() - 4, 8, 8), 0, 270 * 16);
    // With an empty rectangle neither a click nor the accessible press can hit the footer while a
    // load is running.
    loadMoreRect_ = QRect();
    return;
  }
  loadMoreRect_ = QRect(x, line.y(), moreW, line.height());
  p.setPen(ThemeContext::colorScheme().secondary);
  p.drawText(loadMoreRect_, Qt::AlignCenter, more);
}

// An empty rectangle means the position is not laid out. scrollToPosition() takes that as nothing
// to scroll to.
QRect InboxListView::rowRect(int navigationPosition) const {
  for (const Entry &e : entries_)
    if (e.kind == Entry::row && e.position == navigationPosition)
      return QRect(0, e.y, width(), e.h);
  return QRect();
}

// The x of the point is ignored, so a row is hit over its full width. The range is half open: a
// row at y 37 with height 62 owns 37 to 98, and 99 belongs to the next entry. Headers, the strip
// and the footer give -1.
int InboxListView::rowAt(const QPoint &p) const {
  for (const Entry &e : entries_)
    if (e.kind == Entry::row && p.y() >= e.y && p.y() < e.y + e.h)
      return e.position;
  return -1;
}

// Called on each mouse move, so it repaints only when the hovered row really changes. Position -1
// means none.
void InboxListView::setHovered(int position) {
  if (hovered_ != position) {
    hovered_ = position;
    update();
  }
}

void InboxListView::paintEvent(QPaintEvent *event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), ThemeContext::background());
  const TextTheme &text = ThemeContext::textTheme();
  for (const Entry &e : entries_) {
    // Entries wholly above or below the exposed area are skipped, which keeps scrolling cheap in a
    // long list. A row that has not been painted yet therefore has no tag rectangles either.
    if (e.y + e.h < event->rect().top() || e.y > event->rect().bottom())
      continue;
    if (e.kind == Entry::aiHeader || e.kind == Entry::sectionHeader) {
      paintHeader(p, e);
      continue;
    }
    if (e.kind == Entry::footer) {
      paintFooter(p, e);
      continue;
    }
    if (e.kind == Entry::thinking) {
      p.setFont(styled(text.bodyLarge));
      p.setPen(ThemeContext::inverseSurface());
      p.drawText(QRect(0, e.y, width(), e.h), Qt::AlignCenter, e.text);
      continue;
    }
    if (e.position >= 0 && e.position < int(nav_.size()))
      paintRow(p, e, nav_[size_t(e.position)]);
  }
}

// Draws one row with y as a running cursor that moves by the same constants that relayout() added
// up. The rectangles of the tags are recorded on the way, because their widths are known only from
// the font in use here.
void InboxListView::paintRow(QPainter &p, const Entry &e, const InboxEntity &row) {
  const TextTheme &text = ThemeContext::textTheme();
  const bool dark = ThemeContext::isDarkMode();
  const QString itemId = row.inboxIdWithCheckSuggestion();
  // The opened row and the multi-selected rows look alike, and that look goes before the hover
  // fill. The accessible entries use the same test.
  const bool selected =
      (model_.openedInbox() && model_.openedInbox()->inboxIdWithCheckSuggestion() == itemId) ||
      model_.selectedInboxIds().contains(itemId);
  const QRect box(4, e.y + 1, width() - 8, e.h - 2);
  QPainterPath shape;
  shape.addRoundedRect(box, 6, 6);
  if (selected) {
    QColor fill = ThemeContext::primary();
    fill.setAlphaF(dark ? 0.28 : 0.14);
    p.fillPath(shape, fill);
  } else if (hovered_ == e.position) {
    QColor fill = ThemeContext::onSurface();
    fill.setAlphaF(0.06);
    p.fillPath(shape, fill);
  }
  const bool isSuggestion = row.isSuggestion.value_or(false);
  if (isSuggestion) {
    p.fillRect(QRect(box.left(), box.top() + 4, 2, box.height() - 8),
               inbox_texts::reasonColor(row.suggestion.get()));
  }
  // Unread dot.
  InboxListController *c = controller_ ? controller_() : nullptr;
  if (row.getIsUnread({})) {
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeContext::primary());
    p.drawEllipse(QRectF(box.left() + 6, e.y + kPadding + 7, 6, 6));
  }
  const int left = box.left() + 18;
  const int right = box.right() - 10;
  int y = e.y + kPadding;
  const QDateTime now = Clock::instance().now();
  if (e.showSource) {
    // The account's picture when it has one, else the service's logo.
    const QRectF avatar(left - 3, y + 1, 20, 20);
    const QString url = sourceImageUrl(row);
    // imageFor() starts the download on the first paint of an address. The logo is drawn until the
    // picture is there, and the repaint on its arrival swaps the two.
    ProxyNetworkImage *image = url.isEmpty() ? nullptr : imageFor(url);
    if (image && image->isLoaded()) {
      QPainterPath clip;
      clip.addRoundedRect(avatar, 4, 4);
      p.save();
      p.setClipPath(clip);
      // The picture is enlarged or shrunk until it covers the square, and its middle is cut out.
      // At a pixel ratio of 2 the square is 40 by 40: a 200 by 100 picture becomes 80 by 40, and
      // the source rectangle starts at x 20. Counting in device pixels keeps it sharp on dense
      // screens.
      const QImage scaled = image->image().scaled(avatar.size().toSize() * devicePixelRatioF(),
                                                  Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
      p.drawImage(avatar, scaled,
                  QRectF((scaled.width() - avatar.width() * devicePixelRatioF()) / 2,
                         (scaled.height() - avatar.height() * devicePixelRatioF()) / 2,
                         avatar.width() * devicePixelRatioF(), avatar.height() * devicePixelRatioF()));
      p.restore();
    } else {
      BrandLogo::paint(p, QRectF(left + 1, y + 5, 12, 12), logoAssetOf(row));
    }
    const QString time = inbox_texts::timeRange(e.first, e.last, model_.isSearch(), now);
    p.setFont(styled(text.labelSmall));
    // The time is measured first because it is shown in full and the name gets what is left. At
    // 360 px the row's text runs from 22 to 345: with a 50 px time the name has 345 - 50 - 8 - 42
    // = 245 px before it is elided.
    const int timeWidth = p.fontMetrics().horizontalAdvance(time);
    p.setPen(ThemeContext::inverseSurface());
    p.drawText(QRect(right - timeWidth, y, timeWidth, kSourceHeight), Qt::AlignVCenter | Qt::AlignRight,
               time);
    p.setFont(styled(text.labelMedium, true));
    p.setPen(selected ? ThemeContext::outlineVariant() : ThemeContext::onInverseSurface());
    if (!dark && !selected)
      p.setPen(ThemeContext::colorScheme().onBackground);
    const QRect nameBox(left + 20, y, right - timeWidth - 8 - (left + 20), kSourceHeight);
    p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(sourceName(row), Qt::ElideRight, nameBox.width()));
    y += kSourceHeight;
  }
  // Title, a thread's badge and a channel message's author first.
  int x = left;
  if (!model_.isSearch() && row.isThread()) {
    paintThreadBadge(p, QRectF(x, y + 1, 18, 18));
    x += 18 + 6;
  }
  const QString author = inbox_texts::authorPrefix(row);
  if (!author.isEmpty()) {
    p.setFont(styled(text.bodyMedium, true));
    // linkedMessage is read without a test, which relies on authorPrefix() being empty for each
    // row that has no linked message.
    p.setPen(row.linkedMessage->isMe.value_or(false) ? ThemeContext::primary() : ThemeContext::tertiary());
    p.drawText(QRect(x, y, right - x, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft, author);
    x += p.fontMetrics().horizontalAdvance(author);
  }
  p.setFont(styled(text.bodyMedium));
  p.setPen(ThemeContext::colorScheme().onBackground);
  QString title = inbox_texts::titleText(row).replace(QLatin1Char('\n'), QLatin1Char(' '));
  const QString query = model_.searchQuery().value_or(QString());
  const QString shown = p.fontMetrics().elidedText(title, Qt::ElideRight, right - x);
  // The query is looked for in the elided text, so the mark cannot fall on words that are cut off.
  // Only the first hit is marked, in any letter case: "rev" in "Budget review" is found at 7, and
  // the mark starts after the width of "Budget ".
  const int hit = query.isEmpty() ? -1 : shown.indexOf(query, 0, Qt::CaseInsensitive);
  if (hit >= 0) {
    const int hx = x + p.fontMetrics().horizontalAdvance(shown.left(hit));
    const int hw = p.fontMetrics().horizontalAdvance(shown.mid(hit, query.size()));
    QColor mark = ThemeContext::tertiary();
    mark.setAlphaF(dark ? 0.4 : 0.25);
    p.fillRect(QRect(hx, y + 2, hw, kTitleHeight - 4), mark);
  }
  p.drawText(QRect(x, y, right - x, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft, shown);
  y += kTitleHeight;
  if ((model_.isSearch() || isSuggestion) && row.description && !row.description->isEmpty()) {
    p.setFont(styled(text.labelSmall));
    p.setPen(ThemeContext::inverseSurface());
    QString description = *row.description;
    if (isSuggestion && row.suggestion) {
      // When an excerpt is found, the line is put together from the parts around it. An empty
      // excerpt leaves the description whole.
      const auto ex = inbox_texts::reasonExcerpt(description, row.suggestion->reasoned_body);
      if (!ex.excerpt.isEmpty())
        description = ex.before + ex.excerpt + ex.after;
    }
    p.drawText(QRect(left, y + 2, right - left, kDescriptionHeight), Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(description, Qt::ElideRight, right - left));
    y += kDescriptionHeight;
  }
  // Tags: reason, date, linked tasks.
  std::vector<std::tuple<QString, QColor, QColor, Tag>> tags;
  if (isSuggestion && row.suggestion) {
    const QColor reason = inbox_texts::reasonColor(row.suggestion.get());
    tags.emplace_back(inbox_texts::reasonTitle(row.suggestion.get()), reason, Qt::white, Tag::reason);
    const QString date = inbox_texts::dateTag(*row.suggestion, now);
    // The date tag needs both a text and a target date. A suggestion marked as soon as possible
    // gets a fixed orange tag instead of the neutral colours.
    if (!date.isEmpty() && row.suggestion->target_date) {
      if (row.suggestion->is_asap.value_or(false))
        tags.emplace_back(date, QColor(0xF9, 0x73, 0x16), Qt::white, Tag::date);
      else
        tags.emplace_back(date, ThemeContext::scrim(), ThemeContext::shadow(), Tag::date);
    }
  }
  if (c) {
    const auto &linked = c->linkedTasksNotifier().value();
    if (const auto it = linked.find(row.id); it != linked.end() && !it->second.empty())
      tags.emplace_back(QStringLiteral("%1 linked").arg(it->second.size()), ThemeContext::scrim(),
                        ThemeContext::shadow(), Tag::linkedTasks);
  }
  // The list of hits is emptied even when the row has no tags, so a repaint cannot leave the
  // rectangle of a tag that is gone.
  std::vector<std::pair<Tag, QRect>> &hits = tagRects_[e.position];
  hits.clear();
  if (!tags.empty()) {
    y += 4;
    int tx = left;
    p.setFont(styled(text.labelSmall, true));
    for (const auto &[label, bg, fg, kind] : tags) {
      if (label.isEmpty())
        continue;
      const int w = p.fontMetrics().horizontalAdvance(label) + 12;
      // The first tag that does not fit ends the strip, and the later ones are neither drawn nor
      // clickable. Between 22 and 345 with text widths 150, 140 and 80, the tags are 162, 152 and
      // 92 wide: the second ends at 342, and the third would start at 348 and is dropped.
      if (tx + w > right)
        break;
      hits.emplace_back(kind, QRect(tx, y, w, kTagHeight - 2));
      // The neutral tags are recognised by their theme colours: scrim as background becomes a
      // faint black in light mode, and shadow as text becomes the normal text colour. A new tag
      // that uses either colour gets the same replacement.
      QColor fill = bg;
      if (fill == ThemeContext::scrim() && !dark)
        fill = QColor(0, 0, 0, 18);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(QRectF(tx, y, w, kTagHeight - 2), 4, 4);
      p.setPen(fg == ThemeContext::shadow() ? ThemeContext::colorScheme().onBackground : fg);
      p.drawText(QRect(tx, y, w, kTagHeight - 2), Qt::AlignCenter, label);
      tx += w + 6;
    }
  }
}

InboxListView::~InboxListView() {
  if (thinkingTimer_)
    Clock::instance().cancelTimer(*thinkingTimer_);
  // A card still carried would stay over the window.
  delete card_.data();
  // The controller is held weakly and may already be gone, and then there is nothing to take out.
  // The indexes follow the order in setGestureController(): the move listener first, the down
  // listener second.
  if (auto c = gestures_.lock()) {
    c->removeTwoFingerMoveListener(gestureListeners_.at(0));
    c->removeTwoFingerDownListener(gestureListeners_.at(1));
  }
}

// Takes the first controller offered and ignores a null one, or a second one while the first still
// lives. The move listener has to be registered before the down listener, because the destructor
// removes them by index.
void InboxListView::setGestureController(const std::shared_ptr<MultiFingerGestureController> &controller) {
  if (!controller || !gestures_.expired())
    return;
  gestures_ = controller;
  gestureListeners_.push_back(controller->addTwoFingerMoveListener(
      [this](const QPointF &global, const QPointF &delta) { onTwoFingerMove(global, delta); }));
  gestureListeners_.push_back(controller->addTwoFingerDownListener([this] { onTwoFingerDown(); }));
}

// Turns a two-finger drag into selection. Each row has a tracker that is told whether the pointer
// is over it and which way the drag goes, and answers whether to select the row, deselect it or do
// nothing.
void InboxListView::onTwoFingerMove(const QPointF &global, const QPointF &delta) {
  if (dragging_)
    return;
  const int under = rowAt(mapFromGlobal(global).toPoint());
  const std::vector<InboxEntity> nav = model_.navigationInboxes();
  const QString underId =
      under >= 0 && under < int(nav.size()) ? nav[size_t(under)].inboxIdWithCheckSuggestion() : QString();
  // NaN compares false, so it counts as moving down.
  const bool up = delta.y() < 0;
  // The steps are gathered first and applied afterwards, so that no selection changes the model
  // while the trackers are being walked.
  std::vector<std::pair<QString, TwoFingerDragTracker::Step>> steps;
  if (!underId.isEmpty())
    steps.emplace_back(underId, twoFinger_[underId].step(true, up));
  // The rows the pointer was over until now see it leave.
  for (auto &[id, tracker] : twoFinger_)
    if (id != underId)
      steps.emplace_back(id, tracker.step(false, up));
  for (const auto &[id, step] : steps) {
    if (step == TwoFingerDragTracker::Step::none)
      continue;
    for (const InboxEntity &row : nav)
      if (row.inboxIdWithCheckSuggestion() == id) {
        // Selecting also takes the rows in between, since a quick drag can jump over some.
        // Deselecting removes this row alone.
        if (step == TwoFingerDragTracker::Step::select)
          model_.selectInboxes(row, nav, true, false);
        else
          model_.selectInboxes(row, nav, false, true);
        break;
      }
  }
}

// Only remembers the press. The click is decided on release and the drag on movement, and both
// compare with the row, the point and the modifiers kept here. Later changes of Shift or Ctrl do
// not count.
void InboxListView::mousePressEvent(QMouseEvent *event) {
  if (dragging_)
    return;
  pressed_ = rowAt(event->position().toPoint());
  pressAt_ = event->position().toPoint();
  pressMods_ = event->modifiers();
}

void InboxListView::mouseMoveEvent(QMouseEvent *event) {
  if (dragging_) {
    // The button went up where we could not see it (another grab took the
    // pointer): the drag was lost, not dropped.
    if (!(event->buttons() & Qt::LeftButton))
      endDrag(false);
    else
      moveDrag(event->globalPosition());
    return;
  }
  setHovered(rowAt(event->position().toPoint()));
  if (!(event->buttons() & Qt::LeftButton) || pressed_ < 0)
    return;
  // The distance is the sum of both axes. With a start distance of 10, a move of 6 across and 3
  // down is still a click, and 6 across and 4 down begins a drag.
  if ((event->position().toPoint() - pressAt_).manhattanLength() <
      QApplication::styleHints()->startDragDistance())
    return;
  // The list may have become shorter between the press and this move, so the position is tested
  // again. The row carried is the one pressed, not the one now under the pointer.
  if (pressed_ < int(nav_.size()))
    startDrag(nav_[size_t(pressed_)], event->globalPosition());
}

namespace {

// What follows the pointer: the row's short title (a suggestion copy's
// summary) on a half-transparent rounded panel, its top-left corner at the
// pointer.
class InboxDragCard : public QWidget {
public:
  static constexpr int maxWidth = 180;
  InboxDragCard(QString text, QWidget *parent) : QWidget(parent), text_(std::move(text)) {
    setObjectName(QStringLiteral("InboxDragCard"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(ThemeContext::textTheme().labelMedium.toFont());
    const QFontMetrics fm(font());
    // The card is as wide as its text plus 8 px on each side, up to 180. A text of 200 px
    // therefore gives a 180 px card whose paint elides the text to 164.
    resize(std::min(maxWidth, fm.horizontalAdvance(text_) + 2 * kPad), fm.height() + 2 * kPad);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeContext::colorScheme().surface);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    p.setPen(ThemeContext::colorScheme().onSurface);
    const QRect inner = rect().adjusted(kPad, kPad, -kPad, -kPad);
    p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(text_, Qt::ElideRight, inner.width()));
  }

private:
  static constexpr int kPad = 8;
  QString text_;
};

QString dragCardText(const InboxEntity &row) {
  if (row.isSuggestion.value_or(false) && row.suggestion && row.suggestion->summary &&
      !row.suggestion->summary->isEmpty())
    return *row.suggestion->summary;
  return row.shortTitle();
}

} // namespace

void InboxListView::startDrag(const InboxEntity &row, QPointF global) {
  // The row is copied: the list may drop it (a refresh) while it is carried.
  dragRow_ = row;
  dragRowGone_ = false;
  dragging_ = true;
  // The card rides the window's pointer-free layer, so whatever is under the
  // pointer (the calendar) keeps its hover while the card covers it.
  auto *card = new InboxDragCard(dragCardText(row), OverlayLayer::pointerFreeLayerOf(window()));
  card->show();
  card->raise();
  card_ = card;
  // Keep the pointer while carrying, so the moves keep coming outside the list.
  grabMouse();
  // Filtering the whole application lets Escape end the drag whichever widget has the focus.
  // endDrag() removes the filter again.
  qApp->installEventFilter(this);
  // Places the card and tells the host at once, without waiting for the next mouse move.
  moveDrag(global);
}

// Gives the point in the units of the window's unzoomed content: (300, 150) in the window at zoom
// 1.5 is (200, 100). A zoom factor of zero or less counts as 1, which avoids the division.
QPointF InboxListView::contentPoint(QPointF global) const {
  const double zoom = appZoomFactor() > 0 ? appZoomFactor() : 1.0;
  return QPointF(window()->mapFromGlobal(global)) / zoom;
}

void InboxListView::moveDrag(QPointF global) {
  if (!dragging_ || !dragRow_)
    return;
  // Remembered because endDrag() gets no pointer position. A drag ended by Escape or by a lost
  // grab reports this last point.
  dragAt_ = global;
  if (card_)
    card_->move(card_->parentWidget()->mapFromGlobal(global.toPoint()));
  // A row gone from the list reports no more moves; the card still follows.
  if (hooks_.onDragUpdate && !dragRowGone_)
    hooks_.onDragUpdate(*dragRow_, contentPoint(global));
}

// Single exit for a drop and for each kind of cancel. The flag is cleared first because
// releaseMouse() makes Qt send UngrabMouse, which event() answers with another endDrag(), and that
// second call then returns at once.
void InboxListView::endDrag(bool released) {
  if (!dragging_)
    return;
  dragging_ = false;
  pressed_ = -1;
  qApp->removeEventFilter(this);
  // After a lost grab another widget may hold the mouse, and its grab must not be taken away.
  if (QWidget::mouseGrabber() == this)
    releaseMouse();
  if (card_)
    card_->deleteLater();
  card_ = nullptr;
  // The row is moved to a local and all drag state is cleared before the hook runs, so the hook
  // finds the list no longer dragging. reset() is needed because a moved-from optional still
  // counts as holding a value.
  const std::optional<InboxEntity> row = std::move(dragRow_);
  dragRow_.reset();
  // A row that left the list while carried cannot be dropped any more, but
  // the host still has to take its drop shadow away: it ends as a cancel.
  if (row && hooks_.onDragEnd)
    hooks_.onDragEnd(*row, contentPoint(dragAt_), released && !dragRowGone_);
}

// The Escape that ends a drag is swallowed, so the focused widget does not act on the same key
// press.
bool InboxListView::eventFilter(QObject *watched, QEvent *event) {
  if (dragging_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
    endDrag(false);
    return true;
  }
  // Switching away from the window takes the pointer with it.
  if (dragging_ && event->type() == QEvent::ApplicationDeactivate)
    endDrag(false);
  return QWidget::eventFilter(watched, event);
}

// Losing the grab or being hidden means that no release event will come, so the drag ends here as
// a cancel.
bool InboxListView::event(QEvent *event) {
  if (dragging_ && (event->type() == QEvent::UngrabMouse || event->type() == QEvent::Hide))
    endDrag(false);
  return QWidget::event(event);
}

// Tries the possible targets in order: a drop, the load-more text, a tag, then the row itself.
// Each click needs the press and the release on the same target, so pressing on one row and
// letting go on another does nothing.
void InboxListView::mouseReleaseEvent(QMouseEvent *event) {
  if (dragging_) {
    // Moves to the release point first, so the host sees the final position before the drop is
    // reported.
    moveDrag(event->globalPosition());
    endDrag(true);
    return;
  }
  if (event->button() == Qt::LeftButton && loadMoreRect_.contains(event->position().toPoint()) &&
      loadMoreRect_.contains(pressAt_)) {
    pressed_ = -1;
    loadMore();
    return;
  }
  const int at = rowAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && at >= 0 && at == pressed_)
    if (const auto it = tagRects_.find(at); it != tagRects_.end())
      for (const auto &[kind, rect] : it->second)
        if (rect.contains(event->position().toPoint()) && rect.contains(pressAt_)) {
          pressed_ = -1;
          openTag(at, kind);
          return;
        }
  if (event->button() != Qt::LeftButton || at < 0 || at != pressed_ || at >= int(nav_.size())) {
    pressed_ = -1;
    return;
  }
  // Copied, because the calls below change the model, and the relayout that follows replaces nav_.
  const InboxEntity row = nav_[size_t(at)];
  pressed_ = -1;
  // Shift selects up to this row with the rows in between, Ctrl works on this row alone, and a
  // plain click opens it.
  if (pressMods_ & Qt::ShiftModifier)
    model_.selectInboxes(row, nav_, true);
  else if (pressMods_ & Qt::ControlModifier)
    model_.selectInboxes(row, nav_);
  else
    model_.open(row);
}

void InboxListView::leaveEvent(QEvent *) {
  setHovered(-1);
}

// --- screen --------------------------------------------------------------------------

QWidget *makeInboxDetail(TabType tab, const InboxListModel::DetailArgs &args) {
  // Chooses the detail by the row's links: a message without a mail gives the conversation, and a
  // linked mail gives the thread even if there is a message as well. The result is null when the
  // row has neither, or when the conversation's channel is not known.
  if (const std::optional<LinkedMessageEntity> &m = args.row.linkedMessage; m && !args.row.linkedMail) {
    std::optional<MessageChannelEntity> channel = args.channel;
    if (!channel)
      for (const MessageChannelEntity &c : allChatChannels())
        if (c.teamId() == m->teamId && c.slackChannel() && c.id() == m->channelId) {
          channel = c;
          break;
        }
    if (!channel)
      return nullptr;
    // The inbox's keys reach its own handler first (the key registry), so
    // the conversation needs no probe of its own.
    MessageListScreenOptions o;
    o.tab = tab;
    o.channel = *channel;
    o.onClose = args.onClose;
    o.host.linkedMessage = *m;
    o.host.onRemoveFromInbox = args.onDelete;
    o.host.inboxItemDeleted = args.row.config && args.row.config->isDeleted.value_or(false);
    return new MessageListScreen(std::move(o));
  }
  if (!args.row.linkedMail)
    return nullptr;
  MailDetailScreen::Inputs in;
  in.tabType = tab;
  in.anchorMailId = args.row.linkedMail->messageId;
  in.dark = ThemeContext::isDarkMode();
  in.onKeyDown = args.keyDownProbe;
  in.onKeyRepeat = args.keyRepeatProbe;
  in.onClose = args.onClose;
  // A linked view: its delete removes the inbox item, never the mail itself.
  in.linkedMail = *args.row.linkedMail;
  in.onRemoveFromInbox = args.onDelete;
  // The live answer goes before the flag stored in the row's config, which is only as fresh as the
  // copy of the row made when it was opened. watchInbox lets the screen ask again when the inbox's
  // rows change.
  in.removedFromInbox =
      args.isDeleted ? args.isDeleted() : args.row.config && args.row.config->isDeleted.value_or(false);
  in.isRemovedFromInbox = args.isDeleted;
  in.watchInbox = args.watchRows;
  return new MailDetailScreen(std::move(in), MailDetailScreen::servicesOf(tab));
}

namespace {

// Left, Right, Home and End on a focused filter chip: the key, to move to
// another chip.
class ChipKeys final : public QObject {
public:
  // The chip is made the parent, so this filter needs no owner elsewhere and goes together with
  // the chip.
  ChipKeys(QWidget *chip, std::function<void(int)> onKey) : QObject(chip), onKey_(std::move(onKey)) {
    chip->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() != QEvent::KeyPress)
      return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Combinations with Shift, Ctrl or Alt are left to others. The keypad flag is masked out first
    // because arrow keys can carry it without any modifier being held.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
      return false;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End: {
      const auto fn = onKey_; // the chip goes when the filter changes
      fn(key->key());
      return true;
    }
    default:
      return false;
    }
  }

private:
  std::function<void(int)> onKey_;
};

// The filter strip is wider than the list at its usual widths. Its scroll bar
// stays hidden, so an ordinary wheel must move it sideways too; with nothing
// to scroll the wheel goes on to the pane.
class FilterStripScroll : public QScrollArea {
public:
  using QScrollArea::QScrollArea;
  // A wheel turned over a chip lands on the chip, which takes it without
  // scrolling: the strip and each chip hand it to the sideways scroll first.
  void watchStrip(QWidget *strip) {
    // Covers the widgets present now. Chips are made anew by refreshStrip() later, and the
    // ChildAdded branch in eventFilter() picks those up.
    strip->installEventFilter(this);
    for (QWidget *child : strip->findChildren<QWidget *>())
      child->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // A watched object that is not a widget casts to null, and isAncestorOf() answers false for
    // that.
    const bool inStrip =
        widget() && (watched == widget() || widget()->isAncestorOf(qobject_cast<QWidget *>(watched)));
    if (inStrip && event->type() == QEvent::ChildAdded)
      if (QObject *chip = static_cast<QChildEvent *>(event)->child(); chip && chip->isWidgetType())
        chip->installEventFilter(this);
    if (inStrip && event->type() == QEvent::Wheel)
      return scrollSideways(static_cast<QWheelEvent *>(event));
    return QScrollArea::eventFilter(watched, event);
  }
  void wheelEvent(QWheelEvent *event) override {
    if (!scrollSideways(event))
      event->ignore();
  }

private:
  bool scrollSideways(QWheelEvent *event) {
    // Nothing is hidden, so there is nothing to scroll. The false makes wheelEvent() ignore the
    // event, and it travels on to the pane.
    if (horizontalScrollBar()->maximum() <= 0)
      return false;
    // A horizontal scroll bar also turns with an ordinary vertical wheel, so the event can be sent
    // on unchanged.
    QCoreApplication::sendEvent(horizontalScrollBar(), event);
    return event->isAccepted();
  }
};

} // namespace

// Builds the pane in a fixed order: the services, the model that takes them, the widgets, the
// subscriptions, the key handler and at last the first reload(). A service given by the caller is
// kept and an empty one gets a default, but the controller, scrollTo, visibleRange and
// focusSearchField are set here in any case.
InboxListScreen::InboxListScreen(Inputs inputs, QWidget *parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setAutoFillBackground(true);
  const auto paintBackground = [this] {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ThemeContext::background());
    setPalette(pal);
  };
  paintBackground();
  ThemeContext::onChanged(this, paintBackground);
  InboxListModel::Services services = inputs_.services;
  services.controller = inputs_.controller;
  // The defaults read the current container and preferences on each call, not once. A changed
  // setting counts at the next grouping, and while nothing is loaded the plain value applies.
  if (!services.suggestionFilter)
    services.suggestionFilter = [] {
      if (ProviderContainer *c = currentContainer())
        if (auto prefs = c->readIfExists(localPrefControllerProvider))
          if (const LocalPrefEntity *p = prefs->current(); p && p->inboxSuggestionFilterType)
            return *p->inboxSuggestionFilterType;
      return InboxSuggestionFilterType::all;
    };
  if (!services.suggestionSort)
    services.suggestionSort = [] {
      if (ProviderContainer *c = currentContainer())
        if (auto prefs = c->readIfExists(localPrefControllerProvider))
          if (const LocalPrefEntity *p = prefs->current(); p && p->inboxSuggestionSortType)
            return *p->inboxSuggestionSortType;
      return InboxSuggestionSortType::date;
    };
  if (!services.makeDetail)
    services.makeDetail = [tab = inputs_.tabType](const InboxListModel::DetailArgs &args) {
      return makeInboxDetail(tab, args);
    };
  // The filters read the signed-in user's inbox settings and the connected
  // workspaces; an opened row becomes the tab's selected thread or
  // conversation, which its detail shows.
  if (!services.user)
    services.user = []() -> UserEntity {
      if (ProviderContainer *c = currentContainer())
        if (auto auth = c->readIfExists(authControllerProvider))
          return auth->state();
      return {};
    };
  if (!services.chatAccounts)
    services.chatAccounts = []() -> QList<OAuthEntity> {
      if (ProviderContainer *c = currentContainer())
        if (auto prefs = c->readIfExists(localPrefControllerProvider))
          if (const LocalPrefEntity *p = prefs->current())
            return p->messengerOAuths.value_or(QList<OAuthEntity>());
      return {};
    };
  if (!services.channelOf)
    services.channelOf = [](const QString &channelId) -> std::optional<MessageChannelEntity> {
      for (const MessageChannelEntity &c : allChatChannels())
        if (c.slackChannel() && c.id() == channelId)
          return c;
      return std::nullopt;
    };
  if (!services.channelHasUnread)
    services.channelHasUnread = [](const QString &channelId) -> std::optional<bool> {
      // Three answers are possible: true or false for a known channel, and no value when the
      // channel is not in the list.
      for (const MessageChannelEntity &c : allChatChannels())
        if (c.slackChannel() && c.id() == channelId)
          return c.hasUnreadMessage();
      return std::nullopt;
    };
  if (!services.selectMail)
    services.selectMail = [tab = inputs_.tabType](const InboxEntity &row) {
      ProviderContainer *c = currentContainer();
      if (!c || !row.linkedMail)
        return;
      auto selection = c->read(mailSelectedProvider);
      // The map is copied, changed for this tab only and set as a whole, so the selections of the
      // other tabs stay and the provider sees one change.
      MailSelectedMap map = selection->value();
      MailSelectedEntity entry;
      entry.labelId = QStringLiteral("INBOX");
      entry.threadId = row.linkedMail->threadId;
      entry.hostEmail = row.linkedMail->hostMail;
      entry.type = row.linkedMail->type;
      map[tab] = entry;
      selection->setValue(std::move(map));
    };
  if (!services.selectMessage)
    services.selectMessage = [tab = inputs_.tabType](const InboxEntity &row,
                                                     const MessageChannelEntity &channel) {
      if (ProviderContainer *c = currentContainer(); c && row.linkedMessage)
        c->read(messageSelectedProvider)
            ->select(tab, MessageSelectedEntity{channel, row.linkedMessage->threadId,
                                                row.linkedMessage->messageId});
    };
  if (!services.setMailViewportVisible)
    services.setMailViewportVisible = [tab = inputs_.tabType](bool visible) {
      MailViewportSlots::visible(tab).setValue(visible);
    };
  services.scrollTo = [this](int position, bool down) { scrollToPosition(position, down); };
  services.visibleRange = [this]() -> std::optional<std::pair<int, int>> {
    // The model is made before the list widgets, so it may ask before there is a list to measure.
    if (!scroll_ || !view_)
      return std::nullopt;
    const int top = scroll_->verticalScrollBar()->value();
    const int bottom = top + scroll_->viewport()->height();
    // Looks 1 px inside the top and bottom edges. An edge that lies on a header or the footer hits
    // no row, and the range then opens to 0 at the top or to the number of rows at the bottom.
    // When both edges miss, the range counts as unknown.
    const int first = view_->rowAt(QPoint(10, top + 1));
    const int last = view_->rowAt(QPoint(10, bottom - 1));
    if (first < 0 && last < 0)
      return std::nullopt;
    return std::make_pair(std::max(first, 0), last < 0 ? int(model_->navigationInboxes().size()) : last);
  };
  services.focusSearchField = [this] {
    if (!appbar_)
      return;
    // The bar is brought up to date first: if the model has just entered search, the field does
    // not exist until this rebuilds the bar.
    refreshBar();
    if (ZarizoSearchBar *bar = appbar_->searchBar()) {
      // A control added to a shown row is shown only on the next turn of the
      // event loop; the keys typed before then belong to the field too.
      bar->show();
      bar->field()->setFocus(Qt::OtherFocusReason);
    }
  };
  if (!services.showUndoToast)
    services.showUndoToast = [](const QString &message, std::function<void()> undo) {
      Utils::showToast(ToastModel::text(message, {ToastButton::undo([undo](const ToastModel &) {
                                          if (undo)
                                            undo();
                                        })}));
    };
  model_ = std::make_unique<InboxListModel>(std::move(services));

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  appbar_ = new InboxAppbar({}, this);
  column->addWidget(appbar_);
  // The AI "Sort & Filter" menu and the list filters, scrolling sideways.
  auto *stripScroll = new FilterStripScroll(this);
  stripScroll_ = stripScroll;
  // The chips scroll under the pointer; the Tab key has no stop in their frame.
  stripScroll->setFocusPolicy(Qt::ClickFocus);
  stripScroll->setFrameShape(QFrame::NoFrame);
  stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The strip is stretched to the viewport when it is narrower and keeps its own width when it is
  // wider, which is what leaves something to scroll.
  stripScroll->setWidgetResizable(true);
  stripScroll->setFixedHeight(28);
  stripScroll->viewport()->setAutoFillBackground(false);
  strip_ = new QWidget(stripScroll);
  strip_->setObjectName(QStringLiteral("InboxFilterStrip"));
  auto *stripRow = new QHBoxLayout(strip_);
  stripRow->setContentsMargins(16, 0, 4, 0);
  stripRow->setSpacing(0);
  {
    ZarizoButtonStyle st;
    st.width = 28;
    st.height = 28;
    st.backgroundColor = ThemeContext::scrim();
    st.borderRadius = CornerRadii::circular(6);
    st.cursor = Qt::PointingHandCursor;
    PopupMenuOptions o;
    o.width = 240;
    // The menu's items are asked for through a guarded pointer. If the screen has gone, an empty
    // widget is returned, since the popup expects one.
    QPointer<InboxListScreen> self(this);
    o.popup = [self]() -> QWidget * {
      if (!self)
        return new QWidget;
      return new SelectionWidget(self->sortFilterItems());
    };
    sortMenu_ = new PopupMenu(new IconView(glyphIcon(59424), 16, iconColor()), PopupMenuLocation::bottom, st,
                              MenuOpenTrigger::tap, o, strip_);
    sortMenu_->setObjectName(QStringLiteral("InboxSortFilterMenu"));
    sortMenu_->setToolTip(QStringLiteral("Sort & Filter"));
    if (ZarizoButton *b = sortMenu_->button()) {
      b->setAccessibleName(QStringLiteral("Sort & Filter"));
      b->setFocusPolicy(Qt::TabFocus);
    }
    stripRow->addWidget(sortMenu_);
    stripRow->addSpacing(12);
    auto *bar = new QWidget(strip_);
    bar->setObjectName(QStringLiteral("InboxStripBar"));
    bar->setFixedSize(2, 16);
    // The divider is just a filled 2 by 16 widget. Its colour is set at the end of refreshStrip().
    bar->setAutoFillBackground(true);
    stripRow->addWidget(bar, 0, Qt::AlignVCenter);
    stripRow->addSpacing(12);
    // The chips are one group: one Tab stop, the arrows move between them.
    filterGroup_ = new QWidget(strip_);
    filterGroup_->setObjectName(QStringLiteral("InboxFilterGroup"));
    filterRow_ = new QHBoxLayout(filterGroup_);
    filterRow_->setContentsMargins(0, 0, 0, 0);
    filterRow_->setSpacing(0);
    AccessibleControl group;
    group.role = QAccessible::Grouping;
    group.name = QStringLiteral("Inbox filter");
    setAccessibleControl(filterGroup_, std::move(group));
    stripRow->addWidget(filterGroup_);
    stripRow->addStretch(1);
  }
  stripScroll->setWidget(strip_);
  // Runs after the menu, the divider and the chip group are in place, as it watches only what
  // exists. The chips themselves come later with reload().
  stripScroll->watchStrip(strip_);
  column->addWidget(stripScroll);
  column->addSpacing(12);
  loadingBar_ = new LoadingBar(this);
  loadingBar_->setStripHeight(1);
  loadingBar_->setFixedHeight(1);
  column->addWidget(loadingBar_);
  subscriptions_.push_back(inboxListLoadingListener().listen(
      [this](const std::optional<bool> &, const std::optional<bool> &v) { loadingBar_->setLoading(v); }));
  // The outcome of a load colours the bar and also changes the footer, which relayout() derives
  // from this same notifier.
  subscriptions_.push_back(
      inboxListSuccessListener().listen([this](const std::optional<bool> &, const std::optional<bool> &v) {
        loadingBar_->setOutcome(v);
        view_->relayout();
      }));
  // The list counts its pointers and hears two-finger drags over its rows.
  pointers_ = std::make_shared<PlatformScrollController>();
  // The detector calls this builder with its gesture controller. scroll_ and view_ are set inside
  // it, and the listeners further down use them directly, so it has to have run before the first
  // of those fires.
  gestures_ = new MultiFingerGestureDetector(
      [this](const std::shared_ptr<MultiFingerGestureController> &controller, QWidget *parent) -> QWidget * {
        scroll_ = new QScrollArea(parent);
        scroll_->setObjectName(QStringLiteral("InboxListScroll"));
        // The cards move under a still pointer as the wheel turns: the one
        // now under it takes the hover.
        new HoverFollowsWheel(scroll_);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        view_ = new InboxListView(*model_, inputs_.controller, scroll_);
        // The list takes the focus, not its frame: a reader then reads the
        // list and its open row.
        scroll_->setFocusPolicy(Qt::NoFocus);
        view_->setFocusPolicy(Qt::StrongFocus);
        view_->setHooks(inputs_.drag);
        view_->setTab(inputs_.tabType);
        view_->setGestureController(controller);
        scroll_->setWidget(view_);
        return scroll_;
      });
  gestures_->setScrollController(pointers_);
  // The list area: the tutorial cards over the list, one tour step.
  auto *area = new QWidget;
  area->setObjectName(QStringLiteral("InboxListArea"));
  auto *areaColumn = new QVBoxLayout(area);
  areaColumn->setContentsMargins(0, 0, 0, 0);
  areaColumn->setSpacing(0);
  cards_ = new QVBoxLayout;
  cards_->setContentsMargins(0, 0, 0, 0);
  areaColumn->addLayout(cards_);
  areaColumn->addWidget(gestures_, 1);
  column->addWidget(new GuideTarget(area, QStringLiteral("inboxListDescriptionGuideKey"), {}, this), 1);

  // One notification from the model refreshes all three parts. The bar and the strip compare with
  // what they show and rebuild only on a difference, so frequent changes such as a new selection
  // stay cheap.
  subscriptions_.push_back(model_->changed().listen([this](const int &, const int &) {
    view_->relayout();
    refreshBar();
    refreshStrip();
  }));
  ThemeContext::onChanged(this, [this] {
    // The key describes filters, not colours, so it would still match after a theme change.
    // Emptying it forces the chips to be made in the new colours.
    stripKey_.clear();
    refreshStrip();
    if (ZarizoButton *b = sortMenu_->button()) {
      ZarizoButtonStyle st = b->buttonStyle();
      st.backgroundColor = ThemeContext::scrim();
      b->setStyle(st);
    }
    if (auto *icon = sortMenu_->findChild<IconView *>())
      icon->setColor(iconColor());
  });
  if (InboxListController *c = inputs_.controller ? inputs_.controller() : nullptr) {
    // New rows need regrouping, so this goes through reload(). Linked tasks, a finished search and
    // suggestion loading change only heights or the footer, and relayout() is enough for them.
    subscriptions_.push_back(c->stateNotifier().listen([this](const auto &, const auto &) { reload(); }));
    subscriptions_.push_back(
        c->linkedTasksNotifier().listen([this](const auto &, const auto &) { view_->relayout(); }));
    subscriptions_.push_back(c->isSearchNotifier().listen([this](const bool &, const bool &) {
      refreshBar();
      refreshStrip();
    }));
    subscriptions_.push_back(
        c->isSearchDoneNotifier().listen([this](const bool &, const bool &) { view_->relayout(); }));
    subscriptions_.push_back(
        c->isSuggestionLoadingNotifier().listen([this](const bool &, const bool &) { view_->relayout(); }));
  }
  // The tab's thread controller lives while the list does: an opened mail
  // row's detail shows its thread.
  if (ProviderContainer *c = currentContainer())
    subscriptions_.push_back(c->listen(mailThreadListControllerProvider(inputs_.tabType),
                                       [](const MailThreadState &, const MailThreadState &) {}));
  KeyRegistry::instance().install();
  QPointer<InboxListScreen> self(this);
  // Answers true when the key has been used up. A hidden pane passes each key on, so of several
  // panes only the one on screen reacts.
  keyHandler_ = KeyRegistry::instance().addHandler([self](const KeyEvent &e) {
    if (!self || !self->isVisible())
      return false;
    // A popup holding the focus (the task popup's list of times over the
    // home calendar) takes its own keys: the list's Escape would eat the
    // one that closes it.
    for (const QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
      if (w->inherits("zarizo::OverlayRoute"))
        if (!w->isAncestorOf(self))
          return false;
    // The held keys include the key of this event. That is why the search shortcut asks for
    // exactly two with the modifier first, and why a lone Escape below is a list of one.
    const LogicalKeyList held = KeyRegistry::instance().heldKeys();
    // Command+F (Ctrl+F here) opens search, on the home tab.
    if (self->inputs_.tabType == TabType::home && e.kind == KeyEvent::Kind::down && held.size() == 2 &&
        LogicalKeyboardKeyX::isMeta(held[0]) &&
        e.logicalKey == LogicalKeyboardKey::character(QLatin1Char('f')) && !self->model_->isSearch()) {
      // Tested before the text-input check, so the shortcut also opens search while a composer in
      // the detail pane has the focus.
      self->model_->onSearchButtonPressed();
      return true;
    }
    // A key typed into a text input (the search field, a reply composer in
    // the detail pane) belongs to that input: the list's keys are for the
    // list. Escape in the search field leaves search; in any other input it
    // only takes the focus out of it.
    if (KeyboardShortcut::textInputHasFocus()) {
      // The search field's keys go to the model's own handler for it. In any other input only a
      // lone Escape has an effect here, and even that returns false, so the input still gets the
      // key.
      QWidget *focused = QApplication::focusWidget();
      if (ZarizoSearchBar *search = self->appbar_->searchBar(); search && focused == search->field())
        return self->model_->onKeyEventTextField(e, held);
      if (e.kind == KeyEvent::Kind::down && held.size() == 1 && held.front() == LogicalKeyboardKey::escape())
        KeyRegistry::instance().requestUnfocus(focused);
      return false;
    }
    if (e.kind == KeyEvent::Kind::down)
      return self->model_->onKeyDown(e, held);
    if (e.kind == KeyEvent::Kind::repeat)
      return self->model_->onKeyRepeat(e, held);
    return false;
  });
  // The tour's row step shows the first row: the list goes to its top.
  const auto onGuide = [self](const std::optional<QString> &step) {
    if (self && step == QStringLiteral("inboxItemGuideKey"))
      self->scroll_->verticalScrollBar()->setValue(0);
  };
  subscriptions_.push_back(isGuideOn().listen(
      [onGuide](const std::optional<QString> &, const std::optional<QString> &step) { onGuide(step); }));
  // The tour may already be on this step before the pane is built, and then no change will be
  // reported. Waiting one turn of the event loop lets the list be laid out first.
  QTimer::singleShot(0, this, [onGuide] { onGuide(isGuideOn().value()); });
  reload();
}

InboxListScreen::~InboxListScreen() {
  // The registry lives on after the screen, so the handler has to be taken out by hand.
  KeyRegistry::instance().removeHandler(keyHandler_);
}

// For changes of the rows or of the settings that filter them. regroup() comes first because the
// strip and the cards read its result. The list is not touched here, as it follows the model's
// changed() notifier.
void InboxListScreen::reload() {
  model_->regroup();
  refreshStrip();
  refreshCards();
}

void InboxListScreen::refreshCards() {
  // The starting values mean "show no card". Preferences or a user that are not loaded yet
  // therefore do not make the connect-accounts or the drag card flash up at start.
  bool noAccounts = false;
  bool dragDone = true;
  if (ProviderContainer *c = currentContainer()) {
    if (auto prefs = c->readIfExists(localPrefControllerProvider))
      if (const LocalPrefEntity *p = prefs->current())
        noAccounts = p->mailOAuths.value_or(QList<OAuthEntity>()).isEmpty() &&
                     p->messengerOAuths.value_or(QList<OAuthEntity>()).isEmpty();
    if (auto auth = c->readIfExists(authControllerProvider))
      dragDone = auth->state().desktopInboxDragTutorialDone();
  }
  bool hasRows = false;
  for (const InboxSection &s : model_->groupedInboxes())
    for (const auto &sep : s.separators)
      hasRows = hasRows || !sep.groups.empty();
  std::optional<FeatureTutorialType> card;
  if (noAccounts)
    card = FeatureTutorialType::inboxIntegration;
  else if (!dragDone && hasRows)
    card = FeatureTutorialType::inboxDragAndDrop;
  // Without any connected account the list is hidden altogether, and the card that asks for one
  // stands alone.
  gestures_->setVisible(!noAccounts);
  // A card of the right kind stays as it is. Making it anew on each reload would restart it.
  if (card_ && card && card_->type() == *card)
    return;
  if (card_) {
    card_->hide();
    card_->deleteLater();
    card_ = nullptr;
  }
  // Clears the spacers and the item that held the old card. The card widget itself was disposed of
  // above.
  while (QLayoutItem *item = cards_->takeAt(0))
    delete item;
  if (!card)
    return;
  card_ = new FeatureTutorialWidget(*card);
  cards_->addSpacing(16);
  cards_->addWidget(card_, 0, Qt::AlignHCenter);
  cards_->addSpacing(16);
}

std::vector<ZarizoButton *> InboxListScreen::filterButtons() const {
  std::vector<ZarizoButton *> out;
  for (int i = 0; i < filterRow_->count(); ++i)
    if (auto *b = qobject_cast<ZarizoButton *>(filterRow_->itemAt(i)->widget()))
      out.push_back(b);
  return out;
}

// Makes the chips for the filters that apply now. Search offers all, chat and mail. The normal
// view adds unread, and deleted only while the controller has deleted rows.
void InboxListScreen::refreshStrip() {
  InboxListController *c = inputs_.controller ? inputs_.controller() : nullptr;
  std::vector<InboxFilterType> types;
  if (model_->isSearch())
    types = {InboxFilterType::all, InboxFilterType::chat, InboxFilterType::mail};
  else {
    types = {InboxFilterType::all, InboxFilterType::unread, InboxFilterType::chat, InboxFilterType::mail};
    if (c && c->hasDeletedInboxes())
      types.push_back(InboxFilterType::deleted);
  }
  // The key is the chosen filter followed by the filters on offer. With mail chosen in the normal
  // view it is "3,0,1,2,3". An equal key ends the method here, so the chips and their focus
  // survive the many model changes that do not concern them.
  QString key = QString::number(int(model_->inboxFilter()));
  for (InboxFilterType t : types)
    key += QLatin1Char(',') + QString::number(int(t));
  if (key == stripKey_)
    return;
  stripKey_ = key;
  // The keyboard stays on the group while its chips are made anew.
  const bool hadFocus = filterGroup_->isAncestorOf(QApplication::focusWidget());
  // Focus moves to the group before the old chips are hidden, because hiding a focused chip would
  // hand it to some other widget. The chosen new chip takes it over at the end.
  if (hadFocus)
    filterGroup_->setFocus(Qt::OtherFocusReason);
  while (QLayoutItem *item = filterRow_->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const TextTheme &text = ThemeContext::textTheme();
  ZarizoButton *chosen = nullptr;
  for (InboxFilterType t : types) {
    const bool current = t == model_->inboxFilter();
    ZarizoButtonStyle st;
    st.height = 28;
    st.padding = EdgeInsets{8, 0, 8, 0};
    st.margin = EdgeInsets{0, 0, 8, 0};
    st.borderRadius = CornerRadii::circular(6);
    st.cursor = Qt::PointingHandCursor;
    st.backgroundColor = current ? ThemeContext::primary() : QColor(Qt::transparent);
    if (!current)
      st.border = BorderSide{ThemeContext::scrim(), 1};
    auto *b = new ZarizoButton(st, ZarizoButtonAnimationType::scaleAndOpacity, filterGroup_);
    auto *label = new QLabel(inboxFilterTypeName(t));
    label->setFont(text.labelMedium.toFont());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText,
                 current ? ThemeContext::colorScheme().onPrimary : ThemeContext::colorScheme().onSurface);
    label->setPalette(pal);
    b->setChild(label);
    b->setObjectName(QStringLiteral("InboxFilter_") + inboxFilterTypeName(t));
    b->setOnTap([this, t] { model_->setInboxFilter(t); });
    // Read as one choice of several, apart from the side bar's tab of the
    // same word.
    AccessibleControl read;
    read.role = QAccessible::RadioButton;
    read.name = inboxFilterTypeName(t);
    read.checked = current;
    read.selected = current;
    setAccessibleControl(b, std::move(read));
    // Only the chosen chip can be reached with Tab, which makes the whole group a single stop. The
    // others are reached through ChipKeys.
    b->setFocusPolicy(current ? Qt::TabFocus : Qt::NoFocus);
    setKeysTakenByFocus(b, {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End});
    // Moves within the filters listed when the chip was made. The ends do not wrap: Left on the
    // first chip stays there and changes nothing. With all, chat and mail on offer, End on chat
    // goes from 1 to 2, which is mail.
    new ChipKeys(b, [this, types, t](int key) {
      const auto at = std::find(types.begin(), types.end(), t) - types.begin();
      qsizetype to = at;
      if (key == Qt::Key_Left)
        to = std::max<qsizetype>(at - 1, 0);
      else if (key == Qt::Key_Right)
        to = std::min<qsizetype>(at + 1, qsizetype(types.size()) - 1);
      else if (key == Qt::Key_Home)
        to = 0;
      else if (key == Qt::Key_End)
        to = qsizetype(types.size()) - 1;
      if (to != at)
        model_->setInboxFilter(types[std::size_t(to)]);
    });
    if (current)
      chosen = b;
    filterRow_->addWidget(b);
  }
  if (hadFocus && chosen)
    chosen->setFocus(Qt::TabFocusReason);
  if (QWidget *bar = strip_->findChild<QWidget *>(QStringLiteral("InboxStripBar"))) {
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, ThemeContext::colorScheme().surfaceVariant);
    bar->setPalette(pal);
  }
  // The chosen filter may lie past the list's edge (a tap on its visible
  // part): bring all of it into view once the new buttons are laid out. A
  // pane not yet shown has no width of its own (a signed-in shell builds it
  // hidden): scrolled to its chip then, the strip would keep the offset and
  // start with its leading gap scrolled away.
  QTimer::singleShot(0, this, [this] {
    if (!stripScroll_->isVisible())
      return;
    // Looked up by name when the timer runs, since the chips made above may have been replaced by
    // then.
    const QString name = QStringLiteral("InboxFilter_") + inboxFilterTypeName(model_->inboxFilter());
    for (ZarizoButton *b : filterButtons())
      if (b->objectName() == name) {
        // Forces the pending layout, because ensureWidgetVisible() goes by the chip's geometry,
        // and a new chip has none before that.
        strip_->layout()->activate();
        stripScroll_->ensureWidgetVisible(b, 16, 0);
      }
  });
}

// Lists headings, sort orders and filters in one menu. The check marks come from the preferences
// read here, with sorting by date and no filter when nothing is stored.
std::vector<SelectionWidget::Item> InboxListScreen::sortFilterItems() {
  InboxSuggestionSortType sort = InboxSuggestionSortType::date;
  InboxSuggestionFilterType filter = InboxSuggestionFilterType::all;
  std::shared_ptr<LocalPrefController> prefs;
  if (ProviderContainer *c = currentContainer())
    prefs = c->readIfExists(localPrefControllerProvider);
  if (const LocalPrefEntity *p = prefs ? prefs->current() : nullptr) {
    sort = p->inboxSuggestionSortType.value_or(sort);
    filter = p->inboxSuggestionFilterType.value_or(filter);
  }
  std::vector<SelectionWidget::Item> items;
  QPointer<InboxListScreen> self(this);
  for (const inbox_layout::SortOrFilterEntry &e : inbox_layout::sortOrFilterEntries()) {
    SelectionWidget::Item item;
    item.title = e.title;
    if (e.kind == inbox_layout::SortOrFilterEntry::heading) {
      const bool filterHeader = e.title == QStringLiteral("Filter");
      item.selectable = false;
      item.childHeight = filterHeader ? 28 : 24;
      // A factory that makes the label when the menu asks for it. The title is copied in, since
      // the loop's entry is gone by then.
      item.child = [title = e.title, filterHeader] {
        auto *l = new QLabel(title);
        l->setFont(ThemeContext::textTheme().bodyMedium.toFont());
        l->setContentsMargins(12, filterHeader ? 4 : 0, 0, 0);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, ThemeContext::inverseSurface());
        l->setPalette(pal);
        return static_cast<QWidget *>(l);
      };
      items.push_back(std::move(item));
      continue;
    }
    item.childHeight = 36;
    item.selected =
        e.kind == inbox_layout::SortOrFilterEntry::sorting ? e.sortValue == sort : e.filterValue == filter;
    // The title, and the check on the current sort and filter.
    item.child = [title = e.title, current = item.selected] {
      auto *row = new QWidget;
      auto *line = new QHBoxLayout(row);
      line->setContentsMargins(16, 0, 12, 0);
      line->setSpacing(8);
      auto *l = new QLabel(title, row);
      l->setFont(ThemeContext::textTheme().bodyLarge.toFont());
      QPalette pal = l->palette();
      pal.setColor(QPalette::WindowText, ThemeContext::outlineVariant());
      l->setPalette(pal);
      line->addWidget(l, 1);
      if (current) {
        auto *check = new IconView(glyphIcon(ZazevaviGlyph::done), 14, &ThemeContext::outlineVariant, row);
        check->setObjectName(QStringLiteral("InboxSortFilterCheck"));
        line->addWidget(check);
      }
      return row;
    };
    // The entry and the preference controller are copied in, so the choice is stored even when the
    // screen has been closed meanwhile. Only the reload depends on the screen.
    item.onSelect = [self, e, prefs] {
      if (e.kind == inbox_layout::SortOrFilterEntry::filtering) {
        if (prefs)
          (void)prefs->set({.inboxSuggestionFilterType = e.filterValue});
        logAnalyticsEvent(QStringLiteral("setting_inbox_filter"),
                          Json{{"filter", inbox_layout::snakeCase(e.title).toStdString()}});
      } else {
        if (prefs)
          (void)prefs->set({.inboxSuggestionSortType = e.sortValue});
        logAnalyticsEvent(QStringLiteral("setting_inbox_sorting"),
                          Json{{"sorting", inbox_layout::sortName(e.sortValue).toStdString()}});
      }
      if (self)
        self->reload();
    };
    items.push_back(std::move(item));
  }
  return items;
}

// Hands the bar the model's day and mode with a new set of callbacks. These ask the model for the
// shown day at the time of the tap, so the day arrows step from the current day even when the bar
// was not rebuilt.
void InboxListScreen::refreshBar() {
  InboxAppbar::Inputs bar;
  bar.date = model_->shownDate();
  bar.isSearch = model_->isSearch();
  bar.onToday = [this] { model_->moveToDate(Clock::instance().now().date()); };
  bar.onPreviousDay = [this] { model_->moveToDate(model_->shownDate().addDays(-1)); };
  bar.onNextDay = [this] { model_->moveToDate(model_->shownDate().addDays(1)); };
  bar.onDateSelected = [this](QDate d) { model_->moveToDate(d); };
  bar.onSearchPressed = [this] { model_->onSearchButtonPressed(); };
  bar.onSearchClosed = [this] { model_->unsearch(); };
  bar.onSearchSubmitted = [this](const QString &q) {
    InboxListController *c = inputs_.controller ? inputs_.controller() : nullptr;
    // A blank query starts no search. Otherwise the query is sent without its outer spaces.
    if (!c || q.trimmed().isEmpty())
      return;
    QPointer<InboxListScreen> self(this);
    // Lowered before the search and raised only after it, because the footer reads this flag to
    // tell a search still running from one that is finished.
    c->updateIsSearchDone(false);
    // Everything comes in as a parameter so that it lives in the coroutine's frame. If the screen
    // has gone by the time the search returns, nothing more is done.
    [](QPointer<InboxListScreen> self, InboxListController *c, QString q) -> QCoro::Task<void> {
      co_await c->search(q);
      if (!self)
        co_return;
      c->updateIsSearchDone(true);
      // Set only when the results are in, so the highlighting in the titles matches the rows
      // shown. setSearchQuery() sends no notification, hence the reload() after it.
      self->model_->setSearchQuery(q);
      self->reload();
      logAnalyticsEvent(QStringLiteral("inbox_search"));
    }(self, c, q.trimmed());
  };
  appbar_->setInputs(std::move(bar));
}

void InboxListScreen::scrollToPosition(int position, bool down) {
  // The list holds headers too: scroll to where the row itself is painted.
  const QRect r = view_->rowRect(position);
  if (r.isEmpty())
    return;
  QScrollBar *bar = scroll_->verticalScrollBar();
  // Moving down puts the row's last pixel on the last line of the viewport: a row from 600 to 661
  // in a 400 px viewport gives 661 - 400 + 1 = 262. Moving up puts the row's top at the viewport's
  // top. The clamp keeps the first and last rows within the scroll range.
  const int target = down ? r.bottom() - scroll_->viewport()->height() + 1 : r.top();
  bar->setValue(std::clamp(target, bar->minimum(), bar->maximum()));
}

} // namespace zarizo

#include "moc_inbox_list_screen.cpp"
