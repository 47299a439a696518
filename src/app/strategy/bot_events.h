#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "api/generated/records.h"
#include "app/terminal/bot_marks.h"
#include "core/json.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

namespace pm::app::terminal {
class ContractCatalog;
class TerminalTheme;
}  // namespace pm::app::terminal

// What the bot's report events say: the reading of an event's detail, its sentence and mark
// colour, the rebalance summaries, the words of the bot's state, and the merge of today's events
// with the bot's fills into one list. Details come from the server: every value is checked for
// its type, and one of another type reads as absent.
namespace pm::app::strategy {

// The event's detail object; empty when its text is no JSON object.
core::Json eventDetail(const api::StrategyEventWire& event);

// A symbol and why it is waiting or was skipped; none for a reason that doesn't read.
using PickWithReason = std::pair<QString, std::optional<api::StrategyPickReasonWire>>;

struct RebalanceOutcome {
    QStringList buys;
    bool manual = false;
    // The picks it holds that a limit or the market kept off their shares, and why.
    std::vector<PickWithReason> offShare;
    QStringList picks;
    std::int64_t ranked = 0;
    QStringList sells;
    std::vector<PickWithReason> skipped;
    std::vector<PickWithReason> waiting;
};

// The outcome of a rebalance event's detail; none for the older form without one.
std::optional<RebalanceOutcome> rebalanceOutcome(const core::Json& detail);

// "A, B and C"; one symbol alone; the empty text for none.
QString symbolList(const i18n::Translations& texts, const QStringList& symbols);
// "ranked 12 contracts, picked A, B and C, bought C".
QString outcomeSummary(const i18n::Translations& texts, const RebalanceOutcome& outcome);
// "Rebalanced: …" or "Rebalanced by hand: …"; the count of ranked candidates for the older form.
QString rebalanceSentence(const i18n::Translations& texts, const core::Json& detail);

// One line for the event, by its kind and detail.
QString eventSentence(const i18n::Translations& texts, const api::StrategyEventWire& event);

// The mark colour of an event (ARGB).
std::uint32_t eventColor(const terminal::TerminalTheme& theme, const api::StrategyEventWire& event);

// "Running", "Paused", "Stopped", and "Not set up" for anything else.
QString botStateWord(const i18n::Translations& texts, const QString& state);
std::uint32_t botStateColor(const terminal::TerminalTheme& theme, const QString& state);

// The text of a refused bot action (start, pause, stop, rebalance now), or none for any other
// failure. Every refusal the server gives these actions has words. `now` is the time the retry
// is counted from (the present when none).
std::optional<QString> botRefusalText(const i18n::Translations& texts, const i18n::Fmt& fmt,
                                      const std::exception_ptr& error,
                                      std::optional<QDateTime> now = std::nullopt);

// One row of today's list: a fill or an event.
struct BotEventRow {
    std::int64_t atMs = 0;
    std::uint32_t mark = 0;
    std::optional<QString> symbol;
    QString text;

    friend bool operator==(const BotEventRow&, const BotEventRow&) = default;
};

struct BotEventRowsArgs {
    const i18n::Translations& texts;
    const i18n::Fmt& fmt;
    const terminal::TerminalTheme& theme;
    const terminal::ContractCatalog& catalog;
    const std::vector<api::StrategyEventWire>& events;
    const std::vector<BotFill>& fills;
    std::optional<std::size_t> limit;
};

// The fills and events newest first, at most `limit` of them. A fill takes the place of the
// target or stop event of its symbol that it carried out (within 5 s), which then isn't listed.
// Rows of equal time keep their given order, fills before events.
std::vector<BotEventRow> eventRows(const BotEventRowsArgs& args);

}  // namespace pm::app::strategy
