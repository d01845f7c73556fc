/*
 * Turns events into painted calendar tiles and paints the month grid's day cells. eventTileFacts
 * first reduces an event to plain strings, flags and a colour for one drawn date; EventTile then
 * holds the facts of one appointment, splits its rectangle into equal columns and paints each in a
 * compact or a full look, chosen from its EventTileContext. Painting, colours and press areas all
 * derive from those facts and that context, so the methods must agree on sizes. The builder
 * functions at the end wrap this for the calendar engine and ask for the context at each build, so
 * a finished tile keeps the context it was built with.
 */
#include "features/calendar/presentation/screens/calendar_event_tiles.h"

#include "components/controls/control_icon/control_icon.h"
#include "config/theme/theme_context.h"
#include "features/calendar/presentation/calendar_items/event_item_source.h"
#include "features/calendar/presentation/screens/calendar_screen_rules.h"
#include "features/common/controls/loading_bar.h"
#include "platform/async/clock.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zarizo {

namespace {

constexpr char32_t kVideoGlyph = 59408;

// Replaces only the HSV value and keeps hue, saturation and alpha. Qt reports hue -1 for greys and
// accepts it back here, so greys stay grey.
QColor withValue(const QColor &c, double value) {
  QColor out = QColor::fromHsvF(c.hsvHueF(), c.hsvSaturationF(), value, c.alphaF());
  return out;
}

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

QFont fontOf(const TextStyle &style) {
  return style.toFont();
}

QPainterPath leftRounded(const QRectF &r, double radius) {
  QPainterPath path;
  // The radius is held to the bar's width and half its height, so the curves cannot cross: radius
  // 2 on a bar 1 wide becomes 1. The right side stays square.
  const double rr = std::min({radius, r.width(), r.height() / 2});
  path.moveTo(r.right(), r.top());
  path.lineTo(r.left() + rr, r.top());
  path.quadTo(r.left(), r.top(), r.left(), r.top() + rr);
  path.lineTo(r.left(), r.bottom() - rr);
  path.quadTo(r.left(), r.bottom(), r.left() + rr, r.bottom());
  path.lineTo(r.right(), r.bottom());
  path.closeSubpath();
  return path;
}

// One line of text, ended with an ellipsis on wide enough tiles and cut on
// narrow ones.
void drawLine(QPainter &p, const QRectF &r, const QString &text, const QFont &font, const QColor &color,
              bool struck, bool ellipsis, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
  QFont f = font;
  f.setStrikeOut(struck);
  p.setFont(f);
  p.setPen(color);
  const QFontMetricsF m(f);
  // Without the ellipsis the text stays whole and the clip below cuts it at the edge of r.
  const QString shown = ellipsis ? m.elidedText(text, Qt::ElideRight, r.width()) : text;
  // Saved after the font and pen are set, so restore undoes only the clip and the caller's painter
  // keeps the new font and pen.
  p.save();
  p.setClipRect(r);
  p.drawText(r, static_cast<int>(align) | Qt::TextSingleLine, shown);
  p.restore();
}

void drawJoinButton(QPainter &p, const QPointF &centre, double radius, const QColor &fill, double iconSize) {
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(centre, radius, radius);
  ControlIcon::glyph(kVideoGlyph)
      .draw(p, QRectF(centre.x() - iconSize / 2, centre.y() - iconSize / 2, iconSize, iconSize), Qt::white);
}

} // namespace

// Lowers only the HSV value, and only for weak saturation: value 0.9 with saturation 0.3 becomes
// 0.7, a grey of value 0.8 becomes 0.5, and a colour with saturation 0.5 or more is left as it is,
// however bright.
QColor lightThemeAdjusted(const QColor &c) {
  const double v = c.valueF(), s = c.hsvSaturationF();
  if (v > 0.7 && s >= 0.2 && s < 0.5)
    return withValue(c, 0.7);
  if (v > 0.5 && s < 0.2)
    return withValue(c, 0.5);
  return c;
}

EventTileColors eventTileColors(const QColor &calendarColor, bool dark, bool monthView) {
  EventTileColors out;
  const QColor c = dark ? calendarColor : lightThemeAdjusted(calendarColor);
  out.base = c;
  // Tested on the adjusted colour but used in the dark theme only: there a colour of value 0.6 or
  // less gets a stronger fill (0.3, not 0.15) and an accent raised to value 0.9.
  const bool deep = c.valueF() <= 0.6;
  out.fill = withAlpha(c, dark && deep ? 0.3 : 0.15);
  out.accent = dark && deep ? withValue(c, 0.9) : c;
  // A grey's hue of -1 is raised to 0 before the text colour is built from it.
  const double hue = std::max(0.0, static_cast<double>(c.hsvHueF()));
  // monthView matters only in the dark theme, where it halves the text's saturation.
  out.text = dark ? QColor::fromHsvF(hue, monthView ? 0.1 : 0.2, 1.0) : QColor::fromHsvF(hue, 0.95, 0.3);
  return out;
}

EventTileFacts eventTileFacts(const EventEntity &event, const QDate &drawnDate) {
  EventTileFacts f;
  f.title = event_item_facts::subject(event);
  if (f.title.isEmpty())
    f.title = QStringLiteral("New Event");
  // Microsoft events take location and link from their own record. Other types use the stored
  // Google event, and without one both stay empty.
  if (event.type() == CalendarEntityType::microsoft) {
    if (const auto &ms = event.msEvent()) {
      if (ms->location && ms->location->displayName)
        f.location = *ms->location->displayName;
      if (ms->onlineMeeting && ms->onlineMeeting->joinUrl)
        f.joinLink = *ms->onlineMeeting->joinUrl;
    }
  } else if (const auto &g = event.storedGoogleEvent()) {
    f.location = g->text("location").value_or(QString());
    f.joinLink = g->text("hangoutLink").value_or(QString());
  }
  // An empty joinLink is what the paint methods and joinButtonArea test, so clearing a link that
  // cannot be opened also removes its button and press area.
  if (!calendar_rules::isOpenableJoinLink(f.joinLink))
    f.joinLink.clear();
  // Edited times win over the saved ones, so the inline start and the several days test follow an
  // edit that is not yet in startDate and endDate.
  const QDateTime start = event.editedStartTime().value_or(event.startDate()).toLocalTime();
  const QDateTime end = event.editedEndTime().value_or(event.endDate()).toLocalTime();
  // Joins the drawn date to the event's start time of day, since the text functions are asked
  // about the day being drawn, not the event's first day.
  const QDateTime drawn(drawnDate, start.time());
  f.timeText = event.getTimeString(drawn);
  f.startText = event.getStartTimeString(drawn);
  f.inlineStart = QLocale(QLocale::English).toString(start.time(), QStringLiteral("h:mm AP"));
  f.allDay = event.isAllDay();
  // Both tests must hold: 22:00 to 02:00 crosses midnight but lasts 4 hours, so it is false;
  // Monday 09:00 to Tuesday 09:00 is exactly 24 hours, so it is true.
  f.severalDays = start.date() != end.date() && start.secsTo(end) >= 24 * 3600;
  f.request = event.isRequest();
  f.declined = event.isDeclined();
  f.maybe = event.isMaybe();
  f.color = event.backgroundColor().value_or(QColor::fromRgba(kFallbackCalendarColor));
  return f;
}

EventTile::EventTile(std::vector<EventTileFacts> events, EventTileContext context, double visibleHeight)
    : events_(std::move(events)), context_(context), visibleHeight_(visibleHeight) {}

// The side calendar is compact in each view, and elsewhere only a narrow month is. A week view
// outside the side calendar is full whether wide or not.
bool EventTile::compact() const {
  return context_.side || (context_.view == CalendarView::month && !context_.wide);
}

// These conditions exclude compact(), so an inline start occurs only in the full look.
bool EventTile::inlineStart(const EventTileFacts &e) const {
  return !context_.side && context_.wide && context_.view == CalendarView::month && !e.allDay;
}

// With no events the divisor becomes 1, which avoids a division by zero. The index is not checked
// here: for 3 events in a width of 90, index 2 covers 60 to 90.
QRectF EventTile::share(const QRectF &rect, std::size_t index) const {
  const double w = rect.width() / static_cast<double>(std::max<std::size_t>(events_.size(), 1));
  return QRectF(rect.left() + w * static_cast<double>(index), rect.top(), w, rect.height());
}

// The order of the tests sets the priority: a declined event is transparent even in a compact
// tile, and a compact tile takes a theme colour instead of the event's own.
QColor EventTile::boxColor(const EventTileFacts &e) const {
  if (e.declined)
    return Qt::transparent;
  if (compact())
    return context_.side ? ThemeContext::outline() : ThemeContext::surfaceVariant();
  if (inlineStart(e))
    return Qt::transparent;
  return eventTileColors(e.color, context_.dark, context_.view == CalendarView::month).fill;
}

std::optional<QColor> EventTile::borderColor(const EventTileFacts &e) const {
  // A request is outlined only outside the month view, a declined event in each view. barWidth and
  // barColor repeat this test, so that an outlined event has no coloured bar beside its border.
  const bool request = e.request && context_.view != CalendarView::month;
  if (request || e.declined)
    return eventTileColors(e.color, context_.dark, context_.view == CalendarView::month).base;
  return std::nullopt;
}

// Counts even where barColor is transparent, because paintFull starts its text after this width.
double EventTile::barWidth(const EventTileFacts &e) const {
  if (compact())
    return 4;
  const bool request = e.request && context_.view != CalendarView::month;
  return request || e.declined ? 1 : 2;
}

QColor EventTile::barColor(const EventTileFacts &e) const {
  const bool request = e.request && context_.view != CalendarView::month;
  if (request || e.declined)
    return Qt::transparent;
  const EventTileColors c = eventTileColors(e.color, context_.dark, context_.view == CalendarView::month);
  if (compact())
    return withAlpha(c.base, e.maybe ? 0.85 : 1.0);
  if (inlineStart(e))
    return Qt::transparent;
  return withAlpha(c.accent, 0.8);
}

bool EventTile::showsText(const QRectF &rect) const {
  return rect.height() >= QFontMetricsF(fontOf(ThemeContext::textTheme().bodyMedium)).height();
}

int EventTile::lineCount(const QRectF &rect) const {
  const TextTheme &t = ThemeContext::textTheme();
  // L is the height of one body line, the unit for both limits below.
  const double L = QFontMetricsF(fontOf(t.bodyMedium)).height();
  TextStyle smaller = t.labelSmall;
  smaller.fontSize = t.bodyMedium.fontSize + 2;
  const double labelFactor =
      QFontMetricsF(fontOf(t.labelSmall)).height() / std::max(1.0, t.labelSmall.fontSize);
  // Takes off 2 of space and one line for the start label: with L at 14, a tile 60 high gives (60
  // - 2 - 14) / 14 = 3.1, so 3 lines.
  const double byTile = std::floor((rect.height() - 2 - L) / L);
  // The same limit for the visible part of the view, with the label's height estimated from
  // labelSmall's height per unit of font size.
  const double byView = std::floor((visibleHeight_ - labelFactor * (t.bodyMedium.fontSize + 2)) / L);
  // At least one line is allowed, even where the sums above give zero or less.
  return static_cast<int>(std::max(1.0, std::min(byTile, byView)));
}

std::optional<QRectF> EventTile::joinButtonArea(const QRectF &rect, std::size_t index) const {
  if (index >= events_.size() || events_[index].joinLink.isEmpty())
    return std::nullopt;
  const QRectF r = share(rect, index);
  // As wide as the 42 that paintCompact keeps free of text, and centred on the circle's height, so
  // the press area is wider than the circle of radius 13.
  if (compact())
    return QRectF(r.right() - 42, r.center().y() - 13, 42, 26);
  // paintFull draws its button under the same limits of 100 and 32. Change both together, or a
  // button could show without a press area.
  if (context_.view == CalendarView::month || r.width() <= 100 || r.height() <= 32)
    return std::nullopt;
  return QRectF(r.right() - 32, r.top(), 32, 32);
}

// Paints from back to front: fill, stripes, border, bar, then text and join button. Each event is
// finished before the next one begins.
void EventTile::paint(QPainter &p, const QRectF &rect) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const EventTileFacts &e = events_[i];
    // Takes 1 off the right so that neighbouring events do not touch.
    QRectF r = share(rect, i).adjusted(0, 0, -1, 0);
    if (r.height() < 16 && rect.height() >= 16)
      r.setHeight(16);
    const double radius = compact() ? 4 : 2;
    QPainterPath box;
    box.addRoundedRect(r, radius, radius);
    const QColor fill = boxColor(e);
    p.fillPath(box, fill);
    if (e.maybe) {
      // Clip and shift are for the stripes alone, which are painted from the origin at the tile's
      // size. Without the restore below, the border, bar and text would be shifted too.
      p.save();
      p.setClipPath(box);
      p.translate(r.topLeft());
      DiagonalStripesPainter stripes;
      stripes.angle = 0.5235987755982988;
      stripes.stripeColor = withAlpha(ThemeContext::onSurface(), 0.08);
      stripes.backgroundColor = fill;
      stripes.paint(p, r.size());
      p.restore();
    }
    if (const std::optional<QColor> border = borderColor(e)) {
      p.setPen(QPen(*border, 1));
      p.setBrush(Qt::NoBrush);
      // Half a unit inwards keeps the whole 1 wide line inside the box.
      p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    const double bar = barWidth(e);
    p.fillPath(leftRounded(QRectF(r.left(), r.top(), bar, r.height()), radius), barColor(e));
    if (compact())
      paintCompact(p, e, r);
    else
      paintFull(p, e, r);
  }
  p.restore();
}

void EventTile::paintCompact(QPainter &p, const EventTileFacts &e, const QRectF &r) const {
  const TextTheme &t = ThemeContext::textTheme();
  const QFont timeFont = fontOf(t.labelMedium.appFont());
  const QFont titleFont = fontOf(t.bodyLarge);
  const double h1 = QFontMetricsF(timeFont).height(), h2 = QFontMetricsF(titleFont).height();
  // Leaves 42 for the join button when there is a link, else a margin of 4. Both text lines end
  // there.
  const double right = e.joinLink.isEmpty() ? r.right() - 4 : r.right() - 42;
  // Centres the time and title as one block in the tile's height.
  const double top = r.center().y() - (h1 + h2) / 2;
  // The compact bar's 4, then a gap of 8.
  const double left = r.left() + 4 + 8;
  drawLine(p, QRectF(left, top, right - left, h1), e.timeText, timeFont, ThemeContext::inverseSurface(),
           e.declined, true);
  drawLine(p, QRectF(left, top + h1, right - left, h2), e.title, titleFont, ThemeContext::outlineVariant(),
           e.declined, true);
  if (!e.joinLink.isEmpty())
    drawJoinButton(p, QPointF(r.right() - 21, r.center().y()), 13, ThemeContext::tertiary(), 14);
}

void EventTile::paintFull(QPainter &p, const EventTileFacts &e, const QRectF &r) const {
  // In a tile lower than one body line only the box, stripes, border and bar remain.
  if (!showsText(r))
    return;
  const TextTheme &t = ThemeContext::textTheme();
  const bool month = context_.view == CalendarView::month;
  const EventTileColors c = eventTileColors(e.color, context_.dark, month);
  const QFont body = fontOf(t.bodyMedium);
  const QFont label = fontOf(t.labelSmall.appFont());
  const double L = QFontMetricsF(body).height();
  const double labelHeight = QFontMetricsF(label).height();
  const bool ellipsis = r.width() >= 50;
  const bool button = !month && !e.joinLink.isEmpty() && r.width() > 100 && r.height() > 32;
  // Text begins 2 after the bar and ends 4 before the right edge, or 32 with a button: a tile 120
  // wide with a bar of 2 leaves 112, or 84 beside the button. A request outside the month view has
  // no space at the top.
  QRectF area(r.left() + barWidth(e) + 2, r.top() + (e.request && !month ? 0 : 2),
              r.width() - barWidth(e) - 6 - (button ? 28 : 0), r.height() - 2);
  const int lines = lineCount(r);
  // All-day text is centred, taking its height as the allowed lines or the whole area, whichever
  // is less.
  if (e.allDay)
    area.moveTop(r.center().y() - std::min(area.height(), L * lines) / 2);
  double y = area.top();
  // The start label appears only if a full body line still fits below it, so the title has
  // priority in low tiles.
  if (r.height() > L + labelHeight + 2) {
    drawLine(p, QRectF(area.left(), y, area.width(), labelHeight), e.startText, label, withAlpha(c.text, 0.9),
             e.declined, ellipsis);
    y += labelHeight;
  }
  // The main text: inline start, title (with its start again on a timed
  // event of several days), then the location on the next line.
  QString prefix;
  if (inlineStart(e))
    prefix = e.inlineStart + QStringLiteral("  ");
  QString title = e.title;
  if (!e.allDay && e.severalDays)
    title += QStringLiteral(" · ") + e.startText + QLatin1Char(' ');
  const double lineHeight = L;
  int drawn = 0;
  double x = area.left();
  if (!prefix.isEmpty()) {
    QFont f = fontOf(t.bodyMedium.appFont());
    // Held to the area's width, so the title's rectangle, which starts where the prefix ends,
    // cannot get a negative width.
    const double w = std::min(QFontMetricsF(f).horizontalAdvance(prefix), area.width());
    drawLine(p, QRectF(x, y, w, lineHeight), prefix, f, c.accent, e.declined, false);
    x += w;
  }
  drawLine(p, QRectF(x, y, area.right() - x, lineHeight), title, body, withAlpha(c.text, 0.8), e.declined,
           ellipsis);
  ++drawn;
  // The location needs a second allowed line and room for it, with 1 of tolerance. With L at 14
  // and a label of 12, the title starts at 14 and the location would end at 42: a tile 50 high
  // shows it, one 40 high does not.
  if (drawn < lines && !e.location.isEmpty() && y + 2 * lineHeight <= r.bottom() + 1)
    drawLine(p, QRectF(area.left(), y + lineHeight, area.width(), lineHeight), e.location,
             fontOf(t.bodySmall), withAlpha(c.text, 0.9), e.declined, ellipsis);
  if (button)
    drawJoinButton(p, QPointF(r.right() - 16, r.top() + 16), 10, c.base, 10);
}

AppointmentTileBuilder eventTileBuilder(std::function<EventTileContext()> context) {
  return
      [context = std::move(context)](const AppointmentBuildInfo &info) -> std::unique_ptr<AppointmentTile> {
        std::vector<EventTileFacts> facts;
        const QDate drawn(info.date.year(), info.date.month(), info.date.day());
        // The engine carries appointments as std::any. Those that hold something other than an
        // EventEntity are passed over, and if none is left the builder returns null instead of an
        // empty tile.
        for (const std::any &a : info.appointments)
          if (const EventEntity *e = std::any_cast<EventEntity>(&a))
            facts.push_back(eventTileFacts(*e, drawn));
        if (facts.empty())
          return nullptr;
        // Without a context function the defaults apply: a light week view, neither side nor wide.
        return std::make_unique<EventTile>(std::move(facts), context ? context() : EventTileContext{},
                                           info.visibleHeight);
      };
}

namespace {

// Has two looks: a full cell has background tints and a number at the top left, a compact one a
// centred number with coloured dots below. full() must stay the opposite of EventTile::compact()
// in month view, so that cells and tiles match.
class EventMonthCell : public MonthCellTile {
public:
  QDate date, today, month;
  EventTileContext context;
  std::vector<QColor> dots;

  bool full() const { return !context.side && context.wide; }

  void paint(QPainter &p, const QRectF &cell) const override {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // An invalid month means no cell counts as outside, so nothing is dimmed.
    const bool outside = month.isValid() && (date.month() != month.month() || date.year() != month.year());
    p.setOpacity(outside ? 0.2 : 1.0);
    const bool isToday = date == today;
    if (full()) {
      // Today is tested first, so a today that falls on a weekend gets the today tint only. Qt
      // numbers Saturday 6 and Sunday 7.
      if (isToday)
        p.fillRect(cell, withAlpha(ThemeContext::primary(), 0.07));
      else if (date.dayOfWeek() >= 6)
        p.fillRect(cell, withAlpha(ThemeContext::tertiary(), 0.1));
    }
    p.setPen(QPen(ThemeContext::outline(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
    if (full() && isToday)
      p.fillRect(QRectF(cell.left(), cell.top(), cell.width(), 3), ThemeContext::primary());
    const TextTheme &t = ThemeContext::textTheme();
    const QString number = QString::number(date.day());
    if (full()) {
      drawLine(p, cell.adjusted(6, 4, -6, 0), number, fontOf(t.titleMedium.appFont()),
               ThemeContext::outlineVariant(), false, false);
      p.restore();
      return;
    }
    const QFont font = fontOf(t.labelMedium.appFont());
    const QFontMetricsF m(font);
    const double h = m.height();
    // Centres the number and 13 for the dots as one block, at least 2 from the top: a cell 61 high
    // with a number 14 high starts it at (61 - 14 - 13) / 2 = 17.
    const double top = cell.top() + std::max(2.0, (cell.height() - h - 13) / 2);
    // At least as wide as it is high, so today's background is a square behind a narrow number.
    const QRectF numberBox(cell.center().x() - std::max(h, m.horizontalAdvance(number) + 6) / 2, top,
                           std::max(h, m.horizontalAdvance(number) + 6), h);
    if (isToday) {
      p.setPen(Qt::NoPen);
      p.setBrush(ThemeContext::primary());
      p.drawRoundedRect(numberBox, 4, 4);
    }
    drawLine(p, numberBox, number, font, isToday ? ThemeContext::onPrimary() : ThemeContext::outlineVariant(),
             false, false, Qt::AlignCenter);
    // Dots 5 wide, 3 apart, centred in rows inside a clipped 13-high strip.
    const QRectF strip(cell.left() + 2, numberBox.bottom() + 1, cell.width() - 4, 13);
    // Two rows of dots fill the strip exactly (5 + 3 + 5 = 13); a third row is clipped away.
    p.setClipRect(strip);
    // Each dot takes 8 with its gap, and the 3 is added because the last has none: a strip 46 wide
    // gives 49 / 8, so 6 dots, which need 45. The minimum of 1 keeps the divisions below valid.
    const int perRow = std::max(1, static_cast<int>((strip.width() + 3) / 8));
    for (std::size_t i = 0; i < dots.size(); ++i) {
      const int row = static_cast<int>(i) / perRow;
      // The last row may hold fewer dots and is centred by its own count.
      const int inRow = std::min<int>(perRow, static_cast<int>(dots.size()) - row * perRow);
      const int col = static_cast<int>(i) % perRow;
      const double rowWidth = inRow * 5 + (inRow - 1) * 3;
      const QPointF centre(strip.center().x() - rowWidth / 2 + col * 8 + 2.5, strip.top() + 2.5 + row * 8);
      p.setPen(Qt::NoPen);
      p.setBrush(context.dark ? dots[i] : lightThemeAdjusted(dots[i]));
      p.drawEllipse(centre, 2.5, 2.5);
    }
    p.restore();
  }
};

class MoreLabel : public AppointmentTile {
public:
  int hidden = 0;
  void paint(QPainter &p, const QRectF &r) const override {
    drawLine(p, r.adjusted(4, 0, 0, 0), QStringLiteral("+") + QString::number(hidden),
             fontOf(ThemeContext::textTheme().bodySmall), ThemeContext::inverseSurface(), false, false,
             Qt::AlignLeft | Qt::AlignVCenter);
  }
};

} // namespace

MonthCellBuilder eventMonthCellBuilder(std::function<EventTileContext()> context,
                                       std::function<std::vector<QColor>(const QDate &)> dotsOn,
                                       std::function<QDate()> shownMonth) {
  return [context = std::move(context), dotsOn = std::move(dotsOn), shownMonth = std::move(shownMonth)](
             WallTime date, const std::vector<WallTime> &visible) -> std::unique_ptr<MonthCellTile> {
    auto cell = std::make_unique<EventMonthCell>();
    cell->date = QDate(date.year(), date.month(), date.day());
    // Read when the cell is built, so a cell kept past midnight still marks the old day until it
    // is built again.
    cell->today = Clock::instance().now().date();
    // The month of the grid the cell is in, not of the page on show: the
    // pages either side are built ahead.
    if (!visible.empty()) {
      // The middle date is sure to be in the grid's own month, while the first and last rows may
      // not be: in a grid of 42 days index 21 is the 22nd day, and at most 6 days come before the
      // 1st.
      const WallTime middle = visible[visible.size() / 2];
      cell->month = QDate(middle.year(), middle.month(), 1);
    } else {
      cell->month = shownMonth ? shownMonth() : QDate();
    }
    cell->context = context ? context() : EventTileContext{};
    // Only compact cells paint dots, so full ones skip the lookup. The context must be set first,
    // because full() reads it.
    if (!cell->full() && dotsOn)
      cell->dots = dotsOn(cell->date);
    return cell;
  };
}

MoreTileBuilder eventMoreTileBuilder() {
  return [](WallTime, const std::vector<AppointmentBuildInfo> &,
            int hidden) -> std::unique_ptr<AppointmentTile> {
    auto tile = std::make_unique<MoreLabel>();
    tile->hidden = hidden;
    return tile;
  };
}

} // namespace zarizo
