// The time-saved page, button, popup and share card, offscreen.
#include "../application/time_saved_world.h"

#include "components/chart/trend_chart.h"
#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "config/theme/theme_context.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/utils/format_utils.h"
#include "features/common/utils/popup_dialog.h"
#include "features/time_saved/presentation/confetti_painter.h"
#include "features/time_saved/presentation/time_saved_button.h"
#include "features/time_saved/presentation/time_saved_reactions.h"
#include "features/time_saved/presentation/time_saved_screen.h"
#include "features/time_saved/presentation/your_saving_widget.h"
#include "support/event_wait.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace zarizo::test {
namespace {

// The text is rebuilt as one leading sign and at most four digits, and other characters drop out.
// In these cases a changed text puts the caret at its end, as "50" with the caret at 0 becomes
// "$50" with the caret at 3. An unchanged text keeps its caret, except that it may not stand
// before the sign: "$0" at 0 moves to 1.
TEST(DollarSignProtector, KeepsOneSignAndFourDigits) {
  struct Case {
    const char *typed;
    int caret;
    const char *text;
    int expectedCaret;
  } cases[] = {
      {"$12345", 6, "$1234", 5}, {"50", 0, "$50", 3},  {"$5a0", 3, "$50", 3},
      {"$", 1, "$", 1},          {"5$0", 2, "$50", 3}, {"$0", 0, "$0", 1},
  };
  for (const Case &c : cases) {
    const auto [text, caret] = dollarSignProtect(QString::fromLatin1(c.typed), c.caret);
    EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.typed;
    EXPECT_EQ(caret, c.expectedCaret) << c.typed;
  }
}

// Builds n consecutive days from 1 December 2025, each with one task-to-task pair. The count stays
// 0, so no time is charged for switching and the money of a bucket comes from lowFocusSeconds
// alone.
TimeSavedBuckets buckets(int n, double lowFocusSeconds = 0) {
  TimeSavedBuckets out;
  for (int i = 0; i < n; ++i) {
    TimeSavedBucket b;
    b.start = QDate(2025, 12, 1).addDays(i).startOfDay();
    UserActionSwitchCountEntity e;
    e.count = 0;
    e.prevAction.type = UserActionType::task;
    e.nextAction.type = UserActionType::task;
    e.totalLowFocusDuration = lowFocusSeconds;
    b.list = {e};
    out.push_back(b);
  }
  return out;
}

// Short trends are padded with one empty bar on each side: 1 bucket gives 3 bars and 3 give 5,
// with the first label on index 1. Four buckets need no padding. Judged by the first two labels,
// they thin out as bars grow in number: each bar at 4, each second at 14, each third at 30.
TEST(SavingsTrend, FillersLabelsAndAxis) {
  const QDate today(2025, 12, 31);
  struct Case {
    int buckets;
    std::size_t bars;
    int firstLabelled, secondLabelled;
  } cases[] = {{1, 3, 1, -1}, {3, 5, 1, 2}, {4, 4, 0, 1}, {14, 14, 0, 2}, {30, 30, 0, 3}};
  for (const Case &c : cases) {
    const TrendData d = trendData(buckets(c.buckets), 50, TimeSavedViewType::last28days, today, today);
    ASSERT_EQ(d.values.size(), c.bars) << c.buckets;
    std::vector<int> labelled;
    for (int i = 0; i < int(d.labels.size()); ++i)
      if (!d.labels[std::size_t(i)].isEmpty())
        labelled.push_back(i);
    ASSERT_FALSE(labelled.empty());
    EXPECT_EQ(labelled[0], c.firstLabelled) << c.buckets;
    if (c.secondLabelled >= 0) {
      EXPECT_EQ(labelled[1], c.secondLabelled) << c.buckets;
    }
    EXPECT_EQ(d.maxY, 15) << "an empty trend still reads 5, 10, 15";
  }
  // A bucket worth $40 tops the axis at 45; $10 at 15. 40 $ at 50 $/h: 0.8 h,
  // that is 19,200 s of low focus at 15 %.
  EXPECT_EQ(trendData(buckets(4, 19'200), 50, TimeSavedViewType::last7days, today, today).maxY, 45);
  // 4,800 s at 15 % are 720 s or 0.2 h, which is $10 at 50; the axis ends one step of 5 above
  // that.
  EXPECT_EQ(trendData(buckets(4, 4'800), 50, TimeSavedViewType::last7days, today, today).maxY, 15);
  const TrendChartSpec spec =
      trendSpec(trendData(buckets(1), 50, TimeSavedViewType::last7days, today, today), 24);
  ASSERT_EQ(spec.barGroups.size(), 3u);
  // Index 0 is padding and stays at height 0. Index 1 is the real bucket, which is given 0.01
  // although it is worth nothing, so the two remain distinguishable.
  EXPECT_EQ(spec.barGroups[0].barRods[0].toY, 0);
  EXPECT_EQ(spec.barGroups[1].barRods[0].toY, 0.01);
}

TEST(SavingsSummary, MoneyAndProjection) {
  ThemeContext::install();
  // The arguments are days, switches, hours and wage. Ten hours at 50 make $500; over 100 days
  // that projects to 500 / 100 × 365 = 1,825 a year, shown as $1.8K.
  const QString text = summaryHtml(100, 1200, 10, 50);
  EXPECT_TRUE(text.contains(QStringLiteral("$500"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("$1.8K"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("1.2K app switches"))) << text.toStdString();
  EXPECT_TRUE(summaryHtml(0, 0, 0, 50).contains(QStringLiteral("1 days")));
  // The explanation quotes the figures the computation uses.
  const QStringList calc = calculationTexts();
  EXPECT_TRUE(calc[0].contains(QStringLiteral("5 seconds")));
  EXPECT_TRUE(calc[1].contains(QStringLiteral("15 %")));
  EXPECT_TRUE(calc[1].contains(QStringLiteral("9.5 minutes")));
  EXPECT_FALSE(calc.join(QLatin1Char(' ')).contains(QStringLiteral("9 seconds")));
}

TEST(ShareCard, FiguresAndTexts) {
  UserActionSwitchCountEntity e;
  e.count = 12;
  e.totalLowFocusDuration = 3600;
  const QDateTime now(QDate(2025, 12, 10), QTime(12, 0));
  // Without a user there is no sign-up date to count from, and the card uses 366 days instead.
  const SavingFigures signedOut = savingFigures(TimeSavedViewType::total, {e}, 50, std::nullopt, now);
  EXPECT_EQ(signedOut.daysOfUse, 366);
  EXPECT_TRUE(totalShareText(signedOut).contains(QStringLiteral("Only 366 days")));
  UserEntity user;
  user.id = QStringLiteral("u1");
  user.createdAt = now.addDays(-1);
  const SavingFigures one = savingFigures(TimeSavedViewType::total, {e}, 50, user, now);
  EXPECT_EQ(one.daysOfUse, 1);
  EXPECT_TRUE(totalShareText(one).startsWith(QStringLiteral("🙌 Only 1 day with Zarizo")))
      << totalShareText(one).toStdString();
  EXPECT_FALSE(totalShareText(one).contains(QStringLiteral("days")));
  // Hours and money are rounded separately. The pair is worth 0.1667 h, shown as 0.2, and $8.33,
  // shown as 8.3; multiplying the rounded hours would give $10.
  EXPECT_EQ(pageShareText(savingFigures(TimeSavedViewType::last7days, {e}, 50, user, now)),
            QStringLiteral("Zarizo helped you save 0.2 hours and $8.3 in the last 7 days"));

  // At least one picture is shown, even for 0.5, and at most twelve. The ellipsis is already on at
  // 11, where eleven pictures are still drawn, and off at 9.
  struct Count {
    double value;
    const char *text;
    int shown;
    bool ellipsis;
  } counts[] = {{0.5, "0.5", 1, false},
                {1, "1", 1, false},
                {11, "11", 11, true},
                {25, "25", 12, true},
                {9, "9", 9, false}};
  for (const Count &c : counts) {
    EXPECT_EQ(formatDisplayValue(c.value), QString::fromLatin1(c.text));
    EXPECT_EQ(stackedImages(c.value).shown, c.shown) << c.value;
    EXPECT_EQ(stackedImages(c.value).ellipsis, c.ellipsis) << c.value;
  }
  // Below one a decimal is kept, so 0.46 reads 0.5; 2.5 goes up to 3, and 124.9 / 5 = 24.98
  // becomes 25.
  EXPECT_EQ(roundDisplay(0.46), 0.5);
  EXPECT_EQ(roundDisplay(2.5), 3);
  EXPECT_EQ(roundDisplay(124.9 / 5), 25);
}

TEST(TimeSavedButtonMoney, ShortAmountsAndFrames) {
  EXPECT_EQ(timeSavedMoneyText(24.7, 50), QStringLiteral("1.2K"));
  EXPECT_EQ(timeSavedMoneyText(0, 0), QStringLiteral("0"));
  // The picture starts one full slide away with the text opaque, replaces the text entirely at the
  // halfway point, and has faded out at the end, when the text is back in its place.
  const TransitionFrame start = transitionFrameAt(0), middle = transitionFrameAt(0.5),
                        end = transitionFrameAt(1);
  EXPECT_DOUBLE_EQ(start.textOpacity, 1);
  EXPECT_DOUBLE_EQ(start.imageSlide, -1);
  EXPECT_DOUBLE_EQ(middle.textOpacity, 0);
  EXPECT_DOUBLE_EQ(middle.imageOpacity, 1);
  EXPECT_NEAR(middle.textSlide, 0, 1e-6);
  EXPECT_DOUBLE_EQ(end.textSlide, 0);
  EXPECT_DOUBLE_EQ(end.imageOpacity, 0);
}

TEST(Confetti, OneBurstFadesAfterItsTicks) {
  ConfettiPainter p;
  ConfettiOptions o;
  p.fire(o, QSizeF(380, 500));
  ASSERT_EQ(p.pieces().size(), 300u);
  // The first piece starts at 85 % of the width and 30 % of the height, here (323, 150).
  EXPECT_EQ(p.pieces()[0].at, QPointF(380 * 0.85, 500 * 0.3));
  int steps = 0;
  while (p.step())
    ++steps;
  // step() returns false on the call that ends the burst and that call is not counted, so 299
  // means the burst lasts 300 steps.
  EXPECT_EQ(steps, 299);
}

// The row is centred on x = 88, as the numbers show: three pictures span 48 + 2 × 12 = 72, so they
// run from 52 with the last at 76. Twelve span 180 and therefore start at -2, slightly left of
// zero.
TEST(StackedImages, FortyEightPixelPicturesTwelveApart) {
  struct Case {
    double count;
    int shown;
    bool ellipsis;
    double firstLeft, lastLeft;
  } cases[] = {
      {0.5, 1, false, 64, 64}, {3, 3, false, 52, 76}, {11, 11, true, 4, 124}, {25, 12, true, -2, 130}};
  for (const Case &c : cases) {
    const StackedImages st = stackedImages(c.count);
    EXPECT_EQ(st.shown, c.shown) << c.count;
    EXPECT_EQ(st.ellipsis, c.ellipsis) << c.count;
    EXPECT_EQ(stackedImageRect(st.shown, 0), QRectF(c.firstLeft, 0, 48, 48)) << c.count;
    EXPECT_EQ(stackedImageRect(st.shown, st.shown - 1), QRectF(c.lastLeft, 0, 48, 48)) << c.count;
  }
}

// Adds the theme and replaces the card's outside services with recorders, so a share opens no
// browser and touches no clipboard; a test reads launched_, clipboard_ and toasts_ instead. The
// services are shared and outlast a test, which is why a copy is kept and put back.
class TimeSavedScreens : public TimeSavedWorld {
protected:
  void SetUp() override {
    TimeSavedWorld::SetUp();
    ThemeContext::install();
    signedIn_ = false; // the sample figures
    YourSavingWidget::Services &s = YourSavingWidget::services();
    saved_ = s;
    s.launch = [this](const QString &url) {
      launched_.push_back(url);
      return true;
    };
    s.writeClipboard = [this](const QByteArray &png) { clipboard_ = png; };
    s.toast = [this](const QString &m) { toasts_.push_back(m); };
    s.clipboardPauseMs = 0;
  }
  void TearDown() override {
    // The recorders capture this fixture, so they are removed before it is destroyed.
    YourSavingWidget::services() = saved_;
    TimeSavedWorld::TearDown();
  }
  YourSavingWidget::Services saved_;
  std::vector<QString> launched_;
  std::vector<QString> toasts_;
  QByteArray clipboard_;
};

// Leads the wage through its limits: committing $5 gives 10, the lowest wage, and Left stays there
// while still counting as handled. 9,999 is the highest. The slider ends at 250, but the wage
// behind it may be larger, as 300 shows.
TEST_F(TimeSavedScreens, WageFieldSliderArrowsAndEscape) {
  int closed = 0;
  TimeSavedScreen page([&] { ++closed; });
  page.resize(568, 1000);
  page.show();
  settle(3);
  EXPECT_EQ(page.hourlyWage(), 50);
  page.toggleEditMode();
  ASSERT_TRUE(page.isEditing());
  page.wageField()->setText(QStringLiteral("$"));
  page.wageField()->setCursorPosition(1);
  // Typed one key at a time, so the filter runs after each; the fifth digit is dropped.
  QTest::keyClicks(page.wageField(), QStringLiteral("12345"));
  EXPECT_EQ(page.wageField()->text(), QStringLiteral("$1234"));
  page.wageField()->setText(QStringLiteral("$5"));
  // Escape commits the wage and keeps the page; a second one closes it.
  EXPECT_TRUE(page.handleKey(Qt::Key_Escape, Qt::NoModifier));
  EXPECT_FALSE(page.isEditing());
  EXPECT_EQ(page.hourlyWage(), 10);
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(page.handleKey(Qt::Key_Left, Qt::NoModifier));
  EXPECT_EQ(page.hourlyWage(), 10);
  // With Shift held the arrow is not taken, which leaves it free for other handlers.
  EXPECT_FALSE(page.handleKey(Qt::Key_Left, Qt::ShiftModifier));
  page.setHourlyWage(9999);
  page.handleKey(Qt::Key_Right, Qt::NoModifier);
  EXPECT_EQ(page.hourlyWage(), 9999);
  page.setHourlyWage(300);
  EXPECT_EQ(page.slider()->value(), 250);
  page.toggleEditMode();
  page.wageField()->setText(QStringLiteral("$"));
  page.finishEditing();
  EXPECT_EQ(page.hourlyWage(), 300) << "a lone sign leaves the wage";
  EXPECT_TRUE(page.handleKey(Qt::Key_Escape, Qt::NoModifier));
  EXPECT_EQ(closed, 1);
}

// Arrow keys move the wage; the summary, the card's money and its share
// text all follow at once, not only after a restart.
TEST_F(TimeSavedScreens, TheShareCardFollowsTheWageAsItIsChanged) {
  TimeSavedScreen page;
  page.resize(568, 1000);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  settle(3);
  const double hours = page.card()->figures().hours;
  // With zero hours the money checks below would pass whatever the wage.
  ASSERT_GT(hours, 0);
  EXPECT_DOUBLE_EQ(page.card()->figures().money, hours * 50);
  page.setFocus();
  for (int i = 0; i < 3; ++i)
    QTest::keyClick(&page, Qt::Key_Right);
  ASSERT_EQ(page.hourlyWage(), 53);
  EXPECT_DOUBLE_EQ(page.card()->figures().wage, 53);
  EXPECT_DOUBLE_EQ(page.card()->figures().money, hours * 53);
  EXPECT_TRUE(pageShareText(page.card()->figures())
                  .contains(QStringLiteral("$") + Utils::numberFormatter(hours * 53)));
}

// The information marks are the icon font's glyph with a hover tip, never
// a text character that a font may lack.
TEST_F(TimeSavedScreens, InformationMarksAreTheGlyph) {
  TimeSavedScreen page;
  page.resize(568, 1000);
  page.show();
  settle(3);
  for (QLabel *label : page.findChildren<QLabel *>())
    EXPECT_FALSE(label->text().contains(QChar(0x24D8))) << label->text().toStdString();
  const QList<IconView *> marks = page.findChildren<IconView *>(QStringLiteral("timeSavedInfoMark"));
  // The card's header, the wage card, the calculation text.
  ASSERT_EQ(marks.size(), 3);
  for (IconView *mark : marks) {
    EXPECT_FALSE(mark->toolTip().isEmpty());
    // The expected size is taken from a view built on the same glyph, so the check holds no font
    // measurements of its own.
    EXPECT_EQ(mark->sizeHint(), IconView(ControlIcon::glyph(59477), 14, Qt::black).sizeHint());
  }
}

// What each mark explains reaches the reader: the pointer resting on it,
// or a click on it, shows the explanation.
TEST_F(TimeSavedScreens, AnInformationMarkExplainsOnHoverAndOnClick) {
  TimeSavedScreen page;
  page.resize(568, 1000);
  page.show();
  page.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page)); // tooltips come to the active window
  settle(3);
  const QList<IconView *> marks = page.findChildren<IconView *>(QStringLiteral("timeSavedInfoMark"));
  ASSERT_EQ(marks.size(), 3);
  const struct {
    const char *words;
  } expected[] = {{"top right corner"}, {"stored only on this device"}, {"Cornell"}};
  for (const auto &e : expected) {
    const auto mark = std::find_if(marks.begin(), marks.end(), [&](IconView *m) {
      return m->toolTip().contains(QString::fromUtf8(e.words));
    });
    ASSERT_NE(mark, marks.end()) << e.words;
    IconView *m = *mark;
    ASSERT_TRUE(m->isVisible()) << e.words;
    // Mouse events are sent to window coordinates, so a mark scrolled out of view would be missed;
    // the nearest scroll area brings it in first.
    for (QWidget *w = m->parentWidget(); w; w = w->parentWidget())
      if (auto *area = qobject_cast<QScrollArea *>(w)) {
        area->ensureWidgetVisible(m);
        break;
      }
    QCoreApplication::processEvents();
    QToolTip::hideText();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
    const QPoint centre = m->mapTo(&page, m->rect().center());
    // The pointer first goes beside the mark, then onto it, so the second call is a real move.
    QTest::mouseMove(page.windowHandle(), centre + QPoint(20, 20));
    QTest::mouseMove(page.windowHandle(), centre);
    // The hover tip comes only after a delay, hence the longer wait than for the click.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QToolTip::isVisible() && QToolTip::text().contains(QString::fromUtf8(e.words)); }, 5000))
        << e.words << " on hover";
    // The hover tip has the same words, so it must be gone before the click, or the next wait
    // would accept it.
    QToolTip::hideText();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QToolTip::isVisible() && QToolTip::text().contains(QString::fromUtf8(e.words)); }, 2000))
        << e.words << " on click";
  }
  QToolTip::hideText();
}

// The sample data has more than three transitions, so the three rows are the collapsed limit and
// not the end of the list.
TEST_F(TimeSavedScreens, SampleTransitionsShowThreeRowsUntilExpanded) {
  TimeSavedScreen page;
  page.resize(568, 1000);
  page.show();
  settle(3);
  EXPECT_EQ(page.transitionRows(), 3);
  page.expand();
  settle(3);
  EXPECT_GT(page.transitionRows(), 3);
  EXPECT_FALSE(page.trend()->data().barGroups.empty());
}

TEST_F(TimeSavedScreens, ShareCopiesTheCardAndOpensTheEncodedPage) {
  QWidget window;
  auto *card = new YourSavingWidget(true, &window);
  window.resize(380, 460);
  card->resize(380, 460);
  window.show();
  settle(3);
  // The argument is the width on screen; the PNG comes out 1,200 pixels wide although the widget
  // is only 380.
  const std::optional<QByteArray> png = card->captureImage(card->card()->width());
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(QImage::fromData(*png, "PNG").width(), 1200);
  struct Case {
    TimeSavedShareType type;
    const char *prefix;
    bool carriesText;
  } cases[] = {{TimeSavedShareType::x, "https://x.com/intent/tweet?text=", true},
               {TimeSavedShareType::linkedin, "https://www.linkedin.com/feed/?shareActive=true&text=", true},
               {TimeSavedShareType::facebook, "https://www.facebook.com/sharer/sharer.php", false},
               {TimeSavedShareType::reddit, "https://www.reddit.com/submit?title=", true},
               {TimeSavedShareType::thread, "https://www.threads.net/intent/post?text=", true}};
  for (const Case &c : cases) {
    // Emptied for each case, so that one launch and a filled clipboard must come from this share.
    launched_.clear();
    clipboard_.clear();
    // The text holds a space, & and #: left unencoded, & would end the query parameter and # would
    // start a fragment, cutting off the rest.
    awaitTask(card->onPressShareTimeSaved(card->card()->width(), QStringLiteral("Saved 1 & 2 #"), c.type));
    ASSERT_EQ(launched_.size(), 1u);
    EXPECT_TRUE(launched_[0].startsWith(QString::fromLatin1(c.prefix))) << launched_[0].toStdString();
    EXPECT_EQ(launched_[0].contains(QStringLiteral("Saved%201%20%26%202%20%23")), c.carriesText)
        << launched_[0].toStdString();
    EXPECT_FALSE(clipboard_.isEmpty()) << "the image is in the clipboard";
    EXPECT_FALSE(card->inProgress().has_value());
  }
  // Not on screen: no image, the page still opens and the mark clears.
  window.hide();
  launched_.clear();
  clipboard_.clear();
  awaitTask(card->onPressShareTimeSaved(std::nullopt, QStringLiteral("t"), TimeSavedShareType::x));
  EXPECT_TRUE(clipboard_.isEmpty());
  EXPECT_EQ(launched_.size(), 1u);
  EXPECT_FALSE(card->inProgress().has_value());
}

// Relative luminance contrast of two colours (1 to 21).
double contrast(const QColor &a, const QColor &b) {
  const auto lum = [](const QColor &c) {
    const auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
  };
  const double x = lum(a), y = lum(b);
  // The lighter colour goes on top, so the order of arguments does not matter; black on white
  // gives 1.05 / 0.05 = 21.
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// In both modes the amount stands out from the button's fill.
TEST_F(TimeSavedScreens, TheButtonsAmountIsReadableInBothModes) {
  for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    Utils::setThemeMode(mode);
    settle(2);
    TimeSavedButton button;
    button.resize(130, 40);
    button.show();
    settle(3);
    auto *face = button.findChild<ZarizoButton *>(QStringLiteral("timeSavedButton"));
    ASSERT_NE(face, nullptr);
    const QImage shot = face->grab().toImage();
    const QColor fill = shot.pixelColor(2, shot.height() / 2);
    // The best pixel is sought because the edges of the letters are blended with the fill and
    // contrast less.
    double best = 1;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        best = std::max(best, contrast(fill, shot.pixelColor(x, y)));
    EXPECT_GE(best, 4.5) << (mode == ThemeMode::dark ? "dark" : "light");
  }
  Utils::setThemeMode(ThemeMode::system);
}

// The animation runs on the virtual clock. At 600 ms the picture is fully opaque; the second
// switch comes then, and at 1,300 ms the button is at rest, so the later switch neither restarts
// the run nor queues another.
TEST_F(TimeSavedScreens, ButtonAnimatesOnceForTwoQuickSwitches) {
  TimeSavedButton button;
  button.show();
  settle(3);
  auto transition = container_->read(appTransitionAnimationControllerProvider);
  UserActionEntity task = this->task(), cal = calendar();
  transition->triggerAnimation(cal, task);
  settle(2);
  ASSERT_TRUE(button.isAnimating());
  clock_->advance(600);
  EXPECT_NEAR(button.frame().imageOpacity, 1, 1e-9);
  transition->triggerAnimation(task, cal); // 600 ms in: dropped
  clock_->advance(700);
  settle(2);
  EXPECT_FALSE(button.isAnimating());
  EXPECT_EQ(button.tooltipText(), QStringLiteral("Saved in the last 7 days"));
  timeSavedViewTypeNotifier().setValue(TimeSavedViewType::thisYear);
  EXPECT_EQ(button.tooltipText(), QStringLiteral("Saved this year"));
  timeSavedViewTypeNotifier().setValue(TimeSavedViewType::last7days);
}

TEST_F(TimeSavedScreens, CongratulationTitleAndConfetti) {
  TotalSavingPopup popup;
  popup.resize(380, 520);
  popup.show();
  settle(3);
  EXPECT_TRUE(popup.titleText().startsWith(QStringLiteral("Congrats 🎉🎉 $")));
  EXPECT_TRUE(popup.titleText().endsWith(QStringLiteral(" saved so far.")));
  // One burst is 300 pieces, as the painter's own test counts, so the popup has fired exactly
  // once.
  EXPECT_EQ(popup.confetti()->painter().pieces().size(), 300u);
}

// The instruction needs three things at once: a signed-in user, timeSavedShare not yet in the
// user's done list, and a share to a site instead of a download. Each false case below fails
// exactly one of them.
TEST(ShareInstruction, OnlyASignedInUserNotYetToldSeesItBeforeASocialShare) {
  UserEntity signedOut;
  signedOut.id = QString::fromLatin1(UserEntity::fakeUserId);
  UserEntity fresh;
  fresh.id = QStringLiteral("u1");
  fresh.email = QStringLiteral("sam@example.com");
  UserEntity told = fresh;
  told.userTutorialDoneList = QList<UserTutorialType>{UserTutorialType::timeSavedShare};
  ASSERT_TRUE(fresh.isSignedIn());
  struct Case {
    TimeSavedShareType type;
    const UserEntity *user;
    bool card;
  } cases[] = {{TimeSavedShareType::x, &fresh, true},
               {TimeSavedShareType::reddit, &fresh, true},
               {TimeSavedShareType::download, &fresh, false},
               {TimeSavedShareType::x, &told, false},
               {TimeSavedShareType::linkedin, &signedOut, false}};
  for (const Case &c : cases)
    EXPECT_EQ(YourSavingWidget::showsShareInstruction(c.type, *c.user), c.card) << int(c.type);
  EXPECT_TRUE(YourSavingWidget::shareInstructionText(TimeSavedShareType::x)
                  .endsWith(QStringLiteral(" with Ctrl+V.")));
}

TEST_F(TimeSavedScreens, TheCongratulationPopupOpensUnderTheButton) {
  QWidget window;
  window.resize(1000, 700);
  auto *button = new TimeSavedButton(&window);
  button->move(600, 10);
  window.show();
  settle(3);
  const std::optional<QRect> rect = button->getRect();
  ASSERT_TRUE(rect);
  TimeSavedReactions().openTimeSavedPopup();
  settle(3);
  auto *popup = window.findChild<TotalSavingPopup *>();
  ASSERT_TRUE(popup);
  const QPoint at = popup->mapToGlobal(QPoint(0, 0));
  EXPECT_NEAR(at.x(), rect->left(), 1);
  // QRect::bottom() is the last row inside the button, so + 1 is the first row below it and + 2 is
  // the gap.
  EXPECT_NEAR(at.y(), rect->bottom() + 1 + 2, 1);
  EXPECT_EQ(popup->width(), 380);
}

// On the default 1280 × 720 window the period list has too little room
// below its button; it must still hang below it and scroll to Total, by the
// wheel as by the arrow keys.
TEST_F(TimeSavedScreens, ThePeriodListOpensBelowItsButtonAndScrollsToTotal) {
  QWidget window;
  window.resize(1280, 720);
  Utils::setMainContext(&window);
  auto *button = new TimeSavedButton(&window);
  button->move(1000, 10);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  settle(3);
  // As the pointer does: to whatever is uppermost under the widget's centre.
  const auto click = [&](QWidget *w) {
    const QPoint at = w->mapTo(&window, w->rect().center());
    QWidget *target = window.childAt(at);
    ASSERT_TRUE(target);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(&window, at));
  };
  struct Way {
    const char *name;
    bool wheel;
  };
  click(button);
  ASSERT_TRUE(waitUntil([&] { return window.findChild<TimeSavedScreen *>() != nullptr; }));
  QPointer<TimeSavedScreen> page = window.findChild<TimeSavedScreen *>();
  for (const Way way : {Way{"wheel", true}, Way{"arrow keys", false}}) {
    SCOPED_TRACE(way.name);
    // The first pass ends on Total, so the second has to start again from another period.
    timeSavedViewTypeNotifier().setValue(TimeSavedViewType::last7days);
    settle(3);
    ASSERT_TRUE(page);
    auto *period = page->findChild<PopupMenu *>(QStringLiteral("periodMenu"));
    ASSERT_TRUE(period);
    click(period->button());
    ASSERT_TRUE(waitUntil([&] { return window.findChild<ContextMenu *>() != nullptr; }));
    // QPointer turns null when the menu is deleted, which the check at the end of the pass waits
    // for.
    QPointer<ContextMenu> menu = window.findChild<ContextMenu *>();
    settle(3);
    const QRect anchor(period->button()->mapTo(&window, QPoint(0, 0)), period->button()->size());
    EXPECT_GT(menu->boxRect().top(), anchor.bottom()) << "opens below the button";
    EXPECT_NEAR(menu->boxRect().bottom(), window.height() - 12, 1) << "cut to the room below";
    auto *list = menu->findChild<SelectionWidget *>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rowButtons().size(), 9u);
    ZarizoButton *total = list->rowButtons().back();
    // Both rectangles are in the menu's coordinates, and the row must lie wholly inside the box.
    const auto totalShown = [&] {
      const QRect at(total->mapTo(menu, QPoint(0, 0)), total->size());
      return menu->boxRect().contains(QRectF(at));
    };
    ASSERT_FALSE(totalShown()) << "the list is cut, so this checks its scrolling";
    // The bound of 20 steps lets the test fail instead of looping when nothing scrolls.
    for (int i = 0; i < 20 && !totalShown(); ++i) {
      if (way.wheel) {
        const QPoint inBox = menu->mapTo(&window, menu->boxRect().center().toPoint());
        QWidget *under = window.childAt(inBox);
        ASSERT_TRUE(under);
        // A wheel from the device climbs from the widget under the pointer
        // to its parents until one takes it; sent by hand it would not.
        for (QWidget *w = under; w; w = w->parentWidget()) {
          const QPointF at = w->mapFrom(&window, inBox);
          QWheelEvent down(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
          QApplication::sendEvent(w, &down);
          if (down.isAccepted())
            break;
        }
      } else {
        QTest::keyClick(menu, Qt::Key_Down);
      }
    }
    ASSERT_TRUE(totalShown());
    click(total);
    EXPECT_EQ(timeSavedViewTypeNotifier().value(), TimeSavedViewType::total);
    settle(3);
    ASSERT_TRUE(waitUntil([&] { return !menu; })) << "choosing closes the list";
  }
  Utils::setMainContext(nullptr);
}

// Over the main window, as the badge opens it: the first Escape in the
// open period list closes the list only, the next one the page; the
// arrows move the wage after the slider was used with the mouse.
TEST_F(TimeSavedScreens, EscapeClosesThePeriodListFirstAndTheArrowsMoveTheWage) {
  QWidget window;
  window.resize(1280, 720);
  Utils::setMainContext(&window);
  auto *button = new TimeSavedButton(&window);
  button->move(1000, 10);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  settle(3);
  // A negative x stands for the centre of the widget; otherwise inside is a point in its own
  // coordinates.
  const auto click = [&](QWidget *w, QPoint inside = {-1, -1}) {
    const QPoint at = w->mapTo(&window, inside.x() < 0 ? w->rect().center() : inside);
    QWidget *target = window.childAt(at);
    ASSERT_TRUE(target);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(&window, at));
  };
  // As the keyboard does: to the focused widget, else to the window.
  const auto key = [&](Qt::Key k) {
    QWidget *focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : &window, k);
  };
  click(button);
  ASSERT_TRUE(waitUntil([&] { return window.findChild<TimeSavedScreen *>() != nullptr; }));
  QPointer<TimeSavedScreen> page = window.findChild<TimeSavedScreen *>();
  settle(3);
  auto *period = page->findChild<PopupMenu *>(QStringLiteral("periodMenu"));
  ASSERT_TRUE(period);
  click(period->button());
  ASSERT_TRUE(waitUntil([&] { return window.findChild<ContextMenu *>() != nullptr; }));
  QPointer<ContextMenu> menu = window.findChild<ContextMenu *>();
  settle(3);
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !menu || menu->isClosed(); })) << "the list closed";
  settle(3);
  ASSERT_TRUE(page) << "the page stays";
  EXPECT_TRUE(page->isVisible());

  // A screen under the page that takes the arrows itself (the home
  // calendar's weeks), its keys made after the page opened.
  auto *under = new QWidget(&window);
  under->setGeometry(0, 100, 200, 200);
  under->show();
  int turned = 0;
  KeyboardShortcutOptions arrows;
  arrows.onKeyDown = [&](const KeyEvent &e) {
    const bool arrow = e.qtKey == Qt::Key_Left || e.qtKey == Qt::Key_Right;
    turned += arrow;
    return arrow;
  };
  new KeyboardShortcut(under, arrows);

  QSlider *slider = page->slider();
  // 100 puts the handle well short of the right end, so the press lands on the groove beyond it
  // and raises the wage.
  page->setHourlyWage(100);
  // A press on the groove right of the handle, as a pointer does it.
  click(slider, QPoint(slider->width() - 4, slider->height() / 2));
  settle(3);
  // Where the press lands depends on the slider's width, so the later checks are relative to the
  // value read here.
  const double dragged = page->hourlyWage();
  EXPECT_GT(dragged, 100);
  key(Qt::Key_Right);
  settle(3);
  // Exactly one more: the slider has just been clicked, and it must not add a step of its own to
  // the page's.
  EXPECT_EQ(page->hourlyWage(), dragged + 1);
  key(Qt::Key_Left);
  key(Qt::Key_Left);
  settle(3);
  EXPECT_EQ(page->hourlyWage(), dragged - 1);
  EXPECT_EQ(turned, 0) << "the screen under the page took no arrow";

  key(Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return !page || !page->isVisible(); })) << "the second Escape closes the page";
  Utils::setMainContext(nullptr);
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// Counts the requests for the congratulation popup instead of opening it. The recorder is a member
// that is installed by pointer, so TearDown uninstalls it before the fixture goes; the total is
// static and returns to 0 for the next test.
class TotalsWorld : public TimeSavedWorld {
protected:
  struct Recording : MainScreenReactions {
    int popups = 0;
    void openTimeSavedPopup() override { ++popups; }
  };
  void SetUp() override {
    TimeSavedWorld::SetUp();
    ThemeContext::install();
    MainScreenReactions::install(&reactions_);
  }
  void TearDown() override {
    MainScreenReactions::install(nullptr);
    TotalUserActionSwitchListController::totalSavedTimeInHoursNotifier().setValue(0);
    TimeSavedWorld::TearDown();
  }
  Recording reactions_;
};

// The threshold in play is $100. At 50 an hour, 1.9 h are $95 and 2.1 h are $105, which crosses
// it; 2.2 h are $110 and cross nothing new. From 2.1 h to 2.3 h the sum goes from $105 to $115,
// again without a crossing. With no stored total there is nothing to compare with, so $250 at once
// stays quiet.
TEST_F(TotalsWorld, AThresholdCrossedSinceTheStoredTotalShowsOnePopupAndAFreshInstallNone) {
  struct Case {
    const char *name;
    std::optional<double> stored; // hours
    std::vector<double> totals;
    int popups;
  };
  const Case cases[] = {
      {"95 to 105 dollars, then 110", 1.9, {2.1, 2.2}, 1},
      {"a fresh install's first total", std::nullopt, {5.0}, 0},
      {"no threshold between", 2.1, {2.3}, 0},
  };
  for (const Case &c : cases) {
    signedIn_ = true;
    prefsLoaded_ = true;
    prefs_.totalSavedTime = c.stored;
    reactions_.popups = 0;
    // Back to 0 before the button exists, so the first total of each case arrives as a change.
    TotalUserActionSwitchListController::totalSavedTimeInHoursNotifier().setValue(0);
    TimeSavedButton button;
    for (double hours : c.totals)
      TotalUserActionSwitchListController::totalSavedTimeInHoursNotifier().setValue(hours);
    EXPECT_EQ(reactions_.popups, c.popups) << c.name;
  }
}

TEST_F(TotalsWorld, AnotherDevicesActionIsSavedOnceAndARepeatedIdNothing) {
  signedIn_ = true;
  prefsLoaded_ = true;
  UserActionSwitchListController &perView = list();
  UserLastActionController &lastAction = last();
  TimeSavedButton button;
  button.show();
  settle(3);
  // Both actions reach this device only through the channel.
  lastAction.setState(task(-5'000));
  settle();
  const UserActionEntity remote = calendar();
  lastAction.setState(remote);
  settle();
  EXPECT_EQ(storedSwitches(), 1u);
  ASSERT_TRUE(perView.lastSavedAction());
  EXPECT_EQ(perView.lastSavedAction()->id, remote.id);

  // The same action delivered again, now with another time: no second switch.
  UserActionEntity echoed = remote;
  // The id is unchanged but the record is not, so a comparison of whole records or of times would
  // take this for a new action.
  echoed.createdAt = remote.createdAt->addSecs(1);
  lastAction.setState(echoed);
  settle();
  EXPECT_EQ(storedSwitches(), 1u);
}

} // namespace
} // namespace zarizo::test
