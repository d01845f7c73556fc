#pragma once

#include "components/calendar/model/calendar_enums.h"
#include "components/calendar/model/calendar_item.h"

#include <QDateTime>
#include <QString>

#include <any>
#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

// Tells the engine that the items of a source changed. A listener may add or
// remove listeners while it is called: every notification goes to the
// listeners registered when it began.
class CalendarItemSourceNotifier {
public:
  using Listener = std::function<void(ItemSourceChange change, const std::vector<int> &indices)>;
  using GoneListener = std::function<void()>;

  CalendarItemSourceNotifier() = default;
  // The listeners hold on to the object they registered with: a copy starts
  // without them (and its end tells them nothing), and an assignment keeps
  // the ones already there.
  CalendarItemSourceNotifier(const CalendarItemSourceNotifier &) {}
  CalendarItemSourceNotifier &operator=(const CalendarItemSourceNotifier &) { return *this; }
  // Tells the listeners still registered that the source is going away, so
  // that nobody reads items from it (or unregisters from it) afterwards.
  virtual ~CalendarItemSourceNotifier();

  // Returns a token for removeListener. gone is called when the source is
  // destroyed with the listener still registered; by then the source can no
  // longer be read.
  int addListener(Listener listener, GoneListener gone = {});
  void removeListener(int token);
  void notifyListeners(ItemSourceChange change, const std::vector<int> &indices);
  int listenerCount() const { return static_cast<int>(listeners_.size()); }

private:
  struct Entry {
    int token;
    std::shared_ptr<Listener> listener;
    GoneListener gone;
  };
  std::vector<Entry> listeners_;
  int nextToken_ = 1;
};

// The engine's view of a list of application objects (events, tasks or plain
// appointments), read by index. The engine includes no feature: everything
// it needs to know of an item comes through these hooks.
class CalendarItemSource : public CalendarItemSourceNotifier {
public:
  virtual int count() const = 0;

  virtual QDateTime getStartTime(int index) const = 0;
  // The end the item is drawn to (a source may draw a short item longer
  // than it is, so it can be seen and gripped).
  virtual QDateTime getEndTime(int index) const = 0;
  // The item's own end where it comes before the drawn one: what is read
  // out. None: the drawn end is the item's own.
  virtual std::optional<QDateTime> getOwnEndTime(int index) const {
    (void)index;
    return std::nullopt;
  }
  // RRULE text; empty for a single item.
  virtual QString getRecurrenceRule(int index) const = 0;
  // Dates whose occurrence is not shown, never absent.
  virtual std::vector<QDateTime> skippedOccurrenceDates(int index) const = 0;

  virtual QString subject(int index) const = 0;
  virtual bool isAllDay(int index) const = 0;
  virtual quint32 color(int index) const = 0; // ARGB
  // The series a changed occurrence belongs to; empty otherwise.
  virtual QString seriesId(int index) const = 0;
  virtual QString itemId(int index) const = 0;
  virtual ItemTieKeys tieKeys(int index) const { return {}; }
  virtual bool isCancelled(int index) const { return false; }

  // The application object at index, as callbacks carry it.
  virtual std::any itemAt(int index) const = 0;
  // The application object for one occurrence: the object at index carrying
  // the appointment's times.
  virtual std::any itemFromAppointment(int index, const Appointment &appointment) const = 0;

  // A drop or a committed resize replaces an item in place: the object at
  // index leaves the list and the changed object (made by
  // itemFromAppointment) joins it at the end. A source whose list belongs
  // to someone else keeps it (false, -1); the engine then only reports the
  // change and the owner replaces the list.
  virtual bool removeItem(int index) {
    (void)index;
    return false;
  }
  virtual int appendItem(const std::any &object) {
    (void)object;
    return -1;
  }
};

// A source of plain appointments (tests, benches, screenshots).
class AppointmentItemSource final : public CalendarItemSource {
public:
  std::vector<Appointment> appointments;

  int count() const override { return static_cast<int>(appointments.size()); }
  QDateTime getStartTime(int index) const override;
  QDateTime getEndTime(int index) const override;
  QString getRecurrenceRule(int index) const override { return at(index).recurrenceRule; }
  std::vector<QDateTime> skippedOccurrenceDates(int index) const override;
  QString subject(int index) const override { return at(index).subject; }
  bool isAllDay(int index) const override { return at(index).isAllDay; }
  quint32 color(int index) const override { return at(index).color; }
  QString seriesId(int index) const override { return at(index).recurrenceId; }
  QString itemId(int index) const override { return at(index).id; }
  std::any itemAt(int index) const override { return at(index); }
  std::any itemFromAppointment(int index, const Appointment &appointment) const override {
    return appointment;
  }
  bool removeItem(int index) override;
  int appendItem(const std::any &object) override;

private:
  const Appointment &at(int index) const { return appointments[static_cast<std::size_t>(index)]; }
};

} // namespace zarizo
