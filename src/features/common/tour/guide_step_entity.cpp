#include "features/common/tour/guide_step_entity.h"

namespace zarizo {

namespace {

struct GuideStepText {
  const char *stepKey;
  const char *linkedKey; // nullptr: none
  const char *title;
  const char *shortDescription;
  const char *description; // UTF-8; lines separated by "\n"
};

// The place keys are the step keys: a step highlights the place of its own name.
const GuideStepText guideStepTexts[] = {
    {"inboxListDescriptionGuideKey", nullptr, "Smart Unified Inbox",
     "See all your emails and chats together, sorted by date with AI highlights.",
     "Integrated emails and chats are organized by date.\n"
     "AI Suggestions highlight what matters most, tagging items as Action Required, Need Review, Important, "
     "or Urgent.\n"
     "They\u2019re also classified as Tasks or Calendar Events, with time information extracted "
     "automatically."},
    {"inboxItemGuideKey", nullptr, "Inbox from Mail & Chat",
     "Quickly access and manage your connected emails and chats in one inbox.",
     "Your connected emails and chats, all in one place.\n"
     "Click to read, Reply to respond, Drag & Drop to turn into tasks or calendar events."},
    {"taskCalendarGuideKey", nullptr, "Task & Calendar",
     "View all your calendars and tasks together, create new ones with a click or drag.",
     "See all your connected calendars and tasks in one view.\n"
     "Double-click anywhere or drag on the screen to create a new task or calendar event instantly."},
    {"taskOnCalendarGuideKey", GuideKeyNames::eventOnCalendarGuideKey, "Inbox Linked Tasks & Events",
     "Tasks and events from the inbox stay linked to their original mail or chat.",
     "Any task or calendar event you create from the inbox stays connected.\n"
     "You can always see which mail or chat it came from."},
    {"taskLinkedMailGuideKey", GuideKeyNames::taskOnCalendarGuideKey2, "Quick Mail Access",
     "Open linked emails instantly from any task or event.",
     "Click the \U0001F441 button to instantly open the linked mail in a popup."},
    {"taskLinkedChatGuideKey", GuideKeyNames::eventOnCalendarGuideKey, "Quick Chat Access",
     "Open linked chats instantly from any task or event.",
     "Also, click the \U0001F441 button to instantly open the linked chat in a popup."},
    {"taskLinkedMailDetailGuideKey", nullptr, "Full Mail Experience",
     "Read, reply, and manage emails directly from Home.",
     "Read, reply, forward, and manage your emails.\nAll right from the Home tab."},
    {"taskLinkedChatDetailGuideKey", nullptr, "Full Chat Experience",
     "Read and reply to chats without leaving Home.",
     "Read, reply, and keep your conversation context.\nAll without leaving the Home tab."},
    {"taskTabGuideKey", nullptr, "Task Tab",
     "Organize and manage all your Zarizo tasks with filters and lists.",
     "Manage all your tasks created in Zarizo with a familiar list view. Use filters like Unscheduled and "
     "Today "
     "to organize your tasks efficiently."},
    {"mailTabGuideKey", nullptr, "Full-Featured Mail Tab",
     "Use all standard mail features\u2014star, unread, trash, spam\u2014in the Mail tab.",
     "Access all the essential features of a standard mail app\u2014star, unread, trash, spam, and "
     "more\u2014right "
     "from the Mail tab."},
    {"chatTabGuideKey", nullptr, "Unified Chat Tab",
     "Manage all your chat channels and messages from every workspace in one place.",
     "View and manage channels from multiple workspaces in one place. Stay on top of new messages, reply, "
     "and "
     "react with ease."},
    {"calendarTabGuideKey", nullptr, "Comprehensive Calendar Tab",
     "See and manage your team\u2019s calendars and events in a full-featured calendar view.",
     "Manage your team\u2019s calendars together and focus on your schedule, even without tasks. Enjoy a "
     "full-featured calendar experience."},
    {"chatCreateTaskGuideKey", nullptr, "Create Tasks or Events from Chat",
     "Turn any chat message into a task or event instantly.",
     "Turn any chat message into a task or calendar event instantly. Just drag and drop or use the quick "
     "action "
     "button."},
    {"mailCreateTaskGuideKey", nullptr, "Create Tasks or Events from Mail",
     "Convert any email into a task or event to stay organized.",
     "Easily convert any email into a task or calendar event. Stay organized by turning important messages "
     "into "
     "actionable items."},
};

} // namespace

GuideEntities getGuideEntities() {
  GuideEntities out;
  out.reserve(std::size(guideStepTexts));
  for (const GuideStepText &t : guideStepTexts) {
    GuideStepEntity step;
    step.key = QString::fromLatin1(t.stepKey);
    if (t.linkedKey)
      step.linkedKeys = QStringList{QString::fromLatin1(t.linkedKey)};
    step.title = QString::fromUtf8(t.title);
    step.shortDescription = QString::fromUtf8(t.shortDescription);
    step.description = QString::fromUtf8(t.description);
    out.emplace_back(step.key, std::move(step));
  }
  return out;
}

std::optional<GuideStepEntity> findGuideEntity(const GuideEntities &entities, const QString &stepKey) {
  for (const auto &[key, step] : entities)
    if (key == stepKey)
      return step;
  return std::nullopt;
}

QStringList guideTourKeys() {
  return {QStringLiteral("inboxListDescriptionGuideKey"),
          QStringLiteral("inboxItemGuideKey"),
          QStringLiteral("taskCalendarGuideKey"),
          QStringLiteral("taskOnCalendarGuideKey"),
          QStringLiteral("taskLinkedMailGuideKey"),
          QStringLiteral("taskLinkedMailDetailGuideKey"),
          QStringLiteral("taskLinkedChatGuideKey"),
          QStringLiteral("taskLinkedChatDetailGuideKey"),
          QStringLiteral("taskTabGuideKey"),
          QStringLiteral("mailTabGuideKey"),
          QStringLiteral("mailCreateTaskGuideKey"),
          QStringLiteral("chatTabGuideKey"),
          QStringLiteral("chatCreateTaskGuideKey"),
          QStringLiteral("calendarTabGuideKey")};
}

} // namespace zarizo
