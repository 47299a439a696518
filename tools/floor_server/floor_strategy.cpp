#include "floor_server/floor_strategy.h"

#include <algorithm>

#include "floor_server/floor_bounds.h"
#include "floor_server/floor_shared.h"

namespace pm::floor {

namespace {

template <class T>
void putOptional(core::Json& json, const char* key, const std::optional<T>& value) {
    if (value) {
        if constexpr (std::is_same_v<T, QString>) {
            json[key] = text(*value);
        } else {
            json[key] = *value;
        }
    }
}

std::optional<int> optionalInt(const core::Json& json, std::string_view key) {
    const std::optional<std::int64_t> value = core::readOptionalInt(json, key);
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

core::Json timesJson(const std::deque<std::int64_t>& times) {
    core::Json array = core::Json::array();
    for (const std::int64_t t : times) {
        array.push_back(t);
    }
    return array;
}

std::deque<std::int64_t> timesOf(const core::Json& array) {
    std::deque<std::int64_t> times;
    for (const core::Json& t : array) {
        times.push_back(core::asInt(t, "a time"));
    }
    return times;
}

core::Json holdingJson(const TraderBot::Holding& h) {
    core::Json json{{"qty", h.qty},
                    {"entryQty", h.entryQty},
                    {"entryPrice", h.entryPrice},
                    {"enteredAtMs", h.enteredAtMs},
                    {"enteredBarMs", h.enteredBarMs},
                    {"adds", h.adds},
                    {"version", h.version}};
    putOptional(json, "stop", h.stop);
    putOptional(json, "rebalanceAtMs", h.rebalanceAtMs);
    json["targets"] = h.targets;
    json["targetLines"] = h.targetLines;
    return json;
}

TraderBot::Holding holdingOf(const core::Json& json) {
    TraderBot::Holding h;
    h.qty = core::readInt(json, "qty");
    h.entryQty = core::readInt(json, "entryQty");
    h.entryPrice = core::readDouble(json, "entryPrice");
    h.enteredAtMs = core::readInt(json, "enteredAtMs");
    h.enteredBarMs = core::readInt(json, "enteredBarMs");
    h.adds = static_cast<int>(core::readInt(json, "adds"));
    h.version = static_cast<int>(core::readInt(json, "version"));
    h.stop = core::readOptionalDouble(json, "stop");
    h.rebalanceAtMs = core::readOptionalInt(json, "rebalanceAtMs");
    for (const core::Json& level : core::readArray(json, "targets")) {
        h.targets.push_back(core::asDouble(level, "a target"));
    }
    // A file written before the levels kept their lines: each level's line unknown.
    if (json.contains("targetLines")) {
        for (const core::Json& line : core::readArray(json, "targetLines")) {
            h.targetLines.push_back(static_cast<int>(core::asInt(line, "a target line")));
        }
    }
    if (h.targetLines.size() != h.targets.size()) {
        h.targetLines.assign(h.targets.size(), -1);
    }
    // A bot's position is a position of the floor's (floor_bounds.h).
    const auto contracts = [](std::int64_t qty) {
        return qty >= -kMaxContracts && qty <= kMaxContracts;
    };
    if (!contracts(h.qty) || !contracts(h.entryQty) || h.adds < 0 || h.adds > kMaxContracts) {
        throw core::JsonFormatError("strategy: a holding's size out of range");
    }
    return h;
}

core::Json rebalanceJson(const TraderBot::Rebalance& r) {
    core::Json candidates = core::Json::array();
    for (const TraderBot::Candidate& c : r.candidates) {
        core::Json json{{"symbol", text(c.symbol)}};
        putOptional(json, "score", c.score);
        putOptional(json, "rank", c.rank);
        putOptional(json, "skip", c.skip);
        candidates.push_back(std::move(json));
    }
    return core::Json{{"atMs", r.atMs}, {"version", r.version}, {"candidates", candidates}};
}

TraderBot::Rebalance rebalanceOf(const core::Json& json) {
    TraderBot::Rebalance r;
    r.atMs = core::readInt(json, "atMs");
    r.version = static_cast<int>(core::readInt(json, "version"));
    for (const core::Json& c : core::readArray(json, "candidates")) {
        r.candidates.push_back(TraderBot::Candidate{
            .symbol = core::readQString(c, "symbol"),
            .score = core::readOptionalDouble(c, "score"),
            .rank = optionalInt(c, "rank"),
            .skip = core::readOptionalQString(c, "skip"),
        });
    }
    return r;
}

core::Json pickJson(const TraderBot::Pick& p) {
    core::Json json{{"symbol", text(p.symbol)}, {"state", text(p.state)}};
    putOptional(json, "rank", p.rank);
    putOptional(json, "score", p.score);
    putOptional(json, "units", p.units);
    if (p.reason) {
        json["reason"] = *p.reason;
    }
    if (!p.exits.empty()) {
        json["exits"] = p.exits;
    }
    return json;
}

// A pick reason as the status sends it: one that would not read there is refused here.
core::Json pickReasonOf(const core::Json& json) {
    if (!json.is_object()) {
        throw core::JsonFormatError("strategy: a pick's reason is no object");
    }
    try {
        (void)api::StrategyPickReasonWire::fromJson(json);
    } catch (const std::exception& e) {
        throw core::JsonFormatError(std::string("strategy: a pick's reason: ") + e.what());
    }
    return json;
}

TraderBot::Pick pickOf(const core::Json& json) {
    TraderBot::Pick p;
    p.symbol = core::readQString(json, "symbol");
    p.state = core::readQString(json, "state");
    p.rank = optionalInt(json, "rank");
    p.score = core::readOptionalDouble(json, "score");
    p.units = core::readOptionalDouble(json, "units");
    if (json.contains("reason")) {
        p.reason = pickReasonOf(json.at("reason"));
    }
    if (json.contains("exits")) {
        for (const core::Json& e : core::readArray(json, "exits")) {
            p.exits.push_back(pickReasonOf(e));
        }
    }
    return p;
}

core::Json holdingsJson(const std::map<QString, TraderBot::Holding>& of) {
    core::Json holdings = core::Json::object();
    for (const auto& [symbol, h] : of) {
        holdings[text(symbol)] = holdingJson(h);
    }
    return holdings;
}

core::Json waitsJson(const std::map<QString, int>& of) {
    core::Json waits = core::Json::object();
    for (const auto& [symbol, left] : of) {
        waits[text(symbol)] = left;
    }
    return waits;
}

std::map<QString, TraderBot::Holding> holdingsOf(const core::Json& json) {
    std::map<QString, TraderBot::Holding> holdings;
    for (const auto& [symbol, h] : json.items()) {
        holdings[QString::fromStdString(symbol)] = holdingOf(h);
    }
    return holdings;
}

std::map<QString, int> waitsOf(const core::Json& json) {
    std::map<QString, int> waits;
    for (const auto& [symbol, left] : json.items()) {
        waits[QString::fromStdString(symbol)] = static_cast<int>(core::asInt(left, "a wait"));
    }
    return waits;
}

core::Json runsJson(const std::deque<TraderBot::Run>& runs) {
    core::Json out = core::Json::array();
    for (const TraderBot::Run& r : runs) {
        core::Json json{{"version", r.version}, {"fromMs", r.fromMs}};
        putOptional(json, "toMs", r.toMs);
        out.push_back(std::move(json));
    }
    return out;
}

std::deque<TraderBot::Run> runsOf(const core::Json& json) {
    std::deque<TraderBot::Run> runs;
    for (const core::Json& r : json) {
        runs.push_back(TraderBot::Run{.version = static_cast<int>(core::readInt(r, "version")),
                                      .fromMs = core::readInt(r, "fromMs"),
                                      .toMs = core::readOptionalInt(r, "toMs")});
    }
    return runs;
}

core::Json dayStartJson(const TraderBot::DayStart& d) {
    core::Json json{{"atMs", d.atMs},
                    {"equity", d.equity},
                    {"holdings", holdingsJson(d.holdings)},
                    {"waitLeft", waitsJson(d.waitLeft)}};
    putOptional(json, "peakEquity", d.peakEquity);
    return json;
}

TraderBot::DayStart dayStartOf(const core::Json& json) {
    return TraderBot::DayStart{.atMs = core::readInt(json, "atMs"),
                               .equity = core::readDouble(json, "equity"),
                               .peakEquity = core::readOptionalDouble(json, "peakEquity"),
                               .holdings = holdingsOf(core::readObject(json, "holdings")),
                               .waitLeft = waitsOf(core::readObject(json, "waitLeft"))};
}

core::Json botJson(const TraderBot& bot) {
    core::Json versions = core::Json::array();
    for (const TraderBot::Version& v : bot.versions) {
        core::Json json{{"version", v.version},
                        {"name", text(v.name)},
                        {"text", text(v.text)},
                        {"createdAtMs", v.createdAtMs}};
        putOptional(json, "note", v.note);
        versions.push_back(std::move(json));
    }
    core::Json json{{"versions", versions}, {"state", text(bot.state)}};
    putOptional(json, "version", bot.version);
    putOptional(json, "tradingVersion", bot.tradingVersion);
    putOptional(json, "startedAtMs", bot.startedAtMs);
    putOptional(json, "startEquity", bot.startEquity);
    putOptional(json, "peakEquity", bot.peakEquity);
    putOptional(json, "lastRebalanceMs", bot.lastRebalanceMs);
    putOptional(json, "lastCheckMs", bot.lastCheckMs);
    json["holdings"] = holdingsJson(bot.holdings);
    json["waitLeft"] = waitsJson(bot.waitLeft);
    core::Json picks = core::Json::array();
    for (const TraderBot::Pick& p : bot.picks) {
        picks.push_back(pickJson(p));
    }
    json["picks"] = picks;
    core::Json events = core::Json::array();
    for (const api::StrategyEventWire& e : bot.events) {
        events.push_back(core::Json{{"atMs", e.atMs},
                                    {"version", e.version},
                                    {"kind", text(e.kind)},
                                    {"detail", text(e.detail)}});
    }
    json["events"] = events;
    core::Json rebalances = core::Json::array();
    for (const TraderBot::Rebalance& r : bot.rebalances) {
        rebalances.push_back(rebalanceJson(r));
    }
    json["rebalances"] = rebalances;
    core::Json trades = core::Json::object();
    for (const auto& [id, at] : bot.tradeRebalance) {
        trades[text(id)] = at;
    }
    json["tradeRebalance"] = trades;
    json["manualRebalances"] = timesJson(bot.manualRebalances);
    json["backtests"] = timesJson(bot.backtests);
    json["runs"] = runsJson(bot.runs);
    if (bot.dayStart) {
        json["dayStart"] = dayStartJson(*bot.dayStart);
    }
    return json;
}

TraderBot botOf(const core::Json& json) {
    TraderBot bot;
    for (const core::Json& v : core::readArray(json, "versions")) {
        bot.versions.push_back(TraderBot::Version{
            .version = static_cast<int>(core::readInt(v, "version")),
            .name = core::readQString(v, "name"),
            .text = core::readQString(v, "text"),
            .note = core::readOptionalQString(v, "note"),
            .createdAtMs = core::readInt(v, "createdAtMs"),
        });
    }
    bot.state = core::readQString(json, "state");
    static const QStringList kStates{"none", "running", "paused", "stopped"};
    if (!kStates.contains(bot.state)) {
        throw core::JsonFormatError("strategy: not a bot state: " + text(bot.state));
    }
    if (bot.state == u"none" && !bot.versions.empty()) {
        bot.state = QStringLiteral("stopped");  // files of floors that kept "none" until a start
    }
    bot.version = optionalInt(json, "version");
    bot.tradingVersion = optionalInt(json, "tradingVersion");
    bot.startedAtMs = core::readOptionalInt(json, "startedAtMs");
    bot.startEquity = core::readOptionalDouble(json, "startEquity");
    bot.peakEquity = core::readOptionalDouble(json, "peakEquity");
    bot.lastRebalanceMs = core::readOptionalInt(json, "lastRebalanceMs");
    bot.lastCheckMs = core::readOptionalInt(json, "lastCheckMs");
    bot.holdings = holdingsOf(core::readObject(json, "holdings"));
    bot.waitLeft = waitsOf(core::readObject(json, "waitLeft"));
    // Files of floors before the picks were kept have none.
    if (json.contains("picks")) {
        for (const core::Json& p : core::readArray(json, "picks")) {
            bot.picks.push_back(pickOf(p));
        }
    }
    for (const core::Json& e : core::readArray(json, "events")) {
        api::StrategyEventWire event;
        event.atMs = core::readInt(e, "atMs");
        event.version = core::readInt(e, "version");
        event.kind = core::readQString(e, "kind");
        event.detail = core::readQString(e, "detail");
        bot.events.push_back(std::move(event));
    }
    for (const core::Json& r : core::readArray(json, "rebalances")) {
        bot.rebalances.push_back(rebalanceOf(r));
    }
    for (const auto& [id, at] : core::readObject(json, "tradeRebalance").items()) {
        bot.tradeRebalance[QString::fromStdString(id)] = core::asInt(at, "a rebalance time");
    }
    bot.manualRebalances = timesOf(core::readArray(json, "manualRebalances"));
    bot.backtests = timesOf(core::readArray(json, "backtests"));
    // Files of floors before replays have neither.
    if (json.contains("runs")) {
        bot.runs = runsOf(core::readArray(json, "runs"));
    }
    if (json.contains("dayStart")) {
        bot.dayStart = dayStartOf(core::readObject(json, "dayStart"));
    }
    return bot;
}

}  // namespace

const TraderBot::Version* TraderBot::find(int number) const {
    const auto it = std::find_if(versions.begin(), versions.end(),
                                 [number](const Version& v) { return v.version == number; });
    return it == versions.end() ? nullptr : &*it;
}

const TraderBot* FloorStrategy::find(const QUuid& trader) const {
    const auto it = bots_.constFind(trader);
    return it == bots_.constEnd() ? nullptr : &*it;
}

void FloorStrategy::setLaunched(bool launched, const QString& by, std::int64_t nowMs) {
    launch_ = Launch{.launched = launched, .changedBy = by, .changedAtMs = nowMs};
}

const TraderBot::Version& FloorStrategy::addVersion(const QUuid& trader, const QString& name,
                                                    const QString& text,
                                                    std::optional<QString> note,
                                                    std::int64_t nowMs) {
    TraderBot& b = bot(trader);
    if (note && note->size() > kMaxNoteUnits) {
        // Never between the two halves of a surrogate pair.
        qsizetype cut = kMaxNoteUnits;
        if (note->at(cut - 1).isHighSurrogate()) {
            --cut;
        }
        note->truncate(cut);
    }
    const int number = b.versions.empty() ? 1 : b.versions.back().version + 1;
    if (b.state == u"none") {
        b.state = QStringLiteral("stopped");  // a bot now, one that doesn't trade until started
    }
    b.versions.push_back(TraderBot::Version{.version = number,
                                            .name = name,
                                            .text = text,
                                            .note = std::move(note),
                                            .createdAtMs = nowMs});
    return b.versions.back();
}

void FloorStrategy::addEvent(TraderBot& bot, std::int64_t atMs, int version, const QString& kind,
                             const core::Json& detail) {
    api::StrategyEventWire event;
    event.atMs = atMs;
    event.version = version;
    event.kind = kind;
    event.detail = core::writeJsonQString(detail);
    bot.events.push_back(std::move(event));
    ++bot.eventsAdded;
    forgetStale(bot, atMs);
}

void FloorStrategy::forgetStale(TraderBot& bot, std::int64_t nowMs) {
    while (!bot.events.empty() && bot.events.front().atMs < nowMs - kKeptMs) {
        bot.events.pop_front();
    }
    while (!bot.rebalances.empty() && bot.rebalances.front().atMs < nowMs - kKeptMs) {
        bot.rebalances.pop_front();
    }
    std::erase_if(bot.tradeRebalance,
                  [nowMs](const auto& entry) { return entry.second < nowMs - kKeptMs; });
    while (!bot.runs.empty() && bot.runs.front().toMs && *bot.runs.front().toMs < nowMs - kKeptMs) {
        bot.runs.pop_front();
    }
}

std::optional<std::int64_t> FloorStrategy::waitFor(std::deque<std::int64_t>& window, int limit,
                                                   std::int64_t nowMs) {
    while (!window.empty() && window.front() <= nowMs - kRateWindowMs) {
        window.pop_front();
    }
    if (static_cast<int>(window.size()) < limit) {
        return std::nullopt;
    }
    return window[window.size() - static_cast<std::size_t>(limit)] + kRateWindowMs - nowMs;
}

core::Json FloorStrategy::save() const {
    core::Json launch{{"launched", launch_.launched}};
    putOptional(launch, "changedBy", launch_.changedBy);
    putOptional(launch, "changedAtMs", launch_.changedAtMs);
    core::Json bots = core::Json::object();
    for (auto it = bots_.constBegin(); it != bots_.constEnd(); ++it) {
        bots[text(uuidText(it.key()))] = botJson(*it);
    }
    return core::Json{{"launch", launch}, {"bots", bots}};
}

void FloorStrategy::restore(const core::Json& json) {
    const core::Json& launchJson = core::readObject(json, "launch");
    Launch launch{.launched = core::readBool(launchJson, "launched"),
                  .changedBy = core::readOptionalQString(launchJson, "changedBy"),
                  .changedAtMs = core::readOptionalInt(launchJson, "changedAtMs")};
    QHash<QUuid, TraderBot> bots;
    for (const auto& [key, value] : core::readObject(json, "bots").items()) {
        const QUuid trader(QString::fromStdString(key));
        if (trader.isNull()) {
            throw core::JsonFormatError("strategy: not a trader id: " + key);
        }
        bots.insert(trader, botOf(value));
    }
    bots_ = std::move(bots);
    launch_ = std::move(launch);
}

api::StrategyRefusedException strategyRefusal(api::StrategyRefusal code) {
    api::StrategyRefusedException refused;
    refused.code = code;
    return refused;
}

}  // namespace pm::floor
