#pragma once

#include "components/controls/control_icon/control_icon.h"
#include "config/theme/theme_context.h"

#include <QAbstractButton>

namespace zarizo {

// A square glyph button of the chat screens, tinted by its colour (the
// theme's outline-variant unless given one); a spinner arc stands in for
// the glyph while busy.
class IconButton : public QAbstractButton {
  Q_OBJECT
public:
  IconButton(char32_t glyph, QString tooltip, QWidget *parent = nullptr, int size = 28);
  void setColor(ThemedColor color);
  QColor color() const { return color_.color(); }
  void setGlyph(char32_t glyph);
  void setBusy(bool busy);
  QSize sizeHint() const override { return {size_, size_}; }

protected:
  void paintEvent(QPaintEvent *) override;
  void enterEvent(QEnterEvent *) override;
  void leaveEvent(QEvent *) override;

private:
  ControlIcon icon_;
  ThemedColor color_;
  int size_;
  bool hovered_ = false;
  bool busy_ = false;
};

} // namespace zarizo
