/*
 * Checks the toast service and the download toasts shown through it. Each test shows toasts over a
 * fixture window, moves a virtual clock or closes them, and reads the result back from the service
 * by slot index. The service and the download model's opener and confirmer are static and outlive
 * a test, so TearDown hides the toasts and removes both handlers. The download tests install
 * recording handlers in place of real ones, so no file or folder is opened.
 */
#include "components/controls/toast/toast_service.h"
#include "config/theme/theme_context.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// deleteLater needs the deferred-delete pass, which the plain drain skips.
void flushDeletes() {
  // The drain goes first, so a deleteLater called by an event it delivers is already queued for
  // the pass below.
  test::drainEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class ToastComponentTest : public ::testing::Test {
protected:
  void SetUp() override {
    window_.resize(1000, 700);
    window_.show();
  }
  void TearDown() override {
    // Slot indexes keep growing across tests, so this also passes over toasts that finished long
    // ago; hideToast has to accept their indexes.
    for (int i = 0; i < ToastService::slotCount(); ++i)
      ToastService::hideToast(i);
    // The handlers capture locals of the test body by reference, and those are gone by now.
    // Clearing them also gives the next test a start with no confirmer.
    DownloadFileToastModel::setOpener(nullptr);
    DownloadFileToastModel::setOpenConfirmer(nullptr);
    test::drainEvents();
  }
  int show(const ToastModel &model) {
    // The next toast takes the current slot count as its index, so it has to be read before the
    // toast is added.
    const int index = ToastService::slotCount();
    // The builder keeps its own copy of the model, as callers pass temporaries. The item's close
    // callback hides the slot by the index the service hands in.
    ToastService::showWidgetToast(
        &window_, [model](int i) { return new ToastItem(model, [i] { ToastService::hideToast(i); }); });
    return index;
  }
  test::ScopedVirtualClock clock_;
  QWidget window_;
};

TEST_F(ToastComponentTest, FinishedToastsLeaveNothingBehind) {
  // The live count is shared by the whole process, so the test compares against its value at the
  // start rather than zero.
  const int before = ToastService::liveCount();
  std::vector<QPointer<QWidget>> slots;
  for (int i = 0; i < 5; ++i) {
    // QPointer turns null when its widget is destroyed, which lets the test see the deletion
    // without touching a dead widget.
    slots.emplace_back(ToastService::slotWidget(show(ToastModel::text(QStringLiteral("Saved")))));
    clock_->advance(100);
  }
  EXPECT_EQ(ToastService::liveCount(), before + 5);
  // The five toasts started 100 ms apart, and this outlasts the last of them. Their widgets go
  // only with the deferred deletes flushed next.
  clock_->advance(5000);
  flushDeletes();
  EXPECT_EQ(ToastService::liveCount(), before);
  for (const auto &slot : slots)
    EXPECT_TRUE(slot.isNull()) << "the finished toast's widgets are gone";
  EXPECT_EQ(clock_->pendingTimers(), 0u) << "no timer of a finished toast is left";
  // Indexes keep counting after the records are dropped.
  const int next = ToastService::slotCount();
  EXPECT_EQ(show(ToastModel::text(QStringLiteral("again"))), next);
}

// Position and opacity are read straight after hideToast with no clock advance, so the hidden
// state has to be set at once, not at the end of an animation that would itself need a timer.
TEST_F(ToastComponentTest, ClosedEarlyTheTimersGoToo) {
  const int index = show(ToastModel::text(QStringLiteral("Closed")));
  clock_->advance(500);
  ToastService::hideToast(index);
  EXPECT_EQ(clock_->pendingTimers(), 0u);
  EXPECT_EQ(ToastService::position(index), -74);
  EXPECT_EQ(ToastService::opacity(index), 0);
}

// A banner on the window's bottom edge under the toasts' corner: a toast
// stands 16 above it while it shows, whatever its height, and comes back
// down once it hides. One out of the toasts' column changes nothing.
TEST_F(ToastComponentTest, ToastsStandAboveWhatTheyKeepClearOf) {
  QWidget banner(&window_);
  ToastService::keepClearOf(&banner);
  // Gives the card's place in window coordinates, the same ones the banner uses as a child of the
  // window. A missing slot or card gives a null rectangle, which the isEmpty check in the loop
  // catches.
  const auto cardOf = [](int index) {
    QWidget *slot = ToastService::slotWidget(index);
    ToastItem *card = slot ? slot->findChild<ToastItem *>() : nullptr;
    return card ? QRect(card->mapTo(slot->window(), QPoint(0, 0)), card->size()) : QRect();
  };
  const struct {
    const char *name;
    QRect banner;   // none: hidden
    // QRect::bottom() is top + height - 1, hence the extra 1: a banner at 620 puts the card's last
    // row of pixels at 603, and the bare window edge at 700 puts it at 683.
    int cardBottom; // where the card's last row of pixels lies
  } cases[] = {
      {"two entries", QRect(740, 620, 240, 80), 620 - 16 - 1},
      {"one entry", QRect(740, 660, 240, 40), 660 - 16 - 1},
      {"left of the toasts", QRect(300, 620, 240, 80), 700 - 16 - 1},
      {"hidden", QRect(), 700 - 16 - 1},
  };
  // One toast lives through all the cases, so it has to move down again as well as up: 603, 643,
  // then 683 twice.
  const int index =
      show(ToastModel::text(QStringLiteral("Mail archived"), {ToastButton::undo([](const ToastModel &) {})}));
  clock_->advance(600);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    banner.setGeometry(c.banner);
    banner.setVisible(!c.banner.isNull());
    // Only events are drained and the clock stands still, so the card must follow the banner
    // without waiting for a timer.
    test::drainEvents();
    const QRect card = cardOf(index);
    ASSERT_FALSE(card.isEmpty());
    EXPECT_EQ(card.bottom(), c.cardBottom);
    if (banner.isVisible()) {
      EXPECT_FALSE(card.intersects(banner.geometry()));
    }
  }
}

TEST_F(ToastComponentTest, DownloadToasts) {
  std::vector<QString> opened;
  DownloadFileToastModel::setOpener([&](const QString &path) { opened.push_back(path); });
  std::vector<QString> asked;
  // This confirmer agrees at once, so a confirmed open reaches the opener within the same call.
  DownloadFileToastModel::setOpenConfirmer([&](const QString &path, std::function<void()> proceed) {
    asked.push_back(path);
    proceed();
  });
  const struct {
    std::optional<QString> folder;
    QString file;
    QString message;
    QString showInFolder;
    QString open;
  } cases[] = {
      {std::nullopt, QStringLiteral("/Users/a/Downloads/report.pdf"), QStringLiteral("Downloaded report.pdf"),
       QStringLiteral("/Users/a/Downloads"), QStringLiteral("/Users/a/Downloads/report.pdf")},
      {QStringLiteral("/Users/a/Downloads"), QStringLiteral("/Users/a/Downloads"),
       QStringLiteral("Downloaded /Users/a/Downloads"), QStringLiteral("/Users/a/Downloads"),
       QStringLiteral("/Users/a/Downloads")},
  };
  for (const auto &c : cases) {
    const DownloadFileToastModel model(c.folder, std::nullopt, c.file);
    EXPECT_EQ(model.plainMessage(), c.message);
    ASSERT_EQ(model.buttons.size(), 2u);
    EXPECT_EQ(model.buttons[0].text, QStringLiteral("Show in folder"));
    EXPECT_EQ(model.buttons[1].text, QStringLiteral("Open"));
    const int index = show(model);
    auto *item = ToastService::slotWidget(index)->findChild<ToastItem *>();
    opened.clear();
    asked.clear();
    // The first button is clicked as a real widget to check that it also closes the toast. The
    // second action is then called through the model, because the toast is already hidden.
    static_cast<QAbstractButton *>(item->buttonWidgets()[0])->click();
    EXPECT_FALSE(ToastService::isShown(index)) << "a button closes the toast";
    EXPECT_TRUE(asked.empty()) << "showing the folder runs nothing";
    model.buttons[1].onTap(model);
    EXPECT_EQ(asked, std::vector<QString>{c.open}) << "the file is opened only after asking";
    // The order matters: the folder comes from the first button without a question, the file from
    // the second after the confirmer has agreed.
    EXPECT_EQ(opened, (std::vector<QString>{c.showInFolder, c.open}));
  }
}

// A downloaded file is someone else's: declining, or having no one to ask,
// opens nothing.
TEST_F(ToastComponentTest, OpenRunsNothingUnlessTheUserAgrees) {
  std::vector<QString> opened;
  DownloadFileToastModel::setOpener([&](const QString &path) { opened.push_back(path); });
  const DownloadFileToastModel model(std::nullopt, std::nullopt, QStringLiteral("/home/a/Downloads/run.sh"));
  // No confirmer is set here, so the action has to stop by itself rather than fall through to the
  // opener.
  model.buttons[1].onTap(model);
  EXPECT_TRUE(opened.empty()) << "no confirmer installed";
  bool asked = false;
  // Declining means never calling the second argument. The asked flag shows that the question was
  // put, so the empty list is not just the previous case again.
  DownloadFileToastModel::setOpenConfirmer([&](const QString &, std::function<void()>) { asked = true; });
  model.buttons[1].onTap(model);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(opened.empty()) << "declined";
}

} // namespace
