#pragma once

#include "features/mail/presentation/mail_attachment_widget.h"
#include "features/mail/presentation/mail_content_widget.h"
#include "features/mail/presentation/mail_thread_actions.h"

#include "platform/state/notifier.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zarizo {

class ZarizoButton;

// One mail thread: the bar, the subject, and a card per mail, the opened
// one expanded with its body, recipients, attachments and reply buttons.
class MailDetailScreen : public QWidget {
  Q_OBJECT
public:
  struct Inputs {
    TabType tabType = TabType::mail;
    // The thread as the host holds it; the tab's thread controller wins
    // once it has mails.
    std::optional<QList<MailEntity>> mails;
    QString anchorMailId;
    // The sending account of the thread, for the To line's own name.
    std::optional<MailUserEntity> me;
    // Whether the bodies show dark: the app's brightness, which the screen
    // follows from then on.
    bool dark = false;
    bool wideLayout = true;
    std::function<bool(const KeyEvent &)> onKeyDown;
    std::function<bool(const KeyEvent &)> onKeyRepeat;
    std::function<void()> onClose;
    // The mail an inbox item or a task points at: present for linked views,
    // which get the short bar.
    std::optional<LinkedMailEntity> linkedMail;
    // Inbox only: removes or restores the inbox item, and whether it is
    // removed now.
    std::function<void()> onRemoveFromInbox;
    bool removedFromInbox = false;
    // Inbox only: whether the item is removed now, and a call back on every
    // change of the inbox's items (the subscription ends it), so that the
    // bar follows a removal or restore made from the list.
    std::function<bool()> isRemovedFromInbox;
    std::function<Subscription(std::function<void()>)> watchInbox;
  };

  struct Services {
    // The tab's current thread (empty while it has none).
    std::function<QList<MailEntity>()> thread;
    // Calls back on every change of the tab's thread; the subscription ends it.
    std::function<Subscription(std::function<void()>)> watchThread;
    // The thread id the tab's thread controller has selected; none without
    // a controller.
    std::function<std::optional<QString>()> selectedThreadId;
    MailContentWidget::AttachmentFetcher fetch;
    std::function<void(QList<QByteArray>, QStringList, std::function<void()> done)> save;
    std::function<void(const QString &)> fail;
    std::function<void(MailThreadCommand)> run;
    std::function<void(MailSendPopupType, const MailEntity &)> compose;
    std::function<bool()> composeOpen;
    // Opens the create-task popup under the bar's button.
    std::function<void(const MailCreateTaskSeed &, QWidget *anchor)> createTask;
    // The user's default task length, in minutes (none: an hour).
    std::function<std::optional<int>()> defaultDurationInMinutes;
    // Whether the create-task card was seen on this device, and showing it
    // under the bar's create-task button.
    std::function<bool()> createTaskTutorialDone;
    std::function<void(QWidget *anchor)> showCreateTaskTutorial;
    // Opens an address in the browser; Utils::launchUrlExternal unless a
    // test records it.
    std::function<void(const QString &)> openExternal;
    // The body of an expanded card; the web content viewer unless a test
    // stands in.
    std::function<QWidget *(const MailEntity &, QWidget *parent)> makeBody;
  };

  MailDetailScreen(Inputs inputs, Services services, QWidget *parent = nullptr);
  ~MailDetailScreen() override;

  // The tab's thread controller for the thread, inline images and
  // attachments, the mail actions for commands, the desktop for saving and a
  // toast for failures, and the compose window for Reply, Reply All and
  // Forward, so every host's view answers the same way.
  static Services servicesOf(TabType tab);

  const MailThreadShown &shown() const { return shown_; }
  QString title() const;
  // Marks the thread read once per view, as soon as the opened mail is there.
  void readOnFirst();
  // Follows a tapped mail notification meant for this view: the notified
  // mail opens expanded, and a second later the view scrolls to it (the
  // card above it centred) and the payload is cleared. Other payloads stay
  // for their own screens.
  void checkPayloadThenAction();
  // How long the view waits before scrolling to a notified mail.
  static constexpr int notificationScrollDelayMs = 1000;
  // Rebuilds from the tab's thread.
  void refresh();
  bool isExpanded(const QString &mailId) const;
  void setExpanded(const QString &mailId, bool expanded);
  void downloadAll(const MailEntity &mail);
  bool downloadingAll() const { return downloadingAll_; }
  QWidget *bar() const { return bar_; }
  QScrollArea *scroll() const { return scroll_; }
  // The attachments a card lists: those the body does not show inline.
  static QList<MailFileEntity> listedAttachments(const MailEntity &mail);
  // The text a folded card shows under its sender.
  static QString collapsedSnippet(const MailEntity &mail);
  // "to  Ann  <ann@x>   ..." with the account's own name for its address.
  static QString toLine(const MailEntity &mail, const std::optional<MailUserEntity> &me);
  static QString ccLine(const MailEntity &mail);

protected:
  void resizeEvent(QResizeEvent *) override;
  void changeEvent(QEvent *) override;

private:
  void rebuild();
  void buildBar();
  QWidget *card(const MailEntity &mail);
  QWidget *collapsedCard(const MailEntity &mail);
  QWidget *expandedCard(const MailEntity &mail);
  bool tutorialShowing_ = false;
  // The "Mail actions" menus: reply, reply all and forward of one card; the
  // thread's toggles in a linked view's header.
  QWidget *mailActionsMenu(const MailEntity &mail, QWidget *parent);
  QWidget *threadActionsMenu(QWidget *parent);
  void composeFrom(MailSendPopupType kind, const MailEntity &mail);
  // Half a second after the first frame, the create-task card once.
  void showCreateTaskTutorial();
  QWidget *recipientsLine(const QString &text, QWidget *parent);
  void checkOverflow();
  void showDownloadingAll();
  void takeTextSize();
  // The body kept for a mail when its HTML is still the same, else null.
  QWidget *keptBody(const MailEntity &mail) const;
  QWidget *keepBody(const MailEntity &mail, QWidget *body);
  // The blank viewports of folded mails: an unfolded mail's body takes its
  // one over, web view started, and gives it back when it goes.
  void makePlaceholders();
  HtmlViewportSync *takePlaceholder(const QString &mailId);
  void parkPlaceholder(const QString &mailId, HtmlViewportSync *sync);
  HtmlViewportSync::Inputs placeholderInputs() const;
  void scrollToCard(int index);

  Inputs inputs_;
  Services services_;
  MailThreadShown shown_;
  std::map<QString, bool> expanded_;
  // Whether a thread has been shown: mails arriving after it joined it.
  bool threadShown_ = false;
  const QDateTime openedAt_ = QDateTime::currentDateTime();
  bool readDone_ = false;
  bool switchRecorded_ = false;
  bool downloadingAll_ = false;
  int builtWidth_ = -1;
  QWidget *bar_ = nullptr;
  QScrollArea *scroll_ = nullptr;
  QWidget *content_ = nullptr;
  // Bodies of folded cards wait here, hidden.
  QWidget *parking_ = nullptr;
  struct KeptBody {
    QPointer<QWidget> widget;
    QString html;
  };
  std::map<QString, KeptBody> bodies_;
  std::map<QString, QPointer<HtmlViewportSync>> placeholders_;
  bool makingPlaceholders_ = false;
  bool closing_ = false;
  struct OverflowLine {
    QPointer<QLabel> label;
    QPointer<ZarizoButton> button;
    QString text;
  };
  std::vector<OverflowLine> lines_;
  Subscription watching_;
  Subscription watchingPayload_;
  Subscription watchingInbox_;
};

} // namespace zarizo
