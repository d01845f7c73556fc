#pragma once

#include "features/auth/domain/user_entity.h"
#include "features/time_saved/application/time_saved_controllers.h"

#include <QRectF>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace zarizo {

enum class TimeSavedShareType { x, linkedin, facebook, reddit, thread, share, download };

namespace TimeSavedShareTypeX {
QString name(TimeSavedShareType type);
QString getHoverMessage(TimeSavedShareType type);
} // namespace TimeSavedShareTypeX

// What the card shows for one period.
struct SavingFigures {
  TimeSavedViewType period = TimeSavedViewType::last7days;
  double wage = 0;
  double hours = 0;
  double money = 0;
  int daysOfUse = 0;
  double share = 0; // of the working time of the period
  int switches = 0;
  double lowFocusHours = 0;
  double burgers = 0;
  double episodes = 0;
  std::optional<UserActionSwitchCountEntity> mostFrequent;
};
// `sorted` highest count first; `user` none or signed out gives the sample's 366 days.
SavingFigures savingFigures(TimeSavedViewType period, const SwitchCountList &sorted, double wage,
                            const std::optional<UserEntity> &user, const QDateTime &now);
// Above 1 to a whole number (halves away from zero), else to one decimal.
double roundDisplay(double value);
// "3" for a whole value, "0.5" otherwise.
QString formatDisplayValue(double value);
// The popup's share text, with "day" for a single day.
QString totalShareText(const SavingFigures &f);
QString pageShareText(const SavingFigures &f);
// How many pictures a count shows (at most 12) and whether "..." follows.
struct StackedImages {
  int shown = 1;
  bool ellipsis = false;
};
StackedImages stackedImages(double count);
// Image i of a strip of `shown` overlapping pictures, in the strip's own
// coordinates (card units: the strip is 176 wide and 48 high).
inline constexpr double kStackImageSize = 48;
inline constexpr double kStackStripWidth = 176;
QRectF stackedImageRect(int shown, int i);
// The information mark of the time-saved screens: the glyph with a hover tip.
QWidget *timeSavedInfoMark(const QString &tip, QWidget *parent);
// The web page of a share target for the full (not yet encoded) text.
QUrl shareAddress(TimeSavedShareType type, const QString &fullText);
// The product's website named in shared texts.
QString productWebsite();

class YourSavingCard;

// "Your Savings": the square card of one period's savings and the row of
// share targets under it. On the page it follows the current period and
// carries the period menu; in the popup it always shows the whole time.
class YourSavingWidget : public QWidget {
  Q_OBJECT
public:
  explicit YourSavingWidget(bool isTotalSavedPopup, QWidget *parent = nullptr);
  ~YourSavingWidget() override;

  // How shares leave the application; tests record them.
  struct Services {
    std::function<bool(const QString &url)> launch;
    std::function<void(const QByteArray &png)> writeClipboard;
    std::function<QCoro::Task<bool>(QByteArray png, QString name)> download;
    std::function<void(const QString &message)> toast;
    int clipboardPauseMs = 1000;
  };
  static Services &services();

  const SavingFigures &figures() const { return figures_; }
  std::optional<TimeSavedShareType> inProgress() const { return inProgress_; }
  YourSavingCard *card() const { return card_; }
  // PNG bytes of the card, 1200 pixels wide; none when it is not shown.
  std::optional<QByteArray> captureImage(std::optional<double> width) const;
  QCoro::Task<void> onPressShareTimeSaved(std::optional<double> width, QString text, TimeSavedShareType type);
  void refresh();
  // The page's working wage, which the card follows while the page edits it
  // (the stored one follows a moment later); without one the stored wage.
  void setHourlyWage(std::optional<double> wage);

  // A social share first explains that the picture is in the clipboard, to
  // a signed-in user who has not been told yet; the card's Continue shares.
  // Signed out, for a download, and once told, the share runs at once.
  static bool showsShareInstruction(TimeSavedShareType type, const UserEntity &user);
  static QString shareInstructionText(TimeSavedShareType type);
  // What a share button's tap does (the card, else the share); the card
  // when one opened.
  QWidget *pressShare(TimeSavedShareType type, const QString &text, QWidget *button);

private:
  void rebuildShareRow();
  void bindList();
  TimeSavedViewType period() const;

  bool isTotalSavedPopup_;
  SavingFigures figures_;
  std::optional<TimeSavedShareType> inProgress_;
  YourSavingCard *card_ = nullptr;
  QWidget *shareRow_ = nullptr;
  QLabel *periodLabel_ = nullptr;
  std::vector<Subscription> subscriptions_;
  Subscription listSub_, loadingSub_, wageSub_;
  std::optional<double> hourlyWage_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The 536 x 536 picture itself, scaled to its width; dark text on a light
// picture in either theme.
class YourSavingCard : public QWidget {
public:
  explicit YourSavingCard(QWidget *parent = nullptr);
  void setFigures(const SavingFigures &f, bool loading);
  bool showsEmptyText() const { return showEmpty_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return w; }
  QSize sizeHint() const override { return {536, 536}; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  SavingFigures f_;
  bool loading_ = false;
  bool showEmpty_ = false;
  int emptyGeneration_ = 0;
};

} // namespace zarizo
