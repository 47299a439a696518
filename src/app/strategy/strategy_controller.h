#pragma once

#include "core/observable.h"

namespace pm::app::strategy {

// The bot page's tabs, in order.
enum class BotTab { backtest, today, trades };

// The process-wide state of the bot pages.
//
// Placeholder until the strategy bots land: only the selected tab, which opening a strategy
// notification sets to "today" (it installs that hook for the push service when made).
class StrategyController {
  public:
    static StrategyController& instance();

    core::Observable<BotTab> tab{BotTab::backtest};

  private:
    StrategyController();
};

}  // namespace pm::app::strategy
