#include "components/controls/wrapped_label/wrapped_label.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>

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

} // namespace

WrappedLabel::WrappedLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

bool WrappedLabel::measuresText() const {
  // Only text is kept: a pixmap or a movie is measured as QLabel does.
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

} // namespace zarizo
