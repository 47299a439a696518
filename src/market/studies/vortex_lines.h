#pragma once

// The vortex lines, VI+ and VI-, of the trend studies.

#include "market/studies/study.h"

namespace pm::market {

// The vortex lines over windows of n bars: plots "plus" and "minus", NaN before bar n and where a
// line's window holds an unusable movement or true range.
StudyOutput vortexLines(const BarColumns& bars, int n);

}  // namespace pm::market
