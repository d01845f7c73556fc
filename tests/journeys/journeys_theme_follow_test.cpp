// A new user switches the theme in the settings window while a tab is open:
// what the tab shows is drawn in the new theme's colours at once, not after
// the next selection or a restart.
#include "journey_world.h"

#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/master_detail/resizable_pair.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/mail/presentation/mail_content_widget.h"
#include "features/mail/presentation/mail_list_screen.h"
#include "features/message/presentation/message_screen.h"
#include "shell/settings/preference_screen.h"

#include <QImage>

namespace zarizo::test {
namespace {

using Role = QColor (*)(const ColorScheme &);

// How a place shows its colour.
enum class Shows {
  // a fill: pixels of the colour, none of the other theme's
  fill,
  // a glyph: its strongest ink is nearer the colour than the other theme's
  ink,
  // the colour at the foot of the place's right edge (under a scroll bar's
  // thumb while the place shows its top)
  rightEdge,
  // the colour at its top left corner
  corner,
};

// One place of a tab that draws in a role of the theme.
struct ThemedPlace {
  const char *name;
  // The tab it is on; none for the settings window.
  std::optional<TabType> tab;
  Shows shows;
  // The widget to grab once the tab is open and ready, or null.
  std::function<QWidget *(QWidget *window)> find;
  Role role;
};

class ThemeFollowJourney : public Journey {
protected:
  void TearDown() override {
    // The theme is process-wide: the next journey starts in the light.
    Utils::setThemeMode(ThemeMode::system);
    Journey::TearDown();
  }
  // Chooses a theme on the settings window's theme row, as a person does,
  // and closes the window again.
  void chooseTheme(const QString &label) {
    key(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) != nullptr; })) << describe();
    settle(300);
    click(byName(QStringLiteral("general")));
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("general_theme")) != nullptr; })) << describe();
    click(byName(QStringLiteral("general_theme")));
    QWidget *choice = nullptr;
    ASSERT_TRUE(waitFor([&] { return (choice = byText(label)) != nullptr; })) << describe();
    click(choice);
    settle(300);
  }
  void closeSettings() {
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) == nullptr; })) << describe();
    settle(300);
  }
  // How many pixels of the picture are this colour (within a step of
  // rounding): a glyph's stroke covers some pixels whole.
  static int pixelsOf(const QImage &image, const QColor &color) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < rgb.height(); ++y) {
      const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
      for (int x = 0; x < rgb.width(); ++x)
        if (std::abs(qRed(line[x]) - color.red()) <= 1 && std::abs(qGreen(line[x]) - color.green()) <= 1 &&
            std::abs(qBlue(line[x]) - color.blue()) <= 1)
          ++n;
    }
    return n;
  }
  static int distance(QRgb a, const QColor &b) {
    return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
  }
  // The pixel farthest from the picture's most common colour (its ground).
  static QRgb strongestInk(const QImage &image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < rgb.height(); ++y)
      for (int x = 0; x < rgb.width(); ++x)
        ++counts[rgb.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      if (it.value() > most) {
        most = it.value();
        ground = it.key();
      }
    QRgb ink = ground;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      if (distance(it.key(), QColor(ground)) > distance(ink, QColor(ground)))
        ink = it.key();
    return ink;
  }
  // The place draws the role of the theme in force and none of the other
  // theme's.
  void expectDrawnIn(const ThemedPlace &place, Brightness now) {
    QWidget *w = place.find(window_.get());
    ASSERT_TRUE(seen(w)) << place.name << "\n" << describe();
    const QImage picture = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const ColorScheme &shown =
        (now == Brightness::dark ? Utils::darkTheme() : Utils::lightTheme()).colorScheme;
    const ColorScheme &other =
        (now == Brightness::dark ? Utils::lightTheme() : Utils::darkTheme()).colorScheme;
    const QColor want = place.role(shown);
    const QColor old = place.role(other);
    const std::string where =
        std::string(place.name) + " in " + (now == Brightness::dark ? "dark" : "light") + ": ";
    switch (place.shows) {
    case Shows::fill:
      EXPECT_GT(pixelsOf(picture, want), 0) << where << "no pixel of " << want.name().toStdString();
      EXPECT_EQ(pixelsOf(picture, old), 0) << where << "still " << old.name().toStdString();
      break;
    case Shows::ink: {
      const QRgb ink = strongestInk(picture);
      EXPECT_LT(distance(ink, want), distance(ink, old))
          << where << "drawn in " << QColor(ink).name().toStdString() << ", nearer "
          << old.name().toStdString() << " than " << want.name().toStdString();
      break;
    }
    case Shows::rightEdge:
    case Shows::corner: {
      // Read off the whole window, as it shows: a widget drawn alone lacks
      // the ground its parents paint under it.
      const QImage shot = window_->grab().toImage().convertToFormat(QImage::Format_RGB32);
      const QPoint at =
          w->mapTo(window_.get(),
                   place.shows == Shows::corner ? QPoint(1, 1) : QPoint(w->width() - 2, w->height() - 2));
      EXPECT_LE(distance(shot.pixel(at), want), 3)
          << where << "drawn in " << QColor(shot.pixel(at)).name().toStdString() << ", not "
          << want.name().toStdString();
      break;
    }
    }
  }
};

// The shown widget of this name.
QWidget *named(QWidget *window, const QString &name) {
  for (QWidget *w : window->findChildren<QWidget *>(name))
    if (w->isVisible() && !w->visibleRegion().isEmpty())
      return w;
  return nullptr;
}

// The shown widget whose tooltip (an icon button's name) starts with tip.
QWidget *tipped(QWidget *window, const QString &tip) {
  for (QWidget *w : window->findChildren<QWidget *>())
    if (w->toolTip().startsWith(tip) && w->isVisible() && !w->visibleRegion().isEmpty())
      return w;
  return nullptr;
}

QWidget *chatDivider(QWidget *window) {
  auto *screen = window->findChild<MessageScreen *>();
  auto *pair = screen ? screen->findChild<ResizablePair *>() : nullptr;
  return pair ? pair->divider() : nullptr;
}

QWidget *mailDivider(QWidget *window) {
  auto *screen = window->findChild<MailListScreen *>();
  for (ResizablePair *pair : screen ? screen->findChildren<ResizablePair *>() : QList<ResizablePair *>())
    if (pair->isVisible() && pair->firstShown() && pair->secondShown())
      return pair->divider();
  return nullptr;
}

QWidget *mailBody(QWidget *window) {
  return window->findChild<MailContentWidget *>();
}

QWidget *threadBarButton(QWidget *window) {
  for (QWidget *w : window->findChildren<QWidget *>())
    if (w->objectName().startsWith(QLatin1String("mail_detail_screen_read_")) && w->isVisible())
      return w;
  return nullptr;
}

QColor outline(const ColorScheme &c) {
  return c.outline;
}
QColor outlineVariant(const ColorScheme &c) {
  return c.outlineVariant;
}

const ThemedPlace kPlaces[] = {
    {"chat search button", TabType::messages, Shows::ink,
     [](QWidget *w) { return named(w, QStringLiteral("ChatSearchButton")); }, outlineVariant},
    {"chat composer's attach button", TabType::messages, Shows::ink,
     [](QWidget *w) { return tipped(w, QStringLiteral("Attach")); }, outlineVariant},
    {"chat list | conversation divider", TabType::messages, Shows::fill, chatDivider, outline},
    {"chat list's bar", TabType::messages, Shows::corner,
     [](QWidget *w) { return named(w, QStringLiteral("MessageScreenBar")); },
     [](const ColorScheme &c) { return c.surface; }},
    {"conversation header's line", TabType::messages, Shows::fill,
     [](QWidget *w) -> QWidget * {
       for (QWidget *line : w->findChildren<QWidget *>())
         if (line->height() == 1 && line->width() > 300 && line->isVisible() &&
             line->parentWidget()->inherits("zarizo::MessageListScreen"))
           return line;
       return nullptr;
     },
     outline},
    {"mail list | thread divider", TabType::mail, Shows::fill, mailDivider, outline},
    {"mail thread bar's read button", TabType::mail, Shows::ink, threadBarButton,
     [](const ColorScheme &c) { return c.onSurface; }},
    {"mail body", TabType::mail, Shows::corner, mailBody,
     [](const ColorScheme &c) {
       return MailContentWidget::backgroundColor(c.brightness == Brightness::dark);
     }},
    {"settings page's scroll strip", std::nullopt, Shows::rightEdge,
     [](QWidget *w) {
       QWidget *scroll = named(w, QStringLiteral("settingsPageScroll"));
       return scroll ? scroll->parentWidget() : nullptr;
     },
     [](const ColorScheme &c) { return c.surface; }},
};

TEST_F(ThemeFollowJourney, AnOpenTabFollowsTheThemeChosenInTheSettingsWindow) {
  const auto mailRows = [&] {
    return shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); });
  };
  // Each tab as it is opened and made ready, and the two choices made on it
  // (the second one back to a light theme, "System" following the desktop's
  // light preference).
  struct Step {
    TabType tab;
    std::function<void()> ready;
    QString backToLight;
  };
  const Step steps[] = {
      {TabType::messages,
       [&] { ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe(); },
       QStringLiteral("System")},
      {TabType::mail,
       [&] {
         ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
         click(mailRows().front());
         ASSERT_TRUE(waitFor([&] { return seen(mailBody(window_.get())); })) << describe();
       },
       QStringLiteral("Light")},
      {TabType::home, [] {}, QStringLiteral("Light")},
      {TabType::task, [] {}, QStringLiteral("Light")},
      {TabType::calendar, [] {}, QStringLiteral("Light")},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(TabTypeX::name(step.tab).toStdString());
    openTab(step.tab);
    step.ready();
    settle(500);
    const QString name = TabTypeX::name(step.tab);
    screenshot(name + QStringLiteral("-theme-light"));
    for (const auto &[label, brightness] : {std::pair{QStringLiteral("Dark"), Brightness::dark},
                                            std::pair{step.backToLight, Brightness::light}}) {
      chooseTheme(label);
      ASSERT_EQ(ThemeContext::brightness(), brightness);
      if (step.tab == TabType::messages) {
        screenshot(QStringLiteral("settings-theme-") + label.toLower());
        for (const ThemedPlace &place : kPlaces)
          if (!place.tab)
            expectDrawnIn(place, brightness);
      }
      closeSettings();
      screenshot(name + QStringLiteral("-theme-") + label.toLower() + QStringLiteral("-after"));
      for (const ThemedPlace &place : kPlaces)
        if (place.tab == step.tab)
          expectDrawnIn(place, brightness);
    }
  }
}

// The settings window's list of pages, switched to a theme while it shows,
// looks as it does opened afresh in that theme: the list's ground in the
// theme's outline colour and the 1-pixel line under its title in the scrim
// colour.
TEST_F(ThemeFollowJourney, TheSettingsListLooksTheSameSwitchedLiveAsOpenedAfresh) {
  // The list as it shows on the General page, the pointer over the page
  // (no row hovered).
  const auto listPicture = [&]() -> QImage {
    auto *screen = window_->findChild<PreferenceScreen *>();
    if (!screen)
      return {};
    QWidget *list = screen->layout()->masterPane();
    hover(screen->layout()->detailsArea());
    settle(300);
    return window_->grab()
        .toImage()
        .convertToFormat(QImage::Format_RGB32)
        .copy(QRect(list->mapTo(window_.get(), QPoint(0, 0)), list->size()));
  };
  const auto reopen = [&] {
    key(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) != nullptr; })) << describe();
    settle(300);
    click(byName(QStringLiteral("general")));
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("general_theme")) != nullptr; })) << describe();
  };
  for (const auto &[label, brightness] : {std::pair{QStringLiteral("Dark"), Brightness::dark},
                                          std::pair{QStringLiteral("Light"), Brightness::light}}) {
    SCOPED_TRACE(label.toStdString());
    chooseTheme(label);
    ASSERT_EQ(ThemeContext::brightness(), brightness);
    const QImage live = listPicture();
    ASSERT_FALSE(live.isNull()) << describe();
    screenshot(QStringLiteral("settings-list-") + label.toLower() + QStringLiteral("-live"));
    closeSettings();
    reopen();
    const QImage fresh = listPicture();
    ASSERT_FALSE(fresh.isNull()) << describe();
    screenshot(QStringLiteral("settings-list-") + label.toLower() + QStringLiteral("-fresh"));

    const ColorScheme &c =
        (brightness == Brightness::dark ? Utils::darkTheme() : Utils::lightTheme()).colorScheme;
    // Below the title bar's line, by the list's right edge (clear of the
    // rows' text and of the legal links), and the line itself.
    for (const auto &[what, picture] :
         {std::pair{"switched live", &live}, std::pair{"opened afresh", &fresh}}) {
      const int right = picture->width() - 3;
      EXPECT_LE(distance(picture->pixel(right, picture->height() / 2), c.outline), 3)
          << what << ": the list's ground is "
          << QColor(picture->pixel(right, picture->height() / 2)).name().toStdString() << ", not "
          << c.outline.name().toStdString();
      EXPECT_GT(pixelsOf(picture->copy(0, 40, picture->width(), 16), c.scrim), picture->width() / 2)
          << what << ": no line in " << c.scrim.name().toStdString() << " under the title";
    }
    ASSERT_EQ(live.size(), fresh.size());
    int differing = 0;
    for (int y = 0; y < live.height(); ++y)
      for (int x = 0; x < live.width(); ++x)
        if (distance(live.pixel(x, y), QColor(fresh.pixel(x, y))) > 6)
          ++differing;
    EXPECT_EQ(differing, 0) << "pixels of the list that differ between the live switch and a fresh window";
    closeSettings();
  }
}

// The compose window and the event popup stay open while the desktop's
// preference moves a "System" theme: the settings window closes every popup
// as it opens.
TEST_F(ThemeFollowJourney, UnderTheSystemThemeTheComposeWindowAndTheEventPopupFollowTheDesktop) {
  chooseTheme(QStringLiteral("Dark"));
  closeSettings();
  chooseTheme(QStringLiteral("System"));
  closeSettings();
  ASSERT_FALSE(ThemeContext::isDarkMode());
  const auto desktopTurns = [&](Brightness brightness) {
    // What the desktop's colour-scheme notice does.
    ThemeContext::setPlatformBrightnessOverride(brightness);
    settle(500);
    ASSERT_EQ(ThemeContext::brightness(), brightness);
  };
  const auto check = [&](const char *name, QWidget *w, Role role, Brightness now) {
    ThemedPlace place{name, std::nullopt, Shows::ink, [w](QWidget *) { return w; }, role};
    expectDrawnIn(place, now);
  };

  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("mailMainButton")) != nullptr; })) << describe();
  click(byName(QStringLiteral("mailMainButton")));
  QWidget *attach = nullptr;
  ASSERT_TRUE(waitFor([&] { return (attach = byName(QStringLiteral("attach"))) != nullptr; })) << describe();
  settle(500);
  screenshot(QStringLiteral("compose-theme-light"));
  for (Brightness b : {Brightness::dark, Brightness::light}) {
    desktopTurns(b);
    screenshot(QStringLiteral("compose-theme-") + (b == Brightness::dark ? "dark" : "light") +
               QStringLiteral("-after"));
    check("compose window's attach button", attach, outlineVariant, b);
  }
  key(Qt::Key_Escape);
  settle(300);

  // A sample event's tile opens its popup.
  openTab(TabType::calendar);
  CalendarScreen *screen = nullptr;
  ASSERT_TRUE(waitFor(
      [&] { return (screen = window_->findChild<CalendarScreen *>()) && screen->source().count() > 0; },
      8000))
      << describe();
  settle(300);
  const auto tileOf = [&](const QString &title) -> std::optional<QPoint> {
    CalendarPage &page = *screen->calendar().pager().page(0);
    const PageFrame f = page.frame();
    QWidget *calendar = &screen->calendar();
    for (ItemPlacement *v : page.itemLayout().views())
      if (v->rect && v->appointment && v->appointment->subject == title) {
        const QRectF r = v->rect->translated(f.rulerWidth, f.slotsTop() - f.scrollOffset);
        return calendar->mapTo(window_.get(), (r.center() * calendarZoom()).toPoint());
      }
    return std::nullopt;
  };
  ASSERT_TRUE(waitFor([&] { return tileOf(QStringLiteral("Design review")).has_value(); })) << describe();
  click(*tileOf(QStringLiteral("Design review")));
  CalenderSimpleCreateWidget *popup = nullptr;
  ASSERT_TRUE(waitFor([&] {
    const QList<CalenderSimpleCreateWidget *> open = shown<CalenderSimpleCreateWidget>();
    return (popup = open.isEmpty() ? nullptr : open.back()) != nullptr;
  })) << describe();
  settle(500);
  screenshot(QStringLiteral("event-popup-theme-light"));
  for (Brightness b : {Brightness::dark, Brightness::light}) {
    desktopTurns(b);
    screenshot(QStringLiteral("event-popup-theme-") + (b == Brightness::dark ? "dark" : "light") +
               QStringLiteral("-after"));
    check("event popup's cancel button", popup->findChild<QWidget *>(QStringLiteral("cancel")),
          outlineVariant, b);
  }
  key(Qt::Key_Escape);
  settle(300);
}

} // namespace
} // namespace zarizo::test
