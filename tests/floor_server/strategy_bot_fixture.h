#pragma once

// A floor for the bot's tests: a still market (speed 0) whose contracts have the hourly closes a
// test gives, through a history file of flat minute bars; prints move prices by hand.

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api/client_exceptions.h"
#include "core/json.h"
#include "core/number_text.h"
#include "floor_fixture.h"

namespace pm::test {

// 2026-01-05 (a Monday) 09:59:30 UTC: the bot starts half a minute before the 10:00 rebalance.
inline constexpr std::int64_t kBotStartMs = kFloorStartMs - 60'000;
inline constexpr std::int64_t kHourMs = 3'600'000;
inline constexpr std::int64_t kTenMs = kBotStartMs + 30'000;  // 10:00:00

// One minute bar of a history a test writes minute by minute.
struct MinuteRow {
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
    static MinuteRow flat(double price, double volume) {
        return MinuteRow{price, price, price, price, volume};
    }
};
// Per contract, the minute bar opened at a time.
using MinuteHistory = std::map<QString, std::function<MinuteRow(std::int64_t)>>;

// A history file's text, {"SYMBOL": [[time, open, high, low, close, volume], ...], ...}, written
// row by row: built as a JSON tree in the tests' unoptimised code, a month of minutes took a
// tenth of the floor tests' time.
class HistoryText {
  public:
    void beginContract(const QString& symbol) {
        text_ += text_.empty() ? "{" : "],";
        text_ += core::writeJson(core::Json(symbol.toStdString()));
        text_ += ":[";
        firstRow_ = true;
    }
    void row(std::int64_t timeMs, const MinuteRow& bar) {
        text_ += firstRow_ ? "[" : ",[";
        firstRow_ = false;
        text_ += std::to_string(timeMs);
        for (const double price : {bar.open, bar.high, bar.low, bar.close}) {
            text_ += ',';
            text_ += core::doubleToShortestString(price);
        }
        text_ += ',';
        text_ += std::to_string(std::llround(bar.volume));
        text_ += ']';
    }
    QString writeTo(const QTemporaryDir& dir) {
        text_ += text_.empty() ? "{}" : "]}";
        const QString path = dir.filePath("history.json");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text_.data(), static_cast<qint64>(text_.size()));
        return path;
    }

  private:
    std::string text_;
    bool firstRow_ = true;
};

// Flat minute bars, one hourly close per hour, the last hour ending at `endMs` (10:00 unless a
// test says otherwise); every contract in the map gets `closes.size()` hours.
inline QString writeHistory(const QTemporaryDir& dir,
                            const std::map<QString, std::vector<double>>& closes,
                            std::int64_t endMs = kTenMs) {
    HistoryText text;
    for (const auto& [symbol, hours] : closes) {
        text.beginContract(symbol);
        const std::int64_t first = endMs - static_cast<std::int64_t>(hours.size()) * kHourMs;
        for (std::size_t h = 0; h < hours.size(); ++h) {
            for (int m = 0; m < 60; ++m) {
                const std::int64_t t = first + static_cast<std::int64_t>(h) * kHourMs + m * 60'000;
                text.row(t, MinuteRow::flat(hours[h], 10));
            }
        }
    }
    return text.writeTo(dir);
}

// A history of `days` days of minute bars to `endMs`, each contract's bars as its function says.
inline QString writeMinuteHistory(const QTemporaryDir& dir, const MinuteHistory& history, int days,
                                  std::int64_t endMs = kTenMs) {
    HistoryText text;
    for (const auto& [symbol, barAt] : history) {
        text.beginContract(symbol);
        for (std::int64_t t = endMs - days * 24 * kHourMs; t < endMs; t += 60'000) {
            text.row(t, barAt(t));
        }
    }
    return text.writeTo(dir);
}

inline floor::FloorOptions botOptions(const QString& historyFile) {
    floor::FloorOptions options = floorOptions();
    options.startTimeMs = kBotStartMs;
    options.speed = 0;
    options.historyFile = historyFile;
    // The tests span hours of the floor's clock.
    options.accessTokenLifetimeSeconds = 7 * 24 * 3600;
    options.refreshTokenLifetimeSeconds = 30 * 24 * 3600;
    return options;
}

inline api::StrategyRefusedException strategyRefused(const std::function<void()>& call) {
    try {
        call();
    } catch (const api::StrategyRefusedException& e) {
        return e;
    }
    ADD_FAILURE() << "not refused";
    return {};
}

inline api::OrderRejection orderRejected(const std::function<void()>& call) {
    try {
        call();
    } catch (const api::OrderRejectedException& e) {
        return e.code;
    }
    ADD_FAILURE() << "not rejected";
    return api::OrderRejection::unknown;
}

// Made before the floor, which reads the history file at start.
struct HistoryDir {
    QTemporaryDir historyDir;
};

class BotFloorTest : private HistoryDir, public FloorTest {
  protected:
    explicit BotFloorTest(const std::map<QString, std::vector<double>>& closes)
        : FloorTest(botOptions(writeHistory(historyDir, closes))) {}
    // The same floor with options of the test's own (a moving market, another start).
    BotFloorTest(const std::map<QString, std::vector<double>>& closes,
                 const std::function<void(floor::FloorOptions&)>& adjust,
                 std::int64_t historyEndMs = kTenMs)
        : FloorTest([&] {
              floor::FloorOptions options =
                  botOptions(writeHistory(historyDir, closes, historyEndMs));
              adjust(options);
              return options;
          }()) {}

    // A floor over a history of minute bars of the test's own, started at `startMs`.
    BotFloorTest(const MinuteHistory& history, int days, std::int64_t startMs = kBotStartMs,
                 std::int64_t historyEndMs = kTenMs)
        : FloorTest([&] {
              floor::FloorOptions options =
                  botOptions(writeMinuteHistory(historyDir, history, days, historyEndMs));
              options.startTimeMs = startMs;
              return options;
          }()) {}

    // Holds every backtest the floor runs until released (the floor's control endpoint).
    void holdBacktests(bool hold) {
        QUrl url = server.url().resolved(QUrl("control/backtests"));
        url.setQuery(QStringLiteral("hold=%1").arg(hold ? 1 : 0));
        ASSERT_EQ(fetch(http, url, {}, true).status, 200);
    }

    void advanceTo(std::int64_t ms) {
        const std::int64_t now = server.clock().nowMilliseconds();
        if (ms > now) {
            server.steppedClock()->advance(std::chrono::milliseconds(ms - now));
        }
    }
    // A print of `qty` contracts at the price (a backtest over its minute fills a tenth of it).
    void print(const QString& symbol, double price, std::int64_t qty = 1) {
        QUrl url = server.url().resolved(QUrl(QStringLiteral("control/price")));
        url.setQuery(QStringLiteral("symbol=%1&price=%2&qty=%3")
                         .arg(symbol)
                         .arg(price, 0, 'g', 15)
                         .arg(qty));
        ASSERT_EQ(fetch(http, url, {}, true).status, 200);
    }
    void startWith(const QString& text) {
        runTask(client.strategy.save(
            api::StrategySaveRequest{.text = text, .note = std::nullopt, .applyNow = false}));
        runTask(client.strategy.start());
    }
    std::optional<api::PositionWire> position(const QString& symbol) {
        for (const api::PositionWire& p : server.state().accounts.state(me()).positions) {
            if (p.symbol == symbol)
                return p;
        }
        return std::nullopt;
    }
    QUuid me() { return server.state().auth.traders().keys().front(); }
    floor::TraderBot& bot() { return server.state().strategy.bot(me()); }
    // The details of the bot's events of a kind, oldest first.
    std::vector<core::Json> events(const QString& kind) {
        std::vector<core::Json> out;
        for (const api::StrategyEventWire& e : bot().events) {
            if (e.kind == kind)
                out.push_back(core::parseJson(e.detail));
        }
        return out;
    }
};

}  // namespace pm::test
