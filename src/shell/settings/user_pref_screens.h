#pragma once

#include "platform/state/notifier.h"
#include "shell/settings/settings_widgets.h"

#include <memory>
#include <vector>

namespace zarizo {

// A settings page drawn from the user's record, the device preferences and
// the calendar lists; it is drawn again whenever one of them changes.
class UserPrefPage : public SettingsPage {
  Q_OBJECT
public:
  UserPrefPage(const QString &title, SettingsPageContext context, QWidget *parent = nullptr);
  ~UserPrefPage() override;
  void rebuild();

protected:
  virtual void build(QVBoxLayout *column, QWidget *body) = 0;
  // Runs before the page's widgets go, at every redraw.
  virtual void aboutToRebuild() {}
  // Starts following the sources; the subclass calls it once it is made.
  void start();
  // Draws the page again after the current event (changes come in bursts).
  void queueRebuild();
  void keep(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }

private:
  bool rebuildQueued_ = false;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The home tab's task and calendar defaults.
class HomePrefScreen : public UserPrefPage {
  Q_OBJECT
public:
  explicit HomePrefScreen(SettingsPageContext context, QWidget *parent = nullptr);

protected:
  void build(QVBoxLayout *column, QWidget *body) override;
};

// The calendar tab's defaults and its secondary time zone.
class CalendarPrefScreen : public UserPrefPage {
  Q_OBJECT
public:
  explicit CalendarPrefScreen(SettingsPageContext context, QWidget *parent = nullptr);

protected:
  void build(QVBoxLayout *column, QWidget *body) override;
};

} // namespace zarizo
