#pragma once

#include <QString>

#include <vector>

#include "api/generated/records.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

// The table of the trade explanation: every contract the rebalance weighed, as texts.
namespace pm::app::strategy {

struct ExplainRow {
    QString symbol;
    QString score;  // 2 decimals, or "—"
    QString rank;   // 0 decimals, or "—"
    QString outcome;
    bool traded = false;  // the contract of the explained trade, shown highlighted

    friend bool operator==(const ExplainRow&, const ExplainRow&) = default;
};

// Ranked candidates by rank, then the unranked by symbol (code unit by code unit).
std::vector<ExplainRow> explainRows(const i18n::Translations& texts, const i18n::Fmt& fmt,
                                    const api::StrategyExplainWire& explain);

// "Rebalance of 3 Mar 14:00: every contract it weighed.", in local time.
QString explainRebalanceLine(const i18n::Translations& texts, const i18n::Fmt& fmt,
                             std::int64_t rebalanceAtMs);

}  // namespace pm::app::strategy
