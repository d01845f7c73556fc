#include "components/controls/control_icon/icon_font.h"

#include "platform/modules/module_loader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

#include <array>

namespace zarizo {

namespace {
// Adding a font changes the process's font configuration, which the web
// engine's threads read without a lock: the icon font goes in before the
// first engine module loads, not at the first paint that needs it.
[[maybe_unused]] const bool g_iconFontBeforeEngines = [] {
  Modules::beforeFirstLoad([] { (void)iconFontFamily(); });
  return true;
}();

// Sorted by code point, so a lookup is a binary search.
constexpr std::array kGlyphs{
    IconGlyph{59395, "add", 0xe145},                         // add
    IconGlyph{59401, "attach", 0xe226},                      // attach_file
    IconGlyph{59406, "calendar tab", 0xe935},                // calendar_today
    IconGlyph{59408, "join conference", 0xe04b},             // videocam
    IconGlyph{59413, "task tab", 0xe2e6},                    // task_alt
    IconGlyph{59414, "done, confirm", 0xe5ca},               // check
    IconGlyph{59416, "cancel editing, failed", 0xe888},      // highlight_off
    IconGlyph{59419, "messages tab", 0xe0cb},                // chat_bubble_outline
    IconGlyph{59420, "close chip", 0xe5cd},                  // close
    IconGlyph{59423, "cancel, close", 0xe5cd},               // close
    IconGlyph{59424, "chat settings", 0xe429},               // tune
    IconGlyph{59431, "download", 0xe2c4},                    // file_download
    IconGlyph{59440, "open in mail tab", 0xe89e},            // open_in_new
    IconGlyph{59448, "sign in", 0xe7ff},                     // person_outline
    IconGlyph{59451, "four days", 0xe3fd},                   // looks_4
    IconGlyph{59452, "five days", 0xe3fe},                   // looks_5
    IconGlyph{59462, "mark unread", 0xf18a},                 // mark_email_unread
    IconGlyph{59466, "user group", 0xe7ef},                  // group
    IconGlyph{59471, "channel", 0xe9ef},                     // tag
    IconGlyph{59475, "home tab", 0xe88a},                    // home
    IconGlyph{59477, "information", 0xe88f},                 // info_outline
    IconGlyph{59481, "mail tab", 0xe0e1},                    // mail_outline
    IconGlyph{59494, "tour list", 0xe241},                   // format_list_bulleted
    IconGlyph{59496, "privacy policy", 0xe899},              // lock_outline
    IconGlyph{59498, "connect accounts", 0xe157},            // link
    IconGlyph{59500, "inbox tab", 0xe156},                   // inbox
    IconGlyph{59505, "month view", 0xe8f0},                  // view_module
    IconGlyph{59507, "expand section", 0xe5cf},              // expand_more
    IconGlyph{59514, "more, release to load", 0xe5d3},       // more_horiz
    IconGlyph{59522, "no connection", 0xe648},               // wifi_off
    IconGlyph{59524, "broadcast", 0xe0e4},                   // campaign
    IconGlyph{59528, "notifications", 0xe7f5},               // notifications_none
    IconGlyph{59529, "day view", 0xe8ed},                    // view_day
    IconGlyph{59537, "pin", 0xf10d},                         // push_pin
    IconGlyph{59539, "play", 0xe037},                        // play_arrow
    IconGlyph{59551, "thread", 0xe5da},                      // subdirectory_arrow_right
    IconGlyph{59552, "spam", 0xe160},                        // report
    IconGlyph{59553, "refresh, release to refresh", 0xe5d5}, // refresh
    IconGlyph{59561, "search", 0xe8b6},                      // search
    IconGlyph{59562, "send", 0xe163},                        // send
    IconGlyph{59563, "general settings", 0xe8b8},            // settings
    IconGlyph{59565, "mark read, read all", 0xe877},         // done_all
    IconGlyph{59570, "six days", 0xe3ff},                    // looks_6
    IconGlyph{59580, "previous page", 0xe5cb},               // chevron_left
    IconGlyph{59581, "next page", 0xe5cc},                   // chevron_right
    IconGlyph{59584, "pull down", 0xe5db},                   // arrow_downward
    IconGlyph{59585, "chevron left", 0xe5cb},                // chevron_left
    IconGlyph{59586, "chevron right", 0xe5cc},               // chevron_right
    IconGlyph{59588, "three days", 0xe3fb},                  // looks_3
    IconGlyph{59590, "organized, time back", 0xe8b5},        // schedule
    IconGlyph{59592, "today", 0xe8df},                       // today
    IconGlyph{59594, "delete", 0xe92e},                      // delete_outline
    IconGlyph{59599, "money saved", 0xe227},                 // attach_money
    IconGlyph{59601, "two days", 0xe401},                    // looks_two
    IconGlyph{59613, "needs attention", 0xe645},             // priority_high
    IconGlyph{59616, "week view", 0xe8f3},                   // view_week
    IconGlyph{59682, "chevron down", 0xe5cf},                // expand_more
};
} // namespace

std::span<const IconGlyph> iconGlyphs() {
  return kGlyphs;
}

std::optional<char32_t> materialGlyphOf(char32_t codePoint) {
  const auto it = std::lower_bound(kGlyphs.begin(), kGlyphs.end(), codePoint,
                                   [](const IconGlyph &g, char32_t cp) { return g.codePoint < cp; });
  if (it == kGlyphs.end() || it->codePoint != codePoint)
    return std::nullopt;
  return it->material;
}

std::optional<QString> iconFontFamily() {
  // Fonts need the GUI application; asked before it exists, the answer is
  // not kept, so the first paint still loads the font.
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    return std::nullopt;
  // Loaded once; a machine without the package keeps the drawn fallbacks.
  static const std::optional<QString> family = []() -> std::optional<QString> {
    const QString path = QString::fromLatin1(kMaterialIconsPath);
    if (!QFile::exists(path))
      return std::nullopt;
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
      return std::nullopt;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
      return std::nullopt;
    return families.first();
  }();
  return family;
}

} // namespace zarizo
