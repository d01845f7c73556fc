#pragma once

#include <QWidget>

#include <functional>

namespace zarizo {

// Runs `step` once, after the next frame that shows `widget` (or anything
// inside it) has been painted: it is queued behind that paint, so it never
// holds the frame back. Work a first frame doesn't need (backend watches,
// first-open popups, background services) waits here instead of in the
// constructors that run before the window paints. A widget deleted before
// its first paint drops the step.
void afterFirstPaint(QWidget *widget, std::function<void()> step);

} // namespace zarizo
