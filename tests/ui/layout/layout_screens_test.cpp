// Renders the list-detail layout, the details page, the side bar and the
// swipe cells in both themes to PNG files for review.
#include "components/controls/master_detail/detail_page.h"
#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/side_pane/side_pane.h"
#include "components/controls/side_pane/side_pane_scaffold.h"
#include "components/controls/swipe_action_cell/slide_action_row.h"
#include "components/controls/virtual_list/load_more_controller.h"
#include "components/controls/virtual_list/load_more_footer.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "config/theme/theme_context.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// Rows are indexed with i % 12, so this table and kSubjects must both keep twelve entries; a
// shorter one would be read past its end.
const char *kSenders[] = {"Ann Lee",  "Design team", "Marco Diaz", "Billing",    "Priya Nair", "Tom Weber",
                          "Calendar", "Sara Kim",    "Ops alerts", "Noah Brown", "Lena Roth",  "Kai Chen"};
const char *kSubjects[] = {"Plans for the offsite",
                           "Review: new onboarding flow",
                           "Lunch on Friday?",
                           "Your invoice for November",
                           "Draft of the quarterly report",
                           "Re: flight times",
                           "Invitation: standup 9:30",
                           "Photos from the trip",
                           "Disk usage above 90 %",
                           "Notes from yesterday's call",
                           "Contract renewal",
                           "Re: design tokens"};

// The colour goes into the label's own palette when it is built: the style's colour if it has one,
// otherwise the theme's onBackground at that moment. A label made before a theme switch therefore
// keeps its old colour. With no parent given, the caller must pass the label to a layout or an
// options struct.
QLabel *label(const QString &text, const TextStyle &style, QWidget *parent = nullptr) {
  auto *l = new QLabel(text, parent);
  l->setFont(style.toFont(l->font()));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, style.color.value_or(ThemeContext::onBackground()));
  l->setPalette(p);
  return l;
}

// Builds one list row from its index alone, so the same i gives the same text in both themes. The
// index must not be negative, because i % 12 would then be negative too.
QWidget *mailRow(int i, bool selected) {
  auto *row = new QWidget;
  row->setAutoFillBackground(true);
  QPalette p = row->palette();
  // The selected fill is a translucent tint, so whatever lies behind the row shows through; the
  // unselected fill is the plain background colour.
  QColor fill = ThemeContext::outlineVariant();
  fill.setAlphaF(ThemeContext::isDarkMode() ? 0.12 : 0.06);
  p.setColor(QPalette::Window, selected ? fill : ThemeContext::background());
  row->setPalette(p);
  auto *column = new QVBoxLayout(row);
  column->setContentsMargins(16, 8, 16, 8);
  column->setSpacing(2);
  auto *top = new QHBoxLayout;
  // Stretch 1 gives the sender the spare width and pushes the time to the right edge.
  top->addWidget(label(QString::fromUtf8(kSenders[i % 12]), ThemeContext::titleSmall().textBold()), 1);
  // Hours run from 9 to 16 and minutes are padded to two digits. Row 9 gives 9 + 1 = 10 and 63 %
  // 60 = 3, shown as 10:03.
  top->addWidget(label(QStringLiteral("%1:%2").arg(9 + i % 8).arg(i * 7 % 60, 2, 10, QChar('0')),
                       ThemeContext::labelSmall().textColor(ThemeContext::outlineVariant())));
  column->addLayout(top);
  column->addWidget(label(QString::fromUtf8(kSubjects[i % 12]), ThemeContext::bodyMedium()));
  return row;
}

QWidget *detailsFor(int i, QWidget *parent) {
  DetailPageOptions o;
  o.title = QString::fromUtf8(kSubjects[i % 12]);
  auto *star = new QLabel(QStringLiteral("☆"));
  star->setFixedSize(32, 32);
  star->setAlignment(Qt::AlignCenter);
  o.actions = {star};
  for (int line = 0; line < 6; ++line) {
    auto *text = label(
        line == 0
            ? QStringLiteral("From %1").arg(QString::fromUtf8(kSenders[i % 12]))
            : QStringLiteral("Paragraph %1 of the message, with enough words to fill a line.").arg(line),
        line == 0 ? ThemeContext::titleSmall() : ThemeContext::bodyMedium());
    text->setContentsMargins(20, 10, 20, 0);
    text->setWordWrap(true);
    o.children.push_back(text);
  }
  return new DetailPage(std::move(o), parent);
}

// Ids run from mail0 to mail(count - 1), and these are the strings the tests pass to openDetails.
std::vector<ListDetailEntry> mailEntries(int count) {
  std::vector<ListDetailEntry> items;
  for (int i = 0; i < count; ++i) {
    ListDetailEntry e;
    e.id = QStringLiteral("mail%1").arg(i);
    // Both builders capture i by value because they may run after the loop has ended. The details
    // builder ignores its flag and its callback.
    e.builder = [i](bool selected) { return mailRow(i, selected); };
    e.detailsBuilder = [i](QWidget *parent, bool, std::function<void()>) { return detailsFor(i, parent); };
    items.push_back(e);
  }
  return items;
}

// Each call creates a new header widget and reads the theme colours afresh. Call it once per pane,
// and only after the theme mode is set.
SidePaneOptions sideOptions() {
  SidePaneOptions o;
  auto leaf = [](const char *route, const char *title, std::optional<int> badge, QColor color) {
    SidePaneItem item;
    item.route = QString::fromLatin1(route);
    item.title = QString::fromLatin1(title);
    item.badgeCount = badge;
    item.color = color;
    return item;
  };
  SidePaneItem more;
  more.route = QStringLiteral("more");
  more.title = QStringLiteral("More");
  more.expandedTitle = QStringLiteral("Less");
  more.children = {leaf("drafts", "Drafts", 2, Qt::transparent),
                   leaf("spam", "Spam", std::nullopt, Qt::transparent)};
  SidePaneItem account;
  account.route = QStringLiteral("ann@example.com");
  account.compact = true;
  // The entries cover different tile cases: a compact one with no title, badge counts of 3, 0 and
  // 12, no badge at all, a group with two children, and a title too long for the width of 200.
  o.items = {account,
             leaf("inbox", "Inbox", 3, QColor(0x4f, 0x7c, 0xff)),
             leaf("starred", "Starred", 0, QColor(0xf5, 0xb3, 0x1b)),
             leaf("sent", "Sent", std::nullopt, QColor(0x3c, 0xb3, 0x71)),
             more,
             leaf("trash", "Trash with a long name that does not fit", 12, QColor(0xe5, 0x48, 0x4d))};
  o.selectedRoute = QStringLiteral("inbox");
  o.width = 200;
  o.backgroundColor = ThemeContext::surface();
  o.borderColor = ThemeContext::surface();
  QColor selected = ThemeContext::outlineVariant();
  selected.setAlphaF(ThemeContext::isDarkMode() ? 0.12 : 0.06);
  o.selectedColor = selected;
  QColor hover = ThemeContext::outlineVariant();
  hover.setAlphaF(0.05);
  o.hoverColor = hover;
  o.textStyle = ThemeContext::labelLarge().textColor(ThemeContext::onBackground());
  o.subtitleStyle = ThemeContext::labelMedium().textColor(ThemeContext::outlineVariant());
  auto *header = new QWidget;
  header->setFixedHeight(14);
  o.header = header;
  return o;
}

// Delivers the enter event directly and synchronously, so the hover look does not depend on where
// the real cursor is.
void hover(QWidget *w) {
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(w, &enter);
}

// No release follows, so the widget is still held down when the screenshot is taken.
void press(QWidget *w) {
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &down);
}

class LayoutScreens : public ::testing::TestWithParam<Brightness> {
protected:
  // Runs once before the suite's first test. The folder has to exist by then, since QImage::save
  // does not create directories.
  static void SetUpTestSuite() {
    ThemeContext::install();
    QDir().mkpath(test::screenDir(QStringLiteral("layout")));
  }
  // The mode is set before the test body runs because the helpers above copy theme colours while
  // they build widgets.
  void SetUp() override {
    Utils::setThemeMode(GetParam() == Brightness::dark ? ThemeMode::dark : ThemeMode::light);
  }
  // The mode is global state, so it is put back for whichever test runs next.
  void TearDown() override { Utils::setThemeMode(ThemeMode::system); }

  // Pending events are drained first so that layout and theme changes are settled before the grab.
  // The theme is appended to the file name, as in swipe-cells-...-dark.png, which keeps the two
  // parameter runs from overwriting each other. The returned image is the one in memory, so pixel
  // checks still work if writing the file fails.
  QImage save(QWidget *w, const char *what) {
    test::drainEvents();
    const QString name =
        QStringLiteral("%1/%2-%3.png")
            .arg(test::screenDir(QStringLiteral("layout")), QString::fromLatin1(what),
                 GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    const QImage image = w->grab().toImage();
    EXPECT_TRUE(image.save(name)) << name.toStdString();
    return image;
  }
  // As a fixture member, the clock is in place before SetUp and outlives the widgets local to a
  // test body.
  test::ScopedVirtualClock clock_;
};

// A plain backdrop in the window colour, so that screenshots have the page's ground.
std::unique_ptr<QWidget> stage(QSize size) {
  // The caller owns the stage through the pointer, and widgets created with it as parent are
  // deleted with it.
  auto w = std::make_unique<QWidget>();
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, ThemeContext::background());
  w->setPalette(p);
  w->resize(size);
  return w;
}

TEST_P(LayoutScreens, ListDetailSideBySide) {
  ListDetailLayoutOptions o;
  o.items = mailEntries(200);
  o.breakpoint = 600;
  o.masterWidth = 320;
  o.minWidth = 240;
  o.maxWidth = 440;
  // 200 rows at an estimated 56 come to 11200, far more than the window height of 520, so there is
  // an end to scroll to.
  o.estimatedRowHeight = 56;
  o.masterTitle = label(QStringLiteral("  Inbox"), ThemeContext::titleMedium().textBold());
  o.showMasterDivider = true;
  o.masterDividerColor = ThemeContext::outline();
  // The callback is never invoked, so a load that starts never finishes and the footer stays in
  // its loading state for the second shot.
  o.loadMore = [](std::function<void(LoadOutcome)>) {};
  ListDetailLayout layout(std::move(o));
  // 960 is above the breakpoint of 600, which puts both panes side by side.
  layout.resize(960, 520);
  layout.show();
  layout.openDetails(QStringLiteral("mail2"));
  const QImage image = save(&layout, "list-detail-side-by-side");
  EXPECT_EQ(layout.masterPane()->width(), 320);
  // The divider is drawn in the outline colour right after the master.
  EXPECT_EQ(image.pixelColor(321, 300).rgb(), ThemeContext::outline().rgb());

  layout.list()->setScrollOffset(layout.list()->maxScrollOffset()); // the load-more footer spins
  save(&layout, "list-detail-at-end-loading");
}

// Takes one layout through three stages: 480 wide with the list alone, the same width with details
// open, then 900 wide with nothing open.
TEST_P(LayoutScreens, ListDetailSingle) {
  ListDetailLayoutOptions o;
  o.items = mailEntries(30);
  o.breakpoint = 600;
  o.masterWidth = 320;
  o.minWidth = 240;
  o.maxWidth = 440;
  o.masterTitle = label(QStringLiteral("  Inbox"), ThemeContext::titleMedium().textBold());
  // The raw pointer is kept because the options are moved into the layout, and the last check
  // still needs the widget.
  auto *placeholder = label(QStringLiteral("No mail selected"), ThemeContext::bodyMedium());
  o.placeholder = placeholder;
  ListDetailLayout layout(std::move(o));
  layout.resize(480, 520);
  layout.show();
  save(&layout, "list-detail-single-list");
  layout.openDetails(QStringLiteral("mail4"));
  save(&layout, "list-detail-single-details");
  // Details are closed before widening, so the second pane has no mail to show and falls back to
  // the placeholder.
  layout.closeDetails();
  layout.resize(900, 520);
  save(&layout, "list-detail-placeholder");
  // isVisible is true only if the ancestors are shown as well, so this also covers the pane that
  // holds the placeholder.
  EXPECT_TRUE(placeholder->isVisible());
}

TEST_P(LayoutScreens, DetailBackButtonStates) {
  auto w = stage(QSize(4 * 48, 48));
  auto *row = new QHBoxLayout(w.get());
  DetailBackButton *buttons[4];
  // The loop variable is a reference to the array slot, so the assignment fills buttons for the
  // state changes below.
  for (auto *&b : buttons) {
    b = new DetailBackButton(w.get());
    row->addWidget(b);
  }
  w->show();
  hover(buttons[1]);
  // setDown changes the look without emitting clicked.
  buttons[2]->setDown(true);
  buttons[3]->setEnabled(false);
  save(w.get(), "detail-back-button-normal-hover-pressed-disabled");
}

TEST_P(LayoutScreens, SidePaneStates) {
  auto w = stage(QSize(3 * 220, 320));
  auto *row = new QHBoxLayout(w.get());
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(20);
  SidePane *panes[3];
  for (auto *&pane : panes) {
    pane = new SidePane(sideOptions(), w.get());
    row->addWidget(pane);
  }
  w->show();
  test::drainEvents();
  // 1: as built. 2: hover on Sent, group open with Drafts selected. 3: pressed Sent.
  hover(panes[1]->tileFor(QStringLiteral("sent")));
  // Drafts is a child of the group "more", and selecting it is what should open the group; the
  // check after the screenshot confirms that.
  panes[1]->setSelectedRoute(QStringLiteral("drafts"));
  press(panes[2]->tileFor(QStringLiteral("sent")));
  const QImage image = save(w.get(), "side-pane-normal-hover-open-pressed");
  EXPECT_TRUE(panes[1]->isGroupOpen(QStringLiteral("more")));
  // The selected row's fill sits between the side bar colour and the line colour.
  const QWidget *inbox = panes[0]->tileFor(QStringLiteral("inbox"));
  // The tile's own coordinates are mapped to the stage, because the image was grabbed from there.
  // For a tile 200 wide the point is 140 across and 4 down.
  const QPoint inside = inbox->mapTo(w.get(), QPoint(inbox->width() - 60, 4));
  EXPECT_NE(image.pixelColor(inside).rgb(), ThemeContext::surface().rgb());
}

TEST_P(LayoutScreens, SidePaneScaffold) {
  SidePaneScaffoldOptions o;
  o.sideBar = new SidePane(sideOptions());
  o.body = label(QStringLiteral("  Mail list goes here"), ThemeContext::bodyLarge());
  o.sidebarWidth = 180;
  SidePaneScaffold scaffold(std::move(o));
  scaffold.resize(600, 300);
  scaffold.show();
  save(&scaffold, "side-pane-scaffold");
}

TEST_P(LayoutScreens, SwipeCells) {
  // Six cells of 60 with five gaps of 4 take 380 of the 384 available.
  auto w = stage(QSize(480, 6 * 64));
  auto *column = new QVBoxLayout(w.get());
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  TextStyle actionText = ThemeContext::labelMedium().textBold().textColor(Qt::white);
  // The argument only sets the key and picks the mail row; the offset itself is applied after the
  // cells are shown.
  auto make = [&](double x) {
    SlideActionRowOptions o;
    o.key = QStringLiteral("cell%1").arg(x);
    // The mask keeps the row index between 0 and 7 even for negative offsets: -100 gives 4 and
    // -200 gives 0. A remainder would stay negative and index before the tables.
    o.child = mailRow(int(x) & 7, false);
    SlideAction archive{QStringLiteral("Archive"), std::nullopt, actionText,
                        QColor(0x3c, 0xb3, 0x71),  100,          {}};
    SlideAction trash{QStringLiteral("Move to trash"), std::nullopt, actionText,
                      QColor(0xe5, 0x48, 0x4d),        100,          {}};
    SlideAction read{QStringLiteral("Mark read"),
                     QStringLiteral("Shift R"),
                     actionText,
                     QColor(0x4f, 0x7c, 0xff),
                     100,
                     {}};
    o.trailingActions = {archive, trash};
    o.leadingActions = {read};
    o.backgroundColor = ThemeContext::background();
    auto *cell = new SlideActionRow(std::move(o), w.get());
    cell->setFixedHeight(60);
    column->addWidget(cell);
    return cell;
  };
  make(0);
  SlideActionRow *half = make(-100);
  // Two trailing actions of 100 each make -200 the fully open position, while 120 below goes past
  // the single leading action's 100.
  SlideActionRow *open = make(-200);
  SlideActionRow *leading = make(120);
  SlideActionRow *pressed = make(-200);
  make(-20);
  w->show();
  test::drainEvents();
  half->setOffset(-100);
  open->setOffset(-200);
  leading->setOffset(120);
  pressed->setOffset(-200);
  // The sixth cell's pointer was not kept; it is the last one created, so it comes last among the
  // children.
  w->findChildren<SlideActionRow *>().last()->setOffset(-20);
  press(pressed->buttons()[0]);
  const QImage image = save(w.get(), "swipe-cells-closed-half-open-leading-pressed-slight");
  // The open cell's outer 100 show action 0 (archive, green).
  const QPoint outer = open->mapTo(w.get(), QPoint(480 - 50, 8));
  EXPECT_EQ(image.pixelColor(outer).rgb(), QColor(0x3c, 0xb3, 0x71).rgb());
}

TEST_P(LayoutScreens, LoadMoreFooterStates) {
  auto w = stage(QSize(4 * 80, 60));
  auto *row = new QHBoxLayout(w.get());
  row->setContentsMargins(0, 0, 0, 0);
  LoadMoreController controllers[4];
  // The four controllers are left idle, loading, ended and failed, in the order the file name
  // lists. The last two request a load first, so that finish has one to end.
  controllers[1].requestLoading();
  controllers[2].requestLoading();
  controllers[2].finish(LoadOutcome::noMore);
  controllers[3].requestLoading();
  controllers[3].finish(LoadOutcome::failed);
  for (auto &c : controllers)
    row->addWidget(new LoadMoreFooter(&c, w.get()));
  w->show();
  save(w.get(), "load-more-footer-idle-loading-end-failed");
}

// A plain test without the fixture, so it installs the theme and resets the mode itself. The
// layout is built in light mode and must repaint its divider after the switch without being
// rebuilt.
TEST(LayoutThemeSwitch, DividerFollowsTheTheme) {
  ThemeContext::install();
  Utils::setThemeMode(ThemeMode::light);
  ListDetailLayoutOptions o;
  o.items = mailEntries(5);
  o.breakpoint = 600;
  o.masterWidth = 300;
  o.minWidth = 240;
  o.maxWidth = 440;
  ListDetailLayout layout(std::move(o));
  layout.resize(800, 300);
  layout.show();
  test::drainEvents();
  Utils::setThemeMode(ThemeMode::dark);
  test::drainEvents();
  const QImage image = layout.grab().toImage();
  // Column 301 lies just right of the 300 wide master. The expected colour is read while dark mode
  // is still on, so the reset has to come after this check.
  EXPECT_EQ(image.pixelColor(301, 150).rgb(), ThemeContext::outline().rgb());
  Utils::setThemeMode(ThemeMode::system);
}

// The generator gives the runs readable suffixes, such as SwipeCells/dark; the names must be
// unique within the suite.
INSTANTIATE_TEST_SUITE_P(Both, LayoutScreens, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto &info) { return info.param == Brightness::dark ? "dark" : "light"; });

} // namespace
