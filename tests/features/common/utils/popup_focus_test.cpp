#include "components/controls/button/zarizo_button.h"
#include "components/controls/keyboard/app_focus.h"
#include "config/core/router.h"
#include "config/theme/theme_context.h"
#include "features/common/utils/confirm_popup.h"
#include "features/common/utils/popup_dialog.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

TEST(PopupMargins, SixteenWhereTheWindowIsNotLarger) {
  const struct {
    QSizeF window;
    std::optional<QSizeF> size;
    PopupMargins expected;
  } cases[] = {
      {{1200, 540}, std::nullopt, {0, 16}},   {{1200, 560}, std::nullopt, {0, 16}},
      {{1200, 561}, std::nullopt, {0, 0}},    {{640, 800}, std::nullopt, {16, 0}},
      {{640.5, 800}, std::nullopt, {0, 0}},   {{640, 560}, QSizeF(640, 560), {16, 16}},
      {{641, 561}, QSizeF(640, 560), {0, 0}}, {{300, 200}, QSizeF(320, 0), {16, 0}},
      {{1280, 720}, QSizeF(320, 0), {0, 0}},  {{500, 500}, QSizeF(800, 900), {16, 16}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(popupMargins(c.window, c.size), c.expected) << c.window.width() << "x" << c.window.height();
}

class PopupTest : public ::testing::Test {
protected:
  void SetUp() override {
    window_.resize(1200, 540);
    window_.show();
    QApplication::setActiveWindow(&window_);
    Utils::setMainContext(&window_);
  }
  void TearDown() override {
    Utils::setMainContext(nullptr);
    test::drainEvents();
  }
  PopupDialog *open(PopupOptions options = {}, QWidget **content = nullptr) {
    PopupDialog *popup = Utils::showPopupDialog(
        [content](PopupDialog *p) {
          auto *page = new QWidget(p);
          if (content)
            *content = page;
          return page;
        },
        options);
    test::drainEvents();
    return popup;
  }
  QWidget window_;
};

TEST_F(PopupTest, CardIsCentredInsideTheMargins) {
  PopupDialog *popup = open();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->margins(), (PopupMargins{0, 16}));
  EXPECT_EQ(popup->geometry(), window_.rect());
  // Default card 440 x 560, limited by the 540 - 2 x 16 left to it.
  EXPECT_EQ(popup->card()->geometry(), QRect((1200 - 440) / 2, 16, 440, 508));
  popup->dismiss();

  window_.resize(640, 560);
  PopupOptions sized;
  sized.size = QSizeF(640, 560);
  PopupDialog *full = open(sized);
  EXPECT_EQ(full->margins(), (PopupMargins{16, 16}));
  EXPECT_EQ(full->card()->geometry(), QRect(16, 16, 608, 528));
  full->dismiss();
}

TEST_F(PopupTest, FlexibleCardTakesTheHeightOfItsContent) {
  PopupOptions options;
  options.size = QSizeF(320, 0);
  options.isFlexibleHeightPopup = true;
  PopupDialog *popup = Utils::showPopupDialog(
      [](PopupDialog *p) {
        auto *page = new QWidget(p);
        page->setMinimumHeight(120);
        return page;
      },
      options);
  test::drainEvents();
  EXPECT_EQ(popup->card()->width(), 320);
  EXPECT_GE(popup->card()->height(), 120);
  EXPECT_LT(popup->card()->height(), 200);
  popup->dismiss();
}

TEST_F(PopupTest, ClosesByContentBarrierEscapeAndTopStrip) {
  {
    PopupDialog *popup = open();
    QSignalSpy finished(popup, &PopupDialog::finished);
    popup->closeWith(42);
    popup->closeWith(43); // only the first close counts
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 42);
  }
  {
    PopupDialog *popup = open();
    QSignalSpy finished(popup, &PopupDialog::finished);
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->card()->geometry().center());
    EXPECT_EQ(finished.count(), 0) << "a click on the card";
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, QPoint(5, 300));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).isValid());
  }
  {
    PopupDialog *popup = open();
    QSignalSpy finished(popup, &PopupDialog::finished);
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(finished.count(), 1);
  }
  {
    PopupOptions options;
    options.disableEscapeClose = true;
    PopupDialog *popup = open(options);
    QSignalSpy finished(popup, &PopupDialog::finished);
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(finished.count(), 0);
    QWidget *strip = popup->childAt(600, 10);
    ASSERT_NE(strip, nullptr);
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(600, 10));
    EXPECT_EQ(finished.count(), 1) << "the top strip closes";
  }
}

TEST_F(PopupTest, BarrierClickClosesUnlessTurnedOff) {
  const struct {
    std::optional<bool> dismissible;
    int closes;
  } cases[] = {{std::nullopt, 1}, {true, 1}, {false, 0}};
  for (const auto &c : cases) {
    PopupOptions options;
    options.barrierDismissible = c.dismissible;
    PopupDialog *popup = open(options);
    QSignalSpy finished(popup, &PopupDialog::finished);
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, QPoint(5, 300));
    EXPECT_EQ(finished.count(), c.closes);
    popup->dismiss();
  }
}

TEST_F(PopupTest, EscapeFirstLeavesATextFieldThenCloses) {
  PopupDialog *popup = Utils::showPopupDialog([](PopupDialog *p) { return new QLineEdit(p); });
  test::drainEvents();
  auto *field = popup->card()->findChild<QLineEdit *>();
  ASSERT_NE(field, nullptr);
  field->setFocus();
  ASSERT_TRUE(field->hasFocus());
  QSignalSpy finished(popup, &PopupDialog::finished);
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_FALSE(field->hasFocus());
  EXPECT_EQ(finished.count(), 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(finished.count(), 1);
}

TEST_F(PopupTest, FocusComesBackAfterClosing) {
  auto *field = new QLineEdit(&window_);
  field->show();
  field->setFocus();
  ASSERT_TRUE(field->hasFocus());
  PopupDialog *popup = open();
  EXPECT_FALSE(field->hasFocus());
  popup->dismiss();
  EXPECT_TRUE(field->hasFocus());

  // When the widget that had focus went away, the fallback takes it.
  PopupDialog *second = open();
  delete field;
  second->dismiss();
  EXPECT_EQ(QApplication::focusWidget(), Utils::mainFocus());
}

TEST_F(PopupTest, PagesStackInsideThePopup) {
  PopupDialog *popup = open();
  auto *next = new QWidget;
  popup->push(next);
  EXPECT_TRUE(next->isVisible());
  EXPECT_TRUE(popup->popPage());
  EXPECT_FALSE(popup->popPage()) << "the first page stays";
  EXPECT_FALSE(popup->isClosed());
  popup->dismiss();
}

TEST_F(PopupTest, LinkedPopupSizeAndKeyLookup) {
  window_.resize(1000, 900);
  EXPECT_EQ(Utils::linkedPopupSize(), QSize(480, 836));
  auto *first = new QWidget(&window_);
  first->setObjectName(QStringLiteral("card"));
  auto *holder = new QWidget(&window_);
  auto *second = new QWidget(holder);
  second->setObjectName(QStringLiteral("card"));
  first->show();
  holder->show();
  EXPECT_EQ(Utils::findRenderBoxByValueKey(QStringLiteral("card")), second);
  holder->hide();
  EXPECT_EQ(Utils::findRenderBoxByValueKey(QStringLiteral("card")), first);
  EXPECT_EQ(Utils::findRenderBoxByValueKey(QStringLiteral("none")), nullptr);
}

TEST_F(PopupTest, NothingWithoutAMainContext) {
  Utils::setMainContext(nullptr);
  EXPECT_EQ(open(), nullptr);
}

TEST_F(PopupTest, ConfirmRunsItsActionOnceThenCloses) {
  test::ScopedVirtualClock clock;
  int runs = 0;
  PopupDialog *popup = Utils::showMobileConfirmPopup([&runs]() -> QCoro::Task<void> {
    ++runs;
    co_await delay(1000);
  });
  ASSERT_NE(popup, nullptr);
  test::drainEvents();
  EXPECT_EQ(popup->card()->width(), 320);
  auto *confirm = popup->card()->findChild<MobileConfirmPopup *>();
  ASSERT_NE(confirm, nullptr);
  QSignalSpy finished(popup, &PopupDialog::finished);
  confirm->confirmButton()->onTap();
  confirm->confirmButton()->onTap();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(confirm->isBusy());
  EXPECT_EQ(finished.count(), 0);
  clock->advance(1000);
  EXPECT_EQ(finished.count(), 1);

  PopupDialog *cancelled = Utils::showMobileConfirmPopup([&runs]() -> QCoro::Task<void> {
    ++runs;
    co_return;
  });
  QSignalSpy cancelFinished(cancelled, &PopupDialog::finished);
  cancelled->card()->findChild<MobileConfirmPopup *>()->cancelButton()->onTap();
  EXPECT_EQ(cancelFinished.count(), 1);
  EXPECT_EQ(runs, 1);
}

class FocusAppTest : public PopupTest {
protected:
  void SetUp() override {
    PopupTest::SetUp();
    Utils::setKeyboardResetHandler([this](int value) {
      ++resets_;
      EXPECT_GE(value, 0);
      EXPECT_LT(value, 100000);
    });
    KeyboardState::instance().clear();
    // A fresh throttle window for every test.
    startMs_ += 100'000;
    clock_.emplace(startMs_);
    Utils::mainFocus()->setFocus();
  }
  void TearDown() override {
    Utils::setKeyboardResetHandler(nullptr);
    KeyboardState::instance().clear();
    clock_.reset();
    PopupTest::TearDown();
  }
  int resets_ = 0;
  static inline qint64 startMs_ = 1'800'000'000'000;
  std::optional<test::ScopedVirtualClock> clock_;
};

TEST_F(FocusAppTest, HeldShortcutKeysBlockTheReset) {
  const struct {
    std::vector<int> keys;
    int resets;
  } cases[] = {
      {{Qt::Key_Control, Qt::Key_K}, 0},
      {{Qt::Key_Meta}, 0},
      {{Qt::Key_Shift, Qt::Key_A, Qt::Key_B}, 1},
      {{Qt::Key_A}, 1},
      {{}, 1},
  };
  for (const auto &c : cases) {
    (*clock_)->advance(1000);
    resets_ = 0;
    for (int key : c.keys)
      KeyboardState::instance().press(key);
    Utils::focusApp({.doNotFocus = true});
    EXPECT_EQ(resets_, c.resets) << c.keys.size() << " keys";
    if (c.resets) {
      EXPECT_TRUE(KeyboardState::instance().heldKeys().isEmpty()) << "held keys are cleared";
    }
    KeyboardState::instance().clear();
  }
}

TEST_F(FocusAppTest, AFocusedTextFieldKeepsFocusUnlessForced) {
  auto *field = new QLineEdit(&window_);
  field->show();
  field->setFocus();
  Utils::focusApp();
  EXPECT_EQ(resets_, 0);
  Utils::focusApp({.doNotFocus = true, .forceReset = true});
  EXPECT_EQ(resets_, 2) << "the direct run and the throttled one";
  EXPECT_TRUE(field->hasFocus());
  (*clock_)->advance(1000);
  Utils::focusApp({.focusNode = Utils::mainFocus(), .forceReset = true});
  EXPECT_EQ(QApplication::focusWidget(), Utils::mainFocus());
}

TEST_F(FocusAppTest, ThrottledToOneResetPerQuarterSecond) {
  Utils::focusApp({.doNotFocus = true});
  (*clock_)->advance(100);
  Utils::focusApp({.doNotFocus = true});
  EXPECT_EQ(resets_, 1);
  (*clock_)->advance(200);
  Utils::focusApp({.doNotFocus = true});
  EXPECT_EQ(resets_, 2);
  (*clock_)->advance(1000);
  EXPECT_EQ(resets_, 2) << "a dropped call never runs later";
}

} // namespace

namespace {

// A page's widgets learn when a popup covers their route and when it goes,
// so keyboard shortcuts can take their keys back; a popup over a popup
// tells the one below it, not the page.
TEST_F(PopupTest, TheRouteBelowHearsOfEachPopupOverItAndOfItsClosing) {
  auto *page = new QWidget(&window_);
  auto *shortcutOwner = new QWidget(page);
  routeObserver().replaceBase(page);
  QStringList heard;
  Subscription pageSub =
      routeObserver().subscribe(shortcutOwner, {.didPushNext = [&] { heard << "page covered"; },
                                                .didPopNext = [&] { heard << "page on top"; }});

  PopupDialog *first = open();
  EXPECT_EQ(routeObserver().top(), first);
  Subscription firstSub = routeObserver().subscribe(first, {.didPop = [&] { heard << "first gone"; },
                                                            .didPushNext = [&] { heard << "first covered"; },
                                                            .didPopNext = [&] { heard << "first on top"; }});
  PopupDialog *second = open();
  EXPECT_EQ(routeObserver().top(), second);
  second->closeWith(QVariant());
  test::drainEvents();
  first->closeWith(QVariant());
  test::drainEvents();
  EXPECT_EQ(routeObserver().top(), page);
  EXPECT_EQ(heard,
            (QStringList{"page covered", "first covered", "first on top", "first gone", "page on top"}));

  // Nothing is told once the subscription ended.
  pageSub.cancel();
  heard.clear();
  open()->closeWith(QVariant());
  test::drainEvents();
  EXPECT_TRUE(heard.isEmpty());
  delete page;
}

} // namespace
