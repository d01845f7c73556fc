/*
 * Opens the repeat and reminder editors as popup dialogs of the same size. Each function passes
 * showPopupDialog a builder that creates the edit widget, whose callback forwards the result to
 * the caller's `picked`. The owner is held in a QPointer and checked both when the builder runs
 * and when a pick arrives, since it may be destroyed before either.
 */
#include "features/calendar/presentation/widgets/editor_dialogs.h"

#include "features/calendar/presentation/widgets/calendar_reminder_edit_widget.h"
#include "features/calendar/presentation/widgets/calendar_rrule_edit_widget.h"
#include "features/common/utils/popup_dialog.h"

#include <QPointer>
#include <QWidget>

namespace zarizo {

namespace {
PopupOptions editorDialogOptions() {
  PopupOptions options;
  options.size = QSizeF(320, 360);
  return options;
}
} // namespace

void openRepeatDialog(QWidget *owner, std::function<RepeatDialogStart()> start,
                      std::function<void(const RecurrenceRule &)> picked) {
  QPointer<QWidget> alive(owner);
  Utils::showPopupDialog(
      [alive, start = std::move(start), picked = std::move(picked)](PopupDialog *) -> QWidget * {
        // The builder has to return a widget, so a dead owner gets an empty one, and `start`,
        // which may refer to the owner, is not called.
        if (!alive)
          return new QWidget();
        const RepeatDialogStart from = start();
        return new CalendarRruleEditWidget(from.startDate, from.rule,
                                           [alive, picked](const RecurrenceRule &rule) {
                                             if (alive)
                                               picked(rule);
                                           });
      },
      editorDialogOptions());
}

// `initial` is copied at the call, whereas `isAllDay` is asked only when the dialog is built.
void openReminderDialog(QWidget *owner, std::optional<EventReminderEntity> initial,
                        std::function<bool()> isAllDay,
                        std::function<void(const EventReminderEntity &)> picked) {
  QPointer<QWidget> alive(owner);
  Utils::showPopupDialog(
      [alive, initial, isAllDay = std::move(isAllDay),
       picked = std::move(picked)](PopupDialog *) -> QWidget * {
        if (!alive)
          return new QWidget();
        return new CalendarReminderEditWidget(initial, isAllDay(),
                                              [alive, picked](const EventReminderEntity &r) {
                                                if (alive)
                                                  picked(r);
                                              });
      },
      editorDialogOptions());
}

} // namespace zarizo
