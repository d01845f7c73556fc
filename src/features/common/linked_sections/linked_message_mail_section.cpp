#include "features/common/linked_sections/linked_message_mail_section.h"

#include "components/controls/brand_logo/brand_logo.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "config/theme/theme_context.h"
#include "features/common/analytics/log_event.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/sample/sample_state.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/tour/guide_target.h"
#include "features/common/utils/external_launch.h"
#include "features/common/utils/popup_dialog.h"
#include "l10n/app_localizations.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace zarizo {

namespace LinkedQuickViews {
namespace {
Hooks &stored() {
  static Hooks h;
  return h;
}
} // namespace
void install(Hooks hooks) {
  stored() = std::move(hooks);
}
const Hooks &hooks() {
  return stored();
}
} // namespace LinkedQuickViews

namespace {

const QString kMailGuide = QStringLiteral("taskLinkedMailDetailGuideKey");
const QString kChatGuide = QStringLiteral("taskLinkedChatDetailGuideKey");
const QString kSlackLogo = QStringLiteral("assets/logos/logo_slack.png");

QString mailLogo(const LinkedMailEntity &mail) {
  return mail.type == MailEntityType::microsoft ? QStringLiteral("assets/logos/logo_outlook.png")
                                                : QStringLiteral("assets/logos/logo_gmail.png");
}

QString mailService(const LinkedMailEntity &mail) {
  return mail.type == MailEntityType::microsoft ? QStringLiteral("Outlook") : QStringLiteral("Gmail");
}

bool tourRunning() {
  return isGuideOn().value().has_value();
}

void logEvent(const QString &name) {
  if (const auto &log = LinkedQuickViews::hooks().logEvent)
    log(name);
  else
    logAnalyticsEvent(name);
}

void launch(const std::optional<QString> &link) {
  if (const auto &fn = LinkedQuickViews::hooks().launch) {
    if (link)
      fn(*link);
    return;
  }
  // A link that cannot be opened shows nothing; the switch still counts.
  Utils::launchUrlExternal(link);
}

void setMailViewVisible(TabType tab, bool visible) {
  if (const auto &fn = LinkedQuickViews::hooks().setMailViewVisible)
    fn(tab, visible);
}

// The quick-view button is an eye, as the tour's steps and the onboarding
// tasks name it (👁); the icon font's glyph of this code point is a double
// tick, which reads as "mark as read".
ControlIcon quickViewIcon() {
  ControlIcon eye;
  eye.paint = [](QPainter &p, const QRectF &r, const QColor &c) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c, std::max(1.0, r.width() / 10.0)));
    p.setBrush(Qt::NoBrush);
    const QRectF in = r.adjusted(r.width() * 0.06, r.height() * 0.22, -r.width() * 0.06, -r.height() * 0.22);
    QPainterPath lid;
    lid.moveTo(in.left(), in.center().y());
    lid.quadTo(in.center().x(), in.top() - in.height() * 0.45, in.right(), in.center().y());
    lid.quadTo(in.center().x(), in.bottom() + in.height() * 0.45, in.left(), in.center().y());
    p.drawPath(lid);
    p.setBrush(c);
    const double d = in.height() * 0.62;
    p.drawEllipse(QRectF(in.center().x() - d / 2, in.center().y() - d / 2, d, d));
    p.restore();
  };
  return eye;
}

class ElidedLabel : public QLabel {
public:
  ElidedLabel(QString text, QWidget *parent) : QLabel(parent), full_(std::move(text)) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(QString());
  }

protected:
  void resizeEvent(QResizeEvent *e) override {
    QLabel::resizeEvent(e);
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
  }

private:
  QString full_;
};

} // namespace

QString LinkedMessageMailSectionBase::eventName(Form form, bool isEvent, Action action,
                                                const LinkedMailEntity *mail) {
  const QString kind = isEvent ? QStringLiteral("event") : QStringLiteral("task");
  QString service;
  if (form == Form::compact)
    service = mail ? mailService(*mail) : QStringLiteral("Slack");
  else
    // The full form names every mail after Gmail.
    service = mail ? QStringLiteral("gmail") : QStringLiteral("slack");
  return QStringLiteral("home_%1_%2_%3")
      .arg(kind, service, action == Action::open ? QStringLiteral("app_open") : QStringLiteral("show"));
}

LinkedMessageMailSectionBase::LinkedMessageMailSectionBase(Form form, LinkedSectionParams params,
                                                           QWidget *divider, QWidget *parent)
    : QWidget(parent), form_(form), params_(std::move(params)), divider_(divider) {
  setObjectName(form_ == Form::compact ? QStringLiteral("SimpleLinkedMessageMailSection")
                                       : QStringLiteral("MobileLinkedMessageMailSection"));
  highlight_ = new QVariantAnimation(this);
  highlight_->setDuration(highlightMs);
  highlight_->setStartValue(0.0);
  highlight_->setEndValue(1.0);
  connect(highlight_, &QVariantAnimation::valueChanged, this, [this] { paintHighlight(); });
  connect(highlight_, &QVariantAnimation::finished, this, [this] {
    // Forward and back, for as long as the section lives.
    highlight_->setDirection(highlight_->direction() == QAbstractAnimation::Forward
                                 ? QAbstractAnimation::Backward
                                 : QAbstractAnimation::Forward);
    highlight_->start();
  });
  build();
  if (tourRunning())
    highlight_->start();
  QPointer<LinkedMessageMailSectionBase> self(this);
  guide_ = isGuideOn().listen([self](const std::optional<QString> &, const std::optional<QString> &) {
    // The shell names the next step before the tour moves on to it: a quick
    // view opened at once would find the previous step still active and
    // never show its own.
    QTimer::singleShot(0, self, [self] {
      if (self)
        self->onGuideStep(isGuideOn().value());
    });
  });
  QTimer::singleShot(0, this, [this] { onGuideStep(isGuideOn().value()); });
}

LinkedMessageMailSectionBase::~LinkedMessageMailSectionBase() {
  guide_.cancel();
  if (quickView_ && form_ == Form::fullForm)
    delete quickView_.data();
}

void LinkedMessageMailSectionBase::build() {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(form_ == Form::compact ? 4 : 8);
  const auto mailHeader = [&] {
    if (params_.linkedMail)
      addHeader(column, mailLogo(*params_.linkedMail), params_.linkedMail->fromName);
  };
  const auto chatHeader = [&] {
    if (params_.linkedMessage)
      addHeader(column, kSlackLogo, params_.linkedMessage->channelName);
  };
  const auto mailLines = [&] {
    for (int i = 0; i < int(params_.linkedMails.size()); ++i)
      addLine(column, true, i);
  };
  const auto chatLines = [&] {
    for (int i = 0; i < int(params_.linkedMessages.size()); ++i)
      addLine(column, false, i);
  };
  if (form_ == Form::compact) {
    mailHeader();
    mailLines();
    chatHeader();
    chatLines();
    return;
  }
  chatHeader();
  mailHeader();
  chatLines();
  mailLines();
  if (divider_ && (!params_.linkedMails.empty() || !params_.linkedMessages.empty())) {
    column->addWidget(divider_);
    lines_ << QStringLiteral("divider");
  } else if (divider_) {
    divider_->hide();
  }
}

void LinkedMessageMailSectionBase::addHeader(QVBoxLayout *column, const QString &logo, const QString &text) {
  const int size = form_ == Form::compact ? 14 : 20;
  auto *row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new BrandLogoView(logo, size, this));
  auto *label = new ElidedLabel(text, this);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ThemeContext::onSurface());
  label->setPalette(pal);
  row->addWidget(label, 1);
  column->addLayout(row);
  lines_ << (logo == kSlackLogo ? QStringLiteral("chatHeader:") : QStringLiteral("mailHeader:")) + text;
}

void LinkedMessageMailSectionBase::addLine(QVBoxLayout *column, bool mail, int index) {
  const bool compact = form_ == Form::compact;
  const int logoSize = compact ? 14 : 20;
  QString text, logo, openTip;
  if (mail) {
    const LinkedMailEntity &m = params_.linkedMails[size_t(index)];
    text = m.fromName;
    logo = mailLogo(m);
    openTip = zarizo::tr().open_in(mailService(m));
  } else {
    const LinkedMessageEntity &m = params_.linkedMessages[size_t(index)];
    text = m.userName + QStringLiteral(" - ") + m.channelName;
    logo = kSlackLogo;
    openTip = QStringLiteral("Open in Slack");
  }
  auto *row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new BrandLogoView(logo, logoSize, this));
  auto *label = new ElidedLabel(text, this);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ThemeContext::onSurface());
  label->setPalette(pal);
  row->addWidget(label, 1);

  ZarizoButtonStyle st;
  st.padding = EdgeInsets::all(compact ? 3 : 6);
  st.borderRadius = CornerRadii::circular(compact ? 4 : 8);
  st.border = BorderSide{ThemeContext::outline(), 1};
  st.cursor = Qt::PointingHandCursor;
  const auto options = [compact](const QString &tip) {
    ZarizoButtonOptions o;
    if (compact) {
      o.message = tip;
      o.doNotConvertCase = true;
    }
    return o;
  };
  QPointer<LinkedMessageMailSectionBase> self(this);
  QWidget *quickWidget = nullptr;
  ZarizoButton *quick = nullptr;
  auto *icon = new IconView(quickViewIcon(), compact ? 14 : 18, &ThemeContext::onBackground);
  if (compact) {
    // The quick view is a popup to the right of its button, built when it
    // opens.
    PopupMenuOptions o;
    o.width = Utils::linkedPopupSize().width();
    o.options = options(QStringLiteral("Quick view"));
    o.beforePopup = [self, mail, index] {
      if (self)
        self->beforeQuickView(mail, index);
    };
    o.popup = [self, mail, index]() -> QWidget * {
      if (!self)
        return new QWidget;
      auto holder = std::make_shared<QPointer<QWidget>>();
      const auto close = [holder] {
        if (QWidget *b = holder->data())
          OverlayRoute::maybePopOf(b);
      };
      QWidget *box = self->showView(self->makeView(mail, index, close), mail ? kMailGuide : kChatGuide);
      *holder = box;
      self->quickView_ = box;
      return box;
    };
    if (mail) {
      const TabType tab = params_.tabType;
      o.onPopup = [tab] { setMailViewVisible(tab, true); };
      o.afterPopup = [tab] { setMailViewVisible(tab, false); };
    }
    auto *menu = new PopupMenu(icon, PopupMenuLocation::right, st, MenuOpenTrigger::tap, o, this);
    (mail ? mailMenus_ : chatMenus_).push_back(menu);
    quick = menu->button();
    quickWidget = menu;
  } else {
    quick = new ZarizoButton(st, ZarizoButtonAnimationType::scaleAndOpacity, this);
    quick->setChild(icon);
    quick->setOnTap([self, mail, index] {
      if (self)
        mail ? self->openMailQuickView(index) : self->openChatQuickView(index);
    });
    quickWidget = quick;
  }
  quickWidget->setObjectName(QStringLiteral("%1QuickView%2").arg(mail ? "mail" : "chat").arg(index));
  auto *open = new ZarizoButton(st, ZarizoButtonAnimationType::scaleAndOpacity, this);
  open->setObjectName(QStringLiteral("%1Open%2").arg(mail ? "mail" : "chat").arg(index));
  open->setChild(new BrandLogoView(logo, compact ? 14 : 18));
  open->setOptions(options(openTip));
  open->setOnTap([self, mail, index] {
    if (self)
      mail ? self->openMail(index) : self->openChat(index);
  });
  row->addWidget(quickWidget);
  row->addWidget(open);
  column->addLayout(row);
  (mail ? mailQuick_ : chatQuick_).push_back(quick);
  (mail ? mailOpen_ : chatOpen_).push_back(open);
  lines_ << (mail ? QStringLiteral("mail:") : QStringLiteral("chat:")) + text;
  paintHighlight();
}

QStringList LinkedMessageMailSectionBase::describe() const {
  return lines_;
}

ZarizoButton *LinkedMessageMailSectionBase::quickViewButton(bool mail, int index) const {
  const auto &v = mail ? mailQuick_ : chatQuick_;
  return index >= 0 && index < int(v.size()) ? v[size_t(index)] : nullptr;
}

ZarizoButton *LinkedMessageMailSectionBase::openButton(bool mail, int index) const {
  const auto &v = mail ? mailOpen_ : chatOpen_;
  return index >= 0 && index < int(v.size()) ? v[size_t(index)] : nullptr;
}

bool LinkedMessageMailSectionBase::isHighlightRunning() const {
  return highlight_->state() == QAbstractAnimation::Running;
}

void LinkedMessageMailSectionBase::paintHighlight() {
  std::optional<QColor> fill;
  if (tourRunning()) {
    // From the primary colour at a quarter to the full primary colour.
    const double t = highlight_->currentValue().toDouble();
    QColor c = ThemeContext::primary();
    c.setAlphaF(0.25 + 0.75 * t);
    fill = c;
  }
  for (const auto *list : {&mailQuick_, &chatQuick_})
    for (ZarizoButton *b : *list) {
      ZarizoButtonStyle st = b->buttonStyle();
      st.backgroundColor = fill;
      b->setStyle(st);
    }
}

void LinkedMessageMailSectionBase::onGuideStep(const std::optional<QString> &step) {
  paintHighlight();
  if (!step || quickView_)
    return;
  if (*step == kMailGuide && !params_.linkedMails.empty())
    openMailQuickView(0);
  else if (*step == kChatGuide && !params_.linkedMessages.empty())
    openChatQuickView(0);
}

void LinkedMessageMailSectionBase::openMail(int index) {
  if (index < 0 || index >= int(params_.linkedMails.size()))
    return;
  const LinkedMailEntity &m = params_.linkedMails[size_t(index)];
  launch(m.link);
  ContextSwitchRecorder::current().onOpenMail(m.hostMail);
  logEvent(eventName(form_, params_.isEvent, Action::open, &m));
}

void LinkedMessageMailSectionBase::openChat(int index) {
  if (index < 0 || index >= int(params_.linkedMessages.size()))
    return;
  const LinkedMessageEntity &m = params_.linkedMessages[size_t(index)];
  launch(m.link);
  ContextSwitchRecorder::current().onOpenExternalMessageLink(m.teamId);
  logEvent(eventName(form_, params_.isEvent, Action::open, nullptr));
}

QWidget *LinkedMessageMailSectionBase::showView(QWidget *view, const QString &guideKey) {
  const bool tour = tourRunning();
  if (form_ == Form::fullForm) {
    // A page over the form the section is in, until its view closes it.
    QWidget *host = OverlayRoute::of(this);
    if (!host)
      host = window();
    auto *page = new QWidget(host);
    page->setObjectName(QStringLiteral("LinkedQuickViewPage"));
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, ThemeContext::background());
    page->setPalette(pal);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    if (view)
      column->addWidget(tour ? new GuideTarget(view, guideKey, {}, page) : view);
    page->setGeometry(host->rect());
    page->show();
    page->raise();
    return page;
  }
  QSize size = Utils::linkedPopupSize();
  if (size.height() <= 0)
    size.setHeight(std::max(200, window()->height() - 64));
  auto *box = new QWidget;
  box->setObjectName(QStringLiteral("LinkedQuickViewBox"));
  box->setFixedSize(size.width(), std::max(100, size.height() - (tour ? tourShrink : 0)));
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  if (view)
    column->addWidget(tour ? new GuideTarget(view, guideKey, {}, box) : view);
  return box;
}

bool LinkedMessageMailSectionBase::beforeQuickView(bool mail, int index) {
  const TabType tab = params_.tabType;
  const auto &h = LinkedQuickViews::hooks();
  if (mail) {
    const LinkedMailEntity &m = params_.linkedMails[size_t(index)];
    if (h.selectMail)
      h.selectMail(tab, m);
    logEvent(eventName(form_, params_.isEvent, Action::quickView, &m));
    setMailViewVisible(tab, false);
    return true;
  }
  const bool found = h.selectMessage && h.selectMessage(tab, params_.linkedMessages[size_t(index)]);
  if (found)
    logEvent(eventName(form_, params_.isEvent, Action::quickView, nullptr));
  return found;
}

QWidget *LinkedMessageMailSectionBase::makeView(bool mail, int index, std::function<void()> close) {
  const auto &h = LinkedQuickViews::hooks();
  if (mail)
    return h.mailView ? h.mailView(params_.tabType, params_.linkedMails[size_t(index)], std::move(close))
                      : nullptr;
  return h.messageView ? h.messageView(params_.tabType, params_.linkedMessages[size_t(index)],
                                       form_ == Form::fullForm, std::move(close))
                       : nullptr;
}

void LinkedMessageMailSectionBase::openQuickView(bool mail, int index) {
  const int count = int(mail ? params_.linkedMails.size() : params_.linkedMessages.size());
  if (index < 0 || index >= count)
    return;
  if (form_ == Form::compact) {
    const auto &menus = mail ? mailMenus_ : chatMenus_;
    ContextMenu *shown = menus[size_t(index)]->showPopup();
    // The tour's step is the quick view alone: the popup this section sits
    // in steps aside while it shows, and comes back when it closes on its
    // own (not when both close together, as when the tour moves on).
    OverlayRoute *holder = OverlayRoute::of(this);
    if (shown && holder && tourRunning()) {
      holder->hide();
      connect(shown, &OverlayRoute::finished, holder, [h = QPointer<OverlayRoute>(holder)] {
        QTimer::singleShot(0, h, [h] {
          if (h && !h->isClosed())
            h->show();
        });
      });
    }
    return;
  }
  // A conversation that is not loaded has no page to show.
  if (!beforeQuickView(mail, index))
    return;
  auto holder = std::make_shared<QPointer<QWidget>>();
  const auto close = [holder] {
    if (QWidget *p = holder->data())
      p->deleteLater();
  };
  quickView_ = showView(makeView(mail, index, close), mail ? kMailGuide : kChatGuide);
  *holder = quickView_;
  if (mail)
    setMailViewVisible(params_.tabType, true);
}

void LinkedMessageMailSectionBase::openMailQuickView(int index) {
  openQuickView(true, index);
}

void LinkedMessageMailSectionBase::openChatQuickView(int index) {
  openQuickView(false, index);
}

} // namespace zarizo

#include "moc_linked_message_mail_section.cpp"
