#include "features/mail/presentation/compose/mail_input_draft_screen.h"

#include "components/controls/button/box_decoration.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/toast/toast_service.h"
#include "config/theme/theme_context.h"
#include "features/common/utils/mail_compose.h"
#include "features/mail/presentation/compose/mail_compose_rules.h"
#include "features/mail/presentation/compose/mail_draft_list.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace zarizo {
namespace {
QPointer<MailInputDraftScreen> &instance() {
  static QPointer<MailInputDraftScreen> screen;
  return screen;
}

constexpr int kCornerRadius = 16;
constexpr int kShadowBlur = 24;
constexpr int kShadowDrop = 4;

QPainterPath panelShape(const QSizeF &size) {
  // Rounded at the top left only, the corner that faces the window.
  return roundedRectPath(QRectF(QPointF(0, 0), size), CornerRadii{kCornerRadius, 0, 0, 0});
}

} // namespace

// The panel's drop shadow as a picture behind it, made once per panel size.
// A shadow effect on the panel itself drew the whole panel into a picture
// and blurred it again on every repaint of anything in it: every frame of
// its editor page and every keystroke.
class PanelShadow : public QWidget {
public:
  static constexpr int margin = kShadowBlur + kShadowDrop;

  explicit PanelShadow(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("composePanelShadow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  void follow(const QRect &panel) {
    setGeometry(panel.adjusted(-margin, -margin, margin, margin));
    if (panel.size() != panelSize_) {
      panelSize_ = panel.size();
      // Made when first drawn: the window places the closed panel too.
      picture_ = QImage();
      update();
    }
  }

protected:
  void paintEvent(QPaintEvent *event) override {
    if (picture_.isNull())
      picture_ = render(panelSize_);
    // The panel lies over all of its own place but its rounded corner, and
    // the picture is clear there: only the rim around it is drawn.
    QRegion covered(QRect(QPoint(margin, margin), panelSize_));
    covered -= QRect(margin, margin, kCornerRadius, kCornerRadius);
    // Each part on its own rectangle: under a clip of several, the picture
    // is blended a band of rows at a time on the GUI's thread pool, and the
    // window waits for those threads however busy the machine is.
    QPainter p(this);
    for (const QRect &part : event->region() - covered) {
      p.setClipRect(part);
      p.drawImage(part.topLeft(), picture_, part);
    }
  }

private:
  // The shadow Qt's drop-shadow effect gives the panel's shape, without the
  // shape itself (the panel covers it).
  static QImage render(const QSize &panel) {
    if (panel.isEmpty())
      return {};
    QImage shape(panel, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
      QPainter p(&shape);
      p.setRenderHint(QPainter::Antialiasing);
      p.fillPath(panelShape(panel), Qt::black);
    }
    QGraphicsScene scene;
    QGraphicsPixmapItem *item = scene.addPixmap(QPixmap::fromImage(shape));
    auto *effect = new QGraphicsDropShadowEffect;
    effect->setBlurRadius(kShadowBlur);
    effect->setOffset(0, kShadowDrop);
    effect->setColor(QColor(0, 0, 0, 60));
    item->setGraphicsEffect(effect);
    const QSize size = panel + QSize(2 * margin, 2 * margin);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    scene.render(&p, QRectF(QPointF(0, 0), size), QRectF(QPointF(-margin, -margin), size));
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.translate(margin, margin);
    p.fillPath(panelShape(panel), Qt::black);
    return out;
  }

  QSize panelSize_;
  QImage picture_;
};

// The panel's fill in the theme's outline colour, its top left corner
// rounded. Only that corner is filled as a shape, with the arc a style
// sheet's rounded border takes: a shape the size of the panel, filled each
// time the panel appeared, cost a tenth of drawing the whole panel.
class PanelFill : public QWidget {
public:
  explicit PanelFill(QWidget *parent) : QWidget(parent) {}
  void setColour(const QColor &colour) {
    colour_ = colour;
    update();
  }

protected:
  void paintEvent(QPaintEvent *event) override {
    const QRect corner(0, 0, kCornerRadius, kCornerRadius);
    QPainter p(this);
    for (const QRect &part : event->region() - corner)
      p.fillRect(part, colour_);
    if (!event->region().intersects(corner))
      return;
    QPainterPath arc;
    arc.moveTo(0, kCornerRadius);
    arc.arcTo(QRectF(0, 0, 2 * kCornerRadius, 2 * kCornerRadius), 180, -90);
    arc.lineTo(kCornerRadius, kCornerRadius);
    arc.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(arc, colour_);
  }

private:
  QColor colour_;
};

// The main screen's row of drafts: the banner and, right of it, 24 pixels
// to the window's edge, or 12 and the compose panel's width while a
// compose window is open.
class MailDraftRow : public QWidget {
public:
  MailDraftRow(MailDraftList *drafts, QWidget *parent) : QWidget(parent), drafts_(drafts) {
    setObjectName(QStringLiteral("mailDraftRow"));
    drafts->setParent(this);
    drafts->move(0, 0);
    drafts->show();
    connect(drafts, &MailDraftList::countChanged, this, [this] { follow(); });
    composeSub_ = mailInputDraftEditListener().listen(
        [this](const QPointer<QWidget> &, const QPointer<QWidget> &) { follow(); });
    follow();
  }

  QSize sizeHint() const override {
    if (!drafts_ || drafts_->drafts().isEmpty())
      return {0, 0};
    const QSize banner = drafts_->sizeHint();
    int gap = 24;
    if (mailInputDraftEditListener().value() && window())
      gap = 12 + composePanelSize(window()->size()).width();
    return {banner.width() + gap, banner.height()};
  }

protected:
  bool event(QEvent *event) override {
    // The compose panel's width follows the window's.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
      follow();
    return QWidget::event(event);
  }
  void resizeEvent(QResizeEvent *) override {
    if (drafts_)
      drafts_->setGeometry(QRect(QPoint(0, 0), drafts_->sizeHint()));
  }

private:
  void follow() {
    const bool any = drafts_ && !drafts_->drafts().isEmpty();
    if (any != !isHidden())
      setVisible(any);
    updateGeometry();
  }

  QPointer<MailDraftList> drafts_;
  Subscription composeSub_;
};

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
  shadow_ = new PanelShadow(window);
  shadow_->hide();
  auto *fill = new PanelFill(window);
  frame_ = fill;
  frame_->setObjectName(QStringLiteral("composePanel"));
  const auto paintFrame = [fill] { fill->setColour(QColor(ThemeContext::outline().name())); };
  paintFrame();
  ThemeContext::onChanged(frame_, paintFrame);
  auto *layout = new QVBoxLayout(frame_);
  layout->setContentsMargins(0, 0, 0, 0);
  frame_->hide();
  drafts_ = new MailDraftList(window);
  // The banner lies above the window's content, toasts included: they
  // stand above it rather than slide under it, Undo and all.
  ToastService::keepClearOf(drafts_);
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
  delete shadow_;
  delete drafts_;
}

MailEditScreen *MailInputDraftScreen::editScreen() {
  if (!screen_) {
    screen_ = new MailEditScreen(frame_);
    frame_->layout()->addWidget(screen_);
    connect(screen_, &MailEditScreen::opened, this, [this] {
      // A panel that appears is drawn in a turn after the one that filled
      // and showed it: filling a reply's panel and drawing it are each most
      // of a frame, and together they held the window past one. A timer,
      // not a queued call: that would run with the events already posted,
      // and the drawing with it.
      const bool appearing = frame_->isHidden();
      if (appearing) {
        frame_->setUpdatesEnabled(false);
        shadow_->setUpdatesEnabled(false);
      }
      frame_->show();
      place();
      if (appearing)
        QTimer::singleShot(1, Qt::PreciseTimer, this, [this] {
          frame_->setUpdatesEnabled(true);
          shadow_->setUpdatesEnabled(true);
        });
    });
    connect(screen_, &MailEditScreen::closed, this, [this] {
      frame_->hide();
      place();
    });
    screen_->hide();
  }
  return screen_;
}

QWidget *MailInputDraftScreen::buildDraftRow(QWidget *parent) {
  // One banner: a screen built again (a sign-in) takes it over, with the
  // drafts it shows.
  if (!drafts_) {
    drafts_ = new MailDraftList(parent);
    ToastService::keepClearOf(drafts_);
    connect(drafts_, &QObject::destroyed, this, [this] { drafts_ = nullptr; });
  }
  return new MailDraftRow(drafts_, parent);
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
  shadow_->follow(panel);
  shadow_->setVisible(frame_->isVisible());
  if (open) {
    frame_->raise();
    shadow_->stackUnder(frame_);
  }
  if (drafts_ && drafts_->parentWidget() == window_) {
    const QSize size = drafts_->sizeHint();
    const int right = open ? panel.left() - 12 : window_->width() - 24;
    drafts_->setGeometry(QRect(QPoint(right - size.width(), window_->height() - size.height()), size));
    drafts_->raise();
  }
  // A popup of the main context (the settings window) stays above both.
  OverlayLayer::raiseLayersIn(window_);
}

bool MailInputDraftScreen::eventFilter(QObject *watched, QEvent *event) {
  if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
    place();
  return QWidget::eventFilter(watched, event);
}

} // namespace zarizo

#include "moc_mail_input_draft_screen.cpp"
