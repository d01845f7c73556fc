#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QPalette>
#include <QSize>

#include <memory>

class QPainter;

namespace zarizo {

// A label that keeps the sizes it measured its text at. A layout asks a
// word-wrapping label for its height at a width again each time it settles
// (every row's layout, every pass while a page shows), and each answer lays
// the whole text out anew; its size hints shape the text five times. The
// sizes are kept for every label of the same text and settings, so a page
// made again (the settings window opened anew) measures nothing it measured
// before. It draws and measures as a QLabel does, and is one to style sheets
// and lookups: it adds no class of its own.
class WrappedLabel : public QLabel {
public:
  explicit WrappedLabel(const QString &text, QWidget *parent = nullptr);

  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Draws text in rect with the painter as QStyle::drawItemText draws it
  // with these flags and the palette's foreground colour, from the lines
  // laid out once for every label of the same text, font and width. False
  // (and nothing drawn) for what needs the style's own drawing: flags other
  // than a left alignment, word wrap and left-to-right, a text with tabs,
  // length variants or decorations, a style that marks disabled text.
  bool drawKeptText(QPainter &painter, const QRect &rect, int flags, const QPalette &palette) const;
  // The same for any text, in the painter's font and the brush given, as
  // an enabled label of that text draws it.
  static bool drawTextLines(QPainter &painter, const QRect &rect, int flags, const QString &text,
                            const QBrush &brush);

  // The size hint and minimum size hint a plain-text label of this text,
  // font, contents margins and limits has, measured on one label that is
  // never shown and kept as every label's sizes are: for what draws a text
  // where a label would stand, without a label of its own.
  struct Hints {
    QSize hint;
    QSize minimum;
  };
  static Hints textHints(const QString &text, const QFont &font, const QMargins &contents,
                         const QSize &minimumSize, const QSize &maximumSize);

  // Everything a text label's sizes depend on, but the width asked.
  struct Measure {
    QString text;
    QFont font;
    QMargins contents;
    QSize minimumSize;
    QSize maximumSize;
    int margin = 0;
    int indent = 0;
    int frameWidth = 0;
    int alignment = 0;
    int interaction = 0;
    int dpi = 0;
    bool wordWrap = false;
    bool hasBuddy = false;
    Qt::TextFormat format = Qt::AutoText;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool operator==(const Measure &) const = default;
  };
  struct Sizes;

protected:
  // Plain text is drawn from its kept lines, a rich or selectable text
  // shown as it is from its kept document; everything else as QLabel does.
  void paintEvent(QPaintEvent *event) override;

private:
  bool keepsDrawing(const QFont &font, int flags) const;
  // A text its control draws (rich, or selectable), drawn from the
  // document kept for its text and width.
  bool drawsKeptDocument() const;
  void paintKeptDocument(QPaintEvent *event);
  bool measuresText() const;
  Measure measure() const;
  Sizes &sizes() const;
  // The hints of this text, measured once for every label alike.
  const Sizes &hints() const;

  mutable Measure measured_;
  mutable std::shared_ptr<Sizes> sizes_;
};

} // namespace zarizo
