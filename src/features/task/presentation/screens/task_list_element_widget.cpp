#include "features/task/presentation/screens/task_list_element_widget.h"

#include "components/controls/button/accessible_control.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/common/analytics/log_event.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/utils/date_format.h"
#include "features/task/application/task_action.h"
#include "platform/async/clock.h"
#include "platform/async/throttle.h"
#include "platform/fonts/font_fallback.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zarizo {

// Parts of the row; named, as the row class in the header holds them.
namespace task_list_row {

constexpr int kNarrow = 400;
constexpr int kMaxWidth = 720;
constexpr const char *kMime = "application/x-zarizo-task-list-drag";

// The task being dragged; a drop reads it (drags never leave the process).
std::optional<TaskEntity> &draggedTask() {
  static std::optional<TaskEntity> task;
  return task;
}

QColor alpha(QColor c, double a) {
  c.setAlphaF(a);
  return c;
}

QColor taskColor(const TaskEntity &task) {
  const auto bg = task.backgroundColor();
  return bg ? QColor::fromRgba(*bg) : QColor(Qt::transparent);
}

QLabel *styledLabel(const QString &text, const TextStyle &style, const QColor &color, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setFont(style.toFont(label->font()));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

// A label that cuts its one line with an ellipsis instead of growing.
class ElidedLabel : public QLabel {
public:
  ElidedLabel(const QString &text, const TextStyle &style, const QColor &color, QWidget *parent)
      : QLabel(parent), full_(text) {
    // Drawn cut below, but the whole text is the label's: what reads the
    // screen (assistive tools, the tests) reads what the user sees.
    setText(text);
    // An emoji in the title draws from the face the fallback rule names.
    setFont(FontFallback::forText(style.toFont(font()), text));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(zoomedPx(20));
    setFixedHeight(fontMetrics().height());
  }
  QString fullText() const { return full_; }
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full_), fontMetrics().height()}; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(full_, Qt::ElideRight, width()));
  }

private:
  QString full_;
};

// The 16 × 16 box: filled with the task's colour and a check mark when done,
// else outlined in it (filled at half strength under the pointer).
class CheckMark : public QWidget {
public:
  CheckMark(const TaskEntity &task, QWidget *parent)
      : QWidget(parent), done_(task.status == TaskStatus::done), color_(taskColor(task)) {
    setFixedSize(zoomedPx(16), zoomedPx(16));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setHovered(bool hovered) {
    hovered_ = hovered;
    update();
  }
  static void paintBox(QPainter &p, const QRectF &r, bool done, bool hovered, const QColor &color) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = r.width() * 0.25;
    if (done) {
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawRoundedRect(r, radius, radius);
      EditorIcons::check().draw(
          p, r.adjusted(r.width() * 0.125, r.width() * 0.125, -r.width() * 0.125, -r.width() * 0.125),
          Qt::white);
      return;
    }
    const qreal w = r.width() * 1.5 / 16;
    p.setBrush(hovered ? alpha(color, color.alphaF() * 0.5) : QColor(Qt::transparent));
    p.setPen(QPen(color, w));
    p.drawRoundedRect(r.adjusted(w / 2, w / 2, -w / 2, -w / 2), radius, radius);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    paintBox(p, QRectF(rect()), done_, hovered_, color_);
  }

private:
  bool done_;
  bool hovered_ = false;
  QColor color_;
};

// A thin line in the outline colour; tinted while its group is a drop place.
class Divider : public QWidget {
public:
  Divider(bool tinted, QWidget *parent) : QWidget(parent), tinted_(tinted) { setFixedHeight(1); }
  void setTinted(bool tinted) {
    tinted_ = tinted;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    if (tinted_)
      p.fillRect(rect(), alpha(ThemeContext::outlineVariant(), 0.10));
    QPen pen(ThemeContext::outline(), 0.5);
    p.setPen(pen);
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
  }

private:
  bool tinted_;
};

QString dateHeaderHtml(const QDate &date, const QDate &today) {
  const QDateTime at = date.startOfDay();
  const TextStyle title = ThemeContext::titleMedium().textBold();
  QString html = QStringLiteral("<span style=\"%1;color:%2\">%3, %4 </span>")
                     .arg(title.toCss(), ThemeContext::outlineVariant().name(),
                          Utils::formatDatePattern(at, QStringLiteral("EEE")),
                          Utils::formatDatePattern(at, QStringLiteral("MMM d")));
  const TextStyle small = ThemeContext::titleSmall().textBold();
  if (date == today)
    html += QStringLiteral("<span style=\"%1;color:%2\">&nbsp;Today</span>")
                .arg(small.toCss(), ThemeContext::primary().name());
  else if (date == today.addDays(1))
    html += QStringLiteral("<span style=\"%1;color:%2\">&nbsp;Tomorrow</span>")
                .arg(small.toCss(), ThemeContext::inverseSurface().name());
  return html;
}

} // namespace task_list_row

using namespace task_list_row;

// The task line with its details. Paints its own background (selection,
// hover, drop highlight), takes clicks and starts drags.
class TaskListTaskRow : public QWidget {
public:
  TaskListTaskRow(TaskListElementWidget *owner, const TaskListElementParams &params, QWidget *parent)
      : QWidget(parent), owner_(owner), params_(params) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    const TaskEntity &task = *params.item.task;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(zoomedPx(6), zoomedPx(8), zoomedPx(8), zoomedPx(8));
    column->setSpacing(zoomedPx(4));
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(zoomedPx(10));

    ZarizoButtonStyle boxStyle;
    boxStyle.width = 16;
    boxStyle.height = 16;
    boxStyle.borderRadius = CornerRadii::circular(4);
    boxStyle.hoverColor = QColor(Qt::transparent);
    boxStyle.clickMargin = EdgeInsets::all(4);
    check_ = new ZarizoButton(boxStyle, ZarizoButtonAnimationType::scaleAndOpacity, this);
    check_->setObjectName(TaskListElementWidget::checkBoxKey(task));
    mark_ = new CheckMark(task, check_);
    check_->setChild(mark_);
    check_->setOnHover([this](bool on) { mark_->setHovered(on); });
    check_->setOnTap([this] { owner_->toggleStatus(); });
    // The painted box is read as a check box named by its task.
    AccessibleControl readAs;
    readAs.role = QAccessible::CheckBox;
    readAs.name = task.title().value_or(QString());
    readAs.description = QStringLiteral("Done");
    readAs.checked = task.status == TaskStatus::done;
    setAccessibleControl(check_, std::move(readAs));
    line->addWidget(check_, 0, Qt::AlignVCenter);

    title_ = new ElidedLabel(task.title().value_or(QString()), ThemeContext::titleSmall(),
                             ThemeContext::outlineVariant(), this);
    title_->setObjectName(QStringLiteral("title"));
    line->addWidget(title_, 1);
    if (task.rrule) {
      repeat_ = styledLabel(
          QStringLiteral("↻"),
          [] {
            TextStyle style;
            style.fontSize = 14;
            return style;
          }(),
          ThemeContext::inverseSurface(), this);
      repeat_->setObjectName(QStringLiteral("repeat"));
      line->addWidget(repeat_, 0, Qt::AlignVCenter);
    }
    const QString time = owner->timeText();
    const QColor timeColor = params.item.group == TaskListGroupKind::completed ? ThemeContext::surfaceTint()
                             : (task.isOverdue() && task.status != TaskStatus::done)
                                 ? ThemeContext::error()
                                 : ThemeContext::tertiary();
    if (owner->showTimeString() && !time.isEmpty()) {
      time_ = new ElidedLabel(time, ThemeContext::bodyLarge(), timeColor, this);
      time_->setObjectName(QStringLiteral("time"));
      // The time keeps its whole text; the title gives way.
      time_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      time_->setMinimumWidth(time_->sizeHint().width() + 1);
      line->addWidget(time_, 0, Qt::AlignVCenter);
    }
    column->addLayout(line);

    auto *details = new QVBoxLayout;
    details->setContentsMargins(zoomedPx(26), 0, 0, 0);
    details->setSpacing(zoomedPx(2));
    for (const LinkedMessageEntity &m : *task.linkedMessages)
      details->addWidget(
          new ElidedLabel(QStringLiteral("# ") + m.userName + QStringLiteral(" - ") + m.channelName,
                          ThemeContext::bodyLarge(), ThemeContext::outlineVariant(), this));
    for (const LinkedMailEntity &m : *task.linkedMails)
      details->addWidget(new ElidedLabel(QStringLiteral("✉ ") + m.fromName, ThemeContext::bodyLarge(),
                                         ThemeContext::outlineVariant(), this));
    if (task.description && !task.description->isEmpty()) {
      auto *d = new ElidedLabel(
          task.description->split(QLatin1Char('\n')).value(0), ThemeContext::bodyLarge(),
          params.isSelected ? ThemeContext::shadow() : ThemeContext::onInverseSurface(), this);
      d->setObjectName(QStringLiteral("description"));
      details->addWidget(d);
    }
    if (owner->showTimeString() && !time.isEmpty()) {
      narrowTime_ = new ElidedLabel(time, ThemeContext::bodyLarge(), timeColor, this);
      narrowTime_->setObjectName(QStringLiteral("narrowTime"));
      details->addWidget(narrowTime_);
    }
    column->addLayout(details);
    applyWidth();

    // The row reads as one entry of the list: its task and when, whether it
    // is done and whether it is the open one; pressing it opens the task.
    AccessibleControl row;
    row.role = QAccessible::ListItem;
    row.name = task.title().value_or(QString());
    if (owner->showTimeString() && !time.isEmpty())
      row.name += QStringLiteral(", ") + time;
    row.checked = task.status == TaskStatus::done;
    row.selected = params.isSelected;
    row.press = [this] { pressByClick(this, QPoint(width() / 2, zoomedPx(10))); };
    setAccessibleControl(this, std::move(row));
  }

  ZarizoButton *checkBox() const { return check_; }
  void setDropTarget(std::optional<bool> target) {
    params_.isDropTarget = target;
    update();
  }

protected:
  void resizeEvent(QResizeEvent *event) override {
    QWidget::resizeEvent(event);
    applyWidth();
  }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Qt::transparent;
    const bool unscheduled = params_.item.group == TaskListGroupKind::unscheduled;
    if (params_.isDropTarget.has_value()) {
      if (*params_.isDropTarget && !unscheduled)
        fill = alpha(ThemeContext::outlineVariant(), 0.10);
    } else if (params_.isSelected) {
      fill = alpha(ThemeContext::outlineVariant(), ThemeContext::isDarkMode() ? 0.12 : 0.06);
    } else if (underMouse()) {
      fill = alpha(ThemeContext::outlineVariant(), 0.05);
    }
    if (fill.alpha() == 0)
      return;
    const qreal r = zoomedPx(6);
    if (params_.isDropTarget.has_value()) {
      // The highlighted group reads as one block: square top, and a rounded
      // bottom only under the group's last task.
      QPainterPath path;
      const QRectF b = rect();
      const qreal br = owner_->isLastTaskInGroup() ? r : 0;
      path.moveTo(b.topLeft());
      path.lineTo(b.topRight());
      path.lineTo(b.right(), b.bottom() - br);
      path.quadTo(b.bottomRight(), QPointF(b.right() - br, b.bottom()));
      path.lineTo(b.left() + br, b.bottom());
      path.quadTo(b.bottomLeft(), QPointF(b.left(), b.bottom() - br));
      path.closeSubpath();
      p.fillPath(path, fill);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(QRectF(rect()), r, r);
    }
  }
  bool event(QEvent *event) override {
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
      update();
    return QWidget::event(event);
  }
  void mousePressEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton) {
      pressPos_ = event->position().toPoint();
      pressed_ = true;
    }
    QWidget::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    if (!pressed_ || !params_.draggable || !(event->buttons() & Qt::LeftButton))
      return QWidget::mouseMoveEvent(event);
    if ((event->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance())
      return;
    pressed_ = false;
    startDrag(event->position().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click && params_.onTap)
      params_.onTap();
    QWidget::mouseReleaseEvent(event);
  }

private:
  void applyWidth() {
    const bool narrow = width() < zoomedPx(kNarrow);
    if (time_)
      time_->setVisible(!narrow);
    if (narrowTime_)
      narrowTime_->setVisible(narrow);
  }
  void startDrag(const QPoint &at) {
    const TaskEntity task = *params_.item.task;
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kMime), task.idText().toUtf8());
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(mime);
    const QPixmap chip = TaskListElementWidget::dragChip(task, devicePixelRatioF());
    drag->setPixmap(chip);
    // Anchored at the pointer: the chip hangs just below and right of it.
    drag->setHotSpot(QPoint(zoomedPx(12), zoomedPx(12)));
    (void)at;
    draggedTask() = task;
    if (params_.onDragStarted)
      params_.onDragStarted();
    const std::function<void()> ended = params_.onDragEnded;
    drag->exec(Qt::MoveAction);
    draggedTask().reset();
    if (ended)
      ended();
  }

  TaskListElementWidget *owner_;
  TaskListElementParams params_;
  ZarizoButton *check_ = nullptr;
  CheckMark *mark_ = nullptr;
  ElidedLabel *title_ = nullptr;
  QLabel *repeat_ = nullptr;
  ElidedLabel *time_ = nullptr;
  ElidedLabel *narrowTime_ = nullptr;
  QPoint pressPos_;
  bool pressed_ = false;
};

TaskListElementWidget::TaskListElementWidget(TaskListElementParams params, QWidget *parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("TaskListElementWidget"));
  if (params_.item.isGroupList())
    setAcceptDrops(true);
  auto *outer = new QHBoxLayout(this);
  outer->setContentsMargins(zoomedPx(12), 0, zoomedPx(12), 0);
  auto *holder = new QWidget(this);
  holder->setMaximumWidth(zoomedPx(kMaxWidth + 12));
  outer->addWidget(holder);
  auto *column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  buildHeader(column);
  if (params_.item.task) {
    row_ = new TaskListTaskRow(this, params_, holder);
    row_->setObjectName(QStringLiteral("taskRow"));
    column->addWidget(row_);
    divider_ = divider(params_.isDropTarget.value_or(false) && params_.item.hasNextInGroup &&
                       params_.item.group != TaskListGroupKind::unscheduled);
    column->addWidget(divider_);
  }
  if (showFooter()) {
    if (params_.showAddTask && params_.addTaskWidget) {
      footer_ = params_.addTaskWidget;
      footer_->setParent(holder);
      column->addWidget(footer_);
      footer_->show();
    } else {
      ZarizoButtonStyle style;
      style.padding = EdgeInsets::symmetric(6, 8);
      style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
      style.hoverColor = QColor(Qt::transparent);
      auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, holder);
      button->setObjectName(QStringLiteral("addTaskFooter"));
      const bool dragging = params_.isDropTarget.has_value();
      button->setBuilder([dragging](bool highlighted, QWidget *parent) -> QWidget * {
        const QColor color = highlighted && !dragging     ? ThemeContext::outlineVariant()
                             : ThemeContext::isDarkMode() ? ThemeContext::surfaceTint()
                                                          : ThemeContext::inversePrimary();
        auto *w = new QWidget(parent);
        auto *l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(zoomedPx(8));
        l->addWidget(new IconView(ControlIcon::plus(), 16, color, w));
        l->addWidget(
            styledLabel(QString::fromLatin1(TaskListTexts::addTask), ThemeContext::titleSmall(), color, w));
        l->addStretch(1);
        return w;
      });
      const auto date = params_.item.date;
      const auto onAdd = params_.onAddTask;
      button->setOnTap([date, onAdd] {
        if (onAdd)
          onAdd(date ? std::optional<QDateTime>(date->startOfDay()) : std::nullopt);
      });
      footer_ = button;
      column->addWidget(button);
    }
  }
}

TaskListElementWidget::~TaskListElementWidget() {
  // The one add row outlives the rows that show it.
  if (params_.addTaskWidget && params_.addTaskWidget == footer_ && params_.addTaskHome) {
    params_.addTaskWidget->hide();
    params_.addTaskWidget->setParent(params_.addTaskHome);
  }
}

QWidget *TaskListElementWidget::divider(bool tinted) {
  return new Divider(tinted, this);
}

void TaskListElementWidget::buildHeader(QVBoxLayout *column) {
  const bool text = showUnscheduledHeader() || showOverdueHeader() || showCompletedHeader();
  if (!text && !showDateHeader())
    return;
  column->addSpacing(zoomedPx(params_.item.isFirstInList ? 8 : 16));
  header_ = new QWidget(this);
  header_->setObjectName(QStringLiteral("header"));
  auto *l = new QVBoxLayout(header_);
  l->setContentsMargins(zoomedPx(6), zoomedPx(4), 0, 0);
  l->setSpacing(zoomedPx(6));
  QLabel *label = nullptr;
  if (text) {
    label = styledLabel(headerText(), ThemeContext::titleMedium().textBold(), ThemeContext::outlineVariant(),
                        header_);
  } else {
    label = new QLabel(header_);
    label->setTextFormat(Qt::RichText);
    const QDate today = Clock::instance().now().date();
    label->setText(dateHeaderHtml(params_.item.date.value_or(today), today));
  }
  label->setObjectName(QStringLiteral("headerText"));
  l->addWidget(label);
  column->addWidget(header_);
  column->addWidget(new Divider(false, this));
}

QString TaskListElementWidget::headerText() const {
  if (showCompletedHeader())
    return QString::fromLatin1(TaskListTexts::completed);
  if (showUnscheduledHeader())
    return QString::fromLatin1(TaskListTexts::unscheduled);
  if (showOverdueHeader())
    return QString::fromLatin1(TaskListTexts::overdue);
  if (showDateHeader()) {
    const QDate today = Clock::instance().now().date();
    const QDate d = params_.item.date.value_or(today);
    QString s = Utils::formatDatePattern(d.startOfDay(), QStringLiteral("EEE, MMM d"));
    if (d == today)
      s += QStringLiteral("  Today");
    else if (d == today.addDays(1))
      s += QStringLiteral("  Tomorrow");
    return s;
  }
  return {};
}

bool TaskListElementWidget::isFirstTaskInGroup() const {
  const auto &list = params_.item.tasksOnSameDate;
  if (!list || list->empty() || !params_.item.task)
    return true;
  return list->front()->uniqueId() == params_.item.task->uniqueId();
}

bool TaskListElementWidget::isLastTaskInGroup() const {
  const auto &list = params_.item.tasksOnSameDate;
  if (!list || list->empty() || !params_.item.task)
    return true;
  return list->back()->uniqueId() == params_.item.task->uniqueId();
}

bool TaskListElementWidget::showUnscheduledHeader() const {
  return params_.item.group == TaskListGroupKind::unscheduled && isFirstTaskInGroup() && params_.item.task;
}
bool TaskListElementWidget::showOverdueHeader() const {
  return params_.item.group == TaskListGroupKind::overdue && isFirstTaskInGroup() && params_.item.task;
}
bool TaskListElementWidget::showCompletedHeader() const {
  return params_.item.group == TaskListGroupKind::completed && isFirstTaskInGroup() && params_.item.task;
}
bool TaskListElementWidget::showDateHeader() const {
  const auto g = params_.item.group;
  return g != TaskListGroupKind::unscheduled && g != TaskListGroupKind::overdue &&
         g != TaskListGroupKind::completed && isFirstTaskInGroup();
}
bool TaskListElementWidget::showFooter() const {
  const auto g = params_.item.group;
  return g != TaskListGroupKind::unscheduled && g != TaskListGroupKind::overdue && isLastTaskInGroup() &&
         !params_.hideFooter;
}

bool TaskListElementWidget::showTimeString() const {
  if (!params_.item.task)
    return false;
  if (params_.labelType == TaskLabelType::completed)
    return true;
  if (params_.item.task->isAllDay() && !params_.item.task->isOverdue())
    return false;
  return params_.item.group != TaskListGroupKind::unscheduled;
}

QString TaskListElementWidget::timeText() const {
  if (!params_.item.task)
    return {};
  return taskListTimeText(*params_.item.task, Clock::instance().now(), params_.defaultDurationMinutes);
}

QWidget *TaskListElementWidget::checkBox() const {
  return row_ ? row_->checkBox() : nullptr;
}

QWidget *TaskListElementWidget::taskRow() const {
  return row_;
}

QString TaskListElementWidget::checkBoxKey(const TaskEntity &task) {
  return QStringLiteral("task_list_element_widget.checkbox_button.%1.%2")
      .arg(task.uniqueId(),
           task.status == TaskStatus::done ? QStringLiteral("true") : QStringLiteral("false"));
}

void TaskListElementWidget::toggleStatus() {
  if (!params_.item.task)
    return;
  const QString key = QStringLiteral("toggleTaskStatus") + params_.item.task->idText();
  // Clicks inside the window are dropped, not run at its end: a double
  // click ticks once.
  if (Throttle::instance().isOpen(key))
    return;
  const TaskEntity task = *params_.item.task;
  const TabType tab = params_.tabType;
  Throttle::instance().run(key, 200, [task, tab] {
    if (task.status == TaskStatus::none)
      logAnalyticsEvent(QStringLiteral("task_check_done"));
    [](TaskEntity t, TabType tab) -> QCoro::Task<void> {
      co_await TaskAction::toggleStatus(t.editedStartTime, t.editedEndTime, tab, t);
    }(task, tab);
    ContextSwitchRecorder::current().onTaskAction();
  });
}

QPixmap TaskListElementWidget::dragChip(const TaskEntity &task, qreal dpr) {
  const QFont font = ThemeContext::titleSmall().toFont();
  const QFontMetrics fm(font);
  const int pad = zoomedPx(10);
  const int box = zoomedPx(16);
  const QString title = task.title().value_or(QString());
  const int maxWidth = zoomedPx(240);
  const int textWidth = std::min(fm.horizontalAdvance(title), maxWidth - box - 3 * pad);
  const QSize size(box + textWidth + 3 * pad + 8, std::max(box, fm.height()) + 2 * pad + 8);
  QPixmap pm(size * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(QPointF(4, 2), QSizeF(size.width() - 8, size.height() - 8));
  // A soft shadow under the card, as floating panels have.
  for (int i = 3; i >= 1; --i) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 14));
    p.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), 8 + i, 8 + i);
  }
  p.setBrush(ThemeContext::surface());
  p.drawRoundedRect(card, 8, 8);
  const QRectF boxRect(card.left() + pad, card.center().y() - box / 2.0, box, box);
  CheckMark::paintBox(p, boxRect, task.status == TaskStatus::done, false, taskColor(task));
  p.setPen(ThemeContext::outlineVariant());
  p.setFont(font);
  p.drawText(QRectF(boxRect.right() + pad, card.top(), textWidth, card.height()),
             Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(title, Qt::ElideRight, textWidth));
  return pm;
}

void TaskListElementWidget::setDropTarget(std::optional<bool> isDropTarget) {
  if (params_.isDropTarget == isDropTarget)
    return;
  params_.isDropTarget = isDropTarget;
  applyHighlight();
}

void TaskListElementWidget::applyHighlight() {
  if (row_)
    row_->setDropTarget(params_.isDropTarget);
  if (auto *d = static_cast<Divider *>(divider_))
    d->setTinted(params_.isDropTarget.value_or(false) && params_.item.hasNextInGroup &&
                 params_.item.group != TaskListGroupKind::unscheduled);
  update();
}

void TaskListElementWidget::paintEvent(QPaintEvent *) {
  // Headers are tinted while their group is the drop place.
  if (header_ && params_.isDropTarget.value_or(false)) {
    QPainter p(this);
    QRect r = header_->geometry();
    r.moveTopLeft(header_->mapTo(this, QPoint(0, 0)));
    p.fillRect(r, alpha(ThemeContext::outlineVariant(), 0.10));
  }
}

void TaskListElementWidget::dragEnterEvent(QDragEnterEvent *event) {
  if (!event->mimeData()->hasFormat(QString::fromLatin1(kMime)) || !draggedTask())
    return event->ignore();
  event->acceptProposedAction();
  if (params_.onDragHover)
    params_.onDragHover();
}

void TaskListElementWidget::dragMoveEvent(QDragMoveEvent *event) {
  if (!event->mimeData()->hasFormat(QString::fromLatin1(kMime)))
    return event->ignore();
  event->acceptProposedAction();
}

void TaskListElementWidget::dropEvent(QDropEvent *event) {
  if (!draggedTask())
    return event->ignore();
  event->acceptProposedAction();
  const TaskEntity task = *draggedTask();
  if (params_.onDrop)
    params_.onDrop(task);
}

} // namespace zarizo

#include "moc_task_list_element_widget.cpp"
