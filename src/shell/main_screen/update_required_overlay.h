#pragma once

#include "config/core/update_check.h"
#include "platform/backend/backend_json.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace zarizo {

class RealtimeChannel;
class ZarizoButton;

// The update row among the backend's "global_config" rows (by "id"); an
// empty entity when it is missing or unreadable.
UpdateEntity updateEntityOfRow(const BackendJson &row);
// Whether this build may no longer run: both numbers known, the build a
// whole number below the minimum.
bool isUpdateRequired(const UpdateEntity &update, const QString &buildNumber);

// Covers the whole window while this build is below the backend's minimum:
// a dimmed barrier and a card whose one button opens the https download
// page. Nothing is downloaded or run by the application. It follows the
// "global_config" row live: read once, then every change the realtime
// service tells.
class UpdateRequiredOverlay : public QWidget {
  Q_OBJECT
public:
  explicit UpdateRequiredOverlay(QString buildNumber, QWidget *parent = nullptr);
  ~UpdateRequiredOverlay() override;

  // Starts following the backend's row (when someone is signed in).
  void watchBackend();
  // A new state of the "update" row (an empty object when it went).
  void applyRow(const BackendJson &row);

  bool isRequired() const { return required_; }
  // The announced https download page, required or not; none without one.
  std::optional<QUrl> downloadLink() const;
  ZarizoButton *updateButton() const { return button_; }
  // What "Update" opened last (for tests), or none.
  const std::optional<QUrl> &openedLink() const { return opened_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void layoutCard();
  QString buildNumber_;
  UpdateEntity update_;
  bool required_ = false;
  QWidget *card_;
  ZarizoButton *button_;
  std::optional<QUrl> opened_;
  QPointer<RealtimeChannel> channel_;
};

} // namespace zarizo
