#pragma once

#include "platform/state/notifier.h"

#include <QWidget>

#include <memory>
#include <vector>

class QVBoxLayout;

namespace zarizo {

// Which calendars, and on the home calendar which task colours, a calendar
// view shows on this device. A plain column for its host's popup.
class CalendarListPrefWidget : public QWidget {
  Q_OBJECT
public:
  explicit CalendarListPrefWidget(bool isInbox, QWidget *parent = nullptr);
  ~CalendarListPrefWidget() override;

  // Every task colour shown (true) or hidden (false) on the home calendar.
  void onSwitchShowAllTasks(bool show);
  void toggleTaskColor(const QString &hex);
  void toggleCalendar(const QString &uniqueId);
  void setAccountShown(const QString &email, bool shown);

private:
  void rebuild();
  QStringList excluded() const;
  void storeExcluded(const QStringList &ids);

  bool isInbox_;
  QWidget *body_ = nullptr;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zarizo
