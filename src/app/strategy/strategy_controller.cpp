#include "app/strategy/strategy_controller.h"

#include "app/push/push_targets.h"

namespace pm::app::strategy {

StrategyController& StrategyController::instance() {
    static StrategyController* const controller = new StrategyController();
    return *controller;
}

StrategyController::StrategyController() {
    push::setShowStrategyToday([this] { tab.set(BotTab::today); });
}

}  // namespace pm::app::strategy
