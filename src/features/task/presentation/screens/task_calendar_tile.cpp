#include "features/task/presentation/screens/task_calendar_tile.h"

#include "components/calendar/render/band_fill.h"
#include "components/calendar/render/line_text_cache.h"
#include "config/theme/theme_context.h"
#include "config/theme/value_extensions.h"
#include "features/calendar/presentation/screens/calendar_screen_rules.h"
#include "features/task/presentation/calendar_items/event_backed_linked_event.h"
#include "platform/fonts/font_fallback.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <cmath>
#include <vector>

namespace zarizo {

namespace {

// Fills the part of area inside box less box's 2 by 2 corners, in three
// rectangles that do not overlap (the colours are often translucent).
void fillCornered(QPainter &p, const QRectF &box, const QRectF &area, const QColor &color) {
  // Antialiased, even a rectangle is filled line by line; snapped to
  // pixels it is one block fill.
  const bool smooth = p.testRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::Antialiasing, false);
  constexpr double r = 2;
  const QRectF parts[] = {QRectF(box.left(), box.top() + r, box.width(), box.height() - 2 * r),
                          QRectF(box.left() + r, box.top(), box.width() - 2 * r, r),
                          QRectF(box.left() + r, box.bottom() - r, box.width() - 2 * r, r)};
  for (const QRectF &part : parts) {
    const QRectF piece = part.intersected(area);
    if (piece.width() > 0 && piece.height() > 0)
      fillInBands(p, piece, color);
  }
  p.setRenderHint(QPainter::Antialiasing, smooth);
}

constexpr quint32 kRed = 0xFFF44336;

double bodyLine() {
  return ThemeContext::textTheme().bodyMedium.lineHeightPx();
}

double smallLine() {
  return ThemeContext::textTheme().labelSmall.lineHeightPx();
}

QString locationOf(const EventEntity &event) {
  if (event.type() == CalendarEntityType::microsoft) {
    if (event.msEvent() && event.msEvent()->location)
      return event.msEvent()->location->displayName.value_or(QString());
    return QString();
  }
  if (event.storedGoogleEvent())
    return event.storedGoogleEvent()->text("location").value_or(QString());
  return QString();
}

// Text measures of the tiles, kept across paints (UI thread only): a page
// repaints the same titles on every view switch and cache redraw, and
// measuring a text shapes it anew each time. The measures are those
// QFontMetricsF gives for the font, so the kept ones are exact; the store
// starts over when it grows large.
class TextMeasures {
public:
  explicit TextMeasures(const QFont &font)
      : metrics_(font), prefix_(QString::number(store().fontNumber(font)) + QLatin1Char('\x1f')) {}
  double advance(const QString &text) {
    Store &s = store();
    const QString key = prefix_ + text;
    if (const auto it = s.advances.constFind(key); it != s.advances.constEnd())
      return *it;
    const double width = metrics_.horizontalAdvance(text);
    s.insert(s.advances, key, width);
    return width;
  }
  QString elided(const QString &text, double width) {
    Store &s = store();
    const QString key = prefix_ + QString::number(width, 'g', 17) + QLatin1Char('\x1f') + text;
    if (const auto it = s.elided.constFind(key); it != s.elided.constEnd())
      return *it;
    const QString shown = metrics_.elidedText(text, Qt::ElideRight, width);
    s.insert(s.elided, key, shown);
    return shown;
  }

  // The font the text is drawn in, as FontFallback::forText gives it. The
  // texts it keeps the font for (nearly every title) are known: the check
  // loads the font's face and asks it for every character.
  static QFont fontFor(const QFont &font, const QString &text) {
    Store &s = store();
    const QString key = QString::number(s.fontNumber(font)) + QLatin1Char('\x1f') + text;
    if (s.plain.contains(key))
      return font;
    QFont out = FontFallback::forText(font, text);
    if (out == font) {
      if (s.plain.size() >= Store::kLimit)
        s.plain.clear();
      s.plain.insert(key);
    }
    return out;
  }

private:
  struct Store {
    static constexpr qsizetype kLimit = 50000;
    QHash<QString, double> advances;
    QHash<QString, QString> elided;
    QSet<QString> plain;
    FontNumbers fonts;
    int fontNumber(const QFont &font) {
      bool restarted = false;
      const int number = fonts.numberOf(font, restarted);
      if (restarted) {
        advances.clear();
        elided.clear();
        plain.clear();
      }
      return number;
    }
    template <class T> void insert(QHash<QString, T> &hash, const QString &key, const T &value) {
      if (hash.size() >= kLimit)
        hash.clear();
      hash.insert(key, value);
    }
  };
  static Store &store() {
    static Store s;
    return s;
  }
  QFontMetricsF metrics_;
  QString prefix_;
};

// One line of text: cut with an ellipsis when there is room for one, else
// clipped.
void drawLine(QPainter &p, const QRectF &area, const QString &text, const QFont &font, const QColor &color,
              bool strike) {
  // Titles may hold emoji, measured even where the cut leaves them out.
  QFont f = TextMeasures::fontFor(font, text);
  f.setStrikeOut(strike);
  p.setFont(f);
  p.setPen(color);
  const QString shown = area.width() >= 50 ? TextMeasures(f).elided(text, area.width()) : text;
  p.save();
  p.setClipRect(area, Qt::IntersectClip);
  LineTextCache::instance().draw(p, area, shown);
  p.restore();
}

void drawCheckbox(QPainter &p, const QRectF &box, const QColor &accent, bool done) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (done) {
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(box, 4, 4);
    QPen pen(Qt::white, std::max(1.2, box.width() / 8));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF m =
        box.adjusted(box.width() * 0.22, box.height() * 0.25, -box.width() * 0.22, -box.height() * 0.25);
    QPainterPath tick;
    tick.moveTo(m.left(), m.center().y());
    tick.lineTo(m.left() + m.width() * 0.38, m.bottom());
    tick.lineTo(m.right(), m.top());
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  } else {
    p.setPen(QPen(accent, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }
  p.restore();
}

void drawConference(QPainter &p, const QRectF &button, const QColor &circle, double radius) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(circle);
  p.drawEllipse(button.center(), radius, radius);
  // A camera: body and lens.
  const QPointF c = button.center();
  const double u = radius / 5;
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(c.x() - 2.6 * u, c.y() - 1.6 * u, 3.6 * u, 3.2 * u), u * 0.6, u * 0.6);
  QPolygonF lens;
  lens << QPointF(c.x() + 1.2 * u, c.y()) << QPointF(c.x() + 2.8 * u, c.y() - 1.4 * u)
       << QPointF(c.x() + 2.8 * u, c.y() + 1.4 * u);
  p.drawPolygon(lens);
  p.restore();
}

} // namespace

std::optional<TaskTileFacts> taskTileFacts(const TaskEntity &item, const QDateTime &date, bool monthType) {
  TaskTileFacts f;
  f.monthType = monthType;
  const std::optional<EventEntity> event = linkedEventOf(item);
  f.isEvent = event.has_value();
  QDateTime start, end;
  if (event) {
    start = event->editedStartTime().value_or(event->startDate());
    end = event->editedEndTime().value_or(event->endDate());
    f.allDay = event->isAllDay();
    f.declined = event->isDeclined();
    f.tentative = event->isMaybe();
    f.awaitingAnswer = !monthType && event->isRequest();
    const std::optional<QColor> c = event->backgroundColor();
    f.color = c ? *c : QColor::fromRgba(kRed);
    f.title = item.linkedEvent->title().value_or(QStringLiteral("New Event"));
    f.location = locationOf(*event);
    f.startTime = event->getStartTimeString(date);
    f.timeLine = f.startTime;
    if (const std::optional<QString> link = item.linkedEvent->conferenceLink())
      f.conferenceLink = *link;
  } else {
    start = item.editedStartTime.value_or(item.startDate());
    end = item.editedEndTime.value_or(item.endDate());
    if (!item.storedStartAt)
      return std::nullopt;
    f.allDay = item.isAllDay();
    f.done = item.status == TaskStatus::done;
    f.color = QColor::fromRgba(item.storedBackgroundColor.value_or(kRed));
    // Tasks read as tasks: an untitled one is a new task, not a new event.
    f.title =
        item.storedTitle && !item.storedTitle->isEmpty() ? *item.storedTitle : QStringLiteral("New Task");
    // The engine hands each drawn occurrence with its own start, so a
    // repeating task need not be walked to the drawn day again.
    f.startTime =
        item.editedStartTime ? DateTimeX::timeString(*item.editedStartTime) : item.getStartTimeString(date);
    if (monthType)
      f.timeLine = item.getTimeString(date);
  }
  if (!start.isValid() || !end.isValid())
    return std::nullopt;
  f.spansDays = start.date() != end.date() && start.secsTo(end) >= 86400;
  return f;
}

std::optional<TaskTileFacts> TaskTileFactsMemo::factsOf(const TaskEntity &item, const QDateTime &date,
                                                        bool monthType) {
  if (!item.linkedEvent)
    return taskTileFacts(item, date, monthType);
  Key key{item.linkedEvent.get(), date.toMSecsSinceEpoch(), monthType};
  if (const auto it = entries_.find(key); it != entries_.end())
    return it->second.facts;
  if (entries_.size() >= 20000)
    entries_.clear();
  std::optional<TaskTileFacts> facts = taskTileFacts(item, date, monthType);
  entries_.emplace(key, Entry{item.linkedEvent, facts});
  return facts;
}

TaskTileLayout taskTileLayout(const TaskTileFacts &facts, QSizeF size, double visibleHeight) {
  TaskTileLayout l;
  l.box = QRectF(1, 0, std::max(0.0, size.width() - 3), std::max(16.0, size.height()));
  const double h = bodyLine();
  if (facts.monthType) {
    if (!facts.isEvent)
      l.checkbox = QRectF(l.box.left() + 4, l.box.center().y() + 3, 16, 16);
    if (facts.conferenceLink && calendar_rules::isOpenableJoinLink(*facts.conferenceLink))
      l.conference = QRectF(l.box.right() - 42 - 8, l.box.center().y() - 13, 42, 26);
    return l;
  }
  l.topInset = facts.awaitingAnswer || facts.declined || facts.allDay ? 0 : 2;
  // The height the engine gives, not the 16 the box takes at least.
  const double H = std::min(size.height(), visibleHeight);
  l.tooShort = H - l.topInset < h;
  l.showTime = H - l.topInset > h + smallLine() + 2;
  const double barWidth = facts.awaitingAnswer || facts.declined ? 1 : 2;
  const double left = l.box.left() + barWidth + 4;
  if (!l.tooShort && !facts.isEvent) {
    if (facts.allDay || facts.spansDays)
      l.checkbox = QRectF(left, l.box.top() + (std::min(H, l.box.height()) - 12) / 2, 12, 12);
    else
      l.checkbox =
          QRectF(left, l.box.top() + l.topInset + (l.showTime ? smallLine() + 2 : 0) + (h - 12) / 2, 12, 12);
  }
  if (facts.conferenceLink && calendar_rules::isOpenableJoinLink(*facts.conferenceLink) &&
      size.width() > 100 && size.height() > 32)
    l.conference = QRectF(l.box.right() - 32, l.box.top(), 32, 32);
  return l;
}

void TaskCalendarTile::paint(QPainter &p, const QRectF &rect) const {
  const TaskTileFacts &f = facts_;
  const TileColors colors = tileColors(f.color, dark_, f.monthType);
  const ColorScheme &scheme = ThemeContext::colorScheme();
  const TextTheme &text = ThemeContext::textTheme();
  TaskTileLayout l = taskTileLayout(f, rect.size(), visibleHeight_);
  QRectF box = l.box.translated(rect.topLeft());
  // A paint of part of the tile (the rows a cached layer adds as it
  // scrolls) leaves out the lines and marks outside that part: nothing of
  // them would show, and text costs the most to draw.
  std::optional<QRectF> part;
  if (p.hasClipping()) {
    const QRectF clip = p.clipBoundingRect();
    if (!clip.contains(rect))
      part = clip.adjusted(-2, -2, 2, 2);
  }
  const auto shows = [&](const QRectF &r) { return !part || part->intersects(r.adjusted(-2, -2, 2, 2)); };
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // A rectangle clip and plain rectangle fills: a day holds hundreds of
  // tiles, and fills under a rounded clip go through per-line spans (and a
  // thread hand-off for every tall tile). The corners of 2 stay unfilled.
  p.setClipRect(box, Qt::IntersectClip);
  if (!f.declined)
    fillCornered(p, box, box, f.monthType ? scheme.surfaceVariant : colors.fill);
  if (f.tentative) {
    QColor stripe = scheme.onSurface;
    stripe.setAlphaF(0.08);
    paintTentativeStripes(p, box, stripe);
  }
  if (f.isEvent && (f.awaitingAnswer || f.declined)) {
    p.setPen(QPen(colors.base, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  }
  // The bar on the left.
  QColor bar;
  double barWidth = 0;
  if (f.monthType) {
    barWidth = 4;
    bar = f.declined ? QColor(Qt::transparent) : colors.base;
    if (f.tentative && !f.declined)
      bar.setAlphaF(0.85);
  } else {
    barWidth = f.awaitingAnswer || f.declined ? 1 : 2;
    if (f.isEvent && !f.awaitingAnswer && !f.declined) {
      bar = colors.accent;
      bar.setAlphaF(0.8);
    }
  }
  if (bar.isValid() && bar.alpha() > 0)
    fillCornered(p, box, QRectF(box.left(), box.top(), barWidth, box.height()), bar);

  const auto shifted = [&](std::optional<QRectF> r) { return r ? r->translated(rect.topLeft()) : QRectF(); };
  if (l.conference) {
    if (f.monthType)
      drawConference(p, shifted(l.conference), scheme.tertiary, 13);
    else
      drawConference(p, shifted(l.conference), colors.base, 10);
  }
  const double right = (l.conference ? shifted(l.conference).left() : box.right()) - 4;
  QColor body = colors.text;
  body.setAlphaF(0.8);
  QColor small = colors.text;
  small.setAlphaF(0.9);

  if (f.monthType) {
    const double left = box.left() + barWidth + 8;
    const QRectF timeRow(left, box.center().y() - text.labelMedium.lineHeightPx() - 3, right - left,
                         text.labelMedium.lineHeightPx());
    if (shows(timeRow))
      drawLine(p, timeRow, f.timeLine, text.labelMedium.toFont(), scheme.inverseSurface, f.declined);
    double titleLeft = left;
    if (l.checkbox) {
      if (shows(shifted(l.checkbox)))
        drawCheckbox(p, shifted(l.checkbox), colors.accent, f.done);
      titleLeft = shifted(l.checkbox).right() + 6;
    }
    const QRectF titleRow(titleLeft, box.center().y() + 3, right - titleLeft, 16);
    if (shows(titleRow))
      drawLine(p, titleRow, f.title, text.bodyLarge.toFont(), scheme.outlineVariant, f.declined);
    p.restore();
    return;
  }
  if (l.tooShort) {
    p.restore();
    return;
  }
  const double h = bodyLine();
  double left = box.left() + barWidth + 4;
  const QFont bodyFont = text.bodyMedium.toFont();
  if (f.allDay || f.spansDays) {
    if (l.checkbox) {
      if (shows(shifted(l.checkbox)))
        drawCheckbox(p, shifted(l.checkbox), colors.accent, f.done);
      left = shifted(l.checkbox).right() + 4;
    }
    const QRectF row(left, box.top(), right - left, std::min(rect.height(), visibleHeight_));
    if (shows(row)) {
      const QString line =
          f.allDay ? f.title : f.title + QStringLiteral(" · ") + f.startTime + QLatin1Char(' ');
      drawLine(p, row, line, bodyFont, body, false);
    }
    p.restore();
    return;
  }
  double y = box.top() + l.topInset;
  if (l.showTime) {
    const QRectF timeRow(left, y, right - left, smallLine());
    if (shows(timeRow))
      drawLine(p, timeRow, f.startTime, text.labelSmall.toFont(), small, f.declined);
    y += smallLine() + 2;
  }
  double titleLeft = left;
  if (l.checkbox) {
    if (shows(shifted(l.checkbox)))
      drawCheckbox(p, shifted(l.checkbox), colors.accent, f.done);
    titleLeft = shifted(l.checkbox).right() + 4;
  }
  const double contentHeight = std::min(rect.height(), visibleHeight_) - l.topInset;
  const int a = static_cast<int>(std::floor((contentHeight - 2 - h) / h));
  const int b = static_cast<int>(
      std::floor((visibleHeight_ - text.labelSmall.height * (text.bodyMedium.fontSize + 2)) / h));
  const int lines = std::max(1, std::min(a, b));
  // The title and, on the lines left, the location.
  QFont titleFont = TextMeasures::fontFor(bodyFont, f.title);
  titleFont.setStrikeOut(f.declined);
  p.setFont(titleFont);
  p.setPen(body);
  TextMeasures metrics(titleFont);
  const double width = right - titleLeft;
  // A sliver of a crowded day has no room for a letter.
  QString title = width >= 1 ? f.title : QString();
  int used = 0;
  for (; used < lines && !title.isEmpty(); ++used) {
    const bool last = used + 1 == lines;
    QString line = title;
    const bool tooWide = metrics.advance(line) > width;
    if (tooWide && last && width >= 50) {
      // The last line ends in an ellipsis where it is cut.
      line = metrics.elided(title, width);
      title.clear();
    } else if (tooWide) {
      // Break at the last space that fits; a narrow last line is cut
      // instead. The longest prefix that fits, found by halving (a narrow
      // column of a crowded day would otherwise measure every shorter
      // prefix).
      int lo = 1, hi = static_cast<int>(line.size());
      while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (metrics.advance(line.left(mid)) > width)
          hi = mid - 1;
        else
          lo = mid;
      }
      int cut = lo;
      const int space = line.left(cut).lastIndexOf(QLatin1Char(' '));
      if (!last && space > 0)
        cut = space;
      line = title.left(cut);
      title = last ? QString() : title.mid(cut).trimmed();
    } else {
      title.clear();
    }
    const double lineLeft = used == 0 ? titleLeft : left;
    const QRectF row(lineLeft, y, right - lineLeft, h);
    if (shows(row)) {
      p.save();
      p.setClipRect(row, Qt::IntersectClip);
      LineTextCache::instance().draw(p, row, line);
      p.restore();
    }
    y += h;
  }
  if (used < lines && !f.location.isEmpty() && shows(QRectF(left, y, right - left, h)))
    drawLine(p, QRectF(left, y, right - left, h), f.location, text.bodySmall.toFont(), small, f.declined);
  p.restore();
}

} // namespace zarizo
