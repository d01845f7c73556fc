#pragma once

#include "platform/state/notifier.h"

#include <memory>

namespace zarizo {

// What the window's first frame waits for at start: each screen or
// controller that has its first content in the local cache takes a hold
// while it reads it, so that a start from the cache shows that content with
// its first frame instead of an empty page that fills a moment later. The
// window stays on its splash while holds are out, and no longer than the
// limit its root sets. Once the first frame is shown (`close`), holds are
// no longer taken: a tab built later shows what it has at once.
namespace FirstFrameHolds {

// A hold, released when the last copy goes; empty once closed.
using Hold = std::shared_ptr<void>;
Hold take();

// True while some hold is out, the holds are not closed and the limit has
// not passed.
bool pending();

// Holds released (or the limit passed): `pending` may have changed.
Notifier<int> &changes();

// Lets the first frame wait at most `ms` from now for the holds out.
void limitWait(int ms);

// The first frame is shown: holds out are let go of and no more are taken.
void close();
bool closed();

// A fresh start, for tests: open, no holds, no limit.
void reset();

} // namespace FirstFrameHolds
} // namespace zarizo
