#pragma once

#include "config/core/tab_type.h"
#include "features/common/domain/linked_mail_entity.h"
#include "features/common/domain/linked_message_entity.h"
#include "platform/state/notifier.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;
class QVBoxLayout;

namespace zarizo {

class PopupMenu;
class ZarizoButton;

// What the task and event editors list of the mails and chat messages a task
// or an event points at, and the one it is being made from.
struct LinkedSectionParams {
  // The item the editor was opened from: a header line without buttons.
  std::optional<LinkedMessageEntity> linkedMessage;
  std::optional<LinkedMailEntity> linkedMail;
  // What the task or event already links to: one line each.
  std::vector<LinkedMessageEntity> linkedMessages;
  std::vector<LinkedMailEntity> linkedMails;
  TabType tabType = TabType::home;
  // Only names the usage events ("event" or "task").
  bool isEvent = false;
};

// The mail thread and conversation views the sections' quick views show.
// The editors sit below the mail and chat screens, so those screens hand
// their views in here once (the inbox screens do at start).
namespace LinkedQuickViews {
struct Hooks {
  // The tab's mail selection becomes the mail's thread.
  std::function<void(TabType, const LinkedMailEntity &)> selectMail;
  std::function<QWidget *(TabType, const LinkedMailEntity &, std::function<void()> close)> mailView;
  // The tab's chat selection becomes the message's conversation; false when
  // its channel is not among the loaded ones.
  std::function<bool(TabType, const LinkedMessageEntity &)> selectMessage;
  std::function<QWidget *(TabType, const LinkedMessageEntity &, bool fullPage, std::function<void()> close)>
      messageView;
  // The tab's mail views count as shown (their viewport follows).
  std::function<void(TabType, bool)> setMailViewVisible;
  // The launch of a link outside the application; the platform's by default.
  std::function<bool(const QString &)> launch;
  // The usage log; the analytics log by default.
  std::function<void(const QString &)> logEvent;
};
void install(Hooks hooks);
const Hooks &hooks();
} // namespace LinkedQuickViews

// The lines of both sections and their buttons, shared by the two forms.
class LinkedMessageMailSectionBase : public QWidget {
  Q_OBJECT
public:
  enum class Form { compact, fullForm };
  static constexpr int highlightMs = 500;
  static constexpr int tourShrink = 100;

  ~LinkedMessageMailSectionBase() override;

  const LinkedSectionParams &params() const { return params_; }
  // The lines top to bottom, for tests: "mailHeader:<name>",
  // "mail:<name>", "chatHeader:<channel>", "chat:<user> - <channel>",
  // "divider".
  QStringList describe() const;
  // The buttons of a line (its index among the mail or the chat lines).
  ZarizoButton *quickViewButton(bool mail, int index) const;
  ZarizoButton *openButton(bool mail, int index) const;
  // The open quick view (a popup or a page), null when none is shown.
  QWidget *quickView() const { return quickView_; }
  void openMailQuickView(int index);
  void openChatQuickView(int index);
  void openMail(int index);
  void openChat(int index);
  bool isHighlightRunning() const;

  // The usage event of an action for a form and a mail's or a chat's
  // service (Outlook mails by the mail type).
  enum class Action { open, quickView };
  static QString eventName(Form form, bool isEvent, Action action, const LinkedMailEntity *mail);

protected:
  LinkedMessageMailSectionBase(Form form, LinkedSectionParams params, QWidget *divider, QWidget *parent);

private:
  void build();
  void addHeader(QVBoxLayout *column, const QString &logo, const QString &text);
  void addLine(QVBoxLayout *column, bool mail, int index);
  void onGuideStep(const std::optional<QString> &step);
  QWidget *showView(QWidget *view, const QString &guideKey);
  // The selection, usage event and flag before a quick view shows; false
  // for a conversation that is not loaded.
  bool beforeQuickView(bool mail, int index);
  QWidget *makeView(bool mail, int index, std::function<void()> close);
  void openQuickView(bool mail, int index);
  void paintHighlight();

  Form form_;
  LinkedSectionParams params_;
  QPointer<QWidget> divider_;
  QStringList lines_;
  std::vector<ZarizoButton *> mailQuick_, mailOpen_, chatQuick_, chatOpen_;
  std::vector<PopupMenu *> mailMenus_, chatMenus_;
  QPointer<QWidget> quickView_;
  QVariantAnimation *highlight_ = nullptr;
  Subscription guide_;
};

// The section of the task and event popups: mails first, then chat; a quick
// view opens as a popup beside the button.
class SimpleLinkedMessageMailSection : public LinkedMessageMailSectionBase {
  Q_OBJECT
public:
  explicit SimpleLinkedMessageMailSection(LinkedSectionParams params, QWidget *parent = nullptr)
      : LinkedMessageMailSectionBase(Form::compact, std::move(params), nullptr, parent) {}
};

// The section of the full task and event forms: the headers, then the chat
// and the mail lines and the editor's divider under them; a quick view
// covers the form as a page of its own.
class MobileLinkedMessageMailSection : public LinkedMessageMailSectionBase {
  Q_OBJECT
public:
  MobileLinkedMessageMailSection(LinkedSectionParams params, QWidget *divider, QWidget *parent = nullptr)
      : LinkedMessageMailSectionBase(Form::fullForm, std::move(params), divider, parent) {}
};

} // namespace zarizo
