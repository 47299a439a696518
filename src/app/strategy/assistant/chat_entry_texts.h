#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

#include "app/strategy/assistant/chat_session.h"
#include "app/strategy/assistant/open_router_values.h"
#include "app/strategy/assistant/strategy_tools.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

// The texts and choices of the chat's entry views that a table can check: tool lines, usage
// lines and a proposal card's actions.
namespace pm::app::strategy {

// The one-line record of a tool call. Backtest days are local dates.
QString toolLineText(const i18n::Translations& texts, const i18n::Fmt& fmt,
                     const StrategyToolResult& result);

// Which icon a tool line shows: the tool's own, or the shared failure icon.
enum class ToolLineIcon { listContracts, checkStrategy, backtest, explainTrade, botReport, failed };
ToolLineIcon toolLineIcon(const StrategyToolResult& result);

// The tokens (and cost, when one was reported) of some usage.
QString usageLine(const i18n::Translations& texts, const i18n::Fmt& fmt,
                  const OpenRouterUsage& usage);
// One "Step n: " line per step, from two steps on; none for a single step.
std::optional<QString> usageHover(const i18n::Translations& texts, const i18n::Fmt& fmt,
                                  std::span<const OpenRouterUsage> rounds);

// What of the bot the proposal card's actions depend on.
struct ProposalBotFacts {
    std::optional<std::int64_t> newestVersion;  // the newest saved version's number
    bool running = false;
    bool paused = false;
    bool busy = false;
};

// The card's title, its buttons and their labels, by the proposal's state and the bot's.
struct ProposalActions {
    QString title;
    bool showDiff = false;  // the diff and the backtest section: all but a discarded card
    bool showDiscard = false;
    bool showSave = false;
    bool saveEnabled = false;  // discard and save alike
    QString saveLabel;
    // "Saved as v…" in the rising colour, or "Discarded" in the soft one.
    std::optional<QString> stateText;
    bool showStart = false;
    bool startEnabled = false;
    QString startLabel;
    bool discarded = false;  // the border takes the divider colour

    friend bool operator==(const ProposalActions&, const ProposalActions&) = default;
};

ProposalActions proposalActions(const i18n::Translations& texts, const StrategyProposal& proposal,
                                const ProposalBotFacts& bot);

}  // namespace pm::app::strategy
