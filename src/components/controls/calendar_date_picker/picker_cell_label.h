#pragma once

#include "config/theme/text_style.h"

#include <QColor>
#include <QSizeF>
#include <QWidget>

#include <optional>

namespace zarizo {

// A text of the pickers' grids, centred in an optional fixed box that may
// be filled, outlined and ringed (the keyboard focus). Takes no pointer
// events: the button around it does.
class PickerCellLabel : public QWidget {
public:
  explicit PickerCellLabel(QWidget *parent = nullptr);

  void setLook(const QString &text, const TextStyle &style);
  QString text() const { return text_; }
  QColor textColor() const { return style_.color.value_or(QColor()); }
  // Logical size of the box; absent: as large as the text.
  void setBoxSize(std::optional<QSizeF> size);
  void setBox(std::optional<QColor> fill, std::optional<QColor> border, double radius);
  std::optional<QColor> fill() const { return fill_; }
  std::optional<QColor> border() const { return border_; }
  void setFocusRing(std::optional<QColor> ring);
  bool hasFocusRing() const { return ring_.has_value(); }
  // Cut a text that does not fit with an ellipsis.
  void setElide(bool on) { elide_ = on; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString text_;
  TextStyle style_;
  std::optional<QSizeF> box_;
  std::optional<QColor> fill_, border_, ring_;
  double radius_ = 4;
  bool elide_ = false;
};

} // namespace zarizo
