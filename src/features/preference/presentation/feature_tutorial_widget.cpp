/*
 * Builds a tutorial card with an optional picture, a title, a description and one button, and
 * records the tutorial as done. The texts, picture and record for a card all come from switches
 * over its type. A press mostly just closes the popup or starts a follow-up; the record is usually
 * written by the destructor, so closing the card in another way counts as well. Records go through
 * a pair of callbacks that the creator can replace. Both press and the destructor do nothing
 * unless a user is signed in.
 */
#include "features/preference/presentation/feature_tutorial_widget.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/asset_bundle.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/preference/application/local_pref_controller.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace zarizo {

namespace FeatureTutorialTypeX {

QString getTitle(FeatureTutorialType type) {
  switch (type) {
  case FeatureTutorialType::inboxIntegration:
    return QStringLiteral("This is your Inbox");
  case FeatureTutorialType::inboxDragAndDrop:
    return QStringLiteral("Drag and drop task creation");
  case FeatureTutorialType::gcalPermission:
    return QStringLiteral("Grant full access to sync your calendar");
  case FeatureTutorialType::gmailPermission:
    return QStringLiteral("Grant full access to connect your Gmail");
  case FeatureTutorialType::inboxFilter:
    return QStringLiteral("Control what appears in your Inbox");
  case FeatureTutorialType::timeSaved:
    return QStringLiteral("Switch less. Save more.");
  case FeatureTutorialType::timeSavedShare:
    return QStringLiteral("Image copied to clipboard");
  case FeatureTutorialType::createTaskFromMail:
    return QStringLiteral("Turn mails into tasks");
  }
  // Only a value outside the enumerators gets here. The switches in this namespace have no default
  // label, so a compiler can point out each one that a new tutorial type still needs.
  return {};
}

QString getDescription(FeatureTutorialType type) {
  switch (type) {
  case FeatureTutorialType::inboxIntegration:
    return QStringLiteral("This is where all your messages from Mail and Chats come together.");
  case FeatureTutorialType::inboxDragAndDrop:
    return QStringLiteral("Drag an issue from your Inbox to create a task or event instantly.");
  case FeatureTutorialType::gcalPermission:
    return QStringLiteral(
        "On the next screen, make sure to check all permission boxes. These permissions are "
        "required to manage your calendar events in Zarizo.");
  case FeatureTutorialType::gmailPermission:
    return QStringLiteral(
        "On the next screen, make sure to check all permission boxes. These permissions are "
        "required to manage your emails in Zarizo.");
  case FeatureTutorialType::inboxFilter:
    return QStringLiteral("Use inbox filter to choose which messages show up.");
  case FeatureTutorialType::timeSaved:
    return QStringLiteral(
        "Every context switch drains focus and costs about 9.5 minutes and real dollars. Stay "
        "inside Zarizo and watch minutes and money stack up in Time Saved.");
  case FeatureTutorialType::timeSavedShare:
    // The card's text is then empty unless the creator passes a description to the constructor.
    return QString();
  case FeatureTutorialType::createTaskFromMail:
    return QStringLiteral("Use the Create task button to directly create a task from Mail.");
  }
  return {};
}

QString getButtonTitle(FeatureTutorialType type) {
  switch (type) {
  case FeatureTutorialType::inboxIntegration:
    return QStringLiteral("Set up integrations");
  case FeatureTutorialType::inboxDragAndDrop:
  case FeatureTutorialType::inboxFilter:
  case FeatureTutorialType::createTaskFromMail:
    return QStringLiteral("Got it");
  case FeatureTutorialType::gcalPermission:
  case FeatureTutorialType::gmailPermission:
  case FeatureTutorialType::timeSavedShare:
    return QStringLiteral("Continue");
  case FeatureTutorialType::timeSaved:
    return QStringLiteral("Show my savings");
  }
  return {};
}

QString getImagePath(FeatureTutorialType type) {
  switch (type) {
  case FeatureTutorialType::inboxIntegration:
    return QStringLiteral("assets/images/tutorial_inbox.png");
  case FeatureTutorialType::inboxDragAndDrop:
    return QStringLiteral("assets/images/tutorial_inbox_drag.png");
  case FeatureTutorialType::gcalPermission:
    return QStringLiteral("assets/images/tutorial_integration_google_calendar.png");
  case FeatureTutorialType::gmailPermission:
    return QStringLiteral("assets/images/tutorial_integration_gmail.png");
  case FeatureTutorialType::timeSaved:
    return QStringLiteral("assets/images/tutorial_time_saved.png");
  case FeatureTutorialType::inboxFilter:
  case FeatureTutorialType::timeSavedShare:
  case FeatureTutorialType::createTaskFromMail:
    // An empty path makes loadPicture return a null image, and the constructor then leaves the
    // picture row out.
    return QString();
  }
  return {};
}

// Names the entry the destructor adds to the user's list. The types with nullopt are dealt with
// elsewhere or not at all: inboxDragAndDrop is recorded by press, createTaskFromMail has a
// preference flag of its own, and inboxIntegration records nothing here.
std::optional<UserTutorialType> userTutorialOnDispose(FeatureTutorialType type) {
  switch (type) {
  case FeatureTutorialType::gcalPermission:
    return UserTutorialType::desktopGcalPermission;
  case FeatureTutorialType::gmailPermission:
    return UserTutorialType::desktopGmailPermission;
  case FeatureTutorialType::inboxFilter:
    return UserTutorialType::desktopInboxFilter;
  case FeatureTutorialType::timeSaved:
    return UserTutorialType::timeSaved;
  case FeatureTutorialType::timeSavedShare:
    return UserTutorialType::timeSavedShare;
  case FeatureTutorialType::inboxIntegration:
  case FeatureTutorialType::inboxDragAndDrop:
  case FeatureTutorialType::createTaskFromMail:
    return std::nullopt;
  }
  return std::nullopt;
}

} // namespace FeatureTutorialTypeX

// Works on its own copy of the user and returns it, so the caller can compare old and new. With a
// done list of A, B, A and type C, the list becomes A, B, A, C and then A, B, C.
UserEntity withTutorialDone(UserEntity user, UserTutorialType type) {
  QList<UserTutorialType> list = user.tutorialDoneList();
  if (!list.contains(type))
    list.append(type);
  // Duplicates an older record may hold go too, the first of each kept.
  QList<UserTutorialType> unique;
  for (UserTutorialType t : list)
    if (!unique.contains(t))
      unique.append(t);
  user.userTutorialDoneList = unique;
  return user;
}

// The callbacks look up the container and controller when they run, not when they are made. They
// hold no references, so they can be copied and called after the card is gone, and they do nothing
// if a controller does not exist by then.
TutorialRecords defaultTutorialRecords() {
  TutorialRecords records;
  records.addUserTutorial = [](UserTutorialType type) {
    ProviderContainer *container = currentContainer();
    std::shared_ptr<AuthController> auth =
        container ? container->readIfExists(authControllerProvider) : nullptr;
    if (!auth || !isSignedIn())
      return;
    // If the type is already listed and the list has no duplicates, the result equals the current
    // state and the check below ends the call.
    const UserEntity next = withTutorialDone(auth->state(), type);
    // An equal record saves nothing.
    if (next == auth->state())
      return;
    auth->updateUser(next);
  };
  records.setCreateTaskFromMailDone = [] {
    ProviderContainer *container = currentContainer();
    if (std::shared_ptr<LocalPrefController> prefs =
            container ? container->readIfExists(localPrefControllerProvider) : nullptr)
      prefs->set({.createTaskFromMailTutorialDone = true});
  };
  return records;
}

namespace {
// Gives a null image for an empty path, for a failed load and for bytes that Qt cannot decode, so
// callers need only test isNull.
QImage loadPicture(const QString &path) {
  if (path.isEmpty())
    return {};
  try {
    return QImage::fromData(AssetBundle::instance().loadBytes(path));
  } catch (const std::exception &) {
    // A build without the picture shows the card without it.
    return {};
  }
}
} // namespace

// The type's standard text is used only when no description was given: an explicitly passed empty
// string is kept and shows as empty.
FeatureTutorialWidget::FeatureTutorialWidget(FeatureTutorialType type, std::function<void()> action,
                                             std::optional<QString> description, QWidget *parent,
                                             TutorialRecords records)
    : QWidget(parent), type_(type), action_(std::move(action)), records_(std::move(records)),
      description_(description.value_or(FeatureTutorialTypeX::getDescription(type))) {
  // A tip points at a control; the keys go on to the screen it lies over.
  setProperty(kLeavesKeysBeneathProperty, true);
  setObjectName(QStringLiteral("featureTutorialWidget"));
  setFixedWidth(zoomedPx(kWidth));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The picture goes straight into the outer column, which has no margins, so it spans the card
  // from edge to edge. Only the texts and the button sit in the padded body below.
  const QImage image = loadPicture(FeatureTutorialTypeX::getImagePath(type));
  if (!image.isNull()) {
    hasPicture_ = true;
    auto *picture = new QLabel(this);
    // Scaled to the same zoomed width the card is fixed to, with the height following the
    // picture's proportions.
    picture->setPixmap(QPixmap::fromImage(image.scaledToWidth(zoomedPx(kWidth), Qt::SmoothTransformation)));
    column->addWidget(picture);
  }
  // Created without a parent; addLayout at the end of the constructor hands it to the column,
  // which then owns it.
  auto *body = new QVBoxLayout();
  const int margin = zoomedPx(12);
  body->setContentsMargins(margin, margin, margin, margin);
  body->setSpacing(0);
  auto *title = new QLabel(FeatureTutorialTypeX::getTitle(type), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  body->addWidget(title);
  body->addSpacing(zoomedPx(4));
  auto *text = new QLabel(description_, this);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  body->addWidget(text);
  body->addSpacing(zoomedPx(12));

  ZarizoButtonStyle style;
  style.backgroundColor = ThemeContext::primary();
  style.borderRadius = CornerRadii::circular(4);
  style.cursor = Qt::PointingHandCursor;
  style.height = 28;
  // These two cards get a button of fixed width, while the others let the label and its padding
  // set the width.
  if (type == FeatureTutorialType::inboxDragAndDrop || type == FeatureTutorialType::inboxFilter)
    style.width = 80;
  else
    style.padding = EdgeInsets::symmetric(12, 0);
  button_ = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, this);
  button_->setObjectName(QStringLiteral("tutorialButton"));
  auto *label = new QLabel(FeatureTutorialTypeX::getButtonTitle(type));
  label->setAlignment(Qt::AlignCenter);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ThemeContext::onPrimary());
  label->setPalette(pal);
  button_->setChild(label);
  // Capturing this is fine for the lifetime involved, because the button is a child of the card
  // and is destroyed with it.
  button_->setOnTap([this] { press(); });
  body->addWidget(button_, 0, Qt::AlignHCenter);
  column->addLayout(body);
}

// Runs however the card is closed, so dismissing a timeSaved card without pressing its button
// still marks that tutorial as done. A card destroyed while nobody is signed in leaves no record.
FeatureTutorialWidget::~FeatureTutorialWidget() {
  if (!isSignedIn())
    return;
  // One frame later, so a host that is going away with the card is gone.
  const FeatureTutorialType type = type_;
  // Type and callbacks are copied because the members no longer exist when the timer fires.
  const TutorialRecords records = records_;
  // The application is the timer's context object; with the card itself as context, Qt would drop
  // the call as the card is destroyed. The sign-in test is repeated inside, since the user may
  // have signed out in between.
  QTimer::singleShot(0, QCoreApplication::instance(), [type, records] {
    if (!isSignedIn())
      return;
    // This tutorial is kept in the device preferences instead of the user's done list, so it takes
    // the other callback.
    if (type == FeatureTutorialType::createTaskFromMail) {
      if (records.setCreateTaskFromMailDone)
        records.setCreateTaskFromMailDone();
    } else if (const std::optional<UserTutorialType> done =
                   FeatureTutorialTypeX::userTutorialOnDispose(type)) {
      // Either callback may be left empty by the creator, and calling an empty std::function
      // throws.
      if (records.addUserTutorial)
        records.addUserTutorial(*done);
    }
  });
}

QString FeatureTutorialWidget::descriptionText() const {
  return description_;
}

void FeatureTutorialWidget::press() {
  // Sample data (nobody signed in): the card does nothing at all.
  if (!isSignedIn())
    return;
  switch (type_) {
  case FeatureTutorialType::inboxIntegration:
    // The card is not popped here, and nothing is recorded for this type, so a press has no effect
    // while settings cannot be opened.
    if (MainScreenReactions::current().canOpenSettings())
      MainScreenReactions::current().openIntegrationSettings();
    break;
  case FeatureTutorialType::inboxDragAndDrop:
    // Recorded directly, because userTutorialOnDispose has no entry for this type and the
    // destructor would add nothing. The press itself does not pop the card.
    if (records_.addUserTutorial)
      records_.addUserTutorial(UserTutorialType::desktopInboxDrag);
    break;
  case FeatureTutorialType::gcalPermission:
  case FeatureTutorialType::gmailPermission:
  case FeatureTutorialType::timeSavedShare: {
    // The action runs at once; the card's own record follows its popup.
    std::function<void()> action = action_;
    OverlayRoute::maybePopOf(this);
    if (action)
      action();
    break;
  }
  case FeatureTutorialType::timeSaved:
    OverlayRoute::maybePopOf(this);
    // Waits for the next turn of the event loop, so the popup opens after the current press has
    // been handled. The lambda captures nothing and thus does not depend on the card still being
    // there.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [] { MainScreenReactions::current().openTimeSavedPopup(); });
    break;
  case FeatureTutorialType::inboxFilter:
  case FeatureTutorialType::createTaskFromMail:
    // Closing is all that is needed, as the destructor writes the record for both types.
    OverlayRoute::maybePopOf(this);
    break;
  }
}

void FeatureTutorialWidget::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The card floats over screens of the window's own background (a light
  // thread is as white as the card): a surface a step off that colour and a
  // hairline rim keep its edge, and so its words, apart from what lies under.
  const bool dark = ThemeContext::isDarkMode();
  p.setPen(QPen(dark ? ThemeContext::inversePrimary() : ThemeContext::scrim(), 1));
  p.setBrush(dark ? ThemeContext::surfaceVariant() : ThemeContext::background());
  // A pen one unit wide is centred on its path, so the half-unit inset keeps the rim inside the
  // widget: at a width of 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), zoomed(8), zoomed(8));
}

} // namespace zarizo

#include "moc_feature_tutorial_widget.cpp"
