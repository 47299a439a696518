#include "app/strategy/version_results.h"

#include <cmath>
#include <limits>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"

namespace pm::app::strategy {

namespace version_results_parts {

constexpr QStringView kVersionTagPrefix = u"strategy:v";

}  // namespace version_results_parts

using namespace version_results_parts;

std::optional<int> versionOfTag(QStringView tag) {
    if (!tag.startsWith(kVersionTagPrefix))
        return std::nullopt;
    const QStringView digits = tag.mid(kVersionTagPrefix.size());
    if (digits.isEmpty())
        return std::nullopt;
    // Digit by digit: a general integer parse takes signs and blanks and says nothing of "7a".
    constexpr int kMax = std::numeric_limits<int>::max();
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        if (value > (kMax - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<int> versionOfTag(const std::optional<QString>& tag) {
    return tag ? versionOfTag(QStringView(*tag)) : std::nullopt;
}

VersionResults resultsByVersion(const std::vector<api::TradeWire>& trades) {
    VersionResults results;
    for (const api::TradeWire& trade : trades) {
        if (const std::optional<int> version = versionOfTag(trade.tag))
            results[*version].push_back(trade);
    }
    return results;
}

VersionResultLine versionResultText(const i18n::Translations& texts, const i18n::Fmt& fmt,
                                    const std::vector<api::TradeWire>& trades) {
    const auto& words = texts.strategy.versions;
    if (trades.empty())
        return {.text = words.resultsNone(), .tone = FigureTone::soft};
    double sum = 0;
    for (const api::TradeWire& trade : trades)
        sum += trade.pnl - trade.fees;
    const int count = static_cast<int>(std::min<std::size_t>(
        trades.size(), static_cast<std::size_t>(std::numeric_limits<int>::max())));
    const QString tradeCount =
        words.tradeCount({.count = fmt.number(static_cast<double>(count), 0), .n = count});
    return {.text = words.results({.pnl = fmt.zld(sum, {.signed_ = true}), .trades = tradeCount}),
            .tone = !std::isnan(sum) && i18n::Fmt::shownSign(sum, 2) >= 0 ? FigureTone::up
                                                                          : FigureTone::down};
}

}  // namespace pm::app::strategy
