#pragma once

#include "app/strategy/strategy_controller.h"

namespace pm::app::strategy {

// A bot view's hold on the controller: attached while the view lives, so the status poll runs
// while at least one bot view is shown.
class BotViewAttachment {
  public:
    explicit BotViewAttachment(StrategyController& controller) : controller_(controller) {
        controller_.attach();
    }
    ~BotViewAttachment() { controller_.detach(); }
    BotViewAttachment(const BotViewAttachment&) = delete;
    BotViewAttachment& operator=(const BotViewAttachment&) = delete;

    StrategyController& controller() const { return controller_; }

  private:
    StrategyController& controller_;
};

}  // namespace pm::app::strategy
