#include "features/mail/presentation/compose/mail_input_draft_screen.h"

#include "config/theme/theme_context.h"
#include "features/common/utils/mail_compose.h"
#include "features/mail/presentation/compose/mail_compose_rules.h"
#include "features/mail/presentation/compose/mail_draft_list.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>

namespace zarizo {
namespace {
QPointer<MailInputDraftScreen> &instance() {
  static QPointer<MailInputDraftScreen> screen;
  return screen;
}
} // namespace

MailInputDraftScreen *MailInputDraftScreen::install(QWidget *window) {
  if (instance())
    return instance();
  instance() = new MailInputDraftScreen(window);
  QPointer<MailInputDraftScreen> corner = instance();
  Utils::setMailEditScreenHost(
      [corner](const MailEditValues &values) {
        if (corner)
          corner->editScreen()->open(values);
      },
      [corner] {
        if (corner && corner->screen_)
          corner->screen_->close(false);
      });
  return instance();
}

MailInputDraftScreen *MailInputDraftScreen::current() {
  return instance();
}

void MailInputDraftScreen::uninstall() {
  delete instance().data();
  Utils::setMailEditScreenHost({}, {});
}

MailInputDraftScreen::MailInputDraftScreen(QWidget *window) : QWidget(window), window_(window) {
  setObjectName(QStringLiteral("mailInputDraftScreen"));
  // The corner itself takes no clicks: only the panel and the banner do.
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  frame_ = new QWidget(window);
  frame_->setObjectName(QStringLiteral("composePanel"));
  frame_->setAttribute(Qt::WA_StyledBackground);
  const auto paintFrame = [this] {
    frame_->setStyleSheet(QStringLiteral("QWidget#composePanel{background:%1;border-top-left-radius:16px;}")
                              .arg(ThemeContext::outline().name()));
  };
  paintFrame();
  ThemeContext::onChanged(frame_, paintFrame);
  auto *shadow = new QGraphicsDropShadowEffect(frame_);
  shadow->setBlurRadius(24);
  shadow->setOffset(0, 4);
  shadow->setColor(QColor(0, 0, 0, 60));
  frame_->setGraphicsEffect(shadow);
  auto *layout = new QVBoxLayout(frame_);
  layout->setContentsMargins(0, 0, 0, 0);
  frame_->hide();
  drafts_ = new MailDraftList(window);
  hide();
  window->installEventFilter(this);
  connect(drafts_, &QObject::destroyed, this, [this] { drafts_ = nullptr; });
  connect(drafts_, &MailDraftList::countChanged, this, [this] { place(); });
  place();
}

MailInputDraftScreen::~MailInputDraftScreen() {
  if (window_)
    window_->removeEventFilter(this);
  delete frame_;
  delete drafts_;
}

MailEditScreen *MailInputDraftScreen::editScreen() {
  if (!screen_) {
    screen_ = new MailEditScreen(frame_);
    frame_->layout()->addWidget(screen_);
    connect(screen_, &MailEditScreen::opened, this, [this] {
      frame_->show();
      place();
    });
    connect(screen_, &MailEditScreen::closed, this, [this] {
      frame_->hide();
      place();
    });
    screen_->hide();
  }
  return screen_;
}

void MailInputDraftScreen::prepare() {
  editScreen();
}

QRect MailInputDraftScreen::panelGeometry() const {
  if (!window_)
    return {};
  const QSize size = composePanelSize(window_->size());
  return {QPoint(window_->width() - size.width(), window_->height() - size.height()), size};
}

void MailInputDraftScreen::place() {
  if (!window_)
    return;
  const QRect panel = panelGeometry();
  const bool open = screen_ && screen_->isOpen();
  frame_->setGeometry(panel);
  if (open)
    frame_->raise();
  if (drafts_) {
    const QSize size = drafts_->sizeHint();
    const int right = open ? panel.left() - 12 : window_->width() - 24;
    drafts_->setGeometry(QRect(QPoint(right - size.width(), window_->height() - size.height()), size));
    drafts_->raise();
  }
}

bool MailInputDraftScreen::eventFilter(QObject *watched, QEvent *event) {
  if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
    place();
  return QWidget::eventFilter(watched, event);
}

} // namespace zarizo

#include "moc_mail_input_draft_screen.cpp"
