/*
 * Builds the savings card with its period menu and share row, and turns the card into a PNG that
 * can be copied or saved. Data flows one way: refresh() reads the switch list, wage and user,
 * savingFigures() turns them into one SavingFigures value, and that value feeds both the painted
 * card and the share texts. The subscriptions made in bindList() call refresh() again on changes,
 * and a change of period has to rebind before it refreshes. A share press runs through
 * pressShare(), perhaps by way of a tutorial card, into a coroutine that marks itself in
 * inProgress_, captures the card and hands the result to the replaceable services().
 */
#include "features/time_saved/presentation/your_saving_widget.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/brand_logo/brand_logo.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/download_bytes.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/analytics/log_event.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/utils/external_launch.h"
#include "features/common/utils/format_utils.h"
#include "features/common/utils/toast_service.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/preference/presentation/feature_tutorial_widget.h"
#include "l10n/app_localizations.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace zarizo {

namespace {

using namespace ListUserActionSwitchCountEntityX;

const QString kErrorToast = QStringLiteral("An unexpected error occurred. Please try again.");

// Fixed notation, so 3 gives "3.0" and 12.34 gives "12.3"; formatDisplayValue() is the variant
// that drops a trailing zero.
QString oneDecimal(double v) {
  return QString::number(v, 'f', 1);
}

// The size is in pixels because the card is painted in its own 536-unit space and scaled by the
// painter; a point size would also vary with the screen's DPI. Qt takes only sizes above zero,
// hence the floor of 1.
QFont figureFont(double px, bool bold) {
  QFont f;
  f.setFamilies({QStringLiteral("Montserrat"), QStringLiteral("League Spartan"), QStringLiteral("Inter")});
  f.setPixelSize(std::max(1, int(std::lround(px))));
  f.setBold(bold);
  return f;
}

// Suspends the calling coroutine while the event loop keeps running. A pause of zero or less
// returns at once without giving the event loop a turn, so a caller that needs a repaint has to
// pass a positive value.
QCoro::Task<void> pause(int ms) {
  if (ms <= 0)
    co_return;
  // Real time: the pause lets a paint and the toast happen, whatever clock
  // the figures run on.
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(ms);
  co_await timer;
}

// Everything is a fraction of r, so the drawing scales with its rectangle. The five kernels come
// first and the white bucket, starting at 0.42 of the height, covers their lower parts.
void paintPopcorn(QPainter &p, const QRectF &r) {
  p.save();
  p.setPen(QPen(QColor(0x8A, 0x5A, 0x1A, 140), 1));
  p.setBrush(QColor(0xFF, 0xE0, 0x8A));
  for (const QPointF &c :
       {QPointF(0.3, 0.3), QPointF(0.5, 0.22), QPointF(0.7, 0.3), QPointF(0.4, 0.38), QPointF(0.6, 0.38)})
    p.drawEllipse(QPointF(r.left() + c.x() * r.width(), r.top() + c.y() * r.height()), r.width() * 0.14,
                  r.width() * 0.14);
  QPainterPath bucket;
  bucket.moveTo(r.left() + r.width() * 0.2, r.top() + r.height() * 0.42);
  bucket.lineTo(r.left() + r.width() * 0.8, r.top() + r.height() * 0.42);
  bucket.lineTo(r.left() + r.width() * 0.7, r.bottom() - r.height() * 0.06);
  bucket.lineTo(r.left() + r.width() * 0.3, r.bottom() - r.height() * 0.06);
  bucket.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(bucket);
  // Keeps the red stripes inside the slanted sides of the bucket. This replaces the clip the
  // caller had set, the card's rounded corners, so the restore() at the end is what brings that
  // one back.
  p.setClipPath(bucket);
  p.setBrush(QColor(0xE5, 0x39, 0x35));
  for (int i = 0; i < 3; ++i)
    p.drawRect(QRectF(r.left() + r.width() * (0.24 + i * 0.2), r.top(), r.width() * 0.1, r.height()));
  p.restore();
}

// Stacks the layers from top to bottom in fractions of r. Pen and brush are changed throughout, so
// the save and restore pair keeps them from leaking into the text painted afterwards.
void paintBurger(QPainter &p, const QRectF &r) {
  p.save();
  p.setPen(QPen(QColor(0x5A, 0x2E, 0x12, 170), 1));
  const double w = r.width(), h = r.height(), x = r.left(), y = r.top();
  p.setBrush(QColor(0xF4, 0xA2, 0x3C));
  // Qt counts angles in sixteenths of a degree, so this is the upper half of the ellipse. The
  // ellipse runs from 0.18 to 0.68 of the height, which puts the flat edge at 0.43, exactly where
  // the green layer begins.
  p.drawChord(QRectF(x + w * 0.12, y + h * 0.18, w * 0.76, h * 0.5), 0, 180 * 16);
  p.setBrush(QColor(0x7C, 0xB3, 0x42));
  p.drawRoundedRect(QRectF(x + w * 0.1, y + h * 0.43, w * 0.8, h * 0.08), 3, 3);
  p.setBrush(QColor(0x6D, 0x3B, 0x1F));
  p.drawRoundedRect(QRectF(x + w * 0.12, y + h * 0.51, w * 0.76, h * 0.14), 4, 4);
  p.setBrush(QColor(0xF4, 0xA2, 0x3C));
  p.drawRoundedRect(QRectF(x + w * 0.12, y + h * 0.66, w * 0.76, h * 0.14), 5, 5);
  p.restore();
}

} // namespace

namespace {

// An icon lets the pointer through to what lies under it, so its tooltip
// never came: the mark takes the pointer and shows its explanation under
// itself, for as long as the pointer stays, on hover and on a click.
class TimeSavedInfoMark : public IconView {
public:
  TimeSavedInfoMark(const QString &tip, QWidget *parent)
      : IconView(ControlIcon::glyph(59477), 14, &ThemeContext::onSurfaceVariant, parent) {
    setObjectName(QStringLiteral("timeSavedInfoMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // The text is escaped before it goes into the markup, so a "<" or "&" in it is shown as
    // written. The markup makes Qt treat the tip as rich text and wrap it; showTip() reads it back
    // through toolTip().
    setToolTip(
        QStringLiteral("<div style='max-width:200px;text-align:center'>%1</div>").arg(tip.toHtmlEscaped()));
  }

protected:
  // The tooltip event is consumed here, otherwise the default handling would also place the tip at
  // the pointer instead of below the mark.
  bool event(QEvent *e) override {
    if (e->type() == QEvent::ToolTip) {
      showTip();
      return true;
    }
    return IconView::event(e);
  }
  // Accepting the press makes this widget the one that receives the matching release; an ignored
  // press would go on to the parent.
  void mousePressEvent(QMouseEvent *e) override { e->accept(); }
  // On the release: a tip shown on the press goes with the release.
  void mouseReleaseEvent(QMouseEvent *e) override {
    e->accept();
    showTip();
  }

private:
  // Anchors the tip to the middle of the mark, 15 zoomed pixels down, wherever the pointer is.
  // Passing rect() makes Qt hide the tip once the pointer leaves the mark, and the day-long
  // duration, 86,400,000 ms, keeps the timeout from ending it earlier.
  void showTip() {
    constexpr int kDayMs = 24 * 60 * 60 * 1000;
    const QPoint below = mapToGlobal(QPoint(width() / 2, height() / 2 + zoomedPx(15)));
    QToolTip::showText(below, toolTip(), this, rect(), kDayMs);
  }
};

} // namespace

// Lets other files create the mark without knowing its class; as a Qt child it is destroyed
// together with the given parent.
QWidget *timeSavedInfoMark(const QString &tip, QWidget *parent) {
  return new TimeSavedInfoMark(tip, parent);
}

// These strings are more than labels: they form the buttons' object names, the "social_<name>.png"
// asset paths and the platform value of the analytics event. Changing one means changing the asset
// along with it.
QString TimeSavedShareTypeX::name(TimeSavedShareType type) {
  switch (type) {
  case TimeSavedShareType::x:
    return QStringLiteral("x");
  case TimeSavedShareType::linkedin:
    return QStringLiteral("linkedin");
  case TimeSavedShareType::facebook:
    return QStringLiteral("facebook");
  case TimeSavedShareType::reddit:
    return QStringLiteral("reddit");
  case TimeSavedShareType::thread:
    return QStringLiteral("thread");
  case TimeSavedShareType::share:
    return QStringLiteral("share");
  case TimeSavedShareType::download:
    return QStringLiteral("download");
  }
  return {};
}

// The two actions have fixed texts and the networks get their name with a capital, so "reddit"
// becomes "Reddit". Taking the first letter relies on name() returning at least one character, as
// it does for each listed type.
QString TimeSavedShareTypeX::getHoverMessage(TimeSavedShareType type) {
  if (type == TimeSavedShareType::share)
    return QStringLiteral("Share");
  if (type == TimeSavedShareType::download)
    return QStringLiteral("Download Image");
  QString n = name(type);
  n[0] = n[0].toUpper();
  return n;
}

// Above 1 the value becomes a whole number, up to and including 1 it keeps one decimal: 6.4 gives
// 6 and 0.46 gives 0.5. Small savings therefore do not collapse to zero as soon as they fall below
// a half.
double roundDisplay(double value) {
  if (value > 1)
    return std::round(value);
  return oneDecimal(value).toDouble();
}

// Whole values lose their decimal, so 6.0 reads "6" and 0.5 reads "0.5". It is meant for numbers
// that have been through roundDisplay().
QString formatDisplayValue(double value) {
  if (value == std::floor(value))
    return QString::number(qint64(value));
  return oneDecimal(value);
}

// Computes all figures in one place, so the card and the share texts cannot disagree. The list
// must arrive sorted by count, since its first entry is taken as the most frequent switch; an
// empty list leaves mostFrequent unset, which the card reads as having nothing to show. The time
// is passed in, which keeps the result independent of the real clock.
SavingFigures savingFigures(TimeSavedViewType period, const SwitchCountList &sorted, double wage,
                            const std::optional<UserEntity> &user, const QDateTime &now) {
  SavingFigures f;
  f.period = period;
  f.wage = wage;
  f.hours = totalWastedTime(sorted);
  f.money = wage * f.hours;
  // Without a signed-in user the figures describe a sample year of 366 days. A signed-in user
  // counts whole calendar days since the account was created, or 0 when that date is unknown.
  const bool signedIn = user && user->isSignedIn();
  if (!signedIn)
    f.daysOfUse = 366;
  else
    f.daysOfUse = user->createdAt ? int(user->createdAt->date().daysTo(now.date())) : 0;
  // The sample stands for a year of use, so its share of working time is
  // taken over the same 366 days its title names.
  const std::optional<QDateTime> from =
      signedIn ? (user->createdAt ? user->createdAt : std::optional<QDateTime>(now))
               : std::optional<QDateTime>(now.addDays(-(f.daysOfUse - 1)));
  // The start is 365 days back for the sample, as the 366 days include today.
  const int days = TimeSavedViewTypeX::getDays(period, from, now);
  // The saved hours as a fraction of a 40-hour week spread over the period. With 7 days and 4
  // hours saved this is 4 / (1 * 40) = 0.1, which the card multiplies by 100 and shows as 10.0%.
  f.share = f.hours / (double(days) / 7.0 * 40.0);
  f.switches = totalCount(sorted);
  f.lowFocusHours = totalLowFocusDuration(sorted);
  // A burger counts as 5 dollars and an episode as half an hour. At a wage of 50, 3.2 hours make
  // 160 dollars, so 32 burgers and 6.4 episodes, rounded to 6.
  f.burgers = roundDisplay(f.money / 5.0);
  f.episodes = roundDisplay(f.hours / 0.5);
  if (!sorted.empty())
    f.mostFrequent = sorted.front();
  return f;
}

QString productWebsite() {
  return QStringLiteral("https://zarizo.app");
}

// The text for the total popup, where the period is the whole time of use. The singular is made by
// replacing "days" in the finished sentence, so the wording must not contain that word anywhere
// else.
QString totalShareText(const SavingFigures &f) {
  QString text = QStringLiteral("🙌 Only ") + QString::number(f.daysOfUse) +
                 QStringLiteral(" days with Zarizo and I’ve already saved ") + oneDecimal(f.hours) +
                 QStringLiteral(" hours and $") + Utils::numberFormatter(f.money) +
                 QStringLiteral("! Give it a try!");
  if (f.daysOfUse == 1)
    text.replace(QStringLiteral("days"), QStringLiteral("day"));
  return text;
}

QString pageShareText(const SavingFigures &f) {
  return TimeSavedViewTypeX::getShareText(f.period, oneDecimal(f.hours), Utils::numberFormatter(f.money));
}

// Decides how many pictures stand for a number. At least one is shown and at most twelve, with the
// fraction dropped: 0.5 gives 1, 9.6 gives 9, and 25 gives 12. The dots start at 10, before the
// limit is reached, so 10 shows ten pictures and dots.
StackedImages stackedImages(double count) {
  const int n = count >= 1 ? int(std::floor(count)) : 1;
  return {std::min(n, 12), n > 9};
}

// Puts the pictures 12 units apart and centres the row of steps in a width of 140. Three pictures
// start at (140 - 36) / 2 = 52 and stand at 52, 64 and 76; twelve start at -2, slightly outside
// the strip.
QRectF stackedImageRect(int shown, int i) {
  return QRectF(12.0 * i + (140.0 - 12.0 * shown) / 2.0, 0, kStackImageSize, kStackImageSize);
}

// The text is encoded before it is joined to the address, so a "&", a line break or an emoji in it
// cannot split or break the query. The encoded form is plain ASCII, which is why Latin-1 is enough
// to read it back. The Facebook address carries no text, and the two types that open no page give
// an empty address.
QUrl shareAddress(TimeSavedShareType type, const QString &fullText) {
  const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(fullText));
  switch (type) {
  case TimeSavedShareType::x:
    return QUrl(QStringLiteral("https://x.com/intent/tweet?text=") + encoded +
                QStringLiteral("&hashtags=Zarizo,Productivity"));
  case TimeSavedShareType::linkedin:
    return QUrl(QStringLiteral("https://www.linkedin.com/feed/?shareActive=true&text=") + encoded);
  case TimeSavedShareType::facebook:
    return QUrl(QStringLiteral("https://www.facebook.com/sharer/sharer.php"));
  case TimeSavedShareType::reddit:
    return QUrl(QStringLiteral("https://www.reddit.com/submit?title=") + encoded);
  case TimeSavedShareType::thread:
    return QUrl(QStringLiteral("https://www.threads.net/intent/post?text=") + encoded);
  case TimeSavedShareType::share:
  case TimeSavedShareType::download:
    return {};
  }
  return {};
}

// One shared set of functions for the effects outside the widget, built on first use. It is
// returned by reference so that single entries can be replaced, and since it is static a running
// share can keep using it after its widget is gone.
YourSavingWidget::Services &YourSavingWidget::services() {
  static Services s = [] {
    Services d;
    d.launch = [](const QString &url) { return Utils::launchUrlExternal(url); };
    d.writeClipboard = [](const QByteArray &png) {
      // Offers the picture both as raw PNG bytes and as a decoded image, because programs differ
      // in which form they ask for when pasting. The clipboard takes ownership of the data object,
      // so it is not deleted here.
      auto *data = new QMimeData;
      data->setData(QStringLiteral("image/png"), png);
      data->setImageData(QImage::fromData(png, "PNG"));
      QApplication::clipboard()->setMimeData(data);
    };
    // Bytes and name are taken by value: they then live in the coroutine's own frame and stay
    // valid while the download is awaited.
    d.download = [](QByteArray png, QString name) -> QCoro::Task<bool> {
      auto saving = downloadBytes({png}, {name + QStringLiteral(".png")});
      co_return co_await std::move(saving);
    };
    d.toast = [](const QString &m) { Utils::showToast(ToastModel::text(m)); };
    return d;
  }();
  return s;
}

// --- card --------------------------------------------------------------------------

YourSavingCard::YourSavingCard(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("YourSavingCard"));
  // The card is a picture without interaction, so pointer events pass to whatever lies under it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

// Stores the new figures and repaints. The card is empty when there is no most frequent switch and
// nothing is loading; the hint is then hidden again and has to wait out its delay anew.
void YourSavingCard::setFigures(const SavingFigures &f, bool loading) {
  f_ = f;
  loading_ = loading;
  const bool empty = !f.mostFrequent && !loading;
  // Each call makes the timers of earlier calls stale. If an empty list is set as generation 1 and
  // a filled one as 2 within the 200 ms, the first timer finds 1 against 2 and leaves the hint
  // off.
  const int generation = ++emptyGeneration_;
  showEmpty_ = false;
  if (empty) {
    // The hint waits a moment, so a list that is about to arrive does not flash it.
    QPointer<YourSavingCard> self(this);
    QTimer::singleShot(200, this, [self, generation] {
      if (self && self->emptyGeneration_ == generation) {
        self->showEmpty_ = true;
        self->update();
      }
    });
  }
  update();
}

// Paints in a fixed space of 536 by 536 units, so all coordinates below are design units and not
// pixels. Only the width sets the scale: a card 268 pixels wide is drawn at 0.5, text included.
// The same routine serves the screen and the exported picture.
void YourSavingCard::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double s = double(width()) / 536.0;
  p.scale(s, s);
  const QRectF box(0, 0, 536, 536);
  QPainterPath clip;
  clip.addRoundedRect(box, 8, 8);
  p.setClipPath(clip);
  QLinearGradient bg(box.topLeft(), box.bottomRight());
  bg.setColorAt(0, QColor(0xFF, 0xF4, 0xE6));
  bg.setColorAt(0.55, QColor(0xEE, 0xF2, 0xFF));
  bg.setColorAt(1, QColor(0xE3, 0xF6, 0xEE));
  p.fillRect(box, bg);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 120));
  p.drawEllipse(QPointF(470, 60), 110, 110);
  p.drawEllipse(QPointF(40, 500), 90, 90);

  const QColor ink(0x1B, 0x1F, 0x2A), soft(0x5A, 0x61, 0x70), accent(0x2F, 0x6B, 0xFF);
  // Title row: "Savings with" [logo] ": <period>".
  QString period = TimeSavedViewTypeX::getTitle(f_.period);
  if (f_.period == TimeSavedViewType::total)
    period += QStringLiteral(" (%1 days)").arg(f_.daysOfUse);
  const QFont title = figureFont(20, true);
  p.setFont(title);
  const QFontMetricsF tm(title);
  const QString lead = QStringLiteral("Savings with "), tail = QStringLiteral(": ") + period;
  const double logoW = 76;
  // The title is three pieces drawn side by side, so their widths are added up first to centre
  // them as one line; x then moves on by each piece.
  const double total = tm.horizontalAdvance(lead) + logoW + tm.horizontalAdvance(tail);
  double x = (536 - total) / 2;
  p.setPen(ink);
  p.drawText(QPointF(x, 44), lead);
  x += tm.horizontalAdvance(lead);
  {
    QRectF logo(x, 26, logoW, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(logo, 6, 6);
    p.setPen(Qt::white);
    p.setFont(figureFont(14, true));
    p.drawText(logo, Qt::AlignCenter, QStringLiteral("Zarizo"));
    p.setFont(title);
    p.setPen(ink);
  }
  x += logoW;
  p.drawText(QPointF(x, 44), tail);

  // An empty card ends here with its title, plus the hint once its delay has passed. While loading
  // the painting goes on, so the layout is already in place and shows the figures known so far.
  if (!f_.mostFrequent && !loading_) {
    if (showEmpty_) {
      p.setPen(soft);
      p.setFont(figureFont(18, false));
      p.drawText(QRectF(0, 200, 536, 100), Qt::AlignCenter,
                 QStringLiteral("Start using Zarizo to see your savings"));
    }
    return;
  }

  const auto caption = [&](double cx, double y, const QString &text) {
    p.setPen(soft);
    p.setFont(figureFont(13, false));
    p.drawText(QRectF(cx, y, 240, 18), Qt::AlignLeft | Qt::AlignVCenter, text);
  };
  // The unit follows the measured width of the number with a gap of 6, so longer numbers push it
  // along. Both are drawn on the same baseline, 30 below y.
  const auto value = [&](double cx, double y, const QString &number, const QString &unit) {
    const QFont big = figureFont(30, true), small = figureFont(14, false);
    p.setPen(ink);
    p.setFont(big);
    p.drawText(QPointF(cx, y + 30), number);
    const double w = QFontMetricsF(big).horizontalAdvance(number);
    p.setFont(small);
    p.drawText(QPointF(cx + w + 6, y + 30), unit);
  };
  const auto heading = [&](double y, const QString &text) {
    p.setPen(accent);
    p.setFont(figureFont(14, true));
    p.drawText(QRectF(36, y, 464, 20), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.setPen(QPen(QColor(0x2F, 0x6B, 0xFF, 60), 1));
    // The rule starts 10 units behind the measured text and ends at 500 for each heading; the font
    // has to match the one used to draw the text.
    const double w = QFontMetricsF(figureFont(14, true)).horizontalAdvance(text);
    p.drawLine(QPointF(36 + w + 10, y + 10), QPointF(500, y + 10));
  };
  // Draws the row of pictures for a count, in the numbers and positions given by stackedImages()
  // and stackedImageRect(), shifted to the column at cx.
  const auto stack = [&](double cx, double y, double count, bool popcorn) {
    const StackedImages st = stackedImages(count);
    for (int i = 0; i < st.shown; ++i) {
      const QRectF r = stackedImageRect(st.shown, i).translated(cx, y);
      popcorn ? paintPopcorn(p, r) : paintBurger(p, r);
    }
    if (st.ellipsis) {
      p.setPen(ink);
      p.setFont(figureFont(16, true));
      p.drawText(QPointF(cx + kStackStripWidth + 4, y + 32), QStringLiteral("..."));
    }
  };
  const double left = 36, right = 286;
  caption(left, 74, QStringLiteral("Time Saved"));
  value(left, 92, oneDecimal(f_.hours), QStringLiteral("hours"));
  caption(right, 74, QStringLiteral("Money Saved"));
  value(right, 92, QStringLiteral("$") + Utils::numberFormatter(f_.money), QString());

  heading(142, QStringLiteral("That's equivalent to"));
  p.setPen(ink);
  p.setFont(figureFont(13, false));
  const QString ep = formatDisplayValue(f_.episodes), bu = formatDisplayValue(f_.burgers);
  p.drawText(QPointF(left, 184),
             QStringLiteral("Watching ") + ep +
                 (f_.episodes == 1 ? QStringLiteral(" episode") : QStringLiteral(" episodes")));
  p.drawText(QPointF(right, 184),
             QStringLiteral("Buy ") + bu +
                 (f_.burgers == 1 ? QStringLiteral(" burger") : QStringLiteral(" burgers")));
  stack(left, 194, f_.episodes, true);
  stack(right, 194, f_.burgers, false);

  heading(252, QStringLiteral("How I did it"));
  caption(left, 282, QStringLiteral("Switches Avoided"));
  value(left, 300, Utils::numberFormatter(f_.switches), QStringLiteral("times"));
  caption(right, 282, QStringLiteral("Most Frequent Switch"));
  // Checked again because a card that is still loading gets this far without a switch. The arrow
  // lies at 322, the middle of the two logos that start at 304 and are 36 high.
  if (f_.mostFrequent) {
    BrandLogo::paint(p, QRectF(right, 304, 36, 36), f_.mostFrequent->prevAction.transitionAssetPath());
    p.setPen(QPen(ink, 2));
    p.drawLine(QPointF(right + 46, 322), QPointF(right + 74, 322));
    p.drawLine(QPointF(right + 66, 316), QPointF(right + 74, 322));
    p.drawLine(QPointF(right + 66, 328), QPointF(right + 74, 322));
    BrandLogo::paint(p, QRectF(right + 84, 304, 36, 36), f_.mostFrequent->nextAction.transitionAssetPath());
  }
  caption(left, 372, QStringLiteral("Hours in Low Focus"));
  value(left, 390, oneDecimal(f_.lowFocusHours), QStringLiteral("hours"));
  caption(right, 372, QStringLiteral("Productive Hours Reclaimed"));
  value(right, 390, oneDecimal(f_.share * 100), QStringLiteral("%"));
  p.setPen(soft);
  p.setFont(figureFont(12, false));
  p.drawText(QRectF(0, 490, 536, 24), Qt::AlignCenter, productWebsite().mid(8));
}

// --- widget ------------------------------------------------------------------------

YourSavingWidget::YourSavingWidget(bool isTotalSavedPopup, QWidget *parent)
    : QWidget(parent), isTotalSavedPopup_(isTotalSavedPopup) {
  setObjectName(QStringLiteral("YourSavingWidget"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(zoomedPx(12));
  // The popup always covers the total period, so it has neither a title nor a menu, and
  // periodLabel_ stays null; refresh() checks for that.
  if (!isTotalSavedPopup_) {
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Your Savings"), this);
    QFont f = ThemeContext::titleMedium().toFont(title->font());
    f.setBold(true);
    title->setFont(f);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(timeSavedInfoMark(
        QStringLiteral(
            "The range you choose here also updates the Saved amount in the app’s top right corner."),
        this));
    periodLabel_ = new QLabel(this);
    ZarizoButtonStyle st;
    st.width = 120;
    st.height = 26;
    st.borderRadius = CornerRadii::circular(6);
    st.border = BorderSide{ThemeContext::outline(), 1};
    PopupMenuOptions o;
    o.width = 160;
    // The last periods (Total) must stay reachable on a short window: the
    // list hangs below its button and scrolls what does not fit.
    o.belowOnly = true;
    // The rows are built each time this function is called, so the mark sits on the period chosen
    // at that moment.
    o.popup = [] {
      std::vector<SelectionWidget::Item> rows;
      for (TimeSavedViewType t : allTimeSavedViewTypes) {
        SelectionWidget::Item row;
        row.title = TimeSavedViewTypeX::getTitle(t);
        row.selected = t == timeSavedViewTypeNotifier().value();
        row.onSelect = [t] {
          // Setting the notifier is what updates the widget, through the listener below. Storing
          // the choice comes second and is not waited for, so the display does not depend on it.
          timeSavedViewTypeNotifier().setValue(t);
          if (ProviderContainer *c = currentContainer())
            if (auto prefs = c->readIfExists(localPrefControllerProvider)) {
              LocalPrefEntity given;
              given.lastTimeSavedViewType = t;
              auto storing = prefs->set(given);
              (void)storing;
            }
        };
        rows.push_back(std::move(row));
      }
      return static_cast<QWidget *>(new SelectionWidget(std::move(rows)));
    };
    auto *menu = new PopupMenu(periodLabel_, PopupMenuLocation::bottom, st, MenuOpenTrigger::tap, o, this);
    menu->setObjectName(QStringLiteral("periodMenu"));
    header->addWidget(menu);
    column->addLayout(header);
    column->addSpacing(zoomedPx(4));
  }
  card_ = new YourSavingCard(this);
  column->addWidget(card_);
  // The row keeps this one container and its horizontal layout for good, while its contents are
  // replaced on each refresh. rebuildShareRow() casts the layout to QHBoxLayout without a check,
  // so the type must stay.
  shareRow_ = new QWidget(this);
  column->addWidget(shareRow_);
  new QHBoxLayout(shareRow_);
  shareRow_->layout()->setContentsMargins(0, 0, 0, 0);

  // Rebinding comes first: the list provider belongs to one period, and without it later changes
  // would still be heard from the previous one.
  subscriptions_.push_back(timeSavedViewTypeNotifier().listen([this](const auto &, const auto &) {
    bindList();
    refresh();
  }));
  bindList();
  refresh();
}

// A wage given here overrides the stored one, and an empty value goes back to the stored one.
// Equal values return early, which spares a repaint and a rebuilt share row.
void YourSavingWidget::setHourlyWage(std::optional<double> wage) {
  if (hourlyWage_ == wage)
    return;
  hourlyWage_ = wage;
  refresh();
}

// Moves the subscriptions to the list of the current period. The old ones are cancelled first, so
// another period's changes no longer cause refreshes. The wage does not depend on the period, so
// its subscription is made once and tried again on later calls until its provider exists.
void YourSavingWidget::bindList() {
  listSub_.cancel();
  loadingSub_.cancel();
  ProviderContainer *c = currentContainer();
  if (!c)
    return;
  // The money, the burgers and the share text follow the stored wage.
  if (!wageSub_.active() && c->exists(localPrefControllerProvider))
    wageSub_ = c->listen(localPrefControllerProvider, [this](const auto &, const auto &) { refresh(); });
  // The loading flag has a notifier of its own, so the list and the flag are listened to
  // separately; otherwise the end of loading with an unchanged list would go unnoticed.
  const auto &provider = userActionSwitchListControllerProvider(period());
  listSub_ = c->listen(provider, [this](const auto &, const auto &) { refresh(); });
  if (auto list = c->readIfExists(provider))
    loadingSub_ = list->loadingNotifier().listen([this](const auto &, const auto &) { refresh(); });
}

YourSavingWidget::~YourSavingWidget() {
  *alive_ = false;
}

TimeSavedViewType YourSavingWidget::period() const {
  return isTotalSavedPopup_ ? TimeSavedViewType::total : timeSavedViewTypeNotifier().value();
}

// Recomputes everything from the current state instead of applying changes, so it can be called at
// any time and in any number. Without a provider container the list stays empty and not loading,
// which leads the card to its hint.
void YourSavingWidget::refresh() {
  ProviderContainer *c = currentContainer();
  SwitchCountList list;
  bool loading = false;
  if (c) {
    auto controller = c->read(userActionSwitchListControllerProvider(period()));
    list = controller->state();
    loading = controller->loadingNotifier().value();
  }
  // Has to come before savingFigures(), which takes the first entry as the most frequent.
  sortByCount(list);
  figures_ = savingFigures(period(), list, hourlyWage_.value_or(timeSavedHourlyWage(c)), timeSavedUser(c),
                           Clock::instance().now());
  if (periodLabel_)
    periodLabel_->setText(TimeSavedViewTypeX::getTitle(period()) + QStringLiteral("  ▾"));
  card_->setFigures(figures_, loading);
  rebuildShareRow();
}

// Clears the row and builds it again from figures_ and inProgress_. Each button keeps the share
// text of the moment it was built, so the row must be rebuilt whenever the figures change, as
// refresh() does.
void YourSavingWidget::rebuildShareRow() {
  auto *row = static_cast<QHBoxLayout *>(shareRow_->layout());
  // Deleting a layout item does not delete its widget, so both are handled. The widgets go through
  // deleteLater() because a tap can lead here from inside the handler of one of these very
  // buttons, which must outlive its own call.
  while (QLayoutItem *item = row->takeAt(0)) {
    if (QWidget *w = item->widget())
      w->deleteLater();
    delete item;
  }
  row->addStretch(1);
  auto *label = new QLabel(QStringLiteral("Share"), shareRow_);
  row->addWidget(label);
  const QString text = isTotalSavedPopup_ ? totalShareText(figures_) : pageShareText(figures_);
  for (TimeSavedShareType t :
       {TimeSavedShareType::x, TimeSavedShareType::linkedin, TimeSavedShareType::facebook,
        TimeSavedShareType::reddit, TimeSavedShareType::thread, TimeSavedShareType::download}) {
    ZarizoButtonStyle st;
    st.width = 28;
    st.height = 28;
    st.borderRadius = CornerRadii::circular(14);
    if (t == TimeSavedShareType::download)
      st.border = BorderSide{ThemeContext::outline(), 1};
    auto *b = new ZarizoButton(st, ZarizoButtonAnimationType::scaleAndOpacity, shareRow_);
    b->setObjectName(QStringLiteral("share_") + TimeSavedShareTypeX::name(t));
    // False for all types while inProgress_ is empty. The download button is the one that shows
    // it, as an open arc of 270 degrees in place of the arrow.
    const bool busy = inProgress_ == t;
    if (t == TimeSavedShareType::download) {
      const QColor c = ThemeContext::onSurface();
      b->setChild(
          new IconView(ControlIcon{std::nullopt,
                                   [busy](QPainter &p, const QRectF &r, const QColor &color) {
                                     p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
                                     if (busy) {
                                       p.drawArc(r.adjusted(2, 2, -2, -2), 0, 270 * 16);
                                       return;
                                     }
                                     const double cx = r.center().x();
                                     p.drawLine(QPointF(cx, r.top() + 2), QPointF(cx, r.bottom() - 5));
                                     p.drawLine(QPointF(cx - 4, r.bottom() - 9), QPointF(cx, r.bottom() - 5));
                                     p.drawLine(QPointF(cx + 4, r.bottom() - 9), QPointF(cx, r.bottom() - 5));
                                     p.drawLine(QPointF(r.left() + 2, r.bottom() - 1),
                                                QPointF(r.right() - 2, r.bottom() - 1));
                                   }},
                       16, c));
    } else {
      b->setChild(new BrandLogoView(QStringLiteral("assets/logos/social_") + TimeSavedShareTypeX::name(t) +
                                        QStringLiteral(".png"),
                                    28));
    }
    ZarizoButtonOptions o;
    o.message = TimeSavedShareTypeX::getHoverMessage(t);
    o.doNotConvertCase = true;
    o.tooltipLocation = ZarizoButtonTooltipLocation::top;
    b->setOptions(o);
    QPointer<YourSavingWidget> self(this);
    QPointer<ZarizoButton> button(b);
    // While one share is running, taps on all buttons are ignored, whatever their type. The
    // guarded pointers cover a widget or button that has been destroyed by the time the tap is
    // handled.
    b->setOnTap([self, t, text, button] {
      if (!self || self->inProgress_)
        return;
      self->pressShare(t, text, button);
    });
    row->addWidget(b);
  }
}

// The instruction explains how to paste the copied picture, so it is for the networks alone, and
// for signed-in users who have not finished the tutorial yet.
bool YourSavingWidget::showsShareInstruction(TimeSavedShareType type, const UserEntity &user) {
  if (type == TimeSavedShareType::download || type == TimeSavedShareType::share)
    return false;
  return user.isSignedIn() && !user.timeSavedShareTutorialDone();
}

QString YourSavingWidget::shareInstructionText(TimeSavedShareType type) {
  // The paste keys of this desktop, not the Command key.
  return zarizo::tr().time_saved_share_tutorial_description(TimeSavedShareTypeX::getHoverMessage(type)) +
         QStringLiteral(" with Ctrl+V.");
}

// Starts the share directly, or shows the tutorial card first and leaves the start to it. Returns
// that card, or null when the share was started right away, which is also the case without a
// button to anchor to.
QWidget *YourSavingWidget::pressShare(TimeSavedShareType type, const QString &text, QWidget *button) {
  UserEntity user;
  if (ProviderContainer *c = currentContainer())
    if (auto auth = c->readIfExists(authControllerProvider))
      user = auth->state();
  QPointer<YourSavingWidget> self(this);
  // The tutorial may call this much later, so it checks again that the widget still exists and
  // that no other share has started meanwhile. The card's width is read at that moment too, not at
  // the press.
  const auto share = [self, type, text] {
    if (!self || self->inProgress_)
      return;
    auto running = self->onPressShareTimeSaved(self->card_->width(), text, type);
    (void)running;
  };
  if (!button || !showsShareInstruction(type, user)) {
    share();
    return nullptr;
  }
  auto *cardWidget =
      new FeatureTutorialWidget(FeatureTutorialType::timeSavedShare, share, shareInstructionText(type));
  ContextMenuRequest request;
  request.child = cardWidget;
  request.context = button;
  // The lower left corner of the button plus 4 pixels, in the coordinates of its window.
  const QPoint below = button->mapTo(button->window(), QPoint(0, button->height() + 4));
  request.position = QPointF(below);
  request.width = FeatureTutorialWidget::kWidth;
  request.borderRadius = 12;
  request.backgroundColor = QColor(Qt::transparent);
  request.hideShadow = true;
  request.barrierDismissible = true;
  // If the popup cannot be shown, the share still goes ahead, so the press is not lost.
  if (!ContextMenuZone::showContextMenu(std::move(request))) {
    share();
    return nullptr;
  }
  return cardWidget;
}

// Renders the card to PNG bytes, or gives nothing when the card is hidden, has no width or cannot
// be encoded.
std::optional<QByteArray> YourSavingWidget::captureImage(std::optional<double> width) const {
  if (!card_->isVisible() || card_->width() <= 0)
    return std::nullopt;
  const double w = width && *width > 0 ? *width : 536.0;
  // Scales the given width to 1200 pixels, so it has to be the card's own width for the card to
  // fill the picture; 536 stands in when none is given. A card of 600 by 600 gets a ratio of 2 and
  // a picture of 1200 by 1200.
  const double ratio = 1200.0 / w;
  QPixmap pm(QSize(1200, int(std::lround(card_->height() * ratio))));
  // Set before rendering, so the card paints in its usual coordinates at the higher resolution and
  // the text is drawn sharp instead of being enlarged afterwards.
  pm.setDevicePixelRatio(ratio);
  // A new pixmap has undefined contents, so it is cleared before anything is drawn on it.
  pm.fill(Qt::transparent);
  card_->render(&pm);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Light compression: the picture is pasted once, and the strongest level
  // triples the time the share waits for it.
  if (!pm.toImage().save(&buffer, "PNG", 80))
    return std::nullopt;
  return bytes;
}

// Runs one share from start to finish. The arguments are taken by value because the coroutine
// outlives the call that started it, and the widget may disappear at any co_await, so self is
// checked before members are used again.
QCoro::Task<void> YourSavingWidget::onPressShareTimeSaved(std::optional<double> width, QString text,
                                                          TimeSavedShareType type) {
  QPointer<YourSavingWidget> self(this);
  // Set before the first suspension, so a second tap is already refused while this one waits.
  inProgress_ = type;
  rebuildShareRow();
  // Gives the event loop time to paint the rebuilt row with its busy mark, since the capture that
  // follows blocks the thread.
  co_await pause(10);
  if (!self)
    co_return;
  std::optional<QByteArray> png;
  bool failed = false;
  try {
    png = captureImage(width);
  } catch (...) {
    failed = true;
  }
  Services &s = services();
  const QString full = text + QStringLiteral("\n✨ Check out Zarizo here : ") + productWebsite();
  if (!failed) {
    try {
      if (type == TimeSavedShareType::download) {
        if (png) {
          auto saving = s.download(*png, text);
          co_await std::move(saving);
        }
      } else if (type != TimeSavedShareType::share) {
        if (png) {
          // The picture goes to the clipboard before the page opens, so it is ready to paste
          // there, and the pause leaves the toast on view for a moment. Without a picture these
          // steps are left out and the page opens all the same.
          s.writeClipboard(*png);
          s.toast(QStringLiteral("Image copied to clipboard"));
          co_await pause(s.clipboardPauseMs);
        }
        // Asks for the fully encoded form, as the default string form of a QUrl turns some of the
        // escapes back into plain characters.
        s.launch(shareAddress(type, full).toString(QUrl::FullyEncoded));
      }
      Json props = Json::object();
      props["platform"] = TimeSavedShareTypeX::name(type).toStdString();
      logAnalyticsEvent(QStringLiteral("time_saved_share"), props);
    } catch (...) {
      failed = true;
    }
  }
  if (failed)
    s.toast(kErrorToast);
  // The mark always clears, whatever happened above.
  if (!self)
    co_return;
  // Frees the buttons for the next share; the rebuild then replaces the busy mark with the normal
  // icon.
  inProgress_.reset();
  rebuildShareRow();
}

} // namespace zarizo

#include "moc_your_saving_widget.cpp"
