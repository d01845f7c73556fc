#include "config/core/tab_type.h"

namespace zarizo::TabTypeX {

QString name(TabType tab) {
  switch (tab) {
  case TabType::home:
    return QStringLiteral("home");
  case TabType::messages:
    return QStringLiteral("messages");
  case TabType::mail:
    return QStringLiteral("mail");
  case TabType::calendar:
    return QStringLiteral("calendar");
  case TabType::inbox:
    return QStringLiteral("inbox");
  case TabType::task:
    return QStringLiteral("task");
  case TabType::global:
    return QStringLiteral("global");
  }
  return {};
}

std::optional<TabType> fromName(const QString &text) {
  for (TabType t : allTabTypes)
    if (name(t) == text)
      return t;
  return std::nullopt;
}

QString getTitle(TabType tab) {
  switch (tab) {
  case TabType::home:
    return QStringLiteral("Home");
  case TabType::messages:
    return QStringLiteral("Chat");
  case TabType::mail:
    return QStringLiteral("Mail");
  case TabType::calendar:
    return QStringLiteral("Calendar");
  case TabType::inbox:
    return QStringLiteral("Inbox");
  case TabType::task:
    return QStringLiteral("Task");
  case TabType::global:
    return QStringLiteral("Home");
  }
  return {};
}

} // namespace zarizo::TabTypeX
