/*
 * Opens a task's linked mail in a popup beside the task's pane. openMail first records the mail as
 * the task tab's selection, then asks TaskQuickView for the popup and supplies the
 * MailDetailScreen shown in it. The task tab's visible flag is set to false first, to true once
 * the popup exists, and back to false when it is destroyed. openMail is installed as the opener
 * during static initialisation.
 */
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/mail/application/mail_thread_list_controller.h"
#include "features/mail/presentation/mail_detail_screen.h"
#include "features/mail/presentation/mail_viewport_slots.h"
#include "features/task/presentation/screens/task_quick_view.h"

// A mail linked to a task opens beside the task's pane as the task tab's
// thread.

namespace zarizo {

namespace {

QWidget *openMail(const LinkedMailEntity &mail, QWidget *anchor) {
  if (ProviderContainer *c = currentContainer()) {
    auto selection = c->read(mailSelectedProvider);
    MailSelectedMap map = selection->value();
    MailSelectedEntity entry;
    entry.labelId = QStringLiteral("INBOX");
    entry.threadId = mail.threadId;
    entry.hostEmail = mail.hostMail;
    entry.type = mail.type;
    // Only the task tab's entry is replaced; the copied entries of other tabs go back unchanged.
    map[TabType::task] = entry;
    selection->setValue(std::move(map));
  }
  ValueNotifier<bool> &shown = MailViewportSlots::visible(TabType::task);
  shown.setValue(false);
  QWidget *popup = TaskQuickView::openBeside(anchor, [mail](std::function<void()> close) -> QWidget * {
    MailDetailScreen::Inputs in;
    in.tabType = TabType::task;
    in.anchorMailId = mail.messageId;
    in.linkedMail = mail;
    in.dark = ThemeContext::isDarkMode();
    in.onClose = std::move(close);
    return new MailDetailScreen(std::move(in), MailDetailScreen::servicesOf(TabType::task));
  });
  if (!popup)
    return nullptr;
  shown.setValue(true);
  QObject::connect(popup, &QObject::destroyed,
                   [] { MailViewportSlots::visible(TabType::task).setValue(false); });
  return popup;
}

const bool quickViewOpenerInstalled = [] {
  TaskQuickView::installMailOpener(&openMail);
  return true;
}();

} // namespace

} // namespace zarizo
