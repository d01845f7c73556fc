/*
 * Shows a caller-built widget in a popup frame next to an anchor widget, and passes requests to
 * open linked mail and messages on to installed handlers. openBeside creates the frame, fills and
 * sizes it, and takes its position from placeBeside. The handlers live in function-local statics
 * reached by reference, so installing one replaces the previous one for every later call.
 */
#include "features/task/presentation/screens/task_quick_view.h"

#include "config/theme/theme_context.h"
#include "features/common/utils/popup_dialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace zarizo::TaskQuickView {

namespace {

ViewMaker &viewMaker() {
  static ViewMaker maker;
  return maker;
}

MailOpener &mailOpener() {
  static MailOpener opener;
  return opener;
}

MessageOpener &messageOpener() {
  static MessageOpener opener;
  return opener;
}

} // namespace

// Returns null without an anchor. The popup deletes itself when closed, so a caller that keeps the
// pointer has to guard it.
QWidget *openBeside(QWidget *anchor, const std::function<QWidget *(std::function<void()> close)> &make) {
  if (!anchor)
    return nullptr;
  auto *popup = new QFrame(anchor->window(), Qt::Popup);
  popup->setObjectName(QStringLiteral("taskQuickView"));
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setFrameShape(QFrame::NoFrame);
  popup->setAutoFillBackground(true);
  QPalette pal = popup->palette();
  pal.setColor(QPalette::Window, ThemeContext::background());
  popup->setPalette(pal);
  // The popup can be gone before close is called or before the queued call runs, so the guard is
  // tested at both points.
  QPointer<QFrame> guard(popup);
  // Later: the view may be the one whose button asked.
  const auto close = [guard] {
    if (guard)
      QMetaObject::invokeMethod(
          guard,
          [guard] {
            if (guard)
              guard->close();
          },
          Qt::QueuedConnection);
  };
  // A maker set through setViewMakerForTests takes precedence over the caller's.
  QWidget *view = viewMaker() ? viewMaker()(close) : make(close);
  auto *column = new QVBoxLayout(popup);
  column->setContentsMargins(0, 0, 0, 0);
  if (view)
    column->addWidget(view);
  QSize size = Utils::linkedPopupSize();
  // Without a main context to measure (a pane shown on its own) the
  // window's height stands in.
  if (size.height() <= 0)
    size.setHeight(std::max(200, anchor->window()->height() - 64));
  popup->setFixedSize(size);
  const QRect at(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
  QScreen *screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(at.topLeft(), size);
  popup->setGeometry(placeBeside(at, size, area));
  // A quick view belongs to the place that opened it: it goes with it, so
  // it never floats over a pane that is no longer there.
  QObject::connect(anchor, &QObject::destroyed, popup, [guard] {
    if (guard)
      guard->close();
  });
  popup->show();
  return popup;
}

// QRect::right() is the last pixel inside, hence the +1 terms. On a screen spanning 0 to 1919, an
// anchor at 1500 and 300 wide gives x = 1800; a 400 wide popup would end past 1920, so it flips to
// 1100.
QRect placeBeside(const QRect &anchor, const QSize &size, const QRect &screen) {
  int x = anchor.right() + 1;
  if (x + size.width() > screen.right() + 1)
    x = anchor.left() - size.width();
  // The max keeps clamp's upper bound from falling below its lower one; a popup wider than the
  // screen starts at the left edge.
  x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
  const int y =
      std::clamp(anchor.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
  return QRect(QPoint(x, y), size);
}

void setViewMakerForTests(ViewMaker maker) {
  viewMaker() = std::move(maker);
}

// Null when no opener is installed.
QWidget *openMail(const LinkedMailEntity &mail, QWidget *anchor) {
  return mailOpener() ? mailOpener()(mail, anchor) : nullptr;
}

QWidget *openMessage(const LinkedMessageEntity &message, QWidget *anchor) {
  return messageOpener() ? messageOpener()(message, anchor) : nullptr;
}

void installMailOpener(MailOpener opener) {
  mailOpener() = std::move(opener);
}

void installMessageOpener(MessageOpener opener) {
  messageOpener() = std::move(opener);
}

} // namespace zarizo::TaskQuickView
