#pragma once

#include "platform/state/notifier.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

namespace zarizo {

// Where the router sends a location, or nullopt to stay.
std::optional<QString> routerRedirect(bool signedIn, const QString &location);

// The page shown for a location that matches no route.
class ErrorScreen : public QWidget {
public:
  explicit ErrorScreen(QWidget *parent = nullptr);
};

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
