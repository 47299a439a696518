/*
 * Turns the desk's state into the finished strings, tones and figure rows that the quote card
 * shows, without touching a widget. QuoteInput::of copies what the desk and its feed hold, and
 * presentQuote formats that copy through the small helpers defined before it. An absent figure
 * becomes a dash instead of a zero, and a colour is judged on the figure as displayed, so text and
 * colour agree. The address check and the sparkline points stand apart from that path and depend
 * only on their arguments.
 */
#include "app/terminal/ui/quote_presenter.h"

#include <algorithm>
#include <cmath>

#include "api/server_address.h"
#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"

namespace pm::app::terminal {
namespace {

const QString kMissing = QStringLiteral("—");

QString priceOr(std::optional<double> value, int decimals, const i18n::Fmt& fmt) {
    return value ? fmt.number(*value, decimals) : kMissing;
}

}  // namespace

// The sign is taken after rounding to the shown decimals: with 2 decimals, 0.004 shows as 0.00 and
// is soft, not up. An absent change shares that branch through sign 0.
ChangeTone toneOf(std::optional<double> change, int decimals) {
    const int sign = change ? i18n::Fmt::shownSign(*change, decimals) : 0;
    if (sign == 0) {
        return ChangeTone::soft;
    }
    return sign > 0 ? ChangeTone::up : ChangeTone::down;
}

QColor strongColour(const TerminalTheme& theme) {
    return argb(theme.chart->textStrong.value_or(theme.chart->text));
}

QColor softColour(const TerminalTheme& theme) {
    return argb(theme.chart->textSoft.value_or(theme.chart->text));
}

QColor toneColour(ChangeTone tone, const TerminalTheme& theme) {
    switch (tone) {
        case ChangeTone::up:
            return argb(theme.chart->up);
        case ChangeTone::down:
            return argb(theme.chart->down);
        case ChangeTone::soft:
            break;
    }
    return softColour(theme);
}

QString quoteChangeText(std::optional<double> change, std::optional<double> percent, int decimals,
                        const i18n::Fmt& fmt, const i18n::Translations& texts) {
    // One missing part blanks the whole text. A day open of 0 gives a change but no percent, so
    // the result is the dash, not a lone change.
    if (!change || !percent) {
        return kMissing;
    }
    constexpr int kPercentDecimals = 2;
    return texts.quote.change(
        {.change = fmt.signed_(*change, decimals),
         .pct = fmt.percent(*percent, {.decimals = kPercentDecimals, .signed_ = true})});
}

QString touchSpreadText(std::optional<double> bid, std::optional<double> ask, int decimals,
                        const i18n::Fmt& fmt, const i18n::Translations& texts) {
    if (!bid || !ask) {
        return kMissing;
    }
    // Bid 49.9 and ask 50.1 give a mid of 50 and 0.2 / 50 * 10000 = 40.0 bps. Testing the mid
    // first keeps the division away from zero.
    const double mid = (*bid + *ask) / 2;
    const double bps = mid > 0 ? (*ask - *bid) / mid * 10000 : 0.0;
    return texts.quote.spread(
        {.bps = fmt.number(bps, 1), .price = fmt.number(*ask - *bid, decimals)});
}

double dayRangePosition(double last, double low, double high) {
    const double span = high - low;
    // Written as a negated comparison so that a NaN span also lands here; `span <= 0` would let it
    // through to the division.
    if (!(span > 0)) {
        return 0.5;
    }
    // With a range of 90 to 110, a last of 95 gives 0.25. A last of 112 would give 1.1, and the
    // clamp holds it at 1, because the last price and the range arrive as separate values.
    return std::clamp((last - low) / span, 0.0, 1.0);
}

RivalFigure rivalFigure(const WatchQuote* quote, const i18n::Fmt& fmt) {
    if (quote == nullptr) {
        return {kMissing, ChangeTone::soft};
    }
    // An open of 80 and a last of 82 give 2.5. An open of 0 counts as no change, so the chip shows
    // a zero percent there and keeps the dash for a missing quote.
    const double pct =
        quote->dayOpen != 0 ? (quote->last - quote->dayOpen) / quote->dayOpen * 100 : 0.0;
    // The decimals given to toneOf must match those of the text, or a chip could show zero in the
    // up or down colour.
    return {fmt.percent(pct, {.decimals = 1, .signed_ = true}), toneOf(pct, 1)};
}

std::optional<QUrl> openableCreditUrl(const std::optional<QString>& address,
                                      bool allowLoopbackHttp) {
    if (!address || address->trimmed().isEmpty()) {
        return std::nullopt;
    }
    // StrictMode makes QUrl reject a malformed address instead of repairing it into something the
    // listing did not contain.
    const QUrl url(address->trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    // The schemes form an allow list: whatever matches neither test below ends at the final
    // nullopt.
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https") {
        return url;
    }
    if (allowLoopbackHttp && scheme == u"http" && api::isLoopbackHost(url.host())) {
        return url;
    }
    return std::nullopt;
}

QuoteInput QuoteInput::of(const SymbolDesk& desk) {
    QuoteInput input{.contract = desk.contract(),
                     .last = desk.last(),
                     .bid = desk.bid(),
                     .ask = desk.ask(),
                     .dayStats = desk.dayStats(),
                     .quote = std::nullopt};
    if (input.contract) {
        const auto& quotes = desk.feed().quotes();
        const auto found = quotes.constFind(input.contract->symbol);
        // A contract that the feed does not quote leaves `quote` empty, which later turns the
        // change into a dash while the last price still shows.
        if (found != quotes.constEnd()) {
            input.quote = *found;
        }
    }
    return input;
}

QuotePresentation presentQuote(const QuoteInput& input, const i18n::Fmt& fmt,
                               const i18n::Translations& texts) {
    QuotePresentation out;
    // The negated test also stops a NaN price. The default-built result already has `waiting` set,
    // so it can be returned as it is.
    if (!input.contract || !(input.last > 0)) {
        return out;
    }
    const market::SymbolInfo& contract = *input.contract;
    const int d = contract.decimals;
    out.waiting = false;
    out.symbol = contract.symbol;
    out.name = contract.name;
    out.decimals = d;
    if (input.quote) {
        const double open = input.quote->dayOpen;
        out.change = input.last - open;
        // The percent needs a divisor, the change does not, so only the percent is skipped for a
        // zero open.
        if (open != 0) {
            out.percent = *out.change / open * 100;
        }
    }
    out.tone = toneOf(out.change, d);
    out.changeText = quoteChangeText(out.change, out.percent, d, fmt, texts);
    if (out.tone != ChangeTone::soft) {
        out.arrow = out.tone;
    }
    out.lastText = fmt.number(input.last, d);
    out.lastStrong = out.tone == ChangeTone::soft;
    out.bidText = priceOr(input.bid, d, fmt);
    out.askText = priceOr(input.ask, d, fmt);
    out.spreadText = touchSpreadText(input.bid, input.ask, d, fmt, texts);
    if (input.dayStats) {
        out.range = QuoteRange{
            .low = fmt.number(input.dayStats->low, d),
            .high = fmt.number(input.dayStats->high, d),
            .position = dayRangePosition(input.last, input.dayStats->low, input.dayStats->high)};
    }
    // Lifts one field out of the optional day stats, so that high and low can pass through priceOr
    // and become a dash when there are none.
    const auto stat = [&](auto pick) -> std::optional<double> {
        if (!input.dayStats) {
            return std::nullopt;
        }
        return pick(*input.dayStats);
    };
    const auto& q = texts.quote;
    // Rows reuse the texts built above, so a row cannot disagree with the same figure elsewhere on
    // the card.
    out.rows = {
        {q.last(), out.lastText, QuoteValueColour::strong},
        {q.changeLabel(), out.changeText, QuoteValueColour::change},
        {q.bid(), out.bidText, QuoteValueColour::bid},
        {q.ask(), out.askText, QuoteValueColour::ask},
        {q.dayHigh(), priceOr(stat([](const DayStats& s) { return s.high; }), d, fmt),
         QuoteValueColour::strong},
        {q.dayLow(), priceOr(stat([](const DayStats& s) { return s.low; }), d, fmt),
         QuoteValueColour::strong},
        {q.volume(), input.dayStats ? fmt.compact(input.dayStats->volume) : kMissing,
         QuoteValueColour::strong},
    };
    return out;
}

std::vector<double> quoteSparkline(const std::vector<double>& dayPath, double last) {
    if (dayPath.empty()) {
        return {};
    }
    std::vector<double> points = dayPath;
    points.push_back(last);
    return points;
}

}  // namespace pm::app::terminal
