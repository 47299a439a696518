#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "app/terminal/bot_marks.h"
#include "core/observable.h"

namespace pm::broker {
struct AccountState;
}

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

namespace pm::app::terminal {
class ContractCatalog;
}

// How the bot is doing today: its open P&L valued live from the account, today's fills, and the
// sentence of one fill.
namespace pm::app::strategy {

using AccountValue = core::Observable<std::shared_ptr<const broker::AccountState>>;
using BotFillsValue = core::Observable<std::shared_ptr<const std::vector<BotFill>>>;

// The account of the floor shown now, read once per call; an account-less placeholder when no
// floor is shown, so views still draw.
AccountValue& floorAccount();
// The bot's fills on the floor shown now; an empty placeholder likewise.
BotFillsValue& floorBotFills();

// The unrealised P&L summed over the account's open positions on the symbols the status says
// the bot manages; none when no such position is open (a sum of exactly 0 is kept).
std::optional<double> botOpenPnl(const api::StrategyStatusWire* status,
                                 const broker::AccountState* account);

// Today's P&L as the bot's day line reads it, from the Today tab's figures of the same moment:
// what the bot closed today (the report's P&L) less today's fees, plus its open P&L valued live,
// each at the cent it shows at, so that the day line adds up with the tab and moves with its
// open figure. Without today's report, the status's own figure.
double botTodayPnl(const api::StrategyStatusWire& status, const api::StrategyReportWire* today,
                   std::optional<double> open);

// The fills at or after 00:00:00.000 UTC of the day of `nowMs`, in their order.
std::vector<BotFill> fillsToday(const std::vector<BotFill>& fills, std::int64_t nowMs);

// "Bought 3 ABC at 1.2000", wrapped as a target's or a stop's fill for those event kinds.
QString botFillSentence(const i18n::Translations& texts, const i18n::Fmt& fmt, const BotFill& fill,
                        const std::optional<QString>& kind,
                        const terminal::ContractCatalog& catalog);

}  // namespace pm::app::strategy
