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
ValueNotifier<std::optional<bool>> &inboxListLoadingListener() {
  static ValueNotifier<std::optional<bool>> n;
  return n;
}
ValueNotifier<std::optional<bool>> &inboxListSuccessListener() {
  static ValueNotifier<std::optional<bool>> n;
  return n;
}
void resetTaskLoadListeners() {
  inboxListLoadingListener().setValue(std::nullopt);
  inboxListSuccessListener().setValue(std::nullopt);
  taskListLoadingListener().setValue(std::nullopt);
  taskListSuccessListener().setValue(std::nullopt);
  homeCalendarTaskLoadingListener().setValue(std::nullopt);
  homeCalendarTaskSuccessListener().setValue(std::nullopt);
}

} // namespace zarizo
