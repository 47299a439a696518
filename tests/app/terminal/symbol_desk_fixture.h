/*
 * Gives desk tests a SymbolDesk whose market stream and history are driven by hand, on top of the
 * account feed's fake exchange. Opening the desk asks for a floor stream, which records the symbol
 * and creates a controller; market frames are then pushed through that controller and the clock is
 * settled so the desk has handled them on return. History requests are answered from the fixture's
 * bars, or fail when the flag is set. Bars and flag should therefore be set before the request
 * they are meant for.
 */
#pragma once

// A symbol desk over the account feed's fake exchange: one market stream controller per floor
// call and scripted history replies.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "account_feed_fixture.h"
#include "app/terminal/symbol_desk.h"

namespace pm::test {

inline constexpr std::int64_t kMinute = 60'000;

// The desk over the feed's fake exchange: one stream controller per floor call, scripted
// history replies.
class SymbolDeskTest : public AccountFeedTest {
  protected:
    using SymbolDesk = app::terminal::SymbolDesk;

    SymbolDeskTest() {
        // The handler reads the fixture's members when a request arrives, not when it is
        // installed, so a test can change the bars or switch failure on and off between requests.
        exchange.replies.insert("exchange/history", [this](const QByteArray&) -> QByteArray {
            if (historyFails) {
                throw core::StateError("history offline");
            }
            api::ExchangeHistoryResponse reply;
            reply.value = historyBars;
            return reply.writeToBuffer();
        });
    }
    ~SymbolDeskTest() override {
        // The desk must go while the feed and clock it refers to still exist; settling then runs
        // what it left pending.
        desk.reset();
        clock.settle();
    }

    SymbolDesk& open(QString symbol = QStringLiteral("CLD")) {
        if (!feed) {
            start();
        }
        desk = std::make_unique<SymbolDesk>(
            SymbolDesk::Services{
                .feed = *feed,
                .floorStream =
                    [this](const QString& s) {
                        floorSymbols.push_back(s);
                        floors.push_back(
                            std::make_unique<core::StreamController<api::MarketFrameWire>>());
                        return floors.back()->stream();
                    },
                .signIn = {.signingOut = &signingOut, .session = &session},
                .clock = clock,
                .random = *random,
                .chartLink = nullptr,
            },
            std::move(symbol));
        // Listening starts after construction, but the settling below already counts, so a test
        // that counts changes should compare with the value after opening.
        notifications = desk->addListener([this] { ++notified; });
        clock.settle();
        return *desk;
    }

    api::MarketFrameWire marketFrame(QString kind = QStringLiteral("update"), double last = 100.0,
                                     double bid = 99.9, double ask = 100.1,
                                     QString symbol = QStringLiteral("CLD")) {
        api::MarketFrameWire wire;
        wire.symbol = std::move(symbol);
        wire.kind = std::move(kind);
        wire.last = last;
        wire.bid = bid;
        wire.ask = ask;
        wire.timeMs = clock.nowMilliseconds();
        wire.catalogEpoch = 1;
        return wire;
    }

    // Stream 0 means the newest controller and other numbers count from 1 in order of creation:
    // after one symbol switch has made a second, 1 is the old stream and both 0 and 2 are the new
    // one. A number above the count is not checked.
    void sendMarket(const api::MarketFrameWire& wire, std::size_t stream = 0) {
        ASSERT_FALSE(floors.empty());
        (stream == 0 ? floors.back() : floors[stream - 1])->add(wire);
        clock.settle();
    }

    // Prints are one millisecond apart and alternate sides, starting with a buy.
    static std::vector<api::PrintWire> printWires(int n, std::int64_t firstTime) {
        std::vector<api::PrintWire> out;
        for (int i = 0; i < n; ++i) {
            out.push_back({.timeMs = firstTime + i, .price = 100.0, .qty = 1, .buy = i % 2 == 0});
        }
        return out;
    }

    std::vector<api::MinuteBarWire> bars(int n, std::int64_t endMs) {
        std::vector<api::MinuteBarWire> out;
        // The end is rounded down to its minute and is exclusive. For 3 bars and an end of 600500,
        // the division gives 10, so the bars open at 420000, 480000 and 540000.
        const std::int64_t first = (endMs / kMinute - n) * kMinute;
        for (int i = 0; i < n; ++i) {
            out.push_back({.symbol = "CLD",
                           .timeMs = first + i * kMinute,
                           .open = 100.0,
                           .high = 101.0 + i % 3,
                           .low = 99.0,
                           .close = 100.5,
                           .volume = 10});
        }
        return out;
    }

    std::vector<api::MinuteBarWire> historyBars;
    bool historyFails = false;
    std::vector<std::unique_ptr<core::StreamController<api::MarketFrameWire>>> floors;
    std::vector<QString> floorSymbols;
    std::unique_ptr<SymbolDesk> desk;
    core::ListenerList<>::Handle notifications;
    int notified = 0;
};

}  // namespace pm::test
