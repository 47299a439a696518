// The pushes of the chat and of the traders' bots, through the one door of FloorPush::notify.
#include <QUuid>

#include <algorithm>

#include "api/chat_mentions.h"
#include "core/json.h"
#include "floor_server/auth_store.h"
#include "floor_server/floor_chat.h"
#include "floor_server/floor_prefs.h"
#include "floor_server/floor_push.h"

namespace pm::floor {
namespace floor_push_bot {

PushNumber countOf(std::int64_t n) {
    return PushNumber{.value = static_cast<double>(n), .decimals = 0};
}

std::int64_t listSize(const core::Json& outcome, const char* key) {
    const auto it = outcome.find(key);
    return it != outcome.end() && it->is_array() ? static_cast<std::int64_t>(it->size()) : 0;
}

std::optional<double> numberAt(const core::Json& detail, const char* key) {
    const auto it = detail.find(key);
    return it != detail.end() && it->is_number() ? std::optional(it->get<double>()) : std::nullopt;
}

QString textAt(const core::Json& detail, const char* key) {
    const auto it = detail.find(key);
    return it != detail.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

// An event's detail; one that does not read is told as nothing.
std::optional<core::Json> detailOf(const api::StrategyEventWire& event) {
    try {
        core::Json detail = core::parseJson(event.detail);
        return detail.is_object() ? std::optional(std::move(detail)) : std::nullopt;
    } catch (const core::JsonFormatError&) {
        return std::nullopt;
    }
}

}  // namespace floor_push_bot

using namespace floor_push_bot;

void FloorPush::onMessage(const api::ChatItemWire& message) {
    const QString text = message.text.value_or(QString());
    const std::vector<QString> handles = api::mentionedHandles(text);
    if (message.kind != u"message" || handles.empty()) {
        return;
    }
    const PushEvent event{.kind = QStringLiteral("mention"),
                          .symbol = {},
                          .titleArgs = {{"handle", message.handle}},
                          .bodyArgs = {{"text", text}}};
    for (const auto& [id, trader] : auth_.traders()) {
        if (!trader.handle || chatUserId(id) == message.userId ||
            std::find(handles.begin(), handles.end(), trader.handle->toLower()) == handles.end() ||
            prefs_.hasMuted(id, message.userId)) {
            continue;
        }
        notify(id, event);
    }
}

void FloorPush::onBotEvents(const QUuid& trader,
                            const std::vector<api::StrategyEventWire>& events) {
    std::int64_t refused = 0;
    QString firstRefused;
    std::int64_t refusedAtMs = 0;
    for (const api::StrategyEventWire& event : events) {
        if (event.kind != u"refusal") {
            botEvent(trader, event);
            continue;
        }
        if (refused++ == 0) {
            const std::optional<core::Json> detail = detailOf(event);
            firstRefused = detail ? textAt(*detail, "symbol") : QString();
            refusedAtMs = event.atMs;
        }
    }
    if (refused == 0) {
        return;
    }
    const auto last = refusalPushedAtMs_.find(trader);
    if (last != refusalPushedAtMs_.end() && refusedAtMs - last->second < kRefusalPushGapMs) {
        return;
    }
    refusalPushedAtMs_[trader] = refusedAtMs;
    notify(trader, PushEvent{.kind = QStringLiteral("strategyRefused"),
                             .symbol = {},
                             .titleArgs = {},
                             .bodyArgs = {{"count", countOf(refused)}, {"symbol", firstRefused}}});
}

void FloorPush::botEvent(const QUuid& trader, const api::StrategyEventWire& event) {
    const std::optional<core::Json> detail = detailOf(event);
    if (!detail) {
        return;
    }
    if (event.kind == u"rebalance") {
        // The trader who asked for a rebalance sees it on the bot page; one that changed
        // nothing is no news.
        const auto outcome = detail->find("outcome");
        const auto manual = detail->find("manual");
        if (outcome == detail->end() || !outcome->is_object() ||
            (manual != detail->end() && manual->is_boolean() && manual->get<bool>())) {
            return;
        }
        const std::int64_t orders = listSize(*outcome, "buys") + listSize(*outcome, "sells");
        if (orders > 0) {
            notify(trader, PushEvent{.kind = QStringLiteral("strategyRebalanced"),
                                     .symbol = {},
                                     .titleArgs = {},
                                     .bodyArgs = {{"count", countOf(orders)}}});
        }
    } else if (event.kind == u"target") {
        const QString symbol = textAt(*detail, "symbol");
        // The fill's last price; a level for a target recorded without one.
        const std::optional<double> price = numberAt(*detail, "price").has_value()
                                                ? numberAt(*detail, "price")
                                                : numberAt(*detail, "level");
        if (!symbol.isEmpty() && price) {
            notify(trader,
                   PushEvent{.kind = QStringLiteral("strategyTargetHit"),
                             .symbol = symbol,
                             .titleArgs = {{"symbol", symbol}},
                             .bodyArgs = {{"price", priceOf(symbol, *price)}, {"symbol", symbol}}});
        }
    } else if (event.kind == u"kill") {
        if (const std::optional<double> equity = numberAt(*detail, "equity")) {
            notify(
                trader,
                PushEvent{.kind = QStringLiteral("strategyKilled"),
                          .symbol = {},
                          .titleArgs = {},
                          .bodyArgs = {{"equity", PushMoney{.zld = *equity, .signed_ = false}}}});
        }
    }
}

void FloorPush::onBotLiquidated(const QUuid& trader) {
    notify(trader, PushEvent{.kind = QStringLiteral("strategyPaused"),
                             .symbol = {},
                             .titleArgs = {},
                             .bodyArgs = {}});
}

void FloorPush::onBotDay(const QUuid& trader, const BotDay& day) {
    notify(trader, PushEvent{.kind = QStringLiteral("strategyDaily"),
                             .symbol = {},
                             .titleArgs = {{"pnl", PushMoney{.zld = day.pnl}}},
                             .bodyArgs = {{"stops", countOf(day.stops)},
                                          {"targets", countOf(day.targets)},
                                          {"trades", countOf(day.trades)}}});
}

}  // namespace pm::floor
