#pragma once

#include "platform/state/notifier.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zarizo {

// Where the router sends a location, or nullopt to stay.
std::optional<QString> routerRedirect(bool signedIn, const QString &location);

// The page shown for a location that matches no route.
class ErrorScreen : public QWidget {
public:
  explicit ErrorScreen(QWidget *parent = nullptr);
};

// What a route's widgets learn about the routes around it. A route is the
// router's page or a modal popup over it.
struct RouteAware {
  // This route came on top.
  std::function<void()> didPush{};
  // This route went away.
  std::function<void()> didPop{};
  // A route came on top of this one.
  std::function<void()> didPushNext{};
  // The route on top of this one went away: this one is on top again
  // (keyboard shortcuts register their keys again then).
  std::function<void()> didPopNext{};
};

// The one observer of modal routes: the router reports its page, popups
// report their opening and closing. Survives container changes.
class RouteObserver {
public:
  // Tells aware about route (a widget of it or the route itself) until the
  // subscription ends.
  Subscription subscribe(QWidget *route, RouteAware aware);

  // The router's page replaced the one before (nothing is told: the old
  // page goes with its widgets).
  void replaceBase(QWidget *page);
  // A modal route opened over the current top; closed again.
  void didPush(QWidget *route);
  void didPop(QWidget *route);

  // The route on top, null when there is none.
  QWidget *top() const;

private:
  struct Entry {
    std::uint64_t id;
    QPointer<QWidget> route;
    std::shared_ptr<RouteAware> aware;
  };
  void tell(QWidget *route, std::function<void()> RouteAware::*which);
  void prune();
  QPointer<QWidget> base_;
  std::vector<QPointer<QWidget>> stack_;
  std::vector<Entry> entries_;
  std::uint64_t nextId_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

RouteObserver &routeObserver();

// The process's router: "/" (name "main") and "/auth" (name "auth"). It
// follows the signed-in flag on its own and shows pages without transitions.
class AppRouter : public QWidget {
  Q_OBJECT
public:
  using PageBuilder = std::function<QWidget *(QWidget *parent)>;

  explicit AppRouter(QWidget *parent = nullptr);
  ~AppRouter() override;

  void setRoute(const QString &path, const QString &name, PageBuilder builder);
  void go(const QString &location);
  // Builds the page at the current location again (its providers may have
  // changed under it).
  void rebuild();
  QString location() const { return location_; }
  QWidget *currentPage() const { return page_; }
  QString currentRouteName() const;

Q_SIGNALS:
  void locationChanged(const QString &location);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void show(const QString &location);
  struct Route {
    QString name;
    PageBuilder builder;
  };
  std::map<QString, Route> routes_;
  QString location_;
  QWidget *page_ = nullptr;
  Subscription authSubscription_;
};

} // namespace zarizo
