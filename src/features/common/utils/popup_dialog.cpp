#include "features/common/utils/popup_dialog.h"

#include "config/theme/theme_context.h"
#include "features/common/utils/app_focus.h"
#include "features/common/utils/overlay_layer.h"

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
constexpr double kCardDefaultWidth = 440;
constexpr double kCardDefaultHeight = 560;
constexpr int kTopStripHeight = 40;
const QColor kDefaultBarrier(0, 0, 0, 138);

bool isTextInput(const QWidget *w) {
  return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
         qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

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

// The strip along the window's top edge: a click closes the popup, a drag
// moves the window (the title bar is underneath the barrier).
class PopupDragStrip : public QWidget {
public:
  explicit PopupDragStrip(PopupDialog *popup) : QWidget(popup), popup_(popup) {
    setAttribute(Qt::WA_TranslucentBackground);
  }

protected:
  void mousePressEvent(QMouseEvent *event) override {
    pressed_ = true;
    pressAt_ = event->globalPosition();
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    if (!pressed_ ||
        (event->globalPosition() - pressAt_).manhattanLength() < QApplication::startDragDistance())
      return;
    pressed_ = false;
    if (QWindow *handle = window()->windowHandle())
      handle->startSystemMove();
  }
  void mouseReleaseEvent(QMouseEvent *) override {
    if (pressed_)
      popup_->dismiss();
    pressed_ = false;
  }

private:
  PopupDialog *popup_;
  bool pressed_ = false;
  QPointF pressAt_;
};

} // namespace

PopupMargins popupMargins(const QSizeF &window, const std::optional<QSizeF> &size) {
  const double width = size ? size->width() : kMarginDefaultWidth;
  const double height = size ? size->height() : kMarginDefaultHeight;
  return {window.width() <= width ? kPopupEdgeMargin : 0, window.height() <= height ? kPopupEdgeMargin : 0};
}

PopupDialog::PopupDialog(QWidget *overlay, Builder builder, PopupOptions options)
    : QWidget(overlay), options_(std::move(options)) {
  previousFocus_ = QApplication::focusWidget();
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  if (overlay) {
    setGeometry(overlay->rect());
    overlay->installEventFilter(this);
  }
  card_ = new PopupCard(options_, this);
  auto *layout = new QVBoxLayout(card_);
  const int padding = qRound(options_.padding.value_or(0));
  layout->setContentsMargins(padding, padding, padding, padding);
  pages_ = new QStackedWidget(card_);
  layout->addWidget(pages_);
  if (builder)
    if (QWidget *first = builder(this))
      pages_->addWidget(first);
  strip_ = new PopupDragStrip(this);
  layoutCard();
}

PopupDialog::~PopupDialog() = default;

PopupMargins PopupDialog::margins() const {
  const QWidget *top = window();
  return popupMargins(QSizeF(top ? top->size() : size()), options_.size);
}

void PopupDialog::layoutCard() {
  const PopupMargins m = margins();
  const QRect area =
      rect().adjusted(qRound(m.horizontal), qRound(m.vertical), -qRound(m.horizontal), -qRound(m.vertical));
  const double maxWidth = options_.size ? options_.size->width() : kCardDefaultWidth;
  const double maxHeight = options_.size ? options_.size->height() : kCardDefaultHeight;
  int w = 0;
  int h = 0;
  if (options_.isMedia) {
    const QSize hint = card_->sizeHint();
    w = std::min(hint.width(), area.width());
    h = std::min(hint.height(), area.height());
  } else {
    w = std::min(qRound(maxWidth), area.width());
    if (options_.isFlexibleHeightPopup) {
      const int content = card_->hasHeightForWidth() ? card_->heightForWidth(w) : card_->sizeHint().height();
      h = std::min(content, area.height());
    } else {
      h = std::min(qRound(maxHeight), area.height());
    }
  }
  card_->setGeometry(QRect(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h));
  strip_->setGeometry(0, 0, width(), kTopStripHeight);
  strip_->raise();
}

void PopupDialog::closeWith(const QVariant &result) {
  if (closed_)
    return;
  closed_ = true;
  hide();
  Q_EMIT finished(result);
  if (previousFocus_ && previousFocus_->isVisible())
    previousFocus_->setFocus(Qt::PopupFocusReason);
  else if (QWidget *fallback = Utils::mainFocus(); fallback && fallback->isVisible())
    fallback->setFocus(Qt::PopupFocusReason);
  deleteLater();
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
  dismiss();
}

void PopupDialog::keyPressEvent(QKeyEvent *event) {
  if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier || options_.disableEscapeClose) {
    QWidget::keyPressEvent(event);
    return;
  }
  // A first Escape only leaves a text field; the next one closes.
  QWidget *focus = QApplication::focusWidget();
  if (focus && focus != this && isAncestorOf(focus) && isTextInput(focus)) {
    setFocus(Qt::OtherFocusReason);
    return;
  }
  dismiss();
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
