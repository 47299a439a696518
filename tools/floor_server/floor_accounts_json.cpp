// The accounts' part of the state file: every account in whole ticks and contracts, as the
// server keeps it, and the ledger of closed trades.
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "floor_server/floor_accounts.h"
#include "floor_server/floor_bounds.h"
#include "floor_server/floor_shared.h"

namespace pm::floor {

namespace {

using Kind = FloorAccount::Kind;

// The words written here must stay those kindFrom accepts, since a saved file is read back through
// it. The return after the switch answers for a value that is none of the listed kinds.
const char* kindText(Kind kind) {
    switch (kind) {
        case Kind::market:
            return "market";
        case Kind::limit:
            return "limit";
        case Kind::stop:
            return "stop";
    }
    return "limit";
}

// Matches the exact lower-case words of kindText. Anything else throws instead of falling back to
// a kind, so an order is not restored as one the trader did not place.
Kind kindFrom(const core::Json& json) {
    const std::string kind = json.get<std::string>();
    if (kind == "market")
        return Kind::market;
    if (kind == "stop")
        return Kind::stop;
    if (kind == "limit")
        return Kind::limit;
    throw std::runtime_error("accounts: an order kind is unknown");
}

// An absent key and an explicit null both give an empty optional. A value that is present but of
// the wrong type still throws, so a damaged field is not taken for a missing one.
template <typename T>
std::optional<T> optionalOf(const core::Json& json, const char* key) {
    if (!json.contains(key) || json.at(key).is_null()) {
        return std::nullopt;
    }
    return json.at(key).get<T>();
}

// Only the plan's text is stored, not the parsed plan; trailFrom parses it again. Empty optionals
// are left out of the object, which optionalOf reads back as empty.
core::Json trailJson(const FloorAccount::Trail& trail) {
    core::Json json = {{"plan", text(trail.planText)}, {"moved", trail.moved}};
    if (trail.bestTicks) {
        json["bestTicks"] = *trail.bestTicks;
    }
    if (trail.refusal) {
        json["refusal"] = static_cast<int>(*trail.refusal);
    }
    if (trail.barStartMs) {
        json["barStartMs"] = *trail.barStartMs;
    }
    return json;
}

FloorAccount::Trail trailFrom(const core::Json& json) {
    FloorAccount::Trail trail;
    trail.planText = qtext(json.at("plan"));
    // The plan was checked when it was set; one that does not read now is not ours.
    trail.plan = broker::TrailPlan::fromJson(core::Json::parse(trail.planText.toStdString()));
    trail.moved = json.at("moved").get<bool>();
    trail.bestTicks = optionalOf<std::int64_t>(json, "bestTicks");
    if (const auto refusal = optionalOf<int>(json, "refusal")) {
        // The refusal is kept as the enum's number, so it is checked before the cast: -1 throws,
        // while 0 up to the number of unknown is taken. Renumbering the enum would change what
        // saved files mean.
        if (*refusal < 0 || *refusal > static_cast<int>(api::OrderRejection::unknown)) {
            throw std::runtime_error("accounts: a trail refusal is unknown");
        }
        trail.refusal = static_cast<api::OrderRejection>(*refusal);
    }
    trail.barStartMs = optionalOf<std::int64_t>(json, "barStartMs");
    return trail;
}

core::Json accountJson(const FloorAccount& account) {
    core::Json books = core::Json::object();
    for (const auto& [symbol, book] : account.books) {
        core::Json lots = core::Json::array();
        for (const FloorAccount::Lot& lot : book.lots) {
            // A lot is an array without names: opening time, entry ticks, quantity. accountFrom
            // reads the same places 0, 1 and 2, so a change of order has to be made on both sides.
            lots.push_back({lot.openedAtMs, lot.entryTicks, lot.qty});
        }
        core::Json entry = {{"lots", lots},
                            {"realizedTicks", book.realizedTicks},
                            {"dayRealizedTicks", book.dayRealizedTicks},
                            {"feeContracts", book.feeContracts},
                            {"dayFeeContracts", book.dayFeeContracts}};
        if (book.trail) {
            entry["trail"] = trailJson(*book.trail);
        }
        if (book.tag) {
            entry["tag"] = text(*book.tag);
        }
        books[text(symbol)] = std::move(entry);
    }
    core::Json orders = core::Json::array();
    for (const FloorAccount::Order& order : account.orders) {
        core::Json entry = {{"id", text(order.id)}, {"symbol", text(order.symbol)},
                            {"buy", order.buy},     {"kind", kindText(order.kind)},
                            {"qty", order.qty},     {"priceTicks", order.priceTicks}};
        if (order.role) {
            entry["role"] = text(*order.role);
        }
        if (order.takeProfit) {
            entry["takeProfit"] = *order.takeProfit;
        }
        if (order.stopLoss) {
            entry["stopLoss"] = *order.stopLoss;
        }
        if (order.tag) {
            entry["tag"] = text(*order.tag);
        }
        orders.push_back(std::move(entry));
    }
    core::Json json = {{"books", books},
                       {"orders", orders},
                       {"dayStartMs", account.dayStartMs},
                       {"tradesVersion", account.tradesVersion}};
    // Written only when the account has a liquidation record. On reading, the missing key leaves
    // the optional empty.
    if (account.liquidation) {
        core::Json symbols = core::Json::array();
        for (const QString& symbol : account.liquidation->symbols) {
            symbols.push_back(text(symbol));
        }
        json["liquidation"] = {{"atMs", account.liquidation->atMs},
                               {"symbols", symbols},
                               {"equity", account.liquidation->equity},
                               {"marginUsed", account.liquidation->marginUsed}};
    }
    return json;
}

// Rebuilds one account from what accountJson wrote. A missing required key, a wrong type or a
// value out of range throws, so the caller gets a whole account or none. The id comes from the
// caller because it is the key of the object and not part of it.
FloorAccount accountFrom(const QUuid& id, const core::Json& json) {
    FloorAccount account;
    account.id = id;
    for (const auto& [symbol, entry] : json.at("books").items()) {
        // Creates the book and fills it in place. The reference is used only within this pass,
        // before the next symbol adds another book.
        FloorAccount::Book& book = account.books[QString::fromStdString(symbol)];
        for (const core::Json& lot : entry.at("lots")) {
            book.lots.push_back(FloorAccount::Lot{.openedAtMs = core::asInt(lot.at(0), "lots"),
                                                  .entryTicks = core::asInt(lot.at(1), "lots"),
                                                  .qty = core::asInt(lot.at(2), "lots")});
            // A position's lots are all of its side; the fills rely on it.
            const FloorAccount::Lot& added = book.lots.back();
            // The first lot is compared with itself and so sets the side for those after it:
            // quantities 3 and 2 pass, 3 and -1 throw at the second. Zero has no side and is
            // refused on its own. The quantity's bounds are symmetric because short lots are
            // negative.
            if (added.qty == 0 || (added.qty > 0) != (book.lots.front().qty > 0) ||
                added.entryTicks < 1 || added.entryTicks > kMaxPriceTicks ||
                added.qty < -kMaxContracts || added.qty > kMaxContracts) {
                throw std::runtime_error("accounts: a lot is not of its position");
            }
        }
        // Lots that each keep to the limit can pass it together: two long lots of kMaxContracts
        // both get through the loop above, and the position is refused here. The absolute value
        // covers short positions as well.
        if (std::llabs(book.net()) > kMaxContracts) {
            throw std::runtime_error("accounts: a position past the floor's limit");
        }
        book.realizedTicks = core::asInt(entry.at("realizedTicks"), "realizedTicks");
        book.dayRealizedTicks = core::asInt(entry.at("dayRealizedTicks"), "dayRealizedTicks");
        book.feeContracts = core::asInt(entry.at("feeContracts"), "feeContracts");
        book.dayFeeContracts = core::asInt(entry.at("dayFeeContracts"), "dayFeeContracts");
        if (entry.contains("trail")) {
            book.trail = trailFrom(entry.at("trail"));
        }
        book.tag = core::readOptionalQString(entry, "tag");
    }
    for (const core::Json& entry : json.at("orders")) {
        FloorAccount::Order order;
        order.id = qtext(entry.at("id"));
        order.symbol = qtext(entry.at("symbol"));
        order.buy = entry.at("buy").get<bool>();
        order.kind = kindFrom(entry.at("kind"));
        order.qty = core::asInt(entry.at("qty"), "qty");
        order.priceTicks = core::asInt(entry.at("priceTicks"), "priceTicks");
        if (entry.contains("role")) {
            order.role = qtext(entry.at("role"));
        }
        // Take-profit and stop-loss are kept as doubles, unlike the order's own price, which is in
        // whole ticks. Either may be missing without the other.
        order.takeProfit = optionalOf<double>(entry, "takeProfit");
        order.stopLoss = optionalOf<double>(entry, "stopLoss");
        order.tag = core::readOptionalQString(entry, "tag");
        // The price must be at least one tick for every kind, market orders included. The quantity
        // is at least 1 because the side is held by buy, not by a sign as in the lots.
        if (order.qty < 1 || order.qty > kMaxContracts || order.priceTicks < 1 ||
            order.priceTicks > kMaxPriceTicks) {
            throw std::runtime_error("accounts: an order without a quantity or price it may have");
        }
        // Orders are appended in the order of the array, so a save and a restore keep their
        // sequence.
        account.orders.push_back(std::move(order));
    }
    account.dayStartMs = core::asInt(json.at("dayStartMs"), "dayStartMs");
    account.tradesVersion = core::asInt(json.at("tradesVersion"), "tradesVersion");
    // Zero is a valid version; only negative numbers and those above kMaxCount are refused.
    if (account.tradesVersion < 0 || account.tradesVersion > kMaxCount) {
        throw std::runtime_error("accounts: a trades version out of range");
    }
    if (json.contains("liquidation")) {
        const core::Json& entry = json.at("liquidation");
        api::LiquidationWire record;
        record.atMs = core::asInt(entry.at("atMs"), "atMs");
        for (const core::Json& symbol : entry.at("symbols")) {
            record.symbols.push_back(qtext(symbol));
        }
        record.equity = entry.at("equity").get<double>();
        record.marginUsed = entry.at("marginUsed").get<double>();
        account.liquidation = record;
    }
    return account;
}

}  // namespace

// Gives the three parts restore reads: the order counter, the accounts by id and the ledger.
core::Json FloorAccounts::save() const {
    core::Json accounts = core::Json::object();
    QList<QUuid> ids = accounts_.keys();
    // The hash gives its keys in no fixed order. Sorting by the id's text makes the accounts be
    // written in the same sequence from one save to the next.
    std::sort(ids.begin(), ids.end(),
              [](const QUuid& a, const QUuid& b) { return uuidText(a) < uuidText(b); });
    for (const QUuid& id : ids) {
        accounts[text(uuidText(id))] = accountJson(accounts_[id]);
    }
    return {{"nextOrder", nextOrder_}, {"accounts", accounts}, {"ledger", ledger_.save()}};
}

// Everything is read and checked into locals first, so an exception from any part leaves the
// accounts, the ledger and the order counter as they were.
void FloorAccounts::restore(const core::Json& json) {
    QHash<QUuid, FloorAccount> accounts;
    for (const auto& [key, value] : json.at("accounts").items()) {
        const QUuid id = QUuid::fromString(QString::fromStdString(key));
        // Text that does not parse as a UUID gives the null id, so this one test refuses both bad
        // text and a null id written out in full.
        if (id.isNull()) {
            throw std::runtime_error("accounts: an account id is not a UUID");
        }
        accounts.insert(id, accountFrom(id, value));
    }
    FloorLedger ledger;
    ledger.restore(json.at("ledger"));
    const std::int64_t nextOrder = core::asInt(json.at("nextOrder"), "nextOrder");
    if (nextOrder < 0 || nextOrder > kMaxCount) {
        throw std::runtime_error("accounts: nextOrder out of range");
    }
    // Nothing is left to check from here on. The three members are replaced together, so that
    // accounts, ledger and order counter come from the same file.
    accounts_ = std::move(accounts);
    ledger_ = std::move(ledger);
    nextOrder_ = nextOrder;
}

}  // namespace pm::floor
