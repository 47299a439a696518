#pragma once

// Order tickets over a symbol desk on the fake exchange: the desk's market frames drive them and
// the deferred steps run when the test lets a frame pass.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../symbol_desk_fixture.h"
#include "app/terminal/trading/ticket_model.h"
#include "support/run_task.h"

namespace pm::test {

class TicketTest : public SymbolDeskTest {
  protected:
    using TicketModel = app::terminal::trading::TicketModel;
    using TicketPanel = app::terminal::trading::TicketPanel;

    TicketTest() { app::terminal::trading::TicketForms::forgetAllForTests(); }
    ~TicketTest() override {
        tickets.clear();
        app::terminal::trading::TicketForms::forgetAllForTests();
    }

    struct Extra {
        std::optional<broker::OrderSide> side;
        std::function<void()> onDone;
        app::terminal::trading::TicketAsks* asks = nullptr;
    };

    // A ticket on the desk (opened first when there is none); its reports are collected.
    TicketModel& ticket() { return ticket(Extra()); }
    TicketModel& ticket(Extra extra) {
        if (!desk) {
            open();
        }
        tickets.push_back(std::make_unique<TicketModel>(TicketPanel{
            .desk = *desk, .side = extra.side, .onDone = extra.onDone, .asks = extra.asks}));
        QObject::connect(tickets.back().get(), &TicketModel::report,
                         [this](const QString& message) { reports.push_back(message); });
        return *tickets.back();
    }

    // Lets the current frame be drawn: deferred steps run.
    void drawFrame() {
        drainEvents();
        clock.settle();
    }

    void quote(double last, double bid, double ask) {
        sendMarket(marketFrame(QStringLiteral("update"), last, bid, ask));
        drawFrame();
    }

    std::vector<std::unique_ptr<TicketModel>> tickets;
    std::vector<QString> reports;
};

}  // namespace pm::test
