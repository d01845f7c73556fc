#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace zarizo {

// One step of the guided tour: the key of the place it highlights, further
// places shown lit beside it, its title, the one-line text of the tour list
// and the text of its bubble.
struct GuideStepEntity {
  QString key;
  std::optional<QStringList> linkedKeys;
  QString title;
  QString shortDescription;
  QString description;

  bool operator==(const GuideStepEntity &) const = default;
};

// The tour's place keys that screens use directly: the task calendar puts
// the second one on a task's box and the event key on an event's box.
namespace GuideKeyNames {
inline constexpr const char *taskOnCalendarGuideKey = "taskOnCalendarGuideKey";
inline constexpr const char *taskOnCalendarGuideKey2 = "taskOnCalendarGuideKey2";
inline constexpr const char *eventOnCalendarGuideKey = "eventOnCalendarGuideKey";
} // namespace GuideKeyNames

// Step key -> step, in the order of the step table; a fresh list with the
// current texts on every call.
using GuideEntities = std::vector<std::pair<QString, GuideStepEntity>>;
GuideEntities getGuideEntities();
// The step under a step key in the list, or none.
std::optional<GuideStepEntity> findGuideEntity(const GuideEntities &entities, const QString &stepKey);

// The place keys of the tutorial's tour, in the order the shell walks them.
QStringList guideTourKeys();

} // namespace zarizo
