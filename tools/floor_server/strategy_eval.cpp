/*
 * Turns a contract's minute bars into columns per timeframe and evaluates checked strategy
 * expressions over them, one value per bar. StrategyBars builds the columns of a contract and
 * timeframe when they are first read and keeps them. StrategyEvaluator reads a line through last:
 * eval looks for a kept column, evalUncached computes a missing one by calling eval on its
 * operands, and atCursor picks the value at the newest visible bar. Whole columns are computed, so
 * moving the cursor changes only which element is read. Columns go into the bars, shared by
 * evaluators, unless the evaluator holds a position; then it caches its own.
 */
#include "floor_server/strategy_eval.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

#include "floor_server/floor_shared.h"
#include "market/studies/ta.h"

namespace pm::floor {

namespace sl = strategy_language;

namespace {

// Times and spans here are in milliseconds since the epoch, so a minute is the smallest step bars
// are built from.
constexpr std::int64_t kMinute = 60'000;

// A 5-minute timeframe gives 300'000. The minutes are widened to 64 bits before the product.
std::int64_t tfMs(sl::StrategyTimeframe tf) {
    return static_cast<std::int64_t>(sl::timeframeMinutes(tf)) * kMinute;
}

bool isNa(double x) {
    return std::isnan(x);
}

// Gives 1, 0 or na, the form every condition column has. The na test must come first: in IEEE
// arithmetic NaN != x is true, so notEqual would otherwise report 1 for a missing value.
double compare(sl::BinaryOp op, double a, double b) {
    if (isNa(a) || isNa(b)) {
        return kNa;
    }
    switch (op) {
        case sl::BinaryOp::less:
            return a < b ? 1 : 0;
        case sl::BinaryOp::lessOrEqual:
            return a <= b ? 1 : 0;
        case sl::BinaryOp::greater:
            return a > b ? 1 : 0;
        case sl::BinaryOp::greaterOrEqual:
            return a >= b ? 1 : 0;
        case sl::BinaryOp::equal:
            return a == b ? 1 : 0;
        case sl::BinaryOp::notEqual:
            return a != b ? 1 : 0;
        default:
            return kNa;
    }
}

// Works on one pair of elements; operators not listed here fall through to compare. Add, subtract
// and multiply need no na test because NaN carries through the arithmetic.
double binary(sl::BinaryOp op, double a, double b) {
    switch (op) {
        case sl::BinaryOp::add:
            return a + b;
        case sl::BinaryOp::subtract:
            return a - b;
        case sl::BinaryOp::multiply:
            return a * b;
        case sl::BinaryOp::divide:
            // A zero divisor gives na instead of an infinity, which later comparisons would take
            // for a real number.
            return b == 0 || isNa(b) ? kNa : a / b;
        case sl::BinaryOp::and_:
            // Three-valued: false wins over na, na over true.
            if (a == 0 || b == 0)
                return 0;
            // Reached when neither side is 0. NaN == 0 is false, so 1 and na arrives here and
            // gives na, while 0 and na has already returned 0.
            return isNa(a) || isNa(b) ? kNa : 1;
        case sl::BinaryOp::or_:
            if (a == 1 || b == 1)
                return 1;
            // The mirror of and: true wins over na, and na over false, so na or 1 is 1 and na or 0
            // is na.
            return isNa(a) || isNa(b) ? kNa : 0;
        default:
            return compare(op, a, b);
    }
}

// Reads the field from the bar's opening time in UTC, which matches bars aligned to the epoch and
// does not depend on the machine's time zone.
double timeField(sl::TimeField f, double openMs) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(openMs), Qt::UTC);
    switch (f) {
        case sl::TimeField::dayofweek:
            // Qt numbers Monday 1 to Sunday 7. The remainder turns Sunday into 0, so Sunday
            // becomes 1, Monday 2 and Saturday 7.
            return t.date().dayOfWeek() % 7 + 1;  // 1 Sunday
        case sl::TimeField::hour:
            return t.time().hour();
        case sl::TimeField::minute:
            return t.time().minute();
    }
    return kNa;
}

// One bar at the end of the columns.
void appendBar(BarColumnsOf& out, std::int64_t start, double open, double high, double low,
               double close, double volume) {
    // The six columns must grow together: the code indexes them in parallel, and size() looks at
    // close alone.
    out.time.push_back(static_cast<double>(start));
    out.open.push_back(open);
    out.high.push_back(high);
    out.low.push_back(low);
    out.close.push_back(close);
    out.volume.push_back(volume);
}

}  // namespace

BarColumnsOf aggregateBars(const MinuteSeries& minutes, sl::StrategyTimeframe tf,
                           std::int64_t untilMs, std::int64_t sinceMs) {
    const std::int64_t span = tfMs(tf);
    BarColumnsOf out;
    // Only a capacity estimate: 1000 minutes on a 5-minute timeframe reserve 201 places. The
    // division needs a span of at least one minute.
    const std::size_t reserve = minutes.size() / static_cast<std::size_t>(span / kMinute) + 1;
    for (auto* column : {&out.time, &out.open, &out.high, &out.low, &out.close, &out.volume}) {
        column->reserve(reserve);
    }
    // The minutes come in order: a bar's span is worked out once, at its first minute, and the
    // bar is built in locals and written out when the next one begins.
    std::int64_t start = 0, end = std::numeric_limits<std::int64_t>::min();
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
    bool building = false;
    const auto finish = [&] {
        // Nothing is written before the first bar has begun, or after the loop stopped at a bar
        // that had not closed.
        if (building) {
            appendBar(out, start, open, high, low, close, volume);
        }
    };
    minutes.each([&](const MinuteBar& m) {
        // Skipped minutes leave no trace, so a bar that straddles sinceMs is built only from its
        // later minutes.
        if (m.timeMs < sinceMs) {
            return true;
        }
        if (m.timeMs < end && m.timeMs >= start) {
            high = std::max(high, m.high);
            low = std::min(low, m.low);
            close = m.close;
            volume += m.volume;
            return true;
        }
        finish();
        // The span comes from the clock and not from the first minute seen: on 5 minutes, a first
        // minute at 420'000 gives a bar from 300'000 to 600'000. A span without minutes gets no
        // bar, so neighbouring elements can be further apart than one timeframe.
        start = floorTo(m.timeMs, span);
        end = start + span;
        // A bar closing exactly at untilMs counts as closed. The flag must be cleared before
        // leaving, or the finish after the loop would write the previous bar's values again under
        // the new start.
        building = end <= untilMs;
        if (!building) {
            return false;  // the bar in progress and everything after it
        }
        open = m.open;
        high = m.high;
        low = m.low;
        close = m.close;
        volume = m.volume;
        return true;
    });
    // The last bar has no successor to trigger its writing, so it is written here if it had
    // closed.
    finish();
    return out;
}

// Returns a fresh column as long as the bars. The averages are taken per bar: high 12, low 9 and
// close 9 give an hlc3 of 10.
std::vector<double> barField(const BarColumnsOf& b, sl::BarField f) {
    const std::size_t n = b.size();
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        switch (f) {
            case sl::BarField::open:
                out[i] = b.open[i];
                break;
            case sl::BarField::high:
                out[i] = b.high[i];
                break;
            case sl::BarField::low:
                out[i] = b.low[i];
                break;
            case sl::BarField::close:
                out[i] = b.close[i];
                break;
            case sl::BarField::volume:
                out[i] = b.volume[i];
                break;
            case sl::BarField::hl2:
                out[i] = (b.high[i] + b.low[i]) / 2;
                break;
            case sl::BarField::hlc3:
                out[i] = (b.high[i] + b.low[i] + b.close[i]) / 3;
                break;
            case sl::BarField::ohlc4:
                out[i] = (b.open[i] + b.high[i] + b.low[i] + b.close[i]) / 4;
                break;
        }
    }
    return out;
}

namespace {

// Keys and values are both taken in the map's order, which is what makes a contract's place in
// index_ match its place in series_, built_ and shared_.
std::vector<QString> keysOf(const std::map<QString, MinuteSeries>& minutes) {
    std::vector<QString> keys;
    keys.reserve(minutes.size());
    for (const auto& [symbol, series] : minutes) {
        keys.push_back(symbol);
    }
    return keys;
}

std::vector<MinuteSeries> valuesOf(const std::map<QString, MinuteSeries>& minutes) {
    std::vector<MinuteSeries> values;
    values.reserve(minutes.size());
    for (const auto& [symbol, series] : minutes) {
        values.push_back(series);
    }
    return values;
}

}  // namespace

StrategyBars::StrategyBars(std::map<QString, MinuteSeries> minutes, std::int64_t untilMs,
                           Resolver resolve, std::int64_t sinceMs)
    : minutes_(std::move(minutes)),
      index_(keysOf(minutes_)),
      series_(valuesOf(minutes_)),
      untilMs_(untilMs),
      sinceMs_(sinceMs),
      cursorMs_(untilMs),
      resolve_(std::move(resolve)),
      built_(series_.size()),
      shared_(series_.size() + 1) {}

// Expressions are matched by address, not by content, so they must stay where they are while these
// bars are in use. Two equal expressions at different addresses have separate columns.
const std::vector<double>* StrategyBars::sharedColumn(const ColumnKey& key) const {
    if (key.symbol >= shared_.size()) {
        return nullptr;
    }
    // From the newest: a line's own column is kept after those of its parts, and lines are
    // what is read every minute.
    const std::vector<SharedColumn>& list = shared_[key.symbol];
    // Newest first relies on eval keeping the operands' columns before that of the expression
    // using them.
    for (auto c = list.rbegin(); c != list.rend(); ++c) {
        if (c->expr == key.expr && c->timeframe == key.timeframe) {
            return c->values.get();
        }
    }
    return nullptr;
}

const std::vector<double>& StrategyBars::keepColumn(const ColumnKey& key,
                                                    std::vector<double> values) const {
    auto kept = std::make_unique<const std::vector<double>>(std::move(values));
    // The reference is to the vector itself, not to the pointer holding it, so it stays good when
    // the pointer is moved into the list and when the list reallocates.
    const std::vector<double>& out = *kept;
    std::vector<SharedColumn>& list = shared_.at(key.symbol);
    const auto same = std::find_if(list.begin(), list.end(), [&](const SharedColumn& c) {
        return c.expr == key.expr && c.timeframe == key.timeframe;
    });
    if (same != list.end()) {
        // Replacing destroys the earlier column and any reference to it. The eval path does not
        // come here, since it looks the key up first.
        same->values = std::move(kept);
    } else {
        list.push_back(
            SharedColumn{.expr = key.expr, .timeframe = key.timeframe, .values = std::move(kept)});
    }
    return out;
}

// The result starts with no built or shared columns of its own: values as of a moment can differ
// from those of the closed bars. It keeps a pointer to this object, which therefore must not be
// moved or destroyed first.
StrategyBars StrategyBars::asOf(std::int64_t momentMs) const {
    StrategyBars moment(minutes_, momentMs, resolve_, sinceMs_);
    moment.source_ = this;
    return moment;
}

BarColumnsOf StrategyBars::momentBars(std::size_t symbol, sl::StrategyTimeframe tf) const {
    // Not null here: bars has checked the place, and the source holds the same contracts in the
    // same places.
    const BarColumnsOf* closed = source_->bars(symbol, tf);
    const std::int64_t span = tfMs(tf);
    // With the moment at minute 12 on a 5-minute timeframe, start is minute 10: closed bars opened
    // before it are copied, and minutes 10 and 11 form the bar in progress.
    const std::int64_t start = floorTo(untilMs_, span);
    BarColumnsOf out;
    // The source may have been built well past the moment. Cutting at start drops those later bars
    // and also the finished form of the bar in progress.
    const auto n = static_cast<std::size_t>(
        std::lower_bound(closed->time.begin(), closed->time.end(), static_cast<double>(start)) -
        closed->time.begin());
    const auto prefix = [n](const std::vector<double>& column) {
        return std::vector<double>(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(n));
    };
    out.time = prefix(closed->time);
    out.open = prefix(closed->open);
    out.high = prefix(closed->high);
    out.low = prefix(closed->low);
    out.close = prefix(closed->close);
    out.volume = prefix(closed->volume);
    bool any = false;
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
    series_[symbol].eachOpenedIn(std::max(start, sinceMs_), untilMs_, [&](const MinuteBar& m) {
        if (!any) {
            open = m.open;
            high = m.high;
            low = m.low;
            any = true;
        }
        high = std::max(high, m.high);
        low = std::min(low, m.low);
        close = m.close;
        volume += m.volume;
    });
    // On a timeframe boundary start equals the moment, no minute qualifies, and the newest bar is
    // the last closed one. The same holds when the contract had no minutes in the span yet.
    if (any) {
        appendBar(out, start, open, high, low, close, volume);
    }
    return out;
}

// Counts from the front, so the newest visible bar is at the result minus one and 0 means none.
// The last answer is remembered in the bars themselves, per contract and timeframe.
std::size_t StrategyBars::visible(const BarColumnsOf& b, sl::StrategyTimeframe tf) const {
    if (asOfMoment()) {
        // Bars as of a moment are already cut to it, and subtracting a whole span would hide the
        // bar in progress.
        return b.size();
    }
    if (b.seenCursorMs == cursorMs_) {
        return b.seenVisible;
    }
    // The latest opening time of a bar that has closed by the cursor. With the cursor at 600'000
    // on 5 minutes it is 300'000: the bar opened then counts, the one opened at 600'000 does not.
    const auto last = static_cast<double>(cursorMs_ - tfMs(tf));
    std::size_t n = 0;
    if (b.seenCursorMs < cursorMs_ && (b.seenVisible == 0 || b.time[b.seenVisible - 1] <= last)) {
        // The cursor moved on: from where it was, a bar or two at most.
        n = b.seenVisible;
        while (n < b.time.size() && b.time[n] <= last) {
            ++n;
        }
    } else {
        // A cursor that moved back cannot be followed by stepping forward, so the count is found
        // afresh by binary search.
        n = static_cast<std::size_t>(std::upper_bound(b.time.begin(), b.time.end(), last) -
                                     b.time.begin());
    }
    b.seenCursorMs = cursorMs_;
    b.seenVisible = n;
    return n;
}

const BarColumnsOf* StrategyBars::bars(const QString& symbol, sl::StrategyTimeframe tf) const {
    const std::optional<std::size_t> index = index_.find(symbol);
    return index ? bars(*index, tf) : nullptr;
}

// Builds on first read and returns the same object afterwards. The pointer stays valid because
// built_ gets its full size in the constructor and never grows.
const BarColumnsOf* StrategyBars::bars(std::size_t symbol, sl::StrategyTimeframe tf) const {
    if (symbol >= built_.size()) {
        return nullptr;
    }
    std::optional<BarColumnsOf>& built = built_[symbol][static_cast<std::size_t>(tf)];
    if (!built) {
        built = asOfMoment() ? momentBars(symbol, tf)
                             : aggregateBars(series_[symbol], tf, untilMs_, sinceMs_);
    }
    return &*built;
}

// Keeps a reference to the bars, which must outlive the evaluator. A contract the bars don't hold
// is accepted: its columns are empty and last gives none.
StrategyEvaluator::StrategyEvaluator(const StrategyBars& bars, const QString& symbol,
                                     std::optional<PositionView> position)
    : bars_(bars), symbolIndex_(bars.symbolIndex(symbol)), position_(position) {}

const BarColumnsOf* StrategyEvaluator::own(sl::StrategyTimeframe tf) const {
    return symbolIndex_ ? bars_.bars(*symbolIndex_, tf) : nullptr;
}

std::size_t StrategyEvaluator::sizeOf(sl::StrategyTimeframe tf) const {
    const BarColumnsOf* own = this->own(tf);
    return own ? own->size() : 0;
}

std::optional<double> StrategyEvaluator::atCursor(const std::vector<double>& column,
                                                  sl::StrategyTimeframe tf) const {
    const BarColumnsOf* own = this->own(tf);
    if (own == nullptr) {
        return std::nullopt;
    }
    // The smaller of the two counts keeps the read inside a column shorter than the visible bars.
    const std::size_t n = std::min(bars_.visible(*own, tf), column.size());
    if (n == 0 || isNa(column[n - 1])) {
        return std::nullopt;
    }
    return column[n - 1];
}

std::vector<double> StrategyEvaluator::column(const sl::StrategyExpr& expr,
                                              sl::StrategyTimeframe tf) {
    return eval(expr, tf);
}

std::optional<double> StrategyEvaluator::last(const sl::StrategyLine& line) {
    return atCursor(eval(*line.expr, line.timeframe), line.timeframe);
}

// Both 0 and na count as not holding, so a line without enough bars yet does not fire.
bool StrategyEvaluator::holds(const sl::StrategyLine& line) {
    const std::optional<double> value = last(line);
    return value && *value == 1;
}

// The column, kept where it was computed (the maps keep their elements in place, so what is
// returned stays valid while the evaluator and the bars live): without a position the column is
// the same for every evaluator of these bars.
const StrategyEvaluator::Series& StrategyEvaluator::eval(const sl::StrategyExpr& e,
                                                         sl::StrategyTimeframe tf) {
    if (!position_) {
        // Without a contract the key uses the extra last list in shared_, so such columns never
        // mix with a contract's.
        const StrategyBars::ColumnKey shared{&e, symbolIndex_.value_or(bars_.minutes().size()),
                                             static_cast<int>(tf)};
        if (const Series* kept = bars_.sharedColumn(shared)) {
            return *kept;
        }
        return bars_.keepColumn(shared, evalUncached(e, tf));
    }
    const auto key = std::make_pair(&e, static_cast<int>(tf));
    if (const auto it = cache_.find(key); it != cache_.end()) {
        return it->second;
    }
    // The operands may add entries to cache_ during this call. References handed out earlier
    // survive because a std::map does not move its elements.
    Series values = evalUncached(e, tf);
    return cache_.insert_or_assign(key, std::move(values)).first->second;
}

StrategyEvaluator::Series StrategyEvaluator::field(const BarColumnsOf* b, sl::BarField f,
                                                   std::size_t n) const {
    // Without bars the result is still a column of the requested length, filled with na.
    return b ? barField(*b, f) : Series(n, kNa);
}

// Values on the bars of `fromTf`, read at each bar of tf: the value of the last bar of `fromTf`
// that closed by the close of this bar, or by the moment for a bar still in progress then.
StrategyEvaluator::Series StrategyEvaluator::alignedTo(sl::StrategyTimeframe fromTf,
                                                       const Series& values,
                                                       sl::StrategyTimeframe tf) const {
    const BarColumnsOf* own = this->own(tf);
    const BarColumnsOf* from = this->own(fromTf);
    const std::size_t n = own ? own->size() : 0;
    Series out(n, kNa);
    if (from == nullptr || own == nullptr) {
        return out;
    }
    const auto ownSpan = static_cast<double>(tfMs(tf));
    const auto fromSpan = static_cast<double>(tfMs(fromTf));
    std::size_t j = 0;
    std::optional<std::size_t> lastClosed;
    const auto until = static_cast<double>(bars_.untilMs());
    for (std::size_t i = 0; i < n; ++i) {
        // The cap matters for a bar in progress. As of 12:07 an hourly bar would end at 13:00, and
        // the unfinished 5-minute bar from 12:05 would pass as closed; capped at 12:07, the one
        // from 12:00 is read.
        const double end = std::min(own->time[i] + ownSpan, until);
        // Both columns are in time order, so j only moves forward. An hourly bar from 12:00 is
        // first seen by the 5-minute bar from 12:55, which closes with it at 13:00; earlier ones
        // read the hour before.
        while (j < from->size() && from->time[j] + fromSpan <= end) {
            lastClosed = j++;
        }
        if (lastClosed) {
            out[i] = values[*lastClosed];
        }
    }
    return out;
}

StrategyEvaluator::Series StrategyEvaluator::index(const sl::IndexFieldExpr& e,
                                                   sl::StrategyTimeframe tf) {
    const BarColumnsOf* own = this->own(tf);
    const std::size_t n = own ? own->size() : 0;
    Series out(n, kNa);
    if (n == 0) {
        return out;
    }
    // Each member is looked up by bar time and not by position, since members may lack bars that
    // others have.
    std::vector<std::map<std::int64_t, std::pair<double, double>>> members;  // time -> close, vol
    for (const QString& symbol : bars_.symbols(e.universe)) {
        const BarColumnsOf* b = bars_.bars(symbol, tf);
        if (b == nullptr) {
            continue;
        }
        auto& m = members.emplace_back();
        for (std::size_t i = 0; i < b->size(); ++i) {
            m[static_cast<std::int64_t>(b->time[i])] = {b->close[i], b->volume[i]};
        }
    }
    // An equal-weight chained index: 1000 at the first bar, then the mean return of the members
    // that have this bar and the one before.
    double level = 1000;
    for (std::size_t i = 0; i < n; ++i) {
        const auto t = static_cast<std::int64_t>(own->time[i]);
        // Volume is a plain sum over the members having this bar, 0 when none has; it does not
        // chain.
        if (e.field == sl::BarField::volume) {
            double sum = 0;
            for (const auto& m : members) {
                if (const auto it = m.find(t); it != m.end())
                    sum += it->second.second;
            }
            out[i] = sum;
            continue;
        }
        if (i > 0) {
            // The bar before is that of the evaluated contract, so the chain follows its bars, and
            // across a gap the return covers the whole gap.
            const auto prev = static_cast<std::int64_t>(own->time[i - 1]);
            double sum = 0;
            int count = 0;
            for (const auto& m : members) {
                const auto now = m.find(t);
                const auto before = m.find(prev);
                // A member missing either bar is left out of the mean for this step only. The test
                // for a positive earlier close also guards the division.
                if (now != m.end() && before != m.end() && before->second.first > 0) {
                    sum += now->second.first / before->second.first - 1;
                    ++count;
                }
            }
            if (count > 0) {
                // Returns of +2% and -1% average 0.5% and take 1000 to 1005. When no member
                // qualifies the level carries over unchanged.
                level *= 1 + sum / count;
            }
        }
        out[i] = level;
    }
    return out;
}

StrategyEvaluator::Series StrategyEvaluator::position(sl::PositionField f,
                                                      sl::StrategyTimeframe tf) {
    const BarColumnsOf* own = this->own(tf);
    const std::size_t n = own ? own->size() : 0;
    Series out(n, kNa);
    if (!position_ || n == 0) {
        return out;
    }
    const std::int64_t span = tfMs(tf);
    // The entry is floored to its bar: on 5 minutes an entry at 10:07 belongs to the bar from
    // 10:05, which is the first with values. Earlier bars stay na.
    const double entryBar = static_cast<double>(floorTo(position_->entryMs, span));
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < n; ++i) {
        if (own->time[i] < entryBar) {
            continue;
        }
        // Counting starts at the first bar present from the entry on, so barsHeld is 0 there and
        // counts existing bars, not elapsed time.
        if (!first)
            first = i;
        // Makes a falling price a profit for a short: entry 100 and close 95 give -1 * (0.95 - 1)
        // * 100 = 5.
        const double sign = position_->size < 0 ? -1 : 1;
        switch (f) {
            case sl::PositionField::barsHeld:
                out[i] = static_cast<double>(i - *first);
                break;
            case sl::PositionField::profitPercent:
                out[i] = position_->entryPrice > 0
                             ? sign * (own->close[i] / position_->entryPrice - 1) * 100
                             : kNa;
                break;
            case sl::PositionField::entryPrice:
                out[i] = position_->entryPrice;
                break;
            case sl::PositionField::size:
                out[i] = position_->size;
                break;
            case sl::PositionField::adds:
                out[i] = position_->adds;
                break;
        }
    }
    return out;
}

StrategyEvaluator::Series StrategyEvaluator::evalUncached(const sl::StrategyExpr& e,
                                                          sl::StrategyTimeframe tf) {
    // Each operand evaluated on tf is expected to have this length, which lets the cases below
    // index their columns in parallel.
    const std::size_t n = sizeOf(tf);
    switch (e.kind) {
        case sl::StrategyExprKind::constant:
            return Series(n, sl::as<sl::ConstExpr>(e).value);
        case sl::StrategyExprKind::bar:
            return field(own(tf), sl::as<sl::BarExpr>(e).field, n);
        case sl::StrategyExprKind::symbolField: {
            const auto& s = sl::as<sl::SymbolFieldExpr>(e);
            const BarColumnsOf* other = bars_.bars(s.symbol, tf);
            const BarColumnsOf* own = this->own(tf);
            Series out(n, kNa);
            if (other == nullptr || own == nullptr)
                return out;
            const Series values = barField(*other, s.field);
            // By bar time: both columns are in time order.
            std::size_t j = 0;
            for (std::size_t i = 0; i < n; ++i) {
                // Stops at the first bar not older than ours. Only an equal time is a match, so a
                // bar the other contract lacks stays na and is not filled from its previous one.
                while (j < other->size() && other->time[j] < own->time[i])
                    ++j;
                if (j < other->size() && other->time[j] == own->time[i])
                    out[i] = values[j];
            }
            return out;
        }
        case sl::StrategyExprKind::indexField:
            return index(sl::as<sl::IndexFieldExpr>(e), tf);
        case sl::StrategyExprKind::time: {
            const BarColumnsOf* own = this->own(tf);
            Series out(n, kNa);
            // Without bars n is 0, so own is not dereferenced.
            for (std::size_t i = 0; i < n; ++i) {
                out[i] = timeField(sl::as<sl::TimeExpr>(e).field, own->time[i]);
            }
            return out;
        }
        case sl::StrategyExprKind::history: {
            const auto& h = sl::as<sl::HistoryOpExpr>(e);
            // The offset counts bars of the timeframe in hand, so inside a timeframe expression it
            // counts bars of that timeframe.
            const Series& inner = eval(*h.expr, tf);
            return market::ta::shift(inner, h.bars);
        }
        case sl::StrategyExprKind::timeframe: {
            const auto& t = sl::as<sl::TimeframeExpr>(e);
            // The inner expression is computed wholly on its own timeframe and only its result is
            // carried over to tf.
            const Series& inner = eval(*t.expr, t.timeframe);
            return alignedTo(t.timeframe, inner, tf);
        }
        case sl::StrategyExprKind::conditional: {
            const auto& c = sl::as<sl::ConditionalExpr>(e);
            const Series& cond = eval(*c.condition, tf);
            // Both branches are computed for the whole column, whatever the condition says; the
            // choice is made per bar.
            const Series& a = eval(*c.then, tf);
            const Series& b = eval(*c.otherwise, tf);
            Series out(n, kNa);
            for (std::size_t i = 0; i < n; ++i) {
                // An na condition gives na and does not fall to the otherwise branch.
                if (!isNa(cond[i]))
                    out[i] = cond[i] == 1 ? a[i] : b[i];
            }
            return out;
        }
        case sl::StrategyExprKind::binary: {
            const auto& b = sl::as<sl::BinaryOpExpr>(e);
            const Series& l = eval(*b.left, tf);
            const Series& r = eval(*b.right, tf);
            Series out(n);
            for (std::size_t i = 0; i < n; ++i)
                out[i] = binary(b.op, l[i], r[i]);
            return out;
        }
        case sl::StrategyExprKind::unary: {
            const auto& u = sl::as<sl::UnaryOpExpr>(e);
            // A copy, because the operand's column is cached and may be read by other expressions.
            Series out = eval(*u.operand, tf);
            // The checked type tells the two unary operators apart: a condition is inverted, 1 to
            // 0 and 0 to 1, and a number changes sign.
            const bool negation = u.type == sl::StrategyType::condition;
            for (double& x : out) {
                if (!isNa(x))
                    x = negation ? (x == 1 ? 0 : 1) : -x;
            }
            return out;
        }
        case sl::StrategyExprKind::position:
            return position(sl::as<sl::PositionExpr>(e).field, tf);
        case sl::StrategyExprKind::call:
            return call(sl::as<sl::CallOpExpr>(e), tf);
    }
    return Series(n, kNa);
}

StrategyEvaluator::Series StrategyEvaluator::call(const sl::CallOpExpr& e,
                                                  sl::StrategyTimeframe tf) {
    std::vector<Series> args;
    args.reserve(e.args.size());
    for (const sl::StrategyExprPtr& a : e.args) {
        // Arguments are copied out of the cache into one list, the form callBuiltin takes.
        // Constants arrive as full columns too.
        args.push_back(eval(*a, tf));
    }
    // Stands in for the bars of a contract that has none, so callBuiltin can take a reference in
    // either case.
    static const BarColumnsOf kNone;
    const BarColumnsOf* own = this->own(tf);
    Series out = callBuiltin(e, args, own ? *own : kNone);
    // Brings the result to one value per bar whatever length came back, with na added at the end
    // if it is short, as the other cases rely on equal lengths.
    out.resize(sizeOf(tf), kNa);
    return out;
}

}  // namespace pm::floor
