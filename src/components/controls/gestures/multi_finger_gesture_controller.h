#pragma once

#include <QPointF>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zarizo {

class ZarizoButton;

// A plain hub of the listeners of a multi-finger gesture over a list: the
// rows' buttons follow two-finger moves (drag selection) and the list tells
// rows by identifier to start or end their press animation.
//
// Listeners are removed by the id their add returned. A listener that adds
// or removes listeners of the list being notified ends that notification
// (the notify call then returns false); the rest of the list is not called.
class MultiFingerGestureController {
public:
  using ListenerId = unsigned long long;
  using MoveListener = std::function<void(const QPointF &position, const QPointF &delta)>;
  using DownListener = std::function<void()>;
  using IdsListener = std::function<void(const QStringList &ids)>;

  ListenerId addTwoFingerMoveListener(MoveListener fn) { return moves_.add(std::move(fn), next_); }
  void removeTwoFingerMoveListener(ListenerId id) { moves_.remove(id); }
  ListenerId addTwoFingerDownListener(DownListener fn) { return downs_.add(std::move(fn), next_); }
  void removeTwoFingerDownListener(ListenerId id) { downs_.remove(id); }
  ListenerId addTapDownFromWidgetListener(IdsListener fn) { return tapDowns_.add(std::move(fn), next_); }
  void removeTapDownFromWidgetListener(ListenerId id) { tapDowns_.remove(id); }
  ListenerId addTapUpFromWidgetListener(IdsListener fn) { return tapUps_.add(std::move(fn), next_); }
  void removeTapUpFromWidgetListener(ListenerId id) { tapUps_.remove(id); }

  bool notifyTwoFingerMoveListeners(const QPointF &position, const QPointF &delta) {
    return moves_.notify(position, delta);
  }
  bool notifyTwoFingerDownListeners() { return downs_.notify(); }
  bool notifyTapDownFromWidgetListeners(const QStringList &ids) { return tapDowns_.notify(ids); }
  bool notifyTapUpFromWidgetListeners(const QStringList &ids) { return tapUps_.notify(ids); }

  std::size_t twoFingerMoveListenerCount() const { return moves_.entries.size(); }
  std::size_t twoFingerDownListenerCount() const { return downs_.entries.size(); }
  std::size_t tapDownListenerCount() const { return tapDowns_.entries.size(); }
  std::size_t tapUpListenerCount() const { return tapUps_.entries.size(); }

private:
  template <typename F> struct List {
    std::vector<std::pair<ListenerId, F>> entries;
    bool notifying = false;
    bool modified = false;

    ListenerId add(F fn, ListenerId &next) {
      entries.emplace_back(++next, std::move(fn));
      modified = notifying;
      return next;
    }
    void remove(ListenerId id) {
      for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->first == id) {
          entries.erase(it);
          modified = notifying;
          return;
        }
    }
    template <typename... A> bool notify(const A &...args) {
      if (notifying)
        return false;
      notifying = true;
      modified = false;
      bool complete = true;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const F fn = entries[i].second;
        fn(args...);
        if (modified) {
          complete = false;
          break;
        }
      }
      notifying = false;
      modified = false;
      if (!complete)
        reportConcurrentModification();
      return complete;
    }
  };
  static void reportConcurrentModification();

  ListenerId next_ = 0;
  List<MoveListener> moves_;
  List<DownListener> downs_;
  List<IdsListener> tapDowns_;
  List<IdsListener> tapUps_;
};

// Subscribes a row's button to a controller: two-finger moves drive its drag
// selection, a two-finger down clears it, and the tap lists run its press
// animation. The subscriptions end with the button (or the controller).
void attachToGestureController(ZarizoButton *button,
                               const std::shared_ptr<MultiFingerGestureController> &controller);

} // namespace zarizo
