// The mail tab signed out, on the sample mail of two accounts: the side
// bar, the list, the main button per label, the bulk view and the confirm
// popup. The states are written as PNGs for review under the build's
// ui-screens/mail (or ZARIZO_SCREENSHOT_DIR).
#include "app/screenshot_world.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/keyboard/key_registry.h"
#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/side_pane/side_pane_scaffold.h"
#include "components/controls/swipe_action_cell/slide_action_row.h"
#include "config/core/asset_bundle.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/domain/fake_user.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/mail/application/mail_sample.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "features/task/presentation/screens/task_quick_view.h"
#include "support/test_env.h"

#include "features/common/controls/zarizo_search_bar.h"
#include "features/mail/presentation/mail_action_confirm_popup.h"
#include "features/mail/presentation/mail_content_widget.h"
#include "features/mail/presentation/mail_detail_screen.h"
#include "features/mail/presentation/mail_list_rules.h"
#include "features/mail/presentation/mail_screen.h"
#include "features/preference/application/local_pref_controller.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"
#include <QFile>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

namespace zarizo::test {
namespace {

// The sample mail as the tab reads it from the world's assets, with the
// Gmail threads of `threads` (thread id to sender, subject and text) from
// that sender, with that subject and that text as their body.
struct SampleText {
  // The cases further down fill this by position, so the order of the three matters. The text is
  // used twice: wrapped in a paragraph as the HTML body, and bare as the snippet.
  QString sender, subject, text;
};
// Swaps the link to the source tree's sample mail for a private copy and rewrites the chosen
// threads in it. It has to run after SetUp, which makes the link, and before open(), which reads
// the mail. Its assertions only leave this function, so the caller must look at HasFatalFailure
// before going on.
void writeSampleMail(const std::map<QString, SampleText> &threads) {
  const QString source = sourcePath(QStringLiteral("assets/mock"));
  const QString target = AssetBundle::instance().root() + QStringLiteral("/mock");
  // This takes away the link itself, not the folder it points to. Without it the writes below
  // would go through the link and change the sample mail in the source tree.
  QFile::remove(target);
  QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString from = files.next();
    // The part cut off keeps its leading slash: with a source of /src/mock, the file
    // /src/mock/mail/a.json becomes the target followed by /mail/a.json. The folder is made first
    // because QFile::copy does not create one.
    const QString to = target + from.mid(source.size());
    QDir().mkpath(QFileInfo(to).path());
    QFile::copy(from, to);
  }
  for (const auto &[thread, sample] : threads) {
    const QString path = target + QStringLiteral("/mail/gmail/threads/") + thread + QStringLiteral(".json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    Json json = json::parse(file.readAll());
    // The same QFile is opened again for writing below, and an open QFile cannot be opened a
    // second time.
    file.close();
    // Every message of the thread gets the same sender, subject and text, so it does not matter
    // which of them a row or an open thread takes its lines from.
    for (Json &message : json["messages"]) {
      Json &payload = message["payload"];
      for (Json &header : payload["headers"]) {
        // The names are compared exactly, case included. Headers with other names, such as a date,
        // stay as the sample has them.
        if (header["name"] == "From")
          header["value"] = (sample.sender + QStringLiteral(" <sender@example.org>")).toStdString();
        else if (header["name"] == "Subject")
          header["value"] = sample.subject.toStdString();
      }
      payload["mimeType"] = "text/html";
      // The parts have to go along with the change of type: what is left is a message of a single
      // part whose only content is the body set next.
      payload.erase("parts");
      // Gmail carries body data in the URL-safe Base64 alphabet. As an example, "<p>xz</p>"
      // becomes "PHA-eHo8L3A-", where the plain alphabet would have a plus sign in place of each
      // dash.
      payload["body"]["data"] = (QStringLiteral("<p>") + sample.text + QStringLiteral("</p>"))
                                    .toUtf8()
                                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                                    .toStdString();
      message["snippet"] = sample.text.toStdString();
    }
    // Truncating matters because the new JSON can be shorter than the old, and a leftover tail
    // would make the file unreadable as JSON.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(json.dump()));
  }
  // Drops what the bundle may have read through the link earlier, so that the next read comes from
  // the rewritten copy.
  AssetBundle::instance().clearCache();
}

// The runs of image rows holding ink (a pixel clearly darker than the
// corner), top to bottom, each as its first and last row; lines stand at
// least two rows apart.
std::vector<std::pair<int, int>> inkBands(const QImage &image) {
  // The corner pixel stands for the background, so no ink may reach it. The paper must also be
  // light: on white (255) a pixel counts as ink below 195, while on paper of grey 60 or darker
  // nothing could ever count.
  const int paper = qGray(image.pixel(0, 0));
  // Ink on rows 4 to 9, 11 and 14 gives two bands, 4 to 11 and 14 to 14: row 11 follows a single
  // blank row and joins the band before it, row 14 follows two and starts its own. An image
  // without ink gives no band.
  std::vector<std::pair<int, int>> bands;
  bool inBand = false;
  for (int y = 0; y < image.height(); ++y) {
    bool ink = false;
    for (int x = 0; x < image.width() && !ink; ++x)
      ink = qGray(image.pixel(x, y)) < paper - 60;
    // A mark a row apart from its letter (a Myanmar stack's foot) belongs
    // to their line.
    if (ink && !inBand && !bands.empty() && bands.back().second == y - 2)
      inBand = true;
    if (ink && !inBand)
      bands.push_back({y, y});
    if (ink)
      bands.back().second = y;
    inBand = ink;
  }
  return bands;
}

// How many rows of ink a line of `text` in `font` covers, drawn with room to
// spare.
int inkHeightOf(const QFont &font, const QString &text) {
  // The text's baseline is at row 150, which leaves about as much room above as below, so that
  // even tall stacks of marks are not cut. This makes the result a fair measure for text that may
  // have been cut elsewhere.
  QImage image(1200, 300, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QPoint(10, 150), text);
  p.end();
  const std::vector<std::pair<int, int>> bands = inkBands(image);
  // Measures from the first inked row to the last with the gaps between bands counted in: bands
  // 140 to 143 and 146 to 155 give 16. Text that leaves no ink gives 0.
  return bands.empty() ? 0 : bands.back().second - bands.front().first + 1;
}

// The fixture of all tests here. SetUp prepares the world but no window, so a test can still
// change preferences, sample mail or brightness before open() builds the app on them. Mail actions
// end in planned_, where a test reads which call was asked for.
class MailTab : public AuthWorld {
protected:
  // The base class goes first because the asset root used below belongs to its world. The
  // container is made current before any widget exists, and the brightness is fixed to light so
  // that the pictures do not depend on the machine's own setting.
  void SetUp() override {
    AuthWorld::SetUp();
    // The world's asset folder holds its own configuration; the sample
    // mailbox comes from the source tree.
    QFile::link(sourcePath(QStringLiteral("assets/mock")),
                AssetBundle::instance().root() + QStringLiteral("/mock"));
    AssetBundle::instance().clearCache();
    ThemeContext::install();
    ThemeContext::setPlatformBrightnessOverride(Brightness::light);
    Popups::install();
    container_ = std::make_shared<ProviderContainer>();
    // The callback does nothing. What counts is the subscription, which keeps the auth provider
    // listened to for the whole test and not just for the moment of a read.
    keepAuth_ = container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
    setCurrentContainer(container_.get());
    planned_.clear();
    // The runner only records the plan. It is static and captures this fixture, so TearDown has to
    // take it away again before the fixture is gone.
    MailListScreen::setPlanRunner([this](const MailActionPlan &plan) { planned_.push_back(plan); });
  }
  // Undoes SetUp from the outside in: the runner that points at this fixture, then the widgets
  // that use the container, then the subscription into it, and the container last. The brightness
  // and text scale are process-wide and would otherwise carry over into the next test.
  void TearDown() override {
    MailListScreen::setPlanRunner({});
    window_.reset();
    keepAuth_ = Subscription();
    setCurrentContainer(nullptr);
    container_.reset();
    drainEvents();
    ThemeContext::setPlatformBrightnessOverride(std::nullopt);
    ThemeContext::setTextScaler(1.0);
    AuthWorld::TearDown();
  }
  // Shows the whole app in a 1280 by 720 window, switches to the mail tab and waits, at most 5
  // seconds each, for the screen and for a list with rows. It returns a value, so it can only use
  // EXPECT; callers assert that the result is not null before using it.
  MailScreen *open() {
    window_ = std::make_unique<QWidget>();
    window_->resize(1280, 720);
    app_ = new ExampleApp(window_.get());
    app_->setGeometry(window_->rect());
    Utils::setMainContext(app_);
    app_->setContainer(container_);
    window_->show();
    drainEvents();
    tabNotifier().setValue(TabType::mail);
    MailScreen *screen = nullptr;
    // The condition assigns as it tests, so once the wait succeeds the variable holds the screen
    // that was found. After a timeout it is null and the wait for rows is skipped.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return (screen = window_->findChild<MailScreen *>()) != nullptr; }, 5000));
    if (screen) {
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return screen->listScreen() && !screen->listScreen()->rows().isEmpty(); }, 5000));
    }
    drainEvents();
    return screen;
  }
  // Picks an item by its route without the mouse, looking through the expanded items so that the
  // group it belongs to need not be open. A route that no item has selects nothing and reports
  // nothing, so the checks after the call have to notice it.
  void select(MailScreen *screen, const QString &route) {
    for (const SidePaneItem &item : SidePane::expandAll(screen->sideBar()->options().items))
      if (item.route == route) {
        screen->sideBar()->selectRoute(item);
        break;
      }
    drainEvents();
  }
  // Joins the button's labels with a space. With a single label the result is exactly its text,
  // which is what the tests compare.
  QString mainButtonText(MailScreen *screen) {
    QStringList texts;
    for (QLabel *l : screen->listScreen()->mainButton()->findChildren<QLabel *>())
      texts << l->text();
    return texts.join(QLatin1Char(' '));
  }
  // Saves the window as a PNG, in the folder named by the environment variable if that is set and
  // not empty. The window must exist, and a picture that cannot be written fails the test.
  void shoot(const QString &name) {
    QString dir = qEnvironmentVariable("ZARIZO_SCREENSHOT_DIR");
    if (dir.isEmpty())
      dir = screenDir(QStringLiteral("mail"));
    QDir().mkpath(dir);
    // The wait keeps the event loop running, so timers and repaints that fall due within these 150
    // ms are done before the picture is taken.
    QTest::qWait(150);
    drainEvents();
    EXPECT_TRUE(window_->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
  }

  // Shared with the app, which gets the same pointer in open(). Preferences set through it
  // therefore reach the widgets on screen.
  std::shared_ptr<ProviderContainer> container_;
  Subscription keepAuth_;
  std::unique_ptr<QWidget> window_;
  // Owned by window_ as its child widget. It dangles once the window is reset and must not be
  // deleted by hand.
  ExampleApp *app_ = nullptr;
  // The plans in the order they were run, emptied in SetUp.
  std::vector<MailActionPlan> planned_;
};

TEST_F(MailTab, SignedOutShowsTheSampleMailOfBothAccounts) {
  MailScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(screen->sideBar(), nullptr);
  QStringList groups;
  // The group "More" holds further labels and not an account, so it is left out. The groups that
  // remain are the accounts, of which the sample has two.
  for (const SidePaneItem &item : screen->sideBar()->options().items)
    if (item.isGroup() && item.route != QStringLiteral("More"))
      groups << item.route;
  EXPECT_EQ(groups.size(), 2) << groups.join(QLatin1Char(',')).toStdString();
  QSet<QString> hosts;
  // The unified inbox must hold rows of both accounts; gathering the hosts in a set reduces any
  // number of rows to the distinct accounts.
  for (const MailEntity &m : screen->listScreen()->rows())
    hosts.insert(m.hostEmail());
  EXPECT_EQ(hosts.size(), 2);
  EXPECT_EQ(screen->sideBar()->currentRoute(), QStringLiteral("INBOX"));
  EXPECT_EQ(mainButtonText(screen), QStringLiteral("Compose"));
  shoot(QStringLiteral("mail-light-inbox"));

  // A thread open beside the list.
  MailListScreen *list = screen->listScreen();
  list->openDetails(list->rows().front().id().value_or(QString()));
  drainEvents();
  EXPECT_EQ(list->selectedItemId(), list->rows().front().id());
  shoot(QStringLiteral("mail-light-thread"));

  // The platform's brightness stays fixed to light, so the dark look can only come from this
  // preference. Waiting on the coroutine makes sure the change is complete before anything is
  // checked.
  ASSERT_TRUE(
      QCoro::waitFor(container_->read(localPrefControllerProvider)->set({.themeMode = ThemeMode::dark})));
  drainEvents();
  // A new look keeps the list and its open thread.
  EXPECT_EQ(screen->listScreen(), list);
  EXPECT_EQ(list->selectedItemId(), list->rows().front().id());
  shoot(QStringLiteral("mail-dark-thread"));
  list->closeDetails();
  shoot(QStringLiteral("mail-dark-inbox"));
}

struct LabelButtonCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and made of
  // characters that GoogleTest accepts there: letters, digits and underscores.
  const char *name;
  QString route; // "%1" is the first account
  QString button;
};

// Adds the label case to the fixture, so each case gets its own world, container and window.
class MailTabLabels : public MailTab, public testing::WithParamInterface<LabelButtonCase> {};

TEST_P(MailTabLabels, ShowTheirMainButton) {
  MailScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  // The account is found by position: the seventh item of the side bar is taken to be the first
  // account's group. Adding or removing an item above it means changing this index, here and in
  // the test of one account's label.
  const QString first = screen->sideBar()->options().items[6].route;
  // A route with the placeholder gets the account put before the label, so "%1TRASH" becomes the
  // account's route followed by TRASH. The others are passed as they are, since QString::arg warns
  // when there is no placeholder to fill.
  select(screen,
         GetParam().route.contains(QStringLiteral("%1")) ? GetParam().route.arg(first) : GetParam().route);
  ASSERT_NE(screen->listScreen(), nullptr);
  EXPECT_EQ(mainButtonText(screen), GetParam().button);
}

// The folders whose mail can be cleared in one go (trash, spam, drafts) offer that in place of
// Compose. The last two cases check that the label decides this and not whether one account or all
// are shown.
INSTANTIATE_TEST_SUITE_P(MailTab, MailTabLabels,
                         testing::Values(LabelButtonCase{"Inbox", "INBOX", "Compose"},
                                         LabelButtonCase{"Trash", "TRASH", "Empty Trash"},
                                         LabelButtonCase{"Spam", "SPAM", "Empty Spam"},
                                         LabelButtonCase{"Drafts", "DRAFT", "Discard Drafts"},
                                         LabelButtonCase{"Sent", "SENT", "Compose"},
                                         LabelButtonCase{"AccountTrash", "%1TRASH", "Empty Trash"},
                                         LabelButtonCase{"AccountInbox", "%1INBOX", "Compose"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Choosing an account's folder with the mouse builds the list anew, but the
// side bar stays as the user left it: the groups opened stay open (the rows
// do not jump under the pointer) and the keyboard focus stays in it.
TEST_F(MailTab, ClickingAnAccountFolderKeepsTheOpenGroupsAndTheFocusInTheSideBar) {
  MailScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  // Qt reports a focus widget only while the application has an active window, so without this the
  // focus check further down would have nothing to look at.
  QApplication::setActiveWindow(window_.get());
  const QString account = QString::fromLatin1(SampleIdentity::userEmail);
  // The tile is looked up again for each click, so no pointer is kept across a rebuild of the side
  // bar. The assertion inside leaves only the lambda; the checks after each click catch a click
  // that did not happen.
  const auto click = [&](const QString &route) {
    QWidget *tile = screen->sideBar()->tileFor(route);
    ASSERT_TRUE(tile) << route.toStdString();
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    drainEvents();
  };
  click(QStringLiteral("More"));
  ASSERT_TRUE(screen->sideBar()->isGroupOpen(QStringLiteral("More")));
  click(account);
  ASSERT_TRUE(screen->sideBar()->isGroupOpen(account));
  // The tile's place is taken in window coordinates after both groups are open. A group that
  // closed, or a side bar that scrolled, would move the tile and show up as another value.
  const int draftTop =
      screen->sideBar()->tileFor(account + QStringLiteral("DRAFT"))->mapTo(window_.get(), QPoint()).y();
  // Each folder differs from the one selected before it, so each click has to build a new list; a
  // click on the folder already shown would keep the old one.
  for (const char *folder : {"SENT", "DRAFT", "TRASH"}) {
    SCOPED_TRACE(folder);
    MailListScreen *before = screen->listScreen();
    click(account + QString::fromLatin1(folder));
    EXPECT_NE(screen->listScreen(), before) << "a new list for the folder";
    EXPECT_EQ(screen->sideBar()->currentRoute(), account + QString::fromLatin1(folder));
    EXPECT_TRUE(screen->sideBar()->isGroupOpen(QStringLiteral("More")));
    EXPECT_TRUE(screen->sideBar()->isGroupOpen(account));
    EXPECT_EQ(
        screen->sideBar()->tileFor(account + QStringLiteral("DRAFT"))->mapTo(window_.get(), QPoint()).y(),
        draftTop);
    const QWidget *focused = QApplication::focusWidget();
    // The side bar, the window's own keyboard sink or the new list: never
    // a control elsewhere that the rebuild happened to pass it to.
    EXPECT_TRUE(!focused || screen->sideBar()->isAncestorOf(focused) ||
                focused->objectName() == QLatin1String("zarizoMainFocus") ||
                screen->listScreen()->isAncestorOf(focused))
        << (focused ? focused->objectName().toStdString() + " " + focused->metaObject()->className() : "");
  }
  shoot(QStringLiteral("mail-sidebar-kept-open"));
}

TEST_F(MailTab, ChoosingALabelOfOneAccountListsThatAccountAlone) {
  MailScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  // The same position as in the label cases: the first account's group is the seventh item.
  const QString first = screen->sideBar()->options().items[6].route;
  select(screen, first + QStringLiteral("INBOX"));
  ASSERT_NE(screen->listScreen(), nullptr);
  EXPECT_EQ(screen->listScreen()->email(), first);
  // Emptying a label reads the account shown here: the other keeps its mail.
  EXPECT_EQ(MailListController::email(), first);
  for (const MailEntity &m : screen->listScreen()->rows())
    EXPECT_EQ(m.hostEmail(), first);
  EXPECT_EQ(screen->sideBar()->currentRoute(), first + QStringLiteral("INBOX"));
  // The same item again keeps the list.
  MailListScreen *before = screen->listScreen();
  select(screen, first + QStringLiteral("INBOX"));
  EXPECT_EQ(screen->listScreen(), before);
  // Inbox of all accounts is another selection.
  select(screen, QStringLiteral("INBOX"));
  EXPECT_NE(screen->listScreen(), before);
  // No address means all accounts at once, which is how the list starts out.
  EXPECT_EQ(screen->listScreen()->email(), std::nullopt);
}

TEST_F(MailTab, EmptyTrashAsksWithThePermanentText) {
  MailScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  select(screen, QStringLiteral("TRASH"));
  // Calls the button's action directly, so the test does not depend on where the button lies.
  screen->listScreen()->mainButton()->onTap();
  drainEvents();
  auto *confirm = window_->findChild<MailActionConfirmPopup *>();
  ASSERT_NE(confirm, nullptr);
  QStringList texts;
  for (QLabel *l : confirm->findChildren<QLabel *>())
    texts << l->text();
  // Joined with line breaks, so that a phrase is only found when one label holds it, not when it
  // is split over two.
  const QString all = texts.join(QLatin1Char('\n'));
  EXPECT_TRUE(all.contains(QStringLiteral("Empty Trash"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("permanently"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("cannot be undone"))) << all.toStdString();
  shoot(QStringLiteral("mail-light-empty-trash-confirm"));
  // Cancelling closes the question without emptying anything and leaves no popup open for
  // TearDown.
  confirm->cancel();
  drainEvents();
}

TEST_F(MailTab, TwoSelectedShowTheBulkViewAndItsButtonsRun) {
  MailScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  MailListScreen *list = screen->listScreen();
  ASSERT_GE(list->rows().size(), 3);
  // The first and the third row are chosen so that a row lies between them. The selection expected
  // below has just these two, which shows that the tap adds one row and does not select the range
  // up to it.
  const QString a = list->rows()[0].id().value_or(QString()), b = list->rows()[2].id().value_or(QString());
  list->openDetails(a);
  list->selection().tapRow(list->rows()[2], true, false);
  drainEvents();
  // The order counts as well: the row added last stands first, before the one that was already
  // open.
  EXPECT_EQ(list->selection().selectedItemIds(), (QStringList{b, a}));
  EXPECT_EQ(list->selectedItemId(), kMultipleSelectId);
  auto *count = list->layout()->detailsArea()->findChild<QLabel *>(QStringLiteral("mailBulkCount"));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->text(), QStringLiteral("2 Selected"));
  shoot(QStringLiteral("mail-light-bulk"));
  auto *archive = list->layout()->detailsArea()->findChild<ZarizoButton *>(QStringLiteral("bulk:Archive"));
  ASSERT_NE(archive, nullptr);
  archive->onTap();
  drainEvents();
  // One plan for the whole selection, not one for each mail.
  ASSERT_EQ(planned_.size(), 1u);
  EXPECT_EQ(planned_[0].call, MailCall::archive);
  // Archiving leaves the selection and the details.
  EXPECT_TRUE(list->selection().selectedItemIds().isEmpty());
  EXPECT_EQ(list->selectedItemId(), std::nullopt);
}

TEST_F(MailTab, ClickingARowOpensItsThread) {
  MailScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  MailListScreen *list = screen->listScreen();
  ZarizoButton *row = nullptr;
  // The search also returns rows that are hidden, so a row must match the id and be visible to be
  // clicked.
  for (ZarizoButton *b : list->layout()->findChildren<ZarizoButton *>(QStringLiteral("mailRow")))
    if (b->id() == list->rows()[1].id() && b->isVisible())
      row = b;
  ASSERT_NE(row, nullptr);
  // The click lands on what lies under the pointer, the row when nothing
  // inside it does.
  QWidget *under = row->childAt(row->rect().center());
  // QTest sends the click straight to the widget it is given, without looking for what lies under
  // the pointer. That search is done by hand here, and the point is then mapped from the row into
  // the widget found.
  QWidget *target = under ? under : row;
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(row, row->rect().center()));
  drainEvents();
  EXPECT_EQ(list->selectedItemId(), list->rows()[1].id());
  EXPECT_NE(list->layout()->detailsArea()->findChild<MailDetailScreen *>(), nullptr);
}

TEST_F(MailTab, CreateTaskOpensBesideTheClickOrAsAForm) {
  MailScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  MailListScreen *list = screen->listScreen();
  // A copy, so that it stays good if the list replaces its rows while the popups come and go.
  const MailEntity row = list->rows().front();
  // The position decides the kind: with a point the small popup opens beside it, and with none, as
  // further down, the full form opens.
  list->showCreateTaskPopup(row, window_->mapToGlobal(QPoint(400, 200)));
  drainEvents();
  auto *beside = window_->findChild<InboxSimpleTaskCreateWidget *>();
  ASSERT_NE(beside, nullptr);
  const QTime start = beside->savedStartDate().time();
  // The proposed start lies on a quarter of an hour and the end exactly one hour (3600 seconds)
  // later. The test does not fix the clock time itself, so it holds at whatever hour it runs.
  EXPECT_EQ(start.minute() % 15, 0);
  EXPECT_EQ(start.second(), 0);
  EXPECT_EQ(beside->savedStartDate().secsTo(beside->savedEndDate()), 3600);
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  drainEvents();
  list->showCreateTaskPopup(row, std::nullopt);
  drainEvents();
  EXPECT_NE(window_->findChild<MobileTaskCreateWidget *>(), nullptr);
}

TEST_F(MailTab, EscapeAloneLeavesTheSearch) {
  MailScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  MailListScreen *list = screen->listScreen();
  list->search();
  drainEvents();
  // Reads the controller without creating it. It is null if the list has not made one, which the
  // assertion catches before the pointer is used.
  auto controller = container_->readIfExists(mailListControllerProvider);
  ASSERT_TRUE(controller);
  EXPECT_TRUE(controller->isSearch());
  // isVisibleTo asks whether the bar would show if the list did, so the answer does not hang on
  // the state of the window around it.
  EXPECT_TRUE(list->searchBar()->isVisibleTo(list));
  EXPECT_FALSE(list->searchButton()->isVisibleTo(list));
  QLineEdit *field = list->searchBar()->field();
  const KeyEvent aDown{KeyEvent::Kind::down, LogicalKeyboardKey::character(QLatin1Char('a')), Qt::Key_A, "a"};
  // Only the press is sent, so the registry takes the letter as held while Escape is typed.
  KeyRegistry::instance().dispatch(aDown);
  QTest::keyClick(field, Qt::Key_Escape);
  drainEvents();
  EXPECT_TRUE(controller->isSearch()) << "Escape with another key held stays in the search";
  // The release is a copy of the press with only the kind changed, so it is sure to name the same
  // key. The registry is shared by the whole process, and a key left held would also affect later
  // tests.
  KeyEvent aUp = aDown;
  aUp.kind = KeyEvent::Kind::up;
  KeyRegistry::instance().dispatch(aUp);
  QTest::keyClick(field, Qt::Key_Escape);
  drainEvents();
  EXPECT_FALSE(controller->isSearch());
  EXPECT_TRUE(list->searchButton()->isVisibleTo(list));
}

TEST_F(MailTab, ArrowKeysAndShortcutsReachTheListThroughTheKeyboard) {
  MailScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  MailListScreen *list = screen->listScreen();
  // Three rows are needed because the selection starts at the first and moves down twice.
  ASSERT_GE(list->rows().size(), 3);
  list->openDetails(list->rows()[0].id().value_or(QString()));
  drainEvents();
  // Sends a press and its release and tells whether the press was taken. The release always
  // follows, so no key stays held, while a modifier pressed outside this helper stays down through
  // it.
  const auto press = [](LogicalKeyboardKey key, int qtKey) {
    const bool handled = KeyRegistry::instance().dispatch({KeyEvent::Kind::down, key, qtKey, QString()});
    KeyRegistry::instance().dispatch({KeyEvent::Kind::up, key, qtKey, QString()});
    drainEvents();
    return handled;
  };
  EXPECT_TRUE(press(LogicalKeyboardKey::arrowDown(), Qt::Key_Down));
  EXPECT_EQ(list->selectedItemId(), list->rows()[1].id());
  // Shift+Down: both rows selected, the bulk view open.
  KeyRegistry::instance().dispatch(
      {KeyEvent::Kind::down, LogicalKeyboardKey::shift(), Qt::Key_Shift, QString()});
  EXPECT_TRUE(press(LogicalKeyboardKey::arrowDown(), Qt::Key_Down));
  KeyRegistry::instance().dispatch(
      {KeyEvent::Kind::up, LogicalKeyboardKey::shift(), Qt::Key_Shift, QString()});
  EXPECT_EQ(list->selection().selectedItemIds().size(), 2);
  EXPECT_EQ(list->selectedItemId(), kMultipleSelectId);
  // E archives the two and clears the selection.
  EXPECT_TRUE(press(LogicalKeyboardKey::character(QLatin1Char('e')), Qt::Key_E));
  ASSERT_EQ(planned_.size(), 1u);
  EXPECT_EQ(planned_[0].call, MailCall::archive);
  EXPECT_TRUE(list->selection().selectedItemIds().isEmpty());
  // With nothing selected E is not the list's.
  EXPECT_FALSE(list->wouldTakeKeyDown());
}

TEST_F(MailTab, RightClickMenuMarksDangerAndSeparatesAfterForward) {
  MailScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  MailListScreen *list = screen->listScreen();
  const MailEntity row = list->rows().front();
  // The menu is built but not shown, so its entries can be read without a popup that waits for the
  // user. The test deletes it at the end.
  QMenu *menu = list->buildRightClickMenu(list->menuTargets(row), QPoint(10, 10));
  QStringList entries;
  // Turns the menu into plain strings: a separator becomes "|", and an entry marked destructive
  // gets "!" after its text, so Delete is expected as "Delete!".
  for (QAction *action : menu->actions())
    entries << (action->isSeparator()
                    ? QStringLiteral("|")
                    : action->text() + (action->property("destructive").toBool() ? "!" : ""));
  const int forward = int(entries.indexOf(QStringLiteral("Forward")));
  ASSERT_GE(forward, 0) << entries.join(',').toStdString();
  // value() gives an empty string past the end, so a Forward that came last would fail this check
  // and not read outside the list.
  EXPECT_EQ(entries.value(forward + 1), QStringLiteral("|"));
  EXPECT_TRUE(entries.contains(QStringLiteral("Delete!"))) << entries.join(',').toStdString();
  delete menu;
}

TEST_F(MailTab, RowsCarryTheSwipeButtonsOfTheSettings) {
  MailScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  MailListScreen *list = screen->listScreen();
  const MailEntity row = list->rows().front();
  // Each kind of swipe gives a list of buttons: one for these kinds, an empty list for none. The
  // title names what the swipe would do, so an unread mail offers "Read".
  const auto right = list->swipeActions(row, MailPrefSwipeActionType::readUnread);
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(right[0].title, row.isUnread() ? QStringLiteral("Read") : QStringLiteral("Unread"));
  EXPECT_EQ(right[0].color, QColor(0xFF03A9F4));
  EXPECT_TRUE(list->swipeActions(row, MailPrefSwipeActionType::none).empty());
  const auto spam = list->swipeActions(row, MailPrefSwipeActionType::reportSpam);
  ASSERT_EQ(spam.size(), 1u);
  EXPECT_EQ(spam[0].subtitle, QStringLiteral("spam"));
  // A swiped row, for the pictures.
  if (auto *cell = list->layout()->findChild<SlideActionRow *>()) {
    // Moves the row 100 pixels aside for the picture and back again. This proves nothing on its
    // own, and a list without such a row skips it.
    cell->setOffset(100);
    shoot(QStringLiteral("mail-light-swiped-row"));
    cell->setOffset(0);
  }
}

TEST_F(MailTab, ListWidthOf300SplitsFrom540) {
  // Set before open(), so the list is built with this width from the start.
  ASSERT_TRUE(QCoro::waitFor(container_->read(localPrefControllerProvider)->set({.mailListWidth = 300.0})));
  MailScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  ListDetailLayout *layout = screen->listScreen()->layout();
  EXPECT_EQ(layout->options().breakpoint, 540);
  // The two sizes lie on either side of the limit: at 539 only one pane fits, at 540 both do, so
  // the breakpoint itself already counts as wide enough.
  layout->resize(539, 600);
  drainEvents();
  EXPECT_FALSE(layout->sideBySide());
  layout->resize(540, 600);
  drainEvents();
  EXPECT_TRUE(layout->sideBySide());
}

// The main button's text and width follow every text size chosen in the
// settings, down as well as up: at each size they match those of a list
// made afresh at that size.
TEST_F(MailTab, TheMainButtonFollowsTheTextSizeBothWays) {
  MailScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  MailListScreen *shown = screen->listScreen();
  // Text size and button width are compared together, since a button could take the new font and
  // still keep its old width. A button without a label gives 0 for the size.
  const auto look = [](MailListScreen *list) {
    QLabel *text = list->mainButton()->findChild<QLabel *>();
    return std::pair(text ? text->font().pixelSize() : 0, list->mainButton()->width());
  };
  struct Step {
    double factor;
    const char *name;
  };
  // The order matters: up from the default to the largest, then down past the default to the
  // smallest, then up again. A button that only ever grew would pass the first step and fail the
  // second.
  for (const Step step : {Step{1.2, "largest"}, Step{0.8, "smallest"}, Step{1.0, "default"}}) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(
        QCoro::waitFor(container_->read(localPrefControllerProvider)->set({.textScaler = step.factor})));
    drainEvents();
    ASSERT_EQ(screen->listScreen(), shown) << "the shown list is kept";
    // A window for the list to compare with, made anew at each step. It owns that list and takes
    // it along when the step ends. It gets the shown list's size and is shown, so that both are
    // laid out under the same conditions.
    QWidget fresh;
    fresh.resize(shown->size());
    auto *made = new MailListScreen(QStringLiteral("INBOX"), std::nullopt, &fresh);
    made->resize(shown->size());
    fresh.show();
    drainEvents();
    EXPECT_EQ(look(shown), look(made));
    shoot(QStringLiteral("mail-text-size-%1").arg(QString::fromLatin1(step.name)));
  }
}

// A row shows each of its lines whole at every text size: a sender, subject
// or preview with characters drawn from another font (Thai marks, Myanmar
// stacks, symbols) keeps their tops and bottoms, on either preview line.
TEST_F(MailTab, ARowShowsItsLinesWholeWhicheverFontDrawsThem) {
  // Myanmar, Thai, Japanese with its full stop, symbols and an emoji, each
  // drawn by a font of its own; one word, so that a line holds it whole or
  // not at all.
  const QString tall = QStringLiteral("\u1019\u1004\u103A\u1039\u1002\u101C\u102C\u1015\u102B"
                                      "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u65E5\u672C\u8A9E\u3002"
                                      "\u2713\u2605\u2192\U0001F35C");
  // Thirty copies separated by spaces, enough for a preview to run on into its second line.
  const auto words = [](const QString &word) {
    QStringList out;
    for (int i = 0; i < 30; ++i)
      out << word;
    return out.join(u' ');
  };
  // The letters x and z have neither ascenders nor descenders, so these preview lines stay low and
  // clearly apart from the line under test.
  const QString plain = words(QStringLiteral("xz"));
  // A sender short enough to show whole beside the date at every size.
  const QString shortTall = QStringLiteral("\u1019\u1004\u103A\u1039\u1002\u0E2A\u0E31\u3002\u2605");
  // Each case puts the tall characters in one place only: the sender, the subject or the preview.
  // The bands are 0 for the sender, 1 for the subject, 2 and 3 for the preview.
  struct Case {
    const char *name;
    QString thread;
    SampleText sample;
    QString tall;           // what the tallest line shows
    std::vector<int> bands; // the lines, counted from the top, that show it
  };
  const std::vector<Case> cases{
      {"sender",
       QStringLiteral("m_0909_10"),
       {shortTall, QStringLiteral("Plain subject"), plain},
       shortTall,
       {0}},
      {"subject", QStringLiteral("m_0909_09"), {QStringLiteral("Ann"), tall, plain}, tall, {1}},
      {"preview",
       QStringLiteral("m_0908_08"),
       {QStringLiteral("Ann"), QStringLiteral("Plain subject"), words(tall)},
       tall,
       {2, 3}},
  };
  // Keyed by thread, so each case needs a thread of its own; two cases sharing one would overwrite
  // each other's text.
  std::map<QString, SampleText> threads;
  for (const Case &c : cases)
    threads[c.thread] = c.sample;
  writeSampleMail(threads);
  // An assertion that fails in the helper ends only the helper, so the test has to stop here
  // itself.
  if (HasFatalFailure())
    return;
  MailScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  MailListScreen *list = screen->listScreen();
  for (const double factor : {0.8, 0.9, 1.0, 1.1, 1.2}) {
    SCOPED_TRACE(factor);
    ASSERT_TRUE(QCoro::waitFor(container_->read(localPrefControllerProvider)->set({.textScaler = factor})));
    drainEvents();
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      // Found anew at every size and for every case, because a change of text size may replace the
      // rows and a pointer kept from before might no longer be good.
      QWidget *content = nullptr;
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            for (ZarizoButton *b : list->layout()->findChildren<ZarizoButton *>(QStringLiteral("mailRow")))
              if (b->id() == c.thread && b->isVisible())
                content = b->findChild<QWidget *>(QStringLiteral("mailRowContent"));
            return content != nullptr;
          },
          5000));
      // The row gives the content the height its lines ask.
      EXPECT_EQ(content->height(), content->heightForWidth(content->width()));
      QImage shown(content->size(), QImage::Format_RGB32);
      shown.fill(Qt::white);
      // Draws the children only, without the widget's background, so the image stays white around
      // the text as inkBands needs it.
      content->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
      const std::vector<std::pair<int, int>> bands = inkBands(shown);
      EXPECT_EQ(bands.size(), 4u) << "sender, subject and two preview lines, apart";
      // The loop below uses band numbers up to 3, which would reach past the end if lines had run
      // together or were missing.
      if (bands.size() != 4u)
        continue;
      for (const int band : c.bands) {
        // Builds the font the line should have at this size: the title style for sender and
        // subject, the body style for the preview, and bold for the sender alone.
        QFont font = band < 2 ? ThemeContext::titleSmall().toFont(content->font())
                              : ThemeContext::bodySmall().toFont(content->font());
        font.setBold(band == 0);
        const auto [top, bottom] = bands[std::size_t(band)];
        // A line cut at the top or bottom covers fewer rows than the same text drawn with room.
        // More rows are allowed, since the line can hold other ink, such as the date beside the
        // sender. A band from row 12 to row 30 counts 19 rows.
        EXPECT_GE(bottom - top + 1, inkHeightOf(font, c.tall)) << "line " << band;
      }
      // Ink on the very last row could mean that the text goes on below the edge. In a row 80 high
      // the last ink may lie on row 78 at most.
      EXPECT_LT(bands.back().second, shown.height() - 1) << "the last line ends inside the row";
    }
  }
  shoot(QStringLiteral("mail-rows-tall-characters"));
}

// An open thread takes the text size chosen in the settings as a thread
// opened after the choice does: its title in the medium title style, the
// lines of its open and folded mails, its buttons and its open mail's body.
TEST_F(MailTab, AnOpenThreadFollowsTheTextSize) {
  MailScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  MailListScreen *list = screen->listScreen();
  const auto rowOf = [&](const QString &id) -> QWidget * {
    for (ZarizoButton *b : list->layout()->findChildren<ZarizoButton *>(QStringLiteral("mailRow")))
      if (b->id() == id && b->isVisible())
        return b;
    return nullptr;
  };
  // A thread of several mails (one open, the others folded), and another.
  QString threadId, otherId;
  // Takes the first thread of two or more mails, and as the other the first row that is not that
  // one. With 1, 3 and 1 mails the second row is the thread and the first is the other.
  for (const MailEntity &row : list->rows()) {
    if (threadId.isEmpty() && mailThreadCount(row) >= 2)
      threadId = row.id().value_or(QString());
    else if (otherId.isEmpty())
      otherId = row.id().value_or(QString());
  }
  ASSERT_FALSE(threadId.isEmpty());
  // Clicks the row and waits until the details show a visible thread with its Reply button. It
  // gives null when the row is not visible or the wait of 5 seconds runs out.
  const auto openRow = [&](const QString &id) -> MailDetailScreen * {
    QWidget *row = rowOf(id);
    if (!row)
      return nullptr;
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    MailDetailScreen *detail = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] {
          detail = list->layout()->detailsArea()->findChild<MailDetailScreen *>();
          return detail && detail->isVisible() &&
                 detail->findChild<QWidget *>(QStringLiteral("mail_detail_screen_Reply"));
        },
        5000);
    drainEvents();
    return opened ? detail : nullptr;
  };
  // QFontInfo tells the size in pixels of the font really used, whether it was set in points or in
  // pixels. A widget that is absent counts as 0.
  const auto pixels = [](QWidget *w) { return w ? QFontInfo(w->font()).pixelSize() : 0; };
  // One number in pixels for each part of the thread. The defaulted comparison takes in all six,
  // so a part that did not follow makes two looks differ.
  struct Look {
    int title = 0, folded = 0, sender = 0, date = 0, reply = 0, body = 0;
    bool operator==(const Look &) const = default;
  };
  const auto look = [&](MailDetailScreen *detail) {
    Look l;
    l.title = pixels(detail->findChild<QLabel *>(QStringLiteral("mail_detail_screen_title")));
    // The names are matched by their beginning, because a part that differs from mail to mail
    // follows the colon. Where several widgets match, the last one found gives the size.
    for (QWidget *w : detail->findChildren<QWidget *>())
      if (w->objectName().startsWith(QLatin1String("mail_details_screen_collapsed:")))
        l.folded = pixels(w);
      else if (w->objectName().startsWith(QLatin1String("mail_details_screen_header:")))
        l.sender = pixels(w->findChild<QLabel *>());
      else if (w->objectName().startsWith(QLatin1String("mail_details_screen_date:")))
        l.date = pixels(w);
    if (auto *reply = detail->findChild<QWidget *>(QStringLiteral("mail_detail_screen_Reply")))
      l.reply = pixels(reply->findChild<QLabel *>());
    // The text size the open mail's page is built with.
    static const QRegularExpression size(QStringLiteral("html,body\\{[^}]*font-size:(\\d+)px"));
    // The body is a web page, so its size is read from the style in its document:
    // "html,body{margin:0;font-size:16px" gives 16. A document without that rule gives 0.
    for (MailContentWidget *body : detail->findChildren<MailContentWidget *>())
      if (body->isVisible() && body->mainViewer())
        l.body = size.match(body->mainViewer()->viewportSync()->document()).captured(1).toInt();
    return l;
  };
  MailDetailScreen *shown = openRow(threadId);
  ASSERT_NE(shown, nullptr);
  const Look before = look(shown);
  // Without a folded mail that size would be 0 in every look, and the comparisons of it below
  // would say nothing.
  ASSERT_GT(before.folded, 0) << "the thread shows a folded mail";
  for (const double factor : {1.2, 0.8, 1.0}) {
    SCOPED_TRACE(factor);
    ASSERT_TRUE(QCoro::waitFor(container_->read(localPrefControllerProvider)->set({.textScaler = factor})));
    drainEvents();
    // Searched for again after the change, so the test does not rely on the details keeping the
    // same widget.
    MailDetailScreen *kept = list->layout()->detailsArea()->findChild<MailDetailScreen *>();
    ASSERT_NE(kept, nullptr);
    const Look followed = look(kept);
    EXPECT_EQ(followed.title, QFontInfo(ThemeContext::titleMedium().toFont()).pixelSize());
    // Rounded to the nearest whole pixel: a style size of 16 gives 19 at the factor 1.2 (19.2) and
    // 13 at 0.8 (12.8).
    EXPECT_EQ(followed.body, int(ThemeContext::bodyLarge().fontSize * factor + 0.5));
    // The same thread opened afresh at this size.
    ASSERT_NE(openRow(otherId), nullptr);
    // The other thread was opened in between, since a click on the thread already open need not
    // build it again.
    MailDetailScreen *fresh = openRow(threadId);
    ASSERT_NE(fresh, nullptr);
    const Look made = look(fresh);
    EXPECT_EQ(followed, made) << "title " << followed.title << "/" << made.title << ", folded "
                              << followed.folded << "/" << made.folded << ", sender " << followed.sender
                              << "/" << made.sender << ", date " << followed.date << "/" << made.date
                              << ", reply " << followed.reply << "/" << made.reply;
    // Away from the default each of these lines must differ from the first look, or equal sizes
    // could just mean that neither thread changed. Back at the default, everything must be as it
    // was, with nothing left over from the sizes before.
    if (factor != 1.0) {
      // Every line changes size.
      EXPECT_NE(made.folded, before.folded);
      EXPECT_NE(made.sender, before.sender);
      EXPECT_NE(made.date, before.date);
      EXPECT_NE(made.reply, before.reply);
    } else
      EXPECT_EQ(made, before);
    shoot(QStringLiteral("mail-thread-text-size-%1").arg(factor));
  }
}

// The line under the list's header bar is drawn in the theme's scrim colour
// from the list's first showing, in the dark theme as in the light, and
// after the theme changes while it shows.
TEST_F(MailTab, TheLineUnderTheListsHeaderFollowsTheThemeFromItsFirstShowing) {
  // Set before open(), so the list is dark at its very first showing and not through a later
  // change.
  ThemeContext::setPlatformBrightnessOverride(Brightness::dark);
  MailScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  // Reads the colour from a picture of the window, at the middle of the list pane's width. With
  // rows counted from 0 the header bar covers 0 to 46, so row 47 is the line.
  const auto lineColour = [&] {
    QWidget *master = screen->listScreen()->layout()->masterPane();
    const QImage shot = window_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The header bar is 47 high, the line under it 1.
    return QColor(shot.pixel(master->mapTo(window_.get(), QPoint(master->width() / 2, 47)))).name();
  };
  // The first round changes nothing and so checks the first showing. The other two change the
  // theme while the list is on screen, once in each direction.
  for (const Brightness brightness : {Brightness::dark, Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
    ThemeContext::setPlatformBrightnessOverride(brightness);
    drainEvents();
    EXPECT_EQ(lineColour(), ThemeContext::scrim().name());
  }
}

// Signed out, a task's linked sample mail opens in the task tab's quick view
// with its thread, not the loading skeleton.
TEST_F(MailTab, ATasksLinkedSampleMailOpensInTheQuickView) {
  const QString thread = QStringLiteral("m_0120_01");
  const QString host = QStringLiteral("sam@zarizo.example");
  // The same sample thread that the quick view is expected to show. Its first mail supplies the
  // link's message id and title, and the title is checked at the end.
  const QList<MailEntity> sample = sampleThread(MailEntityType::google, thread, host);
  ASSERT_FALSE(sample.isEmpty());
  LinkedMailEntity linked;
  linked.hostMail = host;
  linked.threadId = thread;
  linked.messageId = sample.front().id().value_or(QString());
  linked.type = MailEntityType::google;
  linked.title = sample.front().subject().value_or(QString());
  // This test does without open(): the quick view needs only a window and a widget to stand
  // beside. Using the fixture's window_ lets TearDown remove it.
  window_ = std::make_unique<QWidget>();
  window_->resize(1280, 720);
  auto *anchor = new QWidget(window_.get());
  anchor->setGeometry(600, 300, 40, 30);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  // A QPointer turns null when the popup is destroyed, so the wait below can check it at every try
  // and the delete at the end does no harm if it is already gone.
  QPointer<QWidget> popup = TaskQuickView::openMail(linked, anchor);
  ASSERT_TRUE(popup);
  QLabel *title = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return popup && (title = popup->findChild<QLabel *>(QStringLiteral("mail_detail_screen_title")));
      },
      5000));
  EXPECT_EQ(title->text(), sample.front().subject().value_or(QString()));
  delete popup.data();
  drainEvents();
}

} // namespace
} // namespace zarizo::test
