#pragma once

#include "features/auth/domain/user_entity.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace zarizo {

class ZarizoButton;

// The features a tutorial card introduces, in their order.
enum class FeatureTutorialType {
  inboxIntegration,
  inboxDragAndDrop,
  gcalPermission,
  gmailPermission,
  inboxFilter,
  timeSaved,
  timeSavedShare,
  createTaskFromMail,
};

namespace FeatureTutorialTypeX {
QString getTitle(FeatureTutorialType type);
QString getDescription(FeatureTutorialType type);
QString getButtonTitle(FeatureTutorialType type);
// Empty for a card without picture.
QString getImagePath(FeatureTutorialType type);
// What the card records as seen in the user's record when it goes away;
// none for the kinds that record nothing there (or by their button).
std::optional<UserTutorialType> userTutorialOnDispose(FeatureTutorialType type);
} // namespace FeatureTutorialTypeX

// The user record with a tutorial added to its done list, once: an entry
// already there stays where it is and nothing else changes.
UserEntity withTutorialDone(UserEntity user, UserTutorialType type);

// Where the card writes what the user has seen.
struct TutorialRecords {
  std::function<void(UserTutorialType)> addUserTutorial;
  std::function<void()> setCreateTaskFromMailDone;
};
// The signed-in user's record and this device's preferences.
TutorialRecords defaultTutorialRecords();

// A small card introducing one feature: an optional picture, a bold title,
// a short description and one button. It records that the user has seen it
// one frame after it goes (however it goes), and only for a signed-in user.
class FeatureTutorialWidget : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 232;

  FeatureTutorialWidget(FeatureTutorialType type, std::function<void()> action = {},
                        std::optional<QString> description = std::nullopt, QWidget *parent = nullptr,
                        TutorialRecords records = defaultTutorialRecords());
  ~FeatureTutorialWidget() override;

  FeatureTutorialType type() const { return type_; }
  ZarizoButton *button() const { return button_; }
  QString descriptionText() const;
  bool hasPicture() const { return hasPicture_; }
  // What the button does.
  void press();

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  FeatureTutorialType type_;
  std::function<void()> action_;
  TutorialRecords records_;
  ZarizoButton *button_;
  QString description_;
  bool hasPicture_ = false;
};

} // namespace zarizo
