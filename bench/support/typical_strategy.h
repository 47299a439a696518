#pragma once

// A strategy of about 60 lines, the size of a typical one, that checks without errors against
// a catalog listing BTC and XYZ and the category "energy".

#include <QString>

#include "strategy_language/checker.h"

namespace pm::bench {

inline QString typicalStrategy() {
    return QStringLiteral(
        "strategy \"Momentum rotation\" # main bot\n"
        "cap 10000\n"
        "universe all except energy, XYZ\n"
        "\n"
        "# tuning\n"
        "input fast = 12 (2..50)\n"
        "input slow = 26 (10..200)\n"
        "input signal = 9 (2..50)\n"
        "input lookback = 168 (24..500)\n"
        "input band = 2 (1..4)\n"
        "let trend = ta.ema(close, fast) > ta.ema(close, slow)\n"
        "let momentum = ta.roc(close, lookback)\n"
        "let vol = ta.stdev(close, 20) / close\n"
        "let rel(x, y) = (x - y) / y\n"
        "let strength = ta.rsi(close, 14)\n"
        "let daily = ta.sma(close, 20)@1d\n"
        "let squeeze = ta.bb(close, 20, band).upper - ta.bb(close, 20, band).lower\n"
        "\n"
        "skip if volume < ta.sma(volume, 20) * 0.5\n"
        "skip if vol > 0.2\n"
        "skip if not trend\n"
        "score momentum / vol on 1h\n"
        "pick top 5, short bottom 2\n"
        "weight 1 / vol\n"
        "rebalance weekly on monday at 09:30 UTC\n"
        "keep while rank <= 8\n"
        "resize when off by 10%\n"
        "\n"
        "enter only if strength > 50 and close > daily\n"
        "exit if strength < 30 or close < ta.lowest(close, 48)[1]\n"
        "exit if position.bars_held > 240 and position.profit_percent < 0\n"
        "exit if ta.crossunder(ta.macd(close, fast, slow, signal).macd, "
        "ta.macd(close, fast, slow, signal).signal)\n"
        "exit after 500 bars on 1h\n"
        "add if position.profit_percent > 5, up to 2 times, 50% each\n"
        "\n"
        "# risk\n"
        "stop ta.atr(14) * 2.5\n"
        "target ta.atr(14) * 3, sell 30%\n"
        "target ta.atr(14) * 6, sell 30%\n"
        "target ta.atr(14) * 10\n"
        "move stop to entry after first target\n"
        "trail after 3 atr by 1.5 atr on 1h, breakeven\n"
        "after exit wait 2 rebalances\n"
        "kill at drawdown 25%\n"
        "# notes\n"
        "# the end\n"
        "skip if rel(close, ta.sma(close, 200)) < -0.3\n"
        "skip if index(universe).close < index(universe).close[24]\n"
        "skip if BTC.close < ta.sma(BTC.close, 50)@4h\n"
        "skip if dayofweek == dayofweek.sunday ? true : hour < 2\n"
        "skip if math.abs(ta.change(close)) > ta.atr(14) * 4\n"
        "skip if nz(ta.barssince(ta.cross(close, daily)), 0) < 3\n"
        "skip if ta.percentrank(close, 100) > 95\n"
        "skip if ta.supertrend(3, 10).direction > 0\n"
        "skip if ta.dmi(14, 14).adx < 15\n"
        "skip if ta.vwap > close * 1.05\n"
        "skip if ta.obv < ta.obv[10]\n"
        "skip if ta.mfi(hlc3, 14) > 90\n"
        "skip if ta.wpr(14) < -95\n");
}

// The contracts and categories the typical strategy names.
class TypicalCatalog : public pm::strategy_language::StrategyCatalog {
  public:
    bool isSymbol(const QString& symbol) const override {
        return symbol == u"BTC" || symbol == u"XYZ";
    }
    bool isCategory(const QString& id) const override { return id == u"energy"; }
};

}  // namespace pm::bench
