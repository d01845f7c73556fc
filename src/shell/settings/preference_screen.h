#pragma once

#include "platform/state/notifier.h"
#include "shell/settings/settings_model.h"

#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

class ListDetailLayout;
class PopupDialog;
class SettingsPage;
struct SettingsPageContext;

namespace Utils {
// The one key (object name) of the settings window.
inline constexpr const char *preferenceScreenKey = "preferenceScreen";
} // namespace Utils

// Set while a settings window exists.
bool isPreferenceScreenOpen();

// The settings window: the list of pages on the left, the chosen page on
// the right, the close button, the legal links and the money string of the
// time-saved entry. At most one exists.
class PreferenceScreen : public QWidget {
  Q_OBJECT
public:
  explicit PreferenceScreen(std::optional<PreferenceScreenType> initialType = std::nullopt,
                            QScrollBar *scrollController = nullptr, QWidget *parent = nullptr);
  ~PreferenceScreen() override;

  const std::vector<PreferenceScreenType> &listed() const { return listed_; }
  PreferenceScreenType startType() const { return startType_; }
  const QString &moneyString() const { return moneyString_; }
  ListDetailLayout *layout() const { return layout_; }
  // Opens a listed page as its row's tap does.
  bool open(PreferenceScreenType type);
  void updateMoneyString();
  // The detail page of a type, as the list builds it.
  static QWidget *detailsFor(PreferenceScreenType type, SettingsPageContext context, QWidget *parent);

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool focusNextPrevChild(bool next) override;

private:
  void buildLinks();
  void placeLinks();
  void rebuildEntries();
  QWidget *buildRow(int index, PreferenceScreenType type, bool selected);
  bool needsReauth() const;
  // The window's Tab stops in the order it shows them.
  QList<QWidget *> tabStops() const;

  std::optional<PreferenceScreenType> initialType_;
  QPointer<QScrollBar> scrollController_;
  PreferenceScreenType startType_ = PreferenceScreenType::general;
  std::vector<PreferenceScreenType> listed_;
  QString moneyString_;
  bool needsReauth_ = false;
  ListDetailLayout *layout_ = nullptr;
  // The legal links, floating over the list's lower left corner.
  QList<QWidget *> links_;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // The page row a click chose last: Tab goes on from it while the keys
  // are on no stop (the row is made anew by the choice).
  QString clickedRow_;
};

// Opens the settings window over the main screen (first closing every popup
// above it); nothing while one is open already. Null when none opened.
PopupDialog *openPreferenceScreen(std::optional<PreferenceScreenType> initialType = std::nullopt);

} // namespace zarizo
