#pragma once

#include "config/core/tab_type.h"

#include <QWidget>

#include <functional>

namespace zarizo {

class ZarizoButton;

// The card a tab shows while no account of its kind is connected, with a
// button that opens the Integrations page of the settings.
class IntegrationPlaceHolder : public QWidget {
  Q_OBJECT
public:
  IntegrationPlaceHolder(const QString &title, const QString &description, const QString &buttonText,
                         QWidget *parent = nullptr);
  // The card of the calendar, mail or chat (messages) tab.
  static IntegrationPlaceHolder *forTab(TabType tab, QWidget *parent = nullptr);

  // Opens the settings on their Integrations page in a 640 × 560 popup.
  // The settings window lives in a later layer, which installs the opener.
  static void setOpenIntegrationSettings(std::function<void()> opener);

  ZarizoButton *button() const { return button_; }
  QWidget *card() const { return card_; }

private:
  QWidget *card_ = nullptr;
  ZarizoButton *button_ = nullptr;
};

} // namespace zarizo
