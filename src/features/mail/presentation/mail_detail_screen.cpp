#include "features/mail/presentation/mail_detail_screen.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/brand_logo/brand_logo.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "components/controls/wrap_layout/wrap_layout.h"
#include "config/core/download_bytes.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/common/analytics/log_event.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/sample/sample_state.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/tour/guide_target.h"
#include "features/common/utils/external_launch.h"
#include "features/mail/application/mail_action.h"
#include "features/mail/presentation/mail_list_screen.h"
#include "features/mail/presentation/mail_viewport_slots.h"
#include "features/notification/application/notification_tap.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/preference/presentation/feature_tutorial_widget.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

namespace zarizo {

namespace {

// A line of the thread's text: made inside the thread's widgets, it takes
// their font (and the text size in it) as it is made.
QLabel *text(const QString &value, QWidget *parent, bool bold = false) {
  auto *label = new QLabel(value, parent);
  label->setTextFormat(Qt::PlainText);
  if (bold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
  return label;
}

// One line that gives up width before its neighbours do, ending in an
// ellipsis, so a narrow pane cuts the sender rather than the date beside it.
class ShrinkingText : public QLabel {
public:
  ShrinkingText(const QString &full, QWidget *parent, bool bold) : QLabel(parent), full_(full) {
    setTextFormat(Qt::PlainText);
    if (bold) {
      QFont f = font();
      f.setBold(true);
      setFont(f);
    }
    QLabel::setText(full_);
  }
  QSize sizeHint() const override {
    return {fontMetrics().horizontalAdvance(full_) + 1, QLabel::sizeHint().height()};
  }
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
  const QString &fullText() const { return full_; }

protected:
  void resizeEvent(QResizeEvent *event) override {
    QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    QLabel::resizeEvent(event);
  }

private:
  QString full_;
};

ZarizoButton *plainButton(QWidget *child, QWidget *parent) {
  ZarizoButtonStyle style;
  style.padding = EdgeInsets{6, 4, 6, 4};
  style.borderRadius = CornerRadii::circular(6);
  auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::opacity, parent);
  button->setChild(child);
  return button;
}

// A card's header: the whole width takes the click that folds or unfolds it.
class PressArea : public QWidget {
public:
  PressArea(std::function<void()> onTap, QWidget *parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
      onTap_();
  }

private:
  std::function<void()> onTap_;
};

// A word wider than the card (a long address) breaks where it must.
QTextOption snippetOption() {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return option;
}

// The part of `value` that two lines of `width` show, the second ending in
// an ellipsis when more follows. A snippet is the mail's whole text, and a
// wrapping label lays all of it out on every layout pass: fifty cards of a
// long thread took most of the time to open it. Laying out costs by the
// text's length, so the text is first cut to what two lines of the
// narrowest characters could hold.
QString twoLines(const QString &value, const QFont &font, int width) {
  const QFontMetrics metrics(font);
  int narrowest = width;
  for (QChar c : QStringLiteral(" .,:;'|!il"))
    narrowest = std::min(narrowest, metrics.horizontalAdvance(c));
  const qsizetype bound = 2 * qsizetype(width / std::max(1, narrowest)) + 2;
  const QString text = value.left(bound);
  QTextLayout layout(text, font);
  layout.setTextOption(snippetOption());
  layout.beginLayout();
  QTextLine first = layout.createLine();
  QTextLine second;
  if (first.isValid()) {
    first.setLineWidth(width);
    second = layout.createLine();
  }
  bool more = text.size() < value.size();
  if (second.isValid()) {
    second.setLineWidth(width);
    more = more || layout.createLine().isValid();
  }
  layout.endLayout();
  if (!second.isValid() || !more)
    return value;
  const QString head = text.left(second.textStart());
  return head + metrics.elidedText(text.mid(second.textStart()), Qt::ElideRight, width);
}

// One line of `font` as a text layout stacks it: its ascent, descent and
// leading rounded up as a whole, which can be a pixel more than the
// metrics' rounded line spacing.
struct LineBox {
  qreal ascent = 0;
  int height = 0;
};
LineBox lineBoxOf(const QFont &font) {
  QTextLayout sample(QStringLiteral("Hg"), font);
  sample.beginLayout();
  QTextLine line = sample.createLine();
  line.setLineWidth(1e6);
  sample.endLayout();
  return {line.ascent(), std::max(QFontMetrics(font).lineSpacing(), qCeil(line.height()))};
}

// A folded mail: the sender, the date and two lines of the snippet, drawn
// rather than made of labels and laid out, and read from the mail only when
// first drawn. A long thread has dozens of these and shows a few.
class CollapsedCard : public PressArea {
public:
  CollapsedCard(MailEntity mail, std::function<void()> onTap, QWidget *parent)
      : PressArea(std::move(onTap), parent), mail_(std::move(mail)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  QSize sizeHint() const override {
    QFont bold = font();
    bold.setBold(true);
    const int text = snippetHeight_ > 0 ? snippetHeight_ : 2 * lineBox().height;
    const int height = kMargin.top() + QFontMetrics(bold).lineSpacing() + kLineGap + text + kMargin.bottom();
    return {kMargin.left() + kMargin.right(), height};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void changeEvent(QEvent *event) override {
    if (event->type() == QEvent::FontChange) {
      shownWidth_ = -1;
      snippetHeight_ = 0;
      lineBox_.reset();
    }
    PressArea::changeEvent(event);
  }

  void paintEvent(QPaintEvent *) override {
    if (!read_) {
      const std::optional<MailUserEntity> from = mail_.from();
      sender_ = from ? from->name.value_or(from->address) : QString();
      date_ = mail_.threadDateString();
      snippet_ = MailDetailScreen::collapsedSnippet(mail_);
      read_ = true;
    }
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QRect inner = rect().marginsRemoved(kMargin);
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    const int dateWidth = fontMetrics().horizontalAdvance(date_);
    const QRect first(inner.left(), inner.top(), inner.width(), boldMetrics.lineSpacing());
    p.drawText(first, Qt::AlignRight | Qt::AlignVCenter, date_);
    p.setFont(bold);
    p.drawText(first.adjusted(0, 0, -(dateWidth + 8), 0), Qt::AlignLeft | Qt::AlignVCenter,
               boldMetrics.elidedText(sender_, Qt::ElideRight, std::max(0, inner.width() - dateWidth - 8)));
    if (shownWidth_ != inner.width()) {
      shownWidth_ = inner.width();
      layOutSnippet(std::max(1, inner.width()));
    }
    snippetLayout_.draw(&p, QPointF(inner.left(), first.bottom() + 1 + kLineGap));
  }

private:
  // Each line stands on the main font's baseline, a line of the font's own
  // height apart; a line with taller characters from another font (Thai
  // marks, Myanmar stacks) is given their height instead of running into
  // its neighbour, and the card grows to hold it.
  void layOutSnippet(int width) {
    shownSnippet_ = twoLines(snippet_, font(), width);
    const LineBox box = lineBox();
    snippetLayout_.setText(shownSnippet_);
    snippetLayout_.setFont(font());
    snippetLayout_.setTextOption(snippetOption());
    snippetLayout_.beginLayout();
    qreal y = 0;
    for (int i = 0; i < 2; ++i) {
      QTextLine line = snippetLayout_.createLine();
      if (!line.isValid())
        break;
      line.setLineWidth(width);
      const qreal above = std::max(box.ascent, line.ascent());
      const qreal below = std::max(qreal(box.height) - box.ascent, line.height() - line.ascent());
      line.setPosition(QPointF(0, y + above - line.ascent()));
      y += qCeil(above + below);
    }
    snippetLayout_.endLayout();
    const int height = std::max(2 * box.height, qCeil(y));
    if (height != snippetHeight_) {
      const bool changed = snippetHeight_ > 0 || height != 2 * box.height;
      snippetHeight_ = height;
      if (changed)
        updateGeometry();
    }
  }

  // Asked on every layout pass of the thread: measured once per font.
  LineBox lineBox() const {
    if (!lineBox_)
      lineBox_ = lineBoxOf(font());
    return *lineBox_;
  }

  static constexpr QMargins kMargin{16, 12, 16, 12};
  static constexpr int kLineGap = 6;
  MailEntity mail_;
  bool read_ = false;
  QString sender_, date_, snippet_, shownSnippet_;
  QTextLayout snippetLayout_;
  int shownWidth_ = -1;
  int snippetHeight_ = 0;
  mutable std::optional<LineBox> lineBox_;
};

QString addressText(const MailUserEntity &user) {
  return QStringLiteral("<") + user.address + QStringLiteral(">");
}

} // namespace

MailDetailScreen::MailDetailScreen(Inputs inputs, Services services, QWidget *parent)
    : QWidget(parent), inputs_(std::move(inputs)), services_(std::move(services)) {
  expanded_[inputs_.anchorMailId] = true;
  takeTextSize();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  bar_ = new QWidget(this);
  new QHBoxLayout(bar_);
  parking_ = new QWidget(this);
  parking_->hide();
  layout->addWidget(bar_);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(scroll_, 1);
  if (services_.watchThread) {
    QPointer<MailDetailScreen> self(this);
    watching_ = services_.watchThread([self] {
      if (self)
        self->refresh();
    });
  }
  refresh();
  // After the first frame, as a thread that was already loaded is read at once.
  QPointer<MailDetailScreen> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self)
      return;
    self->readOnFirst();
    self->showCreateTaskTutorial();
  });
  if (inputs_.watchInbox && inputs_.isRemovedFromInbox)
    watchingInbox_ = inputs_.watchInbox([self] {
      // Once the change is whole: the list restores an item in steps.
      if (self)
        QTimer::singleShot(0, self.data(), [self] {
          if (!self || !self->inputs_.isRemovedFromInbox)
            return;
          const bool removed = self->inputs_.isRemovedFromInbox();
          if (removed == self->inputs_.removedFromInbox)
            return;
          self->inputs_.removedFromInbox = removed;
          self->buildBar();
        });
    });
  // The bar's icons and the cards take their colours and the text size as
  // they are made, and a body's page is built light or dark and at a text
  // size once: a new theme or text size makes them again, the bodies too
  // when the mails now show the other way or at another size.
  ThemeContext::onChanged(this, [this] {
    const bool dark = ThemeContext::isDarkMode();
    const int textSize = QFontInfo(font()).pixelSize();
    takeTextSize();
    if (dark != inputs_.dark || textSize != QFontInfo(font()).pixelSize()) {
      inputs_.dark = dark;
      for (auto &[id, kept] : bodies_)
        delete kept.widget.data();
      bodies_.clear();
    }
    rebuild();
  });
  watchingPayload_ =
      pendingNotificationPayload().listen([self](const std::optional<NotificationPayload> &previous,
                                                 const std::optional<NotificationPayload> &next) {
        if (self && previous != next)
          self->checkPayloadThenAction();
      });
}

MailDetailScreen::~MailDetailScreen() {
  // The bodies go while the screen is whole: a body hands its viewport
  // back as it goes.
  closing_ = true;
  delete scroll_;
  delete parking_;
  scroll_ = nullptr;
  parking_ = nullptr;
  content_ = nullptr;
}

MailDetailScreen::Services MailDetailScreen::servicesOf(TabType tab) {
  Services services;
  auto controller = [tab]() -> MailThreadListController * {
    const auto &find = mailActionServices().thread;
    return find ? find(tab) : nullptr;
  };
  services.thread = [controller] {
    MailThreadListController *c = controller();
    return c ? c->mails() : QList<MailEntity>();
  };
  services.selectedThreadId = [controller]() -> std::optional<QString> {
    MailThreadListController *c = controller();
    return c ? c->threadId() : std::nullopt;
  };
  services.watchThread = [controller](std::function<void()> changed) {
    MailThreadListController *c = controller();
    return c ? c->listen([changed](const MailThreadState &, const MailThreadState &) { changed(); })
             : Subscription();
  };
  services.fetch = [controller](const QStringList &ids, const MailEntity &mail,
                                std::function<void(QMap<QString, std::optional<QByteArray>>)> done) {
    MailThreadListController *c = controller();
    if (!c) {
      done({});
      return;
    }
    c->fetchAttachments(ids, mail).then([done](Result<QMap<QString, std::optional<QByteArray>>> got) {
      done(got.isRight() ? got.value() : QMap<QString, std::optional<QByteArray>>());
    });
  };
  services.save = [](QList<QByteArray> bytes, QStringList names, std::function<void()> done) {
    downloadBytes(std::move(bytes), std::move(names)).then([done](bool) { done(); });
  };
  services.fail = [](const QString &message) {
    if (const auto &toast = mailActionServices().showToast)
      toast(message, QString(), {}, true);
  };
  services.run = [](MailThreadCommand command) { MailThreadCommands::run(std::move(command)); };
  services.compose = composeFromMail;
  services.composeOpen = [] { return !mailInputDraftEditListener().value().isNull(); };
  services.defaultDurationInMinutes = [] { return editorSignedInUser().defaultDurationInMinutes; };
  services.createTaskTutorialDone = [] {
    ProviderContainer *c = currentContainer();
    auto prefs = c ? c->readIfExists(localPrefControllerProvider) : nullptr;
    const LocalPrefEntity *pref = prefs ? prefs->current() : nullptr;
    // Without the preferences nothing can record the card: it is not shown.
    return !pref || pref->createTaskFromMailTutorialDone.value_or(false);
  };
  services.showCreateTaskTutorial = [](QWidget *anchor) {
    // The card records itself as seen when it goes.
    ContextMenuRequest request;
    request.child = new FeatureTutorialWidget(FeatureTutorialType::createTaskFromMail);
    request.context = anchor;
    request.backgroundColor = QColor(Qt::transparent);
    // The card lies over the thread: it casts the popups' soft shadow.
    request.hideShadow = false;
    request.borderRadius = 8;
    request.width = FeatureTutorialWidget::kWidth;
    request.position = anchor->mapTo(anchor->window(), QPoint(0, anchor->height()));
    ContextMenuZone::showContextMenu(std::move(request));
  };
  services.createTask = [tab](const MailCreateTaskSeed &seed, QWidget *anchor) {
    if (!anchor)
      return;
    InboxSimpleTaskCreateParams params;
    params.isEvent = false;
    params.isAllDay = true;
    params.startDate = seed.start;
    params.endDate = seed.end;
    params.tab = tab;
    params.calendarTaskEditSourceType = CalendarTaskEditSourceType::mail;
    params.title = seed.title;
    params.description = seed.description;
    params.linkedMail = seed.linkedMail;
    auto *form = new InboxSimpleTaskCreateWidget(std::move(params));
    ContextMenuRequest request;
    request.child = form;
    request.context = anchor;
    request.backgroundColor = QColor(Qt::transparent);
    request.hideShadow = true;
    request.borderRadius = 0;
    // The form keeps its own width; the popup is never narrower than it.
    request.width = std::max(300, form->width());
    request.position = anchor->mapTo(anchor->window(), QPoint(0, anchor->height()));
    ContextMenuZone::showContextMenu(std::move(request));
  };
  return services;
}

QString MailDetailScreen::title() const {
  if (shown_.anchorMail) {
    const QString subject = shown_.anchorMail->subject().value_or(QString());
    if (!subject.isEmpty())
      return subject;
  }
  return QStringLiteral("(No Subject)");
}

void MailDetailScreen::refresh() {
  std::optional<QList<MailEntity>> mails = inputs_.mails;
  if (services_.thread) {
    const QList<MailEntity> thread = services_.thread();
    if (!thread.isEmpty())
      mails = thread;
  }
  shown_ = MailThreadShown::of(mails, inputs_.anchorMailId);
  // A mail the user sends into the open thread opens as sent: its text as
  // written, its quote and its line breaks, not a one-line preview.
  const bool joined = threadShown_;
  for (const MailEntity &mail : shown_.shown())
    if (const std::optional<QString> id = mail.id())
      expanded_.try_emplace(*id, joined && mail.isSent() && mail.date().value_or(QDateTime()) >= openedAt_);
  threadShown_ = threadShown_ || !shown_.shown().isEmpty();
  rebuild();
  checkPayloadThenAction();
  readOnFirst();
}

void MailDetailScreen::checkPayloadThenAction() {
  const std::optional<NotificationPayload> &payload = pendingNotificationPayload().value();
  if (!payload)
    return;
  // A mail-tab view takes the mail tab's payloads, every other view those
  // meant for the home tab.
  if (payload->contains(QStringLiteral("isHome")) == (inputs_.tabType == TabType::mail))
    return;
  QPointer<MailDetailScreen> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self)
      return;
    const std::optional<NotificationPayload> &now = pendingNotificationPayload().value();
    if (!now || now->value(QStringLiteral("type")) != QLatin1String("gmail"))
      return;
    const QString mailId = now->value(QStringLiteral("mailId"));
    const QString threadId = now->value(QStringLiteral("threadId"));
    if (!now->contains(QStringLiteral("mailId")) || !now->contains(QStringLiteral("threadId")))
      return;
    if (!self->services_.selectedThreadId || self->services_.selectedThreadId() != threadId)
      return;
    const QList<MailEntity> mails = self->services_.thread ? self->services_.thread() : QList<MailEntity>();
    if (!self->isExpanded(mailId))
      self->setExpanded(mailId, true);
    int index = -1;
    for (int i = 0; i < mails.size(); ++i)
      if (mails[i].id() == mailId) {
        index = i;
        break;
      }
    if (index <= 0)
      return;
    pendingNotificationPayload().setValue(std::nullopt);
    QTimer::singleShot(notificationScrollDelayMs, self, [self, index] {
      if (self && self->isVisible())
        self->scrollToCard(index);
    });
  });
}

// The list's item `index` (the header row is item 0) centred in the view.
void MailDetailScreen::scrollToCard(int index) {
  if (!content_)
    return;
  auto *column = static_cast<QVBoxLayout *>(content_->layout());
  // The layout holds the header row first, then one item per card.
  QLayoutItem *item = column ? column->itemAt(index) : nullptr;
  if (!item)
    return;
  const QRect box = item->geometry();
  QScrollBar *bar = scroll_->verticalScrollBar();
  const int target =
      std::clamp(box.center().y() - scroll_->viewport()->height() / 2, bar->minimum(), bar->maximum());
  auto *animation = new QPropertyAnimation(bar, "value", this);
  animation->setDuration(100);
  animation->setEasingCurve(QEasingCurve::InOutCubic);
  animation->setEndValue(target);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MailDetailScreen::showCreateTaskTutorial() {
  QPointer<MailDetailScreen> self(this);
  QTimer::singleShot(500, this, [self] {
    if (!self || !self->isVisible() || self->tutorialShowing_ || !self->services_.showCreateTaskTutorial)
      return;
    if (self->services_.createTaskTutorialDone && self->services_.createTaskTutorialDone())
      return;
    auto *button = self->bar_->findChild<QWidget *>(QStringLiteral("mail_detail_screen_task"));
    if (!button || !button->isVisible())
      return;
    self->tutorialShowing_ = true;
    self->services_.showCreateTaskTutorial(button);
  });
}

void MailDetailScreen::readOnFirst() {
  // A thread the guided tour opens to show where things are is not the
  // user's reading: it stays unread and counts as no switch into mail.
  if (isGuideOn().value())
    return;
  // Opening a thread is a switch into its account's mail, counted once per view.
  if (!switchRecorded_ && shown_.anchorMail) {
    switchRecorded_ = true;
    ContextSwitchRecorder::current().onOpenMail(shown_.anchorMail->hostEmail());
    logAnalyticsEvent(inputs_.linkedMail ? linkedMailEventName(inputs_.linkedMail->type)
                                         : QStringLiteral("mail_read"));
  }
  if (readDone_ || !shown_.threads || !shown_.anchorMail)
    return;
  readDone_ = true;
  QList<MailEntity> unread;
  for (const MailEntity &mail : shown_.shown())
    if (mail.isUnread())
      unread << mail;
  if (services_.run)
    services_.run(MailThreadCommand{MailThreadCommand::Op::read, unread});
}

bool MailDetailScreen::isExpanded(const QString &mailId) const {
  auto it = expanded_.find(mailId);
  return it != expanded_.end() && it->second;
}

void MailDetailScreen::setExpanded(const QString &mailId, bool expanded) {
  expanded_[mailId] = expanded;
  // Deferred: the card whose header asked is replaced.
  QPointer<MailDetailScreen> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self)
      self->rebuild();
  });
}

QString MailDetailScreen::collapsedSnippet(const MailEntity &mail) {
  // The record keeps two spaces for every blank run of the mail's text;
  // drawn, a word gap is one space.
  const QString text = mail.snippet().value_or(QString()).simplified();
  return text.isEmpty() ? QStringLiteral("(No Content)") : text;
}

QList<MailFileEntity> MailDetailScreen::listedAttachments(const MailEntity &mail) {
  const QString html = mail.html().value_or(QString());
  QList<MailFileEntity> out;
  for (const MailFileEntity &file : mail.getAttachments()) {
    const QString cid = file.cid.trimmed();
    if (!cid.isEmpty() && html.contains(QStringLiteral("cid:") + cid))
      continue;
    out << file;
  }
  return out;
}

QString MailDetailScreen::toLine(const MailEntity &mail, const std::optional<MailUserEntity> &me) {
  QString line = QStringLiteral("to  ");
  for (const MailUserEntity &user : mail.to()) {
    QString name = user.name.value_or(QString());
    if (me && user.address == me->address && me->name && !me->name->isEmpty())
      name = *me->name;
    else if (name.isEmpty())
      name = user.address;
    line += name + QStringLiteral("  ") + addressText(user) + QStringLiteral("   ");
  }
  return line;
}

QString MailDetailScreen::ccLine(const MailEntity &mail) {
  QString line = QStringLiteral("cc  ");
  for (const MailUserEntity &user : mail.cc())
    line += user.name.value_or(QString()) + QStringLiteral("  ") + addressText(user) + QStringLiteral("   ");
  return line;
}

void MailDetailScreen::buildBar() {
  QLayout *row = bar_->layout();
  while (QLayoutItem *item = row->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  MailThreadBarContext context;
  context.tabType = inputs_.tabType;
  context.wideLayout = inputs_.wideLayout;
  context.onKeyDown = inputs_.onKeyDown;
  context.onKeyRepeat = inputs_.onKeyRepeat;
  context.composeOpen = services_.composeOpen;
  context.onClose = inputs_.onClose;
  using Action = MailThreadBarEntry::Action;
  auto add = [&](std::vector<MailThreadBarEntry> entries) {
    for (MailThreadBarEntry &entry : entries) {
      if (entry.divider) {
        auto *line = new QFrame(bar_);
        line->setFrameShape(QFrame::VLine);
        line->setFixedHeight(16);
        row->addWidget(line);
        continue;
      }
      QWidget *face =
          entry.text.isEmpty()
              ? static_cast<QWidget *>(new IconView(ControlIcon::glyph(char32_t(entry.icon)), 16,
                                                    entry.primaryColour ? palette().highlight().color()
                                                                        : palette().text().color()))
              : text(entry.text, this, true);
      if (!entry.logo.isEmpty()) {
        auto *withLogo = new QWidget;
        auto *line = new QHBoxLayout(withLogo);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(new BrandLogoView(entry.logo, 16, withLogo));
        face->setParent(withLogo);
        line->addWidget(face);
        face = withLogo;
      }
      ZarizoButton *button = plainButton(face, bar_);
      button->setObjectName(entry.key);
      ZarizoButtonOptions options;
      options.tabType = inputs_.tabType;
      options.message = entry.tooltip;
      options.shortcuts = std::move(entry.shortcuts);
      button->setOptions(options);
      QPointer<MailDetailScreen> self(this);
      const Action action = entry.action;
      button->setOnTap([self, action] {
        if (!self)
          return;
        const MailThreadShown &s = self->shown_;
        std::optional<MailThreadCommand> command;
        switch (action) {
        case Action::close:
          if (self->inputs_.onClose)
            self->inputs_.onClose();
          return;
        case Action::read:
          command = MailThreadCommands::toggleRead(s);
          break;
        case Action::pin:
          command = MailThreadCommands::togglePin(s);
          break;
        case Action::archive:
          command = MailThreadCommands::toggleArchive(s);
          break;
        case Action::trash:
        case Action::moveToInbox:
          command = MailThreadCommands::toggleTrash(s);
          break;
        case Action::deleteForever:
          command = MailThreadCommands::deleteForever(s);
          break;
        case Action::spam:
          command = MailThreadCommands::toggleSpam(s);
          break;
        case Action::removeFromInbox:
          if (self->inputs_.onRemoveFromInbox) {
            // The item moved; the open view shows where it is now.
            self->inputs_.removedFromInbox = !self->inputs_.removedFromInbox;
            self->inputs_.onRemoveFromInbox();
            // After the tap: the pressed button is one of those rebuilt.
            if (self)
              QTimer::singleShot(0, self.data(), [self] {
                if (self)
                  self->buildBar();
              });
          }
          return;
        case Action::openInMailTab: {
          bool toMailTab = false;
          // The main screen switches to the mail tab, which opens the thread
          // and scrolls to the mail.
          if (self->inputs_.linkedMail) {
            toMailTab = self->inputs_.tabType != TabType::mail;
            logAnalyticsEvent(linkedMailEventName(self->inputs_.linkedMail->type, QStringLiteral("_go_tab")));
            pendingNotificationPayload().setValue(openInMailTabPayload(*self->inputs_.linkedMail));
          }
          if (self->inputs_.onClose)
            self->inputs_.onClose();
          // The pending mail waits for the mail tab, which reads it as it
          // shows: the button takes the user there.
          if (toMailTab)
            tabNotifier().setValue(TabType::mail);
          return;
        }
        case Action::openInWebMail:
          if (self->inputs_.linkedMail && self->inputs_.linkedMail->link) {
            logAnalyticsEvent(
                linkedMailEventName(self->inputs_.linkedMail->type, QStringLiteral("_app_open")));
            if (self->services_.openExternal)
              self->services_.openExternal(*self->inputs_.linkedMail->link);
            else
              Utils::launchUrlExternal(self->inputs_.linkedMail->link);
          }
          return;
        case Action::createTask: {
          const std::optional<MailCreateTaskSeed> seed = MailCreateTaskSeed::of(
              s, self->title(), QDateTime::currentDateTime(),
              self->services_.defaultDurationInMinutes ? self->services_.defaultDurationInMinutes()
                                                       : std::nullopt);
          if (seed && self->services_.createTask)
            self->services_.createTask(
                *seed, self->bar_->findChild<QWidget *>(QStringLiteral("mail_detail_screen_task")));
          return;
        }
        case Action::none:
          return;
        }
        if (command && self->services_.run)
          self->services_.run(*command);
      });
      if (action == Action::createTask && inputs_.tabType == TabType::mail) {
        // The tour's mail step opens a sample thread and points here.
        GuideTargetOptions tour;
        tour.targetBorderRadius = GuideRadii::all(6);
        row->addWidget(new GuideTarget(button, QStringLiteral("mailCreateTaskGuideKey"), tour, bar_));
        continue;
      }
      row->addWidget(button);
    }
  };
  if (inputs_.linkedMail) {
    MailLinkedBar linked = mailLinkedBar(*inputs_.linkedMail, inputs_.tabType,
                                         bool(inputs_.onRemoveFromInbox), inputs_.removedFromInbox);
    add(std::move(linked.leading));
    static_cast<QHBoxLayout *>(row)->addStretch();
    add(std::move(linked.trailing));
    return;
  }
  add(mailThreadBar(shown_, context));
  static_cast<QHBoxLayout *>(row)->addStretch();
}

HtmlViewportSync *MailDetailScreen::takePlaceholder(const QString &mailId) {
  const auto it = placeholders_.find(mailId);
  if (it == placeholders_.end())
    return nullptr;
  HtmlViewportSync *sync = it->second;
  placeholders_.erase(it);
  return sync;
}

void MailDetailScreen::parkPlaceholder(const QString &mailId, HtmlViewportSync *sync) {
  if (closing_ || (placeholders_.count(mailId) && placeholders_[mailId])) {
    delete sync;
    return;
  }
  sync->hide();
  sync->setParent(parking_);
  sync->retarget(placeholderInputs());
  placeholders_[mailId] = sync;
}

HtmlViewportSync::Inputs MailDetailScreen::placeholderInputs() const {
  HtmlViewportSync::Inputs inputs;
  inputs.document = HtmlViewportSync::blankDocument;
  inputs.viewportHeight = 0;
  inputs.width = std::max(1, width());
  inputs.tab = inputs_.tabType;
  return inputs;
}

void MailDetailScreen::makePlaceholders() {
  if (makingPlaceholders_ || services_.makeBody)
    return;
  makingPlaceholders_ = true;
  // One per turn of the event loop: a long thread's dozens of web views
  // are never made in one go.
  QPointer<MailDetailScreen> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self)
      return;
    self->makingPlaceholders_ = false;
    for (const MailEntity &mail : self->shown_.shown()) {
      const QString id = mail.id().value_or(QString());
      if (id.isEmpty() || id == self->inputs_.anchorMailId || self->isExpanded(id) || !mail.html() ||
          self->placeholders_.count(id) || self->keptBody(mail))
        continue;
      auto *sync = new HtmlViewportSync(self->placeholderInputs(), self->parking_);
      sync->hide();
      self->placeholders_[id] = sync;
      self->makePlaceholders();
      return;
    }
  });
}

QWidget *MailDetailScreen::keptBody(const MailEntity &mail) const {
  const auto it = bodies_.find(mail.id().value_or(QString()));
  if (it == bodies_.end() || !it->second.widget || it->second.html != mail.html().value_or(QString()))
    return nullptr;
  return it->second.widget;
}

QWidget *MailDetailScreen::keepBody(const MailEntity &mail, QWidget *body) {
  const QString id = mail.id().value_or(QString());
  if (id.isEmpty())
    return body;
  auto it = bodies_.find(id);
  if (it != bodies_.end() && it->second.widget && it->second.widget != body)
    delete it->second.widget.data();
  bodies_[id] = KeptBody{body, mail.html().value_or(QString())};
  return body;
}

// The thread's text in the size of the large body style, as the text size
// chosen in the settings makes it.
void MailDetailScreen::takeTextSize() {
  QFont f = font();
  f.setPixelSize(std::max(1, qRound(ThemeContext::bodyLarge().fontSize * ThemeContext::fontScale())));
  setFont(f);
}

void MailDetailScreen::rebuild() {
  buildBar();
  // The bodies outlive the cards that show them: a card folded, unfolded
  // or rebuilt for a changed thread takes its mail's body back with its web
  // view already started. A new width lays them out anew.
  if (width() != builtWidth_) {
    for (auto &[id, kept] : bodies_)
      delete kept.widget.data();
    bodies_.clear();
  }
  QSet<QString> shownIds;
  for (const MailEntity &mail : shown_.shown())
    shownIds.insert(mail.id().value_or(QString()));
  for (auto it = bodies_.begin(); it != bodies_.end();) {
    if (!it->second.widget || !shownIds.contains(it->first)) {
      delete it->second.widget.data();
      it = bodies_.erase(it);
      continue;
    }
    it->second.widget->hide();
    it->second.widget->setParent(parking_);
    ++it;
  }
  // Until the host gives the screen its size, the cards would be laid out,
  // and the bodies' web views started, for a width it never shows; its
  // first resize builds them.
  if (!testAttribute(Qt::WA_Resized)) {
    builtWidth_ = -1;
    return;
  }
  lines_.clear();
  builtWidth_ = width();
  const int offset = scroll_->verticalScrollBar()->value();
  content_ = new QWidget;
  // Made before the scroll area holds it: its lines take the thread's font
  // from it.
  content_->setFont(font());
  // A linked view waits, empty, while the tab's thread controller still
  // holds another thread: the host selects the linked one.
  const std::optional<QString> selected =
      inputs_.linkedMail && services_.selectedThreadId ? services_.selectedThreadId() : std::nullopt;
  const bool waiting = selected && *selected != inputs_.linkedMail->threadId;
  bar_->setVisible(!waiting);
  if (waiting) {
    scroll_->setWidget(content_);
    return;
  }
  auto *column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (shown_.shown().isEmpty()) {
    // Still loading, failed, or drafts only: the thread controller speaks.
    for (int width : {120, 180, 150, 220}) {
      auto *bone = new QFrame(content_);
      bone->setFixedSize(width, 12);
      bone->setStyleSheet(QStringLiteral("background: palette(mid); border-radius: 4px;"));
      column->addWidget(bone);
      column->addSpacing(16);
    }
  } else {
    QLabel *header = text(title(), content_, true);
    header->setWordWrap(true);
    header->setObjectName(QStringLiteral("mail_detail_screen_title"));
    QFont f = ThemeContext::titleMedium().toFont(header->font());
    f.setBold(true);
    header->setFont(f);
    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->addWidget(header, 1);
    if (inputs_.linkedMail)
      headerRow->addWidget(threadActionsMenu(content_), 0, Qt::AlignTop);
    column->addLayout(headerRow);
    // The expanded cards first: their pages start loading in the engine's
    // own process while the collapsed cards are made.
    const QList<MailEntity> mails = shown_.shown();
    std::vector<QWidget *> cards(mails.size(), nullptr);
    for (qsizetype i = 0; i < mails.size(); ++i)
      if (mails[i].html() && isExpanded(mails[i].id().value_or(QString())))
        cards[i] = card(mails[i]);
    for (qsizetype i = 0; i < mails.size(); ++i)
      column->addWidget(cards[i] ? cards[i] : card(mails[i]));
  }
  column->addStretch();
  scroll_->setWidget(content_);
  scroll_->verticalScrollBar()->setValue(offset);
  QTimer::singleShot(0, this, [self = QPointer<MailDetailScreen>(this)] {
    if (self)
      self->checkOverflow();
  });
}

QWidget *MailDetailScreen::card(const MailEntity &mail) {
  if (!mail.html())
    return new QWidget(content_);
  return isExpanded(mail.id().value_or(QString())) ? expandedCard(mail) : collapsedCard(mail);
}

QWidget *MailDetailScreen::collapsedCard(const MailEntity &mail) {
  const QString id = mail.id().value_or(QString());
  QPointer<MailDetailScreen> self(this);
  auto *box = new CollapsedCard(
      mail,
      [self, id] {
        if (self && !id.isEmpty())
          self->setExpanded(id, true);
      },
      content_);
  box->setObjectName(QStringLiteral("mail_details_screen_collapsed:") + id);
  box->setToolTip(QStringLiteral("Expand"));
  return box;
}

QWidget *MailDetailScreen::recipientsLine(const QString &value, QWidget *parent) {
  auto *row = new QWidget(parent);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  QLabel *label = text(value, row);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(label, 1);
  ZarizoButton *more =
      plainButton(new IconView(ControlIcon::glyph(char32_t(59584)), 14, palette().text().color()), row);
  more->setEnabled(false);
  QPointer<QWidget> anchor(more);
  more->setOnTap([anchor, value] {
    if (!anchor)
      return;
    auto *popup = new QFrame(anchor, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto *area = new QScrollArea(popup);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFrameShape(QFrame::NoFrame);
    QLabel *all = text(value, popup);
    all->setFont(anchor->font());
    all->setWordWrap(true);
    all->setContentsMargins(12, 12, 12, 12);
    area->setWidget(all);
    area->setWidgetResizable(true);
    auto *l = new QVBoxLayout(popup);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(area);
    all->setFixedWidth(300);
    popup->setFixedSize(300, std::min(500, all->heightForWidth(300)));
    popup->move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    popup->show();
  });
  layout->addWidget(more);
  lines_.push_back(OverflowLine{label, more, value});
  return row;
}

void MailDetailScreen::checkOverflow() {
  for (OverflowLine &line : lines_) {
    if (!line.label || !line.button)
      continue;
    const int width = line.label->width();
    const bool overflows = line.label->fontMetrics().horizontalAdvance(line.text) > width;
    line.label->setText(line.label->fontMetrics().elidedText(line.text, Qt::ElideRight, width));
    line.button->setEnabled(overflows);
    line.button->setProperty("overflows", overflows);
    if (line.button->child())
      line.button->child()->setVisible(overflows);
  }
}

// The shown lines were given the thread's font as they were made: a new
// one reaches them through the content.
void MailDetailScreen::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange && content_)
    content_->setFont(font());
}

void MailDetailScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The bodies are laid out for one width: a new width builds them anew.
  if (width() != builtWidth_) {
    QTimer::singleShot(0, this, [self = QPointer<MailDetailScreen>(this)] {
      if (self && self->width() != self->builtWidth_)
        self->rebuild();
    });
    return;
  }
  // The lines are measured again only for a new width.
  QTimer::singleShot(0, this, [self = QPointer<MailDetailScreen>(this)] {
    if (self)
      self->checkOverflow();
  });
}

void MailDetailScreen::composeFrom(MailSendPopupType kind, const MailEntity &mail) {
  logAnalyticsEvent(
      mailSendEventName(kind, inputs_.linkedMail ? std::optional(inputs_.linkedMail->type) : std::nullopt));
  if (services_.compose)
    services_.compose(kind, mail);
}

namespace {

ZarizoButtonStyle mailActionsButtonStyle() {
  ZarizoButtonStyle style;
  style.width = 32;
  style.height = 32;
  style.borderRadius = CornerRadii::circular(6);
  return style;
}

// The menu lists the shortcuts when it has no popup of its own; their keys
// work without opening it.
PopupMenuOptions mailActionsMenuOptions(std::function<QWidget *()> popup,
                                        std::vector<ZarizoButtonKeyboardShortcut> shortcuts = {}) {
  PopupMenuOptions o;
  o.popup = std::move(popup);
  o.width = 128;
  o.borderRadius = 6;
  ZarizoButtonOptions button;
  button.message = QStringLiteral("Mail actions");
  button.doNotConvertCase = true;
  if (!shortcuts.empty())
    button.customShortcutTooltip = QString();
  button.shortcuts = std::move(shortcuts);
  o.options = std::move(button);
  return o;
}

QChar mailSendKey(MailSendPopupType kind) {
  switch (kind) {
  case MailSendPopupType::reply:
    return QLatin1Char('R');
  case MailSendPopupType::replyAll:
    return QLatin1Char('A');
  case MailSendPopupType::forward:
    break;
  }
  return QLatin1Char('F');
}

} // namespace

QWidget *MailDetailScreen::mailActionsMenu(const MailEntity &mail, QWidget *parent) {
  QPointer<MailDetailScreen> self(this);
  std::vector<MailSendPopupType> kinds{MailSendPopupType::reply};
  if (!mail.cc().isEmpty())
    kinds.push_back(MailSendPopupType::replyAll);
  kinds.push_back(MailSendPopupType::forward);
  std::vector<ZarizoButtonKeyboardShortcut> shortcuts;
  for (MailSendPopupType kind : kinds) {
    ZarizoButtonKeyboardShortcut s;
    s.title = mailSendPopupTitle(kind);
    s.itemTitle = s.title;
    s.keys = {LogicalKeyboardKey::character(mailSendKey(kind))};
    s.prevOnKeyDown = inputs_.onKeyDown;
    s.prevOnKeyRepeat = inputs_.onKeyRepeat;
    s.onTrigger = [self, kind, mail] {
      if (self)
        self->composeFrom(kind, mail);
      return true;
    };
    shortcuts.push_back(std::move(s));
  }
  auto *menu = new PopupMenu(new IconView(ControlIcon::glyph(59514), 16, palette().text().color()),
                             PopupMenuLocation::bottom, mailActionsButtonStyle(), MenuOpenTrigger::tap,
                             mailActionsMenuOptions({}, std::move(shortcuts)), parent);
  menu->setObjectName(QStringLiteral("mail_detail_screen_mail_actions:") + mail.id().value_or(QString()));
  return menu;
}

QWidget *MailDetailScreen::threadActionsMenu(QWidget *parent) {
  QPointer<MailDetailScreen> self(this);
  auto popup = [self]() -> QWidget * {
    SelectionWidget::Of<MailActionPopupType> list;
    list.items.assign(allMailActionPopupTypes.begin(), allMailActionPopupTypes.end());
    const std::optional<MailEntity> anchor = self ? self->shown_.anchorMail : std::nullopt;
    list.getTitle = [anchor](const MailActionPopupType &t) { return mailActionPopupTitle(t, anchor); };
    list.cellHeight = 36;
    list.onSelect = [self](const MailActionPopupType &t) {
      if (!self)
        return;
      const std::optional<MailThreadCommand> command = mailActionPopupCommand(t, self->shown_);
      if (command && self->services_.run)
        self->services_.run(*command);
    };
    return list.build();
  };
  auto *menu = new PopupMenu(new IconView(ControlIcon::glyph(59514), 16, palette().text().color()),
                             PopupMenuLocation::bottom, mailActionsButtonStyle(), MenuOpenTrigger::tap,
                             mailActionsMenuOptions(popup), parent);
  menu->setObjectName(QStringLiteral("mail_detail_screen_thread_actions"));
  return menu;
}

QWidget *MailDetailScreen::expandedCard(const MailEntity &mail) {
  const QString id = mail.id().value_or(QString());
  auto *card = new QWidget(content_);
  card->setObjectName(QStringLiteral("mail_details_screen_expanded:") + id);
  auto *column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);

  QPointer<MailDetailScreen> self(this);
  auto *head = new PressArea(
      [self, id] {
        if (self && !id.isEmpty())
          self->setExpanded(id, false);
      },
      card);
  head->setObjectName(QStringLiteral("mail_details_screen_header:") + id);
  head->setToolTip(QStringLiteral("Collapse"));
  auto *headColumn = new QVBoxLayout(head);
  headColumn->setContentsMargins(16, 12, 16, 12);
  auto *first = new QHBoxLayout;
  const std::optional<MailUserEntity> from = mail.from();
  const QString name = from ? from->name.value_or(QString()) : QString();
  first->addWidget(new ShrinkingText(name, head, true));
  if (!name.isEmpty())
    first->addSpacing(6);
  first->addWidget(new ShrinkingText(from ? addressText(*from) : QStringLiteral("<>"), head, false), 1);
  first->addSpacing(8);
  QLabel *date = text(mail.threadDateString(), head);
  date->setObjectName(QStringLiteral("mail_details_screen_date:") + id);
  date->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  first->addWidget(date);
  first->addWidget(mailActionsMenu(mail, head));
  headColumn->addLayout(first);
  headColumn->addSpacing(6);
  headColumn->addWidget(recipientsLine(toLine(mail, inputs_.me), head));
  if (!mail.cc().isEmpty()) {
    headColumn->addSpacing(8);
    headColumn->addWidget(recipientsLine(ccLine(mail), head));
  }
  column->addWidget(head);

  if (QWidget *kept = keptBody(mail)) {
    kept->setParent(card);
    column->addWidget(kept);
    kept->show();
  } else if (services_.makeBody) {
    column->addWidget(keepBody(mail, services_.makeBody(mail, card)));
  } else {
    MailContentWidget::Inputs body;
    body.html = mail.html().value_or(QString());
    body.dark = inputs_.dark;
    // The pane is the body's width; the outer scroll bar overlays it.
    body.width = std::max(1, width());
    body.mail = mail;
    body.tab = inputs_.tabType;
    body.outerScroll = scroll_;
    body.viewportHeight = std::max(1, height() - bar_->sizeHint().height());
    // The opened mail takes over the tab's viewport made ahead, and hands
    // it back when the view goes.
    // Any other mail takes over its placeholder, made while it was folded.
    QPointer<MailDetailScreen> guard(this);
    const bool anchor = id == inputs_.anchorMailId;
    if (anchor) {
      const TabType tab = inputs_.tabType;
      body.takeViewport = [tab] { return MailViewportSlots::take(tab); };
      body.giveBackViewport = [tab](HtmlViewportSync *sync) { MailViewportSlots::giveBack(tab, sync); };
    } else {
      body.takeViewport = [guard, id]() -> HtmlViewportSync * {
        return guard ? guard->takePlaceholder(id) : nullptr;
      };
      body.giveBackViewport = [guard, id](HtmlViewportSync *sync) {
        if (guard)
          guard->parkPlaceholder(id, sync);
        else
          delete sync;
      };
    }
    auto *content = new MailContentWidget(body, services_.fetch, card);
    // The placeholders are made once the opened mail shows, so they never
    // hold up its page.
    if (anchor && content->mainViewer())
      connect(content->mainViewer()->viewportSync(), &HtmlViewportSync::measured, this, [guard] {
        if (guard)
          guard->makePlaceholders();
      });
    column->addWidget(keepBody(mail, content));
  }

  const QList<MailFileEntity> files = listedAttachments(mail);
  if (!files.isEmpty()) {
    auto *section = new QWidget(card);
    section->setObjectName(QStringLiteral("mail_detail_screen_attachments"));
    auto *sectionColumn = new QVBoxLayout(section);
    sectionColumn->setContentsMargins(16, 16, 16, 16);
    auto *title = new QHBoxLayout;
    title->addWidget(text(QStringLiteral("Attachments"), section, true));
    title->addSpacing(8);
    ZarizoButton *all = plainButton(
        text(downloadingAll_ ? QStringLiteral("…") : QStringLiteral("Download all"), section), section);
    all->setObjectName(QStringLiteral("mail_detail_screen_download_all"));
    all->setOnTap([self, mail] {
      if (self)
        self->downloadAll(mail);
    });
    title->addWidget(all);
    title->addStretch();
    sectionColumn->addLayout(title);
    sectionColumn->addSpacing(12);
    auto *chips = new WrapLayout(nullptr, 12, 12);
    MailAttachmentWidget::Services chipServices;
    chipServices.fetch = services_.fetch;
    chipServices.save = [save = services_.save](const QByteArray &bytes, const QString &name,
                                                std::function<void()> done) {
      if (save)
        save({bytes}, {name}, std::move(done));
      else if (done)
        done();
    };
    chipServices.fail = services_.fail;
    // The chips stand out from the view they lie on: a linked view is drawn
    // in the outline colour (light) or the scrim colour (dark), the mail
    // tab's on the background colour.
    const QColor chipColour = inputs_.linkedMail ? ThemeContext::background() : ThemeContext::outline();
    for (const MailFileEntity &file : files)
      chips->addWidget(
          new MailAttachmentWidget(inputs_.tabType, mail, file, chipColour, chipServices, section));
    sectionColumn->addLayout(chips);
    column->addWidget(section);
  }

  auto *replies = new QHBoxLayout;
  replies->setContentsMargins(16, 12, 16, 24);
  replies->setSpacing(12);
  std::vector<MailSendPopupType> kinds{MailSendPopupType::reply};
  if (mail.to().size() > 1 || !mail.cc().isEmpty())
    kinds.push_back(MailSendPopupType::replyAll);
  kinds.push_back(MailSendPopupType::forward);
  for (MailSendPopupType kind : kinds) {
    ZarizoButton *button = plainButton(text(mailSendPopupTitle(kind), card), card);
    button->setObjectName(QStringLiteral("mail_detail_screen_") + mailSendPopupTitle(kind));
    button->setOnTap([self, kind, mail] {
      if (self)
        self->composeFrom(kind, mail);
    });
    replies->addWidget(button);
  }
  replies->addStretch();
  column->addLayout(replies);
  return card;
}

// Only the control's face changes: rebuilding would start the bodies' web
// views again.
void MailDetailScreen::showDownloadingAll() {
  if (!content_)
    return;
  for (QLabel *label :
       content_->findChildren<QLabel *>(QStringLiteral("mail_detail_screen_download_all_text")))
    label->setText(downloadingAll_ ? QStringLiteral("…") : QStringLiteral("Download all"));
}

void MailDetailScreen::downloadAll(const MailEntity &mail) {
  if (downloadingAll_)
    return;
  const QList<MailFileEntity> files = listedAttachments(mail);
  QStringList ids;
  for (const MailFileEntity &file : files)
    if (!file.id.isEmpty())
      ids << file.id;
  if (!services_.fetch || ids.isEmpty())
    return;
  downloadingAll_ = true;
  showDownloadingAll();
  QPointer<MailDetailScreen> self(this);
  services_.fetch(ids, mail, [self, files](QMap<QString, std::optional<QByteArray>> got) {
    if (!self)
      return;
    QList<QByteArray> bytes;
    QStringList names;
    for (auto it = got.cbegin(); it != got.cend(); ++it) {
      if (!it.value())
        continue;
      for (const MailFileEntity &file : files)
        if (file.id == it.key()) {
          bytes << *it.value();
          names << file.name;
          break;
        }
    }
    auto finish = [self] {
      if (!self)
        return;
      self->downloadingAll_ = false;
      self->showDownloadingAll();
    };
    // An empty answer is a failed fetch: say so instead of asking for a
    // folder that would receive nothing.
    if (bytes.isEmpty()) {
      if (self->services_.fail)
        self->services_.fail(QStringLiteral("Failed to download attachments"));
      finish();
      return;
    }
    if (self->services_.save)
      self->services_.save(bytes, names, finish);
    else
      finish();
  });
}

} // namespace zarizo

#include "moc_mail_detail_screen.cpp"
