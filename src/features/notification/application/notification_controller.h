#pragma once

#include "features/auth/domain/notification_entity.h"
#include "features/preference/domain/local_pref_entity.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

class AuthRepository;

// What the device row needs of one calendar (the calendar list's record):
// its id, the address of its account and its unique id (as hidden
// calendars are listed in the preferences).
struct NotificationCalendar {
  QString id;
  QString email;
  QString uniqueId;
  bool operator==(const NotificationCalendar &) const = default;
};
// Calendars by account address, as the calendar list holds them.
using NotificationCalendarLists = QMap<QString, QList<NotificationCalendar>>;

// Where the controller reads what it builds the row from.
struct NotificationSources {
  // The loaded per-device preferences; nullopt while they load.
  std::function<std::optional<LocalPrefEntity>()> preferences;
  // The cached calendar lists for those preferences; nullopt when they
  // cannot be read (the row is then written without calendars).
  std::function<QCoro::Task<std::optional<NotificationCalendarLists>>(LocalPrefEntity)> cachedCalendarLists;
};

// Owns this device's notification row: at start it reads the stored row,
// rebuilds it from the preferences and the connected accounts and saves it
// when it changed; later it pushes partial updates. Its state is the row as
// stored, or nothing (signed out, or no device identifier).
class NotificationController : public Notifier<std::optional<NotificationEntity>> {
public:
  NotificationController(std::shared_ptr<AuthRepository> repository, bool signedIn, QString userId,
                         QString deviceId, NotificationSources sources);
  ~NotificationController() override;

  // A fresh build for a changed sign-in (the bare row, or nothing).
  void rebuild(bool signedIn, QString userId);

  // Reads the stored row, starts the rebuild (not waited for), connects the
  // desktop notifications and clears the badge.
  QCoro::Task<void> initialize();
  QCoro::Task<std::optional<NotificationEntity>> getNotification();
  QCoro::Task<std::optional<NotificationEntity>> updateNotification(std::optional<QString> fcmToken);

  QCoro::Task<void> updateLinkedGmail();
  QCoro::Task<void> updateLinkedMsMail();
  QCoro::Task<void> updateLinkedCalendar(NotificationCalendarLists calendars);
  // meIdsByTeam: for each workspace's team id, the user's member id in each
  // of its channels, in the channel list's order.
  QCoro::Task<void> updateLinkedSlackTeam(QMap<QString, QStringList> meIdsByTeam);
  QCoro::Task<void> updateShowTaskNotification(bool show);

  // --- the row's parts, from the preferences ------------------------------
  struct MailFields {
    QStringList linked;
    NotificationMap serverCode;
    NotificationMap image;
    NotificationMap show;
  };
  static MailFields mailFields(const LocalPrefEntity &p, OAuthType type);
  struct CalendarFields {
    QStringList linked;
    NotificationMap serverCode;
    NotificationMap image;
    NotificationMap show;
  };
  static CalendarFields calendarFields(const LocalPrefEntity &p, const NotificationCalendarLists &lists);
  struct ChatFields {
    QStringList linked;
    QStringList token;
    NotificationMap image;
  };
  static ChatFields chatFields(const LocalPrefEntity &p);
  static NotificationMap slackShow(const LocalPrefEntity &p, const QMap<QString, QStringList> &meIdsByTeam);
  static NotificationEntity buildRow(const QString &userId, const QString &deviceId, const QString &fcmToken,
                                     const LocalPrefEntity &p, const NotificationCalendarLists &calendars);

private:
  bool ready() const { return signedIn_ && !deviceId_.isEmpty(); }
  std::optional<LocalPrefEntity> preferences() const;

  std::shared_ptr<AuthRepository> repository_;
  bool signedIn_;
  QString userId_;
  QString deviceId_;
  NotificationSources sources_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Wiring of the controller's sources that other features provide.
struct NotificationControllerServices {
  // CalendarRepository.fetchCalendarLists(p, fetchLocal: true), mapped.
  std::function<QCoro::Task<std::optional<NotificationCalendarLists>>(LocalPrefEntity)> cachedCalendarLists;
  static NotificationControllerServices &current();
};

// Auto-disposed; the main screen keeps it alive while a user is signed in.
extern const Provider<NotificationController> notificationControllerProvider;

} // namespace zarizo
