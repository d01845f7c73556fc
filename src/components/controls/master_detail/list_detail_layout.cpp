#include "components/controls/master_detail/list_detail_layout.h"

#include "components/controls/master_detail/resizable_pair.h"
#include "components/controls/virtual_list/load_more_controller.h"
#include "components/controls/virtual_list/load_more_footer.h"
#include "components/controls/virtual_list/virtual_list_controller.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zarizo {
namespace {

constexpr int kMasterHeaderHeight = 47;
constexpr int kTapSlop = 4;
constexpr const char *kRowIdProperty = "zarizoRowId";
// Set on the initial row built as selected before its details opened.
constexpr const char *kBuiltSelectedProperty = "zarizoBuiltSelected";

QColor masterColor(const ListDetailLayoutOptions &o) {
  return o.masterBackgroundColor ? o.masterBackgroundColor->color() : ThemeContext::background();
}
QColor detailsColor(const ListDetailLayoutOptions &o) {
  return o.detailsBackgroundColor ? o.detailsBackgroundColor->color() : ThemeContext::background();
}

void fill(QWidget *widget, const QColor &color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  palette.setColor(QPalette::Base, color);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

void makeTextSelectable(QWidget *root) {
  for (QLabel *label : root->findChildren<QLabel *>())
    label->setTextInteractionFlags(label->textInteractionFlags() | Qt::TextSelectableByMouse);
  if (auto *label = qobject_cast<QLabel *>(root))
    label->setTextInteractionFlags(label->textInteractionFlags() | Qt::TextSelectableByMouse);
}

} // namespace

std::optional<ListDetailLayoutScope> ListDetailLayoutScope::of(const QWidget *widget) {
  for (const QWidget *w = widget; w; w = w->parentWidget()) {
    const QVariant inFlow = w->property("zarizoListDetailScope");
    if (!inFlow.isValid())
      continue;
    for (const QWidget *up = w; up; up = up->parentWidget())
      if (auto *layout = qobject_cast<const ListDetailLayout *>(up)) {
        QPointer<ListDetailLayout> guard(const_cast<ListDetailLayout *>(layout));
        return ListDetailLayoutScope{true, w->property("zarizoSideBySide").toBool(), [guard] {
                                       if (guard)
                                         guard->closeDetails();
                                     }};
      }
  }
  return std::nullopt;
}

// Taps on the rows of the master. One watcher for all rows (a row is the
// owner's content itself, with no frame around it): it sees the mouse through
// an event filter, so text the user may select inside a row still gets its
// own events.
class ListDetailLayout::RowTaps : public QObject {
public:
  RowTaps(ListDetailLayout *owner) : QObject(owner), owner_(owner) {}

  void watch(QWidget *row, const QString &id) {
    row->setProperty(kRowIdProperty, id);
    row->installEventFilter(this);
    for (QWidget *child : row->findChildren<QWidget *>())
      child->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
      return false;
    auto *me = static_cast<QMouseEvent *>(event);
    if (me->button() != Qt::LeftButton)
      return false;
    QWidget *row = rowOf(static_cast<QWidget *>(watched));
    if (!row)
      return false;
    const QPoint global = me->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress) {
      // Only a press that no widget inside the row took (a button, a check
      // box) reaches the row itself; those inner controls keep their clicks.
      // Text is no control: a label that lets the user select it still taps.
      if (watched != row && !qobject_cast<QLabel *>(watched))
        return false;
      pressed_ = row;
      pressAt_ = global;
      return false;
    }
    // A release travels up through the row's widgets: act on it once.
    if (pressed_ != row)
      return false;
    pressed_ = nullptr;
    const bool tap =
        (global - pressAt_).manhattanLength() <= kTapSlop && row->rect().contains(row->mapFromGlobal(global));
    if (tap) {
      // After the release has been delivered: the tap may rebuild this row.
      QPointer<ListDetailLayout> owner(owner_);
      const QString id = row->property(kRowIdProperty).toString();
      QMetaObject::invokeMethod(
          this,
          [owner, id] {
            if (owner)
              owner->onRowTap(id);
          },
          Qt::QueuedConnection);
    }
    return false;
  }

private:
  static QWidget *rowOf(QWidget *w) {
    for (; w; w = w->parentWidget())
      if (w->property(kRowIdProperty).isValid())
        return w;
    return nullptr;
  }
  ListDetailLayout *owner_;
  QPointer<QWidget> pressed_;
  QPoint pressAt_;
};

class ListDetailLayout::MasterPane : public QWidget {
public:
  MasterPane(ListDetailLayout *owner, QWidget *parent) : QWidget(parent), owner_(owner) {}

protected:
  void dragEnterEvent(QDragEnterEvent *event) override {
    if (event->mimeData()->hasUrls())
      event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent *event) override {
    if (event->mimeData()->hasUrls())
      event->acceptProposedAction();
  }
  void dropEvent(QDropEvent *event) override {
    const auto &o = owner_->options_;
    if (!o.masterDropTarget || !o.dropEnabled || !event->mimeData()->hasUrls())
      return;
    event->acceptProposedAction();
    if (o.onDrop)
      o.onDrop(ListDetailDrop{event->mimeData()->urls(), event->position().toPoint()});
  }

private:
  ListDetailLayout *owner_;
};

// Where the details go. Its properties carry the scope a page looks up.
class ListDetailLayout::DetailsArea : public QWidget {
public:
  explicit DetailsArea(QWidget *parent) : QWidget(parent) {
    setProperty("zarizoListDetailScope", true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
  }
  void setContent(QWidget *content, bool ownedElsewhere) {
    if (content_ == content)
      return;
    if (content_) {
      layout()->removeWidget(content_);
      content_->hide();
      if (!contentOwnedElsewhere_)
        content_->deleteLater();
    }
    content_ = content;
    contentOwnedElsewhere_ = ownedElsewhere;
    if (content_) {
      if (content_->parentWidget() != this)
        content_->setParent(this);
      static_cast<QVBoxLayout *>(layout())->addWidget(content_, 1);
      // At the size the column gives it before it shows: showing lays the
      // content out at the size it has, and the column's placing would lay
      // it out again from its default one.
      if (isVisible())
        content_->resize(contentsRect().size());
      content_->show();
    }
  }
  QWidget *content() const { return content_; }
  std::optional<QString> shownId;
  bool shownAsPage = false;
  bool shownSomething = false;

protected:
  void mousePressEvent(QMouseEvent *event) override {
    // A click in the details ends a text selection on either side.
    if (QWidget *focused = window()->focusWidget())
      focused->clearFocus();
    QWidget::mousePressEvent(event);
  }

private:
  QPointer<QWidget> content_;
  bool contentOwnedElsewhere_ = false;
};

ListDetailLayout::ListDetailLayout(ListDetailLayoutOptions options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)) {
  listController_ = options_.listController;
  refresh_ = options_.refreshController;
  if (!refresh_) {
    ownRefresh_ = new LoadMoreController(this);
    refresh_ = ownRefresh_;
  }
  connect(refresh_, &LoadMoreController::loadRequested, this, [this] { startLoad(); });

  rowTaps_ = new RowTaps(this);
  pair_ = new ResizablePair(this);
  // Made in the pair they stand in: a pane moved there later would have
  // its whole tree go through its style again.
  master_ = new MasterPane(this, pair_);
  details_ = new DetailsArea(pair_);
  if (options_.masterDropTarget)
    master_->setAcceptDrops(options_.dropEnabled);

  auto *column = new QVBoxLayout(master_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (options_.masterTitle || !options_.masterLeadings.empty() || !options_.masterActions.empty()) {
    headerBar_ = new QWidget(master_);
    headerBar_->setFixedHeight(kMasterHeaderHeight);
    auto *row = new QHBoxLayout(headerBar_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (QWidget *w : options_.masterLeadings)
      row->addWidget(w);
    if (options_.masterTitle)
      row->addWidget(options_.masterTitle, 1);
    else
      row->addStretch(1);
    for (QWidget *w : options_.masterActions)
      row->addWidget(w);
    column->addWidget(headerBar_);
    if (options_.showMasterDivider) {
      masterLine_ = new QWidget(master_);
      masterLine_->setFixedHeight(1);
      column->addWidget(masterLine_);
    }
  }

  list_ = new VirtualListView;
  list_->setEstimatedRowHeight(options_.estimatedRowHeight);
  applyRowInsets();
  if (!options_.rowInsets.isNull())
    subscriptions_.push_back(
        appZoomNotifier().listen([this](const double &, const double &) { applyRowInsets(); }));
  list_->setBuildsRowsWhenShown(options_.buildRowsWhenShown);
  list_->setLeadingSpace(int(options_.masterTopSpace));
  list_->setReverse(options_.reverse);
  if (options_.loadMore)
    list_->setFooter(new LoadMoreFooter(refresh_));
  list_->setController(listController_);
  list_->setRowFactory([this](int index) { return buildRow(index); });
  connect(list_, &VirtualListView::reachedEnd, this, [this] {
    if (options_.loadMore && refresh_)
      refresh_->requestLoading();
  });
  QWidget *listArea = options_.masterWrapper ? options_.masterWrapper(list_) : list_;
  if (!listArea)
    listArea = list_;
  column->addWidget(listArea, 1);
  if (options_.masterFooter)
    column->addWidget(options_.masterFooter);

  pair_->setPanes(master_, details_);
  if (options_.masterWidth)
    pair_->setFixedPane(ResizablePair::Fixed::first, *options_.masterWidth, options_.minWidth,
                        options_.maxWidth);
  else if (options_.detailsWidth)
    pair_->setFixedPane(ResizablePair::Fixed::second, *options_.detailsWidth, options_.minWidth,
                        options_.maxWidth);
  connect(pair_, &ResizablePair::resized, this, [this](double width) {
    if (options_.onResize && pair_->firstShown() && pair_->secondShown())
      options_.onResize(width);
  });

  for (ValueNotifier<bool> *notifier : {options_.loadingNotifier, options_.showLoadingNotifier})
    if (notifier)
      subscriptions_.push_back(
          notifier->listen([this](const bool &, const bool &) { list_->rebuildRows(); }));

  applyColors();
  // The theme moved: colours again, and rows again, since owners paint them
  // from the theme. (A new application palette alone reaches no widget.)
  ThemeContext::onChanged(this, [this] {
    applyColors();
    list_->rebuildRows();
  });
  list_->setRowCount(int(options_.items.size()));
  // The placeholder (or blank strip) is made here even when an initial row
  // opens next: a page that replaces nothing in a shown details area is not
  // painted in the window's first frame.
  applyLayout();
  initialPending_ = options_.initialIndex.has_value();

  if (options_.initialIndex) {
    const int index = *options_.initialIndex;
    QMetaObject::invokeMethod(
        this,
        [this, index] {
          initialPending_ = false;
          // An index past the rows opens nothing rather than failing.
          if (index >= 0 && index < int(options_.items.size()))
            openDetails(options_.items[std::size_t(index)].id);
          else
            showDetails();
        },
        Qt::QueuedConnection);
  }
}

ListDetailLayout::~ListDetailLayout() {
  subscriptions_.clear();
  // The owner's list controller lives on; it just forgets this list.
  if (list_)
    list_->setController(nullptr);
}

LoadMoreController *ListDetailLayout::refreshController() const {
  return refresh_;
}
QWidget *ListDetailLayout::detailsArea() const {
  return details_;
}
QWidget *ListDetailLayout::masterPane() const {
  return master_;
}
QWidget *ListDetailLayout::detailsContent() const {
  return details_->content();
}

const ListDetailEntry *ListDetailLayout::selectedItem() const {
  if (!selectedId_)
    return nullptr;
  const int index = indexOf(*selectedId_);
  return index < 0 ? nullptr : &options_.items[std::size_t(index)];
}

int ListDetailLayout::indexOf(const QString &id) const {
  // The selected row is asked for most: its index is known.
  if (selectedIndex_ && selectedId_ && *selectedId_ == id && *selectedIndex_ >= 0 &&
      *selectedIndex_ < int(options_.items.size()) && options_.items[std::size_t(*selectedIndex_)].id == id)
    return *selectedIndex_;
  for (std::size_t i = 0; i < options_.items.size(); ++i)
    if (options_.items[i].id == id)
      return int(i);
  return -1;
}

void ListDetailLayout::applyColors() {
  fill(master_, masterColor(options_));
  fill(list_->viewport(), masterColor(options_));
  fill(details_, detailsColor(options_));
  if (blankStrip_)
    fill(blankStrip_, detailsColor(options_));
  if (headerBar_)
    fill(headerBar_, masterColor(options_));
  if (masterLine_)
    fill(masterLine_,
         options_.masterDividerColor ? options_.masterDividerColor->color() : ThemeContext::scrim());
  const bool grabbable = options_.resizable;
  pair_->setDivider(grabbable ? 2 : 0.00001,
                    options_.dividerColor ? options_.dividerColor->color() : ThemeContext::outline(),
                    grabbable);
}

void ListDetailLayout::applyRowInsets() {
  const double z = appZoomFactor();
  const QMargins &m = options_.rowInsets;
  list_->setRowInsets(
      QMargins(qRound(m.left() * z), qRound(m.top() * z), qRound(m.right() * z), qRound(m.bottom() * z)));
}

bool ListDetailLayout::isInitialRow(int index) const {
  return initialPending_ && !selectedId_ && options_.initialIndex && *options_.initialIndex == index;
}

QWidget *ListDetailLayout::buildRow(int index) {
  const ListDetailEntry &entry = options_.items[std::size_t(index)];
  // The initial row is built as it shows once its details open, rather than
  // built plain and again at the opening.
  const bool initial = sideBySide_ && isInitialRow(index);
  const bool selected = initial || (sideBySide_ && selectedId_ && *selectedId_ == entry.id);
  QWidget *row = entry.builder ? entry.builder(selected) : nullptr;
  if (!row)
    row = new QWidget;
  if (initial)
    row->setProperty(kBuiltSelectedProperty, true);
  row->setObjectName(entry.id);
  rowTaps_->watch(row, entry.id);
  if (options_.selectableMaster)
    makeTextSelectable(row);
  return row;
}

void ListDetailLayout::onRowTap(const QString &id) {
  const int index = indexOf(id);
  if (index < 0)
    return;
  const ListDetailEntry &entry = options_.items[std::size_t(index)];
  if (entry.onTap) {
    entry.onTap();
    return;
  }
  if (options_.disableRowTap || (selectedId_ && *selectedId_ == id))
    return;
  openDetails(id);
}

void ListDetailLayout::rebuildRowFor(const std::optional<QString> &id) {
  if (!id)
    return;
  const int index = indexOf(*id);
  if (index < 0)
    return;
  // The initial row built as selected stays while it is shown selected:
  // side by side and still the selected one.
  if (QWidget *row = list_->rowWidget(index); row && row->property(kBuiltSelectedProperty).isValid()) {
    row->setProperty(kBuiltSelectedProperty, QVariant());
    if (sideBySide_ && selectedId_ && *selectedId_ == *id)
      return;
  }
  list_->rebuildRow(index);
}

void ListDetailLayout::setItems(std::vector<ListDetailEntry> items) {
  options_.items = std::move(items);
  if (selectedId_)
    if (const int now = indexOf(*selectedId_); now >= 0)
      selectedIndex_ = now;
  list_->setRowCount(int(options_.items.size()));
  afterItemsChanged();
}

void ListDetailLayout::spliceItems(std::vector<ListDetailSplice> splices) {
  if (splices.empty())
    return;
  std::vector<ListDetailEntry> &items = options_.items;
  const int count = int(items.size());
  std::vector<VirtualListView::Splice> rows;
  rows.reserve(splices.size());
  bool sameLength = true;
  for (ListDetailSplice &s : splices) {
    s.at = std::clamp(s.at, 0, count);
    s.removed = std::clamp(s.removed, 0, count - s.at);
    sameLength = sameLength && s.removed == int(s.inserted.size());
    rows.push_back({s.at, s.removed, int(s.inserted.size())});
  }
  if (sameLength) {
    // Replaced in place: nothing else moves.
    for (ListDetailSplice &s : splices)
      std::move(s.inserted.begin(), s.inserted.end(), items.begin() + s.at);
  } else {
    std::vector<ListDetailEntry> next;
    next.reserve(items.size());
    int from = 0;
    for (ListDetailSplice &s : splices) {
      const int at = std::max(s.at, from);
      std::move(items.begin() + from, items.begin() + at, std::back_inserter(next));
      std::move(s.inserted.begin(), s.inserted.end(), std::back_inserter(next));
      from = std::max(at, s.at + s.removed);
    }
    std::move(items.begin() + from, items.end(), std::back_inserter(next));
    items = std::move(next);
  }
  if (selectedId_ && selectedIndex_) {
    // The selected row moves with the rows spliced before it; one that is
    // among the rows put back (moved up to the top, say) is where it went,
    // so the next arrow key starts from there.
    int index = *selectedIndex_;
    for (const ListDetailSplice &s : splices)
      if (s.at + s.removed <= *selectedIndex_)
        index += int(s.inserted.size()) - s.removed;
    selectedIndex_ = index;
    if (const int now = indexOf(*selectedId_); now >= 0)
      selectedIndex_ = now;
  }
  list_->spliceRows(rows);
  afterItemsChanged();
}

void ListDetailLayout::afterItemsChanged() {
  if (selectedId_ && options_.autoReselect && indexOf(*selectedId_) < 0) {
    QPointer<ListDetailLayout> guard(this);
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!selectedId_ || indexOf(*selectedId_) >= 0 || !selectedIndex_)
            return;
          if (*selectedIndex_ < int(options_.items.size()))
            openDetails(options_.items[std::size_t(*selectedIndex_)].id);
        },
        Qt::QueuedConnection);
  }
  showDetails();
}

void ListDetailLayout::setBreakpoint(int breakpoint) {
  options_.breakpoint = breakpoint;
  applyLayout();
}

void ListDetailLayout::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  pair_->setGeometry(rect());
  applyLayout();
}

void ListDetailLayout::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // A new style (the layout taken into a tree under the application's style
  // sheet, as an owner built without a parent is when a popup takes it)
  // polishes the panes again, which puts back the application's palette:
  // this comes after the panes' own polish, so the colours hold.
  if (event->type() == QEvent::StyleChange)
    applyColors();
}

void ListDetailLayout::applyLayout() {
  const bool side = width() >= options_.breakpoint;
  const bool changed = !layoutKnown_ || side != sideBySide_;
  sideBySide_ = side;
  layoutKnown_ = true;
  const bool open = focus_ == Focus::details && selectedId_.has_value();
  if (sideBySide_)
    pair_->setShown(true, !options_.masterDropTarget || selectedId_.has_value());
  else
    pair_->setShown(!open, open);
  if (changed) {
    // Only beside the details does a row show as selected.
    rebuildRowFor(selectedId_);
    if (initialPending_ && !selectedId_ && *options_.initialIndex >= 0 &&
        *options_.initialIndex < int(options_.items.size()))
      if (QWidget *row = list_->rowWidget(*options_.initialIndex);
          row && row->property(kBuiltSelectedProperty).isValid() != sideBySide_)
        list_->rebuildRow(*options_.initialIndex);
  }
  showDetails();
}

void ListDetailLayout::showDetails() {
  const bool asPage = !sideBySide_;
  details_->setProperty("zarizoSideBySide", sideBySide_);
  const int index = selectedId_ ? indexOf(*selectedId_) : -1;
  const ListDetailEntry *entry = index >= 0 ? &options_.items[std::size_t(index)] : nullptr;
  const bool hasPage = entry && entry->detailsBuilder;
  const std::optional<QString> id = hasPage ? std::optional<QString>(entry->id) : std::nullopt;
  if (details_->shownSomething && details_->shownId == id && (!id || details_->shownAsPage == asPage))
    return;
  details_->shownSomething = true;
  details_->shownId = id;
  details_->shownAsPage = asPage;
  if (hasPage) {
    QWidget *page = entry->detailsBuilder(details_, asPage, [] {});
    if (page) {
      page->setObjectName(entry->id);
      if (options_.selectableDetails)
        makeTextSelectable(page);
    }
    details_->setContent(page, false);
    return;
  }
  if (options_.placeholder) {
    // Centred, and kept: the owner's placeholder comes back after every page.
    details_->setContent(options_.placeholder, true);
    static_cast<QVBoxLayout *>(details_->layout())->setAlignment(options_.placeholder, Qt::AlignCenter);
    return;
  }
  // No placeholder: a strip where a page's header would be, over nothing.
  auto *blank = new QWidget;
  auto *column = new QVBoxLayout(blank);
  column->setContentsMargins(0, 0, 0, 0);
  auto *strip = new QWidget(blank);
  strip->setFixedHeight(kMasterHeaderHeight);
  fill(strip, detailsColor(options_));
  blankStrip_ = strip;
  column->addWidget(strip);
  column->addStretch(1);
  details_->setContent(blank, false);
}

void ListDetailLayout::refreshDetails() {
  details_->shownSomething = false;
  showDetails();
}

bool ListDetailLayout::openDetails(const QString &id, bool animateToDetail) {
  // A row built as the initial selection that this opening does not select
  // is built again.
  const std::optional<int> initial =
      initialPending_ && !selectedId_ ? options_.initialIndex : std::optional<int>();
  initialPending_ = false;
  if (options_.onSelect)
    options_.onSelect(id);
  const int index = indexOf(id);
  if (initial && *initial != index && *initial >= 0 && *initial < int(options_.items.size()))
    rebuildRowFor(options_.items[std::size_t(*initial)].id);
  if (index < 0)
    return false;
  const std::optional<QString> previous = selectedId_;
  selectedId_ = id;
  selectedIndex_ = index;
  focus_ = Focus::details;
  if (previous != selectedId_) {
    rebuildRowFor(previous);
    rebuildRowFor(selectedId_);
  }
  applyLayout();
  if (animateToDetail)
    list_->animateTo(index, 0.95, 200, QEasingCurve::InOutCubic);
  if (options_.onOpened)
    options_.onOpened(id);
  return true;
}

void ListDetailLayout::closeDetails() {
  const std::optional<QString> previous = selectedId_;
  selectedId_.reset();
  selectedIndex_.reset();
  focus_ = Focus::master;
  rebuildRowFor(previous);
  applyLayout();
  if (options_.onClose)
    options_.onClose();
}

void ListDetailLayout::bringIntoView(int index, double alignment) {
  const auto range = list_->visibleRange();
  if (range && (index <= range->first || index >= range->last))
    list_->jumpTo(index, alignment);
}

std::optional<QString> ListDetailLayout::selectNext() {
  const int count = int(options_.items.size());
  const int current = selectedIndex_.value_or(0);
  const int next = current + 1;
  if (current == count - 1 || next >= count)
    return std::nullopt;
  const QString id = options_.items[std::size_t(next)].id;
  openDetails(id);
  if (!list_->visibleRange())
    return std::nullopt;
  bringIntoView(next, 1);
  if (next == count - 1 && refresh_)
    refresh_->requestLoading();
  return id;
}

std::optional<QString> ListDetailLayout::selectPrev() {
  if (!selectedIndex_ || *selectedIndex_ < 1 || *selectedIndex_ > int(options_.items.size()))
    return std::nullopt;
  const int prev = *selectedIndex_ - 1;
  const QString id = options_.items[std::size_t(prev)].id;
  openDetails(id);
  if (!list_->visibleRange())
    return std::nullopt;
  bringIntoView(prev, 0);
  return id;
}

std::optional<QString> ListDetailLayout::nextItemId(const QString &id) {
  const int index = indexOf(id);
  const int count = int(options_.items.size());
  if (index < 0 || index == count - 1)
    return std::nullopt;
  const int next = index + 1;
  bringIntoView(next, 1);
  if (next == count - 1 && refresh_)
    refresh_->requestLoading();
  return options_.items[std::size_t(next)].id;
}

std::optional<QString> ListDetailLayout::prevItemId(const QString &id) {
  const int index = indexOf(id);
  if (index <= 0)
    return std::nullopt;
  bringIntoView(index - 1, 0);
  return options_.items[std::size_t(index - 1)].id;
}

void ListDetailLayout::startLoad() {
  if (!options_.loadMore) {
    // Nobody to ask: the end is reached at once.
    if (refresh_)
      refresh_->finish(LoadOutcome::noMore);
    return;
  }
  std::weak_ptr<int> alive = alive_;
  QPointer<LoadMoreController> controller = refresh_;
  auto answered = std::make_shared<bool>(false);
  options_.loadMore([alive, controller, answered](LoadOutcome outcome) {
    // Answered once; an answer after the layout or the controller went is dropped.
    if (*answered || alive.expired() || !controller)
      return;
    *answered = true;
    controller->finish(outcome);
  });
}

} // namespace zarizo

#include "moc_list_detail_layout.cpp"
