// The settings window of a new user, signed out, in a real window: the
// page links' key tips and the rows that need sign-in.
#include "journey_world.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/anchored_tooltip/anchored_tooltip.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "features/common/popups/popup_menu.h"
#include "shell/settings/preference_screen.h"

namespace zarizo::test {
namespace {

class SettingsSignedOutJourney : public Journey {
protected:
  // The text of the key tip on screen, in window coordinates.
  std::optional<QRect> shownTip() const {
    for (AnchoredTooltip *tip : window_->findChildren<AnchoredTooltip *>()) {
      QWidget *bubble = tip->bubble();
      if (!bubble || !bubble->isVisible() || tip->opacity() <= 0)
        continue;
      if (auto *text = bubble->findChild<QLabel *>())
        return QRect(text->mapTo(window_.get(), QPoint()), text->size());
    }
    return std::nullopt;
  }
  QRect onWindow(const QWidget *w) const { return QRect(w->mapTo(window_.get(), QPoint()), w->size()); }
  void openSettings() {
    key(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) != nullptr; })) << describe();
    settle(300);
  }
};

// Hovering a page link shows its keys under the pointer, over nothing of
// the page beside the list and not over the link's own title.
TEST_F(SettingsSignedOutJourney, ThePageLinksKeyTipsCoverNoLabel) {
  openTab(TabType::mail);
  ASSERT_NO_FATAL_FAILURE(openSettings());
  auto *settings = window_->findChild<PreferenceScreen *>();
  ASSERT_NE(settings, nullptr);
  // The page links, named by their pages.
  const QStringList pages = {QStringLiteral("general"),      QStringLiteral("integration"),
                             QStringLiteral("notification"), QStringLiteral("home"),
                             QStringLiteral("mail"),         QStringLiteral("chat"),
                             QStringLiteral("calendar")};
  const auto pageLinks = [&] {
    return shown<QWidget>([&](QWidget *w) {
      return pages.contains(w->objectName()) && qobject_cast<ZarizoButton *>(w) && settings->isAncestorOf(w);
    });
  };
  QWidget *home = nullptr;
  for (QWidget *link : pageLinks())
    if (link->objectName() == QLatin1String("home"))
      home = link;
  ASSERT_NE(home, nullptr) << describe();
  click(home);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("Drag action")); })) << describe();
  settle(300);
  // The links are made anew on a page change.
  const QList<QWidget *> links = pageLinks();
  ASSERT_GE(links.size(), 4) << describe();
  int tips = 0;
  for (QWidget *link : links) {
    SCOPED_TRACE(link->objectName().toStdString());
    // Away first, so that each link's tip is shown afresh.
    QTest::mouseMove(handle(), QPoint(5, 700));
    settle(500);
    // Over the link's text, and over its right end.
    for (const QPoint at :
         {onWindow(link).center() - QPoint(40, 0), onWindow(link).center() + QPoint(70, 0)}) {
      pointer_ = at;
      QTest::mouseMove(handle(), at);
      if (!waitFor([&] { return shownTip().has_value(); }, 2000))
        continue;
      ++tips;
      const QRect tip = *shownTip();
      // The page's texts (the links' own titles are looked at below).
      const auto inALink = [&](const QWidget *l) {
        return std::any_of(links.begin(), links.end(), [l](const QWidget *k) { return k->isAncestorOf(l); });
      };
      for (QLabel *label : shown<QLabel>([&](QLabel *l) {
             return settings->isAncestorOf(l) && !l->text().trimmed().isEmpty() && !inALink(l);
           })) {
        EXPECT_FALSE(tip.intersects(onWindow(label)))
            << "the tip covers \"" << label->text().toStdString() << "\"";
      }
      for (QLabel *own : link->findChildren<QLabel *>()) {
        if (own->isVisible() && !own->text().isEmpty()) {
          EXPECT_FALSE(tip.intersects(onWindow(own))) << "the tip covers the link's title";
        }
      }
      EXPECT_LE(tip.right(), onWindow(link).right()) << "the tip reaches past the list";
    }
  }
  EXPECT_GT(tips, 0) << "no key tip showed";
  screenshot(QStringLiteral("settings-key-tip"));
}

// Signed out, the rows that need sign-in take no click: a real click on a
// drop-down or a switch of the Home page changes and opens nothing.
TEST_F(SettingsSignedOutJourney, TheRowsThatNeedSignInTakeNoClick) {
  openTab(TabType::home);
  ASSERT_NO_FATAL_FAILURE(openSettings());
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("Drag action")); })) << describe();
  const QList<QWidget *> notes = shown<QWidget>([](QWidget *w) {
    return w->objectName() == QLatin1String("signedInOnlyNote") || !SettingsUi::noteOf(w).isEmpty();
  });
  ASSERT_FALSE(notes.isEmpty()) << describe();
  QWidget *drag = byName(QStringLiteral("home_pref_drag_action"));
  ASSERT_NE(drag, nullptr) << describe();
  const QString before = shownText(drag);
  click(drag);
  settle(300);
  EXPECT_EQ(window_->findChild<ContextMenu *>(), nullptr) << "a list opened";
  EXPECT_EQ(shownText(drag), before);
  auto *sound = byName<QAbstractButton>(QStringLiteral("home_pref_task_completion_sound"));
  ASSERT_NE(sound, nullptr) << describe();
  const bool on = sound->isChecked();
  click(sound);
  settle(300);
  EXPECT_EQ(sound->isChecked(), on);
  screenshot(QStringLiteral("settings-signed-out-home"));
}

// The settings window is modal: Tab and Shift+Tab go round its own controls
// and never reach the title bar or the side bar dimmed behind it (where
// Space would then press them).
TEST_F(SettingsSignedOutJourney, TabGoesRoundTheSettingsOnly) {
  openSettings();
  QWidget *close = byName(QStringLiteral("preferenceClose"));
  ASSERT_NE(close, nullptr);
  const OverlayRoute *settings = OverlayRoute::of(close);
  ASSERT_NE(settings, nullptr);
  for (const Qt::KeyboardModifiers mods :
       {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
    QSet<QWidget *> seen;
    for (int i = 0; i < 30; ++i) {
      key(Qt::Key_Tab, mods);
      QWidget *at = focused();
      ASSERT_TRUE(settings->isAncestorOf(at))
          << (mods ? "Shift+" : "") << "Tab " << i + 1 << " left the settings for "
          << at->metaObject()->className() << " \"" << at->objectName().toStdString() << "\" "
          << at->accessibleName().toStdString();
      seen.insert(at);
    }
    // The page list and the page itself at least.
    EXPECT_GE(seen.size(), 2) << "Tab did not move round the settings";
  }
  EXPECT_NE(byName(QStringLiteral("preferenceClose")), nullptr);
}

// After a click on a page row, Tab goes on from that row, as a person reads
// the window: the next row, down the list, then the page's controls, and
// only then Close and the legal links.
TEST_F(SettingsSignedOutJourney, TabGoesOnFromTheClickedRow) {
  openTab(TabType::home);
  ASSERT_NO_FATAL_FAILURE(openSettings());
  auto *settings = window_->findChild<PreferenceScreen *>();
  ASSERT_NE(settings, nullptr);
  for (const char *name : {"general", "home"}) {
    SCOPED_TRACE(name);
    // The page links are made anew on every page change.
    const QList<QWidget *> rows = shown<QWidget>([&](QWidget *w) {
      return w->objectName() == QLatin1String(name) && qobject_cast<ZarizoButton *>(w) &&
             settings->isAncestorOf(w);
    });
    ASSERT_EQ(rows.size(), 1) << describe();
    QWidget *row = rows.front();
    const int rowTop = onWindow(row).top();
    click(row);
    settle(300);
    screenshot(QStringLiteral("settings-tab-after-click-") + QLatin1String(name));
    key(Qt::Key_Tab);
    QWidget *at = focused();
    ASSERT_NE(at, nullptr);
    EXPECT_TRUE(at->property("zarizoPreferenceEntry").toBool())
        << "Tab after the click went to " << at->metaObject()->className() << " \""
        << at->objectName().toStdString() << "\"";
    EXPECT_GT(onWindow(at).top(), rowTop) << at->objectName().toStdString();
  }
}

} // namespace
} // namespace zarizo::test
