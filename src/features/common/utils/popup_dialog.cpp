#include "features/common/utils/popup_dialog.h"

#include "config/core/router.h"

#include "components/controls/keyboard/app_focus.h"
#include "components/controls/popup_card/zarizo_popup_card.h"
#include "config/theme/theme_context.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

namespace zarizo {
namespace {

constexpr double kPopupEdgeMargin = 16;
constexpr double kMarginDefaultWidth = 640;
constexpr double kMarginDefaultHeight = 560;
const QColor kDefaultBarrier(0, 0, 0, 138);

// The rounded page of a popup.
class PopupCard : public QWidget {
public:
  PopupCard(const PopupOptions &options, QWidget *parent) : QWidget(parent), options_(options) {
    setAttribute(Qt::WA_TranslucentBackground);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QColor fill = options_.backgroundColor.value_or(options_.isMedia ? QColor(Qt::transparent)
                                                                     : ThemeContext::outline());
    if (fill.alpha() == 0)
      return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const double radius = options_.isMedia ? 0 : 12;
    p.drawRoundedRect(QRectF(rect()), radius, radius);
  }

private:
  const PopupOptions &options_;
};

} // namespace

PopupMargins popupMargins(const QSizeF &window, const std::optional<QSizeF> &size) {
  const double width = size ? size->width() : kMarginDefaultWidth;
  const double height = size ? size->height() : kMarginDefaultHeight;
  return {window.width() <= width ? kPopupEdgeMargin : 0, window.height() <= height ? kPopupEdgeMargin : 0};
}

PopupDialog::PopupDialog(QWidget *overlay, Builder builder, PopupOptions options)
    : OverlayRoute(overlay), options_(std::move(options)) {
  previousFocus_ = QApplication::focusWidget();
  setFocusPolicy(Qt::StrongFocus);
  // Modal: the screens under it take none of its keys.
  setProperty(kModalRouteProperty, true);
  setAttribute(Qt::WA_TranslucentBackground);
  if (overlay) {
    setGeometry(overlay->rect());
    overlay->installEventFilter(this);
  }
  card_ = new PopupCard(options_, nullptr);
  auto *layout = new QVBoxLayout(card_);
  layout->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(card_);
  layout->addWidget(pages_);
  if (builder)
    if (QWidget *first = builder(this))
      pages_->addWidget(first);
  ZarizoPopupCard::Options frameOptions;
  frameOptions.size = options_.size;
  frameOptions.padding = options_.padding;
  frameOptions.disableEscapeClose = options_.disableEscapeClose;
  frameOptions.isMedia = options_.isMedia;
  frameOptions.isFlexibleHeightPopup = options_.isFlexibleHeightPopup;
  frame_ = new ZarizoPopupCard(card_, frameOptions, this);
  frame_->setOnStripTap([this] { dismiss(); });
  layoutCard();
  routeObserver().didPush(this);
}

PopupDialog::~PopupDialog() = default;

PopupMargins PopupDialog::margins() const {
  const QWidget *top = window();
  return popupMargins(QSizeF(top ? top->size() : size()), options_.size);
}

void PopupDialog::layoutCard() {
  const PopupMargins m = margins();
  frame_->setGeometry(rect());
  frame_->setArea(
      rect().adjusted(qRound(m.horizontal), qRound(m.vertical), -qRound(m.horizontal), -qRound(m.vertical)));
}

void PopupDialog::aboutToClose() {
  routeObserver().didPop(this);
  if (focusAfterClose_ && focusAfterClose_->isVisible() && focusAfterClose_->isEnabled())
    focusAfterClose_->setFocus(Qt::PopupFocusReason);
  else if (previousFocus_ && previousFocus_->isVisible())
    previousFocus_->setFocus(Qt::PopupFocusReason);
  else if (QWidget *fallback = Utils::mainFocus(); fallback && fallback->isVisible())
    fallback->setFocus(Qt::PopupFocusReason);
}

void PopupDialog::push(QWidget *page) {
  pages_->addWidget(page);
  pages_->setCurrentWidget(page);
  layoutCard();
}

bool PopupDialog::popPage() {
  if (pages_->count() <= 1)
    return false;
  QWidget *top = pages_->currentWidget();
  pages_->removeWidget(top);
  top->deleteLater();
  pages_->setCurrentIndex(pages_->count() - 1);
  layoutCard();
  return true;
}

void PopupDialog::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), options_.barrierColor.value_or(kDefaultBarrier));
}

void PopupDialog::mousePressEvent(QMouseEvent *event) {
  if (card_->geometry().contains(event->position().toPoint()))
    return; // a press on the card's own background
  if (options_.barrierDismissible.value_or(true))
    dismiss();
}

void PopupDialog::keyPressEvent(QKeyEvent *event) {
  if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier || options_.disableEscapeClose) {
    QWidget::keyPressEvent(event);
    return;
  }
  // The card has already taken a first Escape out of a text field; this one
  // closes.
  dismiss();
}

// Modal: Tab and Shift+Tab go round the popup's own controls and never
// reach the screen underneath (the card itself, which only holds the keys
// away from that screen, is no stop of its own).
bool PopupDialog::focusNextPrevChild(bool next) {
  QList<QWidget *> stops;
  int guard = 0;
  for (QWidget *w = nextInFocusChain(); w && w != this && guard < 10000; w = w->nextInFocusChain(), ++guard)
    if (w != frame_ && isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
        (w->focusPolicy() & Qt::TabFocus))
      stops << w;
  if (stops.isEmpty())
    return true;
  const int at = int(stops.indexOf(QApplication::focusWidget()));
  const int count = int(stops.size());
  const int to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
  stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void PopupDialog::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layoutCard();
}

bool PopupDialog::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  return false;
}

namespace Utils {
PopupDialog *showPopupDialog(PopupDialog::Builder builder, const PopupOptions &options) {
  QWidget *context = mainContext();
  if (!context)
    return nullptr;
  OverlayLayer *overlay = OverlayLayer::of(context);
  auto *popup = new PopupDialog(overlay, std::move(builder), options);
  overlay->addEntry(popup);
  popup->setFocus(Qt::PopupFocusReason);
  return popup;
}

QSize linkedPopupSize() {
  return {480, ThemeContext::height() - 64};
}

namespace {
void findLastByKey(QWidget *node, const QString &key, QWidget *&found) {
  for (QObject *child : node->children()) {
    auto *w = qobject_cast<QWidget *>(child);
    if (!w)
      continue;
    if (w->objectName() == key && w->isVisible())
      found = w;
    findLastByKey(w, key, found);
  }
}
} // namespace

QWidget *findRenderBoxByValueKey(const QString &key) {
  QWidget *root = mainContext();
  if (!root)
    return nullptr;
  QWidget *found = nullptr;
  findLastByKey(root, key, found);
  return found;
}
} // namespace Utils

} // namespace zarizo

#include "moc_popup_dialog.cpp"
