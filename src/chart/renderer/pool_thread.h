#pragma once

#include <functional>

namespace pm::chart {

// Runs `work` on a free thread of Qt's global thread pool and waits for it; here when the pool
// has no free thread or this already is one of its threads. Qt's raster engine hands every fill
// of more than about 96 spans to that pool in pieces and waits for them, unless it paints from a
// thread of the pool itself. A chart frame makes thousands of such fills (bars, candles, pieces
// of lines), each too small to gain from the split, and the hand-offs cost many times the
// painting on a loaded machine. The caller waits, so `work` may touch what the caller owns;
// it must only paint onto images, never onto a widget. An exception in `work` reaches the caller.
//
// Whatever `work` draws or measures text with is made on the thread it runs on and never
// outlives that thread: fonts' engines, raw fonts, glyph runs and text layouts hold FreeType
// faces, which Qt keeps per thread and closes when the thread ends, and a pool thread ends
// after 30 s without work (ThreadTexts keeps the chart's texts that way). Pixmaps are never
// used there; images are.
//
// PLOVERMINT_POOL_EXPIRY_MS, when set, is how long the pool's threads wait for work before they
// end (soak runs make them end often).
void runOnPoolThread(const std::function<void()>& work);

}  // namespace pm::chart
