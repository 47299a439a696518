#include "app/strategy/assistant/bot_report_for_model.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/strategy/assistant/strategy_tools.h"

namespace pm::app::strategy {

namespace bot_report_for_model_detail {

using core::Json;

constexpr std::int64_t kWindowMs = 600'000;

const char* const kHowToRead =
    "Causes are the exchange's records, not inferences: openedBy and closedBy say what opened and "
    "closed each trade (basis order: joined by order id; time: older history matched by contract "
    "and time; unknown: not recorded). An order fills in several pieces over its first minutes: "
    "filled is its total. Only an order with partialFill (done canceled, filled below units) was "
    "partly filled.";

std::string iso(std::int64_t ms) {
    return isoUtcString(ms);
}

Json objectOf(const QString& detail) {
    try {
        Json parsed = core::parseJson(detail);
        return parsed.is_object() ? parsed : Json::object();
    } catch (const core::JsonFormatError&) {
        return Json::object();
    }
}

bool present(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && !found->is_null();
}

Json valueOrNull(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? Json(nullptr) : *found;
}

// A view into the document: valid while the object lives.
std::optional<std::string_view> textOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return std::string_view(found->get_ref<const std::string&>());
}

std::optional<std::string> owned(const std::optional<std::string_view>& text) {
    return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

// A text member that must be a text when present.
std::optional<std::string> strictText(const Json& object, const char* key) {
    return core::readOptionalString(object, key);
}

// The list under `key`: empty when missing; any other kind is the server's fault.
const Json& listOf(const Json& object, const char* key) {
    static const Json empty = Json::array();
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return empty;
    }
    if (!found->is_array()) {
        throw core::JsonFormatError("\"" + std::string(key) + "\" is not a list");
    }
    return *found;
}

std::optional<double> rounded4(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return std::nullopt;
    }
    const double value = found->get<double>();
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return roundHalfAway(value, 4);
}

double magnitude(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? std::fabs(found->get<double>()) : 0.0;
}

bool hasSymbol(const Json& detail, const std::string& symbol) {
    const auto found = detail.find("symbol");
    return found != detail.end() && found->is_string() &&
           found->get_ref<const std::string&>() == symbol;
}

bool isOneOf(const std::optional<std::string_view>& value,
             std::initializer_list<const char*> words) {
    return value && std::any_of(words.begin(), words.end(),
                                [&](const char* word) { return *value == word; });
}

class Builder {
  public:
    explicit Builder(const api::StrategyReportWire& report) : report_(report) {
        details_.reserve(report.events.size());
        for (const api::StrategyEventWire& event : report.events) {
            details_.push_back(objectOf(event.detail));
        }
        index();
    }

    // Once: the details move into the events list, which comes last.
    Json build() {
        Json out = Json::object();
        out["from"] = iso(report_.fromMs);
        out["to"] = iso(report_.toMs);
        out["pnl"] = roundHalfAway(report_.pnl, 2);
        out["fees"] = roundHalfAway(report_.fees, 2);
        out["turnover"] = roundHalfAway(report_.turnover, 2);
        out["tradeCount"] = report_.trades.size();
        out["wins"] = report_.wins;
        if (report_.worst) {
            out["worstTradeId"] = report_.worst->id;
        }
        Json held = Json::array();
        for (const api::StrategyHeldWire& one : report_.held) {
            Json item = Json::object();
            item["symbol"] = one.symbol.toStdString();
            item["hours"] = roundHalfAway(double(one.ms) / 3'600'000.0, 2);
            held.push_back(std::move(item));
        }
        out["held"] = std::move(held);
        out["howToRead"] = kHowToRead;
        out["rebalances"] = rebalances();
        out["otherOrders"] = otherOrders();
        Json trades = Json::array();
        for (const api::TradeWire& trade : report_.trades) {
            trades.push_back(tradeObject(trade));
        }
        out["trades"] = std::move(trades);
        out["events"] = otherEvents();
        return out;
    }

  private:
    const std::string& kindAt(std::size_t i) const { return kinds_[i]; }

    void index() {
        kinds_.reserve(details_.size());
        for (std::size_t i = 0; i < details_.size(); ++i) {
            kinds_.push_back(report_.events[i].kind.toStdString());
            const std::string& kind = kinds_.back();
            const Json& detail = details_[i];
            if (kind == "order") {
                if (const auto id = textOf(detail, "orderId")) {
                    if (orders_.insert_or_assign(std::string(*id), i).second) {
                        orderIds_.emplace_back(*id);
                    }
                }
            } else if (kind == "target" || kind == "stop" || kind == "exit") {
                if (const auto id = textOf(detail, "orderId")) {
                    closings_.insert_or_assign(std::string(*id), i);
                }
            } else if (kind == "kill") {
                for (const Json& id : listOf(detail, "orderIds")) {
                    if (id.is_string()) {
                        closings_.insert_or_assign(id.get<std::string>(), i);
                    }
                }
            } else if (kind == "rebalance") {
                rebalanceAt_.insert_or_assign(report_.events[i].atMs, i);
                for (const Json& order : listOf(detail, "orders")) {
                    if (order.is_object()) {
                        if (const auto id = textOf(order, "orderId")) {
                            placed_.emplace(*id);
                        }
                    }
                }
            }
        }
        for (const std::string& id : orderIds_) {
            const std::size_t i = orders_.at(id);
            const Json& detail = details_[i];
            const auto kind = textOf(detail, "kind");
            const auto symbol = textOf(detail, "symbol");
            const auto placed = detail.find("placedAtMs");
            if (symbol && isOneOf(kind, {"entry", "buyUp", "add"}) && placed != detail.end() &&
                placed->is_number_integer()) {
                openings_[std::string(*symbol)].push_back({.event = i,
                                                           .placedAt = placed->get<std::int64_t>(),
                                                           .eventAt = report_.events[i].atMs,
                                                           .add = *kind == "add"});
            }
        }
        byTime_.resize(details_.size());
        for (std::size_t i = 0; i < byTime_.size(); ++i) {
            byTime_[i] = i;
        }
        std::stable_sort(byTime_.begin(), byTime_.end(), [&](std::size_t a, std::size_t b) {
            return report_.events[a].atMs < report_.events[b].atMs;
        });
    }

    // Walks the events at or before `at` and at most the window before it, latest first (the
    // later in the report among equal times), until `visit` answers true.
    template <typename Visit>
    void latestFirstWithin(std::int64_t at, Visit&& visit) const {
        const auto timeOf = [&](std::size_t i) { return report_.events[i].atMs; };
        auto end = std::upper_bound(byTime_.begin(), byTime_.end(), at,
                                    [&](std::int64_t t, std::size_t i) { return t < timeOf(i); });
        const auto begin =
            std::lower_bound(byTime_.begin(), end, at - kWindowMs,
                             [&](std::size_t i, std::int64_t t) { return timeOf(i) < t; });
        while (end != begin) {
            --end;
            if (visit(*end)) {
                return;
            }
        }
    }

    const Json* rebalanceDetailAt(std::int64_t at) const {
        const auto found = rebalanceAt_.find(at);
        return found == rebalanceAt_.end() ? nullptr : &details_[found->second];
    }

    // The contract's standing among a rebalance's candidates; null when it was none of them.
    static Json standing(const Json& rebalance, const std::string& symbol) {
        for (const Json& candidate : listOf(rebalance, "candidates")) {
            if (!candidate.is_object() || !hasSymbol(candidate, symbol)) {
                continue;
            }
            Json out = Json::object();
            if (present(candidate, "rank")) {
                out["rank"] = candidate["rank"];
            }
            if (const auto score = rounded4(candidate, "score")) {
                out["score"] = *score;
            }
            if (present(candidate, "skip")) {
                out["skip"] = candidate["skip"];
            }
            return out;
        }
        return nullptr;
    }

    Json candidateObject(const Json& candidate) const {
        Json out = Json::object();
        out["symbol"] = valueOrNull(candidate, "symbol");
        if (present(candidate, "rank")) {
            out["rank"] = candidate["rank"];
        }
        if (const auto score = rounded4(candidate, "score")) {
            out["score"] = *score;
        }
        if (present(candidate, "skip")) {
            out["skip"] = candidate["skip"];
        }
        return out;
    }

    Json orderOf(const std::optional<std::string>& id, const Json& fallback) const {
        Json out = Json::object();
        const auto recorded = id ? orders_.find(*id) : orders_.end();
        if (recorded == orders_.end()) {
            if (id) {
                out["orderId"] = *id;
            }
            out["symbol"] = valueOrNull(fallback, "symbol");
            out["kind"] = valueOrNull(fallback, "kind");
            out["units"] = valueOrNull(fallback, "units");
            out["filledAtOnce"] = valueOrNull(fallback, "filled");
            out["filled"] = "not recorded (older history): more may have filled after";
            return out;
        }
        const Json& detail = details_[recorded->second];
        out["orderId"] = valueOrNull(detail, "orderId");
        out["symbol"] = valueOrNull(detail, "symbol");
        out["kind"] = valueOrNull(detail, "kind");
        if (present(detail, "cause")) {
            out["cause"] = detail["cause"];
        }
        out["units"] = valueOrNull(detail, "units");
        out["filled"] = valueOrNull(detail, "filled");
        if (const auto price = rounded4(detail, "avgPrice")) {
            out["avgPrice"] = *price;
        }
        out["done"] = valueOrNull(detail, "done");
        if (partial(detail)) {
            out["partialFill"] = true;
        }
        return out;
    }

    static bool partial(const Json& detail) {
        const double filled = magnitude(detail, "filled");
        return textOf(detail, "done") == std::string_view("canceled") && filled > 0 &&
               filled < magnitude(detail, "units");
    }

    Json rebalances() const {
        Json out = Json::array();
        for (std::size_t i = 0; i < details_.size(); ++i) {
            if (kindAt(i) != "rebalance") {
                continue;
            }
            const Json& detail = details_[i];
            Json one = Json::object();
            one["at"] = iso(report_.events[i].atMs);
            one["version"] = report_.events[i].version;
            Json candidates = Json::array();
            for (const Json& candidate : listOf(detail, "candidates")) {
                if (candidate.is_object()) {
                    candidates.push_back(candidateObject(candidate));
                }
            }
            one["candidates"] = std::move(candidates);
            Json orders = Json::array();
            for (const Json& order : listOf(detail, "orders")) {
                if (order.is_object()) {
                    orders.push_back(orderOf(strictText(order, "orderId"), order));
                }
            }
            one["orders"] = std::move(orders);
            if (const Json& waiting = listOf(detail, "waiting"); !waiting.empty()) {
                one["waitingOnEnterOnlyIf"] = waiting;
            }
            if (const Json& refusals = listOf(detail, "refusals"); !refusals.empty()) {
                one["refusals"] = refusals;
            }
            if (const auto equity = rounded4(detail, "equity")) {
                one["equity"] = *equity;
            }
            out.push_back(std::move(one));
        }
        return out;
    }

    Json otherOrders() const {
        Json out = Json::array();
        for (const std::string& id : orderIds_) {
            if (!placed_.contains(id)) {
                out.push_back(orderOf(id, Json::object()));
            }
        }
        return out;
    }

    Json otherEvents() {
        Json out = Json::array();
        for (std::size_t i = 0; i < details_.size(); ++i) {
            if (kindAt(i) == "rebalance" || kindAt(i) == "order") {
                continue;
            }
            Json one = Json::object();
            one["at"] = iso(report_.events[i].atMs);
            one["version"] = report_.events[i].version;
            one["kind"] = kindAt(i);
            one["detail"] = std::move(details_[i]);
            out.push_back(std::move(one));
        }
        return out;
    }

    static std::optional<std::int64_t> versionOf(const api::TradeWire& trade) {
        static const QString prefix = QStringLiteral("strategy:v");
        if (!trade.tag || !trade.tag->startsWith(prefix)) {
            return std::nullopt;
        }
        bool ok = false;
        const qlonglong version = trade.tag->mid(prefix.size()).toLongLong(&ok);
        return ok ? std::optional<std::int64_t>(version) : std::nullopt;
    }

    Json tradeObject(const api::TradeWire& trade) const {
        Json out = Json::object();
        out["id"] = trade.id;
        out["symbol"] = trade.symbol.toStdString();
        out["side"] = trade.side.toStdString();
        out["units"] = trade.qty;
        out["entryPrice"] = trade.entryPrice;
        out["exitPrice"] = trade.exitPrice;
        out["pnl"] = roundHalfAway(trade.pnl, 2);
        out["fees"] = roundHalfAway(trade.fees, 2);
        out["opened"] = iso(trade.openedAtMs);
        out["closed"] = iso(trade.closedAtMs);
        if (const auto version = versionOf(trade)) {
            out["version"] = *version;
        }
        out["openedBy"] = openedBy(trade);
        out["closedBy"] = closedBy(trade);
        return out;
    }

    // An opening cause: an add, or an entry that a rebalance at `at` placed or not.
    Json opening(bool add, std::int64_t at, const Json* rebalance, const std::string& symbol,
                 const std::optional<std::string>& orderId, const char* basis) const {
        Json out = Json::object();
        out["by"] = add ? "addIf" : (rebalance ? "rebalance" : "enterOnlyIfReleased");
        out["at"] = iso(at);
        if (rebalance) {
            if (Json standingOf = standing(*rebalance, symbol); !standingOf.is_null()) {
                out["standing"] = std::move(standingOf);
            }
        }
        if (orderId) {
            out["orderId"] = *orderId;
        }
        out["basis"] = basis;
        return out;
    }

    Json openedBy(const api::TradeWire& trade) const {
        const std::string symbol = trade.symbol.toStdString();
        if (const auto orders = openings_.find(symbol); orders != openings_.end()) {
            for (const OpeningOrder& order : orders->second) {
                if (order.placedAt <= trade.openedAtMs && trade.openedAtMs <= order.eventAt) {
                    const Json& detail = details_[order.event];
                    return opening(order.add, order.placedAt, rebalanceDetailAt(order.placedAt),
                                   symbol, owned(textOf(detail, "orderId")), "order");
                }
            }
        }
        std::optional<Json> found;
        latestFirstWithin(trade.openedAtMs, [&](std::size_t i) {
            const std::string& kind = kindAt(i);
            const Json& detail = details_[i];
            const std::int64_t at = report_.events[i].atMs;
            if (kind == "rebalance") {
                for (const Json& order : listOf(detail, "orders")) {
                    if (order.is_object() && hasSymbol(order, symbol) &&
                        isOneOf(textOf(order, "kind"), {"entry", "buyUp"})) {
                        found = opening(false, at, &detail, symbol, std::nullopt, "time");
                        return true;
                    }
                }
                return false;
            }
            if ((kind == "entry" || kind == "add") && hasSymbol(detail, symbol)) {
                found =
                    opening(kind == "add", at, rebalanceDetailAt(at), symbol, std::nullopt, "time");
                return true;
            }
            return false;
        });
        return found ? *found : unknown();
    }

    static Json unknown() {
        Json out = Json::object();
        out["by"] = "unknown";
        return out;
    }

    static Json byTrade(const char* by) {
        Json out = Json::object();
        out["by"] = by;
        out["basis"] = "trade";
        return out;
    }

    static std::string closingKind(const std::optional<std::string>& kind,
                                   const std::optional<std::string>& cause) {
        if (!kind) {
            return "unknown";
        }
        if (*kind == "exit") {
            return "rebalanceDroppedOut";
        }
        if (*kind == "trim") {
            return "rebalanceResizedDown";
        }
        if (*kind == "close") {
            return cause.value_or("exitIfOrExitAfter");
        }
        if (*kind == "kill") {
            return "killSwitch";
        }
        if (*kind == "stopped") {
            return "botStoppedByTrader";
        }
        return *kind;
    }

    Json closing(std::size_t i, const char* basis) const {
        const std::string& kind = kindAt(i);
        const Json& detail = details_[i];
        Json out = Json::object();
        if (kind == "target") {
            out["by"] = "target";
            if (present(detail, "index")) {
                out["targetIndex"] = detail["index"];
            }
        } else if (kind == "stop") {
            const auto trail = detail.find("trail");
            out["by"] = trail != detail.end() && trail->is_boolean() && trail->get<bool>()
                            ? "trailingStop"
                            : "stop";
        } else if (kind == "exit") {
            out["by"] = std::string(textOf(detail, "reason").value_or("exitIfOrExitAfter"));
            if (present(detail, "line")) {
                out["line"] = detail["line"];
            }
        } else {
            out["by"] = "killSwitch";
        }
        out["at"] = iso(report_.events[i].atMs);
        if (const auto price = rounded4(detail, "price")) {
            out["price"] = *price;
        }
        out["basis"] = basis;
        return out;
    }

    Json closedByOrder(const api::TradeWire& trade, std::size_t i) const {
        const Json& detail = details_[i];
        const auto placed = core::readOptionalInt(detail, "placedAtMs");
        Json out = Json::object();
        out["by"] = closingKind(strictText(detail, "kind"), strictText(detail, "cause"));
        out["at"] = iso(placed.value_or(report_.events[i].atMs));
        if (placed) {
            if (const Json* rebalance = rebalanceDetailAt(*placed)) {
                out["standing"] = standing(*rebalance, trade.symbol.toStdString());
            }
        }
        out["orderId"] = trade.orderId->toStdString();
        out["basis"] = "order";
        return out;
    }

    Json closedBy(const api::TradeWire& trade) const {
        const std::string symbol = trade.symbol.toStdString();
        if (trade.liquidation) {
            return byTrade("liquidation");
        }
        if (trade.delisted) {
            return byTrade("delisted");
        }
        if (trade.orderId) {
            const std::string id = trade.orderId->toStdString();
            if (const auto closing = closings_.find(id); closing != closings_.end()) {
                return this->closing(closing->second, "order");
            }
            if (const auto order = orders_.find(id); order != orders_.end()) {
                return closedByOrder(trade, order->second);
            }
        }
        std::optional<Json> found;
        latestFirstWithin(trade.closedAtMs, [&](std::size_t i) {
            const std::string& kind = kindAt(i);
            const Json& detail = details_[i];
            if ((kind == "target" || kind == "stop" || kind == "exit") &&
                hasSymbol(detail, symbol)) {
                found = closing(i, "time");
            } else if (kind == "kill") {
                found = closing(i, "time");
            } else if (kind == "state") {
                const auto close = detail.find("closePositions");
                if (textOf(detail, "state") == std::string_view("stopped") &&
                    close != detail.end() && close->is_boolean() && close->get<bool>()) {
                    Json out = Json::object();
                    out["by"] = "botStoppedByTrader";
                    out["at"] = iso(report_.events[i].atMs);
                    out["basis"] = "time";
                    found = std::move(out);
                }
            } else if (kind == "rebalance") {
                for (const Json& order : listOf(detail, "orders")) {
                    const auto orderKind = order.is_object() ? textOf(order, "kind") : std::nullopt;
                    if (order.is_object() && hasSymbol(order, symbol) &&
                        isOneOf(orderKind, {"exit", "trim"})) {
                        Json out = Json::object();
                        out["by"] = closingKind(owned(orderKind), std::nullopt);
                        out["at"] = iso(report_.events[i].atMs);
                        out["standing"] = standing(detail, symbol);
                        out["basis"] = "time";
                        found = std::move(out);
                        break;
                    }
                }
            }
            return found.has_value();
        });
        return found ? *found : unknown();
    }

    // An order that may have opened a trade, by contract, in the order index's order.
    struct OpeningOrder {
        std::size_t event = 0;
        std::int64_t placedAt = 0;
        std::int64_t eventAt = 0;
        bool add = false;
    };

    const api::StrategyReportWire& report_;
    std::vector<Json> details_;
    std::vector<std::string> kinds_;
    std::unordered_map<std::string, std::size_t> orders_;  // order id -> its latest "order" event
    std::vector<std::string> orderIds_;                    // in order of first appearance
    std::unordered_map<std::string, std::size_t> closings_;
    std::unordered_map<std::int64_t, std::size_t> rebalanceAt_;
    std::unordered_set<std::string> placed_;
    std::vector<std::size_t> byTime_;
    std::unordered_map<std::string, std::vector<OpeningOrder>>
        openings_;  // event indexes by time, report order among equal times
};

}  // namespace bot_report_for_model_detail

core::Json reportForModel(const api::StrategyReportWire& report) {
    return bot_report_for_model_detail::Builder(report).build();
}

}  // namespace pm::app::strategy
