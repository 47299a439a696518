#pragma once

// What the responder reads of a trader's words, for a new strategy (a starter adapted) and for a
// change to the one there is.

#include <QJsonArray>
#include <QString>

#include <optional>

namespace pm::models {

// The universe the words name: category ids, then contracts by symbol or name (3 letters or
// more) of the list_contracts result, joined as a universe line's items; empty for none.
QString universeOf(const QString& userText, const QJsonArray& contracts);

// The rebalance line the words ask for: hourly, every N hours (2, 3, 4, 6, 8, 12), daily or
// weekly; none for none.
std::optional<QString> rebalanceOf(const QString& userText);

// An indicator the trader may name: the pattern that names it, the input it reads and the score
// it gives, highest first.
struct Indicator {
    const char* pattern;
    const char* input;
    const char* score;
};
// `besides`: a function the words put another in place of ("swap RSI for CCI"), whose
// indicator is not the one asked for.
const Indicator* indicatorOf(const QString& userText, const QString& besides = {});
// The patterns that name an indicator, as one alternation.
QString indicatorPattern();

// Whether the trader asks for the lowest scores: the bot then buys the bottom of the ranking.
bool wantsLowest(const QString& userText);

// How many contracts the trader asks for: "top 2", "the 2 contracts", "two lowest", 1 to 10.
std::optional<int> countOf(const QString& userText);

}  // namespace pm::models
