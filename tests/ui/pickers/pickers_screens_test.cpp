// Renders the pickers and the refresh indicators, in both themes, to PNG files for review.
#include "components/controls/calendar_date_picker/month_grid_picker.h"
#include "components/controls/date_time_picker/inline_date_time_picker.h"
#include "components/controls/refresh_indicator/zazevavi_refresh_footer.h"
#include "components/controls/refresh_indicator/zazevavi_refresh_header.h"
#include "config/theme/theme_context.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// A popup's frame around a picker, as the popup menus show it.
class PopupFrame : public QWidget {
public:
  // The size is fixed first, so that rect() already has its final value when the content is laid
  // over it. There is no layout, and the fixed size means the content never needs to be resized.
  // setParent also makes the frame the owner of the content.
  PopupFrame(QWidget *content, QSize size, QWidget *parent) : QWidget(parent) {
    setFixedSize(size);
    content->setParent(this);
    content->setGeometry(rect());
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ThemeContext::outline(), 1));
    p.setBrush(ThemeContext::theme().menuTheme.background);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
};

// Font and colour are read once, when the label is made, so the theme mode must already be set.
// SetUp does that before a test body runs.
QLabel *caption(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setFont(ThemeContext::labelMedium().toFont(l->font()));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, ThemeContext::surfaceTint());
  l->setPalette(pal);
  return l;
}

// A test puts a layout on screen_, fills it with captioned widgets and calls save(), which sizes,
// shows and grabs the screen.
class PickerScreens : public ::testing::TestWithParam<Brightness> {
protected:
  static void SetUpTestSuite() {
    ThemeContext::install();
    QDir().mkpath(test::screenDir(QStringLiteral("pickers")));
    // The default locale is global to the process. DatePickers changes it for one column and has
    // to put this value back.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  }
  void SetUp() override {
    Utils::setThemeMode(GetParam() == Brightness::dark ? ThemeMode::dark : ThemeMode::light);
    screen_ = std::make_unique<QWidget>();
    screen_->setAutoFillBackground(true);
    Utils::setMainContext(screen_.get());
  }
  void TearDown() override {
    // Cleared before the screen is destroyed, so the registered context never points to a deleted
    // widget.
    Utils::setMainContext(nullptr);
    screen_.reset();
    Utils::setThemeMode(ThemeMode::system);
  }
  // The picker is returned without a parent. column() passes it to a PopupFrame, which takes
  // ownership. Without a step, minutesInterval stays empty.
  InlineDateTimePicker *picker(InlineDateTimePickerType type, QDateTime value, std::optional<int> step = {}) {
    InlineDateTimePicker::Options o;
    o.type = type;
    o.value = value;
    o.minutesInterval = step;
    o.onChanged = [](const QDateTime &) {};
    return new InlineDateTimePicker(std::move(o));
  }
  void column(const QString &title, QWidget *content, QSize size, QHBoxLayout *row) {
    auto *col = new QVBoxLayout;
    col->addWidget(caption(title, screen_.get()));
    col->addWidget(new PopupFrame(content, size, screen_.get()));
    // The stretch below the frame keeps columns of different heights aligned at the top, as with
    // the 156 and 456 high pickers in TimePickers.
    col->addStretch(1);
    row->addLayout(col);
  }
  void save(const char *what) {
    screen_->adjustSize();
    screen_->show();
    // Moves the virtual clock forward instead of waiting, so whatever falls due in that span has
    // run before the grab and the picture does not depend on the machine's speed.
    clock_->advance(400);
    test::drainEvents();
    const QString name =
        QStringLiteral("%1/%2-%3.png")
            .arg(test::screenDir(QStringLiteral("pickers")), QString::fromLatin1(what),
                 GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    EXPECT_TRUE(screen_->grab().toImage().save(name)) << name.toStdString();
  }
  // Fixes "now" at 6 December 2025, 14:20, which is the today that the date captions mention. As a
  // member it exists before SetUp and outlasts TearDown, so it covers the whole life of the
  // widgets.
  test::ScopedVirtualClock clock_{QDateTime(QDate(2025, 12, 6), QTime(14, 20)).toMSecsSinceEpoch()};
  std::unique_ptr<QWidget> screen_;
};

TEST_P(PickerScreens, DatePickers) {
  auto *row = new QHBoxLayout(screen_.get());
  row->setContentsMargins(24, 24, 24, 24);
  row->setSpacing(24);
  const QDateTime value(QDate(2025, 12, 18), QTime(9, 30));
  column(QStringLiteral("date (selected 18, today 6)"), picker(InlineDateTimePickerType::date, value),
         {296, 300}, row);
  auto *years = picker(InlineDateTimePickerType::date, value);
  // Switched before the picker is shown, so the picture has the year grid and not the change to
  // it.
  years->body()->calendar()->picker()->toggleMode();
  column(QStringLiteral("year grid"), years, {296, 300}, row);
  // Only what the caption and the picker read while they are built sees the German locale. It is
  // reset before save(), so anything read later, during painting for example, gets en_US again.
  QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
  column(QStringLiteral("de_DE: Monday first"), picker(InlineDateTimePickerType::date, value), {296, 300},
         row);
  QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  save("date-pickers");
}

TEST_P(PickerScreens, TimePickers) {
  auto *row = new QHBoxLayout(screen_.get());
  row->setContentsMargins(24, 24, 24, 24);
  row->setSpacing(24);
  // 10:07 is not a multiple of the 5 minute step and should show as 10:05. In the next column
  // 21:30 fits a step of 15 exactly and covers the PM half.
  column(QStringLiteral("time, step 5 (10:07 → 10:05)"),
         picker(InlineDateTimePickerType::time, QDateTime(QDate(2025, 12, 6), QTime(10, 7)), 5), {248, 156},
         row);
  column(QStringLiteral("time, step 15, PM"),
         picker(InlineDateTimePickerType::time, QDateTime(QDate(2025, 12, 6), QTime(21, 30)), 15), {248, 156},
         row);
  // The height of 456 is the date picker's 300 plus the time picker's 156, at the date picker's
  // width. Midnight covers the start of the day.
  column(QStringLiteral("date and time"),
         picker(InlineDateTimePickerType::dateAndTime, QDateTime(QDate(2025, 12, 9), QTime(0, 0))),
         {296, 456}, row);
  save("time-pickers");
}

// Puts one indicator for each listed status in a row, headers above footers. The status is set
// directly, so no scrolling or loading is needed to reach it.
TEST_P(PickerScreens, RefreshIndicators) {
  auto *grid = new QVBoxLayout(screen_.get());
  grid->setContentsMargins(24, 24, 24, 24);
  auto *headers = new QHBoxLayout;
  const std::pair<RefreshStatus, const char *> hs[] = {{RefreshStatus::idle, "idle"},
                                                       {RefreshStatus::canRefresh, "release"},
                                                       {RefreshStatus::refreshing, "refreshing"},
                                                       {RefreshStatus::completed, "completed"},
                                                       {RefreshStatus::failed, "failed"}};
  grid->addWidget(caption(QStringLiteral("header"), screen_.get()));
  for (const auto &[status, name] : hs) {
    auto *h = new ZazevaviRefreshHeader(screen_.get());
    h->setStatus(status);
    // Equal widths keep the five columns even, whatever the length of their texts.
    h->setFixedWidth(110);
    auto *col = new QVBoxLayout;
    col->addWidget(caption(QString::fromLatin1(name), screen_.get()));
    col->addWidget(h);
    headers->addLayout(col);
  }
  grid->addLayout(headers);
  auto *footers = new QHBoxLayout;
  const std::pair<LoadStatus, const char *> fs[] = {{LoadStatus::idle, "idle"},
                                                    {LoadStatus::canLoading, "release"},
                                                    {LoadStatus::loading, "loading"},
                                                    {LoadStatus::noMore, "no more"},
                                                    {LoadStatus::failed, "failed"}};
  grid->addWidget(caption(QStringLiteral("footer"), screen_.get()));
  for (const auto &[status, name] : fs) {
    auto *f = new ZazevaviRefreshFooter(std::nullopt, std::nullopt, screen_.get());
    f->setStatus(status);
    f->setFixedWidth(110);
    auto *col = new QVBoxLayout;
    col->addWidget(caption(QString::fromLatin1(name), screen_.get()));
    col->addWidget(f);
    footers->addLayout(col);
  }
  grid->addLayout(footers);
  save("refresh-indicators");
}

// The generator names the runs, for example DatePickers/dark. The names must be unique and may
// contain only characters that are valid in a test name.
INSTANTIATE_TEST_SUITE_P(Themes, PickerScreens, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto &info) { return info.param == Brightness::dark ? "dark" : "light"; });

} // namespace
