#include "features/inbox/presentation/inbox_list_screen.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/refresh_indicator/glyph_icon.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "features/common/controls/zarizo_search_bar.h"
#include "features/inbox/presentation/inbox_item_texts.h"
#include "features/mail/presentation/mail_detail_screen.h"
#include "features/message/presentation/message_list_screen.h"
#include "features/task/application/task_load_listeners.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QVBoxLayout>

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
  return glyphIcon(glyph);
}

QColor iconColor() {
  return ThemeContext::isDarkMode() ? ThemeContext::outlineVariant() : ThemeContext::shadow();
}

ZarizoButton *squareButton(char32_t glyph, QColor color, bool active, std::function<void()> tap,
                           QWidget *parent, CornerRadii radii) {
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
  row_ = new QHBoxLayout;
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  outer->addLayout(row_);
  rebuild();
}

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
  while (QLayoutItem *item = row_->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      // Later: the tap that asked for this may still run in one of them.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  title_ = weekday_ = nullptr;
  searchBar_ = nullptr;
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
  auto *titleBox = new QWidget(this);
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
  titleRow->addWidget(
      new IconView(glyphIcon(ZazevaviGlyph::chevronDown), 16, ThemeContext::inverseSurface()));
  row_->addWidget(titleBox);
  row_->addStretch(1);
  const bool canGoNext = inputs_.date < Clock::instance().now().date();
  QColor dim = iconColor();
  dim.setAlphaF(0.1);
  row_->addWidget(squareButton(
      Glyph::search, iconColor(), true,
      [this] {
        if (inputs_.onSearchPressed)
          inputs_.onSearchPressed();
      },
      this, CornerRadii::circular(4)));
  row_->addSpacing(8);
  row_->addWidget(squareButton(
      Glyph::today, iconColor(), true,
      [this] {
        if (inputs_.onToday)
          inputs_.onToday();
      },
      this, CornerRadii{4, 0, 0, 4}));
  row_->addSpacing(1);
  row_->addWidget(squareButton(
      Glyph::previous, iconColor(), true,
      [this] {
        if (inputs_.onPreviousDay)
          inputs_.onPreviousDay();
      },
      this, CornerRadii::circular(0)));
  row_->addSpacing(1);
  row_->addWidget(squareButton(
      Glyph::next, canGoNext ? iconColor() : dim, canGoNext,
      [this] {
        if (inputs_.onNextDay)
          inputs_.onNextDay();
      },
      this, CornerRadii{0, 4, 4, 0}));
  row_->addSpacing(16);
}

// --- list ----------------------------------------------------------------------------

namespace {
constexpr int kHeaderHeight = 28;
constexpr int kSourceHeight = 22;
constexpr int kTitleHeight = 20;
constexpr int kDescriptionHeight = 18;
constexpr int kTagHeight = 22;
constexpr int kPadding = 10;

QString sectionTitle(TimeSectionOfDay s) {
  static const char *titles[] = {"Midnight", "Dawn",      "Sunrise", "Morning",
                                 "Noon",     "Afternoon", "Sunset",  "Night"};
  return QString::fromLatin1(titles[static_cast<int>(s)]);
}

QString sourceName(const InboxEntity &row) {
  if (row.linkedMail)
    return row.linkedMail->fromName;
  if (row.linkedMessage)
    return row.linkedMessage->isDm.value_or(false) ? row.linkedMessage->channelName
                                                   : QStringLiteral("#") + row.linkedMessage->channelName;
  return QString();
}

// The source badge: the provider's initial on its colour.
std::pair<QChar, QColor> badgeOf(const InboxEntity &row) {
  if (row.linkedMessage)
    return {QLatin1Char('S'), QColor(0x4A, 0x15, 0x4B)};
  if (row.linkedMail && row.linkedMail->type == MailEntityType::microsoft)
    return {QLatin1Char('O'), QColor(0x0F, 0x6C, 0xBD)};
  return {QLatin1Char('G'), QColor(0xEA, 0x43, 0x35)};
}
} // namespace

InboxListView::InboxListView(InboxListModel &model, std::function<InboxListController *()> controller,
                             QWidget *parent)
    : QWidget(parent), model_(model), controller_(std::move(controller)) {
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
}

QSize InboxListView::sizeHint() const {
  return QSize(360, height_);
}

void InboxListView::relayout() {
  entries_.clear();
  nav_ = model_.navigationInboxes();
  if (dragging_ && dragRow_ && !dragRowGone_)
    dragRowGone_ =
        std::none_of(nav_.begin(), nav_.end(), [&](const InboxEntity &r) { return r.id == dragRow_->id; });
  int y = 0;
  int position = 0;
  const auto rowHeight = [](bool source, bool description, bool tags) {
    return kPadding * 2 + (source ? kSourceHeight : 0) + kTitleHeight +
           (description ? kDescriptionHeight : 0) + (tags ? kTagHeight + 4 : 0);
  };
  InboxListController *c = controller_ ? controller_() : nullptr;
  const auto linked = c ? c->linkedTasksNotifier().value() : InboxListController::LinkedTasks{};
  const std::vector<InboxEntity> suggestions = model_.suggestionInboxes();
  if (!suggestions.empty()) {
    entries_.push_back(
        {Entry::aiHeader, QStringLiteral("AI suggestions"), -1, false, {}, {}, y, kHeaderHeight});
    y += kHeaderHeight;
    for (const InboxEntity &row : suggestions) {
      Entry e{Entry::row, QString(), position++, true, row.inboxDatetime(), row.inboxDatetime(), y, 0};
      e.h = rowHeight(true, row.description && !row.description->isEmpty(), true);
      y += e.h;
      entries_.push_back(e);
    }
  }
  for (const InboxSection &s : model_.groupedInboxes()) {
    bool any = false;
    for (const auto &sep : s.separators)
      any = any || !sep.groups.empty();
    if (!any)
      continue;
    entries_.push_back({Entry::sectionHeader,
                        model_.isSearch() ? QStringLiteral("Results") : sectionTitle(s.section),
                        -1,
                        false,
                        {},
                        {},
                        y,
                        kHeaderHeight});
    y += kHeaderHeight;
    for (const auto &sep : s.separators)
      for (const auto &group : sep.groups)
        for (size_t i = 0; i < group.size(); ++i) {
          const InboxEntity &row = group[i];
          const bool tags = linked.count(row.id) && !linked.at(row.id).empty();
          Entry e{Entry::row,
                  QString(),
                  position++,
                  i == 0,
                  group.back().inboxDatetime(),
                  group.front().inboxDatetime(),
                  y,
                  0};
          e.h = rowHeight(i == 0, model_.isSearch() && row.description && !row.description->isEmpty(), tags);
          y += e.h;
          entries_.push_back(e);
        }
  }
  height_ = y;
  setMinimumHeight(height_);
  // Now, not on the next layout pass: a scroll to a row follows at once.
  if (height() < height_)
    resize(width(), height_);
  updateGeometry();
  update();
}

QRect InboxListView::rowRect(int navigationPosition) const {
  for (const Entry &e : entries_)
    if (e.kind == Entry::row && e.position == navigationPosition)
      return QRect(0, e.y, width(), e.h);
  return QRect();
}

int InboxListView::rowAt(const QPoint &p) const {
  for (const Entry &e : entries_)
    if (e.kind == Entry::row && p.y() >= e.y && p.y() < e.y + e.h)
      return e.position;
  return -1;
}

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
    if (e.y + e.h < event->rect().top() || e.y > event->rect().bottom())
      continue;
    if (e.kind != Entry::row) {
      p.setFont(styled(text.labelMedium, true));
      p.setPen(e.kind == Entry::aiHeader ? ThemeContext::primary() : ThemeContext::inverseSurface());
      p.drawText(QRect(12, e.y, width() - 24, e.h), Qt::AlignVCenter | Qt::AlignLeft, e.text.toUpper());
      continue;
    }
    if (e.position >= 0 && e.position < int(nav_.size()))
      paintRow(p, e, nav_[size_t(e.position)]);
  }
}

void InboxListView::paintRow(QPainter &p, const Entry &e, const InboxEntity &row) {
  const TextTheme &text = ThemeContext::textTheme();
  const bool dark = ThemeContext::isDarkMode();
  const QString itemId = row.inboxIdWithCheckSuggestion();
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
    const auto [letter, colour] = badgeOf(row);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(left, y + 3, 14, 14), 3, 3);
    p.setPen(Qt::white);
    p.setFont(styled(text.labelSmall, true));
    p.drawText(QRectF(left, y + 3, 14, 14), Qt::AlignCenter, QString(letter));
    const QString time = inbox_texts::timeRange(e.first, e.last, model_.isSearch(), now);
    p.setFont(styled(text.labelSmall));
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
  // Title, a channel message's author first.
  int x = left;
  const QString author = inbox_texts::authorPrefix(row);
  if (!author.isEmpty()) {
    p.setFont(styled(text.bodyMedium, true));
    p.setPen(row.linkedMessage->isMe.value_or(false) ? ThemeContext::primary() : ThemeContext::tertiary());
    p.drawText(QRect(x, y, right - x, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft, author);
    x += p.fontMetrics().horizontalAdvance(author);
  }
  p.setFont(styled(text.bodyMedium));
  p.setPen(ThemeContext::colorScheme().onBackground);
  QString title = inbox_texts::titleText(row).replace(QLatin1Char('\n'), QLatin1Char(' '));
  const QString query = model_.searchQuery().value_or(QString());
  const QString shown = p.fontMetrics().elidedText(title, Qt::ElideRight, right - x);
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
      const auto ex = inbox_texts::reasonExcerpt(description, row.suggestion->reasoned_body);
      if (!ex.excerpt.isEmpty())
        description = ex.before + ex.excerpt + ex.after;
    }
    p.drawText(QRect(left, y + 2, right - left, kDescriptionHeight), Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(description, Qt::ElideRight, right - left));
    y += kDescriptionHeight;
  }
  // Tags: reason, date, linked tasks.
  std::vector<std::tuple<QString, QColor, QColor>> tags;
  if (isSuggestion && row.suggestion) {
    const QColor reason = inbox_texts::reasonColor(row.suggestion.get());
    tags.emplace_back(inbox_texts::reasonTitle(row.suggestion.get()), reason, Qt::white);
    const QString date = inbox_texts::dateTag(*row.suggestion, now);
    if (!date.isEmpty()) {
      if (row.suggestion->is_asap.value_or(false))
        tags.emplace_back(date, QColor(0xF9, 0x73, 0x16), Qt::white);
      else
        tags.emplace_back(date, ThemeContext::scrim(), ThemeContext::shadow());
    }
  }
  if (c) {
    const auto &linked = c->linkedTasksNotifier().value();
    if (const auto it = linked.find(row.id); it != linked.end() && !it->second.empty())
      tags.emplace_back(QStringLiteral("%1 linked").arg(it->second.size()), ThemeContext::scrim(),
                        ThemeContext::shadow());
  }
  if (!tags.empty()) {
    y += 4;
    int tx = left;
    p.setFont(styled(text.labelSmall, true));
    for (const auto &[label, bg, fg] : tags) {
      if (label.isEmpty())
        continue;
      const int w = p.fontMetrics().horizontalAdvance(label) + 12;
      if (tx + w > right)
        break;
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
  // A card still carried would stay over the window.
  delete card_.data();
}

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
  if ((event->position().toPoint() - pressAt_).manhattanLength() <
      QApplication::styleHints()->startDragDistance())
    return;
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
  qApp->installEventFilter(this);
  moveDrag(global);
}

QPointF InboxListView::contentPoint(QPointF global) const {
  const double zoom = appZoomFactor() > 0 ? appZoomFactor() : 1.0;
  return QPointF(window()->mapFromGlobal(global)) / zoom;
}

void InboxListView::moveDrag(QPointF global) {
  if (!dragging_ || !dragRow_)
    return;
  dragAt_ = global;
  if (card_)
    card_->move(card_->parentWidget()->mapFromGlobal(global.toPoint()));
  // A row gone from the list reports no more moves; the card still follows.
  if (hooks_.onDragUpdate && !dragRowGone_)
    hooks_.onDragUpdate(*dragRow_, contentPoint(global));
}

void InboxListView::endDrag(bool released) {
  if (!dragging_)
    return;
  dragging_ = false;
  pressed_ = -1;
  qApp->removeEventFilter(this);
  if (QWidget::mouseGrabber() == this)
    releaseMouse();
  if (card_)
    card_->deleteLater();
  card_ = nullptr;
  const std::optional<InboxEntity> row = std::move(dragRow_);
  dragRow_.reset();
  // A row that left the list while carried cannot be dropped any more, but
  // the host still has to take its drop shadow away: it ends as a cancel.
  if (row && hooks_.onDragEnd)
    hooks_.onDragEnd(*row, contentPoint(dragAt_), released && !dragRowGone_);
}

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

bool InboxListView::event(QEvent *event) {
  if (dragging_ && (event->type() == QEvent::UngrabMouse || event->type() == QEvent::Hide))
    endDrag(false);
  return QWidget::event(event);
}

void InboxListView::mouseReleaseEvent(QMouseEvent *event) {
  if (dragging_) {
    moveDrag(event->globalPosition());
    endDrag(true);
    return;
  }
  const int at = rowAt(event->position().toPoint());
  if (at < 0 || at != pressed_ || at >= int(nav_.size())) {
    pressed_ = -1;
    return;
  }
  const InboxEntity row = nav_[size_t(at)];
  pressed_ = -1;
  if (pressMods_ & Qt::ShiftModifier)
    model_.selectInboxes(row, nav_, true);
  else if (pressMods_ & (Qt::MetaModifier | Qt::ControlModifier))
    model_.selectInboxes(row, nav_);
  else
    model_.open(row);
}

void InboxListView::leaveEvent(QEvent *) {
  setHovered(-1);
}

// --- screen --------------------------------------------------------------------------

QWidget *makeInboxDetail(TabType tab, const InboxListModel::DetailArgs &args) {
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
  return new MailDetailScreen(std::move(in), MailDetailScreen::servicesOf(tab));
}

InboxListScreen::InboxListScreen(Inputs inputs, QWidget *parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ThemeContext::background());
  setPalette(pal);
  InboxListModel::Services services = inputs_.services;
  services.controller = inputs_.controller;
  if (!services.makeDetail)
    services.makeDetail = [tab = inputs_.tabType](const InboxListModel::DetailArgs &args) {
      return makeInboxDetail(tab, args);
    };
  services.scrollTo = [this](int position, bool down) { scrollToPosition(position, down); };
  services.visibleRange = [this]() -> std::optional<std::pair<int, int>> {
    if (!scroll_ || !view_)
      return std::nullopt;
    const int top = scroll_->verticalScrollBar()->value();
    const int bottom = top + scroll_->viewport()->height();
    const int first = view_->rowAt(QPoint(10, top + 1));
    const int last = view_->rowAt(QPoint(10, bottom - 1));
    if (first < 0 && last < 0)
      return std::nullopt;
    return std::make_pair(std::max(first, 0), last < 0 ? int(model_->navigationInboxes().size()) : last);
  };
  model_ = std::make_unique<InboxListModel>(std::move(services));

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  appbar_ = new InboxAppbar({}, this);
  column->addWidget(appbar_);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  view_ = new InboxListView(*model_, inputs_.controller, scroll_);
  view_->setHooks(inputs_.drag);
  scroll_->setWidget(view_);
  column->addWidget(scroll_, 1);

  subscriptions_.push_back(model_->changed().listen([this](const int &, const int &) {
    view_->relayout();
    refreshBar();
  }));
  if (InboxListController *c = inputs_.controller ? inputs_.controller() : nullptr) {
    subscriptions_.push_back(c->stateNotifier().listen([this](const auto &, const auto &) { reload(); }));
    subscriptions_.push_back(
        c->linkedTasksNotifier().listen([this](const auto &, const auto &) { view_->relayout(); }));
    subscriptions_.push_back(
        c->isSearchNotifier().listen([this](const bool &, const bool &) { refreshBar(); }));
  }
  KeyRegistry::instance().install();
  QPointer<InboxListScreen> self(this);
  keyHandler_ = KeyRegistry::instance().addHandler([self](const KeyEvent &e) {
    if (!self || !self->isVisible())
      return false;
    const LogicalKeyList held = KeyRegistry::instance().heldKeys();
    // Command+F (Control+F here) opens search, on the home tab.
    if (self->inputs_.tabType == TabType::home && e.kind == KeyEvent::Kind::down && held.size() == 2 &&
        (LogicalKeyboardKeyX::isMeta(held[0]) || LogicalKeyboardKeyX::isControl(held[0])) &&
        e.logicalKey == LogicalKeyboardKey::character(QLatin1Char('f')) && !self->model_->isSearch()) {
      self->model_->onSearchButtonPressed();
      return true;
    }
    if (e.kind == KeyEvent::Kind::down)
      return self->model_->onKeyDown(e, held);
    if (e.kind == KeyEvent::Kind::repeat)
      return self->model_->onKeyRepeat(e, held);
    return false;
  });
  reload();
}

InboxListScreen::~InboxListScreen() {
  KeyRegistry::instance().removeHandler(keyHandler_);
}

void InboxListScreen::reload() {
  model_->getInboxes();
}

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
    if (!c || q.trimmed().isEmpty())
      return;
    QPointer<InboxListScreen> self(this);
    c->updateIsSearchDone(false);
    [](QPointer<InboxListScreen> self, InboxListController *c, QString q) -> QCoro::Task<void> {
      co_await c->search(q);
      if (!self)
        co_return;
      c->updateIsSearchDone(true);
      self->model_->setSearchQuery(q);
      self->reload();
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
  const int target = down ? r.bottom() - scroll_->viewport()->height() + 1 : r.top();
  bar->setValue(std::clamp(target, bar->minimum(), bar->maximum()));
}

} // namespace zarizo
