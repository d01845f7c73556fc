// Review pictures of the time-saved page (last 7 days and total, light and
// dark), the button mid-animation, the congratulation popup with its
// confetti and a captured card, on the signed-out samples. Runs only when
// ZARIZO_SCREENSHOT_DIR names the folder to write into (xvfb-run).
#include "../application/time_saved_world.h"

#include "config/theme/theme_context.h"
#include "features/time_saved/presentation/time_saved_button.h"
#include "features/time_saved/presentation/time_saved_screen.h"
#include "features/time_saved/presentation/your_saving_widget.h"

#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>

namespace zarizo::test {
namespace {

class TimeSavedScreenshots : public TimeSavedWorld {
protected:
  void SetUp() override {
    dir_ = qEnvironmentVariable("ZARIZO_SCREENSHOT_DIR");
    if (dir_.isEmpty())
      GTEST_SKIP() << "set ZARIZO_SCREENSHOT_DIR to take the pictures";
    TimeSavedWorld::SetUp();
    signedIn_ = false;
    ThemeContext::install();
    QDir().mkpath(dir_);
  }
  void TearDown() override {
    if (dir_.isEmpty())
      return;
    ThemeContext::setPlatformBrightnessOverride(std::nullopt);
    TimeSavedWorld::TearDown();
  }
  void shoot(QWidget &w, const QString &name) {
    settle(10);
    EXPECT_TRUE(w.grab().save(dir_ + QStringLiteral("/time_saved_") + name + QStringLiteral(".png")));
  }
  QString dir_;
};

TEST_F(TimeSavedScreenshots, PagesButtonPopupAndCard) {
  for (const bool dark : {false, true}) {
    ThemeContext::setPlatformBrightnessOverride(dark ? Brightness::dark : Brightness::light);
    for (const TimeSavedViewType period : {TimeSavedViewType::last7days, TimeSavedViewType::total}) {
      timeSavedViewTypeNotifier().setValue(period);
      TimeSavedScreen page;
      page.resize(568, 1080);
      page.show();
      const QString name = QStringLiteral("page_") + TimeSavedViewTypeX::name(period) +
                           (dark ? QStringLiteral("_dark") : QStringLiteral("_light"));
      shoot(page, name);
      page.findChild<QScrollArea *>()->verticalScrollBar()->setValue(700);
      shoot(page, name + QStringLiteral("_lower"));
    }
    timeSavedViewTypeNotifier().setValue(TimeSavedViewType::last7days);
    TotalSavingPopup popup;
    popup.resize(380, 520);
    popup.show();
    settle(5);
    clock_->advance(16 * 12);
    shoot(popup, dark ? QStringLiteral("popup_dark") : QStringLiteral("popup_light"));
  }
  ThemeContext::setPlatformBrightnessOverride(Brightness::light);
  QWidget bar;
  bar.resize(200, 44);
  auto *button = new TimeSavedButton(&bar);
  button->move(40, 0);
  bar.show();
  settle(3);
  auto transition = container_->read(appTransitionAnimationControllerProvider);
  transition->triggerAnimation(calendar(), task());
  settle(3);
  clock_->advance(600);
  shoot(bar, QStringLiteral("button_mid_animation"));

  QWidget holder;
  auto *card = new YourSavingWidget(true, &holder);
  holder.resize(536, 600);
  card->resize(536, 600);
  holder.show();
  settle(5);
  const auto png = card->captureImage(card->card()->width());
  ASSERT_TRUE(png.has_value());
  QFile out(dir_ + QStringLiteral("/time_saved_card_capture.png"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(*png);
}

} // namespace
} // namespace zarizo::test
