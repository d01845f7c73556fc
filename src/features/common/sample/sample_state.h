#pragma once

// The signed-out state: the placeholder user and preferences that let every
// screen run on sample data, the shifts that move sample dates towards the
// present, and the process-wide notifiers of the guided tour and the beta
// build.

#include "features/auth/domain/fake_user.h"
#include "features/preference/domain/local_pref_entity.h"
#include "platform/state/notifier.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <chrono>
#include <optional>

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

// The placeholder preferences: the two sample mail/calendar accounts (Google
// and Microsoft) in both lists, the sample user's two Slack workspaces, and
// the two chat and mail tours marked done. No account carries a credential.
const LocalPrefEntity &fakeLocalPref();

// Shifts applied to sample data while nobody is signed in, each fixed at its
// first read from the process clock:
// the start of today minus 13 September 2025 06:00 local (tasks, events);
std::chrono::milliseconds dateOffset();
// now minus 9 September 2025 13:55 local (mails; capped at now by the reader);
std::chrono::milliseconds mailDateOffset();
// now minus 11 September 2025 03:00 local (chat messages).
std::chrono::milliseconds chatDateOffset();

// The step key of the tour step on screen; nullopt while no tour runs.
ValueNotifier<std::optional<QString>> &isGuideOn();

// A process-wide handle on one widget, through which code that does not own
// it finds it (its position, for instance). The widget binds itself; the
// binding goes away with it.
class GlobalWidgetKey {
public:
  explicit GlobalWidgetKey(QString label) : label_(std::move(label)) {}
  const QString &label() const { return label_; }
  void bind(QWidget *widget) { widget_ = widget; }
  // Forgets the binding when it is still this widget's.
  void unbind(const QWidget *widget) {
    if (widget_ == widget)
      widget_ = nullptr;
  }
  QWidget *currentWidget() const { return widget_.data(); }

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
} // namespace sample_testing

} // namespace zarizo
