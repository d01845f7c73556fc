#include "features/message/presentation/message_add_emoji_widget.h"

#include "config/theme/theme_context.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace zarizo {

namespace {

constexpr int kCell = 32;
constexpr int kSpacing = 6;
constexpr int kColumns = 9;
constexpr int kTitleGap = 20;
constexpr int kBarHeight = 28;
constexpr int kSearchTop = kBarHeight + 1 + 2;
constexpr int kListTop = kSearchTop + 36;

int titleHeight() {
  return QFontMetrics(ThemeContext::titleSmall().textBold().toFont()).height();
}

int sectionHeight(const EmojiCategory &c) {
  if (c.cells.isEmpty())
    return 0;
  const int rows = int((c.cells.size() + kColumns - 1) / kColumns);
  return kTitleGap + titleHeight() + 8 + rows * kCell + (rows - 1) * kSpacing;
}

// Glyphs for the category bar, in section order.
const char16_t *const kCategoryGlyphs[] = {u"\U0001F552", u"\u270F",    u"\U0001F600", u"\U0001F43E",
                                           u"\U0001F354", u"\u2708",    u"\u26BD",     u"\U0001F4F7",
                                           u"\u2B50",     u"\U0001F3C1"};

} // namespace

EmojiSectionList::EmojiSectionList(QWidget *parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
}

void EmojiSectionList::setCategories(QList<EmojiCategory> categories) {
  categories_ = std::move(categories);
  verticalScrollBar()->setValue(0);
  relayout();
  viewport()->update();
}

void EmojiSectionList::relayout() {
  tops_.clear();
  int y = 0;
  for (const auto &c : categories_) {
    tops_ << y;
    y += sectionHeight(c);
  }
  contentHeight_ = y + 8;
  verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(kCell + kSpacing);
}

void EmojiSectionList::resizeEvent(QResizeEvent *) {
  relayout();
}

void EmojiSectionList::scrollToSection(int index) {
  if (index < 0 || index >= tops_.size())
    return;
  verticalScrollBar()->setValue(tops_[index]);
}

int EmojiSectionList::firstVisibleSection() const {
  const int top = verticalScrollBar()->value();
  for (int i = 0; i < categories_.size(); ++i)
    if (sectionHeight(categories_[i]) > 0 && tops_[i] + sectionHeight(categories_[i]) > top)
      return i;
  return 0;
}

void EmojiSectionList::scrollContentsBy(int, int) {
  viewport()->update();
  const int first = firstVisibleSection();
  if (first != lastFirst_) {
    lastFirst_ = first;
    Q_EMIT firstVisibleChanged(first);
  }
}

int EmojiSectionList::gridLeft() const {
  return std::max(0, (viewport()->width() - (kColumns * kCell + (kColumns - 1) * kSpacing)) / 2);
}

void EmojiSectionList::paintEvent(QPaintEvent *) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::TextAntialiasing);
  const int top = verticalScrollBar()->value();
  const int bottom = top + viewport()->height();
  const QFont title = ThemeContext::titleSmall().textBold().toFont();
  QFont glyph = ThemeContext::headlineSmall().toFont();
  glyph.setPixelSize(22);
  const int th = titleHeight();
  const int left = gridLeft();
  for (int i = 0; i < categories_.size(); ++i) {
    const int h = sectionHeight(categories_[i]);
    if (h == 0 || tops_[i] + h < top || tops_[i] > bottom)
      continue;
    const int y0 = tops_[i] - top;
    p.setFont(title);
    p.setPen(ThemeContext::onBackground());
    p.drawText(QRect(left, y0 + kTitleGap, width(), th), Qt::AlignLeft | Qt::AlignVCenter,
               categories_[i].title);
    const int gridTop = tops_[i] + kTitleGap + th + 8;
    const auto &cells = categories_[i].cells;
    const int rows = int((cells.size() + kColumns - 1) / kColumns);
    // Only the rows that meet the viewport.
    const int firstRow = std::max(0, (top - gridTop) / (kCell + kSpacing));
    const int lastRow = std::min(rows - 1, (bottom - gridTop) / (kCell + kSpacing));
    p.setFont(glyph);
    for (int r = firstRow; r <= lastRow; ++r)
      for (int c = 0; c < kColumns; ++c) {
        const int at = r * kColumns + c;
        if (at >= cells.size())
          break;
        const QRect cell(left + c * (kCell + kSpacing), gridTop - top + r * (kCell + kSpacing), kCell, kCell);
        if (!cells[at].character.isEmpty()) {
          p.setPen(ThemeContext::onBackground());
          p.drawText(cell, Qt::AlignCenter, cells[at].character);
        } else {
          // Workspace pictures load through the credentialed media path;
          // the cell keeps its place and still reacts when pressed.
          p.setPen(Qt::NoPen);
          p.setBrush(ThemeContext::surfaceVariant());
          p.drawRoundedRect(cell.adjusted(2, 2, -2, -2), 6, 6);
        }
      }
  }
}

void EmojiSectionList::mouseReleaseEvent(QMouseEvent *e) {
  const QPoint pos = e->position().toPoint() + QPoint(0, verticalScrollBar()->value());
  const int th = titleHeight();
  for (int i = 0; i < categories_.size(); ++i) {
    const int gridTop = tops_[i] + kTitleGap + th + 8;
    if (pos.y() < gridTop || pos.y() >= tops_[i] + sectionHeight(categories_[i]))
      continue;
    const int c = (pos.x() - gridLeft()) / (kCell + kSpacing);
    const int r = (pos.y() - gridTop) / (kCell + kSpacing);
    const int at = r * kColumns + c;
    if (c >= 0 && c < kColumns && at < categories_[i].cells.size() && onPick)
      onPick(categories_[i].cells[at]);
    return;
  }
}

MessageAddEmojiWidget::MessageAddEmojiWidget(MessageChannelEntity channel, MessageEntity message,
                                             QList<MessageEmojiEntity> customEmojis,
                                             QStringList frequentlyUsedIds, QWidget *parent)
    : QWidget(parent), channel_(std::move(channel)), message_(std::move(message)),
      customEmojis_(std::move(customEmojis)) {
  setFixedSize(358, 420);
  categories_ = emojiCategories(customEmojis_, frequentlyUsedIds);
  search_ = new QLineEdit(this);
  search_->setPlaceholderText(QStringLiteral("Search emoji"));
  search_->setClearButtonEnabled(true);
  search_->setGeometry(12, kSearchTop + 2, 334, 32);
  search_->setFont(ThemeContext::bodyMedium().toFont());
  list_ = new EmojiSectionList(this);
  list_->setGeometry(0, kListTop, width(), height() - kListTop);
  list_->setCategories(categories_);
  list_->onPick = [this](const EmojiCell &cell) { pick(cell); };
  connect(list_, &EmojiSectionList::firstVisibleChanged, this, [this](int index) {
    currentCategory_ = index;
    update();
  });
  currentCategory_ = list_->firstVisibleSection();
  connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) { setSearchText(text); });
}

void MessageAddEmojiWidget::setSearchText(const QString &text) {
  if (search_->text() != text)
    search_->setText(text);
  if (text.isEmpty())
    list_->setCategories(categories_);
  else
    list_->setCategories({searchEmojis(categories_, customEmojis_, text)});
  update();
}

bool MessageAddEmojiWidget::isUserReacted(const QString &name) const {
  for (const auto &r : message_.reactions())
    if (r.payload().name == name)
      return r.users().contains(channel_.meId());
  return false;
}

void MessageAddEmojiWidget::pick(const EmojiCell &cell) {
  if (onClose)
    onClose();
  if (!isUserReacted(cell.reactionName) && onAddReaction)
    onAddReaction(cell.reactionName);
}

QRect MessageAddEmojiWidget::categoryRect(int index) const {
  const int w = width() / 10;
  return QRect(index * w + (width() - w * 10) / 2, 0, w, kBarHeight);
}

void MessageAddEmojiWidget::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath panel;
  panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.fillPath(panel, ThemeContext::background());
  p.setPen(QPen(ThemeContext::outlineVariant(), 1));
  p.drawPath(panel);
  const bool searching = !search_->text().isEmpty();
  QFont glyph = ThemeContext::titleMedium().toFont();
  glyph.setPixelSize(16);
  p.setFont(glyph);
  for (int i = 0; i < 10; ++i) {
    const QRect r = categoryRect(i);
    if (!searching && i == currentCategory_) {
      p.setPen(Qt::NoPen);
      QColor fill = ThemeContext::primary();
      fill.setAlphaF(0.16f);
      p.setBrush(fill);
      p.drawRoundedRect(r.adjusted(4, 2, -4, -2), 6, 6);
    }
    p.setPen(ThemeContext::onBackground());
    p.setOpacity(!searching && i == currentCategory_ ? 1.0 : 0.55);
    p.drawText(r, Qt::AlignCenter, QString::fromUtf16(kCategoryGlyphs[i]));
    p.setOpacity(1.0);
  }
  p.fillRect(QRect(0, kBarHeight, width(), 1), ThemeContext::outlineVariant());
}

void MessageAddEmojiWidget::mouseReleaseEvent(QMouseEvent *e) {
  if (!search_->text().isEmpty())
    return;
  for (int i = 0; i < 10; ++i)
    if (categoryRect(i).contains(e->position().toPoint())) {
      list_->scrollToSection(i);
      return;
    }
}

} // namespace zarizo
