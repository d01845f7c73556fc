#pragma once

#include "features/mail/domain/mail_entity.h"
#include "platform/state/notifier.h"

#include <QWidget>

class QVBoxLayout;
class QScrollArea;

namespace zarizo {

class MailDraftListController;
class ProviderContainer;

// The drafts put aside while composing, newest at the bottom edge: each
// reopens in the compose window or leaves the banner (the saved draft
// stays with the provider). Draws nothing while there are none.
class MailDraftList : public QWidget {
  Q_OBJECT
public:
  static constexpr int entryWidth = 240;
  static constexpr int entryHeight = 40;
  static constexpr int maxHeight = 200;

  explicit MailDraftList(QWidget *parent = nullptr);

  // Follows the controller's list (the current container's, whichever
  // container that is).
  void watch(MailDraftListController *controller);
  // Shows the drafts.
  void setDrafts(const QList<MailEntity> &drafts);
  const QList<MailEntity> &drafts() const { return drafts_; }
  QStringList titles() const;
  // The banner's height for `count` entries.
  static int heightFor(int count);
  QSize sizeHint() const override;

Q_SIGNALS:
  void countChanged();

private:
  void follow(ProviderContainer *container);
  void rebuild();
  QList<MailEntity> drafts_;
  QScrollArea *scroll_;
  QWidget *column_;
  QVBoxLayout *layout_;
  // Holds the container's controller for as long as the banner shows it
  // (declared first: the watch on it ends before the hold does).
  Subscription keep_;
  Subscription sub_;
  Subscription containerSub_;
};

} // namespace zarizo
