#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

#include <cstdint>
#include <unordered_map>

class QPainter;

namespace zarizo {

// Small antialiased filled circles drawn as QPainter::drawEllipse(centre,
// radius, radius) draws them with the painter's opacity and no pen, but
// each shape rasterised once and kept as an image (UI thread only): a month
// page shows a thousand dots in a few colours, and rasterising a curve costs
// far more than blending its few pixels. A dot lands on the same whole
// device pixels wherever it is drawn, so one image per colour, opacity,
// radius, scale and position within its pixel serves every dot alike.
// The pixels are those drawEllipse gives: a dot's coverage blended onto
// transparent and then over the page is the coverage blended over the page
// (dots that overlap each other are the exception; the painter's clip still
// applies). Turned or sheared painters, other composition modes and
// devices of another resolution than 1 are drawn with drawEllipse itself;
// the store starts over when it grows large.
class DotStamps {
public:
  static DotStamps &instance();

  void draw(QPainter &painter, const QPointF &centre, double radius, const QColor &color);

  int size() const { return static_cast<int>(stamps_.size()); }
  void clear() { stamps_.clear(); }

private:
  struct Key {
    QRgb color = 0;
    std::uint64_t opacity = 0;
    std::uint64_t radius = 0;
    std::uint64_t scale = 0;
    // The centre's place within its device pixel, in 2^-20 of a pixel.
    std::int64_t phaseX = 0;
    std::int64_t phaseY = 0;
    bool operator==(const Key &o) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key &k) const;
  };
  struct Stamp {
    QImage image;
    // Where the centre lies in the image: the image's top left is the
    // centre's device pixel less this many whole pixels.
    int reach = 0;
    // The exact place within the pixel it was drawn at: a dot only a
    // rounding away (another column, the same place in its pixel) reuses
    // it, one that merely shares the key is drawn by itself.
    double phaseX = 0;
    double phaseY = 0;
  };
  std::unordered_map<Key, Stamp, KeyHash> stamps_;
};

} // namespace zarizo
