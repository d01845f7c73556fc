#include "config/core/global_notifiers.h"

namespace zarizo {

ValueNotifier<bool> &authStateListenable() {
  static ValueNotifier<bool> notifier(false);
  return notifier;
}

ValueNotifier<bool> &useDebugDbNotifier() {
  static ValueNotifier<bool> notifier(false);
  return notifier;
}

bool useDebugDb() {
  return useDebugDbNotifier().value();
}
void setUseDebugDb(bool value) {
  useDebugDbNotifier().setValue(value);
}

ValueNotifier<TabType> &tabNotifier() {
  static ValueNotifier<TabType> notifier(TabType::home);
  return notifier;
}

ValueNotifier<int> &keyboardResetNotifier() {
  static ValueNotifier<int> notifier(0);
  return notifier;
}

} // namespace zarizo
