#pragma once

#include "components/calendar/render/appointment_tile.h"
#include "features/calendar/presentation/calendar_items/appointment_tile_look.h"
#include "features/common/task_domain/task_entity.h"

#include <QDateTime>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace zarizo {

// What a home-calendar tile shows of one item, read once per build.
struct TaskTileFacts {
  bool isEvent = false;
  bool monthType = false;
  bool allDay = false;
  bool spansDays = false;
  bool awaitingAnswer = false;
  bool declined = false;
  bool tentative = false;
  bool done = false;
  QColor color;
  QString title;
  QString location;
  QString startTime;
  QString timeLine; // month rows
  std::optional<QString> conferenceLink;
};
// Facts of an item drawn on `date`; none for an item without a start, an
// end or a colour (it gets no tile).
std::optional<TaskTileFacts> taskTileFacts(const TaskEntity &item, const QDateTime &date, bool monthType);

// Facts of the tiles of event-backed items, kept by the linked event and the
// drawn time: they read the linked event alone, an object never changed
// once made (held here, so its address names no other while kept), and
// reading an event's times walks its series. Tiles of other items find
// their facts anew each time. The owner empties it whenever its items
// change; it starts over when it grows large.
class TaskTileFactsMemo {
public:
  std::optional<TaskTileFacts> factsOf(const TaskEntity &item, const QDateTime &date, bool monthType);
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }

private:
  struct Key {
    const void *event = nullptr;
    qint64 msecs = 0;
    bool monthType = false;
    bool operator==(const Key &o) const {
      return event == o.event && msecs == o.msecs && monthType == o.monthType;
    }
  };
  struct KeyHash {
    std::size_t operator()(const Key &k) const {
      return std::hash<const void *>()(k.event) ^ (std::hash<qint64>()(k.msecs) * 31u) ^
             (k.monthType ? 7u : 0u);
    }
  };
  struct Entry {
    std::shared_ptr<const TaskLinkedEvent> event;
    std::optional<TaskTileFacts> facts;
  };
  std::unordered_map<Key, Entry, KeyHash> entries_;
};

// Where the parts of a tile lie, relative to its rectangle's top-left: the
// paint and the tap handler share it, so a tap on the check box or the
// join button finds what was drawn there.
struct TaskTileLayout {
  QRectF box;
  std::optional<QRectF> checkbox;   // plain tasks with room for content
  std::optional<QRectF> conference; // an openable web link with room
  double topInset = 0;
  bool tooShort = false;
  bool showTime = false;
};
TaskTileLayout taskTileLayout(const TaskTileFacts &facts, QSizeF size, double visibleHeight);

// The painted tile of a task or an event on the home calendar.
class TaskCalendarTile final : public AppointmentTile {
public:
  TaskCalendarTile(TaskTileFacts facts, double visibleHeight, bool dark)
      : facts_(std::move(facts)), visibleHeight_(visibleHeight), dark_(dark) {}
  void paint(QPainter &painter, const QRectF &rect) const override;
  const TaskTileFacts &facts() const { return facts_; }

private:
  TaskTileFacts facts_;
  double visibleHeight_;
  bool dark_;
};

} // namespace zarizo
