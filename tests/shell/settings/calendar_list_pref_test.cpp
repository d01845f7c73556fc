// The calendar list in the popup its hosts open it in: a scroll area in a
// context menu that fades in. What is checked is the window's own picture
// (its backing store), not QWidget::grab, which paints every widget afresh
// and so shows rows that the window never got.
#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/button/zarizo_button.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/calendar/application/calendar_list_controller.h"
#include "features/preference/application/local_pref_controller.h"
#include "shell/settings/calendar_list_pref_widget.h"
#include "support/test_env.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

CalendarEntity calendar(const char *id, const char *name, const char *color) {
  CalendarEntity c;
  c.id = QString::fromLatin1(id);
  c.name = QString::fromLatin1(name);
  c.email = QStringLiteral("ann@example.com");
  c.backgroundColor = QString::fromLatin1(color);
  return c;
}

enum class DataArrives { beforeOpening, whileFadingIn, afterFadingIn };

struct PaintCase {
  const char *name;
  bool isInbox;
  DataArrives arrives;
};

void PrintTo(const PaintCase &c, std::ostream *os) {
  *os << c.name;
}

class CalendarListWorld : public ::testing::Test {
protected:
  void SetUp() override {
    ThemeContext::install();
    container_ = std::make_unique<ProviderContainer>();
    keep_.push_back(
        container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {}));
    keep_.push_back(
        container_->listen(localPrefControllerProvider,
                           [](const AsyncValue<LocalPrefEntity> &, const AsyncValue<LocalPrefEntity> &) {}));
    keep_.push_back(container_->listen(calendarListControllerProvider,
                                       [](const CalendarListState &, const CalendarListState &) {}));
    setCurrentContainer(container_.get());
    window_.resize(600, 500);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  void TearDown() override {
    delete menu_.data();
    drainEvents();
    keep_.clear();
    setCurrentContainer(nullptr);
    container_.reset();
  }

  // Both hosts put the list into a scroll area in a context menu.
  void open(bool isInbox) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(new CalendarListPrefWidget(isInbox));
    ContextMenuRequest request;
    request.child = scroll;
    request.context = &window_;
    request.position = QPointF(20, 20);
    request.width = 240;
    request.height = 300;
    request.borderRadius = 6;
    menu_ = ContextMenuZone::showContextMenu(std::move(request));
  }
  void arrive() {
    CalendarListMap lists;
    lists.insert(QStringLiteral("ann@example.com"),
                 {calendar("ann@example.com", "Ann", "#f44336"), calendar("work", "Work", "#3f51b5")});
    container_->read(calendarListControllerProvider)->updateState(lists);
  }
  // The colour the window shows inside the check box of a calendar's row.
  std::optional<QColor> shownBoxColour(const QString &uniqueId) {
    auto *row = window_.findChild<ZarizoButton *>(QStringLiteral("calendar_") + uniqueId);
    if (!row || !row->content())
      return std::nullopt;
    QWidget *box = nullptr;
    for (QWidget *w : row->content()->findChildren<QWidget *>())
      if (w->size() == QSize(16, 16))
        box = w;
    if (!box)
      return std::nullopt;
    const QPoint at = box->mapTo(&window_, QPoint(2, 8));
    const QImage shown = window_.screen()->grabWindow(window_.winId()).toImage();
    return shown.pixelColor(at * shown.devicePixelRatio());
  }
  bool showsRows() {
    const std::pair<const char *, QColor> rows[] = {
        {"ann@example.comann@example.com", QColor(0xf4, 0x43, 0x36)},
        {"workann@example.com", QColor(0x3f, 0x51, 0xb5)}};
    for (const auto &[id, colour] : rows) {
      const std::optional<QColor> c = shownBoxColour(QString::fromLatin1(id));
      if (!c || std::abs(c->red() - colour.red()) > 24 || std::abs(c->green() - colour.green()) > 24 ||
          std::abs(c->blue() - colour.blue()) > 24)
        return false;
    }
    return true;
  }

  std::unique_ptr<ProviderContainer> container_;
  std::vector<Subscription> keep_;
  QWidget window_;
  QPointer<ContextMenu> menu_;
};

class CalendarListInPopup : public CalendarListWorld, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(CalendarListInPopup, RowsReachTheWindowWithoutAHover) {
  const PaintCase &c = GetParam();
  if (c.arrives == DataArrives::beforeOpening)
    arrive();
  else
    container_->read(calendarListControllerProvider)->updateState({});
  open(c.isInbox);
  ASSERT_FALSE(menu_.isNull());
  if (c.arrives == DataArrives::whileFadingIn)
    arrive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu_ && menu_->opacity() >= 1; }, 5000));
  if (c.arrives == DataArrives::afterFadingIn)
    arrive();
  EXPECT_TRUE(QTest::qWaitFor([&] { return showsRows(); }, 3000))
      << c.name << ": the popup shows no calendar rows until something repaints them";
}

INSTANTIATE_TEST_SUITE_P(
    Popups, CalendarListInPopup,
    ::testing::Values(PaintCase{"home_data_before_opening", true, DataArrives::beforeOpening},
                      PaintCase{"home_data_while_fading_in", true, DataArrives::whileFadingIn},
                      PaintCase{"home_data_after_fading_in", true, DataArrives::afterFadingIn},
                      PaintCase{"calendar_tab_data_before_opening", false, DataArrives::beforeOpening},
                      PaintCase{"calendar_tab_data_while_fading_in", false, DataArrives::whileFadingIn}),
    [](const auto &info) { return std::string(info.param.name); });

// Calendar and account names come from the providers: whatever they hold is
// shown as written, in the settings list and in the "Show / Hide calendars"
// popups alike (both are this list).
TEST_F(CalendarListWorld, NamesWithMarkupShowAsTheyAreWritten) {
  const QString account = QStringLiteral("<i>ann</i>@example.com");
  CalendarEntity named = calendar("c1", "<b>x</b>", "#f44336");
  named.email = account;
  CalendarEntity entity = calendar("c2", "Tom &amp; <u>Jerry</u>", "#3f51b5");
  entity.email = account;
  CalendarListMap lists;
  lists.insert(account, {named, entity});
  container_->read(calendarListControllerProvider)->updateState(lists);
  for (const bool isInbox : {true, false}) {
    SCOPED_TRACE(isInbox ? "home popup" : "calendar tab popup");
    open(isInbox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu_ && menu_->opacity() >= 1; }, 5000));
    for (const QString &text : {named.name, entity.name, account}) {
      QLabel *shown = nullptr;
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            for (QLabel *l : menu_->findChildren<QLabel *>())
              if (l->text() == text && l->isVisible())
                shown = l;
            return shown != nullptr;
          },
          3000))
          << text.toStdString();
      // Read as markup, the tags would vanish and the label would need only
      // the room of the words between them.
      const int written = QFontMetrics(shown->font()).horizontalAdvance(text);
      EXPECT_GE(shown->sizeHint().width(), written - 2) << text.toStdString();
    }
    delete menu_.data();
    drainEvents();
  }
}

} // namespace
} // namespace zarizo::test
