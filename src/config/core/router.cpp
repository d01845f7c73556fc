#include "config/core/router.h"

#include "config/core/global_notifiers.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace zarizo {

std::optional<QString> routerRedirect(bool signedIn, const QString &location) {
  const bool atSignIn = location.contains(QStringLiteral("/auth"));
  if (!signedIn && !atSignIn)
    return QStringLiteral("/auth");
  if (signedIn && atSignIn)
    return QStringLiteral("/");
  if (location.startsWith(QStringLiteral("access_token=")))
    return QStringLiteral("/");
  return std::nullopt;
}

ErrorScreen::ErrorScreen(QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  auto *label = new QLabel(QStringLiteral("Error"), this);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
}

RouteObserver &routeObserver() {
  static RouteObserver observer;
  return observer;
}

Subscription RouteObserver::subscribe(QWidget *route, RouteAware aware) {
  const std::uint64_t id = nextId_++;
  entries_.push_back({id, route, std::make_shared<RouteAware>(std::move(aware))});
  std::weak_ptr<bool> alive = alive_;
  return Subscription([this, alive, id] {
    if (alive.lock())
      std::erase_if(entries_, [id](const Entry &e) { return e.id == id; });
  });
}

void RouteObserver::prune() {
  std::erase_if(stack_, [](const QPointer<QWidget> &r) { return !r; });
  std::erase_if(entries_, [](const Entry &e) { return !e.route; });
}

QWidget *RouteObserver::top() const {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
    if (*it)
      return *it;
  return base_;
}

void RouteObserver::tell(QWidget *route, std::function<void()> RouteAware::*which) {
  if (!route)
    return;
  // A callback may subscribe or unsubscribe: call from a copy.
  std::vector<std::shared_ptr<RouteAware>> told;
  for (const Entry &e : entries_)
    if (e.route && (e.route == route || route->isAncestorOf(e.route)))
      told.push_back(e.aware);
  for (const auto &aware : told)
    if ((*aware).*which)
      ((*aware).*which)();
}

void RouteObserver::replaceBase(QWidget *page) {
  prune();
  base_ = page;
}

void RouteObserver::didPush(QWidget *route) {
  prune();
  QWidget *previous = top();
  stack_.push_back(route);
  tell(route, &RouteAware::didPush);
  tell(previous, &RouteAware::didPushNext);
}

void RouteObserver::didPop(QWidget *route) {
  prune();
  std::erase_if(stack_, [route](const QPointer<QWidget> &r) { return r == route; });
  tell(route, &RouteAware::didPop);
  tell(top(), &RouteAware::didPopNext);
}

AppRouter::AppRouter(QWidget *parent) : QWidget(parent) {
  authSubscription_ = authStateListenable().listen([this](bool, bool) { go(location_); });
}

AppRouter::~AppRouter() = default;

void AppRouter::setRoute(const QString &path, const QString &name, PageBuilder builder) {
  routes_[path] = Route{name, std::move(builder)};
}

QString AppRouter::currentRouteName() const {
  auto it = routes_.find(QUrl(location_).path());
  return it == routes_.end() ? QString() : it->second.name;
}

void AppRouter::go(const QString &location) {
  QString target = location.isEmpty() ? QStringLiteral("/") : location;
  // Redirects settle in at most a couple of hops; the bound guards a loop.
  for (int hops = 0; hops < 4; ++hops) {
    auto next = routerRedirect(isSignedIn(), target);
    if (!next || *next == target)
      break;
    target = *next;
  }
  if (target == location_ && page_)
    return;
  show(target);
}

void AppRouter::rebuild() {
  if (page_) {
    page_->hide();
    page_->deleteLater();
    page_ = nullptr;
  }
  go(location_);
}

void AppRouter::show(const QString &location) {
  const QString previousName = currentRouteName();
  location_ = location;
  auto it = routes_.find(QUrl(location).path());
  const QString name = it == routes_.end() ? QString() : it->second.name;
  if (page_ && name == previousName && !name.isEmpty()) {
    Q_EMIT locationChanged(location_);
    return;
  }
  if (page_) {
    page_->hide();
    page_->deleteLater();
    page_ = nullptr;
  }
  page_ = it == routes_.end() ? new ErrorScreen(this) : it->second.builder(this);
  routeObserver().replaceBase(page_);
  page_->setGeometry(rect());
  page_->show();
  Q_EMIT locationChanged(location_);
}

void AppRouter::resizeEvent(QResizeEvent *) {
  if (page_)
    page_->setGeometry(rect());
}

} // namespace zarizo

#include "moc_router.cpp"
