/*
 * Builds small bar charts for the chart tests. barsSpec() turns each value into a group holding
 * one rod, built through rod() and group(), and uses the value's index as the group's x.
 */
#pragma once

#include "components/chart/trend_chart_spec.h"

#include <QColor>

#include <vector>

namespace zarizo::test {

// The radius goes to all four corners, and TrendBar cuts it to half the width when the rod is
// made.
inline TrendBar rod(double toY, double width = 10, double fromY = 0, double radius = 0,
                    QColor color = QColor(0x33, 0x66, 0xcc)) {
  return TrendBar({.fromY = fromY,
                   .toY = toY,
                   .color = color,
                   .width = width,
                   .borderRadius = ChartBorderRadius::circular(radius)});
}

inline TrendBarGroup group(int x, std::vector<TrendBar> rods, double barsSpace = 2) {
  TrendBarGroup g;
  g.x = x;
  g.barRods = std::move(rods);
  g.barsSpace = barsSpace;
  return g;
}

// One rod per value, each `width` wide, on a 0..maxY axis.
inline TrendChartSpec barsSpec(const std::vector<double> &values, double width = 10, double maxY = 30) {
  TrendChartSpec s;
  for (std::size_t i = 0; i < values.size(); ++i)
    s.barGroups.push_back(group(int(i), {rod(values[i], width)}));
  s.minY = 0;
  s.maxY = maxY;
  s.gridData.drawVerticalLine = false;
  return s;
}

} // namespace zarizo::test
