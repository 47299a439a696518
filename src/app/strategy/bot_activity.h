#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "api/generated/records.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

namespace pm::app::terminal {
class ContractCatalog;
class TerminalTheme;
}  // namespace pm::app::terminal

// What the running bot is doing and why, as texts: the heartbeat, the version that trades, the
// picks with their reasons and the rebalance-now label. Times are epoch milliseconds shown in
// local time; the numbers inside these texts are plain integers.
namespace pm::app::strategy {

class StrategyController;

// The times the heartbeat tells of, as the controller knows them.
struct HeartbeatTimes {
    std::optional<std::int64_t> lastCheckMs;
    std::optional<std::int64_t> nextCheckMs;
    std::optional<std::int64_t> nextRebalanceMs;
};

// What the controller knows of them now.
HeartbeatTimes heartbeatTimesOf(const StrategyController& controller);

// "Checked 3 min ago", "next check in 12 min", "next rebalance 14:00".
QStringList heartbeatParts(const i18n::Translations& texts, const i18n::Fmt& fmt,
                           const HeartbeatTimes& times, std::int64_t nowMs);

// A coming rebalance: its time of day within 20 hours of now, else its day, month and time.
QString rebalanceTimeText(const i18n::Fmt& fmt, std::int64_t timeMs, std::int64_t nowMs);

// The versions the label tells of: the saved one, the one trading, and the one waiting to take
// over at the next rebalance (only while the bot runs).
struct BotVersions {
    std::optional<std::int64_t> version;
    std::optional<std::int64_t> tradingVersion;
    std::optional<std::int64_t> pendingVersion;
    std::optional<std::int64_t> nextRebalanceMs;
};

BotVersions botVersionsOf(const StrategyController& controller);

// None, "v5", or "v4 trading" and "v5 from 14:00" while v5 waits.
QStringList botVersionParts(const i18n::Translations& texts, const i18n::Fmt& fmt,
                            const BotVersions& versions, std::int64_t nowMs);
// The picks' caption names the version that trades while another waits.
QString ofTradingVersion(const i18n::Translations& texts, const BotVersions& versions,
                         const QString& label);
// "Rebalance now", or "Apply v5 now" while v5 waits, since rebalancing puts it into effect.
QString rebalanceNowLabel(const i18n::Translations& texts, const BotVersions& versions);

// How a condition reason is read: one to hold before entering, one that makes the bot exit, or
// the condition as it stands.
enum class ReasonUse { enter, exit, now };

// The sentence of a reason, or none for a kind this version doesn't know. `decimals` are the
// contract's price decimals; `nowMs` tells today from other days (the present when none). A
// contract that a skip if left out reads as that rule now ("volume is 500, below 1000"), one
// without a score as its score having no value yet; a holding the margin holds below its share
// as the part of its share the margin pays for ("the margin left for it pays for 39% of its
// share, at 600 ZLD a contract"), a pick whose share buys no contract as its share beside the
// price of one ("its share, 16,583 ZLD, buys less than one contract at 16,688").
std::optional<QString> reasonText(const i18n::Translations& texts, const i18n::Fmt& fmt,
                                  const api::StrategyPickReasonWire& reason,
                                  std::optional<std::int64_t> nowMs, int decimals,
                                  ReasonUse use = ReasonUse::enter);

QString pickStateWord(const i18n::Translations& texts, const QString& state);
std::uint32_t pickStateColor(const terminal::TerminalTheme& theme, const QString& state);
// "held, RSI(14) is 55.25, exits above 70".
QString pickSentence(const i18n::Translations& texts, const i18n::Fmt& fmt,
                     const api::StrategyPickWire& pick, const terminal::ContractCatalog& catalog,
                     std::optional<std::int64_t> nowMs = std::nullopt);
// The rule expressions behind a pick's reasons, one per line.
QString pickExpressions(const api::StrategyPickWire& pick);

// The card of the newest rebalance: its caption ("Last rebalance 14:00 · by hand"), its
// sentence (without the waiting count of the event list's), and one line per waiting, then per
// skipped contract, then per holding kept off its share, with the rule expression behind it
// (possibly empty).
struct LastRebalanceText {
    struct Line {
        QString text;
        QString expression;
    };
    QString caption;
    QString sentence;
    std::vector<Line> lines;
};
LastRebalanceText lastRebalanceText(const i18n::Translations& texts, const i18n::Fmt& fmt,
                                    const terminal::ContractCatalog& catalog,
                                    const api::StrategyEventWire& event, std::int64_t nowMs);

// A value with the decimals it needs: at least 2 (4 below 1) and the contract's, dropping
// trailing decimals that rounding would not change.
QString valueText(const i18n::Fmt& fmt, int decimals, double value);

// A call of a ta built-in as a trader reads it: "SMA(20)@1h" for "ta.sma(close, 20)@1h"; any
// other text, and one with unbalanced parentheses, unchanged.
QString shortExpression(const QString& expression);

}  // namespace pm::app::strategy
