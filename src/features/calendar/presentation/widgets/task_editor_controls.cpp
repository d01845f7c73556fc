#include "features/calendar/presentation/widgets/task_editor_controls.h"

#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "features/calendar/domain/event_entity.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "platform/fonts/emoji_presentation.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace zarizo {

QString sentenceCase(const QString &text) {
  if (text.isEmpty())
    return text;
  return text.left(1).toUpper() + text.mid(1);
}

ZarizoButton *textButton(const QString &text, QWidget *parent, const QString &name) {
  ZarizoButtonStyle style;
  style.padding = EdgeInsets::all(5);
  style.borderRadius = CornerRadii::circular(4);
  style.hoverColor = ThemeContext::outlineVariant().lighter(100);
  auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, parent);
  button->setObjectName(name);
  button->setChild(makeEditorLabel(text, ThemeContext::onBackground()));
  return button;
}

// A popup anchored below its button, holding the panel the builder makes.
PopupMenu *menuButton(QWidget *child, std::function<QWidget *()> popup, double width,
                      std::optional<double> height, QWidget *parent, const QString &name,
                      ZarizoButtonStyle style, std::optional<ZarizoButtonOptions> options) {
  PopupMenuOptions o;
  o.popup = std::move(popup);
  o.width = width;
  o.height = height;
  o.borderRadius = 6;
  o.options = options;
  if (!style.padding)
    style.padding = EdgeInsets::all(5);
  if (!style.borderRadius)
    style.borderRadius = CornerRadii::circular(4);
  auto *menu = new PopupMenu(child, PopupMenuLocation::bottom, style, MenuOpenTrigger::tap, o, parent);
  menu->setObjectName(name);
  return menu;
}

void setControlText(const QWidget *area, const QString &name, const QString &text) {
  auto *control = area->findChild<QWidget *>(name);
  auto *label = control ? control->findChild<QLabel *>() : nullptr;
  if (!label)
    return;
  label->setText(text);
  // The wrappers between a control and its label keep no layout of their
  // own: each is told its size changed, up to the control.
  for (QWidget *w = label; w && w != control; w = w->parentWidget())
    w->updateGeometry();
  control->updateGeometry();
}

bool showTimesInPlace(const QWidget *area, QDate startDayBefore, QDate endDayBefore, const QDateTime &start,
                      const QDateTime &end) {
  if (start.date() != startDayBefore || end.date() != endDayBefore)
    return false;
  setControlText(area, QStringLiteral("startTime"), EventEntity::getTimeForEdit(start));
  setControlText(area, QStringLiteral("endTime"), EventEntity::getTimeForEdit(end));
  return true;
}

QWidget *chip(const QString &text, bool on, QWidget *parent, const QString &name, bool stretch) {
  auto *label = makeEditorLabel(text, on ? ThemeContext::onPrimary() : ThemeContext::outlineVariant());
  label->setObjectName(QStringLiteral("chipLabel"));
  if (stretch) {
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  ZarizoButtonStyle style;
  style.padding = EdgeInsets{10, 4, 10, 4};
  style.borderRadius = CornerRadii::circular(6);
  style.backgroundColor = on ? ThemeContext::primary() : QColor(Qt::transparent);
  if (!on)
    style.border = BorderSide{ThemeContext::outline(), 1};
  auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, parent);
  button->setObjectName(name);
  button->setChild(label);
  button->setSelected(on);
  return button;
}

namespace {
// Paints its label's text cut to the width the label was given, with an
// ellipsis, where the label would clip it mid-letter.
class ElideWhenNarrow : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    auto *label = qobject_cast<QLabel *>(watched);
    if (!label || event->type() != QEvent::Paint || label->wordWrap() || Qt::mightBeRichText(label->text()))
      return false;
    const QRect area = label->contentsRect();
    const QFontMetrics metrics(label->font());
    if (metrics.horizontalAdvance(label->text()) <= area.width())
      return false;
    QPainter p(label);
    p.setFont(label->font());
    p.setPen(label->palette().color(label->foregroundRole()));
    p.drawText(area, int(label->alignment()),
               metrics.elidedText(label->text(), Qt::ElideRight, area.width()));
    return true;
  }
};
} // namespace

QLabel *elided(QLabel *label) {
  label->setMinimumWidth(0);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label->installEventFilter(new ElideWhenNarrow(label));
  return label;
}

QLabel *elidedUpTo(QLabel *label, int maxWidth) {
  // Laid out by its hint (its text's width): the row around it keeps room
  // for the text up to the limit.
  label->installEventFilter(new ElideWhenNarrow(label));
  label->setMaximumWidth(maxWidth);
  return label;
}

QPlainTextEdit *textField(const QString &text, const QString &hint, const TextStyle &style, bool bold,
                          QWidget *parent) {
  // The text goes in once the font and the margin are set: given first, it
  // would be laid out again for each of them.
  auto *edit = new QPlainTextEdit(parent);
  edit->setPlaceholderText(hint);
  edit->setFrameShape(QFrame::NoFrame);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit->verticalScrollBar()->setObjectName(QStringLiteral("thinScrollBar"));
  edit->setTabChangesFocus(true);
  QFont f = style.toFont(edit->font());
  f.setBold(bold);
  edit->setFont(f);
  edit->document()->setDocumentMargin(0);
  if (!text.isEmpty())
    edit->setPlainText(text);
  EmojiPresentation::attach(edit->document());
  edit->setContentsMargins(0, 0, 0, 0);
  edit->setProperty("zarizoRole", QStringLiteral("bareText"));
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, ThemeContext::onBackground());
  QColor hintColor = ThemeContext::outlineVariant();
  pal.setColor(QPalette::PlaceholderText, hintColor);
  edit->setPalette(pal);
  edit->viewport()->setAutoFillBackground(false);
  return edit;
}

namespace {
constexpr int kRoomUnderLastLine = 2;
} // namespace

int fieldHeight(QPlainTextEdit *edit, int lines) {
  // The padding the app's sheet gives the field, above and below its text,
  // and a little room under the last line's descent. Polished first: an
  // unstyled field has none of it yet, and the sheet's horizontal padding
  // is what frameWidth() reports once it is styled.
  edit->ensurePolished();
  const QMargins padding = edit->contentsMargins();
  return QFontMetrics(edit->font()).lineSpacing() * std::max(1, lines) + padding.top() + padding.bottom() +
         kRoomUnderLastLine;
}

int lineCount(QPlainTextEdit *edit) {
  // The field lays out only the blocks it has drawn (any other counts as
  // one line, however long): each is laid out here at the field's width.
  const QTextDocument *document = edit->document();
  // An empty field shows its hint instead, wrapped at the same width: the
  // box grows to the hint's lines as it would to the text's.
  if (document->isEmpty() && !edit->placeholderText().isEmpty()) {
    const int margin = int(document->documentMargin());
    const int width = std::max(1, edit->viewport()->width() - margin);
    const QFontMetrics metrics(edit->font());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::AlignTop | Qt::TextWordWrap,
                                              edit->placeholderText());
    return std::max(1, (bounds.height() + metrics.lineSpacing() / 2) / metrics.lineSpacing());
  }
  QAbstractTextDocumentLayout *layout = document->documentLayout();
  int lines = 0;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    if (!block.isVisible())
      continue;
    if (block.layout()->lineCount() == 0)
      layout->blockBoundingRect(block);
    lines += std::max(1, block.layout()->lineCount());
  }
  return std::max(1, lines);
}

void fitOnEachLayout(QPlainTextEdit *edit, QObject *context, const std::function<void()> &fit) {
  // The field says it laid its text out at a new width through update.
  QAbstractTextDocumentLayout *layout = edit->document()->documentLayout();
  QObject::connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, context, fit);
  QObject::connect(layout, &QAbstractTextDocumentLayout::update, context, fit);
}

void fitDescriptionHeight(QPlainTextEdit *edit, int minimumHeight) {
  const int lines = lineCount(edit);
  // Past five lines the box scrolls: it ends on the fifth line's bottom, so
  // no sliver of the sixth shows under it, and its bar tells that more
  // follows. The bar narrows the text, which can only wrap it further.
  const bool scrolls = lines > 5;
  edit->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  const int height = scrolls ? fieldHeight(edit, 5) - kRoomUnderLastLine : fieldHeight(edit, lines);
  edit->setFixedHeight(std::max(minimumHeight, height));
}

} // namespace zarizo
