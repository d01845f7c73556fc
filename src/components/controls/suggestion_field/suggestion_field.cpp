/*
 * Searches on each edit of a line edit and shows the answers in a box on the window's overlay. An
 * edit raises searchSeq_ and starts a coroutine; acceptAnswer() drops outdated answers and delays
 * the rest, and publish() stores the list in current_ and shows or hides the box. The box is kept
 * only while the field has the focus, opened and closed by onFocusChanged(). The highlight is
 * stored as a search key that mouse, arrow keys and row painting share.
 */
#include "components/controls/suggestion_field/suggestion_field.h"

#include "components/controls/overlay_host/overlay_fade.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/overlay_host/popup_shadow.h"
#include "config/theme/theme_context.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <memory>

namespace zarizo {

namespace {

// The body text of a row: at most two lines, the second cut with an ellipsis.
void paintTwoLines(QPainter &p, const QRectF &box, const QString &text, const QFont &font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  double y = 0;
  const QFontMetricsF fm(font);
  QList<QTextLine> lines;
  // A short text ends the loop early through an invalid line; what lies beyond the second line is
  // dealt with by the ellipsis below.
  while (lines.size() < 2) {
    QTextLine line = layout.createLine();
    if (!line.isValid())
      break;
    line.setLineWidth(box.width());
    lines.append(line);
  }
  layout.endLayout();
  p.setFont(font);
  const double total = lines.size() * fm.lineSpacing();
  // Centres the lines in the box: two lines of 16 in a height of 48 start 8 below the top.
  y = box.top() + (box.height() - total) / 2;
  for (int i = 0; i < lines.size(); ++i) {
    const QTextLine &line = lines[i];
    QString part = text.mid(line.textStart(), line.textLength());
    const bool last = i == lines.size() - 1;
    // When text is left over, the last line is cut from all that remains and not just from its own
    // part, so that it is too long and gets its ellipsis at the box's edge.
    if (last && line.textStart() + line.textLength() < text.size())
      part = fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, box.width());
    // drawText() with a point takes the baseline, hence the ascent on top of the line's upper
    // edge.
    p.drawText(QPointF(box.left(), y + fm.ascent()), part.trimmed());
    y += fm.lineSpacing();
  }
}

} // namespace

class SuggestionFieldRow : public QWidget {
public:
  SuggestionFieldRow(SuggestionField *field, SuggestionFieldEntry entry, QWidget *parent)
      : QWidget(parent), field_(field), entry_(std::move(entry)) {
    setFixedHeight(SuggestionField::itemHeight);
    // A row must not take the focus: the line edit would lose it and the list would close before
    // the click could pick.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    if (entry_.child) {
      // The builder may return null. The row then stays blank, as paintEvent() draws no text for
      // an entry that has a builder.
      if (QWidget *content = entry_.child(this)) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 0, 12, 0);
        layout->addWidget(content, 0, Qt::AlignLeft | Qt::AlignVCenter);
        // The content lets the mouse through, so that hover, press and release reach the row
        // itself.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        content->setFocusPolicy(Qt::NoFocus);
      }
    }
  }
  const SuggestionFieldEntry &entry() const { return entry_; }

protected:
  void enterEvent(QEnterEvent *) override { field_->setHighlightedKey(entry_.searchKey); }
  void leaveEvent(QEvent *) override { field_->setHighlightedKey(QString()); }
  void mousePressEvent(QMouseEvent *) override {
    pressed_ = true;
    update();
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    const bool inside = rect().contains(event->position().toPoint());
    pressed_ = false;
    update();
    if (inside) {
      // The pick closes the list, and with it this row.
      QPointer<SuggestionField> field = field_;
      // pick() takes a reference, so it gets a copy that does not go away with the row.
      SuggestionFieldEntry entry = entry_;
      field->pick(entry);
    }
  }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Rows are matched by key, so two entries with the same search key light up together.
    if (field_->highlightedKey() == entry_.searchKey) {
      QColor tint = ThemeContext::onBackground();
      tint.setAlphaF(pressed_ ? 0.14 : 0.08);
      p.setPen(Qt::NoPen);
      p.setBrush(tint);
      p.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 4, 4);
    }
    if (entry_.child)
      return;
    const TextStyle style = ThemeContext::bodySmall();
    p.setOpacity(pressed_ ? 0.6 : 1);
    p.setPen(style.color.value_or(ThemeContext::onSurface()));
    paintTwoLines(p, QRectF(rect()).adjusted(12, 0, -12, 0), entry_.searchKey, style.toFont(font()));
  }

private:
  SuggestionField *field_;
  SuggestionFieldEntry entry_;
  bool pressed_ = false;
};

// The list's box, an entry of the main overlay that follows the field.
class SuggestionListBox : public QWidget {
public:
  explicit SuggestionListBox(SuggestionField *field) : field_(field), fade_(this, 1) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  }

  void rebuild(const QList<SuggestionFieldEntry> &items, bool fadeIn) {
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    // setWidget() below deletes the old content with its rows, so their pointers have to be
    // dropped.
    rows_.clear();
    for (const SuggestionFieldEntry &item : items) {
      auto *row = new SuggestionFieldRow(field_, item, content);
      rows_.append(row);
      layout->addWidget(row);
    }
    layout->addStretch(1);
    scroll_->setWidget(content);
    if (fadeIn) {
      // Asked for only when the list comes up from nothing or from hidden, so the list does not
      // fade again at each new answer while the user types.
      fade_.setValue(0);
      fade_.run(1, 100, QEasingCurve::Linear);
    }
    layoutScroll();
  }

  void repaintRows() {
    for (auto *row : rows_)
      row->update();
  }

  void ensureVisible(int index) {
    // Lets the -1 of no highlight pass without scrolling. The margin of 6 is the content's own, so
    // the first and last rows scroll in with the space around them.
    if (index >= 0 && index < rows_.size())
      scroll_->ensureWidgetVisible(rows_[index], 0, 6);
  }

  int rowCount() const { return int(rows_.size()); }

protected:
  void resizeEvent(QResizeEvent *) override { layoutScroll(); }
  void paintEvent(QPaintEvent *) override {
    const SuggestionListDecoration &d = field_->options_.decoration;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    if (d.shadow)
      PopupShadow::standard().paint(p, box, d.radius);
    p.setPen(Qt::NoPen);
    p.setBrush(d.color.value_or(ThemeContext::surface()));
    p.drawRoundedRect(box, d.radius, d.radius);
  }

private:
  // The widget is wider than the visible box by the shadow's reach on the left, right and bottom,
  // but not at the top. placeBox() adds the same margins, rounded up, so the two have to change
  // together.
  QRectF boxRect() const {
    const double reach = field_->options_.decoration.shadow ? PopupShadow::standard().reach() : 0;
    return QRectF(rect()).adjusted(reach, 0, -reach, -reach);
  }
  void layoutScroll() {
    const QRectF box = boxRect();
    scroll_->setGeometry(box.toRect().marginsRemoved(field_->options_.decoration.padding));
  }

  SuggestionField *field_;
  QScrollArea *scroll_;
  QList<SuggestionFieldRow *> rows_;
  OverlayFade fade_;
};

SuggestionField::SuggestionField(Options options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)) {
  field_ = new QLineEdit(this);
  field_->setFrame(false);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(field_);
  field_->installEventFilter(this);
  applyStyle();
  // textEdited comes from the user's typing and not from setText(), so a pick or the initial value
  // starts no search.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString &text) { onTextEdited(text); });
  if (options_.initialValue && !options_.initialValue->searchKey.isEmpty()) {
    field_->setText(options_.initialValue->searchKey);
    // The initial entry becomes a list of one, which openBox() can show at the first focus.
    current_ = QList<SuggestionFieldEntry>{*options_.initialValue};
  }
}

SuggestionField::~SuggestionField() {
  // The filter goes first, so that no focus event reopens the box during the teardown. The timers'
  // callbacks use this field, and the box is not its child, so both have to be ended by hand.
  field_->removeEventFilter(this);
  cancelPending();
  Clock::instance().cancelTimer(initialTimer_);
  Clock::instance().cancelTimer(refocusTimer_);
  closeBox();
}

int SuggestionField::listHeightFor(int n) {
  if (n <= 0)
    return 0;
  if (n == 1)
    return 48;
  // Up to maxItemsInView rows are shown in full, plus the 6 above and 6 below that rebuild() sets
  // as margins. A longer list stays at 192 and scrolls.
  if (n <= maxItemsInView)
    return itemHeight * n + 12;
  return 192;
}

void SuggestionField::setOptions(Options options) {
  // The text, the list and the focus are the field's own; the initial
  // values only apply at creation.
  options.initialValue = options_.initialValue;
  options_ = std::move(options);
  applyStyle();
  if (box_)
    box_->update();
}

void SuggestionField::applyStyle() {
  field_->setEnabled(options_.enabled);
  field_->setPlaceholderText(options_.hintText);
  if (options_.textStyle)
    field_->setFont(options_.textStyle->toFont(font()));
}

void SuggestionField::closeSuggestion() {
  // Hides the box but does not remove it, so a later answer can show it again without a new focus.
  publish(QList<SuggestionFieldEntry>{});
}

// Looked up from the key each time, so the highlight follows its entry when a new list puts it
// elsewhere. The result is -1 when the key is gone, and the first match when it occurs twice.
int SuggestionField::highlightedIndex() const {
  if (!current_)
    return -1;
  for (int i = 0; i < current_->size(); ++i)
    if ((*current_)[i].searchKey == highlightedKey_)
      return i;
  return -1;
}

QWidget *SuggestionField::listBox() const {
  return box_ && box_->isVisible() ? box_.data() : nullptr;
}

void SuggestionField::setHighlightedKey(const QString &key) {
  if (highlightedKey_ == key)
    return;
  highlightedKey_ = key;
  if (box_) {
    box_->repaintRows();
    box_->ensureVisible(highlightedIndex());
  }
}

void SuggestionField::cancelPending() {
  Clock::instance().cancelTimer(debounce_);
  // Zero stands for no timer waiting; the timer's callback sets it too.
  debounce_ = 0;
}

namespace {
// The arguments are taken by value because they have to outlive the caller while the search is
// awaited. The guarded pointer tells afterwards whether the field still exists.
QCoro::Task<void> runSuggestionSearch(QPointer<SuggestionField> self, SuggestionField::Search search,
                                      QString text, quint64 seq,
                                      std::function<void(quint64, QList<SuggestionFieldEntry>)> accept) {
  QList<SuggestionFieldEntry> answer;
  try {
    // The call is inside the try as well, since a search may throw before it returns a task.
    auto task = search(text);
    answer = co_await std::move(task);
  } catch (...) {
    // A failed search shows nothing, as an empty answer does.
    answer.clear();
  }
  if (self)
    accept(seq, std::move(answer));
}
} // namespace

void SuggestionField::onTextEdited(const QString &text) {
  // If edits 1 and 2 are both being searched and the answer to 1 comes last, its number no longer
  // equals searchSeq_ and it is dropped.
  const quint64 seq = ++searchSeq_;
  if (!options_.search) {
    // Without a search the empty answer takes the same delayed path as a real one.
    acceptAnswer(seq, {});
    return;
  }
  QPointer<SuggestionField> self(this);
  runSuggestionSearch(self, options_.search, text, seq, [self](quint64 s, QList<SuggestionFieldEntry> a) {
    if (self)
      self->acceptAnswer(s, std::move(a));
  });
}

void SuggestionField::acceptAnswer(quint64 seq, QList<SuggestionFieldEntry> answer) {
  if (seq != searchSeq_)
    return; // the user typed on since this search started
  cancelPending();
  // The delay starts when the answer arrives and not at the edit, so each edit is searched and
  // only the showing waits.
  debounce_ = Clock::instance().startTimer(debounceMs, this, [this, answer = std::move(answer)] {
    debounce_ = 0;
    publish(answer);
  });
}

// After construction current_ changes only through this method. The list is stored even when there
// is no box, so that the next openBox() can show it.
void SuggestionField::publish(std::optional<QList<SuggestionFieldEntry>> list) {
  // Has to be read before current_ is replaced, as it decides whether the box fades in.
  const bool wasShowing = hasSuggestions();
  current_ = std::move(list);
  if (!box_)
    return;
  if (!focused_ || !hasSuggestions()) {
    box_->hide();
    return;
  }
  box_->rebuild(*current_, !wasShowing || !box_->isVisible());
  // The box's height depends on the number of entries, so this needs the new list in current_.
  placeBox();
  // The layer hides itself while it has nothing to show; adding the entry
  // again brings both back.
  if (auto *layer = qobject_cast<OverlayLayer *>(box_->parentWidget()))
    layer->addEntry(box_);
  else
    box_->show();
  box_->ensureVisible(highlightedIndex());
}

void SuggestionField::pick(const SuggestionFieldEntry &entry) {
  // A search still under way belongs to the text before the pick: its
  // answer must not bring the list back.
  ++searchSeq_;
  cancelPending();
  field_->setText(entry.searchKey);
  field_->setCursorPosition(int(entry.searchKey.size()));
  // The list is closed before onSelected runs, so the callback finds the field with its new text
  // and no suggestions.
  publish(std::nullopt);
  if (options_.onSelected)
    options_.onSelected(entry);
}

void SuggestionField::onFocusChanged(bool focused) {
  // Set before openBox(), because publish() hides the box while focused_ is false.
  focused_ = focused;
  if (focused) {
    openBox();
    if (!options_.initialValue) {
      Clock::instance().cancelTimer(initialTimer_);
      // If the focus leaves before this fires, the box is gone and publish() only stores the
      // suggestions.
      initialTimer_ = Clock::instance().startTimer(100, this, [this] {
        initialTimer_ = 0;
        publish(options_.initialSuggestions);
      });
    }
  } else {
    closeBox();
  }
}

void SuggestionField::openBox() {
  // Any earlier box goes first, so the field never has two. Without an overlay layer box_ stays
  // null, and lists are stored but not shown.
  closeBox();
  OverlayLayer *layer = OverlayLayer::of(ThemeContext::context(window()));
  if (!layer)
    return;
  auto *box = new SuggestionListBox(this);
  box_ = box;
  layer->addEntry(box);
  if (hasSuggestions())
    publish(current_);
  else
    box->hide();
}

void SuggestionField::closeBox() {
  if (!box_)
    return;
  QWidget *box = box_;
  // Cleared before hide(), so that whatever hiding sets off finds no box. The deletion is put off
  // because a row of the box may still be handling an event.
  box_ = nullptr;
  box->hide();
  box->deleteLater();
}

void SuggestionField::placeBox() {
  if (!box_ || !box_->parentWidget())
    return;
  QWidget *overlay = box_->parentWidget();
  // mapTo() and mapFrom() work between a widget and its ancestor, so the point goes up from the
  // field to the window and then down into the overlay.
  const QPoint topLeft = overlay->mapFrom(window(), mapTo(window(), QPoint(0, 0)));
  const int n = current_ ? int(current_->size()) : 0;
  const int reach = options_.decoration.shadow ? int(std::ceil(PopupShadow::standard().reach())) : 0;
  const QRect box(topLeft + options_.offset.toPoint(), QSize(width(), listHeightFor(n)));
  // Makes room for the shadow: with a reach of 20, a field 200 wide gets a widget 240 wide that
  // starts 20 further left and is 20 taller at the bottom. boxRect() takes this off again.
  box_->setGeometry(box.adjusted(-reach, 0, reach, reach));
}

void SuggestionField::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (box_ && box_->isVisible())
    placeBox();
}

// Each branch returns false, so the line edit still gets the key after the list has reacted to it.
bool SuggestionField::onKeyDown(int key) {
  const int n = current_ ? int(current_->size()) : 0;
  switch (key) {
  case Qt::Key_Down:
    // No highlight gives -1 + 1 = 0, the first row, and the last row wraps round to it. The test
    // on n also guards the remainder against division by zero.
    if (n > 0)
      setHighlightedKey((*current_)[(highlightedIndex() + 1) % n].searchKey);
    return false;
  case Qt::Key_Up:
    if (n > 0) {
      // From no highlight this lands on the last row, as from the first.
      const int index = highlightedIndex();
      // The remainder of a negative number is negative in C++, hence the added n: with four rows,
      // index 0 gives -1, then 3, the last row.
      const int next = index < 0 ? n - 1 : ((index - 1) % n + n) % n;
      setHighlightedKey((*current_)[next].searchKey);
    }
    return false;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    if (n > 0) {
      const int index = highlightedIndex();
      if (index >= 0) {
        // A copy, because pick() replaces current_, which holds the entry.
        const SuggestionFieldEntry entry = (*current_)[index];
        pick(entry);
      }
    }
    return false;
  case Qt::Key_Escape:
    publish(QList<SuggestionFieldEntry>{});
    Clock::instance().cancelTimer(refocusTimer_);
    // Puts the focus back in the line edit a little later, in case Escape moved it elsewhere; a
    // second Escape starts the wait anew.
    refocusTimer_ = Clock::instance().startTimer(500, this, [this] {
      refocusTimer_ = 0;
      field_->setFocus(Qt::OtherFocusReason);
    });
    return false;
  default:
    return false;
  }
}

bool SuggestionField::eventFilter(QObject *watched, QEvent *event) {
  if (watched == field_) {
    switch (event->type()) {
    case QEvent::FocusIn:
      // After a switch to another window focused_ is still true, so the focus coming back does not
      // open a new box.
      if (!focused_)
        onFocusChanged(true);
      break;
    case QEvent::FocusOut: {
      // Another window taking the keyboard leaves the field focused within
      // its own window, as do the field's own menus.
      const auto reason = static_cast<QFocusEvent *>(event)->reason();
      if (focused_ && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        onFocusChanged(false);
      break;
    }
    case QEvent::KeyPress: {
      auto *key = static_cast<QKeyEvent *>(event);
      return onKeyDown(key->key());
    }
    case QEvent::Move:
    case QEvent::Resize:
      // A shown box does not move with the line edit by itself, so it is placed again.
      if (box_ && box_->isVisible())
        placeBox();
      break;
    default:
      break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace zarizo

#include "moc_suggestion_field.cpp"
