#pragma once

#include "platform/state/notifier.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <variant>

namespace zarizo {

// While true, no cell reacts to the pointer (a row is being removed).
struct RowsBlockPointerEvent {
  bool ignore = false;
};
// The user opened the cell with this key; the others close.
struct RowUserOpenedEvent {
  QString key;
};
struct SlideLastButtonEvent {
  QString key;
  bool pulling = false;
};
struct SlideCoverRowEvent {
  QString key;
};
struct SlideCloseNestedEvent {
  QString key;
};
struct RowPickedEvent {};
struct RowOpenedByCodeEvent {};

using SlideActionEvent =
    std::variant<RowsBlockPointerEvent, RowUserOpenedEvent, SlideLastButtonEvent, SlideCoverRowEvent,
                 SlideCloseNestedEvent, RowPickedEvent, RowOpenedByCodeEvent>;

// The one event stream of all swipe cells. Delivery is asynchronous: a
// listener hears an event after the code that fired it has returned, and a
// listener cancelled before then hears nothing.
class SlideActionEvents : public QObject {
public:
  using Listener = std::function<void(const SlideActionEvent &)>;

  void fire(SlideActionEvent event);
  // Every event.
  Subscription on(Listener listener);
  // Only events of type T.
  template <class T> Subscription on(std::function<void(const T &)> listener) {
    return on(Listener([listener = std::move(listener)](const SlideActionEvent &event) {
      if (const T *typed = std::get_if<T>(&event))
        listener(*typed);
    }));
  }

private:
  void deliver(const SlideActionEvent &event);
  struct Listeners {
    int next = 0;
    std::map<int, std::shared_ptr<Listener>> map;
  };
  std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
};

// The process-wide owner of the bus, made on first use and never closed.
class SlideActionHub {
public:
  static SlideActionHub &getInstance();
  SlideActionEvents &events() { return events_; }

private:
  SlideActionHub() = default;
  SlideActionEvents events_;
};

} // namespace zarizo
