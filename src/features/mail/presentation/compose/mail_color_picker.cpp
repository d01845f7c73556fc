#include "features/mail/presentation/compose/mail_color_picker.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace zarizo {
namespace {

// The 2014 material palette for the eleven hues, shades 50 to 900.
struct Hue {
  std::array<QRgb, 10> shades; // 50, 100, 200 ... 900
};
const Hue kHues[] = {
    {{0xFFEBEE, 0xFFCDD2, 0xEF9A9A, 0xE57373, 0xEF5350, 0xF44336, 0xE53935, 0xD32F2F, 0xC62828, 0xB71C1C}},
    {{0xFBE9E7, 0xFFCCBC, 0xFFAB91, 0xFF8A65, 0xFF7043, 0xFF5722, 0xF4511E, 0xE64A19, 0xD84315, 0xBF360C}},
    {{0xFFF3E0, 0xFFE0B2, 0xFFCC80, 0xFFB74D, 0xFFA726, 0xFF9800, 0xFB8C00, 0xF57C00, 0xEF6C00, 0xE65100}},
    {{0xFFFDE7, 0xFFF9C4, 0xFFF59D, 0xFFF176, 0xFFEE58, 0xFFEB3B, 0xFDD835, 0xFBC02D, 0xF9A825, 0xF57F17}},
    {{0xF1F8E9, 0xDCEDC8, 0xC5E1A5, 0xAED581, 0x9CCC65, 0x8BC34A, 0x7CB342, 0x689F38, 0x558B2F, 0x33691E}},
    {{0xE8F5E9, 0xC8E6C9, 0xA5D6A7, 0x81C784, 0x66BB6A, 0x4CAF50, 0x43A047, 0x388E3C, 0x2E7D32, 0x1B5E20}},
    {{0xE0F2F1, 0xB2DFDB, 0x80CBC4, 0x4DB6AC, 0x26A69A, 0x009688, 0x00897B, 0x00796B, 0x00695C, 0x004D40}},
    {{0xE1F5FE, 0xB3E5FC, 0x81D4FA, 0x4FC3F7, 0x29B6F6, 0x03A9F4, 0x039BE5, 0x0288D1, 0x0277BD, 0x01579B}},
    {{0xE8EAF6, 0xC5CAE9, 0x9FA8DA, 0x7986CB, 0x5C6BC0, 0x3F51B5, 0x3949AB, 0x303F9F, 0x283593, 0x1A237E}},
    {{0xEDE7F6, 0xD1C4E9, 0xB39DDB, 0x9575CD, 0x7E57C2, 0x673AB7, 0x5E35B1, 0x512DA8, 0x4527A0, 0x311B92}},
    {{0xF3E5F5, 0xE1BEE7, 0xCE93D8, 0xBA68C8, 0xAB47BC, 0x9C27B0, 0x8E24AA, 0x7B1FA2, 0x6A1B9A, 0x4A148C}},
};
const QRgb kGreys[] = {0xFFFFFF, 0xF5F5F5, 0xEEEEEE, 0xE0E0E0, 0xBDBDBD, 0x9E9E9E,
                       0x757575, 0x616161, 0x424242, 0x212121, 0x000000};

double luminance(const QColor &c) {
  const auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

constexpr int kSwatch = 20;
constexpr int kGap = 2;

// One swatch: its colour, and the check mark while it is the chosen one.
class SwatchFace : public QWidget {
public:
  SwatchFace(QColor color, bool darkMark, QWidget *parent)
      : QWidget(parent), color_(color), darkMark_(darkMark) {
    setFixedSize(zoomedPx(kSwatch), zoomedPx(kSwatch));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setMarked(bool on) {
    if (on == marked_)
      return;
    marked_ = on;
    update();
  }
  bool marked() const { return marked_; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), color_);
    if (!marked_)
      return;
    const double side = zoomed(16);
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    ControlIcon::glyphOr(59414, [](QPainter &painter, const QRectF &r, const QColor &c) {
      QPen pen(c, std::max(1.5, r.width() / 8));
      pen.setCapStyle(Qt::RoundCap);
      painter.setPen(pen);
      painter.drawPolyline(QPolygonF{QPointF(r.left() + r.width() * 0.18, r.top() + r.height() * 0.52),
                                     QPointF(r.left() + r.width() * 0.42, r.top() + r.height() * 0.74),
                                     QPointF(r.left() + r.width() * 0.82, r.top() + r.height() * 0.28)});
    }).draw(p, box, darkMark_ ? QColor(Qt::black) : QColor(Qt::white));
  }

private:
  QColor color_;
  bool darkMark_;
  bool marked_ = false;
};

} // namespace

const std::vector<MailColorPicker::Swatch> &MailColorPicker::swatches() {
  static const std::vector<Swatch> all = [] {
    std::vector<Swatch> out;
    for (int i = 0; i < 11; ++i) {
      const QColor c = QColor::fromRgb(kGreys[i]);
      out.push_back({c, 0, 0, i, luminance(c) > 0.6});
    }
    for (int i = 0; i < 11; ++i)
      out.push_back({QColor::fromRgb(kHues[i].shades[5]), 1, 0, i, false});
    // Shades 50, 100, 200, 300, 400, 600, 700, 800, 900; the first two light.
    const int shades[] = {0, 1, 2, 3, 4, 6, 7, 8, 9};
    for (int i = 0; i < 11; ++i)
      for (int r = 0; r < 9; ++r)
        out.push_back({QColor::fromRgb(kHues[i].shades[shades[r]]), 2, r, i, r < 2});
    return out;
  }();
  return all;
}

MailColorPicker::MailColorPicker(Options options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)), text_(options_.initialTextColor),
      background_(options_.initialBackgroundColor) {
  setObjectName(QStringLiteral("mailColorPicker"));
  setAttribute(Qt::WA_StyledBackground, false);
  setFocusPolicy(Qt::NoFocus);
  auto *row = new QHBoxLayout(this);
  const int pad = zoomedPx(16);
  row->setContentsMargins(pad, pad, pad, pad);
  row->setSpacing(0);
  const bool both = options_.type == MailColorPickerType::both;
  if (options_.type != MailColorPickerType::text)
    row->addWidget(buildSection(QStringLiteral("background")), 1);
  if (both)
    row->addSpacing(zoomedPx(24));
  if (options_.type != MailColorPickerType::background)
    row->addWidget(buildSection(QStringLiteral("text")), 1);
  setFixedSize(zoomedPx(panelWidth()), zoomedPx(panelHeight));
  refreshMarks();
}

QRect MailColorPicker::panelRect() const {
  return {QPoint(options_.anchor.x(), options_.anchor.y() - zoomedPx(360)),
          QSize(zoomedPx(panelWidth()), zoomedPx(panelHeight))};
}

QWidget *MailColorPicker::buildSection(const QString &palette) {
  const bool text = palette == QLatin1String("text");
  auto *section = new QWidget(this);
  section->setObjectName(palette + QStringLiteral("Section"));
  auto *col = new QVBoxLayout(section);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto *title = new QLabel(text ? QStringLiteral("Font color") : QStringLiteral("Background color"), section);
  title->setObjectName(QStringLiteral("sectionTitle"));
  title->setFont(ThemeContext::titleSmall().appFont().toFont(title->font()));
  QPalette pal = title->palette();
  pal.setColor(QPalette::WindowText, ThemeContext::outlineVariant());
  title->setPalette(pal);
  col->addWidget(title);
  col->addSpacing(zoomedPx(12));

  ZarizoButtonStyle resetStyle;
  resetStyle.height = 24;
  resetStyle.backgroundColor = ThemeContext::inversePrimary();
  resetStyle.borderRadius = CornerRadii::circular(4);
  auto *reset = new ZarizoButton(resetStyle, ZarizoButtonAnimationType::scaleAndOpacity, section);
  reset->setObjectName(QStringLiteral("resetToDefault"));
  auto *resetLabel = new QLabel(QStringLiteral("Reset to default"));
  resetLabel->setAlignment(Qt::AlignCenter);
  resetLabel->setFont(ThemeContext::labelMedium().appFont().toFont(resetLabel->font()));
  QPalette rp = resetLabel->palette();
  rp.setColor(QPalette::WindowText, ThemeContext::outlineVariant());
  resetLabel->setPalette(rp);
  reset->setChild(resetLabel);
  reset->setOnTap([this, palette] { pick(palette, std::nullopt); });
  col->addWidget(reset);
  col->addSpacing(zoomedPx(12));

  auto *grid = new QWidget(section);
  auto *layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setHorizontalSpacing(zoomedPx(kGap));
  layout->setVerticalSpacing(zoomedPx(kGap));
  for (const Swatch &s : swatches()) {
    ZarizoButtonStyle style;
    style.width = kSwatch;
    style.height = kSwatch;
    style.borderRadius = CornerRadii::circular(0);
    auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, grid);
    button->setObjectName(palette + QStringLiteral("Swatch") + s.color.name(QColor::HexRgb).mid(1).toUpper());
    auto *face = new SwatchFace(s.color, s.darkMark, nullptr);
    button->setChild(face);
    const QColor color = s.color;
    button->setOnTap([this, palette, color] { pick(palette, color); });
    // The three blocks, 12 apart: empty rows 1 and 3 make the gaps.
    const int gridRow = s.block == 0 ? 0 : s.block == 1 ? 2 : 4 + s.row;
    layout->addWidget(button, gridRow, s.column);
    faces_.push_back({palette, s.color, button, face});
  }
  layout->setRowMinimumHeight(1, zoomedPx(12 - 2 * kGap));
  layout->setRowMinimumHeight(3, zoomedPx(12 - 2 * kGap));
  col->addWidget(grid, 0, Qt::AlignLeft);
  col->addStretch(1);
  return section;
}

void MailColorPicker::pick(const QString &palette, std::optional<QColor> color) {
  if (palette == QLatin1String("text")) {
    text_ = color;
    if (options_.onTextColor)
      options_.onTextColor(color);
  } else {
    background_ = color;
    if (options_.onBackgroundColor)
      options_.onBackgroundColor(color);
  }
  refreshMarks();
}

void MailColorPicker::refreshMarks() {
  for (Face &f : faces_) {
    const std::optional<QColor> &current = f.palette == QLatin1String("text") ? text_ : background_;
    static_cast<SwatchFace *>(f.face)->setMarked(current && current->rgb() == f.color.rgb() &&
                                                 current->alpha() == 255);
  }
}

ZarizoButton *MailColorPicker::swatchButton(const QString &palette, const QColor &color) const {
  for (const Face &f : faces_)
    if (f.palette == palette && f.color.rgb() == color.rgb())
      return f.button;
  return nullptr;
}

std::optional<QColor> MailColorPicker::markedColor(const QString &palette) const {
  for (const Face &f : faces_)
    if (f.palette == palette && static_cast<const SwatchFace *>(f.face)->marked())
      return f.color;
  return std::nullopt;
}

void MailColorPicker::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(options_.panelColor.value_or(ThemeContext::scrim()));
  p.drawRoundedRect(QRectF(rect()), zoomed(6), zoomed(6));
}

} // namespace zarizo

#include "moc_mail_color_picker.cpp"
