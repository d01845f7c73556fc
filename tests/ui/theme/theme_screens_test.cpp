// Renders the feedback surfaces in both themes to PNG files for review.
#include "config/theme/theme_context.h"
#include "features/common/utils/confirm_popup.h"
#include "features/common/utils/popup_dialog.h"
#include "features/common/utils/toast_service.h"
#include "support/print_qstring.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// A stand-in for the main window's content, so the barrier and the toast
// are seen over something.
class FakeMainScreen : public QWidget {
public:
  // Fonts are read from the theme here, so the screen has to be built after the theme mode is set.
  FakeMainScreen() {
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QLabel(QStringLiteral("Inbox"), this);
    bar->setFont(ThemeContext::titleLarge().appFont().toFont(font()));
    bar->setContentsMargins(20, 0, 0, 0);
    column->addWidget(bar);
    auto *list = new QListWidget(this);
    for (const char *item : {"Design review at 3 PM", "Quarterly report draft", "Reply to Ann about plans",
                             "Book flights", "Team lunch on Friday"})
      list->addItem(QString::fromLatin1(item));
    // Selects the third row, so the picture also shows the selection colour.
    list->setCurrentRow(2);
    list->setFrameShape(QFrame::NoFrame);
    column->addWidget(list, 1);
  }
};

// Builder for showPopupDialog(); the page is made a child of the popup, which then owns it.
// Nothing is connected to the controls: they are there to be seen, one field empty to show its
// placeholder and one filled.
QWidget *dialogForm(PopupDialog *popup) {
  auto *page = new QWidget(popup);
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  auto *title = new QLabel(QStringLiteral("New task"), page);
  title->setFont(ThemeContext::titleMedium().textBold().toFont(page->font()));
  column->addWidget(title);
  auto *name = new QLineEdit(page);
  name->setPlaceholderText(QStringLiteral("Task title"));
  column->addWidget(name);
  auto *notes = new QLineEdit(QStringLiteral("Bring the printed agenda"), page);
  column->addWidget(notes);
  auto *duration = new QComboBox(page);
  duration->addItems({QStringLiteral("30 minutes"), QStringLiteral("1 hour")});
  column->addWidget(duration);
  column->addWidget(new QCheckBox(QStringLiteral("All day"), page));
  // Takes up the spare height, which keeps the buttons at the bottom of a dialog taller than the
  // form.
  column->addStretch(1);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *cancel = new QPushButton(QStringLiteral("Cancel"), page);
  // Cancel carries a role and Save has none, so the picture holds both kinds of button side by
  // side.
  cancel->setProperty("zarizoRole", "outlined");
  auto *save = new QPushButton(QStringLiteral("Save"), page);
  row->addWidget(cancel);
  row->addWidget(save);
  column->addLayout(row);
  return page;
}

// save() keeps its picture in last_, and the tests then check single pixels of it. Those checks
// use widget coordinates directly, which match image pixels at a device pixel ratio of 1.
class ThemeScreens : public ::testing::TestWithParam<Brightness> {
protected:
  static void SetUpTestSuite() {
    ThemeContext::install();
    QDir().mkpath(test::screenDir(QStringLiteral("")));
  }
  // Theme mode first, then the screen that reads it, then the main context, so popups and toasts
  // opened by a test find a visible 900 by 600 screen.
  void SetUp() override {
    Utils::setThemeMode(GetParam() == Brightness::dark ? ThemeMode::dark : ThemeMode::light);
    screen_ = std::make_unique<FakeMainScreen>();
    screen_->resize(900, 600);
    screen_->show();
    Utils::setMainContext(screen_.get());
    test::drainEvents();
  }
  // The context pointer is dropped before the screen it points to is deleted.
  void TearDown() override {
    Utils::setMainContext(nullptr);
    screen_.reset();
    Utils::setThemeMode(ThemeMode::system);
  }
  // Pending events are handled before the grab, so the picture is up to date. Unlike the clock,
  // which each test moves itself, this needs no care from the caller. last_ is set even when
  // writing the file fails.
  QString save(const char *what) {
    test::drainEvents();
    const QString name =
        QStringLiteral("%1/%2-%3.png")
            .arg(test::screenDir(QStringLiteral("")), QString::fromLatin1(what),
                 GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    const QImage image = screen_->grab().toImage();
    EXPECT_TRUE(image.save(name)) << name.toStdString();
    last_ = image;
    return name;
  }
  std::unique_ptr<FakeMainScreen> screen_;
  QImage last_;
  test::ScopedVirtualClock clock_;
};

TEST_P(ThemeScreens, Toast) {
  Utils::showToast(ToastModel::text(QStringLiteral("Mail moved to trash"),
                                    {ToastButton::undo([](const ToastModel &) {})}));
  // One second of virtual time lets the toast reach its resting place, which the fixed pixel
  // position below depends on.
  clock_->advance(1000);
  save("toast");
  // Above the bottom edge at the right sits the card in the outline colour.
  EXPECT_EQ(last_.pixelColor(900 - 16 - 270, 600 - 16 - 6).rgb(), ThemeContext::outline().rgb());
  // The toast just shown is taken to be in the last slot, so the count is read after showToast().
  // Hiding it keeps it out of the second picture.
  const int index = ToastService::slotCount() - 1;
  ToastService::hideToast(index);

  // The buttons have null actions because they are never clicked here; each has its own pair of
  // fill and text colours.
  Utils::showToast(ToastModel::text(
      QStringLiteral("Downloaded report.pdf"),
      {{QStringLiteral("Show in folder"), nullptr, ThemeContext::surfaceVariant(), ThemeContext::onSurface()},
       {QStringLiteral("Open"), nullptr, ThemeContext::primary(), ThemeContext::onPrimary()}}));
  clock_->advance(1000);
  save("toast-two-buttons");
  ToastService::hideToast(ToastService::slotCount() - 1);
}

TEST_P(ThemeScreens, ConfirmPopup) {
  // The callback is a coroutine that ends at once, as the popup is pictured and not confirmed.
  PopupDialog *popup = Utils::showMobileConfirmPopup([]() -> QCoro::Task<void> { co_return; });
  ASSERT_NE(popup, nullptr);
  save("confirm-popup");
  // The barrier dims the screen; the card is drawn in the outline colour.
  const QColor corner = last_.pixelColor(450, 580);
  // Adding 1 turns "less than" into "no lighter than": with a background lightness of 20, a value
  // of 20 passes and 21 fails. A dark theme leaves little room to get darker.
  EXPECT_LT(corner.lightness(), ThemeContext::background().lightness() + 1);
  const QRect card = popup->card()->geometry();
  EXPECT_EQ(card.width(), 320);
  // Six pixels in from the left edge at half height lies on the rim. The card's geometry is
  // relative to its parent, so this needs a parent that starts at the screen's top left corner.
  EXPECT_EQ(last_.pixelColor(card.left() + 6, card.center().y()).rgb(), ThemeContext::outline().rgb());
  // Dismissed while the main screen still exists; TearDown deletes that next.
  popup->dismiss();
}

TEST_P(ThemeScreens, Dialog) {
  PopupOptions options;
  options.size = QSizeF(440, 340);
  PopupDialog *popup = Utils::showPopupDialog(dialogForm, options);
  ASSERT_NE(popup, nullptr);
  save("dialog");
  // The card must have the requested size exactly, whatever size the form would like.
  EXPECT_EQ(popup->card()->size(), QSize(440, 340));
  popup->dismiss();
}

// Runs each test once per theme, under names such as Both/ThemeScreens.Toast/light.
INSTANTIATE_TEST_SUITE_P(Both, ThemeScreens, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto &info) { return info.param == Brightness::dark ? "dark" : "light"; });

} // namespace
