#include "app/strategy/explain_rows.h"

#include <QDateTime>

#include <algorithm>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"

namespace pm::app::strategy {

namespace {

const QString kExplainNone = QStringLiteral("—");

// Ranked first by rank, then unranked by symbol.
bool explainsBefore(const api::StrategyCandidateWire* a, const api::StrategyCandidateWire* b) {
    if (a->rank && b->rank)
        return *a->rank < *b->rank;
    if (a->rank || b->rank)
        return a->rank.has_value();
    return a->symbol < b->symbol;
}

QString skipText(const i18n::Translations& texts, const QString& skip) {
    const auto& words = texts.strategyTrading.explain.skip;
    if (skip == u"trader")
        return words.trader();
    if (skip == u"skipIf")
        return words.skipIf();
    if (skip == u"noScore")
        return words.noScore();
    if (skip == u"afterExitWait")
        return words.afterExitWait();
    return words.other();
}

}  // namespace

std::vector<ExplainRow> explainRows(const i18n::Translations& texts, const i18n::Fmt& fmt,
                                    const api::StrategyExplainWire& explain) {
    std::vector<const api::StrategyCandidateWire*> order;
    order.reserve(explain.candidates.size());
    for (const api::StrategyCandidateWire& candidate : explain.candidates)
        order.push_back(&candidate);
    std::stable_sort(order.begin(), order.end(), explainsBefore);

    const auto& words = texts.strategyTrading.explain;
    std::vector<ExplainRow> rows;
    rows.reserve(order.size());
    for (const api::StrategyCandidateWire* candidate : order) {
        const bool traded = candidate->symbol == explain.symbol;
        QString outcome = candidate->skip ? skipText(texts, *candidate->skip)
                          : traded        ? words.thisTrade()
                                          : words.ranked();
        rows.push_back({
            .symbol = candidate->symbol,
            .score = candidate->score ? fmt.number(*candidate->score, 2) : kExplainNone,
            .rank = candidate->rank ? fmt.number(static_cast<double>(*candidate->rank), 0)
                                    : kExplainNone,
            .outcome = std::move(outcome),
            .traded = traded,
        });
    }
    return rows;
}

QString explainRebalanceLine(const i18n::Translations& texts, const i18n::Fmt& fmt,
                             std::int64_t rebalanceAtMs) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(rebalanceAtMs).toLocalTime();
    return texts.strategyTrading.explain.rebalance(
        {.time = fmt.dayMonth(at) + u' ' + fmt.time(at)});
}

}  // namespace pm::app::strategy
