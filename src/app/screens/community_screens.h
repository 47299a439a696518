#pragma once

// The community screens of the shell's branches: heatmap, leaderboard, journal and rivals.

#include "app/screens/heatmap/heatmap_screen.h"
#include "app/screens/journal/journal_screen.h"
#include "app/screens/leaderboard/leaderboard_screen.h"
#include "app/screens/rivals/rivals_screen.h"
