/*
 * Shows one label's mails as a list beside the opened thread, and turns taps, keys, swipes, menu
 * entries and bulk buttons into mail actions. Rows flow from the list controller through syncRows,
 * which keeps rows_ and the layout's entries in step, to buildRow, which paints each mail through
 * MailRowContent. Apart from draft opening, gestures end as a MailActionPlan in runPlan, which
 * starts the action and may then clear the selection and close the details. The layout holds one
 * hidden bulk entry before the mails, so mail i is item i + 1 wherever the two are matched.
 * Callbacks that can outlive the screen hold a weak pointer to alive_, which the destructor resets
 * first.
 */
#include "features/mail/presentation/mail_list_screen.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/button/accessible_control.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/control_icon/icon_font.h"
#include "components/controls/gestures/multi_finger_gesture_controller.h"
#include "components/controls/gestures/multi_finger_gesture_detector.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/swipe_action_cell/slide_action_row.h"
#include "components/controls/virtual_list/load_more_controller.h"
#include "components/controls/virtual_list/virtual_list_controller.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "config/theme/value_extensions.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/analytics/log_event.h"
#include "features/common/controls/foreground_watcher.h"
#include "features/common/controls/zarizo_search_bar.h"
#include "features/common/sample/sample_state.h"
#include "features/common/utils/popup_dialog.h"
#include "features/mail/application/mail_action.h"
#include "features/mail/presentation/mail_action_confirm_popup.h"
#include "features/mail/presentation/mail_detail_screen.h"
#include "features/notification/application/notification_tap.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QGlyphRun>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QRawFont>

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>
#include <map>
#include <utility>

namespace zarizo {

namespace {

// The static inside the function is shared by every screen, and the reference lets setPlanRunner
// assign to it. It starts out empty, which runPlan reads as "carry the plan out for real".
std::function<void(const MailActionPlan &)> &planRunner() {
  static std::function<void(const MailActionPlan &)> runner;
  return runner;
}

// The icon font's mail glyphs drawn from the installed Material Icons (the
// shared glyph table holds only the shell's); a crossed glyph gets a stroke.
ControlIcon mailIcon(char32_t glyph) {
  // Each entry gives the code point to draw and whether to cross it. 0xE891 and 0xE892, for
  // example, both draw 0xf10d and differ only in the stroke, so a new crossed glyph needs no
  // drawing of its own.
  static const std::map<char32_t, std::pair<char32_t, bool>> material{
      {0xE8A9, {0xe8b6, false}}, {0xE833, {0xe3c9, false}}, {0xE8CA, {0xe92e, false}},
      {0xE891, {0xf10d, false}}, {0xE892, {0xf10d, true}},  {0xE8B5, {0xe15e, false}},
      {0xE8B6, {0xe15f, false}}, {0xE8B4, {0xe154, false}}, {0xE8AD, {0xe8f4, false}},
      {0xE846, {0xe8f5, false}}, {0xE815, {0xe2e6, false}}, {0xE86C, {0xe149, false}},
      {0xE8A0, {0xe002, false}}, {0xE8CB, {0xe938, false}}, {0xE859, {0xe877, false}}};
  const auto it = material.find(glyph);
  // A glyph without an entry here is left to the shared table, so callers can pass either kind.
  if (it == material.end())
    return ControlIcon::glyph(glyph);
  const auto [cp, crossed] = it->second;
  ControlIcon icon;
  // The closure runs at paint time, long after this function has returned, so it holds its own
  // copies of the code point and the flag. The font family is looked up at every paint, and
  // without it the icon leaves its space blank.
  icon.paint = [cp, crossed](QPainter &p, const QRectF &rect, const QColor &color) {
    const std::optional<QString> family = iconFontFamily();
    if (!family)
      return;
    QFont font(*family);
    // The glyph is as tall as the rectangle it gets. The lower bound of 1 is there because QFont
    // refuses a pixel size of zero or less.
    font.setPixelSize(std::max(1, int(rect.height())));
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, Qt::AlignCenter, QString::fromUcs4(&cp, 1));
    if (crossed) {
      // The stroke is a tenth of the width but at least one pixel, and stops 15% short of the
      // corners. In a 14 pixel square the pen is 1.4 wide and the line runs from 2.1 to 11.9 on
      // both axes.
      p.setPen(QPen(color, std::max(1.0, rect.width() / 10.0), Qt::SolidLine, Qt::RoundCap));
      p.drawLine(rect.topLeft() + QPointF(rect.width() * 0.15, rect.height() * 0.15),
                 rect.bottomRight() - QPointF(rect.width() * 0.15, rect.height() * 0.15));
    }
  };
  return icon;
}

QIcon menuIcon(char32_t glyph, const QColor &color) {
  // The glyph is drawn into 28 of the 32 pixels, which leaves a margin of 2 on each side for the
  // round ends of a crossing stroke and for antialiasing.
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  mailIcon(glyph).draw(p, QRectF(2, 2, 28, 28), color);
  // Painting ends before the icon takes the pixmap, because a pixmap should not be copied while a
  // painter is still active on it.
  p.end();
  return QIcon(pixmap);
}

QColor withAlpha(QColor c, double a) {
  c.setAlphaF(a);
  return c;
}

// A user without a name gets an empty string, because MailComposeUser is filled with plain strings
// here and cannot tell "no name" from an empty one.
std::vector<MailComposeUser> usersOf(const QList<MailUserEntity> &users) {
  std::vector<MailComposeUser> out;
  for (const MailUserEntity &u : users)
    out.push_back({u.address, u.name.value_or(QString())});
  return out;
}

// The box of one line of `font`: its metrics' ascent and `height`, and how
// far a laid-out line of the font itself reaches above and below its
// baseline (a fraction more than the rounded metrics at some sizes).
struct LineBox {
  int ascent = 0;
  int height = 0;
  qreal ownAscent = 0, ownDescent = 0;
};
// QFontMetrics rounds to whole pixels, so a sample in the font is laid out to learn the exact
// reach of its lines. shownLine compares against these values to tell a plain line from one with
// another font's characters. The caller picks the height: the title uses its metrics' height, the
// body its line spacing.
LineBox lineBoxOf(const QFont &font, int height) {
  QTextLayout sample(QStringLiteral("Hg"), font);
  sample.beginLayout();
  QTextLine line = sample.createLine();
  line.setLineWidth(1e6);
  sample.endLayout();
  return {QFontMetrics(font).ascent(), height, line.ascent(), line.descent()};
}

// How far the ink of `line`'s glyphs reaches above and below its baseline.
std::pair<qreal, qreal> inkReach(const QTextLine &line) {
  // Both values start at zero and only grow, so a line without ink, or one whose ink stays on one
  // side of the baseline, never gives a negative reach.
  qreal above = 0, below = 0;
  // The glyph positions are in the layout's coordinates, so the baseline is taken in the same
  // ones. With the baseline at 12 and ink from 3 to 15, the reach is 9 above and 3 below.
  const qreal baseline = line.y() + line.ascent();
  for (const QGlyphRun &run : line.glyphRuns()) {
    const QRawFont font = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
      const QRectF ink = font.boundingRect(glyphs[i]).translated(positions[i]);
      // Spaces and other blank glyphs have an empty rectangle and must not count as ink.
      if (ink.isEmpty())
        continue;
      above = std::max(above, baseline - ink.top());
      below = std::max(below, ink.bottom() - baseline);
    }
  }
  return {above, below};
}

// One shown line: its text laid out in one line, standing on the baseline
// of `box` in a box of that height. A line with characters of another font
// (Thai marks, Myanmar stacks, symbols, emoji) gets a taller box only where
// their ink reaches out of it, with a pixel of air, so that it is drawn
// whole and its neighbours keep their distance.
struct ShownLine {
  // QTextLayout cannot be copied, so it is held by a shared pointer. That lets a ShownLine sit in
  // a vector and be returned and moved with its finished layout.
  std::shared_ptr<QTextLayout> text;
  int height = 0;
};
ShownLine shownLine(const QString &value, const QFont &font, const LineBox &box) {
  ShownLine out;
  out.text = std::make_shared<QTextLayout>(value, font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  out.text->setTextOption(option);
  out.text->beginLayout();
  QTextLine line = out.text->createLine();
  // The box is split at its baseline. With an ascent of 12 and a height of 16 that is 12 above and
  // 4 below. Ink reaching 13.2 above makes it ceil(13.2) + 1 = 15, and the line becomes 15 + 4 =
  // 19 high.
  qreal above = box.ascent, below = box.height - box.ascent;
  if (line.isValid()) {
    // The width is far beyond any row: the text was already cut by the caller, and the line must
    // not be broken or cut again here.
    line.setLineWidth(1e6);
    line.setPosition(QPointF(0, 0));
  }
  out.text->endLayout();
  if (line.isValid()) {
    // Only a line that another font's metrics make taller can reach out.
    constexpr qreal slack = 0.01;
    // The slack keeps rounding noise in the fractions from counting as a difference. Text in the
    // row's own font ends here, without the walk over its glyphs that inkReach makes.
    if (line.ascent() > box.ownAscent + slack || line.descent() > box.ownDescent + slack) {
      const auto [inkAbove, inkBelow] = inkReach(line);
      if (inkAbove > above)
        above = qCeil(inkAbove) + 1;
      if (inkBelow > below)
        below = qCeil(inkBelow) + 1;
    }
    // Moves the line so that its baseline lies exactly `above` pixels under the top. A line with
    // an ascent of 11.6 in a box with 12 moves down by 0.4, so a caller can draw at the box's top
    // and still get aligned baselines.
    line.setPosition(QPointF(0, above - line.ascent()));
  }
  // The box's own height is the floor, so an empty text or a line with little ink takes as much
  // room as an ordinary one.
  out.height = std::max(box.height, qCeil(above + below));
  return out;
}

// The first line of `value` that `width` holds, broken between words (or
// anywhere in a word wider than the line), and what is left after it. Only
// what two lines of the narrowest characters could show is laid out.
std::pair<QString, QString> firstLineOf(const QString &value, const QFont &font, int width) {
  const QFontMetrics metrics(font);
  // Finds the narrowest advance among thin characters, starting from the width itself so that it
  // never exceeds it. A font that reports zero for one of them is caught by the bound of 1 in the
  // division below.
  int narrowest = std::max(1, width);
  for (QChar c : QStringLiteral(" .,:;'|!il"))
    narrowest = std::min(narrowest, metrics.horizontalAdvance(c));
  // With a width of 300 and a narrowest advance of 3, this keeps 2 * 100 + 2 = 202 characters. A
  // long mail preview is therefore never laid out whole just to find its first break.
  const QString text = value.left(2 * qsizetype(width / std::max(1, narrowest)) + 2);
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine first = layout.createLine();
  // If no line can be made, everything that was kept counts as the first line.
  int end = int(text.size());
  if (first.isValid()) {
    first.setLineWidth(std::max(1, width));
    // The kept text is a prefix of `value`, so this index is valid in `value` too.
    end = first.textStart() + first.textLength();
  }
  layout.endLayout();
  // The rest is taken from the full value and not from the shortened copy, so the second line can
  // be cut with an ellipsis at its true place. Trimming drops the space at the break, which would
  // otherwise indent the second line.
  return {value.left(end).trimmed(), value.mid(end).trimmed()};
}

// One row's content, painted: the dot, the account bar, the pin, sender,
// count and date, then subject and preview. Each line keeps the height of
// its font and grows to the characters of other fonts it shows, so the row
// is as tall as the lines its width gives.
class MailRowContent : public QWidget {
public:
  // `count` shows a badge only from 2 up, and `strong` picks the stronger text colour without
  // touching the weight. A transparent `account` leaves the bar invisible, but its room stays.
  struct Look {
    QString sender, subject, preview, date;
    int count = 0;
    bool unread = false, pinned = false, strong = false, selected = false;
    QColor account = Qt::transparent;
  };
  explicit MailRowContent(Look look, QWidget *parent = nullptr) : QWidget(parent), look_(std::move(look)) {
    // Mouse events pass through to the button that holds this widget, which is where taps, drags
    // and right clicks are handled.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("mailRowContent"));
    // The height is fixed for a given width but depends on it, because characters of other fonts
    // can make a line taller and the width decides which characters are shown.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Line breaks and runs of spaces become single spaces, so the two preview lines are filled
    // with words and not with the mail's own layout.
    look_.preview = look_.preview.simplified();
  }
  const Look &look() const { return look_; }
  QSize sizeHint() const override {
    // Without a width the hint is measured at the zoomed 200, so that a layout asking early gets a
    // usable height.
    return {zoomedPx(200), heightForWidth(width() > 0 ? width() : zoomedPx(200))};
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return linesFor(width).height; }

protected:
  void changeEvent(QEvent *event) override {
    if (event->type() == QEvent::FontChange) {
      // No layout pass asks for a width of -1, so this makes the next linesFor lay the row out
      // again. updateGeometry then has the parent ask for the new height.
      lines_.width = -1;
      updateGeometry();
    }
    QWidget::changeEvent(event);
  }

  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = ThemeContext::isDarkMode();
    const QColor strongColor = ThemeContext::onSurface();
    const QColor muted = ThemeContext::inverseSurface();
    // Dark mode with a selected row comes first and overrides the strong colour, so an unread
    // selected row there takes onTertiary and not onSurface. In light mode the selection does not
    // change the text's colours.
    const QColor senderColor = dark && look_.selected ? ThemeContext::onTertiary()
                               : look_.strong         ? strongColor
                                                      : muted;
    const QColor subjectColor = dark && look_.selected ? ThemeContext::onSurface()
                                : look_.strong         ? strongColor
                                                       : muted;
    const QColor quiet = dark && look_.selected ? ThemeContext::shadow() : muted;
    // The painter uses the same lines that gave the height, so the drawing always fits the box.
    // The reference points into the cache and holds through this paint because no other width is
    // asked for meanwhile.
    const Lines &lines = linesFor(width());
    const int lineH = lines.sender.height;
    int x = zoomedPx(12);
    const double dot = zoomedPx(6);
    if (look_.unread) {
      p.setPen(Qt::NoPen);
      p.setBrush(ThemeContext::primary());
      p.drawEllipse(QRectF(x, (lineH - dot) / 2.0, dot, dot));
    }
    // The dot's room is passed over even when there is no dot, so a mail does not shift sideways
    // when it is read.
    x += int(dot) + zoomedPx(4);
    p.fillRect(QRectF(x, (lineH - zoomedPx(12)) / 2.0, zoomedPx(3), zoomedPx(12)), look_.account);
    x += zoomedPx(3) + zoomedPx(6);
    // x is not moved on after the pin: the sender starts at senderX, where linesFor has already
    // added the pin's room.
    if (look_.pinned) {
      mailIcon(0xE891).draw(p, QRectF(x, (lineH - zoomedPx(14)) / 2.0, zoomedPx(14), zoomedPx(14)),
                            ThemeContext::primary());
    }
    p.setPen(senderColor);
    lines.sender.text->draw(&p, QPointF(lines.senderX, 0));
    // Must be the font linesFor measured the badge and the date with, or they would run out of the
    // room kept for them.
    const QFont small = ThemeContext::labelSmall().toFont(font());
    const QFontMetrics sm(small);
    p.setFont(small);
    if (lines.badgeWidth > 0) {
      const QRectF pill(lines.badgeX, (lineH - sm.height()) / 2.0, lines.badgeWidth, sm.height());
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(ThemeContext::outlineVariant(), 0.12));
      p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
      p.setPen(quiet);
      p.drawText(pill, Qt::AlignCenter, QString::number(look_.count));
    }
    const int right = width() - zoomedPx(16);
    const int dateW = sm.horizontalAdvance(look_.date);
    p.setPen(quiet);
    p.drawText(QRect(right - dateW, 0, dateW, lineH), Qt::AlignVCenter | Qt::AlignRight, look_.date);
    const int textX = lines.textX;
    // The lines are stacked by their own heights, which can differ from row to row. Of the 6
    // zoomed pixels that linesFor adds to the sum, about 2 go between subject and preview and the
    // rest stay empty under the last line.
    int y = lineH;
    p.setPen(subjectColor);
    lines.subject.text->draw(&p, QPointF(textX, y));
    y += lines.subject.height + zoomedPx(2);
    p.setPen(quiet);
    for (const ShownLine &line : lines.preview) {
      line.text->draw(&p, QPointF(textX, y));
      y += line.height;
    }
  }

private:
  // The row's lines as `width` shows them.
  struct Lines {
    // -1 marks lines that were never laid out, so the first request always does the work.
    int width = -1;
    QFont title, body;
    ShownLine sender, subject;
    std::vector<ShownLine> preview;
    int senderX = 0, badgeX = 0, badgeWidth = 0, textX = 0, height = 0;
  };

  // Asked on every layout pass of the list and at every paint: laid out
  // once per width and font.
  const Lines &linesFor(int width) const {
    // The fonts are worked out on every call, because the theme can change them while the width
    // stays the same. They belong to the cache's key together with the width. The texts do not
    // need to: look_ is not changed after construction.
    const QFont title = titleFont(), body = bodyFont();
    if (lines_.width == width && lines_.title == title && lines_.body == body)
      return lines_;
    Lines l;
    l.width = width;
    l.title = title;
    l.body = body;
    const QFontMetrics tm(title), bm(body);
    const LineBox titleBox = lineBoxOf(title, tm.height());
    // The dot, its gap, the account bar and its gap come to 12 + 6 + 4 + 3 + 6 = 31 before zoom,
    // and a pin adds 18 for 49. The sum must match the steps in paintEvent, which draws these
    // parts by adding up the same pieces.
    int x = zoomedPx(12) + zoomedPx(6) + zoomedPx(4) + zoomedPx(3) + zoomedPx(6);
    if (look_.pinned)
      x += zoomedPx(14) + zoomedPx(4);
    const int right = width - zoomedPx(16);
    const QFontMetrics sm(ThemeContext::labelSmall().toFont(font()));
    const int dateW = sm.horizontalAdvance(look_.date);
    // A single mail gets no badge, and a width of 0 is what tells paintEvent to leave it out.
    l.badgeWidth = look_.count >= 2 ? sm.horizontalAdvance(QString::number(look_.count)) + zoomedPx(10) : 0;
    // The sender gets what the date, the badge and a gap of 8 leave over. At zoom 1 a row of 300
    // without pin or badge and with a date of 40 gives 300 - 16 - 31 - 40 - 8 = 205. On very
    // narrow rows the bound of 0 keeps the width from going negative.
    const int senderW = std::max(0, right - x - dateW - l.badgeWidth - zoomedPx(8));
    // The sender is cut with the metrics of the bold font it is drawn in, since bold text is
    // usually wider and would overrun if measured as the plain title. It still stands in the plain
    // title's box.
    QFont bold = title;
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    l.senderX = x;
    l.sender = shownLine(boldMetrics.elidedText(look_.sender, Qt::ElideRight, senderW), bold, titleBox);
    // The badge follows a short sender directly. A sender that was cut fills senderW, and the
    // badge then ends 4 pixels before the date, half of the gap of 8 kept above.
    l.badgeX = x + std::min(senderW, boldMetrics.horizontalAdvance(look_.sender)) + zoomedPx(4);
    // The same 31 as the sender's start without a pin. A pin therefore moves only the sender,
    // while subject and preview keep their column.
    l.textX = zoomedPx(12) + zoomedPx(6) + zoomedPx(4) + zoomedPx(9);
    const int textW = std::max(0, right - l.textX);
    l.subject = shownLine(tm.elidedText(look_.subject, Qt::ElideRight, textW), title, titleBox);
    // Two lines at most, the second cut.
    const LineBox bodyBox = lineBoxOf(body, bm.lineSpacing());
    const auto [first, rest] = firstLineOf(look_.preview, body, textW);
    // Both preview lines are always added, even when the text is empty or fits in one. The height
    // sum reads both by index, and rows with short previews stay as tall as the others.
    l.preview.push_back(shownLine(first, body, bodyBox));
    l.preview.push_back(shownLine(bm.elidedText(rest, Qt::ElideRight, textW), body, bodyBox));
    l.height = l.sender.height + l.subject.height + l.preview[0].height + l.preview[1].height + zoomedPx(6);
    // The cache is replaced only once everything is laid out, so the key in it never belongs to
    // half-finished lines.
    lines_ = std::move(l);
    return lines_;
  }

  QFont titleFont() const { return ThemeContext::titleSmall().toFont(font()); }
  QFont bodyFont() const { return ThemeContext::bodySmall().toFont(font()); }
  Look look_;
  mutable Lines lines_;
};

QLabel *centredText(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(ThemeContext::titleMedium().toFont(label->font()));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ThemeContext::surfaceTint());
  label->setPalette(pal);
  return label;
}

// A button's title in the label style, taking it again at every new look:
// the text size chosen in the settings moves it up and down.
QLabel *buttonLabel(const QString &title, QWidget *parent) {
  auto *text = new QLabel(title, parent);
  // Passing the label's current font back into the style keeps what the style does not set. The
  // label is also the object handed to onChanged, next to the function that uses it.
  const auto apply = [text] { text->setFont(ThemeContext::labelLarge().toFont(text->font())); };
  apply();
  ThemeContext::onChanged(text, apply);
  return text;
}

ZarizoButton *textButton(char32_t glyph, const QString &title, const QColor &fill, QWidget *parent) {
  ZarizoButtonStyle style;
  style.padding = EdgeInsets::symmetric(10, 0);
  style.height = 28;
  style.borderRadius = CornerRadii::circular(6);
  style.backgroundColor = fill;
  auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, parent);
  auto *content = new QWidget;
  auto *row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(zoomedPx(6));
  row->addWidget(new IconView(mailIcon(glyph), 14, &ThemeContext::onPrimary, content));
  auto *text = buttonLabel(title, content);
  QPalette pal = text->palette();
  pal.setColor(QPalette::WindowText, ThemeContext::onPrimary());
  text->setPalette(pal);
  row->addWidget(text);
  button->setChild(content);
  return button;
}

ZarizoButton *appBarButton(char32_t glyph, QWidget *parent) {
  ZarizoButtonStyle style;
  style.width = 28;
  style.height = 28;
  style.borderRadius = CornerRadii::circular(6);
  style.backgroundColor = withAlpha(ThemeContext::scrim(), 0.0);
  auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, parent);
  // The colour is picked once here for the mode in force. The theme listener in the constructor
  // finds this IconView through the button's child and colours it again, so the child has to stay
  // an IconView.
  button->setChild(new IconView(
      mailIcon(glyph), 16, ThemeContext::isDarkMode() ? ThemeContext::onSurface() : ThemeContext::shadow()));
  return button;
}

void runAction(const MailActionPlan &plan) {
  // Started, not awaited: the actions show their change at once and undo it
  // themselves when the account refuses.
  const QList<MailEntity> &m = plan.mails;
  // Only the calls that act on a list of mails are carried out here. runPlan handles replies,
  // forwards and task creation itself, and any other value that arrives does nothing.
  switch (plan.call) {
  case MailCall::read:
    MailAction::read(m);
    break;
  case MailCall::unread:
    MailAction::unread(m);
    break;
  case MailCall::pin:
    MailAction::pin(m);
    break;
  case MailCall::unpin:
    MailAction::unpin(m);
    break;
  case MailCall::archive:
    MailAction::archive(m);
    break;
  case MailCall::unarchive:
    MailAction::unarchive(m);
    break;
  case MailCall::removeDraft:
    // Drafts are removed one by one, since this call takes a single mail where the others take the
    // whole list.
    for (const MailEntity &draft : m)
      MailAction::removeDarft(draft);
    break;
  case MailCall::deleteForever:
    MailAction::deleteMails(m);
    break;
  case MailCall::trash:
    MailAction::trash(m);
    break;
  case MailCall::spam:
    MailAction::spam(m);
    break;
  case MailCall::unspam:
    MailAction::unspam(m);
    break;
  case MailCall::untrash:
    MailAction::untrash(m);
    break;
  default:
    break;
  }
}

void openDraft(const MailEntity &draft) {
  // The same way in as the banner's: what the window last saved of the
  // draft, not what the row was read from.
  MailAction::openDraft(draft, false);
}

} // namespace

// Flattens a mail of either kind into the plain values the compose functions take. Missing names,
// ids and attachment data become empty values, while the sender and the date stay unset when the
// mail has none.
MailComposeSource mailComposeSourceOf(const MailEntity &mail) {
  MailComposeSource s;
  s.hostEmail = mail.hostEmail();
  if (const std::optional<MailUserEntity> from = mail.from())
    s.from = MailComposeUser{from->address, from->name.value_or(QString())};
  s.to = usersOf(mail.to());
  s.cc = usersOf(mail.cc());
  s.bcc = usersOf(mail.bcc());
  s.subject = mail.subject();
  s.html = mail.html();
  if (const std::optional<QDateTime> date = mail.date())
    s.date = date->toLocalTime();
  for (const MailFileEntity &f : mail.getAttachments())
    s.attachments.push_back({f.id, f.name, f.cid, f.mimeType, f.data.value_or(QByteArray())});
  s.messageId = mail.id().value_or(QString());
  s.threadId = mail.threadId();
  s.draftId = mail.draftId();
  // The id and references used for threading are read from the raw headers. Header names are
  // compared in lower case because their case is not fixed: "Message-ID" and "Message-Id" mean the
  // same. If a header is repeated, the last one counts.
  if (mail.gmailMessage() && mail.gmailMessage()->payload && mail.gmailMessage()->payload->headers)
    for (const GmailHeader &h : *mail.gmailMessage()->payload->headers) {
      const QString name = h.name.value_or(QString()).toLower();
      if (name == QLatin1String("message-id"))
        s.headerMessageId = h.value;
      else if (name == QLatin1String("references"))
        s.references = h.value.value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
  // Microsoft mails carry the header id in a field of their own. It is read last, so it wins if
  // both are present.
  if (mail.msMessage() && mail.msMessage()->internetMessageId)
    s.headerMessageId = mail.msMessage()->internetMessageId;
  return s;
}

// Finds the connected account the mail belongs to, by exact address. Without a match there is
// nobody to write as, and composeFromMail then stops without opening anything.
std::optional<MailComposeUser> mailMeOf(const MailEntity &mail, const LocalPrefEntity &pref) {
  for (const OAuthEntity &account : pref.mailOAuths.value_or(QList<OAuthEntity>()))
    if (account.email == mail.hostEmail())
      return MailComposeUser{account.email, account.name.value_or(QString())};
  return std::nullopt;
}

// The common way in for reply, reply all and forward. It needs both the stored preferences and the
// mail's own account in them. Any type other than the two replies is treated as a forward.
void composeFromMail(MailSendPopupType type, const MailEntity &mail) {
  const std::optional<LocalPrefEntity> pref = MailListEnv::withDefaults({}, currentContainer()).preferences();
  if (!pref)
    return;
  const std::optional<MailComposeUser> me = mailMeOf(mail, *pref);
  if (!me)
    return;
  switch (type) {
  case MailSendPopupType::reply:
    Utils::replyMail(mailComposeSourceOf(mail), *me);
    break;
  case MailSendPopupType::replyAll:
    Utils::replyAllMail(mailComposeSourceOf(mail), *me);
    break;
  default:
    Utils::forwardMail(mailComposeSourceOf(mail), *me);
    break;
  }
}

// Applies to every screen at once, because the runner is shared. Passing an empty function brings
// the real actions back.
void MailListScreen::setPlanRunner(std::function<void(const MailActionPlan &)> runner) {
  planRunner() = std::move(runner);
}

MailListScreen::MailListScreen(QString labelId, std::optional<QString> email, QWidget *parent)
    : QWidget(parent), labelId_(std::move(labelId)), email_(std::move(email)), selection_([this] {
        // These hooks are made before the constructor's body has built the layout. Those that
        // reach it test layout_ first, here or in the method they call, and answer with nothing
        // when it is not there.
        MailListHooks h;
        h.rows = [this] { return rows_; };
        h.labelId = [this] { return labelId_; };
        h.selectedItemId = [this] { return selectedItemId(); };
        h.openDetails = [this](const QString &id) { openDetails(id); };
        h.closeDetails = [this] { closeDetails(); };
        h.selectNext = [this] {
          if (layout_)
            layout_->selectNext();
        };
        h.selectPrev = [this] {
          if (layout_)
            layout_->selectPrev();
        };
        h.nextItemId = [this](const QString &id) { return layout_ ? layout_->nextItemId(id) : std::nullopt; };
        h.prevItemId = [this](const QString &id) { return layout_ ? layout_->prevItemId(id) : std::nullopt; };
        h.isSearching = [this] {
          auto c = controller();
          return c && c->isSearch();
        };
        h.unsearch = [this] { unsearch(); };
        h.run = [this](const MailActionPlan &plan) { runPlan(plan); };
        h.openDraft = [](const MailEntity &draft) { openDraft(draft); };
        h.changed = [this] {
          if (layout_)
            rebuild();
        };
        return h;
      }()) {
  setObjectName(QStringLiteral("MailListScreen"));
  // Without a stored width the list starts at 280. If the preferences cannot be read at all,
  // masterWidth_ keeps the value it was declared with.
  if (const std::optional<LocalPrefEntity> pref = preferences())
    masterWidth_ = pref->mailListWidth.value_or(280);
  listController_ = new VirtualListController(this);
  refresh_ = new LoadMoreController(this);
  placeholder_ = centredText(QStringLiteral("No email selected."), this);
  placeholder_->setObjectName(QStringLiteral("noEmailSelected"));

  // Callbacks copy this weak pointer and test it before they touch `this`. It expires when the
  // destructor resets alive_, so a late timer, task or listener stops there.
  std::weak_ptr<int> alive = alive_;
  // The app bar, the controllers and the placeholder must exist before the detector is made,
  // because its builder function puts them into the layout's options.
  appBar_ = buildAppBar();
  gestures_ = new MultiFingerGestureDetector(
      [this, alive](const std::shared_ptr<MultiFingerGestureController> &, QWidget *parent) -> QWidget * {
        ListDetailLayoutOptions o;
        o.breakpoint = mailListBreakpoint(masterWidth_);
        o.masterWidth = masterWidth_;
        o.minWidth = 240;
        o.maxWidth = 440;
        o.masterTitle = appBar_;
        o.showMasterDivider = true;
        o.masterTopSpace = 0;
        o.listController = listController_;
        o.refreshController = refresh_;
        o.placeholder = placeholder_;
        o.appBarSize = DetailBarSize::small;
        o.autoReselect = true;
        o.selectableDetails = true;
        o.estimatedRowHeight = zoomedPx(72);
        // `done` is called even when the screen is gone, so the waiting controller gets its answer
        // and does not stay in its loading state.
        o.loadMore = [this, alive](std::function<void(LoadOutcome)> done) {
          if (alive.expired()) {
            done(LoadOutcome::noMore);
            return;
          }
          loadMore().then([done](bool more) { done(more ? LoadOutcome::more : LoadOutcome::noMore); });
        };
        o.onSelect = [this, alive](const QString &id) {
          if (!alive.expired())
            onSelected(id);
        };
        o.onOpened = [this, alive](const QString &) {
          if (!alive.expired())
            setViewportVisible(true);
        };
        o.onResize = [this, alive](double width) {
          if (alive.expired())
            return;
          // Every step of a drag cancels the write that is still waiting. Widths of 300, 310 and
          // 320 in quick succession end in a single write of 320.
          if (resizeTimer_)
            Clock::instance().cancelTimer(*resizeTimer_);
          // Only the last width of a drag is stored.
          resizeTimer_ = Clock::instance().startTimer(100, this, [this, width] {
            resizeTimer_.reset();
            // The coroutine takes the controller and the width as parameters and not as captures.
            // Parameters are copied into the coroutine's frame and live until it ends, while the
            // captures would be gone with the temporary lambda once it first suspends.
            if (ProviderContainer *c = currentContainer())
              if (auto prefs = c->readIfExists(localPrefControllerProvider))
                [](std::shared_ptr<LocalPrefController> prefs, double width) -> QCoro::Task<void> {
                  auto setting = prefs->set({.mailListWidth = width});
                  co_await setting;
                }(prefs, width);
          });
        };
        layout_ = new ListDetailLayout(std::move(o), parent);
        layout_->list()->setAccessibleName(QStringLiteral("Mails"));
        return layout_;
      },
      this);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(gestures_);

  KeyboardShortcutOptions keys;
  keys.tabType = TabType::mail;
  // The selection decides by all the keys held down and not by the single event, so combinations
  // work whatever key came last. The result says whether the list took the key.
  keys.onKeyDown = [this](const KeyEvent &) {
    return selection_.onKeyDown(KeyRegistry::instance().heldKeys());
  };
  keys.onKeyRepeat = [this](const KeyEvent &) {
    return selection_.onKeyRepeat(KeyRegistry::instance().heldKeys());
  };
  keys_ = new KeyboardShortcut(this, keys);

  if (ProviderContainer *c = currentContainer()) {
    // The list and the tab's thread live while the list is shown.
    subscriptions_.push_back(
        c->listen(mailListControllerProvider, [this, alive](const MailListState &, const MailListState &) {
          if (alive.expired())
            return;
          // The rows are brought up to date before the notification is checked, because that check
          // looks for the thread in rows_. In the other order a mail that has just arrived would
          // not be found.
          if (layout_)
            syncRows();
          checkPayloadThenAction();
        }));
    subscriptions_.push_back(c->listen(mailThreadListControllerProvider(TabType::mail),
                                       [](const MailThreadState &, const MailThreadState &) {}));
    subscriptions_.push_back(
        c->listen(authControllerProvider, [this, alive](const UserEntity &a, const UserEntity &b) {
          // Rows show only the account colours and the two swipe settings of the user, so other
          // changes to the user do not rebuild the list.
          if (!alive.expired() &&
              (a.mailColors != b.mailColors || a.mailSwipeLeftActionType != b.mailSwipeLeftActionType ||
               a.mailSwipeRightActionType != b.mailSwipeRightActionType))
            rebuild();
        }));
    if (auto list = controller())
      subscriptions_.push_back(list->searchFlag().listen([this, alive](const bool &, const bool &) {
        if (!alive.expired())
          refreshAppBar();
      }));
  }
  subscriptions_.push_back(
      pendingNotificationPayload().listen([this, alive](const std::optional<NotificationPayload> &a,
                                                        const std::optional<NotificationPayload> &b) {
        if (!alive.expired() && a != b)
          checkPayloadThenAction();
      }));
  subscriptions_.push_back(
      isGuideOn().listen([this, alive](const std::optional<QString> &, const std::optional<QString> &) {
        if (!alive.expired())
          onGuideOnListener();
      }));
  // A notification may have been tapped while the app was in the background, so the pending
  // payload is looked at again on return.
  new ForegroundWatcher(this, [this, alive](bool isForeground, bool) {
    if (isForeground && !alive.expired())
      checkPayloadThenAction();
  });
  ThemeContext::onChanged(this, [this, alive] {
    if (alive.expired())
      return;
    if (auto *icon = qobject_cast<IconView *>(searchButton_->child()))
      icon->setColor(ThemeContext::isDarkMode() ? ThemeContext::onSurface() : ThemeContext::shadow());
    rebuild();
  });
  // The listener above reports only later changes. This one look, after construction has finished,
  // catches a tour step that was already on when the screen was made.
  QTimer::singleShot(0, this, [this, alive] {
    if (!alive.expired())
      onGuideOnListener();
  });
  refreshAppBar();
  rebuild();
}

MailListScreen::~MailListScreen() {
  // Comes first, so that anything the rest of the teardown sets off already finds the screen
  // expired.
  alive_.reset();
  if (resizeTimer_)
    Clock::instance().cancelTimer(*resizeTimer_);
}

// Looked up on every call and not stored, since the container or the provider may not be there. It
// does not create the controller, and callers test for null.
std::shared_ptr<MailListController> MailListScreen::controller() const {
  ProviderContainer *c = currentContainer();
  return c ? c->readIfExists(mailListControllerProvider) : nullptr;
}

UserEntity MailListScreen::user() const {
  return MailListEnv::withDefaults({}, currentContainer()).user();
}

std::optional<LocalPrefEntity> MailListScreen::preferences() const {
  return MailListEnv::withDefaults({}, currentContainer()).preferences();
}

// Nothing selected and no layout both give nullopt. While several mails are selected the result
// can be kMultipleSelectId, which is not a mail's id, so callers that look up a mail must allow
// for it.
std::optional<QString> MailListScreen::selectedItemId() const {
  if (!layout_)
    return std::nullopt;
  const ListDetailEntry *entry = layout_->selectedItem();
  return entry ? std::optional<QString>(entry->id) : std::nullopt;
}

// Both the buttons and the search bar are placed in the same row, and refreshAppBar shows one of
// them at a time. The label is read once here to choose the main button.
QWidget *MailListScreen::buildAppBar() {
  auto *bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("mailListAppBar"));
  bar->setFixedHeight(zoomedPx(47));
  auto *stack = new QHBoxLayout(bar);
  stack->setContentsMargins(0, 0, 0, 0);
  buttonsBar_ = new QWidget(bar);
  auto *row = new QHBoxLayout(buttonsBar_);
  row->setContentsMargins(zoomedPx(12), 0, zoomedPx(12), 0);
  searchButton_ = appBarButton(0xE8A9, buttonsBar_);
  searchButton_->setObjectName(QStringLiteral("mailSearchButton"));
  ZarizoButtonOptions searchOptions;
  searchOptions.tabType = TabType::mail;
  ZarizoButtonKeyboardShortcut find;
  find.title = QStringLiteral("Search mail");
  find.keys = {LogicalKeyboardKey::meta(), LogicalKeyboardKey::character(QLatin1Char('f'))};
  // The shortcut can ask first whether the list would take the held keys, so that one press is not
  // answered twice.
  find.prevOnKeyDown = [this](const KeyEvent &) { return wouldTakeKeyDown(); };
  searchOptions.shortcuts.push_back(find);
  searchButton_->setOptions(searchOptions);
  searchButton_->setOnTap([this] { search(); });
  searchButton_->setFocusPolicy(Qt::TabFocus);
  row->addWidget(searchButton_);
  row->addStretch(1);
  // Labels that can be emptied get a button for that in the error colour, and every other label
  // gets Compose with its shortcut.
  if (const std::optional<MailEmptyLabelText> empty = mailEmptyLabelText(labelId_)) {
    mainButton_ = textButton(0xE8CA, empty->button, ThemeContext::error(), buttonsBar_);
    mainButton_->setOnTap([this] { emptyLabel(); });
  } else {
    mainButton_ = textButton(0xE833, QStringLiteral("Compose"), ThemeContext::primary(), buttonsBar_);
    ZarizoButtonOptions options;
    options.tabType = TabType::mail;
    ZarizoButtonKeyboardShortcut n;
    n.keys = {LogicalKeyboardKey::meta(), LogicalKeyboardKey::character(QLatin1Char('n'))};
    n.prevOnKeyDown = [this](const KeyEvent &) { return wouldTakeKeyDown(); };
    options.shortcuts.push_back(n);
    mainButton_->setOptions(options);
    mainButton_->setOnTap([this] { compose(); });
  }
  mainButton_->setObjectName(QStringLiteral("mailMainButton"));
  mainButton_->setFocusPolicy(Qt::TabFocus);
  row->addWidget(mainButton_);
  stack->addWidget(buttonsBar_);

  ZarizoSearchBarOptions so;
  so.hintText = QStringLiteral("Search...");
  so.onSubmitted = [this](const QString &text) { submitSearch(text); };
  so.onClose = [this] { unsearch(); };
  searchBar_ = new ZarizoSearchBar(mailListLoadingListener(), so, bar);
  searchBar_->setObjectName(QStringLiteral("mailSearchBar"));
  // Key presses in the field pass through eventFilter, which turns a lone Escape into leaving the
  // search.
  searchBar_->field()->installEventFilter(this);
  stack->addWidget(searchBar_);
  return bar;
}

void MailListScreen::refreshAppBar() {
  // Without a controller the screen counts as not searching, so the ordinary buttons show.
  auto c = controller();
  const bool searching = c && c->isSearch();
  buttonsBar_->setVisible(!searching);
  searchBar_->setVisible(searching);
}

void MailListScreen::rebuild() {
  if (!layout_)
    return;
  // When syncRows has set every entry anew the rows are already fresh, and building them a second
  // time would be wasted work.
  const bool rowsBuilt = syncRows();
  // The selection, the accounts' colours, the swipe settings and the theme
  // show in every row.
  if (!rowsBuilt)
    layout_->list()->rebuildRows();
}

bool MailListScreen::syncRows() {
  auto c = controller();
  // The old count is kept before the list is let go, because the splice check below needs it.
  const qsizetype n = rows_.size();
  // Let go of the shown list first: the display list then changes it in
  // place instead of copying every mail of it.
  rows_ = QList<MailEntity>();
  if (c)
    rows_ = displayList_.update(c->lists(), c->shownLabel(), MailListController::email(),
                                MailDateShift::current());
  const qsizetype m = rows_.size();
  const MailDisplayList::Change &change = displayList_.lastChange();
  bool allBuilt = false;
  // A splice is right only if the layout still holds exactly what the change was worked out from:
  // the n old mails and the bulk entry, so 21 items for 20 mails. Anything else sets all entries
  // again. The missing controller is tested first, because `change` then still describes an
  // earlier update.
  if (!c || change.whole || entriesFor_ != layout_ || qsizetype(layout_->items().size()) != n + 1) {
    // The first rows of this layout: every entry, behind the bulk entry.
    std::vector<ListDetailEntry> entries;
    entries.reserve(std::size_t(m) + 1);
    std::weak_ptr<int> alive = alive_;
    ListDetailEntry bulk;
    // The bulk entry has no height and is never seen in the list. It exists so that the layout can
    // select it and show the bulk view as its details.
    bulk.id = kMultipleSelectId;
    bulk.builder = [](bool) {
      auto *none = new QWidget;
      none->setFixedHeight(0);
      return none;
    };
    bulk.onTap = [] {};
    bulk.detailsBuilder = [this, alive](QWidget *parent, bool, std::function<void()>) -> QWidget * {
      return alive.expired() ? nullptr : buildBulkView(parent);
    };
    entries.push_back(std::move(bulk));
    // Looping over a const view keeps the shared list from detaching, which would copy every mail.
    for (const MailEntity &mail : std::as_const(rows_))
      entries.push_back(entryFor(mail));
    entriesFor_ = layout_;
    layout_->setItems(std::move(entries));
    allBuilt = true;
  } else {
    // Only the rows that are other records than before are built again.
    const qsizetype at = change.at;
    const qsizetype removed = change.removed.size();
    std::vector<ListDetailSplice> splices;
    // With equal counts the records are compared in pairs, and only those that differ are
    // replaced. If one of five mails was read, one row is built and the other four stay. An
    // unchanged list gives no splice at all.
    if (removed == change.inserted) {
      for (qsizetype i = 0; i < removed; ++i)
        if (!(change.removed[i] == rows_.at(at + i))) {
          ListDetailSplice s;
          // One more than the mail's index, for the bulk entry in front. A change that starts at
          // mail 3 and differs at i = 2 replaces item 6.
          s.at = int(at + i) + 1;
          s.removed = 1;
          s.inserted.push_back(entryFor(rows_.at(at + i)));
          splices.push_back(std::move(s));
        }
    } else {
      // When the counts differ the pairs no longer match up, so the whole changed run is replaced
      // in one splice. Two new mails at the top give at = 1, removed = 0 and two inserted entries.
      ListDetailSplice s;
      s.at = int(at) + 1;
      s.removed = int(removed);
      s.inserted.reserve(std::size_t(change.inserted));
      for (qsizetype i = at; i < at + change.inserted; ++i)
        s.inserted.push_back(entryFor(rows_.at(i)));
      splices.push_back(std::move(s));
    }
    layout_->spliceItems(std::move(splices));
  }
  // The bulk view counts the selection; a thread view follows its thread
  // controller itself and keeps its page.
  if (selectedItemId() == kMultipleSelectId)
    layout_->refreshDetails();
  return allBuilt;
}

// The entry's builders hold a copy of the mail, so a row shows the record it was made from until
// syncRows replaces the entry. onTap is empty because the button in the row handles the tap
// through selection_.
ListDetailEntry MailListScreen::entryFor(const MailEntity &mail) {
  std::weak_ptr<int> alive = alive_;
  ListDetailEntry e;
  e.id = mail.id().value_or(QString());
  e.builder = [this, mail](bool selected) { return buildRow(mail, selected); };
  e.onTap = [] {};
  e.detailsBuilder = [this, alive, mail](QWidget *parent, bool, std::function<void()>) -> QWidget * {
    return alive.expired() ? nullptr : buildDetails(mail, parent);
  };
  return e;
}

QWidget *MailListScreen::buildRow(const MailEntity &mail, bool selectedBeside) {
  const QString id = mail.id().value_or(QString());
  // While the screen's own selection is empty, the row the layout has open is the highlighted one.
  // As soon as it holds any id, it alone decides, so an open row outside the selection is not
  // marked.
  const bool selected =
      selection_.selectedItemIds().isEmpty() ? selectedBeside : selection_.isRowSelected(id);
  const UserEntity u = user();
  MailRowContent::Look look;
  look.sender = mailSenderText(mail, labelId_);
  look.subject = mailSubjectText(mail);
  look.preview = mailPreviewText(mail);
  look.date = mail.getDateString(Clock::instance().now()).value_or(QString());
  look.count = mailThreadCount(mail);
  look.unread = mail.isUnread();
  look.pinned = mail.isPinned();
  // Drafts are shown strong whether read or not.
  look.strong = look.unread || labelId_ == MailLabelIds::draft;
  look.selected = selected;
  const QMap<QString, QString> colors = u.userMailColors();
  // An account without a colour, or with one that cannot be read as hex, keeps the transparent
  // default.
  if (colors.contains(mail.hostEmail()))
    look.account = ColorX::fromHex(colors.value(mail.hostEmail())).value_or(Qt::transparent);

  ZarizoButtonStyle style;
  style.padding = EdgeInsets::symmetric(0, 8);
  style.borderRadius = CornerRadii::circular(0);
  // No alignment: the content takes the row's whole width.
  style.alignment = Qt::Alignment();
  auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scale);
  button->setObjectName(QStringLiteral("mailRow"));
  button->setId(id);
  button->setChild(new MailRowContent(look));
  button->setSelected(selected);
  // The painted row in words, in the order it is drawn.
  AccessibleControl readAs;
  readAs.role = QAccessible::ListItem;
  QStringList words{look.sender, look.subject, look.preview, look.date};
  // The count goes in right after the sender. This happens before the empty words are removed, so
  // position 1 is correct even when the sender is empty.
  if (look.count > 1)
    words.insert(1, QStringLiteral("%1 messages").arg(look.count));
  // Empty parts are dropped so that the joined name has no doubled commas. A mail without a
  // subject reads "Ann, 3 messages, preview, date".
  words.removeAll(QString());
  readAs.name = words.join(QStringLiteral(", "));
  QStringList marks;
  if (look.unread)
    marks << QStringLiteral("Unread");
  if (look.pinned)
    marks << QStringLiteral("Pinned");
  readAs.description = marks.join(QStringLiteral(", "));
  readAs.selected = selected;
  setAccessibleControl(button, std::move(readAs));
  std::weak_ptr<int> alive = alive_;
  button->setOnTap([this, alive, mail] {
    if (alive.expired())
      return;
    // The modifier keys are read at the moment of the tap, since they decide how tapRow treats the
    // row.
    const LogicalKeyList held = KeyRegistry::instance().heldKeys();
    selection_.tapRow(mail, LogicalKeyboardKeyListX::isMetaPressed(held),
                      LogicalKeyboardKeyListX::isShiftPressed(held));
  });
  button->setOnSecondaryTapDown([this, alive, mail](const TapDownDetails &details) {
    if (alive.expired())
      return;
    QMenu *menu = buildRightClickMenu(menuTargets(mail), details.globalPosition.toPoint());
    // popup returns at once, so the menu cannot be deleted here. Without this it would stay a
    // child of the screen, and one more would be added with every right click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(details.globalPosition.toPoint());
  });
  button->setOnTwoFingerDragSelect([this, alive, id] {
    if (!alive.expired())
      selection_.addToSelectedItemIds({id});
  });
  button->setOnTwoFingerDragDisselect([this, alive, id] {
    if (!alive.expired())
      selection_.removeFromSelectedItemIds({id});
  });
  if (gestures_) {
    attachToGestureController(button, gestures_->controller());
    // A press on a selected row presses the whole selection, so the rows
    // of a two-finger drag start from it.
    std::weak_ptr<MultiFingerGestureController> gestures = gestures_->controller();
    // Only a row of the selection hands its press on, and it does so for all the selected ids. The
    // gesture controller is held weakly, so a row does not keep it alive.
    const auto handOver = [this, alive, gestures, id](bool down) {
      auto controller = gestures.lock();
      if (alive.expired() || !controller || !selection_.isRowSelected(id))
        return;
      const QStringList ids = selection_.selectedItemIds();
      down ? controller->notifyTapDownFromWidgetListeners(ids)
           : controller->notifyTapUpFromWidgetListeners(ids);
    };
    button->setOnTapDown([handOver](const TapDownDetails &) { handOver(true); });
    button->setOnTapUp([handOver](const TapUpDetails &) { handOver(false); });
    // A cancelled press counts as a release, otherwise the controller would go on treating the
    // rows as pressed.
    button->setOnTapCancel([handOver] { handOver(false); });
  }

  // A thin line in the outline colour under every row.
  auto *framed = new QWidget;
  auto *col = new QVBoxLayout(framed);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(button);
  auto *line = new QWidget(framed);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, withAlpha(ThemeContext::outline(), 0.5));
  line->setPalette(pal);
  col->addWidget(line);

  SlideActionRowOptions cell;
  cell.key = id;
  cell.child = framed;
  cell.backgroundColor = QColor(Qt::transparent);
  // A swipe to the right uncovers the leading side, so the right setting fills leadingActions and
  // the left one trailingActions. Users who have set nothing get read/unread and pin/unpin.
  cell.leadingActions =
      swipeActions(mail, u.mailSwipeRightActionType.value_or(MailPrefSwipeActionType::readUnread));
  cell.trailingActions =
      swipeActions(mail, u.mailSwipeLeftActionType.value_or(MailPrefSwipeActionType::pinUnpin));
  auto *slide = new SlideActionRow(std::move(cell));
  slide->setObjectName(QStringLiteral("mailSlideRow"));
  return slide;
}

std::vector<SlideAction> MailListScreen::swipeActions(const MailEntity &mail,
                                                      MailPrefSwipeActionType action) {
  // No button for this mail means an empty list, which leaves that side of the row without an
  // action.
  if (!swipeGivesButton(mail, action))
    return {};
  SlideAction a;
  const bool unread = mail.isUnread(), pinned = mail.isPinned();
  a.title = MailPrefSwipeActionTypeX::getSwipeButtonTitle(action, unread, pinned);
  a.subtitle = MailPrefSwipeActionTypeX::getSwipeButtonSubtitle(action, unread, pinned);
  a.style = ThemeContext::labelLarge().textColor(ThemeContext::onPrimary());
  a.style.fontWeight = 700;
  a.color = MailPrefSwipeActionTypeX::getColor(action, ThemeContext::secondary(), ThemeContext::tertiary());
  a.width = 100;
  std::weak_ptr<int> alive = alive_;
  // The label is copied so that the plan can be worked out without touching the screen. Only
  // running the plan needs the screen, and that is behind the alive test.
  const QString label = labelId_;
  a.onTap = [this, alive, mail, action, label](SlideActionHandler handler) {
    const MailSwipePlan plan = swipePlan(mail, action, label);
    // The cell animates the row away (or closes) first; the action's change
    // reaches the list after that.
    handler(plan.removesRow, [this, alive, plan] {
      if (!alive.expired())
        runPlan(plan.plan);
    });
  };
  return {a};
}

// A right click inside the selection acts on all of it, and one outside acts on that row alone and
// leaves the selection as it is. With three mails selected, a click on one of them gives three
// targets and a click on a fourth gives one.
QList<MailEntity> MailListScreen::menuTargets(const MailEntity &row) const {
  if (const std::optional<QString> id = row.id(); id && selection_.isRowSelected(*id))
    return selection_.selectedRows();
  return {row};
}

QMenu *MailListScreen::buildRightClickMenu(const QList<MailEntity> &targets, const QPoint &globalPosition) {
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("mailRightClickMenu"));
  std::weak_ptr<int> alive = alive_;
  for (MailRightClickOptionType option : rightClickOptions(targets, labelId_)) {
    const QString title = MailRightClickOptionTypeX::getTitle(option, targets, labelId_);
    QAction *action = menu->addAction(title);
    const char32_t glyph = MailRightClickOptionTypeX::getIcon(option, targets);
    // The glyph is also kept as plain data on the action, because it cannot be read back from the
    // painted icon.
    action->setData(QVariant::fromValue(uint(glyph)));
    const bool danger = MailRightClickOptionTypeX::isDistructive(option, targets);
    // The destructive style: the entry and its icon in the error colour.
    action->setProperty("destructive", danger);
    action->setIcon(menuIcon(glyph, danger ? ThemeContext::error() : ThemeContext::onSurface()));
    const QString label = labelId_;
    // Targets, label and position are copied when the menu is built, so the action applies to the
    // mails the menu was opened for even if the list changes while it is open.
    connect(action, &QAction::triggered, this, [this, alive, targets, option, label, globalPosition] {
      if (!alive.expired())
        runPlan(rightClickPlan(targets, option, label, true), globalPosition);
    });
    if (option == MailRightClickOptionType::forward)
      menu->addSeparator();
  }
  return menu;
}

// Swipes, menu entries, bulk buttons and the selection's keys all run their plans through here.
// The position matters only for creating a task, where it decides between the small popup and the
// full form.
void MailListScreen::runPlan(const MailActionPlan &plan, std::optional<QPoint> position) {
  // An empty plan stops before the reset below, so it leaves the selection and the details
  // untouched.
  if (plan.call == MailCall::none)
    return;
  // A runner set through setPlanRunner takes the place of the action only. The selection is still
  // reset and the details closed afterwards, as after a real action.
  if (planRunner()) {
    planRunner()(plan);
  } else {
    switch (plan.call) {
    case MailCall::reply:
      // This and the next three calls work on one mail and take the first, so their plans must
      // hold at least one.
      reply(plan.mails.front());
      break;
    case MailCall::replyAll:
      replyAll(plan.mails.front());
      break;
    case MailCall::forward:
      forward(plan.mails.front());
      break;
    case MailCall::createTask:
      showCreateTaskPopup(plan.mails.front(), position);
      break;
    default:
      runAction(plan);
    }
  }
  // The selection is emptied before the details close, so whatever the closing sets off no longer
  // finds the old ids selected.
  if (plan.resetAndClose) {
    selection_.resetSelectedItemIds();
    closeDetails();
  }
}

LinkedMailEntity mailLinkOf(const MailEntity &mail, bool withTimezone) {
  LinkedMailEntity link;
  link.hostMail = mail.hostEmail();
  // An empty name counts like a missing one, and the address stands in for it. Without a sender
  // the field stays as it was declared.
  if (const std::optional<MailUserEntity> from = mail.from())
    link.fromName = from->name && !from->name->isEmpty() ? *from->name : from->address;
  link.messageId = mail.id().value_or(QString());
  link.title = mail.subject().value_or(QString());
  link.threadId = mail.threadId().value_or(QString());
  link.type = mail.type();
  // A mail without a date is linked with the current time.
  link.date = mail.date().value_or(Clock::instance().now());
  link.link = mail.link();
  link.pageToken = mail.pageToken();
  link.labelIds = mail.labelIds().value_or(QStringList());
  link.encrypted = true;
  if (withTimezone)
    link.timezone = mail.timezone();
  return link;
}

void MailListScreen::showCreateTaskPopup(const MailEntity &mail, std::optional<QPoint> globalPosition) {
  if (!globalPosition) {
    // From a swipe: the full form in a popup, an all-day task today.
    const QDateTime today = Clock::instance().now().date().startOfDay();
    MobileTaskCreateParams params;
    params.isAllDay = true;
    params.startDate = today;
    params.endDate = today;
    params.tabType = TabType::mail;
    params.sourceType = CalendarTaskEditSourceType::mail;
    params.description = mail.snippet().value_or(QString()).trimmed();
    params.titleHint = mail.subject();
    params.linkedMail = mailLinkOf(mail, true);
    Utils::showPopupDialog(
        [params](PopupDialog *) -> QWidget * { return new MobileTaskCreateWidget(params); });
    return;
  }
  // For a start of 10:15 and a default length of 45 minutes, the end is 60 * 45 = 2700 seconds
  // later, at 11:00. Without a setting the length is 60 minutes. The task begins as all-day but
  // carries these times along.
  const QDateTime start = nextQuarterHour(Clock::instance().now());
  InboxSimpleTaskCreateParams params;
  params.isAllDay = true;
  params.startDate = start;
  params.endDate = start.addSecs(60 * user().taskDefaultDurationInMinutes.value_or(60));
  params.tab = TabType::mail;
  params.calendarTaskEditSourceType = CalendarTaskEditSourceType::mail;
  params.title = mail.subject();
  params.description = mail.snippet();
  params.linkedMail = mailLinkOf(mail, false);
  ContextMenuRequest request;
  request.child = new InboxSimpleTaskCreateWidget(params);
  request.context = this;
  // The click comes in screen coordinates, while the request is filled with a position inside the
  // window.
  request.position = window()->mapFromGlobal(*globalPosition);
  request.borderRadius = 6;
  request.width = 300;
  request.barrierDismissible = true;
  ContextMenuZone::showContextMenu(std::move(request));
}

std::vector<MailBulkButton> MailListScreen::bulkButtons() const {
  return mailBulkButtons(selection_.selectedRows(), labelId_);
}

// Built anew through refreshDetails whenever syncRows runs with the bulk entry open, so the count
// and the buttons match the selection without listeners of their own.
QWidget *MailListScreen::buildBulkView(QWidget *parent) {
  if (selection_.selectedItemIds().isEmpty())
    return centredText(QStringLiteral("No email selected."), parent);
  auto *view = new QWidget(parent);
  view->setObjectName(QStringLiteral("mailBulkView"));
  auto *column = new QVBoxLayout(view);
  // The stretches before and after, here and in the two inner rows, keep the content centred in
  // both directions.
  column->addStretch(1);
  auto *head = new QHBoxLayout;
  head->addStretch(1);
  head->addWidget(new IconView(mailIcon(0xE859), 22, &ThemeContext::onSurface, view));
  auto *count = new QLabel(QStringLiteral("%1 Selected").arg(selection_.selectedItemIds().size()), view);
  count->setObjectName(QStringLiteral("mailBulkCount"));
  QFont f = ThemeContext::titleLarge().toFont(count->font());
  f.setBold(true);
  count->setFont(f);
  head->addWidget(count);
  head->addStretch(1);
  column->addLayout(head);
  column->addSpacing(zoomedPx(24));
  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(zoomedPx(10));
  buttons->addStretch(1);
  std::weak_ptr<int> alive = alive_;
  for (const MailBulkButton &b : bulkButtons()) {
    ZarizoButtonStyle style;
    style.padding = EdgeInsets::symmetric(10, 6);
    style.borderRadius = CornerRadii::circular(6);
    style.border = BorderSide{ThemeContext::outline(), 1};
    auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, view);
    button->setObjectName(QStringLiteral("bulk:") + b.title);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(zoomedPx(6));
    row->addWidget(new IconView(mailIcon(b.glyph), 16, &ThemeContext::onSurface, content));
    auto *text = buttonLabel(b.title, content);
    row->addWidget(text);
    button->setChild(content);
    // The loop's button is gone once the view is built, so the tap handler keeps its own copy of
    // the plan.
    const MailActionPlan plan = b.plan;
    button->setOnTap([this, alive, plan] {
      if (!alive.expired())
        runPlan(plan);
    });
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  column->addLayout(buttons);
  column->addStretch(1);
  return view;
}

QWidget *MailListScreen::buildDetails(const MailEntity &mail, QWidget *parent) {
  // Drafts have no thread view: they open in the compose window through openDraft. The layout
  // still gets a widget, one without any size.
  if (labelId_ == MailLabelIds::draft) {
    auto *none = new QWidget(parent);
    none->setFixedSize(0, 0);
    return none;
  }
  MailDetailScreen::Inputs in;
  in.tabType = TabType::mail;
  in.mails = mailThreadOf(mail);
  in.anchorMailId = mail.id().value_or(QString());
  // `me` stays unset when the mail's account is not among the connected ones.
  if (const std::optional<LocalPrefEntity> pref = preferences())
    if (const std::optional<MailComposeUser> me = mailMeOf(mail, *pref))
      in.me = MailUserEntity{me->address, me->name, MailEntityType::google};
  in.dark = ThemeContext::isDarkMode();
  std::weak_ptr<int> alive = alive_;
  // The thread view can ask whether the list would take a key before using it itself. After the
  // screen is gone the answer is no.
  in.onKeyDown = [this, alive](const KeyEvent &) { return !alive.expired() && wouldTakeKeyDown(); };
  in.onKeyRepeat = [this, alive](const KeyEvent &) { return !alive.expired() && wouldTakeKeyRepeat(); };
  in.onClose = [this, alive] {
    if (!alive.expired())
      closeDetails();
  };
  return new MailDetailScreen(std::move(in), MailDetailScreen::servicesOf(TabType::mail), parent);
}

bool MailListScreen::wouldTakeKeyDown() const {
  // onKeyDown is not const, hence the cast. The second argument, left out for real key presses,
  // marks this as a mere question, and this method's own const holds only as long as onKeyDown
  // changes nothing when it is set.
  return const_cast<MailListSelection &>(selection_).onKeyDown(KeyRegistry::instance().heldKeys(), true);
}

bool MailListScreen::wouldTakeKeyRepeat() const {
  return const_cast<MailListSelection &>(selection_).onKeyRepeat(KeyRegistry::instance().heldKeys(), true);
}

// Publishes the opened mail's thread for the mail tab. An id that is not a mail's, such as the
// bulk entry's, is not found in the rows and changes nothing.
void MailListScreen::onSelected(const QString &id) {
  const auto it =
      std::find_if(rows_.cbegin(), rows_.cend(), [&id](const MailEntity &m) { return m.id() == id; });
  if (it == rows_.cend())
    return;
  ProviderContainer *c = currentContainer();
  if (!c)
    return;
  auto selected = c->read(mailSelectedProvider);
  // The map is copied, changed for this tab and set back whole, so the entries of the other tabs
  // are kept.
  MailSelectedMap map = selected->state();
  const auto current = map.find(TabType::mail);
  MailSelectedEntity entry;
  // The label and the account filter are carried over from the tab's present entry, since opening
  // a mail changes neither. Without an entry the inbox with no filter is assumed.
  entry.labelId = current == map.end() ? MailLabelIds::inbox : current->second.labelId;
  entry.email = current == map.end() ? std::nullopt : current->second.email;
  entry.threadId = it->threadId();
  entry.hostEmail = it->hostEmail();
  entry.type = it->type();
  entry.threads = std::make_shared<const QList<MailEntity>>(mailThreadOf(*it));
  map[TabType::mail] = entry;
  selected->setState(map);
  setViewportVisible(false);
}

void MailListScreen::setViewportVisible(bool) {
  // The content viewer made in advance has no hiding switch of its own yet;
  // the thread view shows its opened mail when it has drawn it.
}

void MailListScreen::openDetails(const QString &id) {
  // An id that is already open is not opened again, so the thread view is not built a second time.
  if (layout_ && selectedItemId() != id)
    layout_->openDetails(id);
}

void MailListScreen::closeDetails() {
  if (layout_)
    layout_->closeDetails();
  setViewportVisible(false);
}

void MailListScreen::close() {
  if (layout_)
    layout_->closeDetails();
}

QCoro::Task<bool> MailListScreen::loadMore() {
  // The coroutine holds the controller itself, and after the wait it uses only this pointer. A
  // screen closed while mails are loading is therefore not touched.
  std::shared_ptr<MailListController> c = controller();
  if (!c)
    co_return false;
  try {
    // Searching with nothing submitted yet loads the plain list further. Otherwise the same search
    // goes on with the stored query, with true where submitSearch passes false for a new one.
    if (!c->isSearch() || !query_) {
      co_await c->loadMore();
    } else {
      co_await c->search(email_, labelId_, true, *query_);
    }
  } catch (...) {
    // A failed load reports that there is no more, which the layout's callback turns into
    // LoadOutcome::noMore. Errors do not leave this function.
    co_return false;
  }
  co_return c->isAbleToLoadMore();
}

void MailListScreen::search() {
  if (auto c = controller(); c && !c->isSearch())
    c->setIsSearch(true);
  // The search bar has to be visible before its field is focused, because a hidden widget does not
  // take the focus.
  refreshAppBar();
  searchBar_->field()->setFocus();
}

void MailListScreen::submitSearch(const QString &text) {
  // Stored for loadMore, which needs the same text to fetch the following results.
  query_ = text;
  if (auto c = controller())
    c->search(email_, labelId_, false, text);
  // The open thread belongs to the list shown before the search, so it is closed. The focus then
  // returns to the field for a further query.
  close();
  searchBar_->field()->setFocus();
  logAnalyticsEvent(QStringLiteral("mail_search"));
}

void MailListScreen::unsearch() {
  searchBar_->field()->clearFocus();
  query_.reset();
  if (auto c = controller()) {
    // The search flag is cleared before refreshAppBar reads it, and the label's local mails are
    // asked for before the rows are rebuilt.
    c->setIsSearch(false);
    c->loadLocal(labelId_);
  }
  searchBar_->field()->clear();
  refreshAppBar();
  rebuild();
}

void MailListScreen::compose() {
  Utils::showMailEditScreen({});
  logAnalyticsEvent(QStringLiteral("mail_compose"));
}

void MailListScreen::reply(const MailEntity &mail) {
  logAnalyticsEvent(QStringLiteral("mail_reply"));
  composeFromMail(MailSendPopupType::reply, mail);
}

void MailListScreen::replyAll(const MailEntity &mail) {
  logAnalyticsEvent(QStringLiteral("mail_reply_all"));
  composeFromMail(MailSendPopupType::replyAll, mail);
}

void MailListScreen::forward(const MailEntity &mail) {
  logAnalyticsEvent(QStringLiteral("mail_forward"));
  composeFromMail(MailSendPopupType::forward, mail);
}

void MailListScreen::emptyLabel() {
  const std::optional<MailEmptyLabelText> text = mailEmptyLabelText(labelId_);
  if (!text)
    return;
  PopupOptions options;
  options.size = QSizeF(320, 200);
  options.isFlexibleHeightPopup = true;
  options.forcePopup = true;
  // The popup may still be open when the screen is gone, so the label is copied and the functions
  // below do not use `this`.
  const QString label = labelId_;
  Utils::showPopupDialog(
      [text, label](PopupDialog *popup) -> QWidget * {
        // The deletion takes time and the popup can be closed meanwhile. The guarded pointer turns
        // null then, and the closing function does nothing.
        QPointer<PopupDialog> guard(popup);
        auto *confirm = new MailActionConfirmPopup(
            text->title, text->message,
            [label]() -> QCoro::Task<void> { co_await MailAction::deleteAll(label); },
            [guard] {
              if (guard)
                guard->close();
            });
        confirm->setObjectName(QStringLiteral("mailEmptyLabelConfirm"));
        return confirm;
      },
      options);
}

// Called on list changes, new payloads and returns to the foreground, so it must bear being run
// repeatedly for one payload. It does not clear the payload itself; the test for the thread that
// is already open ends the repeats.
void MailListScreen::checkPayloadThenAction() {
  const std::optional<NotificationPayload> payload = pendingNotificationPayload().value();
  if (!payload || payload->contains(QStringLiteral("isHome")))
    return;
  std::weak_ptr<int> alive = alive_;
  // Deferred to the event loop, so that the notification which led here is finished before the
  // details are opened. The payload is copied, and the screen's state is read only when the call
  // runs.
  QTimer::singleShot(0, this, [this, alive, payload] {
    if (alive.expired())
      return;
    const QString mailId = payload->value(QStringLiteral("mailId"));
    const QString threadId = payload->value(QStringLiteral("threadId"));
    if (!isMailPayloadType(payload->value(QStringLiteral("type"))) || mailId.isEmpty() || threadId.isEmpty())
      return;
    // Only the inbox without an account filter follows a notification, so lists of other labels or
    // of a single account stay where they are.
    if (labelId_ != MailLabelIds::inbox || email_)
      return;
    if (ProviderContainer *c = currentContainer())
      if (auto thread = c->readIfExists(mailThreadListControllerProvider(TabType::mail)))
        if (thread->threadId() == threadId)
          return;
    int index = -1;
    for (int i = 0; i < rows_.size(); ++i)
      if (rows_.at(i).threadId() == threadId) {
        index = i;
        break;
      }
    // The thread is not in the list yet. The list listener calls this method again when the rows
    // change.
    if (index < 0)
      return;
    openDetails(mailId);
    // The scroll waits a second after the opening and adds one to the index for the bulk entry:
    // the mail at index 4 is item 5. The index is the one found before the wait.
    QTimer::singleShot(1000, this, [this, alive, index] {
      if (!alive.expired() && listController_ && listController_->isAttached())
        listController_->scrollTo(index + 1, 0.5, 100, QEasingCurve::InOutCubic);
    });
  });
}

void MailListScreen::onGuideOnListener() {
  const QString tourThread = QStringLiteral("m_0120_01");
  if (isGuideOn().value() == QStringLiteral("mailCreateTaskGuideKey")) {
    // beforeTourThread_ is an optional inside an optional: the outer one says that a tour is on,
    // the inner one what was open, possibly nothing. It is filled only once, or a second call
    // would remember the tour's own thread.
    if (!beforeTourThread_)
      beforeTourThread_ = selectedItemId();
    openDetails(tourThread);
    return;
  }
  if (!beforeTourThread_)
    return;
  // The tour only showed its thread: the mail tab goes back to what the
  // user had open, unless the user has opened another one since.
  const std::optional<QString> before = *std::exchange(beforeTourThread_, std::nullopt);
  // Nothing is restored if the user has moved on to another thread, or if the tour's thread was
  // the one already open before.
  if (selectedItemId() != tourThread || before == tourThread)
    return;
  // The bulk view is not opened again, because it depends on a selection and not on an id. In that
  // case, and when nothing was open, the details close.
  if (before && *before != kMultipleSelectId)
    openDetails(*before);
  else
    closeDetails();
}

bool MailListScreen::eventFilter(QObject *watched, QEvent *event) {
  if (searchBar_ && watched == searchBar_->field() && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    const LogicalKeyList held = KeyRegistry::instance().heldKeys();
    // The key registry may or may not have recorded the Escape already, so both an empty list and
    // Escape alone are accepted. With another key held, such as Shift, the press goes on to the
    // field.
    const bool onlyEscape = key->key() == Qt::Key_Escape &&
                            (held.isEmpty() || held == LogicalKeyList{LogicalKeyboardKey::escape()});
    if (onlyEscape) {
      unsearch();
      // Returning true ends the event here, so the field does not handle the same Escape as well.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace zarizo

#include "moc_mail_list_screen.cpp"
