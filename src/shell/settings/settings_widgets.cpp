#include "shell/settings/settings_widgets.h"

#include "components/controls/button/focus_ring_painter.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/keyboard/focus_ring.h"
#include "components/controls/master_detail/detail_page.h"
#include "components/controls/rounded_fill/rounded_fill.h"
#include "components/controls/wrapped_label/wrapped_label.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "features/common/popups/popup_menu.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStyleOption>
#include <QVBoxLayout>

namespace zarizo {
namespace {

void setTextLook(QLabel *l, const TextStyle &style, const QColor &color) {
  // These labels show account, calendar and label names that come from the
  // providers: a name is text, never markup. The one note that carries a
  // link switches to rich text itself.
  l->setTextFormat(Qt::PlainText);
  l->setFont(style.toFont());
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
}

} // namespace

SettingsPage::SettingsPage(const QString &title, SettingsPageContext context, QWidget *parent)
    : QWidget(parent), context_(std::move(context)) {
  // Beside the list the scroll view is made in the page: moved there later,
  // its scroll bars and viewport would each be styled for the page again.
  scroll_ = new QScrollArea(context_.isSinglePane ? nullptr : this);
  scroll_->setObjectName(QStringLiteral("settingsPageScroll"));
  // The page's controls take the keys (Tab brings each into view); the
  // view around them, which would show no ring, is no stop of its own.
  scroll_->setFocusPolicy(Qt::NoFocus);
  // A thin thumb, as the other scrolling panes have, from the app's sheet:
  // a bar named before anything styles it, since the view's own bar has
  // been measured under the style's rules for a bar without the name.
  auto *bar = new QScrollBar(Qt::Vertical);
  bar->setObjectName(QStringLiteral("thinScrollBar"));
  scroll_->setVerticalScrollBar(bar);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *content = new QWidget;
  content->setAutoFillBackground(false);
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(20, 12, 20, 0);
  column_->setSpacing(6);
  scroll_->setWidget(content);
  scroll_->viewport()->setAutoFillBackground(false);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (context_.isSinglePane) {
    // Alone in the window: the details page's header with its title and
    // back button.
    DetailPageOptions o;
    o.title = title;
    o.appbarColor = &ThemeContext::outline;
    o.bodyColor = &ThemeContext::surface;
    o.child = scroll_;
    layout->addWidget(new DetailPage(std::move(o), this));
  } else {
    // Beside the list there is no header: the page is the details body
    // itself, two levels fewer above every row, each walked again when a
    // row's style is looked up.
    setAutoFillBackground(true);
    layout->addWidget(scroll_);
  }
  applyColors();
  ThemeContext::onChanged(this, [this] { applyColors(); });

  // The outer scroll bar follows the page, as long as it is in a view.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    QScrollBar *outer = context_.scrollController;
    if (outer && outer != scroll_->verticalScrollBar() && outer->parentWidget())
      outer->setValue(value);
  });
}

void SettingsPage::applyColors() {
  if (!scroll_)
    return;
  // The strip the thin scroll bar leaves shows the scroll view's own colour.
  QPalette pal = scroll_->palette();
  pal.setColor(QPalette::Window, ThemeContext::surface());
  scroll_->setPalette(pal);
  if (!context_.isSinglePane) {
    QPalette body = palette();
    body.setColor(QPalette::Window, ThemeContext::surface());
    setPalette(body);
  }
}

SettingsPage::~SettingsPage() {
  // Our own scrolling goes first; the outer bar is never ours to delete.
  delete scroll_;
  scroll_ = nullptr;
  if (context_.onDispose)
    context_.onDispose();
}

QScrollBar *SettingsPage::ownScrollBar() const {
  return scroll_ ? scroll_->verticalScrollBar() : nullptr;
}

void SettingsPage::finishColumn() {
  column_->addSpacing(64);
  column_->addStretch(1);
}

namespace {

constexpr int kNoteSpacing = 2;

const QLabel *keptMeasure(const QString &text, const TextStyle &style, bool wordWrap) {
  // Never shown and never destroyed: it only measures, as a label of the
  // text in a row did, with the sizes every label of its text keeps.
  static auto &wrapped = *new QHash<QPair<QString, QFont>, QLabel *>();
  static auto &lines = *new QHash<QPair<QString, QFont>, QLabel *>();
  const QFont font = style.toFont();
  QLabel *&label = (wordWrap ? wrapped : lines)[qMakePair(text, font)];
  if (!label) {
    label = new WrappedLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wordWrap);
  }
  return label;
}

} // namespace

// A text the row draws in its layout's place for it: the sizes a label of
// the text had there from its own layout item.
class SettingsRow::Text : public QLayoutItem {
public:
  Text(const QString &text, const TextStyle &style, const QColor &color, SettingsRow::Fit fit)
      : text_(text), color_(color), fit_(fit), label_(keptMeasure(text, style, fit == Fit::wrap)) {}

  const QString &text() const { return text_; }

  QSize sizeHint() const override {
    QSize hint = label_->sizeHint().expandedTo(label_->minimumSizeHint());
    if (fit_ == Fit::cut)
      hint.setWidth(0);
    return hint;
  }
  QSize minimumSize() const override {
    QSize minimum = label_->minimumSizeHint();
    if (fit_ == Fit::cut)
      minimum.setWidth(0);
    return minimum;
  }
  QSize maximumSize() const override { return QSize(QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX); }
  Qt::Orientations expandingDirections() const override { return {}; }
  QSizePolicy::ControlTypes controlTypes() const override { return QSizePolicy::Label; }
  bool isEmpty() const override { return false; }
  bool hasHeightForWidth() const override { return fit_ == Fit::wrap; }
  int heightForWidth(int width) const override {
    return fit_ == Fit::wrap ? label_->heightForWidth(width) : -1;
  }
  void setGeometry(const QRect &rect) override { rect_ = rect; }
  QRect geometry() const override { return rect_; }

  // As the label drew its text: left to right, its tabs expanded, centred
  // down its place, wrapped where it wrapped.
  void draw(QPainter &p, const QWidget *row) const {
    p.setFont(label_->font());
    const int wrap = fit_ == Fit::wrap ? int(Qt::TextWordWrap) : 0;
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight | Qt::TextExpandTabs | wrap;
    // A text it would not draw from its kept lines (right to left, with
    // tabs, disabled) is drawn through the style, as it drew it.
    if (!text_.isRightToLeft() && row->isEnabled() &&
        WrappedLabel::drawTextLines(p, rect_, flags, text_, color_))
      return;
    const Qt::LayoutDirection direction = text_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int own = int(QStyle::visualAlignment(direction, Qt::AlignLeft | Qt::AlignVCenter)) |
                    Qt::TextExpandTabs | wrap |
                    (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    QPalette palette = row->palette();
    palette.setColor(QPalette::WindowText, color_);
    row->style()->drawItemText(&p, rect_, own, palette, row->isEnabled(), text_, QPalette::WindowText);
  }

private:
  QString text_;
  QColor color_;
  SettingsRow::Fit fit_;
  const QLabel *label_;
  QRect rect_;
};

SettingsRow::SettingsRow(QWidget *parent) : QWidget(parent) {}

SettingsRow::SettingsRow(const QString &label, const TextStyle &style, const QColor &color, QWidget *control,
                         QWidget *parent)
    : QWidget(parent) {
  auto *line = new QHBoxLayout(this);
  line->setContentsMargins(0, 4, 0, 4);
  line->addItem(text(label, style, color, Fit::wrap));
  line->setStretch(0, 1);
  if (control)
    line->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
}

QLayoutItem *SettingsRow::text(const QString &text, const TextStyle &style, const QColor &color, Fit fit) {
  auto *item = new Text(text, style, color, fit);
  texts_.push_back(item);
  // Read by a screen reader as the labels were: the first as the row's
  // name, the line under it as its description.
  if (texts_.size() == 1)
    setAccessibleName(text);
  else if (texts_.size() == 2)
    setAccessibleDescription(text);
  return item;
}

QString SettingsRow::label() const {
  return texts_.empty() ? QString() : texts_.front()->text();
}

bool SettingsRow::setNote(const QString &note, const TextStyle &style, const QColor &color) {
  auto *line = qobject_cast<QBoxLayout *>(layout());
  const int at = line && texts_.size() == 1 ? line->indexOf(texts_.front()) : -1;
  if (at < 0 || note.isEmpty())
    return false;
  note_ = note;
  // The label and the note in a column, 2 apart, where the label was.
  Text *own = texts_.front();
  const int stretch = line->stretch(at);
  line->removeItem(own);
  auto *column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kNoteSpacing);
  column->addItem(own);
  column->addItem(text(note, style, color, Fit::wrap));
  line->insertLayout(at, column, stretch);
  update();
  return true;
}

void SettingsRow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  for (const Text *t : texts_)
    t->draw(p, this);
}

namespace SettingsUi {

QString rowLabel(const QWidget *row) {
  const auto *r = dynamic_cast<const SettingsRow *>(row);
  return r ? r->label() : QString();
}

QString noteOf(const QWidget *row) {
  const auto *r = dynamic_cast<const SettingsRow *>(row);
  return r ? r->note() : QString();
}

QLabel *label(const QString &text, const TextStyle &style, const QColor &color, QWidget *parent) {
  // Made alone and then put in its parent: a label is styled once as it is
  // made (its frame asks the style for its margins), and made in its
  // parent, that styling walks every widget above it first.
  auto *l = new WrappedLabel(text);
  setTextLook(l, style, color);
  if (parent)
    l->setParent(parent);
  return l;
}

QWidget *sectionHeader(const QString &text, QWidget *parent) {
  TextStyle style = ThemeContext::titleSmall();
  style.fontWeight = 700;
  auto *l = label(text, style, ThemeContext::onBackground(), parent);
  l->setObjectName(QStringLiteral("sectionHeader"));
  l->setContentsMargins(0, 14, 0, 4);
  return l;
}

QWidget *row(const QString &text, QWidget *control, QWidget *parent, const QString &objectName) {
  auto *w = new SettingsRow(text, ThemeContext::bodyMedium(), ThemeContext::onBackground(), control, parent);
  w->setObjectName(objectName);
  return w;
}

PopupMenu *dropDown(const QString &title, std::function<QWidget *()> popup, QWidget *parent,
                    const QString &objectName, std::optional<QColor> swatch, double popupWidth,
                    std::optional<double> popupHeight) {
  ZarizoButtonStyle style;
  style.width = 180;
  style.height = 32;
  style.padding = EdgeInsets::symmetric(10, 0);
  style.borderRadius = CornerRadii::circular(6);
  style.border = BorderSide{ThemeContext::outline(), 1};
  style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
  PopupMenuOptions o;
  o.popup = std::move(popup);
  o.width = popupWidth;
  o.height = popupHeight;
  o.borderRadius = 6;
  auto *menu = new PopupMenu(nullptr, PopupMenuLocation::bottom, style, MenuOpenTrigger::tap, o, parent);
  menu->setObjectName(objectName);
  // The face is drawn by the button: a row of the swatch, the title (at
  // most 124 or 140 wide) and the mark, 6 apart.
  std::optional<LabelMark> leading;
  if (swatch)
    leading = LabelMark{std::nullopt, *swatch, 14, 6};
  const LabelMark mark{ControlIcon::glyph(59682), &ThemeContext::outlineVariant, zoomedPx(16), 6};
  menu->setLabel(title, ThemeContext::bodyMedium(), &ThemeContext::onBackground, leading, mark,
                 swatch ? 124 : 140);
  // Tab reaches it and Space or Return opens its list; a click leaves the
  // keyboard where it was.
  menu->setFocusPolicy(Qt::TabFocus);
  return menu;
}

QWidget *infoBox(const QString &text, QWidget *parent) {
  // Painted, not styled: a style sheet of its own would have every label in
  // the box styled anew under it.
  auto *box = new RoundedFill(
      ThemeContext::outline(), [] { return qreal(6); }, parent);
  box->setObjectName(QStringLiteral("infoBox"));
  auto *h = new QHBoxLayout(box);
  h->setContentsMargins(12, 8, 12, 8);
  auto *l = label(text, ThemeContext::bodyMedium(), ThemeContext::onBackground(), box);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  h->addWidget(l, 1);
  return box;
}

void showBody(QWidget *body) {
  // A widget shown under a hidden parent is still polished and laid out, at
  // the size the parent has before its layout places it: work the parent's
  // showing does again. Not hidden explicitly, the body shows with it.
  if (QWidget *parent = body->parentWidget(); !parent || parent->isVisible())
    body->show();
}

} // namespace SettingsUi

SettingsUi::KeysKept::KeysKept(QWidget *page) : page_(page) {
  QWidget *focused = QApplication::focusWidget();
  if (!page || !focused || !page->isAncestorOf(focused) || focused->objectName().isEmpty())
    return;
  name_ = focused->objectName();
  focused->clearFocus();
}

SettingsUi::KeysKept::~KeysKept() {
  if (!page_ || name_.isEmpty() || QApplication::focusWidget())
    return;
  for (QWidget *again : page_->findChildren<QWidget *>(name_))
    if (again->focusPolicy() != Qt::NoFocus && again->isEnabled() && !again->isHidden()) {
      again->setFocus(Qt::OtherFocusReason);
      return;
    }
}

SettingsSwitch::SettingsSwitch(bool on, QWidget *parent) : QAbstractButton(parent) {
  setCheckable(true);
  setChecked(on);
  setCursor(Qt::PointingHandCursor);
  FocusRing::install();
  setFixedSize(sizeHint());
}

void SettingsSwitch::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The switch keeps its size in the row: the ring takes the track's edge.
  const int room = FocusRing::paint(p, this, rect(), CornerRadii::circular(height() / 2.0)) ? 3 : 1;
  // Off limits (signed out): drawn faded, as a disabled button is.
  if (!isEnabled())
    p.setOpacity(0.5);
  const QRectF track = QRectF(rect()).adjusted(room, room, -room, -room);
  p.setPen(Qt::NoPen);
  p.setBrush(isChecked() ? ThemeContext::primary() : ThemeContext::outlineVariant().lighter(150));
  if (!isChecked()) {
    QColor off = ThemeContext::outlineVariant();
    off.setAlphaF(0.35);
    p.setBrush(off);
  }
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const double d = track.height() - 4;
  const double x = isChecked() ? track.right() - 2 - d : track.left() + 2;
  p.setBrush(isChecked() ? ThemeContext::onPrimary() : ThemeContext::surface());
  p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

} // namespace zarizo

#include "moc_settings_widgets.cpp"
