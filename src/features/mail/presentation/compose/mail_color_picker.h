#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

class ZarizoButton;

enum class MailColorPickerType { text, background, both };

// The colour menu's panel of the editor toolbar: a background and a font
// palette side by side, each with "Reset to default". It hangs above its
// anchor (left edge at the anchor's x, bottom just above its y) and stays
// open after a pick. A pick reports the colour; a reset reports none.
// Colours are marked only when they equal a swatch exactly.
class MailColorPicker : public QWidget {
  Q_OBJECT
public:
  struct Options {
    std::optional<QColor> panelColor;
    QPoint anchor;
    std::function<void(std::optional<QColor>)> onTextColor;
    std::function<void(std::optional<QColor>)> onBackgroundColor;
    std::optional<QColor> initialTextColor;
    std::optional<QColor> initialBackgroundColor;
    MailColorPickerType type = MailColorPickerType::both;
  };
  explicit MailColorPicker(Options options, QWidget *parent = nullptr);

  static constexpr int panelHeight = 358;
  int panelWidth() const { return options_.type == MailColorPickerType::both ? 536 : 272; }
  // The panel's place in its parent for the anchor: its top 360 above it.
  QRect panelRect() const;

  const std::optional<QColor> &currentTextColor() const { return text_; }
  const std::optional<QColor> &currentBackgroundColor() const { return background_; }

  // The swatches of one palette: 11 greys, 11 main shades, then the 11
  // columns of 9 lighter and darker shades, top to bottom.
  struct Swatch {
    QColor color;
    int block; // 0: greys, 1: main shades, 2: the shade columns
    int row, column;
    bool darkMark; // the check mark is black on it
  };
  static const std::vector<Swatch> &swatches();

  // The swatch button of a palette ("text" or "background") for a colour.
  ZarizoButton *swatchButton(const QString &palette, const QColor &color) const;
  // The palette's marked colour as drawn, none when nothing is marked.
  std::optional<QColor> markedColor(const QString &palette) const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QWidget *buildSection(const QString &palette);
  void pick(const QString &palette, std::optional<QColor> color);
  void refreshMarks();

  Options options_;
  std::optional<QColor> text_, background_;
  struct Face {
    QString palette;
    QColor color;
    ZarizoButton *button;
    QWidget *face;
  };
  std::vector<Face> faces_;
};

} // namespace zarizo
