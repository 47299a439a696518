/*
 * Holds the chat room as a queue of items, oldest first, and a second queue of frames that tell
 * the stream what changed. Traders' messages, items the floor posts, shared fills and simulated
 * talk all enter through append(), which numbers and stamps an item, queues its frame and trims
 * the oldest. takeFrames() hands the queued frames over and empties that queue. A refused call
 * throws before the room changes. The time comes in with each call, and simulated talk draws on
 * one seeded random stream, which save() writes and restore() reads back, so a restarted floor
 * goes on from the same point.
 */
#include "floor_server/floor_chat.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "floor_server/floor_errors.h"
#include "floor_server/floor_identity.h"
#include "floor_server/floor_shared.h"

namespace pm::floor {

namespace {

// What they say of any contract (%1): talk, never a claim about what they did.
const std::vector<QString>& floorLines() {
    // chatter() picks a line by a random number modulo the number of candidates, so adding,
    // removing or reordering lines changes what a given seed says.
    static const std::vector<QString> lines{"anyone else watching %1?", "%1 looks heavy up here",
                                            "gm floor", "patience pays on %1"};
    return lines;
}

// What a simulated trader says of its own position (%1 the contract, %2 its last price) and of
// what it just did, only while it is so.
constexpr std::int64_t kJustMs = 5 * 60'000;

// The item kinds that tell of a trader's own fills, the same names kindOf() gives. post() holds
// these back for a trader who does not share trades, so a new fill kind belongs in both places.
const std::set<QString>& tradeKinds() {
    static const std::set<QString> kinds{"buy", "sell", "takeProfit", "stopLoss", "liquidated"};
    return kinds;
}

// Builds the exception without throwing it, so that a caller can fill in further fields first, as
// send() does with maxLength. Callers pass it through refusal() and throw the result, which
// carries the encoded record to the RPC layer.
api::ChatRefusedException refused(api::ChatRefusal code) {
    api::ChatRefusedException error;
    error.code = code;
    return error;
}

// Counts the decimals a price needs to show one tick exactly: the fewest whose power of ten makes
// the tick whole. For 0.25 it tries 0.25 and 2.5, then 25 is whole, so it gives 2; for 0.00005 it
// gives 5.
int decimalsOf(double tickSize) {
    int decimals = 0;
    // Scaling a binary fraction by ten seldom lands exactly on a whole number, so a gap up to 1e-9
    // counts as whole. The cap of 8 ends the loop for a tick that never comes out whole.
    while (decimals < 8 && std::abs(tickSize * std::pow(10.0, decimals) -
                                    std::round(tickSize * std::pow(10.0, decimals))) > 1e-9) {
        ++decimals;
    }
    return decimals;
}

// The state file's form of an item. itemOf() reads the same keys back, so a field added here must
// be added there too or it is lost on a restart.
core::Json itemJson(const api::ChatItemWire& item) {
    core::Json out{{"id", item.id},
                   {"kind", text(item.kind)},
                   {"userId", text(item.userId)},
                   {"handle", text(item.handle)},
                   {"github", item.github},
                   {"atMs", item.atMs},
                   {"strategy", item.strategy}};
    // Writes an optional field only when it is set, so a plain message has no price or pnl key.
    // Strings are converted by text() on the way; numbers and booleans go in as they are.
    const auto put = [&](const char* key, const auto& value) {
        if (value) {
            if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, QString>) {
                out[key] = text(*value);
            } else {
                out[key] = *value;
            }
        }
    };
    put("text", item.text);
    put("symbol", item.symbol);
    put("qty", item.qty);
    put("price", item.price);
    put("long", item.long_);
    put("closedQty", item.closedQty);
    put("pnl", item.pnl);
    put("rank", item.rank);
    return out;
}

// The inverse of itemJson(). Fields which that function writes for each item are read as required,
// and those it may leave out are read as optional.
api::ChatItemWire itemOf(const core::Json& object) {
    api::ChatItemWire item;
    item.id = core::readInt(object, "id");
    item.kind = core::readQString(object, "kind");
    item.userId = core::readQString(object, "userId");
    item.handle = core::readQString(object, "handle");
    item.github = core::readBool(object, "github");
    item.atMs = core::readInt(object, "atMs");
    item.strategy = core::readBool(object, "strategy");
    item.text = core::readOptionalQString(object, "text");
    item.symbol = core::readOptionalQString(object, "symbol");
    item.qty = core::readOptionalDouble(object, "qty");
    item.price = core::readOptionalDouble(object, "price");
    item.long_ = core::readOptionalBool(object, "long");
    item.closedQty = core::readOptionalDouble(object, "closedQty");
    item.pnl = core::readOptionalDouble(object, "pnl");
    item.rank = core::readOptionalInt(object, "rank");
    return item;
}

}  // namespace

// Items carry this text rather than a QUuid. remove() and report() compare it with an item's
// userId to find out who wrote it, so every item must be given its userId in this same form,
// without braces.
QString chatUserId(const QUuid& trader) {
    return trader.toString(QUuid::WithoutBraces);
}

FloorChat::FloorChat(const AuthStore& auth, const CatalogStore& catalog, const FloorMarket& market,
                     Options options)
    : auth_(auth), catalog_(catalog), market_(market), options_(options) {
    random_.seed(options_.seed ^ 0x63686174ULL);  // "chat": its own stream of the seed
}

// Gives null when no item has the id, which covers items deleted or trimmed from the room as well
// as ids never given. The pointer leads into items_, so it must not be used after an append or an
// erase.
FloorChat::Item* FloorChat::find(std::int64_t id) {
    const auto it =
        std::ranges::find_if(items_, [id](const Item& item) { return item.wire.id == id; });
    return it == items_.end() ? nullptr : &*it;
}

// The one place where an item enters the room. It overwrites whatever id and time the caller set,
// so ids rise by one in the order of entry and items_ stays sorted by id.
void FloorChat::append(api::ChatItemWire item, std::int64_t nowMs) {
    item.id = nextId_++;
    item.atMs = nowMs;
    api::ChatFrameWire frame;
    frame.kind = QStringLiteral("item");
    // The frame takes a copy here because the item itself is moved into items_ below; the move has
    // to stay last.
    frame.items.push_back(item);
    pending_.push_back(std::move(frame));
    items_.push_back(Item{.wire = std::move(item), .reporters = {}});
    // The 201st item pushes out the first. No frame is queued for an item that leaves this way,
    // and from then on remove() and report() answer unknownMessage for its id.
    while (items_.size() > kKeptItems) {
        items_.pop_front();
    }
}

api::ChatItemWire FloorChat::send(const Trader& writer, const QString& typed, std::int64_t nowMs) {
    const QString message = typed.trimmed();
    if (!writer.handle || message.isEmpty()) {
        // A trader speaks under a public name, and says something.
        throw refusal(refused(api::ChatRefusal::unknown));
    }
    // The text is already trimmed, so blanks at either end do not count. toUcs4() counts code
    // points: an emoji that takes two QChars counts as one, where QString::size() would count two.
    if (message.toUcs4().size() > kMaxLength) {
        api::ChatRefusedException error = refused(api::ChatRefusal::length);
        error.maxLength = kMaxLength;
        throw refusal(error);
    }
    if (isObjectionable(message)) {
        throw refusal(refused(api::ChatRefusal::objectionable));
    }
    // One queue of send times per trader, oldest first, made empty on the trader's first message.
    // Since times are added at the back, dropping from the front until one is inside the window is
    // enough.
    std::deque<std::int64_t>& sends = recentSends_[writer.id];
    while (!sends.empty() && sends.front() <= nowMs - kBurstWindowMs) {
        sends.pop_front();
    }
    // With sends at 0, 1, 2, 3 and 4 seconds, a sixth at 9.999 seconds is refused, while at 10
    // seconds the first has left the window and it passes.
    if (static_cast<int>(sends.size()) >= kBurstMessages) {
        throw refusal(refused(api::ChatRefusal::tooFast));
    }
    // Noted only once the message has passed every check, so refused attempts use up none of the
    // allowance and do not lengthen the wait.
    sends.push_back(nowMs);
    api::ChatItemWire item;
    item.kind = QStringLiteral("message");
    item.userId = chatUserId(writer.id);
    item.handle = *writer.handle;
    item.github = writer.provider == u"github";
    item.text = message;
    append(std::move(item), nowMs);
    // append() puts the new item at the back and trims from the front, so the back is the message
    // just sent, now with its id and time.
    return items_.back().wire;
}

void FloorChat::remove(const Trader& trader, std::int64_t id) {
    Item* item = find(id);
    if (item == nullptr) {
        throw refusal(refused(api::ChatRefusal::unknownMessage));
    }
    // Only a message, and only by its writer: the floor's own items stay.
    if (item->wire.kind != u"message" || item->wire.userId != chatUserId(trader.id)) {
        throw refusal(refused(api::ChatRefusal::notYours));
    }
    // `item` dangles after this, so the frame below is built from `id` alone.
    std::erase_if(items_, [id](const Item& kept) { return kept.wire.id == id; });
    api::ChatFrameWire frame;
    frame.kind = QStringLiteral("deleted");
    frame.deletedId = id;
    pending_.push_back(std::move(frame));
}

void FloorChat::report(const Trader& trader, std::int64_t id) {
    Item* item = find(id);
    if (item == nullptr) {
        throw refusal(refused(api::ChatRefusal::unknownMessage));
    }
    // Items the floor posts about a trader carry that trader's userId too, so nobody can report an
    // item about themselves, whether or not they typed it.
    if (item->wire.userId == chatUserId(trader.id)) {
        throw refusal(refused(api::ChatRefusal::ownMessage));
    }
    // A set of trader ids, so the count that reportsOf() gives is of different traders. Nothing is
    // queued for the stream: a report does not show in the room.
    item->reporters.insert(trader.id);
}

int FloorChat::reportsOf(std::int64_t id) const {
    const auto it =
        std::ranges::find_if(items_, [id](const Item& item) { return item.wire.id == id; });
    return it == items_.end() ? 0 : static_cast<int>(it->reporters.size());
}

// Gathers the simulated and the real handles, keeps those that match, sorts them without regard to
// case and cuts the list to kMaxHandles. The cut comes after the sort, so the result is the first
// few in alphabetical order. An empty prefix matches every handle.
std::vector<QString> FloorChat::handles(const QString& prefix) const {
    std::vector<QString> all;
    for (const auto& [id, handle] : simulated_) {
        all.push_back(handle);
    }
    for (const auto& [id, trader] : auth_.traders()) {
        if (trader.handle) {
            all.push_back(*trader.handle);
        }
    }
    std::vector<QString> matching;
    for (const QString& handle : all) {
        if (handle.startsWith(prefix, Qt::CaseInsensitive)) {
            matching.push_back(handle);
        }
    }
    std::ranges::sort(matching, [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    if (matching.size() > kMaxHandles) {
        matching.resize(kMaxHandles);
    }
    return matching;
}

void FloorChat::setShareTrades(const QUuid& trader, bool share) {
    if (share) {
        sharing_.insert(trader);
    } else {
        sharing_.erase(trader);
    }
}

// Sharing is looked up by the userId in the item, so a caller must fill that in before posting a
// trade kind. Other kinds, such as a join or a listing, pass without the check.
bool FloorChat::post(api::ChatItemWire item, std::int64_t nowMs) {
    if (tradeKinds().contains(item.kind) && !sharing_.contains(QUuid(item.userId))) {
        return false;
    }
    append(std::move(item), nowMs);
    return true;
}

namespace {

// A fill that a bracket leg or a liquidation caused is named after its cause, whichever side it
// traded; only an order's fill is named by its side.
QString kindOf(const FillNotice& fill) {
    switch (fill.cause) {
        case FillNotice::Cause::takeProfit:
            return QStringLiteral("takeProfit");
        case FillNotice::Cause::stopLoss:
            return QStringLiteral("stopLoss");
        case FillNotice::Cause::liquidation:
            return QStringLiteral("liquidated");
        case FillNotice::Cause::order:
            break;
    }
    return fill.buy ? QStringLiteral("buy") : QStringLiteral("sell");
}

}  // namespace

// Turns a fill into a room item for a trader who shares trades and does nothing for anyone else.
// An order of 5 contracts whose closed part is 2 goes out with qty 5 and closedQty 2, and the
// result of those 2 as pnl; one that closed nothing has neither closedQty nor pnl.
void FloorChat::postFill(const FillNotice& fill) {
    if (!sharing_.contains(fill.trader)) {
        return;
    }
    api::ChatItemWire item;
    item.kind = kindOf(fill);
    item.userId = chatUserId(fill.trader);
    if (const Trader* trader = auth_.traders().find(fill.trader)) {
        item.handle = trader->handle.value_or(QString());
        item.github = trader->provider == u"github";
    }
    item.symbol = fill.symbol;
    item.price = fill.price;
    item.strategy = fill.strategy;
    const bool isOrder = fill.cause == FillNotice::Cause::order;
    if (isOrder) {
        item.qty = static_cast<double>(fill.qty);
    }
    // A bracket leg or a liquidation always closes; an order says so only when it did.
    if (fill.closed) {
        item.closedQty = static_cast<double>(fill.closed->qty);
        item.long_ = fill.closed->isLong;
        item.pnl = fill.closed->pnl;
    } else if (!isOrder) {
        // A take profit, stop loss or liquidation with no closed part has nothing to tell, so no
        // item is made.
        return;
    }
    post(std::move(item), fill.atMs);
}

// Picks one line at random from those that are true for this trader now. The four general lines
// name `symbol`; the others name the contract the trader holds or last closed. With a fresh
// holding and a fresh close there are eight candidates, so half the time the trader speaks of its
// own trades.
QString FloorChat::chatter(const QUuid& trader, const QString& symbol, std::int64_t nowMs) {
    // Each line with the contract it names and the price it quotes.
    struct Line {
        QString text;
        QString symbol;
        std::optional<double> price;
    };
    std::vector<Line> lines;
    for (const QString& line : floorLines()) {
        lines.push_back(Line{.text = line, .symbol = symbol, .price = std::nullopt});
    }
    const SimulatedTrader doing = doing_ ? doing_(trader) : SimulatedTrader{};
    // The last price in price units, or none when the catalog or the market lacks the contract.
    // The holding lines are added only when there is one, so a quoted contract is known to be in
    // the catalog when its decimals are looked up below.
    const auto lastOf = [&](const QString& s) -> std::optional<double> {
        const ContractTerms* terms = catalog_.find(s);
        if (terms == nullptr || !market_.has(s)) {
            return std::nullopt;
        }
        return static_cast<double>(market_.lastTicks(s)) * terms->wire.tickSize;
    };
    if (const auto& h = doing.holding; h && lastOf(h->symbol)) {
        lines.push_back(Line{
            .text = "%1 at %2, holding for now", .symbol = h->symbol, .price = lastOf(h->symbol)});
        lines.push_back(
            Line{.text = "%1 holding %2 so far", .symbol = h->symbol, .price = lastOf(h->symbol)});
        // The quoted price here is the entry, not the last price, and the line drops out once the
        // holding is more than five minutes old.
        if (nowMs - h->openedAtMs <= kJustMs) {
            lines.push_back(
                Line{.text = h->isLong ? "bought a little %1 at %2" : "sold a little %1 at %2",
                     .symbol = h->symbol,
                     .price = h->entryPrice});
        }
    }
    if (const auto& c = doing.lastClosed; c && nowMs - c->closedAtMs <= kJustMs) {
        lines.push_back(Line{.text = c->won ? "took profit on %1" : "out of %1 for now",
                             .symbol = c->symbol,
                             .price = std::nullopt});
    }
    const Line& line = lines[random_() % lines.size()];
    // replace() leaves a line without a placeholder as it is, where QString::arg() would log a
    // warning for "gm floor".
    QString said = QString(line.text).replace(QStringLiteral("%1"), line.symbol);
    if (line.price) {
        const ContractTerms* terms = catalog_.find(line.symbol);
        said.replace(QStringLiteral("%2"),
                     QString::number(*line.price, 'f', decimalsOf(terms->wire.tickSize)));
    }
    return said;
}

void FloorChat::step(std::int64_t nowMs) {
    // The chance that one step brings a message. With a step of 250 ms at speed 1 it is 250 /
    // 45,000, about 0.0056, which averages one message in 45 seconds for all simulated traders
    // together; at speed 100 it is about 0.56.
    const double chance =
        options_.speed * static_cast<double>(FloorMarket::kStepMs) / kSimulatedChatterMs;
    // This draw comes before the check for listed contracts and traders, so each step uses it up
    // whether or not anyone could speak.
    if (std::uniform_real_distribution<double>(0.0, 1.0)(random_) >= chance) {
        return;
    }
    std::vector<QString> listed;
    for (const ContractTerms& terms : catalog_.contracts()) {
        if (terms.listed && market_.has(terms.wire.symbol)) {
            listed.push_back(terms.wire.symbol);
        }
    }
    if (listed.empty() || simulated_.empty()) {
        return;
    }
    const auto& [id, handle] = simulated_[random_() % simulated_.size()];
    const QString symbol = listed[random_() % listed.size()];
    api::ChatItemWire item;
    item.kind = QStringLiteral("message");
    item.userId = chatUserId(id);
    item.handle = handle;
    item.text = chatter(id, symbol, nowMs);
    // Goes straight to append(): the burst limit and the text checks of send() apply to real
    // traders.
    append(std::move(item), nowMs);
}

std::vector<api::ChatItemWire> FloorChat::recent() const {
    std::vector<api::ChatItemWire> out;
    // Guards the subtraction, which is unsigned and would wrap round with fewer than
    // kSnapshotItems items. With 200 items it starts at index 150.
    const std::size_t from = items_.size() > kSnapshotItems ? items_.size() - kSnapshotItems : 0;
    for (std::size_t i = from; i < items_.size(); ++i) {
        out.push_back(items_[i].wire);
    }
    return out;
}

std::vector<api::ChatFrameWire> FloorChat::takeFrames() {
    return std::exchange(pending_, {});
}

void FloorChat::addSimulated(const QUuid& id, const QString& handle) {
    simulated_.emplace_back(id, handle);
}

void FloorChat::forget(const QUuid& trader) {
    sharing_.erase(trader);
    recentSends_.remove(trader);
}

// Leaves out the send times and the queued frames, which restore() clears, and the simulated
// traders, which addSimulated() brings in.
core::Json FloorChat::save() const {
    core::Json items = core::Json::array();
    for (const Item& item : items_) {
        core::Json entry = itemJson(item.wire);
        core::Json reporters = core::Json::array();
        for (const QUuid& reporter : item.reporters) {
            reporters.push_back(text(reporter.toString(QUuid::WithoutBraces)));
        }
        entry["reporters"] = std::move(reporters);
        items.push_back(std::move(entry));
    }
    core::Json sharing = core::Json::array();
    for (const QUuid& trader : sharing_) {
        sharing.push_back(text(trader.toString(QUuid::WithoutBraces)));
    }
    // The standard engines write their whole state as text, which restores the exact place in the
    // sequence; the seed alone would start it again from the beginning.
    std::ostringstream random;
    random << random_;
    return core::Json{{"nextId", nextId_},
                      {"items", std::move(items)},
                      {"sharing", std::move(sharing)},
                      {"random", random.str()}};
}

// Reads everything into locals first and assigns the members at the end, so a state that does not
// read throws and leaves the room as it was.
void FloorChat::restore(const core::Json& state) {
    std::deque<Item> items;
    for (const core::Json& entry : core::readArray(state, "items")) {
        Item item{.wire = itemOf(entry), .reporters = {}};
        for (const core::Json& reporter : core::readArray(entry, "reporters")) {
            item.reporters.insert(QUuid(QString::fromStdString(core::asString(reporter, "an id"))));
        }
        items.push_back(std::move(item));
    }
    std::set<QUuid> sharing;
    for (const core::Json& trader : core::readArray(state, "sharing")) {
        sharing.insert(QUuid(QString::fromStdString(core::asString(trader, "an id"))));
    }
    std::mt19937_64 random;
    std::istringstream randomText(core::readString(state, "random"));
    randomText >> random;
    if (randomText.fail()) {
        throw core::JsonFormatError("chat: the random state does not read");
    }
    const std::int64_t nextId = core::readInt(state, "nextId");
    // Ids are handed out from nextId_ upwards, so an item at or past it would later share its id
    // with a new one, and find() would give the older of the two.
    const bool idsFit =
        std::ranges::all_of(items, [&](const Item& i) { return i.wire.id < nextId; });
    if (!idsFit) {
        throw core::JsonFormatError("chat: an item id at or past nextId");
    }
    items_ = std::move(items);
    sharing_ = std::move(sharing);
    random_ = random;
    nextId_ = nextId;
    recentSends_.clear();
    pending_.clear();
}

}  // namespace pm::floor
