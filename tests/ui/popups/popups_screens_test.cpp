// Renders the popups, menus, tooltips, toasts and dialogs in both themes to
// PNG files for review.
#include "components/controls/anchored_tooltip/anchored_tooltip.h"
#include "components/controls/builder_dialog/row_dialog.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "config/theme/theme_context.h"
#include "features/common/popups/confirm_popups.h"
#include "features/common/popups/popup_hooks.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/utils/popup_dialog.h"
#include "features/common/utils/toast_service.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// A stand-in for the main window's content, so that popups are seen over
// something.
class FakeScreen : public QWidget {
public:
  // The title font is taken from the theme during construction, so SetUp sets the theme mode
  // first. The list has the only stretch and fills everything below the 48 high bar.
  FakeScreen() {
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QLabel(QStringLiteral("Inbox"), this);
    bar->setFont(ThemeContext::titleLarge().appFont().toFont(font()));
    bar->setContentsMargins(20, 0, 0, 0);
    bar->setFixedHeight(48);
    column->addWidget(bar);
    auto *list = new QListWidget(this);
    for (const char *item : {"Design review at 3 PM", "Quarterly report draft", "Reply to Ann about plans",
                             "Book flights", "Team lunch on Friday"})
      list->addItem(QString::fromLatin1(item));
    list->setFrameShape(QFrame::NoFrame);
    column->addWidget(list, 1);
  }
};

// The label has no parent; callers hand it on at once as the content of a menu anchor or a button.
QLabel *text(const QString &s) {
  auto *label = new QLabel(s);
  label->setFont(ThemeContext::bodyMedium().toFont(label->font()));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// The trigger does nothing and returns true, since these tests look at how a shortcut is drawn and
// not at what it runs. The title may be empty, as in ButtonTooltip.
ZarizoButtonKeyboardShortcut menuShortcut(const QString &title, LogicalKeyList keys) {
  ZarizoButtonKeyboardShortcut s;
  s.itemTitle = title;
  s.keys = std::move(keys);
  s.onTrigger = [] { return true; };
  return s;
}

// SetUp shows a screen and registers it as the main context, a test opens popups over it, save()
// takes the picture, and TearDown closes whatever is still open.
class PopupScreens : public ::testing::TestWithParam<Brightness> {
protected:
  static void SetUpTestSuite() {
    ThemeContext::install();
    Popups::install();
    QDir().mkpath(test::screenDir(QStringLiteral("popups")));
  }
  void SetUp() override {
    Utils::setThemeMode(GetParam() == Brightness::dark ? ThemeMode::dark : ThemeMode::light);
    screen_ = std::make_unique<FakeScreen>();
    screen_->resize(900, 600);
    screen_->show();
    Utils::setMainContext(screen_.get());
    // Lets the screen settle at 900 by 600 before a popup is positioned against it.
    test::drainEvents();
  }
  void TearDown() override {
    // Pops layers until none is left or the top one refuses, so a test may end, or fail an
    // assertion, with its popup still open. Toasts are kept in slots of their own and are hidden
    // separately.
    while (OverlayLayer::main() && OverlayLayer::main()->maybePop()) {
    }
    for (int i = 0; i < ToastService::slotCount(); ++i)
      ToastService::hideToast(i);
    // Work queued by the closing popups runs here, while the screen still exists; only then is the
    // context cleared and the screen deleted.
    test::drainEvents();
    Utils::setMainContext(nullptr);
    screen_.reset();
    Utils::setThemeMode(ThemeMode::system);
  }
  // Returns the image as well, so that a test can check pixels of exactly what was saved. Unlike
  // the pickers' version it does not size or show the screen, because SetUp has done so.
  QImage save(const char *what) {
    test::drainEvents();
    clock_->advance(400);
    const QString name =
        QStringLiteral("%1/%2-%3.png")
            .arg(test::screenDir(QStringLiteral("popups")), QString::fromLatin1(what),
                 GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    const QImage image = screen_->grab().toImage();
    EXPECT_TRUE(image.save(name)) << name.toStdString();
    return image;
  }
  // The menu belongs to screen_ but is in no layout, so it gets its place and size by hand, and
  // its own show() because the parent is already visible.
  PopupMenu *anchor(PopupMenuOptions options, QPoint at, const QString &label = QStringLiteral("More")) {
    ZarizoButtonStyle style;
    style.padding = EdgeInsets::symmetric(10, 4);
    style.borderRadius = CornerRadii::circular(6);
    style.backgroundColor = ThemeContext::surfaceVariant();
    auto *menu = new PopupMenu(text(label), PopupMenuLocation::bottom, style, MenuOpenTrigger::tap,
                               std::move(options), screen_.get());
    menu->move(at);
    menu->resize(menu->sizeHint());
    menu->show();
    return menu;
  }
  std::unique_ptr<FakeScreen> screen_;
  // Declared after screen_, so it would be destroyed first if members were simply torn down in
  // order. The reset in TearDown makes the screen go while the virtual clock is still in place.
  test::ScopedVirtualClock clock_;
};

TEST_P(PopupScreens, ShortcutMenuWithHoverPressedAndDisabledRows) {
  ZarizoButtonOptions options;
  options.shortcuts = {
      menuShortcut(QStringLiteral("Archive"), {LogicalKeyboardKey::character(QLatin1Char('e'))}),
      menuShortcut(QStringLiteral("Mark as read"), {LogicalKeyboardKey::meta(), LogicalKeyboardKey::shift(),
                                                    LogicalKeyboardKey::character(QLatin1Char('u'))}),
      menuShortcut(QStringLiteral("Delete"), {LogicalKeyboardKey::backspace()})};
  PopupMenuOptions menuOptions;
  menuOptions.options = options;
  menuOptions.width = 260;
  PopupMenu *menu = anchor(menuOptions, {40, 60});
  PopupMenuOptions disabled;
  disabled.enabled = false;
  anchor(disabled, {140, 60}, QStringLiteral("Disabled"));
  ContextMenu *open = menu->showPopup();
  ASSERT_NE(open, nullptr);
  test::drainEvents();
  auto *list = qobject_cast<SelectionWidget *>(open->content());
  ASSERT_NE(list, nullptr);
  // The handlers are called directly, so no real pointer is involved. The first row is left
  // hovered and the second pressed, and both states are still active when the picture is taken.
  list->rowButtons()[0]->handleEnter(QPointF());
  list->rowButtons()[1]->handleTapDown({});
  const QImage image = save("shortcut-menu");
  // The box sits 8 below the anchor and is filled with the popup surface.
  const QRect box = open->boxRect().toRect();
  // The anchor is at y 60, so with a height of 28 the box must start at 96.
  EXPECT_EQ(box.top(), 60 + menu->height() + 8);
  // Samples a point just inside the bottom right corner, clear of the row texts. Box coordinates
  // are used as image coordinates, which holds while one logical pixel is one image pixel.
  EXPECT_EQ(image.pixelColor(box.right() - 4, box.bottom() - 3).rgb(), open->surfaceColor().rgb());
  // Ends the press as cancelled and not as a completed tap.
  list->rowButtons()[1]->handleTapCancel();
}

TEST_P(PopupScreens, SelectionListInAContainer) {
  PopupMenuOptions options;
  options.width = 240;
  // A popup builder takes the place of the shortcut options here: it creates the container when
  // the menu needs its content.
  options.popup = [] {
    SelectionWidget::Of<QString> of;
    of.items = {QStringLiteral("Day"), QStringLiteral("Week"), QStringLiteral("Month"),
                QStringLiteral("Agenda")};
    of.current = QStringLiteral("Week");
    of.getTitle = [](const QString &s) { return s; };
    // The description is the first letter, so "Week" gets "W".
    of.getDescription = [](const QString &s) { return s.left(1); };
    // Only "Agenda" returns false, which gives the list one row that cannot be selected.
    of.getChildSelectable = [](const QString &s) -> std::optional<bool> {
      return s != QStringLiteral("Agenda");
    };
    return new PopupMenuContainer(of.build(), 0);
  };
  options.hideShadow = true;
  // The anchor's top is at 500 on a 600 high screen, so less than 100 is left below it. That is
  // too little for the four rows, and the menu has to open upwards although its location is set to
  // bottom.
  PopupMenu *menu = anchor(options, {600, 500}, QStringLiteral("Week"));
  ContextMenu *open = menu->showPopup();
  ASSERT_NE(open, nullptr);
  const QImage image = save("selection-list");
  // Near the bottom: flipped above the anchor.
  EXPECT_LT(open->boxRect().bottom(), 500);
}

TEST_P(PopupScreens, ButtonTooltip) {
  ZarizoButtonStyle style;
  style.padding = EdgeInsets::symmetric(10, 4);
  style.borderRadius = CornerRadii::circular(6);
  auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, screen_.get());
  button->setChild(text(QStringLiteral("Archive")));
  button->setOnTap([] {});
  ZarizoButtonOptions options;
  options.message = QStringLiteral("Archive");
  options.shortcuts = {menuShortcut(QString(), {LogicalKeyboardKey::character(QLatin1Char('e'))})};
  button->setOptions(options);
  button->move(400, 200);
  button->resize(button->sizeHint());
  button->show();
  test::drainEvents();
  // The position is given in global coordinates, hence the mapping from a point on the button's
  // surface.
  button->handleEnter(button->surface()->mapToGlobal(QPoint(5, 5)));
  save("tooltip");
  // Looked up after save(), whose clock advance gives the tooltip time to appear. The tooltip
  // object is a child of the surface, while bubble() is the box that is drawn.
  auto *bubble = button->surface()->findChild<AnchoredTooltip *>();
  ASSERT_NE(bubble, nullptr);
  ASSERT_NE(bubble->bubble(), nullptr);
  EXPECT_GT(bubble->bubble()->geometry().center().y(), button->geometry().bottom()) << "below the button";
  button->handleExit();
}

TEST_P(PopupScreens, Toasts) {
  Utils::showToast(ToastModel::text(QStringLiteral("Mail moved to trash"),
                                    {ToastButton::undo([](const ToastModel &) {})}));
  save("toast-undo");
  // Removes the first toast from the last slot, so that it does not show up in the second picture.
  ToastService::hideToast(ToastService::slotCount() - 1);
  Utils::showToast(
      DownloadFileToastModel(std::nullopt, std::nullopt, QStringLiteral("/home/ann/Downloads/report.pdf")));
  save("toast-download");
}

// Runs the task and the event variant one after the other in the same screen, each with its own
// picture.
TEST_P(PopupScreens, RecurrenceConfirm) {
  const struct {
    bool isTask;
    const char *name;
  } cases[] = {{true, "recurrence-task"}, {false, "recurrence-event"}};
  for (const auto &c : cases) {
    PopupDialog *dialog = Utils::showRecurrenceEditConfirmPopup(c.isTask);
    ASSERT_NE(dialog, nullptr);
    test::drainEvents();
    auto *popup = dialog->card()->findChild<RecurrenceEditConfirmPopup *>();
    // Moves the selection one step and then hovers the third row, so the picture shows a selected
    // and a hovered row at once.
    popup->selectNext();
    popup->rowButtons()[2]->handleEnter(QPointF());
    save(c.name);
    EXPECT_EQ(dialog->card()->width(), 320);
    // The dialog is closed and the queue drained before the next round, otherwise the second
    // picture would contain both dialogs.
    dialog->dismiss();
    test::drainEvents();
  }
}

TEST_P(PopupScreens, DeleteConfirmIdleAndBusy) {
  // The action waits 10000 on the clock, which keeps the dialog busy long enough for a picture:
  // save() uses up 400 of it and leaves 9600. The last advance passes the rest, so the action
  // finishes within the test.
  PopupDialog *dialog = Utils::showMobileConfirmPopup([]() -> QCoro::Task<void> { co_await delay(10000); });
  ASSERT_NE(dialog, nullptr);
  save("delete-confirm");
  dialog->card()->findChild<MobileConfirmPopup *>()->confirmButton()->onTap();
  save("delete-confirm-busy");
  clock_->advance(10000);
}

// Builds its content by chained calls: the text row first, then the pair of buttons, which get no
// handlers because nothing is pressed.
TEST_P(PopupScreens, BuilderDialog) {
  RowDialog dialog;
  // This builder is given its context explicitly.
  dialog.context = screen_.get();
  dialog.width = 280;
  dialog.borderRadius = 12;
  dialog.backgroundColor = ThemeContext::surfaceVariant();
  RowDialog::TextRow row;
  row.padding = QMargins(12, 12, 12, 12);
  row.color = ThemeContext::onSurface();
  row.text = QStringLiteral("Are you sure you want to proceed? Deleting your account will permanently remove "
                            "all your task data and "
                            "account information from our system. This action is irreversible.");
  dialog.text(row).doubleButton(ThemeContext::primary(), nullptr, nullptr);
  ASSERT_NE(dialog.show(), nullptr);
  save("builder-dialog");
  dialog.dismiss();
}

TEST_P(PopupScreens, FixedPopupCard) {
  PopupOptions options;
  options.size = QSizeF(440, 300);
  PopupDialog *dialog = Utils::showPopupDialog(
      [](PopupDialog *popup) {
        // The page is created as a child of the popup and returned to it as the body. The stretch
        // at the end keeps the two labels at the top of the card.
        auto *page = new QWidget(popup);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(20, 20, 20, 20);
        auto *title = new QLabel(QStringLiteral("New task"), page);
        title->setFont(ThemeContext::titleMedium().textBold().toFont(page->font()));
        column->addWidget(title);
        column->addWidget(new QLabel(QStringLiteral("A fixed card keeps its size whatever the body."), page));
        column->addStretch(1);
        return page;
      },
      options);
  ASSERT_NE(dialog, nullptr);
  save("popup-card");
  // The card must keep exactly the size passed in the options and not shrink to the two labels.
  EXPECT_EQ(dialog->card()->size(), QSize(440, 300));
}

// Runs each of the eight tests in both themes and names the runs after the theme, as in
// Toasts/light.
INSTANTIATE_TEST_SUITE_P(Themes, PopupScreens, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto &info) { return info.param == Brightness::dark ? "dark" : "light"; });

} // namespace
