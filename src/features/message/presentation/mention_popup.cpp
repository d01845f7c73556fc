/*
 * Draws the mention engine's suggestions as a scrolled list and turns pointer movement and clicks
 * into highlights and picks. The popup holds no list of its own: painting and hit tests read the
 * engine, which must therefore outlive it, and top_ is the only scroll state. After the engine's
 * list or highlight changes, refresh has to run so that top_, the size and the picture match.
 */
#include "features/message/presentation/mention_popup.h"

#include "components/controls/control_icon/control_icon.h"
#include "config/theme/theme_context.h"

#include <QMouseEvent>
#include <QPainter>

namespace zarizo {

namespace {
constexpr int kPad = 6;
// (240 - 12) / 36 gives 6 whole rows.
constexpr int kVisibleRows = (MentionPopup::maxHeight - 2 * kPad) / MentionPopup::rowHeight;

char32_t glyphOf(MessageTagEntityType type) {
  switch (type) {
  case MessageTagEntityType::broadcastChannel:
  case MessageTagEntityType::broadcastHere:
    return 59524;
  case MessageTagEntityType::channel:
    return 59471;
  case MessageTagEntityType::memberGroup:
    return 59466;
  case MessageTagEntityType::member:
    return 59448;
  }
  return 59448;
}
} // namespace

MentionPopup::MentionPopup(MentionSuggestionEngine &engine, QWidget *parent)
    : QWidget(parent), engine_(engine) {
  setObjectName(QStringLiteral("MentionPopup"));
  setMouseTracking(true);
  hide();
}

void MentionPopup::refresh() {
  const auto &list = engine_.suggestions();
  // Keep the highlighted row in view as the keys move it.
  for (int i = 0; i < list.size(); ++i)
    if (list[i].id().value_or(QString()) == engine_.highlightedId()) {
      // Scrolls just far enough: with 6 rows visible and top_ at 0, highlighting index 6 sets top_
      // to 1.
      if (i < top_)
        top_ = i;
      else if (i >= top_ + kVisibleRows)
        top_ = i - kVisibleRows + 1;
    }
  // A shorter list pulls top_ back. The inner max keeps the upper bound from going below zero,
  // which std::clamp does not allow.
  top_ = std::clamp(top_, 0, std::max(0, int(list.size()) - kVisibleRows));
  resize(sizeHint());
  update();
}

QSize MentionPopup::sizeHint() const {
  const int rows = std::min(int(engine_.suggestions().size()), kVisibleRows);
  return {popupWidth, rows * rowHeight + 2 * kPad};
}

int MentionPopup::rowAt(const QPoint &p) const {
  const int row = (p.y() - kPad) / rowHeight + top_;
  // Integer division rounds towards zero, so without the test on y a point in the top padding
  // would count as the first shown row.
  return p.y() < kPad || row >= engine_.suggestions().size() ? -1 : row;
}

void MentionPopup::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ThemeContext::outline(), 1));
  p.setBrush(ThemeContext::isDarkMode() ? ThemeContext::surfaceVariant() : ThemeContext::background());
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  const auto &list = engine_.suggestions();
  QFont f = ThemeContext::titleSmall().toFont();
  p.setFont(f);
  for (int i = top_; i < list.size() && i < top_ + kVisibleRows; ++i) {
    const QRect row(0, kPad + (i - top_) * rowHeight, width(), rowHeight);
    if (list[i].id().value_or(QString()) == engine_.highlightedId()) {
      QColor h = ThemeContext::outlineVariant();
      h.setAlphaF(0.1);
      p.fillRect(row, h);
    }
    ControlIcon::glyph(glyphOf(list[i].type))
        .draw(p, QRectF(row.left() + 12, row.center().y() - 8, 16, 16), ThemeContext::outlineVariant());
    p.setPen(ThemeContext::outlineVariant());
    const QRect text = row.adjusted(12 + 24 + 8, 0, -8, 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(list[i].formattedName().value_or(QString()), Qt::ElideRight,
                                          text.width()));
  }
}

void MentionPopup::mouseMoveEvent(QMouseEvent *e) {
  const int row = rowAt(e->pos());
  if (row >= 0) {
    // highlight does not call onChanged, so the popup repaints itself.
    engine_.highlight(engine_.suggestions()[row].id().value_or(QString()));
    update();
  }
}

void MentionPopup::mouseReleaseEvent(QMouseEvent *e) {
  const int row = rowAt(e->pos());
  if (row < 0)
    return;
  // onPick takes no argument: the pick is whatever the engine has highlighted, so the clicked row
  // is made the highlight first.
  engine_.highlight(engine_.suggestions()[row].id().value_or(QString()));
  if (onPick)
    onPick();
}

} // namespace zarizo

#include "moc_mention_popup.cpp"
