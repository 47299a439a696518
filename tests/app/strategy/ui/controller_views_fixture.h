#pragma once

// Bot views over the strategy controller on the local floor server: a signed-in floor (`Floor`
// is the floor fixture to use), a controller on a clock that starts at the floor's time, and a
// window with its context for the views under test.

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

#include "app/strategy/strategy_controller.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "floor_server/floor_fixture.h"

namespace pm::test {

template <typename Floor>
class ControllerViewsTest : public Floor {
  protected:
    using Floor::Floor;

    void SetUp() override {
        this->signIn();
        window->resize(900, 800);
        context = &app::terminal::WindowContext::install(window.get(),
                                                         {.timers = &clock, .styleWindow = false});
        runTask(controller->refresh());
    }
    void TearDown() override {
        window.reset();
        controller.reset();
        drainEvents();
    }

    core::FakeClock clock{this->server.clock().nowMilliseconds()};
    std::unique_ptr<app::strategy::StrategyController> controller =
        std::make_unique<app::strategy::StrategyController>(
            app::strategy::StrategyController::Dependencies{.strategy = this->client.strategy,
                                                            .signIns = this->manager.authInfo(),
                                                            .clock = clock});
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    app::terminal::WindowContext* context = nullptr;
};

// A floor whose bots are not launched: the feature is closed to its traders.
inline floor::FloorOptions closedBotFloor() {
    floor::FloorOptions options = floorOptions();
    options.strategyLaunched = false;
    return options;
}

}  // namespace pm::test
