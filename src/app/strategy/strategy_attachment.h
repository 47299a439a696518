#pragma once

#include "app/strategy/strategy_controller.h"

namespace pm::app::strategy {

// A bot view's hold on the controller: attached while this lives, so the status poll runs while
// the view is shown.
class StrategyAttachment {
  public:
    explicit StrategyAttachment(StrategyController& controller) : controller_(controller) {
        controller_.attach();
    }
    ~StrategyAttachment() { controller_.detach(); }
    StrategyAttachment(const StrategyAttachment&) = delete;
    StrategyAttachment& operator=(const StrategyAttachment&) = delete;

    StrategyController& controller() const { return controller_; }

  private:
    StrategyController& controller_;
};

}  // namespace pm::app::strategy
