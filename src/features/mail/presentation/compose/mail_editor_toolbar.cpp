/*
 * Builds the mail compose toolbar and the popup menus it opens, and turns taps into commands for
 * the editor controller. Buttons are made by helpers that register them and their icons by name;
 * refreshToggles later finds the icons under those names to recolour them. State moves two ways: a
 * tap sends a command and flips the local flag at once, while format reports from the page reach
 * updateToolbar and overwrite the flags and colours. One menu is open at a time, through showMenu
 * and hideMenu, and its callbacks hold guarded pointers because the menu is owned by the window,
 * not the toolbar.
 */
#include "features/mail/presentation/compose/mail_editor_toolbar.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/icon_font.h"
#include "components/controls/rounded_fill/rounded_fill.h"
#include "components/controls/wrap_layout/wrap_layout.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "features/mail/presentation/compose/mail_color_picker.h"
#include "features/mail/presentation/compose/mail_compose_rules.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"

#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace zarizo {
namespace {

// A glyph of the installed material icon font by its own code point; the
// fallback text stands in on a machine without the font.
ControlIcon materialIcon(char32_t material, QString fallback) {
  // The painter lambda runs at each paint, so glyph and fallback are captured by value. The font
  // family is looked up there too, which lets one icon switch between glyph and fallback text.
  return {std::nullopt, [material, fallback](QPainter &p, const QRectF &r, const QColor &c) {
            QFont font;
            QString text = fallback;
            if (const std::optional<QString> family = iconFontFamily()) {
              font = QFont(*family);
              // The code point goes through UCS-4 so that Qt builds the string properly even for a
              // value that would not fit one UTF-16 unit.
              text = QString::fromUcs4(&material, 1);
              font.setPixelSize(std::max(1, int(r.height())));
            } else {
              font.setBold(true);
              font.setPixelSize(std::max(1, int(r.height() * 0.7)));
            }
            p.setFont(font);
            p.setPen(c);
            p.drawText(r, Qt::AlignCenter, text);
          }};
}

// These three tables and alignFlags_ share one index: 0 left, 1 centre, 2 right, 3 justify. A
// change of order in one must be made in the others, in the loops that stop before 3, and in the
// order table of openAlignment.
const char32_t kAlignGlyph[4] = {0xe236, 0xe234, 0xe237, 0xe235}; // left, centre, right, justify
const char *const kAlignCommand[4] = {"justifyLeft", "justifyCenter", "justifyRight", "justifyFull"};
const char *const kAlignFallback[4] = {"⇤", "↔", "⇥", "≡"};

// The open menu: a popup window of its own (the editor's web view is a
// native window that no sibling widget can cover), closed by a click
// beside it or Escape. The panel is placed in window coordinates first.
class MenuLayer : public QWidget {
public:
  explicit MenuLayer(QWidget *window)
      : QWidget(window, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), window_(window) {
    setObjectName(QStringLiteral("editorMenuLayer"));
    // Covers the popup closing by itself, on Escape or an outside click. hideMenu only hides the
    // layer, which does not count as a close, so it schedules the deletion on its own.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
  }
  // Fits the popup around its panel, kept where the panel was placed.
  void wrap(QWidget *panel, const QColor &fill) {
    // The geometry must be read before the panel is moved to the layer's origin, since it is the
    // sole record of where the menu belongs. A panel at (16, 200) sized 200 by 156 gives a layer
    // of that size, placed at the global position of window point (16, 200).
    const QRect inWindow = panel->geometry();
    panel->move(0, 0);
    setFixedSize(inWindow.size());
    move(window_->mapToGlobal(inWindow.topLeft()));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, fill);
    setPalette(pal);
    setAutoFillBackground(true);
  }

private:
  QWidget *window_;
};

// Reads "rgb(r, g, b)", "rgba(r, g, b, a)" or a hexadecimal number; a fully
// transparent colour is no colour.
std::optional<QColor> reportedColor(const QJsonValue &value, bool hexFirst) {
  const QString text = value.toString().trimmed();
  if (text.isEmpty())
    return std::nullopt;
  static const QRegularExpression rgb(
      QStringLiteral("^rgba?\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*(?:,\\s*([0-9.]+)\\s*)?\\)$"));
  if (const QRegularExpressionMatch m = rgb.match(text); m.hasMatch()) {
    // Group 4 is the optional alpha. Only an alpha of exactly zero means no colour; any other
    // value is dropped, so "rgba(255, 0, 0, 0.5)" gives opaque red.
    if (m.capturedLength(4) > 0 && m.captured(4).toDouble() == 0)
      return std::nullopt;
    // The remainder keeps each channel in the 0 to 255 range QColor accepts; 300 would become 44.
    return QColor(m.captured(1).toInt() % 256, m.captured(2).toInt() % 256, m.captured(3).toInt() % 256);
  }
  // Despite the flag's name the rgb() form has already been tried; the flag merely allows a
  // hexadecimal reading as a second attempt. Without it, text in another form yields no colour.
  if (hexFirst) {
    QString hex = text;
    if (hex.startsWith(QLatin1Char('#')))
      hex.remove(0, 1);
    bool ok = false;
    // Text that is not a whole hexadecimal number leaves ok false and falls through to no colour.
    // The mask below keeps the low 24 bits and forces full opacity.
    const uint v = hex.toUInt(&ok, 16);
    if (ok)
      return QColor::fromRgb(QRgb(0xFF000000u | (v & 0xFFFFFFu)));
  }
  return std::nullopt;
}

// Gives six upper-case digits with no leading "#", dropping alpha and padding with zeros: rgb(0,
// 128, 255) becomes "0080FF".
QString hexArgument(const QColor &c) {
  return QStringLiteral("%1").arg(c.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

ZarizoButtonStyle squareStyle() {
  ZarizoButtonStyle style;
  style.width = 32;
  style.height = 32;
  style.borderRadius = CornerRadii::circular(6);
  return style;
}

} // namespace

MailEditorMenuWidget::MailEditorMenuWidget(
    std::function<ZarizoButton *(MailEditorMenuWidget *)> buttonBuilder, QWidget *parent)
    : QWidget(parent) {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The builder runs inside this constructor and receives the half-built holder, so it can parent
  // the button to it. It must return a button, as the result goes straight into the layout.
  button_ = buttonBuilder(this);
  layout->addWidget(button_);
}

RichMailToolbar::Pickers &RichMailToolbar::pickers() {
  // One function-local instance serves all toolbars, and it is handed out by reference, so
  // replacing a picker here changes it for each of them. An empty function is allowed: the callers
  // treat it as a cancelled choice.
  static Pickers p{
      [](QWidget *parent) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Insert image"), QString(),
                                            QStringLiteral("Images (*.png *.jpg *.jpeg *.gif "
                                                           "*.webp *.bmp *.svg)"));
      },
      [](QWidget *parent) { return QFileDialog::getOpenFileNames(parent, QStringLiteral("Attach files")); }};
  return p;
}

QList<MenuItem> RichMailToolbar::fontSizeItems(std::function<void(const QString &)> run) {
  struct Size {
    const char *title;
    double preview, line;
    int applied;
  };
  // The preview size and line height style the menu row, while the last number is what the editor
  // is told to apply. "Huge" is drawn at 24 in the menu but sets 32 in the text.
  static const Size sizes[] = {
      {"Small", 10, 1.6, 10}, {"Normal", 12, 1.5, 13}, {"Large", 16, 1.625, 18}, {"Huge", 24, 1.5, 32}};
  QList<MenuItem> items;
  for (const Size &s : sizes) {
    TextStyle style = ThemeContext::bodyLarge();
    style.fontSize = s.preview;
    style.height = s.line;
    style.color = ThemeContext::onSurface();
    // The script addresses the editor element by its fixed id, so the page must contain
    // "#summernote-2" for the size to take effect.
    const QString script = QStringLiteral("$('#summernote-2').summernote('fontSize', %1);").arg(s.applied);
    items << MenuItem{QString::fromLatin1(s.title), style, ControlIcon{}, [run, script] { run(script); }};
  }
  return items;
}

// Keeps a menu inside the window horizontally, with a 16 margin once it has to be moved. With a
// window of 800 and a menu of 200, x = 700 would end at 900 and becomes 584, while x = 600 ends
// exactly at 800 and stays.
double RichMailToolbar::menuLeft(double x, double menuWidth, double windowWidth) {
  if (x < 0)
    return 16;
  if (x + menuWidth > windowWidth)
    return windowWidth - 16 - menuWidth;
  return x;
}

RichMailToolbar::RichMailToolbar(RichMailEditorController *controller, RichMailToolbarSettings settings,
                                 Options options, QWidget *parent)
    : QWidget(parent), controller_(controller), settings_(settings) {
  setObjectName(QStringLiteral("mailEditorToolbar"));
  setFocusPolicy(Qt::NoFocus);
  // Without a controller the command does nothing, yet the toggle handlers below still flip their
  // flags.
  const auto command = [this](const QString &name, std::optional<QString> argument = std::nullopt) {
    if (controller_)
      controller_->execCommand(name, argument);
  };
  // The order in which widgets are appended is their order on screen. They start as children of
  // the toolbar and are handed to the row or grid container further down.
  QList<QWidget *> children;
  children << menuButton(QStringLiteral("fontSize"), 0xe245, QStringLiteral("T"), true,
                         [this](QWidget *anchor) {
                           // The menu can outlive the toolbar, so its items hold a guarded
                           // pointer. The toolbar's own buttons may capture this directly, being
                           // destroyed along with it.
                           QPointer<RichMailToolbar> self(this);
                           showMenu({}, 178, fontSizeItems([self](const QString &script) {
                                      if (self && self->controller_)
                                        self->controller_->evaluateJavascriptWithResult(script, {});
                                    }),
                                    anchor);
                         });
  const char *fontNames[3] = {"bold", "italic", "underline"};
  const char32_t fontGlyphs[3] = {0xe238, 0xe23f, 0xe249};
  const char *fontFallback[3] = {"B", "I", "U"};
  for (int i = 0; i < 3; ++i) {
    const QString name = QString::fromLatin1(fontNames[i]);
    children << toggleButton(name, fontGlyphs[i], QString::fromLatin1(fontFallback[i]),
                             [this, command, name, i] {
                               command(name);
                               // The flag is flipped without waiting for the page, so the button
                               // responds immediately. The next format report replaces the guess
                               // with the real state.
                               fontFlags_[i] = !fontFlags_[i];
                               refreshToggles();
                             });
  }
  children << menuButton(QStringLiteral("colors"), 0xe23c, QStringLiteral("A"), true,
                         [this](QWidget *anchor) { openColours(anchor); });
  if (settings_.showDividers)
    children << divider();
  children << menuButton(QStringLiteral("alignment"), kAlignGlyph[3], QString::fromUtf8(kAlignFallback[3]),
                         true, [this](QWidget *anchor) { openAlignment(anchor); });
  // This must follow the menuButton call above, which fills icons_ while it runs. The icon is kept
  // because refreshToggles changes its glyph, not just its colour.
  alignIcon_ = icons_.value(QStringLiteral("alignment"));
  children << toggleButton(QStringLiteral("insertOrderedList"), 0xe242, QStringLiteral("1."),
                           [this, command] {
                             command(QStringLiteral("insertOrderedList"));
                             // In listFlags_ the ordered list is index 1 and the unordered one
                             // index 0, the reverse of the button order. The report's "paragraph"
                             // array uses the same indices.
                             listFlags_[1] = !listFlags_[1];
                             refreshToggles();
                           });
  children << toggleButton(QStringLiteral("insertUnorderedList"), 0xe241, QStringLiteral("•"),
                           [this, command] {
                             command(QStringLiteral("insertUnorderedList"));
                             listFlags_[0] = !listFlags_[0];
                             refreshToggles();
                           });
  children << actionButton(QStringLiteral("indent"), 0xe23e, QStringLiteral("→"),
                           [command] { command(QStringLiteral("indent")); });
  children << actionButton(QStringLiteral("outdent"), 0xe23d, QStringLiteral("←"),
                           [command] { command(QStringLiteral("outdent")); });
  if (settings_.showDividers)
    children << divider();
  children << actionButton(QStringLiteral("insertImage"), 0xe3f4, QStringLiteral("▣"),
                           [this] { insertImage(); });
  if (options.signatures)
    children << menuButton(QStringLiteral("signature"), 0xe155, QStringLiteral("✎"), false,
                           [this](QWidget *anchor) { openSignatures(anchor); });
  if (options.attach)
    children << actionButton(QStringLiteral("attach"), 0xe226, QStringLiteral("📎"),
                             [this] { attachFiles(); });

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  if (settings_.layout == EditorToolbarLayout::nativeGrid) {
    auto *wrap = new WrapLayout(nullptr, zoomedPx(settings_.gridSpacing), zoomedPx(settings_.gridRunSpacing));
    auto *box = new QWidget(this);
    box->setLayout(wrap);
    for (QWidget *w : children) {
      w->setParent(box);
      wrap->addWidget(w);
    }
    outer->addWidget(box);
  } else {
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("toolbarScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->setAutoFillBackground(false);
    auto *row = new QWidget(scroll_);
    row->setObjectName(QStringLiteral("toolbarRow"));
    row->setAutoFillBackground(false);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(zoomedPx(4), 0, zoomedPx(4), 0);
    h->setSpacing(0);
    // Equal space around each button while they fit; the row scrolls when not.
    h->addStretch(1);
    for (QWidget *w : children) {
      w->setParent(row);
      h->addWidget(w, 0, Qt::AlignVCenter);
      // A single share of space stands at each end and a double share between neighbours, so each
      // button has one share on either side. With three buttons and 60 pixels to spare the gaps
      // are 10, 20, 20 and 10.
      h->addStretch(w == children.last() ? 1 : 2);
    }
    // The scroll area resizes its row to the viewport, so the natural width is set as a floor. A
    // narrower toolbar then leaves part of the row out of view instead of squeezing the buttons.
    row->setMinimumWidth(row->sizeHint().width());
    scroll_->setWidget(row);
    outer->addWidget(scroll_);
    setMinimumHeight(zoomedPx(48));
  }
  if (controller_)
    controller_->setFormatListener([self = QPointer<RichMailToolbar>(this)](const QJsonObject &report) {
      if (self)
        self->updateToolbar(report);
    });
  refreshToggles();
}

RichMailToolbar::~RichMailToolbar() {
  // An open menu is a child of the window, so it would not be destroyed with the toolbar. Deleting
  // a null pointer is harmless when no menu is open.
  delete menu_.data();
}

// Builds the same button as actionButton. What makes it a toggle is that refreshToggles paints an
// icon under this very name, so a new toggle needs a line there as well.
ZarizoButton *RichMailToolbar::toggleButton(const QString &name, char32_t glyph, const QString &fallback,
                                            std::function<void()> action) {
  ZarizoButton *b = actionButton(name, glyph, fallback, std::move(action));
  return b;
}

ZarizoButton *RichMailToolbar::actionButton(const QString &name, char32_t glyph, const QString &fallback,
                                            std::function<void()> action) {
  auto *b = new ZarizoButton(squareStyle(), ZarizoButtonAnimationType::scaleAndOpacity, this);
  b->setObjectName(name);
  // A click must not move the keyboard focus to the button, or the user would have to click back
  // into the text before typing on. The menu buttons and menu rows follow the same rule.
  b->setFocusPolicy(Qt::NoFocus);
  auto *icon = new IconView(materialIcon(glyph, fallback), 20, &ThemeContext::outlineVariant);
  b->setChild(icon);
  b->setOnTap(std::move(action));
  // The name is the key for both maps as well as the object name, so it must be unique within the
  // toolbar; a repeated name would replace the earlier entry.
  buttons_.insert(name, b);
  icons_.insert(name, icon);
  return b;
}

MailEditorMenuWidget *RichMailToolbar::menuButton(const QString &name, char32_t glyph,
                                                  const QString &fallback, bool chevron,
                                                  std::function<void(QWidget *anchor)> open) {
  auto *holder = new MailEditorMenuWidget(
      [this, name, glyph, fallback, chevron, open](MailEditorMenuWidget *h) {
        ZarizoButtonStyle style;
        style.height = 32;
        style.padding = EdgeInsets::symmetric(6, 0);
        style.borderRadius = CornerRadii::circular(6);
        auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, h);
        b->setObjectName(name);
        b->setFocusPolicy(Qt::NoFocus);
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(zoomedPx(2));
        auto *icon = new IconView(materialIcon(glyph, fallback), 20, &ThemeContext::onSurface, content);
        row->addWidget(icon);
        if (chevron)
          row->addWidget(new IconView(ControlIcon::glyph(59682), 12, &ThemeContext::onSurface, content));
        b->setChild(content);
        QPointer<MailEditorMenuWidget> holder(h);
        b->setOnTap([open, holder] {
          if (holder)
            open(holder);
        });
        buttons_.insert(name, b);
        icons_.insert(name, icon);
        return b;
      },
      this);
  // The suffix keeps the holder apart from the button inside it, which carries the plain name.
  holder->setObjectName(name + QStringLiteral("Holder"));
  return holder;
}

QWidget *RichMailToolbar::divider() {
  auto *bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("toolbarDivider"));
  // The lower bound of one pixel keeps the line visible when a zoom below 1 would round its width
  // to zero.
  bar->setFixedSize(std::max(1, zoomedPx(1)), zoomedPx(26));
  bar->setAttribute(Qt::WA_StyledBackground, true);
  bar->setStyleSheet(QStringLiteral("background:%1;").arg(ThemeContext::inversePrimary().name()));
  return bar;
}

void RichMailToolbar::refreshToggles() {
  const auto paint = [this](const char *name, bool on) {
    if (IconView *icon = icons_.value(QString::fromLatin1(name)))
      icon->setColor(on ? &ThemeContext::primary : &ThemeContext::outlineVariant);
  };
  paint("bold", fontFlags_[0]);
  paint("italic", fontFlags_[1]);
  paint("underline", fontFlags_[2]);
  paint("insertUnorderedList", listFlags_[0]);
  paint("insertOrderedList", listFlags_[1]);
  if (alignIcon_) {
    // Justify is the fallback, so the loop tests just the first three flags and stops at the first
    // one set. If left and right are both on, left is shown.
    int shown = 3;
    for (int i = 0; i < 3; ++i)
      if (alignFlags_[i]) {
        shown = i;
        break;
      }
    alignIcon_->setIcon(materialIcon(kAlignGlyph[shown], QString::fromUtf8(kAlignFallback[shown])));
  }
}

// Follows the same rule as the toolbar icon: with no flag set the answer is "justifyFull", so the
// result is never empty.
QString RichMailToolbar::alignmentShown() const {
  for (int i = 0; i < 3; ++i)
    if (alignFlags_[i])
      return QString::fromLatin1(kAlignCommand[i]);
  return QString::fromLatin1(kAlignCommand[3]);
}

bool RichMailToolbar::isChecked(const QString &command) const {
  if (command == QLatin1String("bold"))
    return fontFlags_[0];
  if (command == QLatin1String("italic"))
    return fontFlags_[1];
  if (command == QLatin1String("underline"))
    return fontFlags_[2];
  if (command == QLatin1String("insertUnorderedList"))
    return listFlags_[0];
  if (command == QLatin1String("insertOrderedList"))
    return listFlags_[1];
  // This reads the raw flag, unlike alignmentShown: with no alignment set, "justifyFull" is
  // reported as unchecked here although its icon is shown. An unknown command is simply unchecked.
  for (int i = 0; i < 4; ++i)
    if (command == QLatin1String(kAlignCommand[i]))
      return alignFlags_[i];
  return false;
}

// Expects arrays by position: "color" holds text then highlight, "font" bold, italic, underline,
// "paragraph" unordered then ordered, "align" left, centre, right, justify. A missing key or short
// array reads as false or no colour, so a partial report clears whatever it leaves out.
void RichMailToolbar::updateToolbar(const QJsonObject &report) {
  const QJsonArray colours = report.value(QStringLiteral("color")).toArray();
  // The page reports its colours as rgb() texts; a fully transparent
  // highlight is none.
  textColor_ = reportedColor(colours.at(0), false);
  highlightColor_ = reportedColor(colours.at(1), true);
  const auto flag = [&](const char *key, int index) {
    return report.value(QLatin1String(key)).toArray().at(index).toBool();
  };
  for (int i = 0; i < 3; ++i)
    fontFlags_[i] = flag("font", i);
  for (int i = 0; i < 2; ++i)
    listFlags_[i] = flag("paragraph", i);
  for (int i = 0; i < 4; ++i)
    alignFlags_[i] = flag("align", i);
  refreshToggles();
}

bool RichMailToolbar::isMenuShown() const {
  return menu_ && menu_->isVisible();
}

void RichMailToolbar::hideMenu() {
  if (menu_) {
    menu_->hide();
    // Deletion is deferred because this is often called from the tap handler of a row inside the
    // menu. Deleting the layer at once would destroy that button while its handler is still
    // running.
    menu_->deleteLater();
  }
  menu_ = nullptr;
  menuPanel_ = nullptr;
}

QWidget *RichMailToolbar::menuPanel() const {
  return isMenuShown() ? menuPanel_.data() : nullptr;
}

// Shows either a custom panel or a list of items above the anchor. A custom builder receives the
// anchor point, a close callback and the parent layer, and must return a panel whose geometry is
// already set in window coordinates. The height is unzoomed and applies to item lists alone.
void RichMailToolbar::showMenu(std::function<QWidget *(QPoint, std::function<void()>, QWidget *)> custom,
                               std::optional<double> height, QList<MenuItem> items, QWidget *anchor) {
  // The old menu goes first, even if nothing new can be shown, so a call with no window or no
  // items still closes what was open.
  hideMenu();
  QWidget *window = anchor ? anchor->window() : nullptr;
  if (!window || (!custom && items.isEmpty()))
    return;
  auto *layer = new MenuLayer(window);
  menu_ = layer;
  QPointer<RichMailToolbar> self(this);
  const auto close = [self] {
    if (self)
      self->hideMenu();
  };
  const QPoint at = anchor->mapTo(window, QPoint(0, 0));
  const double width = std::min<double>(window->width(), zoomed(200));
  const int left = int(menuLeft(at.x(), width, window->width()));
  const QPoint point(left, at.y() - zoomedPx(4));
  QWidget *panel = nullptr;
  if (custom) {
    panel = custom(point, close, layer);
  } else {
    auto *box = new RoundedFill(
        settings_.menuColor.value_or(ThemeContext::scrim()), [] { return zoomed(6); }, layer);
    box->setObjectName(QStringLiteral("editorMenuPanel"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, zoomedPx(6), 0, zoomedPx(6));
    col->setSpacing(0);
    for (const MenuItem &item : items) {
      ZarizoButtonStyle style;
      // The width is already zoomed, whereas style lengths such as the padding below are given
      // unzoomed, so the factor is divided out again. At a factor of 1.5, 300 becomes 200.
      style.width = width / appZoomFactor();
      style.padding = EdgeInsets::symmetric(12, 8);
      style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
      auto *row = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, box);
      row->setObjectName(QStringLiteral("menuItem") + item.title);
      row->setFocusPolicy(Qt::NoFocus);
      auto *content = new QWidget;
      auto *h = new QHBoxLayout(content);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(zoomedPx(6));
      if (!item.icon.isNull()) {
        h->addWidget(new IconView(item.icon, 20, &ThemeContext::onSurface, content));
      } else {
        auto *spacer = new QWidget(content);
        // A spacer with no width but the height of an icon keeps rows without an icon as tall as
        // those with one.
        spacer->setFixedSize(0, zoomedPx(20));
        h->addWidget(spacer);
      }
      auto *title = new QLabel(item.title, content);
      const TextStyle ts =
          item.textStyle.value_or(ThemeContext::bodyLarge().textColor(ThemeContext::onSurface()));
      title->setFont(ts.toFont(title->font()));
      QPalette pal = title->palette();
      pal.setColor(QPalette::WindowText, ts.color.value_or(ThemeContext::onSurface()));
      title->setPalette(pal);
      h->addWidget(title, 1);
      row->setChild(content);
      const std::function<void()> tap = item.onTap;
      row->setOnTap([tap, close] {
        // The action runs before the menu is closed. An item without an action still closes the
        // menu.
        if (tap)
          tap();
        close();
      });
      col->addWidget(row);
    }
    const int h = zoomedPx(height.value_or(360));
    // The menu opens upward. At zoom 1 with the anchor at y = 500 and a height of 156, the point
    // is at 496, the top at 334 and the bottom edge at 490, which leaves 10 pixels above the
    // button.
    box->setGeometry(QRect(QPoint(point.x(), point.y() - (h + zoomedPx(6))), QSize(int(width), h)));
    panel = box;
  }
  if (!panel) {
    // The layer already exists at this stage, so a builder that returns nothing needs it taken
    // down again.
    hideMenu();
    return;
  }
  menuPanel_ = panel;
  // Sizing and placing come before show, so that the popup first appears in its final position.
  layer->wrap(panel, settings_.menuColor.value_or(ThemeContext::scrim()));
  layer->show();
  panel->show();
  auto *fade = new QGraphicsOpacityEffect(panel);
  fade->setOpacity(0);
  panel->setGraphicsEffect(fade);
  // The animation belongs to the panel, so closing the menu in the middle of the fade destroys
  // both together.
  auto *animation = new QPropertyAnimation(fade, "opacity", panel);
  animation->setDuration(150);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  // The effect goes once shown: text rendered through it is blurred.
  connect(animation, &QPropertyAnimation::finished, panel, [panel] { panel->setGraphicsEffect(nullptr); });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void RichMailToolbar::openColours(QWidget *anchor) {
  QPointer<RichMailToolbar> self(this);
  showMenu(
      [self](QPoint point, std::function<void()>, QWidget *parent) -> QWidget * {
        if (!self)
          return nullptr;
        MailColorPicker::Options o;
        o.panelColor = self->settings_.menuColor;
        o.anchor = point;
        o.initialTextColor = self->textColor_;
        o.initialBackgroundColor = self->highlightColor_;
        o.onTextColor = [self](std::optional<QColor> c) {
          if (!self || !self->controller_)
            return;
          if (c) {
            self->controller_->execCommand(QStringLiteral("foreColor"), hexArgument(*c));
          } else {
            // Clearing a colour takes two commands: the first asks for the format to be removed,
            // the second sets the colour to "initial". The highlight below is cleared in the same
            // way.
            self->controller_->execCommand(QStringLiteral("removeFormat"), QStringLiteral("foreColor"));
            self->controller_->execCommand(QStringLiteral("foreColor"), QStringLiteral("initial"));
          }
          // The choice is remembered here so that reopening the picker starts from it even if no
          // report has arrived in between.
          self->textColor_ = c;
        };
        o.onBackgroundColor = [self](std::optional<QColor> c) {
          if (!self || !self->controller_)
            return;
          if (c) {
            self->controller_->execCommand(QStringLiteral("hiliteColor"), hexArgument(*c));
          } else {
            self->controller_->execCommand(QStringLiteral("removeFormat"), QStringLiteral("hiliteColor"));
            self->controller_->execCommand(QStringLiteral("hiliteColor"), QStringLiteral("initial"));
          }
          self->highlightColor_ = c;
        };
        auto *picker = new MailColorPicker(o, parent);
        // The panel is wider than the other menus: near the window's right
        // edge it moves left so that it is seen whole.
        QRect place = picker->panelRect();
        const int right = self->window()->width() - zoomedPx(16);
        // With a window 800 wide at zoom 1 the limit is 784, so a 320 wide panel starting at 600
        // is moved to 464. The outer bound keeps the left margin when the window is too narrow for
        // both.
        if (place.right() > right)
          place.moveLeft(std::max(zoomedPx(16), right - place.width()));
        picker->setGeometry(place);
        return picker;
      },
      std::nullopt, {}, anchor);
}

void RichMailToolbar::openAlignment(QWidget *anchor) {
  QList<MenuItem> items;
  const char *titles[4] = {"Justify", "Left", "Center", "Right"};
  // Maps menu position to the shared alignment index, as the menu lists Justify first: position 1,
  // "Left", is index 0. The titles follow the menu order, the glyphs and commands the index.
  const int order[4] = {3, 0, 1, 2};
  QPointer<RichMailToolbar> self(this);
  for (int k = 0; k < 4; ++k) {
    const int i = order[k];
    items << MenuItem{QString::fromLatin1(titles[k]), std::nullopt,
                      materialIcon(kAlignGlyph[i], QString::fromUtf8(kAlignFallback[i])), [self, i] {
                        if (!self)
                          return;
                        if (self->controller_)
                          self->controller_->execCommand(QString::fromLatin1(kAlignCommand[i]));
                        self->alignFlags_[i] = !self->alignFlags_[i];
                        self->refreshToggles();
                      }};
  }
  // The height matches four rows of a 20 high icon with 8 of padding above and below, 144 in
  // total, plus 6 at the top and bottom of the panel.
  showMenu({}, 156, items, anchor);
}

void RichMailToolbar::openSignatures(QWidget *anchor) {
  QPointer<RichMailToolbar> self(this);
  const auto picked = [self](int number) {
    if (self && self->onSignaturePicked)
      self->onSignaturePicked(number);
  };
  // The number -1 stands for no signature, so whoever sets onSignaturePicked must handle it beside
  // the real numbers.
  QList<MenuItem> items{{QStringLiteral("None"), std::nullopt, ControlIcon{}, [picked] { picked(-1); }}};
  for (const MailSignatureEntity &s : signatures_) {
    // The stored number counts from zero and the label from one: number 0 is listed as "Signature
    // 1" but passed on as 0. The lambda copies it, so it does not depend on signatures_ staying
    // unchanged while the menu is open.
    const int number = s.number;
    items << MenuItem{QStringLiteral("Signature %1").arg(number + 1), std::nullopt, ControlIcon{},
                      [picked, number] { picked(number); }};
  }
  showMenu({}, signatureMenuHeight(int(signatures_.size())), items, anchor);
}

void RichMailToolbar::insertImage() {
  const QString path = pickers().image ? pickers().image(this) : QString();
  if (path.isEmpty())
    return;
  QPointer<RichMailToolbar> self(this);
  // A picture is read off the UI thread and goes in whole as a data: address.
  auto *watcher = new QFutureWatcher<QByteArray>(this);
  // The handler is connected before the future is set, so a read that finishes quickly cannot be
  // missed. The toolbar is both the watcher's parent and the connection's context, so nothing is
  // delivered after its destruction.
  connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [self, watcher, path] {
    const QByteArray bytes = watcher->result();
    watcher->deleteLater();
    // Empty bytes mean the file could not be opened or has no content; in both cases nothing is
    // inserted.
    if (!self || !self->controller_ || bytes.isEmpty())
      return;
    const QString name = QFileInfo(path).fileName();
    // The type is worked out from the name and the content, and anything that is not an image is
    // dropped, since a picker's filter does not guarantee what comes back.
    const QString type = mediaTypeOf(name, bytes);
    if (!type.startsWith(QLatin1String("image/")))
      return;
    // The name is escaped because it sits inside a quoted attribute. Passing the three values in
    // one arg call fills the places in a single pass, so a "%1" within a file name stays ordinary
    // text.
    self->controller_->insertHtml(
        QStringLiteral("<img src=\"data:%1;base64,%2\" data-filename=\"%3\" style=\"width: 50%\"/>")
            .arg(type, QString::fromLatin1(bytes.toBase64()), name.toHtmlEscaped()));
  });
  // The worker captures just a copy of the path and touches no widget, as it runs on a pool
  // thread.
  watcher->setFuture(QtConcurrent::run([path] {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }));
}

void RichMailToolbar::attachFiles() {
  const QStringList paths = pickers().files ? pickers().files(this) : QStringList();
  // Cancelling gives an empty list, so onFilesPicked is called only with at least one path.
  if (!paths.isEmpty() && onFilesPicked)
    onFilesPicked(paths);
}

// Fixes the settings to one scrolling row with dividers. That layout does not read the grid
// spacings, and with no menu colour given the menus fall back to the theme's scrim colour.
MailEditorToolbar::MailEditorToolbar(RichMailEditorController *controller, Options options, QWidget *parent)
    : RichMailToolbar(
          controller,
          RichMailToolbarSettings{EditorToolbarLayout::nativeScrollable, true, 5, 5, std::nullopt}, options,
          parent) {}

} // namespace zarizo

#include "moc_mail_editor_toolbar.cpp"
