#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>

#include <array>
#include <limits>

namespace zarizo {

// A label that keeps the heights it measured its text at. A layout asks a
// word-wrapping label for its height at a width again each time it settles
// (every row's layout, every pass while a page shows), and each answer lays
// the whole text out anew. It draws and measures as a QLabel does, and is
// one to style sheets and lookups: it adds no class of its own.
class WrappedLabel : public QLabel {
public:
  explicit WrappedLabel(const QString &text, QWidget *parent = nullptr);

  int heightForWidth(int width) const override;

private:
  // What a text label's height depends on, but the width.
  struct Measure {
    QString text;
    QFont font;
    QMargins contents;
    int margin = 0;
    int indent = 0;
    int alignment = 0;
    bool wordWrap = false;
    Qt::TextFormat format = Qt::AutoText;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool operator==(const Measure &) const = default;
  };
  Measure measure() const;

  mutable Measure measured_;
  struct Height {
    int width = std::numeric_limits<int>::min();
    int height = 0;
  };
  // The widths asked last; a layout settles on a few.
  mutable std::array<Height, 4> heights_{};
  mutable std::size_t next_ = 0;
};

} // namespace zarizo
