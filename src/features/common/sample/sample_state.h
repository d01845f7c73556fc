#pragma once

// The signed-out state: the shifts that move sample dates towards the
// present, and the process-wide notifiers of the guided tour and the beta
// build.

#include "platform/state/notifier.h"

#include <QPointer>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace zarizo {

// The two sample chat workspaces (Slack team ids and names are fixed; the
// web domains are sample ones).
namespace SampleWorkspace {
inline constexpr const char *firstId = "zarizo";
inline constexpr const char *firstName = "Zarizo";
inline constexpr const char *firstDomain = "zarizo.example";
inline constexpr const char *firstSite = "https://zarizo.example/";
inline constexpr const char *secondId = "zazevavi";
inline constexpr const char *secondName = "Zazevavi";
inline constexpr const char *secondDomain = "zazevavi.example";
inline constexpr const char *secondSite = "https://zazevavi.example/";
} // namespace SampleWorkspace

// The sample shift. This is the one place that says what moves and by how
// much; the records' time readers only ask it.
//
// Which records: only the built-in sample records, and only while nobody is
// signed in. The sample files are written around fixed days; the shifts move
// them towards the present so a new user sees a live-looking week. Signed in,
// nothing is shifted.
//
// Once: each shift is fixed at its first read from the process clock and
// kept for the whole run (also across midnight). It is applied when a time is
// read, never written back, so a record is never shifted twice.
//
// Never what the user makes: a record the user creates or edits is dated
// with what the screen showed, so it must be read unshifted.
//  - tasks and events carry `doNotApplyDateOffset`: only the records read
//    from the sample files have it false. Every editor, every copy (copyWith)
//    and every record made in this run sets it. The one exception is the
//    item handed out for a drawn occurrence of a repeating sample (its
//    stored times are still the sample's): it keeps its source's flag, so
//    that it reads the times it is drawn at.
//  - mail times carry no flag either: a time at or after the second the
//    mail shift was fixed was stamped in this run (a mail sent, a draft
//    saved) and is never moved (mailStampedSinceMs); without that a sent
//    mail, moved past now and held there, would show the time of each
//    reading.
//  - chat times carry no flag: a stored time earlier than the moment the chat
//    shift was fixed belongs to the sample conversations; one at or after it
//    was stamped in this run (a message sent, a reply) and is never moved
//    (chatDateOffsetFor).
//
// The shifts, each fixed at its first read:
// the start of today minus 13 September 2025 06:00 local (tasks, events; the
// sample triage slots move with their messages instead);
std::chrono::milliseconds dateOffset();
// now minus 9 September 2025 13:55 local (mails; capped at now by the reader);
std::chrono::milliseconds mailDateOffset();
// The first instant (milliseconds since the epoch) of the whole second in
// which the mail shift was fixed: mail times from then on are the run's own.
qint64 mailStampedSinceMs();
// now minus 11 September 2025 03:00 local (chat messages).
std::chrono::milliseconds chatDateOffset();
// The shift of one stored chat time (milliseconds since the epoch):
// chatDateOffset for a time of the sample conversations, zero for a time
// stamped since the shift was fixed.
std::chrono::milliseconds chatDateOffsetFor(qint64 storedMs);

// The step key of the tour step on screen; nullopt while no tour runs.
ValueNotifier<std::optional<QString>> &isGuideOn();

// A process-wide handle on one widget, through which code that does not own
// it finds it (its position, for instance). The widget binds itself; the
// binding goes away with it.
class GlobalWidgetKey {
public:
  explicit GlobalWidgetKey(QString label) : label_(std::move(label)) {}
  const QString &label() const { return label_; }
  void bind(QWidget *widget);
  // Forgets the binding when it is still this widget's.
  void unbind(const QWidget *widget);
  QWidget *currentWidget() const;

private:
  QString label_;
  QPointer<QWidget> widget_;
};

namespace Constants {
// The time-saved button binds itself here; the shell reads its position to
// place the saving popup under it.
GlobalWidgetKey &timeSavedButtonKey();
// The money amounts whose passing the shell celebrates, in this order.
const std::array<double, 15> &moneySavedMilestones();

// Whether this build is older than the release feed's (shows the database
// switch on the sign-in screen and in the settings).
ValueNotifier<bool> &isBetaBuildNotifier();
inline bool isBetaBuild() {
  return isBetaBuildNotifier().value();
}
inline void isBetaBuild(bool value) {
  isBetaBuildNotifier().setValue(value);
}
} // namespace Constants

namespace sample_testing {
// Forgets every lazily made value (placeholders and shifts) so that the next
// read makes it again from the current clock (tests).
void resetSampleState();
// What a feature adds to resetSampleState: forgetting its own placeholders.
void addSampleReset(std::function<void()> reset);
} // namespace sample_testing

} // namespace zarizo
