#include "features/auth/presentation/auth_controls.h"

#include "config/core/asset_bundle.h"
#include "config/theme/theme_context.h"
#include "features/auth/presentation/auth_form_validation.h"

#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace zarizo {

namespace {

constexpr double kCornerRadius = 12;

QString cssColor(const QColor &c) {
  return c.name(QColor::HexArgb);
}

// The shipped image of an asset path, when there is one.
std::optional<QImage> assetImage(const QString &path) {
  const QString file = AssetBundle::instance().filePath(path);
  if (file.isEmpty() || !QFile::exists(file))
    return std::nullopt;
  QImage image(file);
  if (image.isNull())
    return std::nullopt;
  return image;
}

void paintGoogleMark(QPainter &p, const QRectF &r) {
  const double w = r.width();
  const double stroke = w * 0.2;
  const QRectF ring = r.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  struct Arc {
    int start; // degrees, counter-clockwise from 3 o'clock
    int span;
    QRgb color;
  };
  // Red across the top, yellow on the left, green along the bottom, blue
  // into the bar on the right.
  const Arc arcs[] = {
      {45, 115, 0xFFEA4335}, {160, 55, 0xFFFBBC05}, {215, 100, 0xFF34A853}, {315, 45, 0xFF4285F4}};
  for (const Arc &a : arcs) {
    QPen pen(QColor::fromRgba(a.color), stroke, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    p.drawArc(ring, a.start * 16, a.span * 16);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(0xFF4285F4));
  p.drawRect(QRectF(r.center().x(), r.center().y() - stroke / 2, w / 2 - stroke * 0.05, stroke));
}

void paintAppleMark(QPainter &p, const QRectF &r, const QColor &color) {
  const double s = r.width() / 20.0;
  auto at = [&](double x, double y, double w, double h) {
    return QRectF(r.left() + x * s, r.top() + y * s, w * s, h * s);
  };
  QPainterPath body;
  body.addEllipse(at(2.2, 5.6, 9.2, 13.6));
  QPainterPath right;
  right.addEllipse(at(8.6, 5.6, 9.2, 13.6));
  body = body.united(right);
  QPainterPath bite;
  bite.addEllipse(at(14.6, 7.4, 5.6, 6.4));
  QPainterPath notch;
  notch.addEllipse(at(8.4, 3.9, 3.2, 3.0));
  body = body.subtracted(bite).subtracted(notch);
  QPainterPath leaf;
  leaf.addEllipse(QRectF(-1.4 * s, -2.8 * s, 2.8 * s, 5.6 * s));
  QTransform t;
  t.translate(r.left() + 11.6 * s, r.top() + 2.6 * s);
  t.rotate(40);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(body);
  p.drawPath(t.map(leaf));
}

void paintEmailMark(QPainter &p, const QRectF &r, const QColor &color) {
  const double s = r.width() / 20.0;
  const QRectF box(r.left() + 1.5 * s, r.top() + 4 * s, 17 * s, 12 * s);
  QPen pen(color, 1.7 * s);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, 2 * s, 2 * s);
  QPainterPath flap;
  flap.moveTo(box.left() + 1 * s, box.top() + 1.2 * s);
  flap.lineTo(box.center().x(), box.top() + 7 * s);
  flap.lineTo(box.right() - 1 * s, box.top() + 1.2 * s);
  p.drawPath(flap);
}

} // namespace

void paintLoginIcon(QPainter &painter, const QRectF &rect, LoginType type, bool darkMode) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (const auto image = assetImage(LoginTypeX::getLogoPath(type, darkMode))) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, *image);
  } else {
    const QColor ink = ThemeContext::onSurface();
    switch (type) {
    case LoginType::google:
      paintGoogleMark(painter, rect);
      break;
    case LoginType::apple:
      paintAppleMark(painter, rect, ink);
      break;
    case LoginType::email:
      paintEmailMark(painter, rect, ink);
      break;
    }
  }
  painter.restore();
}

// --- LoadingSpinner ---------------------------------------------------------------------

LoadingSpinner::LoadingSpinner(int size, QWidget *parent)
    : QWidget(parent), size_(size), timer_(new QTimer(this)) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_->setInterval(16);
  connect(timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 8) % 360;
    update();
  });
}

void LoadingSpinner::setColor(const QColor &color) {
  color_ = color;
  update();
}

void LoadingSpinner::showEvent(QShowEvent *) {
  timer_->start();
}
void LoadingSpinner::hideEvent(QHideEvent *) {
  timer_->stop();
}

void LoadingSpinner::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double stroke = std::max(2.0, size_ / 10.0);
  const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  QPen pen(color_.value_or(ThemeContext::primary()), stroke, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  p.drawArc(ring, -angle_ * 16, 270 * 16);
}

// --- AuthButton -------------------------------------------------------------------------

AuthButton::AuthButton(Kind kind, const QString &text, QWidget *parent)
    : QAbstractButton(parent), kind_(kind), spinner_(new LoadingSpinner(20, this)) {
  setText(text);
  setFixedSize(360, 48);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  spinner_->hide();
  spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void AuthButton::setLoginType(LoginType type) {
  loginType_ = type;
  update();
}

void AuthButton::setLoading(bool loading) {
  if (loading_ == loading)
    return;
  loading_ = loading;
  spinner_->setColor(kind_ == Kind::colored ? ThemeContext::onSecondary() : ThemeContext::onSurface());
  spinner_->setVisible(loading);
  update();
}

void AuthButton::enterEvent(QEnterEvent *) {
  hovered_ = true;
  update();
}

void AuthButton::leaveEvent(QEvent *) {
  hovered_ = false;
  update();
}

void AuthButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool pressed = isDown();
  QRectF box = QRectF(rect());
  if (pressed) {
    // Shrinks towards its centre and fades while held.
    const double inset = 0.03;
    box.adjust(box.width() * inset / 2, box.height() * inset / 2, -box.width() * inset / 2,
               -box.height() * inset / 2);
    p.setOpacity(0.7);
  }
  QColor fill = kind_ == Kind::colored ? ThemeContext::secondary() : ThemeContext::outline();
  if (hovered_ && !pressed)
    fill = ThemeContext::isDarkMode() ? fill.lighter(115) : fill.darker(104);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(box, kCornerRadius, kCornerRadius);
  if (loading_)
    return;
  const QColor ink = kind_ == Kind::colored ? ThemeContext::onSecondary() : ThemeContext::onSurface();
  QFont f = ThemeContext::titleSmall().toFont(font());
  if (kind_ == Kind::colored)
    f.setWeight(QFont::DemiBold);
  p.setFont(f);
  const QFontMetricsF metrics(f);
  const double textWidth = metrics.horizontalAdvance(text());
  const double iconSize = loginType_ ? 20 : 0;
  const double gap = loginType_ ? 12 : 0;
  const double total = iconSize + gap + textWidth;
  double x = box.center().x() - total / 2;
  if (loginType_) {
    paintLoginIcon(p, QRectF(x, box.center().y() - iconSize / 2, iconSize, iconSize), *loginType_,
                   ThemeContext::isDarkMode());
    x += iconSize + gap;
  }
  p.setPen(ink);
  p.drawText(QRectF(x, box.top(), textWidth + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// --- HoverText --------------------------------------------------------------------------

HoverText::HoverText(const QString &text, QWidget *parent) : QLabel(text, parent) {
  setCursor(Qt::PointingHandCursor);
  setAlignment(Qt::AlignCenter);
  color_ = ThemeContext::primary();
  restyle();
}

void HoverText::setTextColor(const QColor &color) {
  color_ = color;
  restyle();
}

void HoverText::restyle() {
  setStyleSheet(QStringLiteral("color:%1; background:transparent; text-decoration:%2;")
                    .arg(cssColor(color_), hovered_ ? QStringLiteral("underline") : QStringLiteral("none")));
}

void HoverText::enterEvent(QEnterEvent *) {
  hovered_ = true;
  restyle();
}

void HoverText::leaveEvent(QEvent *) {
  hovered_ = false;
  restyle();
}

void HoverText::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    Q_EMIT clicked();
}

// --- AuthInputField ---------------------------------------------------------------------

AuthInputField::AuthInputField(const QString &key, bool hidden, QWidget *parent)
    : QWidget(parent), edit_(new QLineEdit(this)), error_(new QLabel(this)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  edit_->setObjectName(key);
  edit_->setFixedSize(360, 48);
  edit_->setFrame(false);
  if (hidden)
    edit_->setEchoMode(QLineEdit::Password);
  error_->setWordWrap(true);
  error_->setFixedWidth(360);
  error_->setContentsMargins(12, 0, 12, 0);
  error_->hide();
  column->addWidget(edit_);
  column->addWidget(error_);
  setFixedWidth(360);
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString &text) {
    const QString trimmed = withoutTrailingBlanks(text);
    if (trimmed.size() != text.size()) {
      const int cursor = std::min<int>(edit_->cursorPosition(), trimmed.size());
      edit_->setText(trimmed);
      edit_->setCursorPosition(cursor);
    }
  });
  applyTheme();
}

QString AuthInputField::text() const {
  return edit_->text();
}
void AuthInputField::setText(const QString &text) {
  edit_->setText(text);
}
void AuthInputField::setHint(const QString &hint) {
  edit_->setPlaceholderText(hint);
}

void AuthInputField::setError(const QString &error) {
  error_->setText(error);
  error_->setVisible(!error.isEmpty());
}

QString AuthInputField::error() const {
  return error_->isHidden() ? QString() : error_->text();
}

void AuthInputField::applyTheme() {
  edit_->setFont(ThemeContext::bodyLarge().toFont(font()));
  edit_->setStyleSheet(QStringLiteral("QLineEdit { background:%1; color:%2; border:none; border-radius:12px; "
                                      "padding:0 16px; selection-background-color:%3; }")
                           .arg(cssColor(ThemeContext::outline()), cssColor(ThemeContext::onSurface()),
                                cssColor(ThemeContext::theme().textSelectionTheme.selectionColor)));
  QPalette palette = edit_->palette();
  QColor hint = ThemeContext::onSurface();
  hint.setAlphaF(0.45);
  palette.setColor(QPalette::PlaceholderText, hint);
  edit_->setPalette(palette);
  error_->setFont(ThemeContext::bodySmall().toFont(font()));
  error_->setStyleSheet(
      QStringLiteral("color:%1; background:transparent;").arg(cssColor(ThemeContext::error())));
}

// --- ZarizoLogo -------------------------------------------------------------------------

ZarizoLogo::ZarizoLogo(QWidget *parent) : QWidget(parent) {
  setFixedSize(144, 42);
}

void ZarizoLogo::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = ThemeContext::isDarkMode();
  const QString path = QStringLiteral("assets/logos/logo_zarizo_144") +
                       (dark ? QString() : QStringLiteral("_dark")) + QStringLiteral(".png");
  if (const auto image = assetImage(path)) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), *image);
    return;
  }
  // Until the artwork ships: a mark and the word.
  const QRectF mark(2, 5, 32, 32);
  p.setPen(Qt::NoPen);
  p.setBrush(ThemeContext::secondary());
  p.drawRoundedRect(mark, 9, 9);
  QPen pen(ThemeContext::onSecondary(), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  QPainterPath z;
  z.moveTo(mark.left() + 10, mark.top() + 10);
  z.lineTo(mark.right() - 10, mark.top() + 10);
  z.lineTo(mark.left() + 10, mark.bottom() - 10);
  z.lineTo(mark.right() - 10, mark.bottom() - 10);
  p.drawPath(z);
  TextStyle style = ThemeContext::headlineSmall().appFont().textBold();
  style.fontSize = 26;
  // The word stands in for artwork of a fixed size: text size and zoom
  // leave it as it is, like the picture it replaces.
  QFont word = style.toFont(font());
  word.setPixelSize(26);
  p.setFont(word);
  p.setPen(ThemeContext::onSurface());
  p.drawText(QRectF(mark.right() + 8, 0, width() - mark.right() - 8, height()),
             Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Zarizo"));
}

} // namespace zarizo

#include "moc_auth_controls.cpp"
