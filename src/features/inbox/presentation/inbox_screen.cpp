#include "features/inbox/presentation/inbox_screen.h"

#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/main_screen/tab_screens.h"
#include "features/inbox/application/inbox_list_controller_provider.h"
#include "features/inbox/presentation/inbox_list_screen.h"
#include "features/preference/application/local_pref_controller.h"

#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>

namespace zarizo {

namespace {

std::optional<double> storedListWidth() {
  if (ProviderContainer *c = currentContainer())
    if (auto prefs = c->readIfExists(localPrefControllerProvider))
      if (const LocalPrefEntity *p = prefs->current())
        return p->inboxListWidth;
  return std::nullopt;
}

// The inbox tab's page and its refresh button's reload.
const bool registered = [] {
  TabScreens::registerScreen(
      TabType::inbox, [](QWidget *parent) { return new InboxScreen(TabType::inbox, nullptr, parent); });
  TabScreens::registerReload(TabType::inbox, []() -> QCoro::Task<void> {
    if (ProviderContainer *c = currentContainer())
      if (auto controller = c->readIfExists(inboxListControllerProvider))
        co_await controller->refresh();
  });
  return true;
}();

} // namespace

int InboxScreen::clampedListWidth(std::optional<double> stored) {
  if (!stored || !std::isfinite(*stored))
    return defaultListWidth;
  return std::clamp(int(std::lround(*stored)), minListWidth, maxListWidth);
}

InboxScreen::InboxScreen(TabType tab, std::shared_ptr<InboxListController> controller, QWidget *parent)
    : QWidget(parent), tab_(tab), controller_(std::move(controller)) {
  setObjectName(QStringLiteral("InboxScreen"));
  if (!controller_)
    if (ProviderContainer *c = currentContainer()) {
      // The list controller lives while the tab does (it is disposed with
      // its last listener).
      subscriptions_.push_back(c->listen(inboxListControllerProvider,
                                         [](const InboxFetchListEntity &, const InboxFetchListEntity &) {}));
      controller_ = c->read(inboxListControllerProvider);
    }
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setChildrenCollapsible(false);
  splitter_->setHandleWidth(1);
  column->addWidget(splitter_);

  InboxListScreen::Inputs in;
  in.tabType = tab_;
  std::weak_ptr<InboxListController> weak = controller_;
  in.controller = [weak]() -> InboxListController * { return weak.lock().get(); };
  list_ = new InboxListScreen(std::move(in));
  list_->setMinimumWidth(minListWidth);
  list_->setMaximumWidth(maxListWidth);
  splitter_->addWidget(list_);

  detail_ = new QWidget;
  detail_->setObjectName(QStringLiteral("InboxDetailHolder"));
  detail_->setMinimumWidth(minDetailWidth);
  detail_->setAutoFillBackground(true);
  const auto paintBackground = [this] {
    QPalette pal = detail_->palette();
    pal.setColor(QPalette::Window, ThemeContext::background());
    detail_->setPalette(pal);
  };
  paintBackground();
  ThemeContext::onChanged(detail_, paintBackground);
  auto *holder = new QVBoxLayout(detail_);
  holder->setContentsMargins(0, 0, 0, 0);
  splitter_->addWidget(detail_);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({clampedListWidth(storedListWidth()), 10000});
  connect(splitter_, &QSplitter::splitterMoved, this, [this] { onSplitterMoved(); });

  subscriptions_.push_back(inboxSelectedItemWidget().listen(
      [this](const QPointer<QWidget> &, const QPointer<QWidget> &next) { showDetail(next.data()); }));
  showDetail(inboxSelectedItemWidget().value().data());
}

InboxScreen::~InboxScreen() {
  if (saveTimer_)
    Clock::instance().cancelTimer(*saveTimer_);
}

int InboxScreen::listWidth() const {
  return list_->width();
}

void InboxScreen::showDetail(QWidget *detail) {
  if (shown_ == detail)
    return;
  // The list owns the widget it made; only the one shown here is parked.
  if (shown_)
    shown_->hide();
  shown_ = detail;
  if (!detail)
    return;
  detail->setParent(detail_);
  detail_->layout()->addWidget(detail);
  detail->show();
}

void InboxScreen::onSplitterMoved() {
  const double width = list_->width();
  if (saveTimer_)
    Clock::instance().cancelTimer(*saveTimer_);
  // Only the width the drag rests at is stored, not every step of it.
  saveTimer_ = Clock::instance().startTimer(widthSaveMs, this, [this, width] {
    saveTimer_.reset();
    if (ProviderContainer *c = currentContainer())
      if (auto prefs = c->readIfExists(localPrefControllerProvider))
        [](std::shared_ptr<LocalPrefController> prefs, double width) -> QCoro::Task<void> {
          co_await prefs->set({.inboxListWidth = width});
        }(prefs, width);
  });
}

} // namespace zarizo
