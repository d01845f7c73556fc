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

// A column's place for one of its two labels: the sizes the label's own
// layout item would give it.
class LabelPart : public QLayoutItem {
public:
  LabelPart(QSize hint, QSize minimum, std::function<int(int)> heightForWidth)
      : hint_(hint.expandedTo(minimum)), minimum_(minimum), heightForWidth_(std::move(heightForWidth)) {}
  QSize sizeHint() const override { return hint_; }
  QSize minimumSize() const override { return minimum_; }
  QSize maximumSize() const override { return QSize(QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX); }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool isEmpty() const override { return false; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return heightForWidth_(width); }
  void setGeometry(const QRect &rect) override { rect_ = rect; }
  QRect geometry() const override { return rect_; }

private:
  QSize hint_;
  QSize minimum_;
  std::function<int(int)> heightForWidth_;
  QRect rect_;
};

constexpr int kNoteSpacing = 2;

const QLabel *noteMeasure(const QString &note, const TextStyle &style, const QColor &color) {
  // Never shown and never destroyed: it only measures, as the note's own
  // label did, with the sizes every label of its text keeps.
  static auto &kept = *new QHash<QPair<QString, QFont>, QLabel *>();
  const QFont font = style.toFont();
  QLabel *&label = kept[qMakePair(note, font)];
  if (!label) {
    label = new WrappedLabel(note);
    setTextLook(label, style, color);
    label->setWordWrap(true);
  }
  return label;
}

} // namespace

NotedLabel::NotedLabel(const QString &text, const TextStyle &style, const QColor &color, QWidget *parent)
    : WrappedLabel(text) {
  setTextLook(this, style, color);
  if (parent)
    setParent(parent);
}

void NotedLabel::setNote(const QString &note, const TextStyle &style, const QColor &color) {
  note_ = note;
  noteColor_ = color;
  noteLabel_ = note.isEmpty() ? nullptr : noteMeasure(note, style, color);
  // Read by a screen reader as the note's own label was.
  setAccessibleDescription(note);
  updateGeometry();
  update();
}

int NotedLabel::heightForWidth(int width) const {
  const int own = WrappedLabel::heightForWidth(width);
  return noteLabel_ ? own + kNoteSpacing + noteLabel_->heightForWidth(width) : own;
}

QSize NotedLabel::sizeHint() const {
  const QSize own = WrappedLabel::sizeHint().expandedTo(WrappedLabel::minimumSizeHint());
  if (!noteLabel_)
    return WrappedLabel::sizeHint();
  const QSize note = noteLabel_->sizeHint().expandedTo(noteLabel_->minimumSizeHint());
  return {std::max(own.width(), note.width()), own.height() + kNoteSpacing + note.height()};
}

QSize NotedLabel::minimumSizeHint() const {
  const QSize own = WrappedLabel::minimumSizeHint();
  if (!noteLabel_)
    return own;
  const QSize note = noteLabel_->minimumSizeHint();
  return {std::max(own.width(), note.width()), own.height() + kNoteSpacing + note.height()};
}

std::pair<QRect, QRect> NotedLabel::parts(const QRect &rect) const {
  QVBoxLayout column;
  column.setContentsMargins(0, 0, 0, 0);
  column.setSpacing(kNoteSpacing);
  auto *own = new LabelPart(WrappedLabel::sizeHint(), WrappedLabel::minimumSizeHint(),
                            [this](int w) { return WrappedLabel::heightForWidth(w); });
  const QLabel *note = noteLabel_;
  auto *below = new LabelPart(note->sizeHint(), note->minimumSizeHint(),
                              [note](int w) { return note->heightForWidth(w); });
  column.addItem(own);
  column.addItem(below);
  column.setGeometry(rect);
  return {own->geometry(), below->geometry()};
}

void NotedLabel::paintEvent(QPaintEvent *event) {
  if (!noteLabel_) {
    WrappedLabel::paintEvent(event);
    return;
  }
  const auto [own, below] = parts(rect());
  QPainter p(this);
  QStyleOption opt;
  opt.initFrom(this);
  // Each text as its label draws it: left to right, wrapped, its tabs
  // expanded, centred down its part.
  const int flags = int(QStyle::visualAlignment(Qt::LeftToRight, alignment())) | Qt::TextForceLeftToRight |
                    Qt::TextExpandTabs | Qt::TextWordWrap;
  if (!drawKeptText(p, own, flags, opt.palette))
    style()->drawItemText(&p, own, flags, opt.palette, isEnabled(), text(), foregroundRole());
  p.setFont(noteLabel_->font());
  if (!drawTextLines(p, below, flags, note_, noteColor_)) {
    QPalette notePalette = opt.palette;
    notePalette.setColor(QPalette::WindowText, noteColor_);
    style()->drawItemText(&p, below, flags, notePalette, true, note_, QPalette::WindowText);
  }
}

namespace SettingsUi {

QString noteOf(const QWidget *label) {
  const auto *noted = dynamic_cast<const NotedLabel *>(label);
  return noted ? noted->note() : QString();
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
  auto *w = new QWidget(parent);
  w->setObjectName(objectName);
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 4, 0, 4);
  auto *l = new NotedLabel(text, ThemeContext::bodyMedium(), ThemeContext::onBackground(), w);
  l->setWordWrap(true);
  h->addWidget(l, 1);
  if (control)
    h->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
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
