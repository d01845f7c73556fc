#pragma once

#include "components/chart/trend_chart_spec.h"
#include "features/time_saved/application/time_saved_controllers.h"

#include <QWidget>

#include <functional>
#include <utility>

class QLabel;
class QLineEdit;
class QSlider;
class QVBoxLayout;

namespace zarizo {

class TrendChart;
class YourSavingWidget;

// The wage field's filter: one "$" in front and at most four digits after
// it. Answers the new text and the caret.
std::pair<QString, int> dollarSignProtect(const QString &newText, int caret);

// The savings trend of a period's buckets at a wage: fewer than four buckets
// get an empty one on either side; the axis tops out at the largest bucket
// rounded up to a multiple of 15 (at least 15).
struct TrendData {
  std::vector<double> values;
  std::vector<QString> labels;
  std::vector<bool> filler;
  double maxY = 15;
};
TrendData trendData(const TimeSavedBuckets &buckets, double wage, TimeSavedViewType period,
                    const QDate &signUp, const QDate &today);
TrendChartSpec trendSpec(const TrendData &data, double barWidth);

// The summary sentence's figures: money and the projected year.
QString summaryHtml(int days, int switches, double hours, double wage);
// The explanation of the figures, written from the constants they use.
QStringList calculationTexts();

// The time-saved page: what the switches cost and what was saved, the hourly
// wage, the share card, the trend and the most frequent transitions.
class TimeSavedScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr double lowestWage = 10, highestWage = 9999, sliderMaximum = 250;
  static constexpr int collapsedRows = 3;

  explicit TimeSavedScreen(std::function<void()> close = {}, QWidget *parent = nullptr);
  ~TimeSavedScreen() override;

  double hourlyWage() const { return hourlyWage_; }
  bool isEditing() const { return editing_; }
  bool isExpanded() const { return expanded_; }
  void setHourlyWage(double wage);
  void toggleEditMode();
  void finishEditing();
  void expand();
  void close();
  bool handleKey(int key, Qt::KeyboardModifiers modifiers);

  QLineEdit *wageField() const { return wageField_; }
  QSlider *slider() const { return slider_; }
  QLabel *summary() const { return summary_; }
  TrendChart *trend() const { return trend_; }
  YourSavingWidget *card() const { return card_; }
  int transitionRows() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void rebuild();
  void rebindPeriod();
  void refreshWageView();

  std::function<void()> close_;
  double hourlyWage_ = 50;
  bool editing_ = false;
  bool expanded_ = false;
  QLabel *summary_ = nullptr;
  QLabel *wageBox_ = nullptr;
  QLineEdit *wageField_ = nullptr;
  QSlider *slider_ = nullptr;
  TrendChart *trend_ = nullptr;
  YourSavingWidget *card_ = nullptr;
  QWidget *transitions_ = nullptr;
  QVBoxLayout *column_ = nullptr;
  QWidget *loadingBar_ = nullptr;
  Subscription periodSub_, bucketsSub_, bucketsLoadingSub_, listLoadingSub_, totalSub_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  quint64 keyHandler_ = 0;
};

} // namespace zarizo
