/*
 * Draws logos as coloured tiles with a short mark, looked up by asset path in a fixed table.
 * BrandLogo::paint does all the drawing; pixmap() runs it on a transparent image and BrandLogoView
 * on its own surface.
 */
#include "components/controls/brand_logo/brand_logo.h"

#include "components/controls/zoom/zoom_factor.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace zarizo {

namespace {

struct Mark {
  QColor tile;
  QColor ink;
  QString letter;
  bool round = false;
};

// Built on the first call and kept for the life of the program, so references and iterators into
// it stay valid. Keys are whole paths: logo_todo becomes assets/logos/logo_todo.png.
const QHash<QString, Mark> &marks() {
  static const QHash<QString, Mark> table = [] {
    QHash<QString, Mark> m;
    const auto add = [&m](const char *name, QRgb tile, QRgb ink, const char *letter, bool round = false) {
      // fromRgb ignores the alpha bits, so six-digit values give opaque colours.
      m.insert(QStringLiteral("assets/logos/") + QLatin1String(name) + QStringLiteral(".png"),
               Mark{QColor::fromRgb(tile), QColor::fromRgb(ink), QString::fromUtf8(letter), round});
    };
    add("logo_todo", 0x2F6BFF, 0xFFFFFF, "✓");
    add("logo_gcal", 0x1A73E8, 0xFFFFFF, "31");
    add("logo_outlook", 0x0A64C8, 0xFFFFFF, "O");
    add("logo_gmail", 0xEA4335, 0xFFFFFF, "M");
    add("logo_slack", 0x4A154B, 0xFFFFFF, "#");
    add("logo_discord", 0x5865F2, 0xFFFFFF, "D");
    add("icon_todo_transition", 0x2F6BFF, 0xFFFFFF, "✓");
    add("icon_gcal_transition", 0x1A73E8, 0xFFFFFF, "31");
    add("icon_slack_transition", 0x4A154B, 0xFFFFFF, "#");
    add("icon_gmail_transition", 0xEA4335, 0xFFFFFF, "M");
    add("icon_outlook_transition", 0x0A64C8, 0xFFFFFF, "O");
    add("social_x", 0x000000, 0xFFFFFF, "X", true);
    add("social_linkedin", 0x0A66C2, 0xFFFFFF, "in", true);
    add("social_facebook", 0x1877F2, 0xFFFFFF, "f", true);
    add("social_reddit", 0xFF4500, 0xFFFFFF, "r", true);
    add("social_thread", 0x101010, 0xFFFFFF, "@", true);
    return m;
  }();
  return table;
}

} // namespace

bool BrandLogo::knows(const QString &assetPath) {
  return marks().contains(assetPath);
}

void BrandLogo::paint(QPainter &painter, const QRectF &rect, const QString &assetPath) {
  const auto it = marks().constFind(assetPath);
  if (it == marks().constEnd() || rect.isEmpty())
    return;
  const Mark &m = *it;
  // Saved and restored because the caller's pen, brush, font and hints are changed below.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(m.tile);
  // The tile is the largest centred square: a 40 by 24 rectangle gives a side of 24 starting at x
  // 8.
  const qreal side = std::min(rect.width(), rect.height());
  const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
  if (m.round)
    painter.drawEllipse(box);
  else
    painter.drawRoundedRect(box, side * 0.22, side * 0.22);
  QFont f = painter.font();
  f.setBold(true);
  // Longer marks get a smaller font to fit. At side 24 one character is 14 pixels and two are 11.
  // The lower limit of 1 is there because Qt rejects a pixel size of 0.
  f.setPixelSize(std::max(1, int(side * (m.letter.size() > 1 ? 0.46 : 0.6))));
  painter.setFont(f);
  painter.setPen(m.ink);
  painter.drawText(box, Qt::AlignCenter, m.letter);
  painter.restore();
}

QPixmap BrandLogo::pixmap(const QString &assetPath, int logicalSize, qreal devicePixelRatio) {
  if (!knows(assetPath) || logicalSize <= 0)
    return {};
  // The image is allocated in device pixels, 40 by 40 for size 20 at ratio 2. Setting the ratio
  // before painting lets paint() work in logical units.
  QPixmap pm(QSize(logicalSize, logicalSize) * devicePixelRatio);
  pm.setDevicePixelRatio(devicePixelRatio);
  // A new pixmap's contents are undefined, so it is cleared first.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  paint(p, QRectF(0, 0, logicalSize, logicalSize), assetPath);
  return pm;
}

BrandLogoView::BrandLogoView(QString assetPath, int logicalSize, QWidget *parent)
    : QWidget(parent), path_(std::move(assetPath)) {
  setFixedSize(zoomedPx(logicalSize), zoomedPx(logicalSize));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BrandLogoView::setAssetPath(const QString &assetPath) {
  if (assetPath == path_)
    return;
  path_ = assetPath;
  update();
}

void BrandLogoView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  BrandLogo::paint(p, QRectF(rect()), path_);
}

} // namespace zarizo
