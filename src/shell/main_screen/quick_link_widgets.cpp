/*
 * Builds the side bar's column of link buttons and the popup form that edits one link. The list
 * reads its links through the store's callbacks, works out from its height how many slots fit, and
 * makes one popup button per visible link plus a last button that adds a link or shows the rest.
 * Editors opened from it get a store whose write also reloads the list, so a save, a delete and a
 * drag all take the same path: write, read again, rebuild. Either store callback may be empty: a
 * missing read counts as an empty list, and a missing write is skipped.
 */
#include "shell/main_screen/quick_link_widgets.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/loading_indicator/custom_circular_loading_indicator.h"
#include "components/controls/network_image/proxy_network_image.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/utils/external_launch.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace zarizo {

namespace {
QString withoutScheme(QString link) {
  for (const char *prefix : {"https://", "http://", "www."})
    link.remove(QString::fromLatin1(prefix));
  return link;
}

// The letter box that stands for a link's icon.
class LetterBox : public QWidget {
public:
  // The size is in unzoomed units and is scaled here, so callers must not zoom it first. Leaving
  // out the fill defers the choice of colour to painting.
  LetterBox(QString letter, double size, QWidget *parent, std::optional<QColor> fill = std::nullopt)
      : QWidget(parent), letter_(std::move(letter)), fill_(fill) {
    // Mouse events pass through to the widget below, so the box does not take the clicks meant for
    // the button it decorates.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(zoomedPx(size), zoomedPx(size));
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Looked up on each paint, so a box without its own fill takes the current theme's colours the
    // next time it is drawn. A fill that was passed in stays as it was when the box was made.
    p.setBrush(fill_.value_or(ThemeContext::isDarkMode() ? ThemeContext::surfaceTint()
                                                         : ThemeContext::background()));
    p.drawRoundedRect(QRectF(rect()), zoomed(4), zoomed(4));
    p.setPen(ThemeContext::outlineVariant());
    p.setFont(ThemeContext::titleSmall().textBold().toFont(font()));
    p.drawText(rect(), Qt::AlignCenter, letter_);
  }

private:
  QString letter_;
  std::optional<QColor> fill_;
};

// The first letter of a link's domain.
QString domainLetter(const QuickLink &link) {
  // A missing or empty link gives an empty string, which leaves the box blank. The case is kept
  // here because only the side bar wants capitals.
  return withoutScheme(link.value(QStringLiteral("link")).value_or(QString())).left(1);
}

// A link's picture: its favicon (web addresses only), the domain's letter
// when that cannot be loaded, or the title's letter without a favicon. In
// the side bar letters are upper-cased; the more-links popup keeps their
// case and draws a failed favicon's box in the tint colour.
QWidget *linkIcon(const QuickLink &link, double size, bool sideBar, QWidget *parent) {
  const std::optional<QString> favicon = link.value(QStringLiteral("favicon"));
  // An absent, empty or unopenable favicon goes straight to the letter box, so no image is
  // requested for it.
  if (!favicon || favicon->isEmpty() || !isOpenableQuickLink(*favicon)) {
    const QString letter = QuickLinkList::letterOf(link);
    return new LetterBox(letter, size, parent);
  }
  auto *image = new ProxyNetworkImage(*favicon, size, size, parent);
  image->setAttribute(Qt::WA_TransparentForMouseEvents);
  image->setFixedSize(zoomedPx(size), zoomedPx(size));
  image->setFit(ImageFit::contain);
  const QString letter = sideBar ? domainLetter(link).toUpper() : domainLetter(link);
  // The builder can run after this function has returned, so it holds copies of the letter, size
  // and flag. The size is handed on unzoomed because LetterBox scales it itself.
  image->setErrorBuilder([letter, size, sideBar](QWidget *at, const QString &, const QString &) -> QWidget * {
    return new LetterBox(letter, size, at,
                         sideBar ? std::nullopt : std::optional<QColor>(ThemeContext::surfaceTint()));
  });
  return image;
}

// The points are fractions of the target rectangle, so the tick scales with it. The pen is an
// eighth of the width but at least 1: a 14-unit icon gets 1.75, and anything narrower than 8 gets
// 1. Callers here take only the paint function, as the fallback for a glyph.
ControlIcon checkIcon() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            QPen pen(c, std::max(1.0, r.width() / 8.0));
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            QPainterPath path;
            path.moveTo(r.left() + r.width() * 0.18, r.top() + r.height() * 0.52);
            path.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.75);
            path.lineTo(r.left() + r.width() * 0.84, r.top() + r.height() * 0.28);
            p.drawPath(path);
          }};
}

// Drawn as a lid line, a body and a short handle, all in fractions of the rectangle. The body
// starts at the lid's height, 25%, and ends at 87%, so the two strokes meet.
ControlIcon trashIcon() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            QPen pen(c, std::max(1.0, r.width() / 9.0));
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            const double w = r.width(), h = r.height();
            p.drawLine(QPointF(r.left() + w * 0.15, r.top() + h * 0.25),
                       QPointF(r.right() - w * 0.15, r.top() + h * 0.25));
            p.drawRoundedRect(QRectF(r.left() + w * 0.25, r.top() + h * 0.25, w * 0.5, h * 0.62), w * 0.08,
                              w * 0.08);
            p.drawLine(QPointF(r.left() + w * 0.4, r.top() + h * 0.12),
                       QPointF(r.right() - w * 0.4, r.top() + h * 0.12));
          }};
}

ZarizoButton *toolButton(const ControlIcon &icon, const QString &tip, QWidget *parent) {
  ZarizoButtonStyle style;
  style.width = 24;
  style.height = 24;
  style.borderRadius = CornerRadii::circular(4);
  auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, parent);
  button->setChild(new IconView(icon, 14, &ThemeContext::onInverseSurface));
  ZarizoButtonOptions options;
  options.message = tip;
  button->setOptions(options);
  return button;
}

// The field draws neither a frame nor a background, so the rounded card behind it shows through.
// Colours and font are read once, when the field is styled.
void styleField(QLineEdit *field, const QString &hint) {
  field->setPlaceholderText(hint);
  field->setFrame(false);
  field->setFont(ThemeContext::titleSmall().toFont(field->font()));
  QPalette pal = field->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, ThemeContext::outlineVariant());
  pal.setColor(QPalette::PlaceholderText, ThemeContext::surfaceTint());
  field->setPalette(pal);
}

// The radius is public and read only while painting, so it can be set after construction, as the
// form does with its button strip. It is kept unzoomed and scaled at each paint.
class Card : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeContext::scrim());
    p.drawRoundedRect(QRectF(rect()), zoomed(radius), zoomed(radius));
  }

public:
  double radius = 12;
};
} // namespace

// The order matters: the draft is started first because both fields take their first text from it,
// and refresh() comes last because it uses the confirm button, the title field and the mark.
QuickLinkAddWidget::QuickLinkAddWidget(QuickLinkStore store, QuickLink link, std::optional<int> index,
                                       QNetworkAccessManager *network, QWidget *parent)
    : QWidget(parent), store_(std::move(store)), index_(index) {
  setObjectName(QStringLiteral("quickLinkAddWidget"));
  setFixedWidth(zoomedPx(kWidth));
  draft_ = new QuickLinkDraft(network, this);
  draft_->start(link);
  // Whether the form edits or adds depends on the link having an address, not on the index.
  // Without one there is no Delete button and delete_ stays null, so users of deleteButton() must
  // check it.
  const bool editing = link.value(QStringLiteral("link")).has_value();

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(zoomedPx(8));

  auto *strip = new Card(this);
  strip->radius = 6;
  auto *stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(zoomedPx(3), zoomedPx(2), zoomedPx(3), zoomedPx(2));
  stripRow->setSpacing(zoomedPx(4));
  if (editing) {
    delete_ = toolButton(ControlIcon::glyphOr(59594, trashIcon().paint), QStringLiteral("Delete"), strip);
    delete_->setOnTap([this] { remove(); });
    stripRow->addWidget(delete_);
  }
  confirm_ = toolButton(ControlIcon::glyphOr(59414, checkIcon().paint), QStringLiteral("Confirm"), strip);
  confirm_->setObjectName(QStringLiteral("confirm"));
  confirm_->setOnTap([this] { save(); });
  stripRow->addWidget(confirm_);
  auto *cancel =
      toolButton(ControlIcon::glyphOr(59423, ControlIcon::close().paint), QStringLiteral("Cancel"), strip);
  cancel->setOnTap([this] { close(); });
  stripRow->addWidget(cancel);
  column->addWidget(strip, 0, Qt::AlignRight);

  auto *card = new Card(this);
  auto *cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(zoomedPx(16), zoomedPx(16), zoomedPx(16), zoomedPx(16));
  cardColumn->setSpacing(zoomedPx(14));
  linkField_ = new QLineEdit(draft_->link().value_or(QString()), card);
  styleField(linkField_, QStringLiteral("Link"));
  cardColumn->addWidget(linkField_);
  auto *row = new QHBoxLayout();
  row->setSpacing(zoomedPx(8));
  mark_ = new QWidget(card);
  mark_->setFixedSize(zoomedPx(18), zoomedPx(18));
  // A layout constructed with a widget installs itself on that widget, which then owns it;
  // refresh() finds it again through mark_->layout().
  new QHBoxLayout(mark_);
  mark_->layout()->setContentsMargins(0, 0, 0, 0);
  row->addWidget(mark_, 0, Qt::AlignTop);
  titleField_ = new QLineEdit(draft_->title().value_or(QString()), card);
  styleField(titleField_, QStringLiteral("Title (Optional)"));
  row->addWidget(titleField_, 1);
  cardColumn->addLayout(row);
  column->addWidget(card);

  // textEdited is sent for the user's typing but not for setText(), so a title that refresh()
  // writes into the field is not fed back to the draft as if it had been typed.
  connect(linkField_, &QLineEdit::textEdited, this,
          [this](const QString &text) { draft_->setLinkText(text); });
  connect(titleField_, &QLineEdit::textEdited, this, [this](const QString &text) { draft_->setTitle(text); });
  // Enter saves only what Confirm would.
  connect(linkField_, &QLineEdit::returnPressed, this, [this] { save(); });
  connect(titleField_, &QLineEdit::returnPressed, this, [this] { save(); });
  connect(draft_, &QuickLinkDraft::changed, this, [this] { refresh(); });
  refresh();
}

// The address field takes the focus on every show, so the user can type or paste without clicking
// first.
void QuickLinkAddWidget::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  linkField_->setFocus();
}

// Brings the form in line with the draft: the confirm button, the title text and the small mark
// beside the title. It runs once at construction and then on each change the draft signals.
void QuickLinkAddWidget::refresh() {
  confirm_->setButtonEnabled(draft_->canSave());
  const QString title = draft_->title().value_or(QString());
  // setText() moves the cursor to the end and clears the undo history, so it is called only when
  // the texts differ. Otherwise typing in the middle of the title would throw the cursor to the
  // end after each key.
  if (titleField_->text() != title)
    titleField_->setText(title);
  QLayout *markLayout = mark_->layout();
  // takeAt() hands the item over to the caller, and deleting a layout item does not delete its
  // widget, so both are deleted. The mark therefore holds one widget at most.
  while (QLayoutItem *item = markLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // A running look-up wins over the icon, even when a link is already known. With neither, as in a
  // new and empty form, the mark is left empty and hidden.
  if (draft_->isLoading())
    markLayout->addWidget(new CustomCircularLoadingIndicator(18, ThemeContext::secondary(), mark_));
  else if (draft_->link())
    markLayout->addWidget(linkIcon({{QStringLiteral("title"), draft_->title()},
                                    {QStringLiteral("link"), draft_->link()},
                                    {QStringLiteral("favicon"), draft_->favicon()}},
                                   18, true, mark_));
  mark_->setVisible(draft_->isLoading() || draft_->link());
}

// The list is read at the moment of saving, not when the form was opened, so links stored in
// between are kept. When the draft gives no list, nothing is written and the form stays open for
// more typing.
bool QuickLinkAddWidget::save() {
  const std::optional<QList<QuickLink>> list =
      draft_->saved(store_.read ? store_.read() : QList<QuickLink>{}, index_);
  if (!list)
    return false;
  if (store_.write)
    store_.write(*list);
  close();
  return true;
}

// The index is checked against the list just read: with three links, index 3 or no index removes
// nothing. The list is still written and the form still closes.
void QuickLinkAddWidget::remove() {
  QList<QuickLink> list = store_.read ? store_.read() : QList<QuickLink>{};
  if (index_ && *index_ >= 0 && *index_ < list.size())
    list.removeAt(*index_);
  if (store_.write)
    store_.write(list);
  close();
}

void QuickLinkAddWidget::close() {
  OverlayRoute::maybePopOf(this);
}

QuickLinkList::QuickLinkList(QuickLinkStore store, QNetworkAccessManager *network, QWidget *parent)
    : QWidget(parent), store_(std::move(store)), network_(network) {
  setObjectName(QStringLiteral("quickLinks"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  // The layout must not impose a minimum size taken from its buttons. The list has to be free to
  // shrink, since its height decides how many buttons there are.
  column_->setSizeConstraint(QLayout::SetNoConstraint);
  // This stretch stays the last item in the column and pushes the buttons to the top; rebuild()
  // inserts each entry just before it.
  column_->addStretch(1);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  reload();
}

QString QuickLinkList::letterOf(const QuickLink &link) {
  const QString title = link.value(QStringLiteral("title")).value_or(QString()).trimmed();
  const QString source =
      title.isEmpty() ? withoutScheme(link.value(QStringLiteral("link")).value_or(QString())) : title;
  return source.isEmpty() ? QString() : source.left(1).toUpper();
}

QString QuickLinkList::labelOf(const QuickLink &link) {
  const QString title = link.value(QStringLiteral("title")).value_or(QString());
  return title.isEmpty() ? withoutScheme(link.value(QStringLiteral("link")).value_or(QString())) : title;
}

void QuickLinkList::setCollapsed(bool collapsed) {
  if (collapsed == collapsed_)
    return;
  collapsed_ = collapsed;
  rebuild();
}

// Clearing built_ forces a full rebuild. A renamed link leaves the slot layout equal, and without
// this rebuild() would return early and keep the old label, icon and address.
void QuickLinkList::reload() {
  links_ = store_.read ? store_.read() : QList<QuickLink>{};
  built_ = false;
  rebuild();
}

// The last button is a PopupMenu in entries_ too, so it is told apart by comparing its button with
// last_.
QList<ZarizoButton *> QuickLinkList::linkButtons() const {
  QList<ZarizoButton *> buttons;
  for (QWidget *entry : entries_)
    if (auto *menu = qobject_cast<PopupMenu *>(entry); menu && menu->button() != last_)
      buttons.append(menu->button());
  return buttons;
}

// Runs for every change of size, but rebuild() returns early while the same slots fit, so most
// small steps of a window resize leave the buttons alone.
void QuickLinkList::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  rebuild();
}

// Both positions are checked against the visible slots, not the whole list: with four shown, 4 is
// refused although the popup may hold a link there. A drop on the starting slot writes nothing.
// The reload then shows what the store really holds.
void QuickLinkList::moveLink(int from, int to) {
  if (from < 0 || to < 0 || from >= slots_.visibleCount || to >= slots_.visibleCount || from == to)
    return;
  if (store_.write)
    store_.write(reorderedQuickLinks(links_, from, to));
  reload();
}

// Gives the first slot whose centre lies below y, else the last one. With entries 40 high the
// centres are at 19, 59 and 99, so y = 10 gives 0, y = 30 gives 1 and y = 500 gives 2. With no
// links shown the result is -1, which moveLink() refuses.
int QuickLinkList::slotAt(int y) const {
  const int shown = std::min<int>(slots_.visibleCount, int(entries_.size()));
  for (int i = 0; i < shown; ++i)
    if (y < entries_[i]->geometry().center().y())
      return i;
  return shown - 1;
}

// The event may come from a widget deep inside a button, so this climbs the parents until it meets
// an entry or the list itself. The last button sits at index visibleCount and yields -1, so it
// cannot be dragged.
int QuickLinkList::entryIndexOf(QObject *watched) const {
  for (QObject *o = watched; o && o != this; o = o->parent()) {
    const qsizetype i = entries_.indexOf(qobject_cast<QWidget *>(o));
    if (i >= 0 && i < slots_.visibleCount)
      return int(i);
  }
  return -1;
}

// Follows a drag through three events: a press remembers the slot, a move past the threshold
// starts the drag, and a release picks the target. The events themselves are passed on, so the
// buttons keep working as usual.
bool QuickLinkList::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() == Qt::LeftButton) {
      dragFrom_ = entryIndexOf(watched);
      // Kept in global coordinates because the events arrive relative to whichever inner widget is
      // under the filter.
      pressAt_ = mouse->globalPosition().toPoint();
      dragging_ = false;
    }
    break;
  }
  case QEvent::MouseMove: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    // The distance is the horizontal and vertical parts added up: with a start distance of 10,
    // moving 6 across and 4 down is enough. Shorter moves remain an ordinary click.
    if (dragFrom_ >= 0 && (mouse->buttons() & Qt::LeftButton) && !dragging_ &&
        (mouse->globalPosition().toPoint() - pressAt_).manhattanLength() >=
            QApplication::startDragDistance()) {
      dragging_ = true;
      setCursor(Qt::ClosedHandCursor);
    }
    break;
  }
  case QEvent::MouseButtonRelease: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() == Qt::LeftButton && dragging_) {
      // Copied now, because dragFrom_ is reset below before the timer fires.
      const int from = dragFrom_;
      const int to = slotAt(mapFromGlobal(mouse->globalPosition().toPoint()).y());
      unsetCursor();
      // After this event: the move rebuilds the buttons it is delivered to.
      QPointer<QuickLinkList> self(this);
      QTimer::singleShot(0, this, [self, from, to] {
        if (self)
          self->moveLink(from, to);
      });
    }
    // Resetting here also keeps the move single: the same release can travel up to a parent that
    // is filtered as well, and there it no longer finds a drag.
    if (mouse->button() == Qt::LeftButton) {
      dragFrom_ = -1;
      dragging_ = false;
    }
    break;
  }
  default:
    break;
  }
  return QWidget::eventFilter(watched, event);
}

// Gives the form a copy of the store whose write first stores and then reloads this list; the
// reverse order would show the old links. The guarded pointer covers a form that outlives the
// list. store_ itself stays unwrapped, since moveLink() does its own reload.
QWidget *QuickLinkList::editor(const QuickLink &link, std::optional<int> index) {
  QuickLinkStore store = store_;
  QPointer<QuickLinkList> self(this);
  store.write = [self, write = store_.write](QList<QuickLink> list) {
    if (write)
      write(std::move(list));
    if (self)
      self->reload();
  };
  return new QuickLinkAddWidget(store, link, index, network_);
}

void QuickLinkList::rebuild() {
  // Slots are counted in unzoomed units, so the zoom is divided out: 600 pixels at a factor of 1.5
  // count as 400.
  const int logicalHeight = int(height() / appZoomFactor());
  const QuickLinkSlots slots = quickLinkSlots(logicalHeight, collapsed_, int(links_.size()));
  if (built_ && slots == slots_)
    return;
  built_ = true;
  slots_ = slots;
  // Deletion is put off to the event loop because a rebuild can start inside an editor opened from
  // one of these entries, whose save() or remove() is still running.
  for (QWidget *entry : entries_)
    entry->deleteLater();
  entries_.clear();
  // The old last button is about to be deleted, so the pointer is cleared until the new one
  // exists.
  last_ = nullptr;

  ZarizoButtonStyle style;
  style.width = 36;
  style.height = 36;
  style.borderRadius = CornerRadii::circular(8);
  style.margin = EdgeInsets{0, 0, 0, collapsed_ ? 8.0 : 4.0};
  const auto addEntry = [this](QWidget *entry) {
    column_->insertWidget(column_->count() - 1, entry, 0, Qt::AlignHCenter);
    entries_.append(entry);
  };
  for (int i = 0; i < slots_.visibleCount; ++i) {
    // The handlers below keep their own copy of the link, since links_ is replaced on each reload.
    // The captured i is the position in the whole list, as the editor needs it.
    const QuickLink link = links_[i];
    PopupMenuOptions options;
    options.popup = [this, link, i] { return editor(link, i); };
    options.width = QuickLinkAddWidget::kWidth;
    options.hideShadow = true;
    options.backgroundColor = Qt::transparent;
    options.forceShiftOffset = QPointF(0, -36);
    ZarizoButtonOptions tip;
    tip.message = labelOf(link);
    tip.tooltipLocation = ZarizoButtonTooltipLocation::right;
    tip.doNotConvertCase = true;
    options.options = tip;
    options.onTap = [link] {
      const QString address = link.value(QStringLiteral("link")).value_or(QString());
      // A synced list may hold anything; only web pages are opened.
      if (isOpenableQuickLink(address))
        Utils::launchUrlExternal(address);
    };
    auto *menu = new PopupMenu(linkIcon(link, 20, true, nullptr), PopupMenuLocation::right, style,
                               MenuOpenTrigger::secondaryTap, options, this);
    menu->setObjectName(QStringLiteral("quickLink"));
    // A press that moves far enough drags the link to another slot.
    menu->installEventFilter(this);
    // A filter sees only events sent to the very object it is installed on, and a press goes to
    // the innermost widget first. Hence each inner widget gets the filter as well as the menu.
    for (QWidget *inner : menu->findChildren<QWidget *>())
      inner->installEventFilter(this);
    addEntry(menu);
  }
  PopupMenuOptions lastOptions;
  lastOptions.hideShadow = true;
  lastOptions.backgroundColor = Qt::transparent;
  lastOptions.forceShiftOffset = QPointF(0, -36);
  ZarizoButtonOptions tip;
  tip.tooltipLocation = ZarizoButtonTooltipLocation::right;
  tip.doNotConvertCase = true;
  if (slots_.lastIsMore) {
    tip.message = QStringLiteral("More quick links");
    // With ten links and six shown, the popup lists positions 6 to 9. The start is fixed here
    // while links_ is read at opening; the two agree because every reload also rebuilds this
    // button.
    const int from = slots_.visibleCount;
    lastOptions.popup = [this, from] {
      // The rest of the links, each opening its page on a click and its
      // editor on a right click, then the add row.
      auto *list = new Card();
      auto *rows = new QVBoxLayout(list);
      rows->setContentsMargins(zoomedPx(8), zoomedPx(8), zoomedPx(8), zoomedPx(8));
      rows->setSpacing(0);
      ZarizoButtonStyle rowStyle;
      rowStyle.width = 208;
      rowStyle.height = 34;
      rowStyle.borderRadius = CornerRadii::circular(4);
      rowStyle.padding = EdgeInsets{12, 0, 6, 0};
      rowStyle.alignment = Qt::AlignLeft | Qt::AlignVCenter;
      // Puts an icon and a label side by side. The icon may arrive without a parent and is given
      // this row as one, so it is destroyed with it.
      const auto rowContent = [](QWidget *icon, const QString &text) {
        auto *content = new QWidget();
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(zoomedPx(8));
        icon->setParent(content);
        line->addWidget(icon);
        auto *label = new QLabel(content);
        label->setFont(ThemeContext::titleSmall().toFont(label->font()));
        // One line, cut with an ellipsis: the row less its padding, icon and gap.
        const int room = zoomedPx(208 - 12 - 6 - 18 - 8);
        // At a zoom of 1 the room is 208 - 12 - 6 - 18 - 8 = 164 pixels. Text is cut to that and
        // the label fixed at the same width, so a long title cannot widen the row.
        label->setText(QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, room));
        label->setFixedWidth(room);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, ThemeContext::outlineVariant());
        label->setPalette(pal);
        line->addWidget(label, 1);
        return content;
      };
      // The inner function runs when a row's own popup opens, after the loop has finished, so it
      // copies the link and index and does not refer to the loop's variables.
      const auto editorOptions = [this](const QuickLink &link, std::optional<int> index) {
        PopupMenuOptions options;
        options.popup = [this, link, index] { return editor(link, index); };
        options.width = QuickLinkAddWidget::kWidth;
        options.hideShadow = true;
        options.backgroundColor = Qt::transparent;
        options.forceShiftOffset = QPointF(0, -36);
        return options;
      };
      for (int i = from; i < links_.size(); ++i) {
        const QuickLink link = links_[i];
        PopupMenuOptions options = editorOptions(link, i);
        options.onTap = [link] {
          const QString address = link.value(QStringLiteral("link")).value_or(QString());
          if (isOpenableQuickLink(address))
            Utils::launchUrlExternal(address);
        };
        const QString domain = withoutScheme(link.value(QStringLiteral("link")).value_or(QString()));
        const QString title = link.value(QStringLiteral("title")).value_or(QString());
        auto *row =
            new PopupMenu(rowContent(linkIcon(link, 18, false, nullptr), title.isEmpty() ? domain : title),
                          PopupMenuLocation::right, rowStyle, MenuOpenTrigger::secondaryTap, options, list);
        row->setObjectName(QStringLiteral("moreQuickLink"));
        rows->addWidget(row);
      }
      auto *addIcon = new IconView(ControlIcon::glyphOr(59395, ControlIcon::plus().paint), 18,
                                   &ThemeContext::outlineVariant);
      // Opens on a plain click, unlike the link rows above, whose plain click is taken by opening
      // the page. The empty link and missing index make the form an adding one.
      auto *add =
          new PopupMenu(rowContent(addIcon, QStringLiteral("Add quick link")), PopupMenuLocation::right,
                        rowStyle, MenuOpenTrigger::tap, editorOptions({}, std::nullopt), list);
      add->setObjectName(QStringLiteral("moreAddQuickLink"));
      rows->addWidget(add);
      return static_cast<QWidget *>(list);
    };
    // The row width of 208 plus the card's margins of 8 on either side. The two lines after it
    // undo the bare look set above, which suits only the editor form.
    lastOptions.width = 224;
    lastOptions.hideShadow = false;
    lastOptions.backgroundColor = std::nullopt;
  } else {
    tip.message = QStringLiteral("Add quick link");
    lastOptions.popup = [this] { return editor({}, std::nullopt); };
    lastOptions.width = QuickLinkAddWidget::kWidth;
  }
  lastOptions.options = tip;
  auto *lastMenu =
      new PopupMenu(new IconView(slots_.lastIsMore ? ControlIcon::glyphOr(59514, ControlIcon::more().paint)
                                                   : ControlIcon::glyphOr(59395, ControlIcon::plus().paint),
                                 20, &ThemeContext::inverseSurface),
                    PopupMenuLocation::right, style, MenuOpenTrigger::tap, lastOptions, this);
  lastMenu->setObjectName(slots_.lastIsMore ? QStringLiteral("moreQuickLinks")
                                            : QStringLiteral("addQuickLink"));
  // This entry goes in after the links, so it has index visibleCount and is the last of entries_,
  // which lastKind() relies on. It gets no event filter and so never starts a drag.
  last_ = lastMenu->button();
  addEntry(lastMenu);
}

} // namespace zarizo

#include "moc_quick_link_widgets.cpp"
