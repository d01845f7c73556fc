#pragma once

#include "features/preference/domain/o_auth_entity.h"
#include "platform/state/notifier.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace zarizo {

class PopupDialog;
class ZarizoButton;

// What a mail account's filter page reads and writes. The filter is 0
// (none), 1 (with specific labels) or 2 (all) in both of its uses.
struct MailFilterBinding {
  QString heading;
  QString intro;
  std::function<int()> current;
  std::function<QStringList()> storedIds;
  std::function<void(int)> choose;
  std::function<void(const QString &labelId)> toggleLabel;
  // The picker lists and marks labels by the provider's own id (else by id).
  bool pickerByRawId = false;
  // The label names on the button are matched against stored ids by id.
  std::function<Subscription(std::function<void()>)> listen;
};

// The filter page of one mail account: the filter choice and, with labels,
// the label picker.
class MailFilterPage : public QWidget {
  Q_OBJECT
public:
  MailFilterPage(OAuthEntity account, MailFilterBinding binding, QWidget *parent = nullptr);
  ~MailFilterPage() override;
  const MailFilterBinding &binding() const { return binding_; }

private:
  void rebuild();
  // Draws the page again, unless only the chosen labels changed: then the
  // "Labels" button just names them, and its open picker stays open.
  void refresh();
  // What the page's rows are drawn from, apart from the chosen labels.
  QString drawnFrom() const;
  OAuthEntity account_;
  MailFilterBinding binding_;
  QWidget *body_ = nullptr;
  QPointer<ZarizoButton> labelsFace_;
  QString drawn_;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// What a chat workspace's filter page reads and writes: 0 none, 1
// mentions, 2 all, for direct messages and for channels.
struct ChatFilterBinding {
  QString heading;
  QString intro;
  std::function<int(bool directMessages)> current;
  std::vector<int> channelOptions;
  std::function<void(bool directMessages, int)> choose;
  std::function<Subscription(std::function<void()>)> listen;
};

class ChatFilterPage : public QWidget {
  Q_OBJECT
public:
  ChatFilterPage(OAuthEntity account, ChatFilterBinding binding, QWidget *parent = nullptr);
  ~ChatFilterPage() override;
  const ChatFilterBinding &binding() const { return binding_; }

private:
  void rebuild();
  OAuthEntity account_;
  ChatFilterBinding binding_;
  QWidget *body_ = nullptr;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Which mails and Slack messages of an account notify this device.
class MailNotificationFilterScreen : public MailFilterPage {
  Q_OBJECT
public:
  explicit MailNotificationFilterScreen(OAuthEntity account, QWidget *parent = nullptr);
};
class MessageNotificationFilterScreen : public ChatFilterPage {
  Q_OBJECT
public:
  explicit MessageNotificationFilterScreen(OAuthEntity account, QWidget *parent = nullptr);
};

// Which mails and Slack messages of an account reach the unified inbox
// (the user's own choice, on every device).
class MailPrefFilterScreen : public MailFilterPage {
  Q_OBJECT
public:
  explicit MailPrefFilterScreen(OAuthEntity account, QWidget *parent = nullptr);
};
class MessagePrefFilterScreen : public ChatFilterPage {
  Q_OBJECT
public:
  explicit MessagePrefFilterScreen(OAuthEntity account, QWidget *parent = nullptr);
};

// Each opens as a 460 x 420 popup over the settings window.
PopupDialog *openMailNotificationFilter(const OAuthEntity &account);
PopupDialog *openMessageNotificationFilter(const OAuthEntity &account);
PopupDialog *openMailInboxFilter(const OAuthEntity &account);
PopupDialog *openMessageInboxFilter(const OAuthEntity &account);

// The check list of one mail account's labels whose mails reach the inbox.
class MailInboxLabelSelectionWidget : public QWidget {
  Q_OBJECT
public:
  explicit MailInboxLabelSelectionWidget(OAuthEntity account, QWidget *parent = nullptr);
};

} // namespace zarizo
