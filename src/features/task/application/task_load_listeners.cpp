#include "features/task/application/task_load_listeners.h"

namespace zarizo {

ValueNotifier<std::optional<bool>> &taskListLoadingListener() {
  static ValueNotifier<std::optional<bool>> n;
  return n;
}
ValueNotifier<std::optional<bool>> &taskListSuccessListener() {
  static ValueNotifier<std::optional<bool>> n;
  return n;
}
ValueNotifier<std::optional<bool>> &homeCalendarTaskLoadingListener() {
  static ValueNotifier<std::optional<bool>> n;
  return n;
}
ValueNotifier<std::optional<bool>> &homeCalendarTaskSuccessListener() {
  static ValueNotifier<std::optional<bool>> n;
  return n;
}
void resetTaskLoadListeners() {
  taskListLoadingListener().setValue(std::nullopt);
  taskListSuccessListener().setValue(std::nullopt);
  homeCalendarTaskLoadingListener().setValue(std::nullopt);
  homeCalendarTaskSuccessListener().setValue(std::nullopt);
}

} // namespace zarizo
