#include "features/message/presentation/message_list_row_widgets.h"

#include "config/theme/theme_context.h"

#include <QPainter>

namespace zarizo {

MessageDividerRow::MessageDividerRow(QString dayLabel, bool newLine, QWidget *parent)
    : QWidget(parent), day_(std::move(dayLabel)), new_(newLine) {
  setObjectName(QStringLiteral("MessageDividerRow"));
  setFixedHeight(28);
}

void MessageDividerRow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const int y = height() / 2;
  const QColor line = new_ ? ThemeContext::error() : ThemeContext::surfaceVariant();
  QFont f = ThemeContext::labelMedium().toFont();
  p.setFont(f);
  const QFontMetrics fm(f);
  const int newW = new_ ? fm.horizontalAdvance(QStringLiteral("New")) + 12 : 0;
  const int right = width() - 16 - newW;
  if (!day_.isEmpty()) {
    const int w = fm.horizontalAdvance(day_) + 24;
    const int x = (16 + right - w) / 2;
    p.fillRect(QRect(16, y, x - 16, 1), line);
    p.fillRect(QRect(x + w, y, right - x - w, 1), line);
    p.setPen(new_ ? ThemeContext::error() : ThemeContext::outlineVariant());
    p.drawText(QRect(x, 0, w, height()), Qt::AlignCenter, day_);
  } else {
    p.fillRect(QRect(16, y, right - 16, 1), line);
  }
  if (new_) {
    p.setPen(ThemeContext::error());
    p.drawText(QRect(right + 6, 0, newW, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("New"));
  }
}

MessageSpecialRow::MessageSpecialRow(Kind kind, QString title, QString text, QWidget *parent)
    : QWidget(parent), kind_(kind), title_(std::move(title)), text_(std::move(text)) {
  setObjectName(QStringLiteral("MessageSpecialRow"));
}

int MessageSpecialRow::heightForWidth(int width) const {
  switch (kind_) {
  case Kind::skeleton:
    return 2 * (36 + 24);
  case Kind::loadMore:
    return 32;
  case Kind::veryFirst: {
    const QFontMetrics title(ThemeContext::headlineMedium().toFont());
    const QFontMetrics body(ThemeContext::titleMedium().toFont());
    const QRect r = body.boundingRect(QRect(0, 0, std::max(50, width - 32), 1000), Qt::TextWordWrap, text_);
    return 24 + title.height() + 8 + r.height() + 16;
  }
  }
  return 32;
}

void MessageSpecialRow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  switch (kind_) {
  case Kind::skeleton:
    for (int i = 0; i < 2; ++i) {
      const int top = i * 60;
      p.setPen(Qt::NoPen);
      p.setBrush(ThemeContext::inversePrimary());
      p.drawRoundedRect(QRectF(16, top, 36, 36), 8, 8);
      p.drawRoundedRect(QRectF(62, top, 60, 16), 4, 4);
      p.drawRoundedRect(QRectF(62, top + 24, 104, 12), 4, 4);
    }
    break;
  case Kind::loadMore:
    p.setFont(ThemeContext::bodySmall().toFont());
    p.setPen(ThemeContext::outlineVariant());
    p.drawText(rect(), Qt::AlignCenter, text_);
    break;
  case Kind::veryFirst: {
    const QFont tf = ThemeContext::headlineMedium().toFont();
    const QFontMetrics tm(tf);
    p.setFont(tf);
    p.setPen(ThemeContext::onBackground());
    p.drawText(QRect(16, 24, width() - 32, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
    p.setFont(ThemeContext::titleMedium().toFont());
    p.setPen(ThemeContext::outlineVariant());
    p.drawText(QRect(16, 24 + tm.height() + 8, width() - 32, height()),
               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
    break;
  }
  }
}

} // namespace zarizo

#include "moc_message_list_row_widgets.cpp"
