#include "components/controls/wrapped_label/wrapped_label.h"

#include <algorithm>

namespace zarizo {

WrappedLabel::WrappedLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

WrappedLabel::Measure WrappedLabel::measure() const {
  return Measure{text(),   font(),           contentsMargins(), margin(), indent(), int(alignment()),
                 wordWrap(), textFormat(), layoutDirection()};
}

int WrappedLabel::heightForWidth(int width) const {
  // Only text is kept: a pixmap or a movie is measured as QLabel does.
  if (!pixmap().isNull() || !picture().isNull() || movie())
    return QLabel::heightForWidth(width);
  Measure now = measure();
  if (!(now == measured_)) {
    measured_ = std::move(now);
    heights_.fill(Height{});
  } else {
    const auto kept =
        std::find_if(heights_.begin(), heights_.end(), [width](const Height &h) { return h.width == width; });
    if (kept != heights_.end())
      return kept->height;
  }
  const int height = QLabel::heightForWidth(width);
  heights_[next_] = Height{width, height};
  next_ = (next_ + 1) % heights_.size();
  return height;
}

} // namespace zarizo
