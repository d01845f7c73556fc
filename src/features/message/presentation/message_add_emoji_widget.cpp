#include "features/message/presentation/message_add_emoji_widget.h"

#include "components/controls/control_icon/control_icon.h"
#include "components/controls/network_image/network_image_loader.h"
#include "config/theme/theme_context.h"
#include "features/message/presentation/chat_media_fetch.h"
#include "features/message/presentation/message_body.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>

namespace zarizo {

namespace {

constexpr int kCell = 32;
constexpr int kGlyphPx = 22;
constexpr int kSpacing = 6;
constexpr int kColumns = 9;
constexpr int kTitleGap = 20;
constexpr int kBarHeight = 28;
constexpr int kSearchTop = kBarHeight + 1 + 2;
constexpr char32_t kSearchGlyph = 0xe8a9;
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

// One section: its title over a grid of cells. The row is as tall as the
// whole section; the list clips it to the viewport, and painting keeps to
// the rows of cells the paint region meets.
// The address a custom cell draws: an alias of a workspace emoji draws
// its target's picture; an alias of nothing draws nothing.
QString pictureAddress(const EmojiCell &cell) {
  if (!cell.custom)
    return {};
  const QString url = cell.custom->payload().url.value_or(QString());
  return url.startsWith(QLatin1String("alias:")) ? QString() : url;
}

class EmojiSectionRow : public QWidget {
public:
  EmojiSectionRow(EmojiCategory category, EmojiSectionList *list)
      : category_(std::move(category)), list_(list) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return sectionHeight(category_); }
  QSize sizeHint() const override { return {kColumns * (kCell + kSpacing), sectionHeight(category_)}; }

protected:
  void paintEvent(QPaintEvent *e) override {
    if (category_.cells.isEmpty())
      return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int th = titleHeight();
    const int left = gridLeft();
    const QRect dirty = e->rect();
    if (dirty.top() < kTitleGap + th) {
      p.setFont(ThemeContext::titleSmall().textBold().toFont());
      p.setPen(ThemeContext::onBackground());
      p.drawText(QRect(left, kTitleGap, width() - left, th), Qt::AlignLeft | Qt::AlignVCenter,
                 category_.title);
    }
    const int gridTop = kTitleGap + th + 8;
    const auto &cells = category_.cells;
    const int rows = int((cells.size() + kColumns - 1) / kColumns);
    const int firstRow = std::max(0, (dirty.top() - gridTop) / (kCell + kSpacing));
    const int lastRow = std::min(rows - 1, (dirty.bottom() - gridTop) / (kCell + kSpacing));
    for (int r = firstRow; r <= lastRow; ++r)
      for (int c = 0; c < kColumns; ++c) {
        const int at = r * kColumns + c;
        if (at >= cells.size())
          break;
        const QRect cell(left + c * (kCell + kSpacing), gridTop + r * (kCell + kSpacing), kCell, kCell);
        if (!cells[at].character.isEmpty()) {
          // From the shared picture: a colour glyph is decoded from the
          // font on every draw, which a keystroke's new grid cannot afford.
          const QImage picture = chatEmojiPicture(cells[at].character, kGlyphPx);
          QSizeF size = QSizeF(picture.size()) / picture.devicePixelRatio();
          // A sequence the font cannot join draws as several glyphs: shrunk
          // into its cell rather than over its neighbours.
          if (size.width() > kCell)
            size = size.scaled(kCell, kCell, Qt::KeepAspectRatio);
          p.drawImage(QRectF(QPointF(cell.center()) - QPointF(size.width() / 2, size.height() / 2) +
                                 QPointF(0.5, 0.5),
                             size),
                      picture);
        } else if (const QString address = pictureAddress(cells[at]); !address.isEmpty()) {
          // Until the picture is there, and when it fails, the cell is
          // empty; it still reacts when pressed.
          const QImage picture = list_->picture(address);
          if (!picture.isNull())
            p.drawImage(cell, picture);
        }
      }
  }

  void mouseReleaseEvent(QMouseEvent *e) override {
    if (e->button() != Qt::LeftButton)
      return;
    const QPoint pos = e->position().toPoint();
    const int gridTop = kTitleGap + titleHeight() + 8;
    if (pos.y() < gridTop || pos.x() < gridLeft())
      return;
    const int c = (pos.x() - gridLeft()) / (kCell + kSpacing);
    const int r = (pos.y() - gridTop) / (kCell + kSpacing);
    const int at = r * kColumns + c;
    if (c < kColumns && at < category_.cells.size() && list_->onPick)
      list_->onPick(category_.cells[at]);
  }

private:
  int gridLeft() const { return std::max(0, (width() - (kColumns * kCell + (kColumns - 1) * kSpacing)) / 2); }

  EmojiCategory category_;
  EmojiSectionList *list_;
};

} // namespace

EmojiSectionList::EmojiSectionList(QWidget *parent) : VirtualListView(parent) {
  viewport()->setAutoFillBackground(false);
  setEstimatedRowHeight(600);
  setTrailingSpace(8);
  setRowFactory([this](int index) -> QWidget * {
    if (index < 0 || index >= categories_.size())
      return nullptr;
    return new EmojiSectionRow(categories_[index], this);
  });
  connect(this, &VirtualListView::visibleRangeChanged, this, &EmojiSectionList::reportFirstVisible);
}

void EmojiSectionList::reportFirstVisible() {
  const int first = firstVisibleSection();
  if (first != lastFirst_) {
    lastFirst_ = first;
    Q_EMIT firstVisibleChanged(first);
  }
}

void EmojiSectionList::setCategories(QList<EmojiCategory> categories) {
  categories_ = std::move(categories);
  setRowCount(int(categories_.size()));
  jumpTo(0);
  // The range may read the same over other sections.
  reportFirstVisible();
}

void EmojiSectionList::scrollToSection(int index, int ms) {
  if (index < 0 || index >= categories_.size())
    return;
  if (ms > 0)
    animateTo(index, 0, ms);
  else
    jumpTo(index, 0);
}

QImage EmojiSectionList::picture(const QString &address) {
  if (const auto it = pictures_.constFind(address); it != pictures_.constEnd())
    return *it;
  if (asked_.contains(address))
    return {};
  asked_.insert(address);
  const QSize decode = NetworkImageLoader::decodeSize(kCell, kCell, devicePixelRatioF());
  // Custom emoji are public addresses: they never carry the workspace's
  // token or cookie, wherever they are hosted.
  auto task = [](QPointer<EmojiSectionList> self, QString address, QSize decode,
                 ImageCredentials credentials) -> QCoro::Task<void> {
    const ImageLoadResult result =
        co_await NetworkImageLoader::instance().load(address, decode, ImageFit::cover, credentials);
    if (!self || !result.ok())
      co_return;
    self->pictures_.insert(address, result.image);
    self->viewport()->update();
  }(this, address, decode, chatImageCredentials(ChatMediaKind::customEmoji, Credentials()));
  Q_UNUSED(task);
  return {};
}

int EmojiSectionList::firstVisibleSection() const {
  const int from = visibleRange() ? visibleRange()->first : 0;
  for (int i = from; i < categories_.size(); ++i)
    if (!categories_[i].cells.isEmpty())
      return i;
  return 0;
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
  // The search glyph at the field's start, the text after it.
  auto *glyph = new IconView(ControlIcon::glyphOr(kSearchGlyph, ControlIcon::search().paint), 18,
                             &ThemeContext::inverseSurface, search_);
  glyph->setObjectName(QStringLiteral("EmojiSearchGlyph"));
  glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
  glyph->move(6, (search_->height() - glyph->sizeHint().height()) / 2);
  search_->setTextMargins(glyph->sizeHint().width() + 6, 0, 0, 0);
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
  // Enter in the search picks the first result, as a click on it would.
  connect(search_, &QLineEdit::returnPressed, this, [this] {
    if (search_->text().isEmpty())
      return;
    const QList<EmojiCategory> &shown = list_->categories();
    if (!shown.isEmpty() && !shown.front().cells.isEmpty())
      pick(shown.front().cells.front());
  });
  // The picker opens for typing: the search field has the keys, however it
  // was opened (the bar's button or Ctrl+S).
  setFocusProxy(search_);
}

void MessageAddEmojiWidget::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  search_->setFocus(Qt::PopupFocusReason);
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
      list_->scrollToSection(i, 500);
      return;
    }
}

} // namespace zarizo

#include "moc_message_add_emoji_widget.cpp"
