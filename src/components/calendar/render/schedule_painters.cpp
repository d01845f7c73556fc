/*
 * Draws the schedule list's own texts: week headers, the line for an empty stretch and the day
 * labels. Each painter clips to the size it is given, merges its default style with the caller's
 * settings, lays the text out through the shared cache at the look's text scale and then draws it.
 * Painter state is saved and restored around each one, and nothing is kept between calls except
 * the cached layouts.
 */
#include "components/calendar/render/schedule_painters.h"

#include "components/calendar/model/calendar_date_ops.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/render/text_painter_cache.h"

#include <QPainter>

#include <algorithm>

namespace zarizo {
namespace {

// Week headers and the accessibility texts are always formatted in English; the visible day label
// uses look.locale instead.
const QString kEn = QStringLiteral("en");

TextStyle styled(double size, int weight, const QColor &color) {
  TextStyle s;
  s.fontSize = size;
  s.fontWeight = weight;
  s.color = color;
  return s;
}

// A given style wins; the base only fills in a colour it leaves open.
TextStyle over(const TextStyle &base, const std::optional<TextStyle> &given) {
  if (!given)
    return base;
  // The given style replaces the base whole, size and weight included. The painters below read the
  // colour without a check, which holds because each base they pass has one.
  TextStyle out = *given;
  if (!out.color)
    out.color = base.color;
  return out;
}

QColor withOpacity(QColor c, double opacity) {
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

QFont scaled(const TextStyle &style, double scale) {
  // Works on a copy, so the caller's style keeps its unscaled size and the scale is applied just
  // once.
  TextStyle s = style;
  s.fontSize *= scale;
  return s.toFont();
}

QString formatted(WallTime d, const QString &pattern, const QString &locale) {
  return CalendarViewOps::getLocalizedString(d, CalendarViewOps::getListFromString(pattern), locale);
}

} // namespace

std::pair<QString, QString> SchedulePainters::weekHeaderParts(WallTime start, WallTime end) {
  const QString month = formatted(start, QStringLiteral("MMM"), kEn);
  const QString from = formatted(start, QStringLiteral("dd"), kEn);
  const bool sameMonth = start.month() == end.month();
  const QString to =
      (sameMonth ? QString() : QStringLiteral(" ")) + formatted(end, QStringLiteral("dd"), kEn);
  return {month, QStringLiteral("  ") + from + QStringLiteral(" - ") + to};
}

QString SchedulePainters::weekHeaderAccessibility(WallTime start, WallTime end) {
  // Read aloud: words apart, not "March 02toMarch 08".
  return formatted(start, QStringLiteral("MMMM dd"), kEn) + QStringLiteral(" to ") +
         formatted(end, QStringLiteral("MMMM dd"), kEn);
}

QString SchedulePainters::dayLabelAccessibility(WallTime date) {
  return formatted(date, QStringLiteral("EEEEE"), kEn) + QLatin1Char(' ') +
         formatted(date, QStringLiteral("dd MMMM yyyy"), kEn);
}

void SchedulePainters::paintWeekHeader(QPainter &painter, const QSizeF &size, WallTime start, WallTime end,
                                       bool isRtl, const ScheduleListSettings &settings,
                                       const ScheduleLook &look) {
  painter.save();
  painter.setClipRect(QRectF(QPointF(), size));
  const auto [month, range] = weekHeaderParts(start, end);
  const TextStyle monthStyle = over(styled(15, 400, Qt::gray), settings.weekLabelSettings.weekTextStyle);
  const TextStyle rangeStyle = styled(14, 400, look.inverseSurface.value_or(look.onSurface));
  auto &cache = TextPainterCache::instance();
  const double maxWidth = std::max(size.width() - 10, 0.0);
  // The month is laid out first and the range gets what it leaves. At width 200 the limit is 190,
  // so a month 30 wide leaves 160 for the range.
  const auto &m = cache.layout(month, scaled(monthStyle, look.textScale), maxWidth, 1);
  const auto &r =
      cache.layout(range, scaled(rangeStyle, look.textScale), std::max(maxWidth - m.size.width(), 0.0), 1);
  const double textWidth = m.size.width() + r.size.width();
  const double textHeight = std::max(m.size.height(), r.size.height());
  // Right to left moves the pair to the right edge as one block; the month still stands left of
  // the range.
  const double x = isRtl ? size.width() - textWidth : 0;
  const double y = 10 - textHeight / 2;
  painter.setPen(*monthStyle.color);
  cache.draw(painter, m, QPointF(x, y + (textHeight - m.size.height())));
  painter.setPen(*rangeStyle.color);
  cache.draw(painter, r, QPointF(x + m.size.width(), y + (textHeight - r.size.height())));
  painter.restore();
}

void SchedulePainters::paintNoEvents(QPainter &painter, const QSizeF &size, bool isRtl,
                                     const ScheduleListSettings &settings, const ScheduleLook &look) {
  painter.save();
  painter.setClipRect(QRectF(QPointF(), size));
  const TextStyle style = over(styled(14, 400, look.onSurface), settings.weekLabelSettings.weekTextStyle);
  auto &cache = TextPainterCache::instance();
  const auto &t = cache.layout(QStringLiteral("No events"), scaled(style, look.textScale),
                               std::max(size.width() - 10, 0.0), 1);
  // Keeps a margin of 10 on the side where reading starts: with width 300 and a text 60 wide, x is
  // 10, or 230 right to left.
  const double x = isRtl ? size.width() - t.size.width() - 10 : 10;
  painter.setPen(*style.color);
  cache.draw(painter, t, QPointF(x, (size.height() - t.size.height()) / 2));
  painter.restore();
}

void SchedulePainters::paintDayLabel(QPainter &painter, const QSizeF &size, WallTime date, WallTime now,
                                     double listWidth, bool isMobilePlatform, bool isRtl,
                                     std::optional<QPointF> hover, const ScheduleListSettings &settings,
                                     const ScheduleLook &look) {
  painter.save();
  painter.setClipRect(QRectF(QPointF(), size));
  // A narrow list takes the stacked layout on desktop too: 767 still counts as mobile, 768 does
  // not.
  const bool mobile = isMobilePlatform || listWidth <= 767;
  const auto &day = settings.dayLabelSettings;
  const TextStyle dayStyle = over(styled(10, 500, withOpacity(look.onSurface, 0.54)), day.dayTextStyle);
  TextStyle numberStyle = over(styled(18, 400, look.onSurface), day.dateTextStyle);
  const bool today = isSameDate(date, now);
  if (today) {
    // Today's style replaces the number's style but not its size: a today style of 13 over a
    // number style of 18 is drawn at 18. A missing colour is filled in here because the drawing
    // below reads it without a check.
    TextStyle t = look.todayTextStyle.value_or(styled(13, 400, look.dark ? Qt::black : Qt::white));
    t.fontSize = numberStyle.fontSize;
    if (!t.color)
      t.color = look.dark ? QColor(Qt::black) : QColor(Qt::white);
    numberStyle = t;
  }
  auto &cache = TextPainterCache::instance();
  const QFont numberFont = scaled(numberStyle, look.textScale);
  const QFont dayFont = scaled(dayStyle, look.textScale);
  // "30" serves as a fixed measure for the number column, so the weekday text starts at the same x
  // on each row, whether the date has one digit or two.
  const auto &thirty = cache.layout(QStringLiteral("30"), numberFont, size.width(), 1);
  const auto &number = cache.layout(QString::number(date.day()), numberFont, size.width(), 1);
  // Paints the backgrounds behind the number, so it has to run before the number is drawn. It
  // leaves its own pen and brush set, which is why both callers set the pen again afterwards.
  const auto mark = [&](double numberX, double numberY) {
    const QRectF box(QPointF(numberX - 5.5, numberY - 2),
                     QPointF(numberX + number.size.width() + 5.5, numberY + number.size.height() + 2));
    painter.setPen(Qt::NoPen);
    if (today) {
      painter.setBrush(look.todayHighlightColor);
      painter.drawRoundedRect(box, 4, 4);
    }
    // The pointer in the label's own coordinates, strictly inside the number.
    if (hover && QRectF(numberX, numberY, number.size.width(), number.size.height())
                     .adjusted(0.001, 0.001, -0.001, -0.001)
                     .contains(*hover)) {
      // The hover tint is translucent and goes over today's fill, so both show when today is
      // hovered.
      painter.setBrush(today ? QColor(0, 0, 0, 26)
                             : (look.dark ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 10)));
      painter.drawRoundedRect(box, 4, 4);
    }
  };
  if (!mobile) {
    // Right to left mirrors the left-to-right places within the label, so
    // the number stays inside a narrow label column.
    const double x0 = size.width() / 5;
    // Centres a narrow number within the width of "30". In a label 100 wide, with "30" 20 wide and
    // "7" 10 wide, x0 is 20 and the number starts at 25, or at 65 once mirrored.
    const double ltrNumberX = x0 + std::max((thirty.size.width() - number.size.width()) / 2, 0.0);
    const double numberX = isRtl ? size.width() - ltrNumberX - number.size.width() : ltrNumberX;
    const double numberY = (size.height() - thirty.size.height()) / 2;
    mark(numberX, numberY);
    painter.setPen(*numberStyle.color);
    cache.draw(painter, number, QPointF(numberX, numberY));
    const QString pattern =
        isRtl ? day.dayFormat + QStringLiteral(", MMM") : QStringLiteral("MMM, ") + day.dayFormat;
    const QString dayText = formatted(date, pattern, look.locale).toUpper();
    painter.setPen(*dayStyle.color);
    const double textStart = x0 + thirty.size.width() + 18;
    // The text gets only the room after the number column and a gap of 18; with the widths above
    // it starts at 58 and has 42 left. Where the start is already past the label's edge, just the
    // number is shown.
    if (textStart <= size.width()) {
      const auto &t = cache.layout(dayText, dayFont, size.width() - textStart, 1);
      const double x = isRtl ? size.width() - textStart - t.size.width() : textStart;
      cache.draw(painter, t, QPointF(x, (size.height() - t.size.height()) / 2));
    }
  } else {
    const auto &weekday =
        cache.layout(formatted(date, day.dayFormat, look.locale).toUpper(), dayFont, size.width(), 1);
    painter.setPen(*dayStyle.color);
    cache.draw(painter, weekday, QPointF((size.width() - weekday.size.width()) / 2, 6));
    const double b = weekday.size.height() + 6;
    const double numberX = (size.width() - number.size.width()) / 2;
    const double c = b + 8;
    // Today's filled box reaches 2 above the number, so it gets 8 more below the weekday, as does
    // each number in a narrow desktop list. With a weekday 12 high, the number starts at 26
    // instead of 18.
    const double numberY = today || !isMobilePlatform ? c : b;
    mark(numberX, numberY);
    painter.setPen(*numberStyle.color);
    cache.draw(painter, number, QPointF(numberX, numberY));
  }
  painter.restore();
}

} // namespace zarizo
