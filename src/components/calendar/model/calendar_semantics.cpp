#include "components/calendar/model/calendar_semantics.h"

#include "components/calendar/model/calendar_view_ops.h"

#include <cmath>

namespace zarizo {
namespace {

QString slotLabel(WallTime date, int j, int slotMinutes, const QString &pattern) {
  const WallTime start = date.midnight().plusSeconds(static_cast<std::int64_t>(j) * slotMinutes * 60);
  return CalendarViewOps::getLocalizedString(start, CalendarViewOps::getListFromString(pattern),
                                             QStringLiteral("en"));
}

} // namespace

std::vector<SemanticsEntry> CalendarSemantics::timeGrid(const std::vector<WallTime> &dates, bool isRtl,
                                                        double slotsPerDay, double slotHeight,
                                                        int slotMinutes, double pageWidth) {
  std::vector<SemanticsEntry> out;
  if (dates.empty())
    return out;
  const double c = pageWidth / static_cast<double>(dates.size());
  double left = isRtl ? pageWidth - c : 0;
  static const QString pattern = QStringLiteral("h a, dd MMMM yyyy");
  for (WallTime date : dates) {
    for (int j = 0; j < slotsPerDay; ++j)
      out.push_back({QRectF(QPointF(left, j * slotHeight), QPointF(left + c, (j + 1) * slotHeight)),
                     slotLabel(date, j, slotMinutes, pattern)});
    if (!isRtl) {
      left = std::round(left + c) == std::round(pageWidth) ? 0 : left + c;
    } else {
      left = std::round(left) == std::round(c) ? 0 : left - c;
      if (left < 0)
        left = pageWidth - c;
    }
  }
  return out;
}

std::vector<SemanticsEntry> CalendarSemantics::timeline(const std::vector<WallTime> &dates, bool isRtl,
                                                        double slotsPerDay, double slotWidth, int slotMinutes,
                                                        double pageWidth, double pageHeight) {
  std::vector<SemanticsEntry> out;
  double x = isRtl ? pageWidth - slotWidth : 0;
  const QString pattern =
      dates.size() > 7 ? QStringLiteral("EEEE, dd MMMM yyyy") : QStringLiteral("h a, dd MMMM yyyy");
  for (WallTime date : dates)
    for (int j = 0; j < slotsPerDay; ++j) {
      out.push_back({QRectF(x, 0, slotWidth, pageHeight), slotLabel(date, j, slotMinutes, pattern)});
      x += isRtl ? -slotWidth : slotWidth;
    }
  return out;
}

std::vector<SemanticsEntry> CalendarSemantics::monthGrid(const std::vector<WallTime> &dates, bool isRtl,
                                                         WallTime minDate, WallTime maxDate,
                                                         const std::vector<int> &blackoutIndexes,
                                                         bool hasCellControls, double pageWidth,
                                                         double pageHeight) {
  std::vector<SemanticsEntry> out;
  if (hasCellControls)
    return out;
  const double c = pageWidth / 7;
  const double h = pageHeight / 6;
  double left = 0;
  double top = 0;
  static const QString pattern = QStringLiteral("EEE, dd MMMM yyyy");
  for (std::size_t i = 0; i < dates.size(); ++i) {
    const double x = isRtl ? pageWidth - left - c : left;
    QString label = CalendarViewOps::getLocalizedString(dates[i], CalendarViewOps::getListFromString(pattern),
                                                        QStringLiteral("en"));
    if (std::find(blackoutIndexes.begin(), blackoutIndexes.end(), static_cast<int>(i)) !=
        blackoutIndexes.end())
      label += QStringLiteral(", Blackout date");
    else if (!isDateWithInDateRange(minDate, maxDate, dates[i]))
      label += QStringLiteral(", Disabled date");
    out.push_back({QRectF(x, top, c, h), label});
    left += c;
    if (left + 1 >= pageWidth) {
      left = 0;
      top += h;
    }
  }
  return out;
}

std::vector<SemanticsEntry> CalendarSemantics::viewHeader(CalendarView view,
                                                          const std::vector<WallTime> &dates, bool isRtl,
                                                          WallTime minDate, WallTime maxDate,
                                                          double pageWidth, double pageHeight) {
  std::vector<SemanticsEntry> out;
  const auto narrow = [](WallTime d) {
    return CalendarViewOps::getFormattedString(d, QStringLiteral("EEEEE"), QStringLiteral("en")).toUpper();
  };
  if (view == CalendarView::month) {
    const double c = pageWidth / 7;
    for (int i = 0; i < 7 && i < static_cast<int>(dates.size()); ++i)
      out.push_back({QRectF(isRtl ? pageWidth - (i + 1) * c : i * c, 0, c, pageHeight),
                     narrow(dates[static_cast<std::size_t>(i)]), SemanticsRole::header});
    return out;
  }
  if (!isDayColumnView(view) || dates.empty())
    return out;
  const double c = pageWidth / static_cast<double>(dates.size());
  for (std::size_t i = 0; i < dates.size(); ++i) {
    QString label = narrow(dates[i]) + QLatin1Char(' ') +
                    CalendarViewOps::getLocalizedString(
                        dates[i], CalendarViewOps::getListFromString(QStringLiteral("dd MMMM yyyy")),
                        QStringLiteral("en"));
    if (!isDateWithInDateRange(minDate, maxDate, dates[i]))
      label += QStringLiteral(", Disabled date");
    const double left = isRtl ? pageWidth - (static_cast<double>(i) + 1) * c : static_cast<double>(i) * c;
    out.push_back({QRectF(left, 0, c, pageHeight), label, SemanticsRole::header});
  }
  return out;
}

std::vector<SemanticsEntry> CalendarSemantics::allDayPanel(const AllDayItemLayout &layout, double columnWidth,
                                                           double painterHeight, bool isRtl,
                                                           int columnCount) {
  std::vector<SemanticsEntry> out;
  for (const ItemPlacement *v : layout.views())
    if (v->appointment && v->rect && v->rect->width() > 0 && v->rect->height() > 0)
      out.push_back({*v->rect, CalendarViewOps::getAppointmentSemanticsText(*v->appointment),
                     SemanticsRole::appointment});
  const int fitting = std::max(1, static_cast<int>(painterHeight / 21));
  for (const auto &[column, count] : layout.moreCounts()) {
    const int visual = isRtl ? columnCount - 1 - column : column;
    out.push_back({QRectF(visual * columnWidth, (fitting - 1) * 21.0, columnWidth, 20),
                   QLatin1Char('+') + QString::number(count), SemanticsRole::more});
  }
  return out;
}

std::vector<SemanticsEntry> CalendarSemantics::appointments(const TimedItemLayout &layout, CalendarView view,
                                                            MonthItemDisplay display, bool hasTiles) {
  std::vector<SemanticsEntry> out;
  if (hasTiles || layout.views().empty())
    return out;
  for (const ItemPlacement *v : layout.views())
    if (v->appointment && v->rect && v->rect->width() > 0 && v->rect->height() > 0)
      out.push_back({*v->rect, CalendarViewOps::getAppointmentSemanticsText(*v->appointment),
                     SemanticsRole::appointment});
  if (view == CalendarView::month && display == MonthItemDisplay::appointment)
    for (const auto &[cell, region] : layout.moreRegions())
      if (region.width() > 0 && region.height() > 0)
        out.push_back({region, QStringLiteral("More"), SemanticsRole::more});
  return out;
}

} // namespace zarizo
