/*
 * Builds the page about saved time: a summary, an editor for the hourly wage, the savings card, a
 * trend chart, the most frequent transitions and an explanation of the calculation. Changes in the
 * providers end in rebuild(), which reads the current data afresh and passes it through the free
 * functions at the top that make chart data and texts. Wage changes from the slider, the keys or
 * the field meet in setHourlyWage(), which updates the page at once and stores the value a little
 * later. Keys reach handleKey() through the key registry normally and through the field's event
 * filter during editing.
 */
#include "features/time_saved/presentation/time_saved_screen.h"

#include "components/chart/chart_utils.h"
#include "components/chart/trend_chart.h"
#include "components/controls/brand_logo/brand_logo.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/keyboard/key_registry.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/analytics/log_event.h"
#include "features/common/controls/zarizo_app_bar.h"
#include "features/common/utils/date_format.h"
#include "features/common/utils/format_utils.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/time_saved/presentation/your_saving_widget.h"
#include "platform/async/throttle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace zarizo {

namespace {

using namespace ListUserActionSwitchCountEntityX;

QLabel *text(const QString &t, const TextStyle &style, bool bold, QWidget *parent, bool wrap = true) {
  auto *l = new QLabel(t, parent);
  QFont f = style.toFont(l->font());
  f.setBold(bold);
  l->setFont(f);
  l->setWordWrap(wrap);
  return l;
}

QWidget *cardBox(QWidget *parent) {
  auto *w = new QWidget(parent);
  w->setObjectName(QStringLiteral("timeSavedCard"));
  w->setAttribute(Qt::WA_StyledBackground);
  // The selector names the box itself; a rule without it would also give the labels inside a
  // background and rounded corners.
  w->setStyleSheet(QStringLiteral("#timeSavedCard{background:%1;border-radius:%2px;}")
                       .arg(ThemeContext::surfaceVariant().name())
                       .arg(zoomedPx(8)));
  return w;
}

QWidget *info(const QString &tip, QWidget *parent) {
  return timeSavedInfoMark(tip, parent);
}

QString shortMoney(double v) {
  return QStringLiteral("$") + Utils::numberFormatter(v);
}

} // namespace

// Keeps a dollar sign in front of the typed wage and returns the corrected text with its caret.
// After a leading sign up to four digits are kept: "$12a345" becomes "$1234". The caret stays at 1
// or more, so it cannot stand before the sign.
std::pair<QString, int> dollarSignProtect(const QString &newText, int caret) {
  if (newText.startsWith(QLatin1Char('$'))) {
    QString digits;
    for (const QChar c : newText.mid(1))
      if (c.isDigit() && c.unicode() < 128 && digits.size() < 4)
        digits += c;
    const QString out = QStringLiteral("$") + digits;
    return {out, std::clamp(caret, 1, int(out.size()))};
  }
  // The sign was deleted or is no longer in front, so it is put back and the caret goes to the
  // end: "25" becomes "$25" with the caret at 3.
  QString rest = newText;
  rest.remove(QLatin1Char('$'));
  const QString out = QStringLiteral("$") + rest;
  return {out, int(out.size())};
}

// Turns the period's buckets into money per bar, a top for the axis and labels. Values, labels and
// filler flags keep the same length and order, because trendSpec reads them by one shared index.
TrendData trendData(const TimeSavedBuckets &input, double wage, TimeSavedViewType period, const QDate &signUp,
                    const QDate &today) {
  TrendData d;
  TimeSavedBuckets buckets = input;
  std::vector<bool> filler(buckets.size(), false);
  // One to three bars get an empty neighbour on each side, dated a day before and after. The flags
  // remember which are fillers: two buckets become four bars with true, false, false, true. An
  // empty input stays empty.
  if (!buckets.empty() && buckets.size() < 4) {
    buckets.insert(buckets.begin(), TimeSavedBucket{buckets.front().start.addDays(-1), {}});
    buckets.push_back(TimeSavedBucket{buckets.back().start.addDays(1), {}});
    filler.insert(filler.begin(), true);
    filler.push_back(true);
  }
  double largest = 0;
  for (const TimeSavedBucket &b : buckets) {
    const double v = totalWastedTime(b.list) * wage;
    d.values.push_back(v);
    largest = std::max(largest, v);
  }
  // The top is rounded up to a multiple of 15, so a third of it, used as the grid step, is a whole
  // multiple of 5. A largest value of 47 gives 60 with steps of 20; nothing saved at all gives 15
  // with steps of 5.
  d.maxY = std::ceil(std::max(largest, 10.0) / 15.0) * 15.0;
  if (d.maxY < 15)
    d.maxY = 15;
  const int n = int(buckets.size());
  // Long periods are labelled with months, and so is the total once 84 days have passed since
  // sign-up.
  const bool monthNames = period == TimeSavedViewType::last12months ||
                          period == TimeSavedViewType::thisYear ||
                          (period == TimeSavedViewType::total && signUp.daysTo(today) >= 84);
  for (int i = 0; i < n; ++i) {
    QString label;
    // Labels are thinned out so they do not run into each other: from 29 bars every third is kept,
    // from 14 to 28 every second. Thirty bars show ten labels, at 0, 3 and so on up to 27. Fillers
    // get none, as they stand for no data.
    const bool hidden = filler[i] || (n >= 29 && i % 3 != 0) || (n >= 14 && n <= 28 && i % 2 != 0);
    if (!hidden) {
      const QDateTime &at = buckets[i].start;
      if (monthNames)
        label = Utils::formatDatePattern(at, QStringLiteral("MMM"));
      else if (period == TimeSavedViewType::thisWeek)
        label = Utils::formatDatePattern(at, QStringLiteral("EEE"));
      else
        label = QStringLiteral("%1/%2").arg(at.date().month()).arg(at.date().day());
    }
    d.labels.push_back(label);
  }
  d.filler = filler;
  return d;
}

// Translates the prepared data into the chart's description. The callbacks outlive this function,
// so they capture the colour and the labels by value.
TrendChartSpec trendSpec(const TrendData &data, double barWidth) {
  const QColor line = ThemeContext::inversePrimary();
  TrendChartSpec s;
  for (std::size_t i = 0; i < data.values.size(); ++i) {
    TrendBarGroup g;
    // The bar's position is its index, which the bottom axis uses again to find the label.
    g.x = int(i);
    // A real bucket with nothing saved keeps a height of 0.01, while a filler stays at 0.
    g.barRods.push_back(TrendBar({.toY = std::max(data.values[i], data.filler[i] ? 0.0 : 0.01),
                                  .color = ThemeContext::primary(),
                                  .width = barWidth,
                                  .borderRadius = ChartBorderRadius::circular(2)}));
    s.barGroups.push_back(std::move(g));
  }
  s.minY = 0;
  s.maxY = data.maxY;
  // The same third of the top is used for the grid and the left labels, so each amount stands at
  // its line.
  s.gridData.horizontalInterval = data.maxY / 3;
  s.gridData.drawVerticalLine = false;
  s.gridData.getDrawingHorizontalLine = makeChartCallback<TrendGuideLine(double)>([line](double) {
    return TrendGuideLine{line, std::nullopt, 1, std::nullopt};
  });
  s.borderData.border = ChartBorder{{line, 1}, {QColor(0, 0, 0, 0), 4}, {line, 1}, {QColor(0, 0, 0, 0), 4}};
  SideLabelSpec &left = s.titlesData.leftTitles.sideTitles;
  left.showTitles = true;
  left.reservedSize = 36;
  left.interval = data.maxY / 3;
  left.minIncluded = false;
  left.getTitlesWidget =
      makeChartCallback<SideLabelView(double, const LabelMeta &)>([](double value, const LabelMeta &meta) {
        SideLabelView v = defaultGetTitle(value, meta);
        v.text = shortMoney(value);
        return v;
      });
  SideLabelSpec &bottom = s.titlesData.bottomTitles.sideTitles;
  bottom.showTitles = true;
  bottom.reservedSize = 26;
  const std::vector<QString> labels = data.labels;
  bottom.getTitlesWidget = makeChartCallback<SideLabelView(double, const LabelMeta &)>(
      [labels](double value, const LabelMeta &meta) {
        SideLabelView v = defaultGetTitle(value, meta);
        // The axis hands over a position as a double; it is rounded to the index, and a position
        // outside the bars gets an empty label.
        const int i = int(std::lround(value));
        v.text = i >= 0 && i < int(labels.size()) ? labels[std::size_t(i)] : QString();
        return v;
      });
  s.titlesData.topTitles.sideTitles.showTitles = false;
  s.titlesData.rightTitles.sideTitles.showTitles = false;
  TrendTooltipSpec &t = s.barTouchData.touchTooltipData;
  t.tooltipBorderRadius = ChartBorderRadius::circular(4);
  t.tooltipPadding = ChartInsets::symmetric(8, 6);
  t.tooltipMargin = 6;
  t.maxContentWidth = 120;
  t.getTooltipColor =
      makeChartCallback<QColor(const TrendBarGroup &)>([line](const TrendBarGroup &) { return line; });
  t.getTooltipItem =
      makeChartCallback<std::optional<TrendTooltipText>(const TrendBarGroup &, int, const TrendBar &, int)>(
          [](const TrendBarGroup &, int, const TrendBar &rod, int) {
            TrendTooltipText text;
            text.text = shortMoney(rod.toY);
            text.textStyle = ThemeContext::labelMedium().textColor(ThemeContext::onSurface());
            return std::optional<TrendTooltipText>(text);
          });
  return s;
}

// Writes the summary with highlighted numbers and a yearly projection from the average per day.
// Ten hours at a wage of 40 over 73 days are 400, which projects to 400 / 73 * 365 = 2000.
QString summaryHtml(int days, int switches, double hours, double wage) {
  // At least one day, because the projection divides by it.
  days = std::max(days, 1);
  const double money = hours * wage;
  // arg() fills the lowest marker left, so this call sets the colour and keeps %2 open; each later
  // hl.arg() puts its own text there.
  const QString hl = QStringLiteral("<b style='color:%1'>%2</b>").arg(ThemeContext::tertiary().name());
  const QString pr = QStringLiteral("<b style='color:%1'>%2</b>").arg(ThemeContext::primary().name());
  return QStringLiteral("You’ve been using Zarizo for ") + hl.arg(QStringLiteral("%1 days").arg(days)) +
         QStringLiteral(" and have reduced ") +
         hl.arg(Utils::numberFormatter(switches) + QStringLiteral(" app switches")) +
         QStringLiteral(" so far. This saved you a total of ") +
         hl.arg(QString::number(hours, 'f', 1) + QStringLiteral(" hours")) +
         QStringLiteral(", which equals ") + hl.arg(shortMoney(money)) +
         QStringLiteral(
             " based on your hourly wage. If this pace continues, your projected annual savings are ") +
         pr.arg(shortMoney(money / days * 365)) + QStringLiteral(".");
}

// The numbers in the explanation come from the same constants as the calculation, so changing a
// constant changes the text too. The constructor picks the three texts by index, so their order
// matters.
QStringList calculationTexts() {
  using namespace TimeSavedConstants;
  const QString perSwitch = QString::number(secondsPerSwitch);
  const QString share = QString::number(productivityLossShare * 100);
  const QString gapMinutes = QString::number(double(longGapMs) / 60000.0);
  const QString longGap = QString::number(longGapLowFocusSeconds / 60.0);
  return {
      QStringLiteral(
          "Switching between apps takes time to locate and open each tool; we count %1 seconds for "
          "every transition. These small delays accumulate, creating unnecessary interruptions and "
          "slowing down your workflow.")
          .arg(perSwitch),
      QStringLiteral(
          "After switching apps, it takes a while to regain focus. We count %1 % of the time until "
          "your next switch as lost focus, and when more than %2 minutes pass before it, %1 % of %3 "
          "minutes. This repeated loss of focus adds up to significant wasted time each week.")
          .arg(share, gapMinutes, longGap),
      QStringLiteral(
          "With Zarizo, all your apps are accessible and manageable in one place. By eliminating app "
          "switching, Zarizo saves you time and helps you maintain focus, ensuring your productivity "
          "remains uninterrupted."),
  };
}

TimeSavedScreen::TimeSavedScreen(std::function<void()> close, QWidget *parent)
    : QWidget(parent), close_(std::move(close)) {
  setObjectName(QStringLiteral("TimeSavedScreen"));
  setFocusPolicy(Qt::StrongFocus);
  ProviderContainer *c = currentContainer();
  // The wage is read once; from then on hourlyWage_ is the page's own copy, which setHourlyWage()
  // writes back. Preferences without a wage give the default.
  if (const LocalPrefEntity *prefs = timeSavedPrefs(c))
    hourlyWage_ = prefs->hourlyWage.value_or(TimeSavedConstants::defaultHourlyWage);
  logAnalyticsEvent(QStringLiteral("time_saved"));

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  ZarizoAppBarButton closeButton;
  closeButton.key = QStringLiteral("close");
  closeButton.icon = ControlIcon::glyph(59423);
  // The constructor's parameter has the same name as the method and hides it here, hence the
  // explicit this.
  closeButton.onTap = [this] { this->close(); };
  ZarizoButtonOptions closeOptions;
  closeOptions.tooltipLocation = ZarizoButtonTooltipLocation::right;
  closeOptions.message = QStringLiteral("Close");
  closeButton.options = closeOptions;
  outer->addWidget(new ZarizoAppBar({closeButton}, QStringLiteral("Time Saved"), {}, this));
  // The line keeps its height of 1 all the time and just changes colour in rebuild(), so the page
  // does not jump when loading starts or ends.
  loadingBar_ = new QWidget(this);
  loadingBar_->setFixedHeight(1);
  loadingBar_->setAutoFillBackground(true);
  outer->addWidget(loadingBar_);
  auto *scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("timeSavedScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *body = new QWidget;
  column_ = new QVBoxLayout(body);
  column_->setContentsMargins(zoomedPx(16), zoomedPx(16), zoomedPx(16), zoomedPx(48));
  column_->setSpacing(0);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  // Summary.
  auto *summaryCard = cardBox(body);
  auto *summaryLayout = new QVBoxLayout(summaryCard);
  summaryLayout->setContentsMargins(zoomedPx(16), zoomedPx(16), zoomedPx(16), zoomedPx(16));
  summary_ = text(QString(), ThemeContext::titleMedium(), false, summaryCard);
  summary_->setObjectName(QStringLiteral("summary"));
  summary_->setAlignment(Qt::AlignCenter);
  summary_->setTextFormat(Qt::RichText);
  summaryLayout->addWidget(summary_);
  column_->addWidget(summaryCard);
  column_->addSpacing(zoomedPx(16));

  // Wage.
  auto *wageCard = cardBox(body);
  auto *wage = new QVBoxLayout(wageCard);
  wage->setContentsMargins(zoomedPx(16), zoomedPx(12), zoomedPx(16), zoomedPx(12));
  auto *wageRow = new QHBoxLayout;
  wageRow->addWidget(text(QStringLiteral("Hourly Wage"), ThemeContext::titleSmall(), true, wageCard, false));
  wageRow->addStretch(1);
  ZarizoButtonStyle boxStyle;
  boxStyle.padding = EdgeInsets{8, 2, 8, 2};
  boxStyle.borderRadius = CornerRadii::circular(4);
  auto *boxButton = new ZarizoButton(boxStyle, ZarizoButtonAnimationType::scaleAndOpacity, wageCard);
  boxButton->setObjectName(QStringLiteral("wageBox"));
  auto *boxContent = new QWidget;
  auto *boxRow = new QHBoxLayout(boxContent);
  boxRow->setContentsMargins(0, 0, 0, 0);
  wageBox_ = text(QString(), ThemeContext::titleMedium(), true, boxContent, false);
  wageField_ = new QLineEdit(boxContent);
  wageField_->setObjectName(QStringLiteral("wageField"));
  wageField_->setAlignment(Qt::AlignCenter);
  wageField_->setFixedWidth(zoomedPx(80));
  wageField_->setInputMethodHints(Qt::ImhDigitsOnly);
  // The filter sees Escape, Tab and the loss of focus before the field does; Tab would otherwise
  // move the focus on without ending the edit here.
  wageField_->installEventFilter(this);
  wageField_->hide();
  boxRow->addWidget(wageBox_);
  boxRow->addWidget(wageField_);
  boxRow->addWidget(text(QStringLiteral("/ hr"), ThemeContext::bodyMedium(), false, boxContent, false));
  boxButton->setChild(boxContent);
  // A tap during editing is ignored: toggling then would hide the field without taking over what
  // was typed.
  boxButton->setOnTap([this] {
    if (!editing_)
      toggleEditMode();
  });
  wageRow->addWidget(boxButton);
  wageRow->addWidget(
      info(QStringLiteral("The hourly wage is stored only on this device and is not saved anywhere "
                          "else, ensuring your data remains secure."),
           wageCard),
      0, Qt::AlignTop);
  wage->addLayout(wageRow);
  // textEdited comes from the user's typing and not from setText(), so the correction made here
  // does not call this handler again.
  connect(wageField_, &QLineEdit::textEdited, this, [this](const QString &t) {
    const auto [fixed, caret] = dollarSignProtect(t, wageField_->cursorPosition());
    if (fixed != t) {
      wageField_->setText(fixed);
      wageField_->setCursorPosition(caret);
    }
  });
  connect(wageField_, &QLineEdit::returnPressed, this, [this] { finishEditing(); });
  slider_ = new QSlider(Qt::Horizontal, wageCard);
  slider_->setObjectName(QStringLiteral("wageSlider"));
  // The slider covers a smaller range than the field may hold; a wage above sliderMaximum is still
  // valid and is shown with the handle at the end.
  slider_->setRange(int(lowestWage), int(sliderMaximum));
  slider_->setSingleStep(1);
  // sliderMoved is sent while the user drags, not by setValue(), so refreshWageView() can move the
  // handle without coming back here.
  connect(slider_, &QSlider::sliderMoved, this, [this](int v) { setHourlyWage(v); });
  // Clicks on the groove and the slider's own keys arrive here. Qt sends this signal before the
  // new value is taken over, so the value is read in a queued call. Dragging is left to
  // sliderMoved above.
  connect(slider_, &QSlider::actionTriggered, this, [this](int) {
    if (!slider_->isSliderDown())
      QMetaObject::invokeMethod(
          this, [this] { setHourlyWage(slider_->value()); }, Qt::QueuedConnection);
  });
  wage->addWidget(slider_);
  auto *bounds = new QHBoxLayout;
  bounds->addWidget(text(shortMoney(lowestWage), ThemeContext::bodySmall(), false, wageCard, false));
  bounds->addStretch(1);
  bounds->addWidget(text(shortMoney(sliderMaximum), ThemeContext::bodySmall(), false, wageCard, false));
  wage->addLayout(bounds);
  column_->addWidget(wageCard);
  column_->addSpacing(zoomedPx(32));

  card_ = new YourSavingWidget(false, body);
  card_->setHourlyWage(hourlyWage_);
  column_->addWidget(card_);
  column_->addSpacing(zoomedPx(24));

  column_->addWidget(text(QStringLiteral("Savings Trend"), ThemeContext::titleSmall(), true, body, false));
  column_->addSpacing(zoomedPx(8));
  trend_ = new TrendChart(body);
  trend_->setObjectName(QStringLiteral("savingsTrend"));
  trend_->setFixedHeight(zoomedPx(156));
  column_->addWidget(trend_);
  column_->addSpacing(zoomedPx(24));

  // An empty container at first; rebuild() fills it with rows and clears it again each time.
  transitions_ = new QWidget(body);
  column_->addWidget(transitions_);

  const QStringList calc = calculationTexts();
  column_->addWidget(text(QStringLiteral("Calculation Method"), ThemeContext::titleLarge(), true, body));
  column_->addSpacing(zoomedPx(8));
  column_->addWidget(
      text(QStringLiteral("The Hidden Cost of App Switching"), ThemeContext::titleMedium(), true, body));
  column_->addSpacing(zoomedPx(8));
  column_->addWidget(text(QStringLiteral("Time Wasted Searching for and Opening Apps"),
                          ThemeContext::titleSmall(), true, body));
  auto *c1 = text(calc[0], ThemeContext::bodyMedium(), false, body);
  c1->setObjectName(QStringLiteral("calculationSwitch"));
  column_->addWidget(c1);
  column_->addSpacing(zoomedPx(12));
  auto *lossRow = new QHBoxLayout;
  lossRow->addWidget(text(QStringLiteral("Productivity Loss After Each Switch"), ThemeContext::titleSmall(),
                          true, body, false));
  lossRow->addWidget(
      info(QStringLiteral("According to research conducted by Qatalog in collaboration with Cornell "
                          "University’s Ellis Idea Lab"),
           body));
  lossRow->addStretch(1);
  column_->addLayout(lossRow);
  auto *c2 = text(calc[1], ThemeContext::bodyMedium(), false, body);
  c2->setObjectName(QStringLiteral("calculationFocus"));
  column_->addWidget(c2);
  column_->addSpacing(zoomedPx(12));
  column_->addWidget(text(QStringLiteral("How Zarizo Solves This"), ThemeContext::titleSmall(), true, body));
  column_->addWidget(text(calc[2], ThemeContext::bodyMedium(), false, body));
  column_->addStretch(1);

  periodSub_ = timeSavedViewTypeNotifier().listen([this](const auto &, const auto &) {
    // Rebinding comes first, because rebuild() reads just those controllers that already exist,
    // and the new period's are brought up by the subscription.
    rebindPeriod();
    rebuild();
  });
  if (c)
    totalSub_ = c->listen(totalUserActionSwitchListControllerProvider,
                          [this](const auto &, const auto &) { rebuild(); });
  // These calls come after all widgets are made, since they write to the labels, the slider, the
  // chart and the container without checking them. The period is bound first so that rebuild()
  // finds its data.
  rebindPeriod();
  refreshWageView();
  rebuild();
  // The page lies over the screens, whose own keys (the inbox's days, the
  // calendar's pages) would otherwise take the arrows first: while it shows,
  // its keys come before theirs.
  KeyRegistry::instance().install();
  QPointer<TimeSavedScreen> self(this);
  // Returning false passes the key on to other handlers. That happens for key releases, while the
  // page is hidden, and during editing, when the field's event filter does the work. The registry
  // outlives the page, hence the guarded pointer and the removal in the destructor.
  keyHandler_ = KeyRegistry::instance().addHandler([self](const KeyEvent &e) {
    if (!self || !self->isVisible() || self->editing_ || e.kind == KeyEvent::Kind::up)
      return false;
    // The page's keys go alone; with a modifier held they are someone else's.
    if (KeyRegistry::instance().heldKeys().size() != 1)
      return false;
    // A popup opened over the page (the period list) has the keys first:
    // Escape closes that list, not the page under it.
    if (const QWidget *focused = QApplication::focusWidget();
        focused && OverlayRoute::of(focused) != OverlayRoute::of(self))
      return false;
    // No modifiers are passed on, as the check for a single held key has already ruled them out.
    return self->handleKey(e.qtKey, {});
  });
}

TimeSavedScreen::~TimeSavedScreen() {
  *alive_ = false;
  KeyRegistry::instance().removeHandler(keyHandler_);
}

// Moves the three period subscriptions to the current period. The old ones are cancelled first, so
// a list that is no longer shown cannot cause a rebuild. Without a container they simply stay
// empty.
void TimeSavedScreen::rebindPeriod() {
  bucketsSub_.cancel();
  bucketsLoadingSub_.cancel();
  listLoadingSub_.cancel();
  ProviderContainer *c = currentContainer();
  if (!c)
    return;
  const TimeSavedViewType period = timeSavedViewTypeNotifier().value();
  // This subscription comes before the two lookups below, which find a controller only when it
  // already exists; a missing one leaves its loading state unobserved.
  bucketsSub_ =
      c->listen(timeSavedListControllerProvider(period), [this](const auto &, const auto &) { rebuild(); });
  if (auto b = c->readIfExists(timeSavedListControllerProvider(period)))
    bucketsLoadingSub_ = b->loadingNotifier().listen([this](const auto &, const auto &) { rebuild(); });
  if (auto l = c->readIfExists(userActionSwitchListControllerProvider(period)))
    listLoadingSub_ = l->loadingNotifier().listen([this](const auto &, const auto &) { rebuild(); });
}

// Shows hourlyWage_ in the label, the field and the slider, rounded to whole dollars; the stored
// number itself is not rounded. During editing the field is left alone, so typed text is not
// overwritten.
void TimeSavedScreen::refreshWageView() {
  const QString shown = QStringLiteral("$") + QString::number(qint64(std::llround(hourlyWage_)));
  wageBox_->setText(shown);
  if (!editing_)
    wageField_->setText(shown);
  const QSignalBlocker block(slider_);
  // A wage above the slider's maximum puts the handle at its end, while hourlyWage_ keeps the
  // higher value.
  slider_->setValue(int(std::min(hourlyWage_, sliderMaximum)));
}

// The way for a wage change from the slider, the arrow keys and the field. The value is clamped
// first, so the views, the card and the preferences get the same valid number. The page follows at
// once; storing waits.
void TimeSavedScreen::setHourlyWage(double wage) {
  hourlyWage_ = std::clamp(wage, lowestWage, highestWage);
  refreshWageView();
  card_->setHourlyWage(hourlyWage_);
  rebuild();
  std::weak_ptr<bool> alive = alive_;
  const double value = hourlyWage_;
  // Waiting for 250 ms of quiet makes a drag over many values end in one write and one analytics
  // event. The callback captures the number and not the page, so the last change is stored even if
  // the page closes before then.
  Debounce::instance().run(QStringLiteral("time_saved_change_hourly_wage"), 250, [value] {
    if (ProviderContainer *c = currentContainer())
      if (auto prefs = c->readIfExists(localPrefControllerProvider)) {
        LocalPrefEntity given;
        given.hourlyWage = value;
        auto storing = prefs->set(given);
        (void)storing;
      }
    logAnalyticsEvent(QStringLiteral("time_saved_change_hourly_wage"));
  });
}

// Swaps the label for the field and back. The text is set from the current wage and the caret put
// at its end, after the sign and the digits.
void TimeSavedScreen::toggleEditMode() {
  editing_ = !editing_;
  wageBox_->setVisible(!editing_);
  wageField_->setVisible(editing_);
  if (editing_) {
    wageField_->setText(QStringLiteral("$") + QString::number(qint64(std::llround(hourlyWage_))));
    // The field was made visible above, because a hidden widget cannot receive the focus.
    wageField_->setFocus();
    wageField_->setCursorPosition(int(wageField_->text().size()));
  }
}

// Ends editing and takes over the typed wage, whether Enter, Escape, Tab or a loss of focus caused
// it. "$45" gives 45; a lone "$" leaves an empty text that is no number, so the old wage is shown
// again.
void TimeSavedScreen::finishEditing() {
  QString t = wageField_->text();
  const int dollar = int(t.indexOf(QLatin1Char('$')));
  if (dollar >= 0)
    t.remove(dollar, 1);
  bool ok = false;
  const double v = t.toDouble(&ok);
  // Cleared before the field is hidden, because hiding it takes its focus away, and the event
  // filter would then queue another finish.
  editing_ = false;
  wageBox_->setVisible(true);
  wageField_->setVisible(false);
  // The page takes the focus back, so that its own keys work again after the edit.
  setFocus();
  if (ok)
    setHourlyWage(std::clamp(v, lowestWage, highestWage));
  else
    refreshWageView();
}

void TimeSavedScreen::expand() {
  expanded_ = true;
  rebuild();
}

void TimeSavedScreen::close() {
  if (close_)
    close_();
}

// Returns true when the key was used, which stops it from going further. Both the registry handler
// and the field's event filter call it, so each case has to consider whether an edit is running.
bool TimeSavedScreen::handleKey(int key, Qt::KeyboardModifiers modifiers) {
  // The keypad flag is deliberately not among these, as macOS sets it on plain arrow keys, which
  // have to work here.
  if ((modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0)
    return false;
  switch (key) {
  case Qt::Key_Escape:
    // During editing Escape accepts the typed wage and stays on the page; the next Escape closes
    // it.
    editing_ ? finishEditing() : close();
    return true;
  case Qt::Key_Right:
  case Qt::Key_Left:
    // In the field the arrows belong to the caret.
    if (editing_)
      return false;
    // The page keeps the keys (the slider's own arrows step by pages).
    if (QWidget *f = QApplication::focusWidget(); f != this)
      setFocus(Qt::OtherFocusReason);
    // Steps by one dollar from the exact wage; the limits at both ends are kept by
    // setHourlyWage().
    setHourlyWage(hourlyWage_ + (key == Qt::Key_Right ? 1 : -1));
    return true;
  // Tab has a meaning here only while editing, where it ends the edit; otherwise it keeps its
  // usual movement of the focus.
  case Qt::Key_Tab:
    if (!editing_)
      return false;
    finishEditing();
    return true;
  default:
    return false;
  }
}

bool TimeSavedScreen::eventFilter(QObject *watched, QEvent *event) {
  if (watched == wageField_) {
    if (event->type() == QEvent::KeyPress) {
      auto *k = static_cast<QKeyEvent *>(event);
      if (handleKey(k->key(), k->modifiers()))
        return true;
    } else if (event->type() == QEvent::FocusOut && editing_) {
      // Finishing is queued, so the field is not hidden in the middle of its own focus event. The
      // flag is checked again on arrival, since Enter or Escape may have ended the edit in
      // between.
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (editing_)
              finishEditing();
          },
          Qt::QueuedConnection);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TimeSavedScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The page answers the keys (Escape, the arrows) as soon as it is open.
  QPointer<TimeSavedScreen> self(this);
  // Queued until the showing is done; if an edit has begun by then, the focus stays in the wage
  // field.
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self && !self->editing_)
          self->setFocus(Qt::PopupFocusReason);
      },
      Qt::QueuedConnection);
}

// Counts the rows by their object name among the direct children. Rows replaced by a rebuild are
// deleted through the event loop and are still counted until it has run.
int TimeSavedScreen::transitionRows() const {
  return int(
      transitions_->findChildren<QWidget *>(QStringLiteral("transitionRow"), Qt::FindDirectChildrenOnly)
          .size());
}

// Reads the current state anew and redraws the summary, the chart and the transitions, so
// listeners can call it without saying what changed. Without a container the defaults set here
// stand: no switches, no buckets, no loading.
void TimeSavedScreen::rebuild() {
  ProviderContainer *c = currentContainer();
  const TimeSavedViewType period = timeSavedViewTypeNotifier().value();
  const std::optional<UserEntity> user = timeSavedUser(c);
  int switches = 0;
  double hours = TotalUserActionSwitchListController::totalSavedTimeInHoursNotifier().value();
  TimeSavedBuckets buckets;
  SwitchCountList merged;
  bool loading = false;
  if (c) {
    if (auto total = c->readIfExists(totalUserActionSwitchListControllerProvider))
      switches = total->appSwitchingCount();
    if (auto b = c->readIfExists(timeSavedListControllerProvider(period))) {
      buckets = b->state();
      merged = b->mergedUserActionSwitchList();
      // The line at the top shows loading when either the buckets or the period's switch list is
      // still on its way.
      loading = b->loadingNotifier().value();
    }
    if (auto l = c->readIfExists(userActionSwitchListControllerProvider(period)))
      loading = loading || l->loadingNotifier().value();
  }
  QPalette pal = loadingBar_->palette();
  pal.setColor(QPalette::Window, loading ? ThemeContext::primary() : ThemeContext::surfaceVariant());
  loadingBar_->setPalette(pal);
  // Without a user the summary counts one day.
  const int days = user ? user->userTotalDays() : 1;
  summary_->setText(summaryHtml(days, switches, hours, hourlyWage_));

  const QDate today = Clock::instance().now().date();
  // Signed out, the samples stand for a year of use.
  const bool signedIn = user && user->isSignedIn();
  // A signed-in user without a creation date counts as signed up today. The 365 days used when
  // signed out also pass the limit of 84, so the total is labelled with months.
  const QDate signUp = signedIn ? (user->createdAt ? user->createdAt->date() : today) : today.addDays(-365);
  trend_->setData(trendSpec(trendData(buckets, hourlyWage_, period, signUp, today),
                            TimeSavedViewTypeX::getBarChartWidth(period, signUp, today)),
                  0);

  // Transitions.
  delete transitions_->layout();
  // Deleting a layout leaves its widgets alive, so the old rows, the heading and the button are
  // removed one by one, and later, through the event loop.
  for (QWidget *w : transitions_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
    w->deleteLater();
  // Sorted before the rows are cut and the calendar note is placed, so both follow the order on
  // screen.
  sortByCount(merged);
  // With no transitions the heading goes as well, because the whole container is hidden.
  if (merged.empty()) {
    transitions_->hide();
    return;
  }
  transitions_->show();
  // Qt refuses a second layout on the same widget, which is why the old one had to be deleted
  // before this.
  auto *list = new QVBoxLayout(transitions_);
  list->setContentsMargins(0, 0, 0, zoomedPx(24));
  list->setSpacing(zoomedPx(12));
  list->addWidget(text(QStringLiteral("Most Frequent Transitions"), ThemeContext::titleSmall(), true,
                       transitions_, false));
  // The explanation about calendars is shown in the first row that has one and not repeated below.
  // The whole list is searched, so in a shortened list that row may appear only after expanding.
  int note = -1;
  for (int i = 0; i < int(merged.size()); ++i)
    if (merged[i].prevAction.type == UserActionType::calendar ||
        merged[i].nextAction.type == UserActionType::calendar) {
      note = i;
      break;
    }
  // The shortened list stops at collapsedRows, or earlier when there are fewer rows.
  const int shown = expanded_ ? int(merged.size()) : std::min(int(merged.size()), collapsedRows);
  for (int i = 0; i < shown; ++i) {
    const UserActionSwitchCountEntity &e = merged[std::size_t(i)];
    auto *row = new QWidget(transitions_);
    row->setObjectName(QStringLiteral("transitionRow"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(zoomedPx(6));
    // Builds one side of a row, logo and description, and is used for the action before and the
    // one after the switch.
    const auto cell = [&](const UserActionEntity &a) {
      auto *w = new QWidget(row);
      auto *l = new QHBoxLayout(w);
      l->setContentsMargins(0, 0, 0, 0);
      l->setSpacing(zoomedPx(6));
      l->addWidget(new BrandLogoView(a.assetPath(), 20, w));
      auto *d = text(a.getDescription(), ThemeContext::bodyMedium(), false, w, false);
      // With the width ignored a long description is cut instead of pushing the row wider, and the
      // two sides can share the space equally.
      d->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      l->addWidget(d, 1);
      if (i == note && a.type == UserActionType::calendar)
        l->addWidget(
            info(QStringLiteral("Calendars are not separated by account because they can be used without "
                                "switching apps through subscription or sharing features."),
                 w));
      return w;
    };
    h->addWidget(cell(e.prevAction), 1);
    h->addWidget(text(QStringLiteral("→"), ThemeContext::titleMedium(), true, row, false));
    h->addWidget(cell(e.nextAction), 1);
    auto *count = new QLabel(QStringLiteral("<b>%1</b> times").arg(Utils::numberFormatter(e.count)), row);
    // The fixed width leaves the same room for the two sides in each row, so the arrows stand
    // below one another.
    count->setFixedWidth(zoomedPx(104));
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(count);
    list->addWidget(row);
  }
  // The button appears only while rows are held back: with exactly collapsedRows entries there is
  // nothing more to load.
  if (!expanded_ && int(merged.size()) > collapsedRows) {
    ZarizoButtonStyle st;
    st.padding = EdgeInsets{12, 4, 12, 4};
    st.borderRadius = CornerRadii::circular(6);
    auto *more = new ZarizoButton(st, ZarizoButtonAnimationType::scaleAndOpacity, transitions_);
    more->setObjectName(QStringLiteral("loadMore"));
    more->setChild(text(QStringLiteral("Load more"), ThemeContext::labelLarge(), true, nullptr, false));
    QPointer<TimeSavedScreen> self(this);
    // Expanding rebuilds the list and throws away this very button, so the call is queued until
    // its tap handler has returned. The page may close in between, hence the second check.
    more->setOnTap([self] {
      if (self)
        QMetaObject::invokeMethod(
            self,
            [self] {
              if (self)
                self->expand();
            },
            Qt::QueuedConnection);
    });
    list->addWidget(more, 0, Qt::AlignHCenter);
  }
}

} // namespace zarizo

#include "moc_time_saved_screen.cpp"
