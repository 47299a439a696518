// The market's part of the state file: what a restart needs to go on where the floor stopped.
//
//   {"starts": N, "steppedToMs": T, "contracts": {"<symbol>": {
//       "mid": ticks (a double), "last", "bid", "ask": ticks,
//       "day": {"startMs", "open", "high", "low", "volume", "turnover"},
//       "bar": [timeMs, open, high, low, close, volume] or null (the minute in progress),
//       "bars": ["<packed>", ...], "prints": "<packed>"}}}
//
// Thirty days of minute bars are over forty thousand a contract, so bars are packed: variable-
// length integers, one bar after another as differences from the one before (minutes since it,
// open less its close, close less open, the wicks beyond open and close, volume), compressed
// (zlib, with Qt's four-byte length in front) and in base64, in chunks of a day's worth of bars
// that decode on their own. Bars are only ever appended, so each whole chunk is packed once and
// its text kept for every later save. Prints are packed the same way (milliseconds and price
// since the print before, size and side).
#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "floor_server/floor_bounds.h"
#include "floor_server/floor_market.h"
#include "floor_server/floor_shared.h"

namespace pm::floor {

namespace {

constexpr std::size_t kChunkBars = 1440;
// Prices and sizes within the floor's bounds (floor_bounds.h): a minute's bar holds at most what
// a minute of the market trades, a print what one of its trades does.
constexpr std::int64_t kMaxKeptTicks = kMaxPriceTicks;
// 3000-01-01 UTC in minutes: past any floor's clock.
constexpr std::int64_t kLastKeptMinute = 32503680000000 / kMinuteMs;
constexpr std::int64_t kMaxKeptVolume = kMaxMinuteContracts;
// Far past the starts of any floor.
constexpr std::int64_t kMaxStarts = 1'000'000'000'000;
// The most bytes one chunk unpacks to: its bars at ten bytes a figure, far more than they take.
constexpr qsizetype kMaxUnpackedBytes = 1440 * 6 * 10;

using core::JsonFormatError;

class Packer {
  public:
    void unsignedValue(std::uint64_t value) {
        while (value >= 0x80) {
            bytes_.append(static_cast<char>((value & 0x7f) | 0x80));
            value >>= 7;
        }
        bytes_.append(static_cast<char>(value));
    }
    void signedValue(std::int64_t value) {
        // Zigzag: small differences either way take one byte.
        unsignedValue((static_cast<std::uint64_t>(value) << 1) ^
                      static_cast<std::uint64_t>(value >> 63));
    }
    std::string text() const { return qCompress(bytes_, 6).toBase64().toStdString(); }

  private:
    QByteArray bytes_;
};

class Unpacker {
  public:
    Unpacker(const core::Json& packed, const char* what) : what_(what) {
        if (!packed.is_string()) {
            fail("is not a text");
        }
        const std::string& text = packed.get_ref<const std::string&>();
        auto decoded = QByteArray::fromBase64Encoding(
            QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            fail("is not base64");
        }
        // The length the compressed bytes say they unpack to comes first: nothing larger than a
        // chunk is unpacked, whatever a damaged file says.
        const QByteArray& packedBytes = decoded.decoded;
        if (packedBytes.size() < 4) {
            fail("is cut short");
        }
        const auto byte = [&](int i) { return static_cast<unsigned char>(packedBytes[i]); };
        const qsizetype length =
            (qsizetype{byte(0)} << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
        if (length > kMaxUnpackedBytes) {
            fail("is larger than a chunk");
        }
        bytes_ = qUncompress(packedBytes);
        if (bytes_.size() != length) {
            fail("does not unpack");
        }
    }
    bool atEnd() const { return at_ >= bytes_.size(); }
    std::uint64_t unsignedValue() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (atEnd()) {
                fail("ends inside a number");
            }
            const auto byte = static_cast<unsigned char>(bytes_[at_++]);
            value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        fail("holds a number too long");
    }
    std::int64_t signedValue() {
        const std::uint64_t value = unsignedValue();
        return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
    }
    // The next difference added to `base`, which must then lie in [low, high], else the section
    // does not read (a sum past 64 bits included).
    std::int64_t next(std::int64_t base, std::int64_t low, std::int64_t high, const char* of) {
        std::int64_t value = 0;
        if (__builtin_add_overflow(base, signedValue(), &value) || value < low || value > high) {
            fail(std::string("holds ") + of + " out of range");
        }
        return value;
    }
    [[noreturn]] void fail(const std::string& why) const {
        throw JsonFormatError(std::string("market: ") + what_ + " " + why);
    }

  private:
    const char* what_;
    QByteArray bytes_;
    qsizetype at_ = 0;
};

std::string packBars(const api::PbBar* bars, std::size_t count) {
    Packer packer;
    std::int64_t minute = 0;
    std::int64_t close = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const api::PbBar& bar = bars[i];
        const std::int64_t barMinute = floorTo(bar.timeMs, kMinuteMs) / kMinuteMs;
        packer.signedValue(barMinute - minute);
        packer.signedValue(bar.open - close);
        packer.signedValue(bar.close - bar.open);
        packer.unsignedValue(static_cast<std::uint64_t>(bar.high - std::max(bar.open, bar.close)));
        packer.unsignedValue(static_cast<std::uint64_t>(std::min(bar.open, bar.close) - bar.low));
        packer.unsignedValue(static_cast<std::uint64_t>(bar.volume));
        minute = barMinute;
        close = bar.close;
    }
    return packer.text();
}

// Appends the chunk's bars to `bars`, which must stay in time order.
void unpackBars(const core::Json& packed, std::vector<api::PbBar>& bars) {
    Unpacker in(packed, "bars");
    std::int64_t minute = 0;
    std::int64_t close = 0;
    while (!in.atEnd()) {
        minute = in.next(minute, 0, kLastKeptMinute, "a time");
        api::PbBar bar;
        bar.timeMs = minute * kMinuteMs;
        bar.open = in.next(close, 1, kMaxKeptTicks, "a price");
        bar.close = in.next(bar.open, 1, kMaxKeptTicks, "a price");
        const auto wick = [&] {
            const std::uint64_t value = in.unsignedValue();
            if (value > static_cast<std::uint64_t>(kMaxKeptTicks)) {
                in.fail("holds a wick out of range");
            }
            return static_cast<std::int64_t>(value);
        };
        bar.high = std::max(bar.open, bar.close) + wick();
        bar.low = std::min(bar.open, bar.close) - wick();
        if (bar.high > kMaxKeptTicks || bar.low < 1) {
            in.fail("holds a wick out of range");
        }
        const std::uint64_t volume = in.unsignedValue();
        if (volume > static_cast<std::uint64_t>(kMaxKeptVolume)) {
            in.fail("holds a volume out of range");
        }
        bar.volume = static_cast<std::int64_t>(volume);
        if (!bars.empty() && bar.timeMs <= bars.back().timeMs) {
            in.fail("are not in time order");
        }
        bars.push_back(bar);
        close = bar.close;
    }
}

std::string packPrints(const std::deque<api::PbPrint>& prints, std::size_t newest) {
    Packer packer;
    std::int64_t time = 0;
    std::int64_t price = 0;
    const std::size_t skip = prints.size() > newest ? prints.size() - newest : 0;
    for (auto it = prints.begin() + static_cast<std::ptrdiff_t>(skip); it != prints.end(); ++it) {
        packer.signedValue(it->timeMs - time);
        packer.signedValue(it->price - price);
        packer.unsignedValue((static_cast<std::uint64_t>(it->qty) << 1) | (it->buy ? 1U : 0U));
        time = it->timeMs;
        price = it->price;
    }
    return packer.text();
}

std::deque<api::PbPrint> unpackPrints(const core::Json& packed, std::int64_t untilMs) {
    Unpacker in(packed, "prints");
    std::deque<api::PbPrint> prints;
    std::int64_t time = 0;
    std::int64_t price = 0;
    while (!in.atEnd()) {
        time = in.next(time, prints.empty() ? 0 : prints.back().timeMs, untilMs, "a time");
        price = in.next(price, 1, kMaxKeptTicks, "a price");
        const std::uint64_t sizeAndSide = in.unsignedValue();
        if ((sizeAndSide >> 1) < 1 ||
            (sizeAndSide >> 1) > static_cast<std::uint64_t>(kMaxPrintContracts)) {
            in.fail("holds a size out of range");
        }
        const auto qty = static_cast<std::int64_t>(sizeAndSide >> 1);
        prints.push_back(api::PbPrint{
            .timeMs = time, .price = price, .qty = qty, .buy = (sizeAndSide & 1) != 0});
    }
    return prints;
}

core::Json barJson(const api::PbBar& bar) {
    return core::Json::array({bar.timeMs, bar.open, bar.high, bar.low, bar.close, bar.volume});
}

std::int64_t ticksIn(const core::Json& object, std::string_view key) {
    const std::int64_t value = core::readInt(object, key);
    if (value < 1 || value > kMaxKeptTicks) {
        throw JsonFormatError("market: " + std::string(key) + " is not a price in ticks");
    }
    return value;
}

api::PbBar barOf(const core::Json& row, std::int64_t afterMs, std::int64_t untilMs) {
    if (!row.is_array() || row.size() != 6) {
        throw JsonFormatError("market: a bar is [time, open, high, low, close, volume]");
    }
    const auto at = [&](std::size_t i, std::int64_t low, std::int64_t high) {
        const std::int64_t value = core::asInt(row[i], "a bar's figure");
        if (value < low || value > high) {
            throw JsonFormatError("market: a bar's figure out of range");
        }
        return value;
    };
    api::PbBar bar{.timeMs = at(0, afterMs + 1, untilMs),
                   .open = at(1, 1, kMaxKeptTicks),
                   .high = at(2, 1, kMaxKeptTicks),
                   .low = at(3, 1, kMaxKeptTicks),
                   .close = at(4, 1, kMaxKeptTicks),
                   .volume = at(5, 0, kMaxKeptVolume)};
    if (bar.low > std::min(bar.open, bar.close) || bar.high < std::max(bar.open, bar.close) ||
        bar.timeMs % kMinuteMs != 0) {
        throw JsonFormatError("market: the bar in progress does not hold together");
    }
    return bar;
}

}  // namespace

// One contract as the state file has it, read whole before anything changes.
struct FloorMarket::Restored {
    std::vector<api::PbBar> bars;
    std::vector<std::string> packedChunks;  // the whole chunks as read, for the next save
    std::optional<api::PbBar> bar;
    std::deque<api::PbPrint> prints;
    double mid = 0;
    std::int64_t last = 0, bid = 0, ask = 0;
    std::int64_t dayStartMs = 0;
    std::int64_t dayOpen = 0;
    api::PbDayStats stats;
    std::int64_t turnoverTicks = 0;
};

core::Json FloorMarket::saveContract(const Contract& c) {
    const std::size_t whole = c.bars.size() / kChunkBars;
    while (c.packedChunks.size() < whole) {
        c.packedChunks.push_back(packBars(&c.bars[c.packedChunks.size() * kChunkBars], kChunkBars));
    }
    core::Json bars = core::Json::array();
    for (const std::string& chunk : c.packedChunks) {
        bars.push_back(chunk);
    }
    if (c.bars.size() > whole * kChunkBars) {
        bars.push_back(packBars(&c.bars[whole * kChunkBars], c.bars.size() - whole * kChunkBars));
    }
    return core::Json{
        {"mid", c.mid},
        {"last", c.last},
        {"bid", c.bid},
        {"ask", c.ask},
        {"day",
         {{"startMs", c.dayStartMs},
          {"open", c.dayOpen},
          {"high", c.stats.high},
          {"low", c.stats.low},
          {"volume", c.stats.volume},
          {"turnover", c.turnoverTicks}}},
        {"bar", c.bar ? barJson(*c.bar) : core::Json(nullptr)},
        {"bars", std::move(bars)},
        {"prints", packPrints(c.prints, kSnapshotPrints)},
    };
}

core::Json FloorMarket::save() const {
    core::Json contracts = core::Json::object();
    for (const Contract& c : contracts_) {
        contracts[text(c.terms->wire.symbol)] = saveContract(c);
    }
    // This start counts, up to the bound a restore takes: a state at the bound still reads.
    const auto starts = std::min(earlierStarts_ + 1, static_cast<std::uint64_t>(kMaxStarts));
    return core::Json{
        {"starts", starts}, {"steppedToMs", steppedToMs_}, {"contracts", std::move(contracts)}};
}

namespace {

void readDay(const core::Json& day, std::int64_t untilMs, std::int64_t& startMs, std::int64_t& open,
             api::PbDayStats& stats, std::int64_t& turnover) {
    startMs = core::readInt(day, "startMs");
    if (startMs % kDayMs != 0 || startMs < 0 || startMs > untilMs) {
        throw JsonFormatError("market: the day's start is not a UTC day's");
    }
    open = ticksIn(day, "open");
    stats.high = ticksIn(day, "high");
    stats.low = ticksIn(day, "low");
    stats.volume = core::readInt(day, "volume");
    turnover = core::readInt(day, "turnover");
    if (stats.volume < 0 || stats.volume > kMaxDayContracts) {
        throw JsonFormatError("market: the day's volume is out of range");
    }
    // Every print of the day was at most the day's high.
    if (stats.low > stats.high || turnover < 0 || turnover > stats.volume * stats.high) {
        throw JsonFormatError("market: the day's figures do not hold together");
    }
}

}  // namespace

void FloorMarket::restore(const core::Json& state) {
    const std::int64_t starts = core::readInt(state, "starts");
    const std::int64_t steppedTo = core::readInt(state, "steppedToMs");
    if (starts < 1 || starts > kMaxStarts || steppedTo < 0) {
        throw JsonFormatError("market: starts or steppedToMs out of range");
    }
    std::map<QString, Restored> read;
    for (const auto& [symbol, entry] : core::readObject(state, "contracts").items()) {
        Restored r;
        bool whole = true;
        for (const core::Json& chunk : core::readArray(entry, "bars")) {
            const std::size_t before = r.bars.size();
            unpackBars(chunk, r.bars);
            // Chunks this market wrote: each but the last holds a whole chunk's bars.
            whole = whole && r.bars.size() - before == kChunkBars;
            if (whole) {
                r.packedChunks.push_back(chunk.get<std::string>());
            }
        }
        if (!r.bars.empty() && r.bars.back().timeMs > steppedTo) {
            throw JsonFormatError("market: a bar after the market's last step");
        }
        if (!entry.contains("bar") || !entry.contains("prints")) {
            throw JsonFormatError("market: a contract without its bar or prints");
        }
        if (const core::Json& bar = entry.at("bar"); !bar.is_null()) {
            r.bar = barOf(bar, r.bars.empty() ? -1 : r.bars.back().timeMs, steppedTo);
        }
        r.prints = unpackPrints(entry.at("prints"), steppedTo);
        r.mid = core::readDouble(entry, "mid");
        if (!std::isfinite(r.mid) || r.mid < 1 || r.mid > static_cast<double>(kMaxKeptTicks)) {
            throw JsonFormatError("market: a mid that is not a price");
        }
        r.last = ticksIn(entry, "last");
        r.bid = ticksIn(entry, "bid");
        r.ask = ticksIn(entry, "ask");
        if (r.ask <= r.bid) {
            throw JsonFormatError("market: an ask at or below the bid");
        }
        readDay(core::readObject(entry, "day"), steppedTo, r.dayStartMs, r.dayOpen, r.stats,
                r.turnoverTicks);
        read.emplace(QString::fromStdString(symbol), std::move(r));
    }
    // Nothing changed so far. A clock set back before the market's last step cannot go on from
    // it (its bars would come before the kept ones): the market of this start stays fresh.
    earlierStarts_ = static_cast<std::uint64_t>(starts);
    const bool goesOn = steppedTo <= startMs_;
    for (Contract& c : contracts_) {
        seedWalk(c);
        const auto found = read.find(c.terms->wire.symbol);
        if (goesOn && found != read.end()) {
            apply(found->second, c);
        }
    }
    if (!goesOn) {
        std::fprintf(stderr,
                     "plovermint-floor: the state file's market is of a later time than the "
                     "clock's; the market starts afresh\n");
    }
}

void FloorMarket::apply(const Restored& r, Contract& c) {
    c.bars = r.bars;
    c.packedChunks = r.packedChunks;
    c.bar = r.bar;
    c.prints = r.prints;
    c.mid = r.mid;
    c.last = r.last;
    c.bid = r.bid;
    c.ask = r.ask;
    c.dayStartMs = r.dayStartMs;
    c.dayOpen = r.dayOpen;
    c.stats = r.stats;
    c.turnoverTicks = r.turnoverTicks;
    // The book is the floor's own: made again around the kept touch.
    c.bids.clear();
    c.asks.clear();
    ContractStep ignored;
    rebuildBook(c, ignored);
    c.lastQuote = quoteOf(c);
}

}  // namespace pm::floor
