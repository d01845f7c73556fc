#include "features/common/shell_hooks/tab_screens.h"

#include <map>

namespace zarizo::TabScreens {

namespace {
std::map<TabType, Builder> &builders() {
  static std::map<TabType, Builder> map;
  return map;
}
std::map<TabType, ReloadHook> &reloads() {
  static std::map<TabType, ReloadHook> map;
  return map;
}
std::map<TabType, CountHook> &counts() {
  static std::map<TabType, CountHook> map;
  return map;
}
} // namespace

void registerScreen(TabType tab, Builder builder) {
  if (builder)
    builders()[tab] = std::move(builder);
  else
    builders().erase(tab);
}

void unregisterScreen(TabType tab) {
  builders().erase(tab);
}

bool isRegistered(TabType tab) {
  return builders().count(tab) != 0;
}

QWidget *getScreen(TabType tab, QWidget *parent) {
  const auto it = builders().find(tab);
  return it == builders().end() ? nullptr : it->second(parent);
}

void registerReload(TabType tab, ReloadHook hook) {
  if (hook)
    reloads()[tab] = std::move(hook);
  else
    reloads().erase(tab);
}

void unregisterReload(TabType tab) {
  reloads().erase(tab);
}

QCoro::Task<bool> reload(TabType tab) {
  const auto it = reloads().find(tab);
  if (it == reloads().end())
    co_return false;
  // Copied: a hook may replace itself while it runs.
  const ReloadHook hook = it->second;
  co_await hook();
  co_return true;
}

namespace {
TabType loadStateTab(TabType tab) {
  return tab == TabType::global ? TabType::home : tab;
}
} // namespace

ValueNotifier<bool> &loading(TabType tab) {
  static std::map<TabType, ValueNotifier<bool>> map;
  return map.try_emplace(loadStateTab(tab), false).first->second;
}

ValueNotifier<std::optional<bool>> &lastLoadSucceeded(TabType tab) {
  static std::map<TabType, ValueNotifier<std::optional<bool>>> map;
  return map.try_emplace(loadStateTab(tab), std::nullopt).first->second;
}

void registerUnreadCount(TabType tab, CountHook hook) {
  if (hook)
    counts()[tab] = std::move(hook);
  else
    counts().erase(tab);
  notifyUnreadCountChanged();
}

void unregisterUnreadCount(TabType tab) {
  counts().erase(tab);
  notifyUnreadCountChanged();
}

ValueNotifier<int> &unreadCountsChanged() {
  static ValueNotifier<int> revision(0);
  return revision;
}

void notifyUnreadCountChanged() {
  unreadCountsChanged().setValue(unreadCountsChanged().value() + 1);
}

int unreadCount(TabType tab) {
  const auto it = counts().find(tab);
  return it == counts().end() ? 0 : std::max(0, it->second());
}

} // namespace zarizo::TabScreens
