/*
 * Runs a text field with wrapped tags in front of it and a box of suggestions shown in an overlay
 * layer. A change of text restarts a short timer; when it fires the text is searched, and the
 * answer, if still the newest, sets the list and opens or rebuilds the box. A finished text or a
 * picked suggestion goes to the caller's callback and the field is emptied; the tags themselves
 * are built again when the caller changes the length. The box reads list, highlight and query
 * straight from the editor, so these have to be set before it is rebuilt.
 */
#include "components/controls/tag_editor/chip_input_field.h"

#include "components/controls/overlay_host/overlay_fade.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/overlay_host/popup_shadow.h"
#include "config/theme/theme_context.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zarizo {

namespace {

// One shadow serves both the painting and the geometry, so the room left around the panel matches
// what is drawn there.
const PopupShadow &chipBoxShadow() {
  static const PopupShadow shadow{QColor(0, 0, 0, 64), QPointF(0, 2), 12};
  return shadow;
}

QColor highlightColor() {
  QColor c = ThemeContext::onBackground();
  c.setAlphaF(0.12);
  return c;
}

// One suggestion row: the caller's widget on the focus colour when it is
// the highlighted one; a click picks it without taking the keyboard from
// the field.
class ChipSuggestionRow : public QWidget {
public:
  ChipSuggestionRow(QWidget *content, bool highlighted, std::function<void()> onTap, QWidget *parent)
      : QWidget(parent), highlighted_(highlighted), onTap_(std::move(onTap)) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // There is no content when the editor has no suggestionBuilder or the builder returns null.
    if (content) {
      // Under the app's style sheet a parent set again (even the same one)
      // styles the whole subtree anew.
      if (content->parentWidget() != this)
        content->setParent(this);
      // Clicks pass through the content to the row, which would otherwise miss any press that a
      // child widget handles.
      content->setAttribute(Qt::WA_TransparentForMouseEvents);
      // If a click moved the focus here, the field's FocusOut would turn the half-typed text into
      // a tag and close the box before the mouse button is released.
      content->setFocusPolicy(Qt::NoFocus);
      layout->addWidget(content);
    }
  }

protected:
  void mousePressEvent(QMouseEvent *) override {
    pressed_ = true;
    update();
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    // A press that is dragged off the row and released outside picks nothing.
    const bool inside = rect().contains(event->position().toPoint());
    pressed_ = false;
    if (inside && onTap_) {
      auto tap = onTap_; // the tap rebuilds the box, and this row with it
      tap();
      // The row may be on its way out after the tap, so none of its members are touched from here
      // on.
      return;
    }
    update();
  }
  void paintEvent(QPaintEvent *) override {
    if (!highlighted_ && !pressed_)
      return;
    QPainter p(this);
    p.fillRect(rect(), pressed_ && !highlighted_ ? highlightColor().lighter(110) : highlightColor());
  }

private:
  bool highlighted_;
  bool pressed_ = false;
  std::function<void()> onTap_;
};

} // namespace

// The suggestion box of one editor, an entry of the main overlay.
class ChipSuggestionBox : public QWidget {
public:
  explicit ChipSuggestionBox(ChipInputField *editor) : editor_(editor), fade_(this, 1) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // An empty panel from the start lets rebuild() delete the old one without a check.
    panel_ = new QWidget(this);
    panel_->setFocusPolicy(Qt::NoFocus);
  }

  // Builds the rows for the editor's current list and places the box.
  void rebuild(bool fadeIn) {
    const QList<QVariant> items = editor_->suggestions_.value_or(QList<QVariant>{});
    // A row's highlight is fixed when it is built, so every change of list or highlight makes new
    // rows. They are children of the panel and go with it at once.
    delete panel_;
    panel_ = new QWidget(this);
    panel_->setFocusPolicy(Qt::NoFocus);
    rowsHeight_ = 0;
    // With nothing to offer the box is hidden but kept, so a later list can bring it back without
    // a new entry.
    if (items.isEmpty() || !editor_->isVisible()) {
      hide();
      return;
    }
    OverlayLayer *layer = qobject_cast<OverlayLayer *>(parentWidget());
    QWidget *host = layer ? layer->host() : parentWidget();
    // The position goes from the editor up to its window and down to the host, because placement
    // is worked out in the host's coordinates; further down it is mapped once more, into the box's
    // parent.
    const QPoint editorTop =
        host->mapFrom(editor_->window(), editor_->mapTo(editor_->window(), QPoint(0, 0)));
    const ChipInputField::Options &o = editor_->options_;
    placement_ = placeChipSuggestions(editorTop.y(), editor_->height(), host->height(), 0, int(items.size()),
                                      o.yOffsetOnShowTop, o.customYOffsetOnShowBottom);
    const double limit = placement_.maxHeight;
    const int width = editor_->width();
    // The margin lies outside the painted panel and the padding inside it. With an editor 300
    // wide, side margins of 10 and side paddings of 5, the panel is 280 wide and the rows are 270.
    const int innerWidth = width - o.suggestionMargin.left() - o.suggestionMargin.right() -
                           o.suggestionPadding.left() - o.suggestionPadding.right();
    int y = o.suggestionPadding.top();
    for (int i = 0; i < items.size(); ++i) {
      const bool highlighted = i == editor_->highlight_;
      QWidget *content = o.suggestionBuilder ? o.suggestionBuilder(editor_, items[i], i, int(items.size()),
                                                                   highlighted, editor_->validationText_)
                                             : nullptr;
      QPointer<ChipInputField> editor = editor_;
      auto *row = new ChipSuggestionRow(
          content, highlighted,
          [editor, i] {
            // The row can outlast the editor, since the box is not the editor's child; the guarded
            // pointer makes a late click do nothing.
            if (editor)
              editor->selectOption(i);
          },
          panel_);
      // At least one pixel, so a row without content still has a valid height.
      const int h = std::max(row->sizeHint().height(), 1);
      // Rows beyond the room there is are not shown at all.
      if (y + h + o.suggestionPadding.bottom() > limit && i > 0) {
        delete row;
        break;
      }
      row->setGeometry(o.suggestionPadding.left(), y, innerWidth, h);
      y += h;
    }
    rowsHeight_ = y + o.suggestionPadding.bottom();
    // The widget is larger than the box by the shadow's reach on each side, as a widget can't
    // paint outside its own rectangle. panelRect() takes the same reach off again.
    const int reach = int(std::ceil(chipBoxShadow().reach()));
    const QRect box(editorTop.x(), int(editorTop.y() + editor_->height() + placement_.shift), width,
                    rowsHeight_ + o.suggestionMargin.top() + o.suggestionMargin.bottom());
    const QPoint inLayer = parentWidget()->mapFrom(host, box.topLeft());
    setGeometry(QRect(inLayer, box.size()).adjusted(-reach, -reach, reach, reach));
    panel_->setGeometry(panelRect().toRect());
    panel_->show();
    // The layer hides itself while it has nothing to show; adding the entry
    // again brings both back.
    if (layer)
      layer->addEntry(this);
    else
      show();
    // Fades in on first opening; a rebuild while typing or moving the highlight skips this, so the
    // box does not flicker.
    if (fadeIn) {
      fade_.setValue(0);
      fade_.run(1, 100, QEasingCurve::Linear);
    }
  }

  const ChipSuggestionPlacement &placement() const { return placement_; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = panelRect();
    chipBoxShadow().paint(p, panel, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(editor_->options_.suggestionsBoxBackgroundColor.value_or(ThemeContext::surface()));
    p.drawRoundedRect(panel, 6, 6);
  }

private:
  // Undoes the enlargement made in rebuild() and then removes the margin, leaving the area that is
  // painted and that holds the rows.
  QRectF panelRect() const {
    const double reach = std::ceil(chipBoxShadow().reach());
    return QRectF(rect())
        .adjusted(reach, reach, -reach, -reach)
        .marginsRemoved(editor_->options_.suggestionMargin);
  }

  ChipInputField *editor_;
  QWidget *panel_;
  int rowsHeight_ = 0;
  ChipSuggestionPlacement placement_;
  OverlayFade fade_;
};

ChipInputField::ChipInputField(Options options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)) {
  field_ = new QLineEdit(this);
  field_->setFrame(false);
  field_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  field_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  // The filter sees the field's keys and focus changes before the field does, which onKeyDown()
  // relies on.
  field_->installEventFilter(this);
  field_->setObjectName(QStringLiteral("text_field"));
  // Named for the application's sheet before it is first styled.
  field_->setProperty("zarizoRole", QStringLiteral("chipInput"));
  connect(field_, &QLineEdit::textChanged, this, [this](const QString &text) { onTextFieldChange(text); });
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  QSizePolicy policy = sizePolicy();
  // The height follows from how the tags wrap at a given width, so the size policy has to say so.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Style comes before the tags, because rebuildTags() lays everything out and the field's size
  // hint depends on its font.
  applyStyle();
  rebuildTags();
}

ChipInputField::~ChipInputField() {
  // The field is deleted later, by the QWidget base, so it is detached first. The timers are
  // cancelled because their callbacks use this object, and the box needs its own deletion because
  // it is not a child of the editor.
  field_->removeEventFilter(this);
  Clock::instance().cancelTimer(debounce_);
  Clock::instance().cancelTimer(refocus_);
  if (box_)
    box_->deleteLater();
}

void ChipInputField::applyStyle() {
  field_->setEnabled(options_.enabled);
  // A disabled editor shows its tags alone: no hint here, and transparent text below.
  field_->setPlaceholderText(options_.enabled ? options_.hintText : QString());
  if (options_.textStyle)
    field_->setFont(options_.textStyle->toFont(font()));
  QPalette pal = field_->palette();
  QColor text = options_.textStyle && options_.textStyle->color ? *options_.textStyle->color
                                                                : ThemeContext::onSurface();
  if (!options_.enabled)
    text = Qt::transparent;
  pal.setColor(QPalette::Text, text);
  pal.setColor(QPalette::Disabled, QPalette::Text, text);
  pal.setColor(QPalette::Base, Qt::transparent);
  field_->setPalette(pal);
  field_->setLayoutDirection(direction_);
}

void ChipInputField::setOptions(Options options) {
  // Both comparisons need the old options, so they are made before the new ones are moved in.
  const bool suggestionsOff = options_.enableSuggestions && !options.enableSuggestions;
  const bool lengthChanged = options.length != options_.length;
  options_ = std::move(options);
  applyStyle();
  if (suggestionsOff)
    closeSuggestionBox();
  // With the same length the existing tags stay, even if tagBuilder is a new one; only positions
  // are worked out again.
  if (lengthChanged)
    rebuildTags();
  else
    relayout();
}

void ChipInputField::setLength(int length) {
  options_.length = length;
  rebuildTags();
}

void ChipInputField::rebuildTags() {
  // Deletion is deferred because a tag's own event, such as a click on it, may have led here and
  // still be running.
  for (QWidget *tag : tags_)
    tag->deleteLater();
  tags_.clear();
  for (int i = 0; i < options_.length; ++i) {
    QWidget *tag = options_.tagBuilder ? options_.tagBuilder(i, this) : nullptr;
    // A blank widget stands in when the builder gives none, so tags_ has one entry per index up to
    // the length.
    if (!tag)
      tag = new QWidget(this);
    // A builder that made the tag here already: setting the same parent
    // again would style the tag's subtree anew under the app's style sheet.
    if (tag->parentWidget() != this)
      tag->setParent(this);
    tag->setObjectName(ChipWrapLayoutDelegate::getTagId(i));
    tag->show();
    tags_.append(tag);
  }
  updateGeometry();
  relayout();
}

// The single source of geometry for both relayout() and heightForWidth(), so the reported height
// fits the positions used. The field's margins are added to its height here and taken off again in
// relayout(): a field of 30 with 8 above and below counts as 46.
ChipWrapLayoutDelegate::Placement ChipInputField::placement(int width) const {
  const QMargins &pad = options_.padding;
  const double inner = std::max(0, width - pad.left() - pad.right());
  std::vector<QSizeF> sizes;
  sizes.reserve(tags_.size());
  for (QWidget *tag : tags_)
    sizes.emplace_back(tag->sizeHint());
  const double fieldHeight = options_.inputHeight.value_or(field_->sizeHint().height()) +
                             options_.inputMargin.top() + options_.inputMargin.bottom();
  ChipWrapLayoutDelegate delegate{options_.length, 1, 0};
  // The text field comes first among the children, but is placed last.
  return delegate.performLayout(inner, sizes, fieldHeight);
}

int ChipInputField::heightForWidth(int width) const {
  const auto p = placement(width);
  return int(std::ceil(p.parentSize.height())) + options_.padding.top() + options_.padding.bottom();
}

QSize ChipInputField::sizeHint() const {
  // The height depends on the width, so a hint needs one to start from: the current width, or 200
  // if that is smaller.
  const int w = std::max(200, width());
  return QSize(w, heightForWidth(w));
}

QSize ChipInputField::minimumSizeHint() const {
  return QSize(40, heightForWidth(std::max(40, width())));
}

void ChipInputField::relayout() {
  const auto p = placement(width());
  const QPoint origin(options_.padding.left(), options_.padding.top());
  for (int i = 0; i < tags_.size() && i < int(p.tags.size()); ++i)
    tags_[i]->setGeometry(p.tags[i].toRect().translated(origin));
  if (p.field)
    field_->setGeometry(p.field->toRect().translated(origin).marginsRemoved(options_.inputMargin));
  // A new height is announced to the parent's layout. Without such a layout the editor resizes
  // itself, which runs relayout() once more; by then the height matches and it stops there.
  const int h = heightForWidth(width());
  if (h != height()) {
    updateGeometry();
    if (!parentWidget() || !parentWidget()->layout())
      resize(width(), h);
  }
  // The box is placed from the editor's position in the window, so it waits for the event loop,
  // when the layout pass under way has finished.
  if (box_ && box_->isVisible())
    QTimer::singleShot(0, this, [this] { refreshBox(); });
}

void ChipInputField::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  relayout();
}

void ChipInputField::moveEvent(QMoveEvent *event) {
  QWidget::moveEvent(event);
  if (box_ && box_->isVisible())
    QTimer::singleShot(0, this, [this] { refreshBox(); });
}

void ChipInputField::paintEvent(QPaintEvent *) {
  // The tag area is transparent; nothing to paint beyond the children.
}

// True also while the box is hidden for lack of rows; suggestionBox() is the stricter test. The
// guarded pointer turns null if the box is destroyed elsewhere.
bool ChipInputField::isOpen() const {
  return boxOpen_ && box_;
}

QWidget *ChipInputField::suggestionBox() const {
  return isOpen() && box_->isVisible() ? box_.data() : nullptr;
}

void ChipInputField::closeSuggestionBox() {
  suggestions_.reset();
  highlight_ = 0;
  validationText_.reset();
  boxOpen_ = false;
  if (box_) {
    box_->hide();
    // A click on a row reaches this through selectOption() while that row's event handler is still
    // running, so the box can't be deleted on the spot. Dropping the pointer makes the next
    // openBox() create a new one.
    box_->deleteLater();
    box_ = nullptr;
  }
}

void ChipInputField::resetTextField() {
  // Cleared through the change handler, so the search follows the empty
  // text rather than the text that just became a tag.
  field_->clear();
  previousText_.clear();
  highlight_ = 0;
  validationText_.reset();
}

void ChipInputField::onTextFieldChange(const QString &text) {
  if (text != previousText_) {
    Clock::instance().cancelTimer(debounce_);
    // Each change replaces the waiting search: "a", "an" and "ann" typed within 300 ms of each
    // other lead to one search, for "ann".
    debounce_ = Clock::instance().startTimer(debounceMs, this, [this, text] {
      debounce_ = 0;
      onSearchChanged(text);
    });
  }
  const qsizetype previousLength = previousText_.size();
  previousText_ = text;
  update();
  if (text.isEmpty() || options_.delimiters.isEmpty())
    return;
  // A delimiter typed into an empty field is wiped and makes no tag.
  if (options_.delimiters.contains(text)) {
    resetTextField();
    return;
  }
  // Only growing text can end a tag. Deleting the last letter of "a,b" leaves "a,", but that is
  // shorter than before and stays as it is.
  if (text.size() > previousLength) {
    for (const QString &delimiter : options_.delimiters) {
      if (!delimiter.isEmpty() && text.endsWith(delimiter)) {
        const QString before = text.left(text.size() - delimiter.size());
        if (!before.isEmpty() && (!options_.endsAtDelimiter || options_.endsAtDelimiter(before))) {
          onTagChanged(before);
          field_->setFocus(Qt::OtherFocusReason);
          return;
        }
        // The first delimiter that matches decides; after a refusal the others are not tried.
        break;
      }
    }
  }
  const Qt::LayoutDirection direction = TextDirectionProbe::getDirectionByEndsText(text);
  if (direction != direction_) {
    direction_ = direction;
    field_->setLayoutDirection(direction_);
  }
}

void ChipInputField::commitText() {
  onTagChanged(field_->text());
}

// The common way in for delimiter, commitText(), Enter without a suggestion, and loss of focus.
// Empty text is ignored, so leaving an empty field adds nothing. The callback gets the text before
// the field is cleared.
void ChipInputField::onTagChanged(const QString &text) {
  if (text.isEmpty())
    return;
  if (options_.onTagChanged)
    options_.onTagChanged(text);
  resetTextField();
}

namespace {
// All arguments are taken by value, because they must live in the coroutine across the wait, while
// setOptions() may replace the caller's function. An error thrown by find itself, before any
// waiting, is caught as well.
QCoro::Task<void> runChipSearch(QPointer<ChipInputField> self, ChipInputField::FindSuggestions find,
                                QString text, std::function<void(QList<QVariant>)> done) {
  QList<QVariant> result;
  try {
    auto task = find(text);
    result = co_await std::move(task);
  } catch (...) {
    result.clear(); // a failed search offers nothing
  }
  if (self)
    done(std::move(result));
}
} // namespace

void ChipInputField::onSearchChanged(const QString &text) {
  // Numbers the search so that late answers can be told apart: if search 5 has started when the
  // answer to search 4 arrives, 4 is no longer the newest and is dropped.
  const quint64 id = ++searchId_;
  if (!options_.findSuggestions) {
    acceptSearch(id, text, {});
    return;
  }
  QPointer<ChipInputField> self(this);
  runChipSearch(self, options_.findSuggestions, text, [self, id, text](QList<QVariant> result) {
    if (self)
      self->acceptSearch(id, text, std::move(result));
  });
}

void ChipInputField::acceptSearch(quint64 id, QString text, QList<QVariant> result) {
  // An answer to a search that a newer one has overtaken is dropped whole:
  // it must not replace the newer list nor reset the highlight under it.
  if (id != searchId_)
    return;
  suggestions_ = std::move(result);
  highlight_ = 0;
  validationText_ = text;
  openBox();
}

void ChipInputField::openBox() {
  if (!options_.enableSuggestions)
    return;
  boxOpen_ = true;
  if (!box_) {
    OverlayLayer *layer = OverlayLayer::of(ThemeContext::context(window()));
    if (!layer)
      return;
    auto *box = new ChipSuggestionBox(this);
    box_ = box;
    // A new box has no parent, and rebuild() finds the layer and the host through its parent, so
    // the entry is added first.
    layer->addEntry(box);
    box->rebuild(true);
    return;
  }
  refreshBox();
}

void ChipInputField::refreshBox() {
  if (box_ && boxOpen_)
    box_->rebuild(false);
}

void ChipInputField::updateHighlight(int index) {
  const int n = suggestions_ ? int(suggestions_->size()) : 0;
  // Wraps at both ends, and the second modulo handles the negative remainder of C++. With three
  // rows, index 3 gives 0, and -1 gives -1 + 3 = 2. Without suggestions the highlight stays 0.
  highlight_ = n > 0 ? ((index % n) + n) % n : 0;
  refreshBox();
}

void ChipInputField::selectOption(int index) {
  if (suggestions_ && index >= 0 && index < suggestions_->size()) {
    // Copied, because the callback may change or close the list it came from.
    const QVariant chosen = (*suggestions_)[index];
    if (options_.onSelectOptionAction)
      options_.onSelectOptionAction(chosen);
    resetTextField();
    closeSuggestionBox();
    field_->setFocus(Qt::OtherFocusReason);
    return;
  }
  // No suggestion at this index, so the typed text itself becomes the tag.
  onTagChanged(field_->text());
  field_->setFocus(Qt::OtherFocusReason);
}

// Runs before the field handles the key; true swallows it, false lets it go on to the field.
bool ChipInputField::onKeyDown(int key) {
  switch (key) {
  case Qt::Key_Backspace:
    // The text is still as it was before the press, so the Backspace that removes the last letter
    // leaves the tags alone and the next one asks for a tag to be deleted.
    if (field_->text().isEmpty() && options_.length > 0 && options_.onDeleteTagAction)
      options_.onDeleteTagAction();
    return false;
  case Qt::Key_Down:
    updateHighlight(highlight_ + 1);
    return false;
  case Qt::Key_Up:
    updateHighlight(highlight_ - 1);
    return false;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    selectOption(highlight_);
    // Taken here so a dialog's default button does not fire on the same press.
    return true;
  case Qt::Key_Escape:
    if (!field_->text().trimmed().isEmpty()) {
      field_->clear();
      // Escape also travels on, so the focus is put back a little later; a repeated press restarts
      // the wait.
      Clock::instance().cancelTimer(refocus_);
      refocus_ = Clock::instance().startTimer(500, this, [this] {
        refocus_ = 0;
        field_->setFocus(Qt::OtherFocusReason);
      });
    } else {
      field_->clearFocus();
    }
    return false;
  default:
    return false;
  }
}

void ChipInputField::onFocusChanged(bool focused) {
  if (focused) {
    openBox();
    return;
  }
  // Leaving the field commits what was typed. Unlike closeSuggestionBox(), this keeps
  // suggestions_, so a returning focus can show the list again.
  onTagChanged(field_->text());
  boxOpen_ = false;
  if (box_) {
    box_->hide();
    box_->deleteLater();
    box_ = nullptr;
  }
}

bool ChipInputField::eventFilter(QObject *watched, QEvent *event) {
  if (watched == field_) {
    switch (event->type()) {
    case QEvent::KeyPress:
      return onKeyDown(static_cast<QKeyEvent *>(event)->key());
    case QEvent::FocusIn:
      onFocusChanged(true);
      break;
    case QEvent::FocusOut: {
      const auto reason = static_cast<QFocusEvent *>(event)->reason();
      // Another window taking the keyboard, or the field's own context
      // menu, is not the user leaving the field.
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        onFocusChanged(false);
      break;
    }
    default:
      break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace zarizo

#include "moc_chip_input_field.cpp"
