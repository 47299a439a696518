#pragma once

// The strategies traders have in the editor when they ask the assistant for a change, shared by
// the model server's tests of its reading of an ask and the app's tests of the whole chat.

#include <QString>

namespace pm::test::editor_strategies {

// The floor's Daily trend.
inline const QString kDaily = QStringLiteral(
    "strategy \"Daily trend\"\n"
    "universe agri, devTools, frameworks, indices, languages, runtimes, ETH, GLD\n"
    "skip if close < ta.sma(close, 20) on 1d\nscore ta.roc(close, 5) on 1d\npick top 4\n"
    "rebalance daily at 00:05 UTC\nexit after 10 days\n");
// The floor's Hourly momentum as a trader has it: a skip and an exit on one SMA, a keep rule.
inline const QString kHourly = QStringLiteral(
    "strategy \"Hourly momentum\"\nuniverse agri, indices, ETH, GLD\n"
    "skip if close < ta.sma(close, 20) on 1h\nscore ta.roc(close, 6) on 1h\npick top 3\n"
    "rebalance hourly\nkeep while rank <= 5\nexit if close < ta.sma(close, 20) on 1h\n"
    "stop 2 * ta.atr(14) on 1h\n");
// A trader's own of every protection: a cap, two inputs, a short side, a risk per position, two
// targets, the move of the stop, a trail and a wait.
inline const QString kOwn = QStringLiteral(
    "strategy \"Breakout desk\"\ncap 25000\nuniverse crypto, indices, ETH\n"
    "input fast = 10 (5..50)\ninput slow = 50 (20..200)\n"
    "skip if ta.ema(close, fast) < ta.ema(close, slow) on 4h\nscore ta.roc(close, 12) on 4h\n"
    "pick top 3, short bottom 2\nsize risk 1% per position\nrebalance every 4h\n"
    "keep while rank <= 6\nexit if ta.rsi(close, 14) > 80 on 1h\nstop 2 * ta.atr(14) on 1h\n"
    "target 3 * ta.atr(14) on 1h, sell 50%\ntarget 6 * ta.atr(14) on 1h\n"
    "move stop to entry after first target\ntrail after 3 atr by 1.5 atr\n"
    "after exit wait 2 rebalances\nkill at drawdown 12%\n");
// A trader's own: a cap, a negative level, an exit after in hours and a target.
inline const QString kDips = QStringLiteral(
    "strategy \"Dips\"\ncap 20000\nuniverse all\nskip if ta.roc(close, 24) < -5\n"
    "score ta.rsi(close, 14) ascending on 1h\npick top 4\nrebalance every 4h\n"
    "exit after 36 hours\nstop 2 * ta.atr(14) on 1h\ntarget 4 * ta.atr(14) on 1h\n");
// RSI lines: a skip, a score and an exit.
inline const QString kRsi = QStringLiteral(
    "strategy \"RSI rebound\"\nuniverse agri, indices, ETH, GLD\n"
    "skip if ta.rsi(close, 14) > 70 on 1h\nscore ta.rsi(close, 14) ascending on 1h\npick top 4\n"
    "rebalance every 4h\nexit if ta.rsi(close, 14) > 70 on 1h\nstop 2 * ta.atr(14) on 1h\n"
    "kill at drawdown 10%\n");
// The canonical text a saved version has, its groups parted by blank lines, with a comment of
// the trader's.
inline const QString kCurrent = QStringLiteral(
    "strategy \"Trend three\"\nuniverse crypto, indices\n\ninput lookback = 240 (72..720)\n\n"
    "score ta.roc(close, lookback)\npick top 3\nweight equal\nrebalance every 12h\n"
    "keep while rank <= 5\n\nstop 3 * ta.atr(14) on 1d # wide on purpose\n"
    "target 6 * ta.atr(14) on 1d\nkill at drawdown 15%\n");

}  // namespace pm::test::editor_strategies
