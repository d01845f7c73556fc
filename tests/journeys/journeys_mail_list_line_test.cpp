// Signed in with a Gmail account under the dark theme, the mail list's
// header bar and the line under it are drawn in the theme's colours from the
// list's first showing, and again after the theme changes.
#include "signed_in_world.h"

#include "components/controls/master_detail/list_detail_layout.h"

namespace zarizo::test {
namespace {

class MailListLineJourney : public SignedInJourney {
protected:
  // The colour of the line under the list's header bar, as the window shows
  // it: the bar is 47 high, the line under it 1.
  QString lineColour() {
    auto *list = window_->findChild<MailListScreen *>();
    if (!list || !list->isVisible())
      return {};
    QWidget *master = list->layout()->masterPane();
    const QImage shot = window_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return QColor(shot.pixel(master->mapTo(window_.get(), QPoint(master->width() / 2, 47)))).name();
  }
};

TEST_F(MailListLineJourney, TheLineUnderTheMailListsHeaderFollowsTheThemeFromItsFirstShowing) {
  ThemeContext::setPlatformBrightnessOverride(Brightness::dark);
  drainEvents();
  signInAndConnect({QStringLiteral("connect_gmail")});
  if (HasFatalFailure())
    return;
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor(
      [&] {
        auto *list = window_->findChild<MailListScreen *>();
        return list && list->isVisible() && !list->rows().isEmpty();
      },
      10000))
      << describe();
  settle(300);
  screenshot(QStringLiteral("mail-list-line-dark-first"));
  EXPECT_EQ(lineColour(), ThemeContext::scrim().name()) << "first showing, dark";
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    ThemeContext::setPlatformBrightnessOverride(brightness);
    settle(300);
    EXPECT_EQ(lineColour(), ThemeContext::scrim().name())
        << (brightness == Brightness::dark ? "dark again" : "light");
  }
  screenshot(QStringLiteral("mail-list-line-dark-again"));
}

} // namespace
} // namespace zarizo::test
