#pragma once

#include "config/theme/theme_context.h"
#include "platform/state/notifier.h"

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

class VirtualListController;
class VirtualListView;

struct DetailPageOptions {
  std::optional<QString> title;
  // Header buttons (the page takes them): leadings after the back button,
  // actions at the end.
  std::vector<QWidget *> leadings;
  std::vector<QWidget *> actions;
  std::optional<ThemedColor> appbarColor;
  std::optional<ThemedColor> dividerColor;
  bool removeDivider = false;
  bool hideBackButton = false;
  // Receives the built header; a widget returned is shown instead (it must
  // take the header as a child or delete it).
  std::function<QWidget *(QWidget *header)> appBarWrapper;
  // When given, the whole body; children, the list controller and onRefresh
  // are then unused.
  QWidget *child = nullptr;
  std::vector<QWidget *> children;
  QMargins bodyPadding;
  std::optional<ThemedColor> bodyColor;
  std::function<QWidget *(QWidget *body)> bodyWrapper;
  // Borrowed from the owner.
  VirtualListController *listController = nullptr;
  // Pull-to-refresh; answers once through done (false: the refresh failed).
  std::function<void(std::function<void(bool ok)> done)> onRefresh;
  // While both hold true, pulling does nothing.
  ValueNotifier<bool> *loadingNotifier = nullptr;
  ValueNotifier<bool> *showLoadingNotifier = nullptr;
  ValueNotifier<bool> *successNotifier = nullptr;
};

// The back (or close) button of a details page: a chevron that closes the
// details of the layout the page stands in.
class DetailBackButton : public QAbstractButton {
public:
  explicit DetailBackButton(QWidget *parent = nullptr);
  QSize sizeHint() const override { return {32, 32}; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  bool hovered_ = false;
};

// The standard details page: a header with the back button, the page's own
// buttons and title, a line, and a body (one widget, or a list of widgets
// that can be pulled down to refresh).
class DetailPage : public QWidget {
  Q_OBJECT
public:
  enum class RefreshState { idle, refreshing, completed, failed };

  explicit DetailPage(DetailPageOptions options, QWidget *parent = nullptr);
  ~DetailPage() override;

  QWidget *header() const { return header_; }
  QWidget *divider() const { return divider_; }
  QWidget *body() const { return body_; }
  DetailBackButton *backButton() const { return back_; }
  VirtualListView *list() const { return list_; }
  bool pullAllowed() const { return pullAllowed_; }
  RefreshState refreshState() const { return refreshState_; }
  // What a pull past the top does: starts onRefresh when allowed. True when
  // a refresh started.
  bool pullToRefresh();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget *buildHeader();
  QWidget *buildBody();
  void followNotifiers();
  QColor appbarColor() const;
  QColor dividerColor() const;
  QColor bodyColor() const;
  // Fills the header, its line and the body again, in their colours of the
  // theme in force.
  void applyColors();
  void setRefreshState(RefreshState state);

  DetailPageOptions options_;
  // A wrapper given the header may delete it.
  QPointer<QWidget> header_;
  QPointer<QWidget> divider_;
  QWidget *body_ = nullptr;
  QWidget *refreshIndicator_ = nullptr;
  DetailBackButton *back_ = nullptr;
  VirtualListView *list_ = nullptr;
  bool pullAllowed_ = true;
  int pullAccumulated_ = 0;
  RefreshState refreshState_ = RefreshState::idle;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zarizo
