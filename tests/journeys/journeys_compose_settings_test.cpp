// The settings window opened with Ctrl+comma while a reply is being written
// lies over the compose panel and the drafts' banner and dims them; once it
// closes, the panel is back as it was, with what was written in it.
#include "journey_world.h"

#include "features/common/utils/popup_dialog.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "shell/settings/preference_screen.h"

#include <QApplication>

namespace zarizo::test {
namespace {

class ComposeSettingsJourney : public Journey {
protected:
  MailEditScreen *compose() const {
    MailEditScreen *c = window_->findChild<MailEditScreen *>();
    return c && c->isOpen() && seen(c) ? c : nullptr;
  }
  PopupDialog *settingsDialog() const {
    for (PopupDialog *d : window_->findChildren<PopupDialog *>())
      if (!d->isClosed() && d->isVisible() && d->findChild<PreferenceScreen *>())
        return d;
    return nullptr;
  }
  // The widget a click at `at` (window coordinates) lands on.
  QWidget *hitAt(QPoint at) const { return QApplication::widgetAt(window_->mapToGlobal(at)); }
  static bool within(const QWidget *outer, const QWidget *w) {
    return w && (w == outer || outer->isAncestorOf(w));
  }
  QRect inWindow(const QWidget *w) const { return QRect(w->mapTo(window_.get(), QPoint()), w->size()); }
};

TEST_F(ComposeSettingsJourney, CtrlCommaWhileReplyingOpensTheSettingsAboveThePanelAndTheDraftStays) {
  openTab(TabType::mail);
  QList<QWidget *> rows;
  ASSERT_TRUE(waitFor([&] {
    rows = shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); });
    return rows.size() >= 3;
  })) << describe();
  click(rows.front());
  QWidget *reply = nullptr;
  ASSERT_TRUE(waitFor([&] {
    return (reply = byName(QStringLiteral("mail_detail_screen_Reply"))) != nullptr;
  })) << describe();
  click(reply);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  settle(800);
  QWidget *panel = byName(QStringLiteral("composePanel"));
  ASSERT_TRUE(seen(panel)) << describe();
  const QString subject = compose()->subject();
  const QRect panelRect = inWindow(panel);

  key(Qt::Key_Comma, Qt::ControlModifier);
  PopupDialog *dialog = nullptr;
  ASSERT_TRUE(waitFor([&] { return (dialog = settingsDialog()) != nullptr; })) << describe();
  settle(400);
  screenshot(QStringLiteral("compose-settings-above"));
  auto *prefs = dialog->findChild<PreferenceScreen *>();
  const QRect overlap = inWindow(prefs).intersected(panelRect);
  ASSERT_FALSE(overlap.isEmpty()) << "the settings window and the panel overlap at this size";
  // Where the settings overlap the panel, a click reaches the settings.
  for (const QPoint at :
       {overlap.center(), overlap.topLeft() + QPoint(8, 8), overlap.bottomRight() - QPoint(8, 8)})
    EXPECT_TRUE(within(prefs, hitAt(at))) << "at " << at.x() << "," << at.y() << ": "
                                          << (hitAt(at) ? hitAt(at)->metaObject()->className() : "none");
  // The rest of the panel, and the drafts' banner, lie under the barrier.
  const QPoint uncovered = panelRect.bottomRight() - QPoint(10, 10);
  ASSERT_FALSE(inWindow(prefs).contains(uncovered));
  EXPECT_TRUE(within(dialog, hitAt(uncovered)))
      << (hitAt(uncovered) ? hitAt(uncovered)->metaObject()->className() : "none");
  for (QWidget *banner :
       shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("draftOpen"); }))
    EXPECT_TRUE(within(dialog, hitAt(inWindow(banner).center()))) << describe();

  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return settingsDialog() == nullptr && !isPreferenceScreenOpen(); }))
      << describe();
  settle(400);
  ASSERT_NE(compose(), nullptr) << "the reply stays open under the settings" << describe();
  EXPECT_EQ(compose()->subject(), subject);
  EXPECT_EQ(inWindow(panel), panelRect);
  EXPECT_TRUE(within(panel, hitAt(overlap.center()))) << describe();
  screenshot(QStringLiteral("compose-settings-closed"));
}

} // namespace
} // namespace zarizo::test
