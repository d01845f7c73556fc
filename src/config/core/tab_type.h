#pragma once

#include <QString>

#include <array>
#include <optional>

namespace zarizo {

// The sections of the application. The order is the index that decides the
// screen; the name is what is stored.
enum class TabType { home, messages, mail, calendar, inbox, task, global };

inline constexpr std::array<TabType, 7> allTabTypes{TabType::home,     TabType::messages, TabType::mail,
                                                    TabType::calendar, TabType::inbox,    TabType::task,
                                                    TabType::global};

namespace TabTypeX {
QString name(TabType tab);
std::optional<TabType> fromName(const QString &name);
QString getTitle(TabType tab);
} // namespace TabTypeX

} // namespace zarizo
