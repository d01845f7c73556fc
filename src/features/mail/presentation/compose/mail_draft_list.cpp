/*
 * Shows the set-aside drafts as a column of fixed-size rows, with a button to drop each from the
 * banner and one to reopen it. Data runs one way: the current container gives a controller, its
 * state changes reach setDrafts, and that stores the list and builds the rows anew. The buttons
 * change nothing here; they call MailAction, and the rows change once a new list comes back. A
 * change of container restarts the chain through follow.
 */
#include "features/mail/presentation/compose/mail_draft_list.h"

#include "config/core/providers.h"
#include "features/mail/application/mail_action.h"
#include "features/mail/presentation/compose/mail_compose_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarizo {

MailDraftList::MailDraftList(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("mailDraftList"));
  auto *root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column_ = new QWidget(scroll_);
  layout_ = new QVBoxLayout(column_);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  scroll_->setWidget(column_);
  root->addWidget(scroll_);
  scroll_->setStyleSheet(
      QStringLiteral("QScrollArea{border-top-left-radius:8px;border-top-right-radius:8px;}"));
  // The banner is made with the window, before the first container is
  // ready, and stays while a sign-in or sign-out replaces the container.
  containerSub_ = currentContainerNotifier().listen(
      [this](ProviderContainer *const &, ProviderContainer *const &next) { follow(next); });
  follow(currentContainer());
}

void MailDraftList::follow(ProviderContainer *container) {
  // The watch on the old controller ends before the hold that keeps it alive, so it is not let go
  // while still being watched.
  sub_.cancel();
  keep_.cancel();
  // The controller goes when nobody listens through the container; a
  // pointer to it alone would watch a controller already gone, and the
  // drafts the compose window adds would land in a new one nobody shows.
  if (container && !container->isDisposed()) {
    keep_ = container->listen(mailDraftListControllerProvider, [](const AsyncValue<QList<MailEntity>> &,
                                                                  const AsyncValue<QList<MailEntity>> &) {});
    watch(container->read(mailDraftListControllerProvider).get());
  } else {
    // A missing or disposed container empties the banner, so drafts of the former one do not stay
    // on screen.
    watch(nullptr);
  }
}

void MailDraftList::watch(MailDraftListController *controller) {
  sub_.cancel();
  if (!controller) {
    setDrafts({});
    return;
  }
  sub_ = controller->listen(
      [this](const AsyncValue<QList<MailEntity>> &, const AsyncValue<QList<MailEntity>> &next) {
        // A state that carries no value clears the banner.
        setDrafts(next.hasValue() ? next.value() : QList<MailEntity>());
      });
  // The present list is read directly, so the banner is filled without waiting for a change.
  setDrafts(controller->drafts());
}

int MailDraftList::heightFor(int count) {
  // Three entries give 120; six would give 240 and are held to 200, the rest being reached by
  // scrolling.
  return std::min(count * entryHeight, maxHeight);
}

QSize MailDraftList::sizeHint() const {
  return {drafts_.isEmpty() ? 0 : entryWidth, heightFor(int(drafts_.size()))};
}

QStringList MailDraftList::titles() const {
  QStringList out;
  for (const MailEntity &d : drafts_)
    out << draftBannerTitle(d);
  return out;
}

void MailDraftList::setDrafts(const QList<MailEntity> &drafts) {
  drafts_ = drafts;
  rebuild();
}

void MailDraftList::rebuild() {
  // A layout item does not own its widget, so both are deleted; deleting the item alone would
  // leave the old row on screen.
  while (QLayoutItem *item = layout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (int i = 0; i < drafts_.size(); ++i) {
    // Both click handlers capture this copy, so they do not depend on an index into a list that
    // may since have been replaced.
    const MailEntity draft = drafts_[i];
    auto *entry = new QFrame(column_);
    entry->setObjectName(QStringLiteral("draftEntry%1").arg(i));
    entry->setFixedSize(entryWidth, entryHeight);
    entry->setStyleSheet(
        QStringLiteral("QFrame#draftEntry%1{background:palette(window);%2}")
            .arg(i)
            .arg(i + 1 < drafts_.size() ? QStringLiteral("border-bottom:1px solid #8ba0ff;") : QString()));
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(6);
    auto *close = new QToolButton(entry);
    close->setObjectName(QStringLiteral("draftClose"));
    close->setText(QStringLiteral("✕"));
    close->setFixedSize(28, 28);
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [draft] { MailAction::removeDraftFromPreview(draft); });
    row->addWidget(close);
    auto *open = new QPushButton(entry);
    open->setObjectName(QStringLiteral("draftOpen"));
    open->setFlat(true);
    open->setStyleSheet(QStringLiteral("text-align:left;font-weight:600;"));
    const QString title = draftBannerTitle(draft);
    // Margins, close button and spacing leave 194 of the 240 pixels; eliding the title at 160
    // keeps room for the arrow, which is added afterwards so it is not cut.
    open->setText(open->fontMetrics().elidedText(title, Qt::ElideRight, entryWidth - 80) +
                  QStringLiteral("  ↗"));
    open->setToolTip(title);
    connect(open, &QPushButton::clicked, this, [draft] { MailAction::openDraft(draft, true); });
    row->addWidget(open, 1);
    layout_->addWidget(entry);
  }
  const int h = heightFor(int(drafts_.size()));
  setFixedSize(drafts_.isEmpty() ? 0 : entryWidth, h);
  setVisible(!drafts_.isEmpty());
  updateGeometry();
  // Sent after every rebuild, even when the count is the same, and only once the new size is set.
  Q_EMIT countChanged();
}

} // namespace zarizo

#include "moc_mail_draft_list.cpp"
