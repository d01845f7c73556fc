#include "components/controls/wrapped_label/wrapped_label.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <unordered_map>

namespace zarizo {

struct WrappedLabel::Sizes {
  std::optional<QSize> hint;
  std::optional<QSize> minimum;
  struct Height {
    int width = std::numeric_limits<int>::min();
    int height = 0;
  };
  // The widths asked last. The layouts of a page settle on a few for each
  // label, but one text stands in many rows (the sign-in note under every
  // row of a page): its labels together ask at more widths than one
  // label does, and fewer kept let each opening of the page measure again.
  std::array<Height, 16> heights{};
  std::size_t next = 0;
};

namespace {

struct MeasureHash {
  std::size_t operator()(const WrappedLabel::Measure &m) const {
    return qHashMulti(0, m.text, m.font, m.minimumSize.width(), m.maximumSize.width(), m.alignment,
                      m.contents.left(), m.contents.right(), m.margin, m.indent, m.wordWrap, int(m.format));
  }
};

// The sizes of every label text measured in this process. The settings
// pages show a few hundred texts; past this many the store starts over
// (labels keep the sizes they hold).
constexpr std::size_t kKeptMeasures = 4096;

std::shared_ptr<WrappedLabel::Sizes> sharedSizes(const WrappedLabel::Measure &m) {
  // Never destroyed: destroyed with the other statics, its fonts would let
  // go of their font engines after the application that made them is gone.
  static auto &kept =
      *new std::unordered_map<WrappedLabel::Measure, std::shared_ptr<WrappedLabel::Sizes>, MeasureHash>();
  if (const auto it = kept.find(m); it != kept.end())
    return it->second;
  if (kept.size() >= kKeptMeasures)
    kept.clear();
  auto sizes = std::make_shared<WrappedLabel::Sizes>();
  kept.emplace(m, sizes);
  return sizes;
}

// The resolution fonts without a device are measured at.
int fontDpi() {
  const QScreen *screen = QGuiApplication::primaryScreen();
  return screen ? qRound(screen->logicalDotsPerInchY()) : 0;
}

// A text's lines as QPainter::drawText lays them out in a rectangle of one
// width: the same text engine and options, each line on a whole pixel below
// the last with the font's leading between them.
struct KeptLines {
  QTextLayout layout;
  // Down to the end of each line, and the widest line up to it.
  std::vector<qreal> bottoms;
  std::vector<qreal> widths;
};

struct KeptLinesKey {
  QString text;
  QFont font;
  int flags = 0;
  int width = 0;
  bool operator==(const KeptLinesKey &) const = default;
};

struct KeptLinesHash {
  std::size_t operator()(const KeptLinesKey &k) const {
    return qHashMulti(0, k.text, k.font, k.flags, k.width);
  }
};

constexpr int kKeptFlags = Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVertical_Mask | Qt::TextWordWrap |
                           Qt::TextForceLeftToRight | Qt::TextExpandTabs;

const KeptLines &keptLines(const QString &text, const QFont &font, int flags, int width) {
  // Never destroyed, as the sizes above: the layouts hold font engines.
  static auto &kept = *new std::unordered_map<KeptLinesKey, std::unique_ptr<KeptLines>, KeptLinesHash>();
  const bool wrap = flags & Qt::TextWordWrap;
  KeptLinesKey key{text, font, flags, wrap ? width : 0};
  if (const auto it = kept.find(key); it != kept.end())
    return *it->second;
  if (kept.size() >= kKeptMeasures)
    kept.clear();
  auto lines = std::make_unique<KeptLines>();
  // As drawText takes the text: a new line breaks it, a carriage return
  // is a space (tabs are left to drawText).
  QString shown = text;
  for (QChar &c : shown) {
    if (c == u'\r')
      c = u' ';
    else if (c == u'\n')
      c = QChar::LineSeparator;
  }
  lines->layout.setText(shown);
  lines->layout.setFont(font);
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  option.setAlignment(Qt::AlignLeft);
  lines->layout.setTextOption(option);
  lines->layout.setCacheEnabled(true);
  const qreal lineWidth = wrap ? qMax<qreal>(0, width) : 0x01000000;
  const qreal leading = QFontMetricsF(font).leading();
  qreal height = -leading;
  qreal widest = 0;
  lines->layout.beginLayout();
  for (QTextLine line = lines->layout.createLine(); line.isValid(); line = lines->layout.createLine()) {
    line.setLineWidth(lineWidth);
    height = qCeil(height + leading);
    line.setPosition(QPointF(0, height));
    height += line.ascent() + line.descent();
    widest = qMax(widest, line.naturalTextWidth());
    lines->bottoms.push_back(height);
    lines->widths.push_back(widest);
  }
  lines->layout.endLayout();
  return *kept.emplace(std::move(key), std::move(lines)).first->second;
}

// Whether the style draws a disabled item's text as an enabled one (as
// Fusion does, whatever its hints say): told by drawing both once.
bool drawsDisabledTextAsEnabled(const QStyle *style) {
  static auto &known = *new QHash<const QStyle *, bool>();
  if (const auto it = known.constFind(style); it != known.constEnd())
    return *it;
  QImage enabled(40, 20, QImage::Format_ARGB32_Premultiplied);
  QImage disabled(enabled.size(), enabled.format());
  const QPalette palette;
  for (QImage *image : {&enabled, &disabled}) {
    image->fill(Qt::transparent);
    QPainter p(image);
    style->drawItemText(&p, image->rect(), Qt::AlignLeft | Qt::AlignVCenter, palette, image == &enabled,
                        QStringLiteral("Ag"), QPalette::WindowText);
  }
  return known[style] = enabled == disabled;
}

bool linesDrawable(const QString &text, const QFont &font, int flags) {
  if ((flags & ~kKeptFlags) || !(flags & Qt::TextForceLeftToRight) ||
      (flags & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute) != Qt::AlignLeft)
    return false;
  if (text.contains(u'\t') || text.contains(QChar(0x9c)))
    return false;
  return !font.underline() && !font.overline() && !font.strikeOut();
}

void drawLines(QPainter &painter, const QRect &rect, int flags, const QString &text, const QBrush &brush) {
  if (text.isEmpty())
    return;
  const KeptLines &lines = keptLines(text, painter.font(), flags, rect.width());
  if (lines.bottoms.empty())
    return;
  // The lines drawText lays out: it stops after the first that reaches the
  // rectangle's bottom.
  const QRectF r(rect);
  std::size_t count = 0;
  while (count < lines.bottoms.size() && (count == 0 || lines.bottoms[count - 1] < r.height()))
    ++count;
  const qreal height = lines.bottoms[count - 1];
  const qreal width = lines.widths[count - 1];
  qreal yoff = 0;
  if (flags & Qt::AlignBottom)
    yoff = r.height() - height;
  else if (flags & Qt::AlignVCenter)
    yoff = (r.height() - height) / 2;
  const QPen saved = painter.pen();
  painter.setPen(QPen(brush, saved.widthF()));
  const bool clip = !r.contains(QRectF(r.x(), r.y() + yoff, width, height));
  if (clip) {
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
  }
  for (std::size_t i = 0; i < count; ++i)
    lines.layout.lineAt(int(i)).draw(&painter, QPointF(r.x(), r.y() + yoff));
  if (clip)
    painter.restore();
  painter.setPen(saved);
}

} // namespace

bool WrappedLabel::keepsDrawing(const QFont &font, int flags) const {
  return linesDrawable(text(), font, flags) && (isEnabled() || drawsDisabledTextAsEnabled(style()));
}

bool WrappedLabel::drawKeptText(QPainter &painter, const QRect &rect, int flags,
                                const QPalette &palette) const {
  if (!keepsDrawing(painter.font(), flags))
    return false;
  drawLines(painter, rect, flags, text(), palette.brush(foregroundRole()));
  return true;
}

bool WrappedLabel::drawTextLines(QPainter &painter, const QRect &rect, int flags, const QString &text,
                                 const QBrush &brush) {
  if (!linesDrawable(text, painter.font(), flags))
    return false;
  drawLines(painter, rect, flags, text, brush);
  return true;
}

namespace {

struct KeptDocumentKey {
  WrappedLabel::Measure measure;
  int width = 0;
  bool operator==(const KeptDocumentKey &) const = default;
};

struct KeptDocumentHash {
  std::size_t operator()(const KeptDocumentKey &k) const {
    return qHashMulti(MeasureHash()(k.measure), k.width);
  }
};

// Texts laid out at a width, as a label's text control laid them out,
// for every label of the same text and settings. A label lays its document
// out anew on each showing, several passes for one paragraph.
constexpr std::size_t kKeptDocuments = 64;

auto &keptDocuments() {
  // Never destroyed, as the measures are not: destroyed with the other
  // statics, their fonts would let go of font engines the application took
  // with it.
  static auto &kept =
      *new std::unordered_map<KeptDocumentKey, std::shared_ptr<QTextDocument>, KeptDocumentHash>();
  return kept;
}

} // namespace

bool WrappedLabel::drawsKeptDocument() const {
  // A text its control draws: a rich text, or a plain one selectable with
  // the pointer. Shown as it is: nothing selected, not focused, nothing
  // reached by keys (the control draws a cursor, a selection or a focused
  // link), enabled, no buddy's mnemonic, no indent or frame moving it.
  const Qt::TextInteractionFlags flags = textInteractionFlags();
  const bool controlled =
      textFormat() == Qt::RichText || (textFormat() == Qt::PlainText && (flags & Qt::TextSelectableByMouse));
  return controlled && measuresText() && !text().isEmpty() && isEnabled() && !buddy() && indent() <= 0 &&
         frameWidth() == 0 && layoutDirection() == Qt::LeftToRight &&
         !(flags & ~Qt::TextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse)) &&
         !hasSelectedText() && !hasFocus();
}

void WrappedLabel::paintKeptDocument(QPaintEvent *event) {
  const int m = margin();
  const QRect box = contentsRect().adjusted(m, m, -m, -m);
  const KeptDocumentKey key{measure(), box.width()};
  auto &kept = keptDocuments();
  auto it = kept.find(key);
  if (it == kept.end()) {
    // The first label of this text draws it itself; its document, laid out
    // for that, is kept.
    QLabel::paintEvent(event);
    const auto *own = findChild<QTextDocument *>();
    if (!own)
      return;
    std::shared_ptr<QTextDocument> copy(own->clone());
    copy->setTextWidth(own->textWidth());
    if (kept.size() >= kKeptDocuments)
      kept.clear();
    kept.emplace(key, std::move(copy));
    return;
  }
  QTextDocument *doc = it->second.get();
  // Where the label's control draws its document: down the box as the
  // label's alignment puts it, clipped to the box.
  const qreal height = doc->documentLayout()->documentSize().height();
  const int align = int(QStyle::visualAlignment(Qt::LeftToRight, alignment()));
  qreal top = 0;
  if (align & Qt::AlignVCenter)
    top = std::max((box.height() - height) / 2, qreal(0));
  else if (align & Qt::AlignBottom)
    top = std::max(box.height() - height, qreal(0));
  const QRect placed = QRectF(box.x(), top + box.y(), box.width(), box.height()).toAlignedRect();
  QPainter painter(this);
  drawFrame(&painter);
  QStyleOption option;
  option.initFrom(this);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = option.palette;
  if (foregroundRole() != QPalette::Text)
    context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
  painter.translate(placed.topLeft());
  painter.setClipRect(placed.translated(-placed.x(), -placed.y()));
  doc->documentLayout()->draw(&painter, context);
}

void WrappedLabel::paintEvent(QPaintEvent *event) {
  if (drawsKeptDocument()) {
    paintKeptDocument(event);
    return;
  }
  // Only a text label that draws its text through the style: no pixmap,
  // no rich text or selectable text (a text control draws those), no
  // mnemonic of a buddy, no indent.
  const bool plain =
      textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
  const bool keep = measuresText() && plain && !buddy() && indent() <= 0 && frameWidth() == 0 &&
                    !(textInteractionFlags() &
                      (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable)) &&
                    !text().isRightToLeft();
  // As QLabel draws a text label: left to right, its tabs expanded.
  int flags = int(QStyle::visualAlignment(Qt::LeftToRight, alignment())) | Qt::TextForceLeftToRight |
              Qt::TextExpandTabs;
  if (wordWrap())
    flags |= Qt::TextWordWrap;
  if (!keep || !keepsDrawing(font(), flags)) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);
  const int m = margin();
  QStyleOption option;
  option.initFrom(this);
  drawKeptText(painter, contentsRect().adjusted(m, m, -m, -m), flags, option.palette);
}

WrappedLabel::WrappedLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

bool WrappedLabel::measuresText() const {
  // Only text is kept: a pixmap or a movie is measured as QLabel does. A
  // label shows one of them at a time (each clears the others), so a text
  // is one without reading the pixmap and the picture, each a copy.
  if (!text().isEmpty())
    return true;
  return pixmap().isNull() && picture().isNull() && !movie();
}

WrappedLabel::Measure WrappedLabel::measure() const {
  return Measure{text(),    font(),     contentsMargins(),  minimumSize(),    maximumSize(),
                 margin(),  indent(),   frameWidth(),       int(alignment()), int(textInteractionFlags()),
                 fontDpi(), wordWrap(), buddy() != nullptr, textFormat(),     layoutDirection()};
}

WrappedLabel::Sizes &WrappedLabel::sizes() const {
  Measure now = measure();
  if (!sizes_ || !(now == measured_)) {
    measured_ = std::move(now);
    sizes_ = sharedSizes(measured_);
  }
  return *sizes_;
}

int WrappedLabel::heightForWidth(int width) const {
  if (!measuresText())
    return QLabel::heightForWidth(width);
  Sizes &s = sizes();
  const auto kept = std::find_if(s.heights.begin(), s.heights.end(),
                                 [width](const Sizes::Height &h) { return h.width == width; });
  if (kept != s.heights.end())
    return kept->height;
  const int height = QLabel::heightForWidth(width);
  s.heights[s.next] = Sizes::Height{width, height};
  s.next = (s.next + 1) % s.heights.size();
  return height;
}

const WrappedLabel::Sizes &WrappedLabel::hints() const {
  // As QLabel's hints, measured polished: a style sheet may set the font.
  ensurePolished();
  Sizes &s = sizes();
  if (!s.hint || !s.minimum) {
    s.minimum = QLabel::minimumSizeHint();
    s.hint = QLabel::sizeHint();
  }
  return s;
}

QSize WrappedLabel::sizeHint() const {
  return measuresText() ? *hints().hint : QLabel::sizeHint();
}

QSize WrappedLabel::minimumSizeHint() const {
  return measuresText() ? *hints().minimum : QLabel::minimumSizeHint();
}

WrappedLabel::Hints WrappedLabel::textHints(const QString &text, const QFont &font, const QMargins &contents,
                                            const QSize &minimumSize, const QSize &maximumSize) {
  // One label for every text measured, gone with the application (a widget
  // outliving it would be torn down without the window system it was made
  // for).
  static WrappedLabel *probe = nullptr;
  if (!probe) {
    probe = new WrappedLabel(QString());
    probe->setTextFormat(Qt::PlainText);
    qAddPostRoutine([] {
      delete probe;
      probe = nullptr;
    });
  }
  // Each setter only marks what it changes; the sizes are read from the
  // store when this label's settings were measured before.
  probe->setFont(font);
  probe->setContentsMargins(contents);
  probe->setMinimumSize(minimumSize);
  probe->setMaximumSize(maximumSize);
  probe->setText(text);
  return {probe->sizeHint(), probe->minimumSizeHint()};
}

} // namespace zarizo
