#pragma once

#include <QString>

namespace pm::app::strategy {

class StrategyController;

// The most distinct backtested drafts one reply may try before it must answer.
inline constexpr int kDraftsPerReply = 3;

// The system prompt for the controller as it is now: role, market, rules of work, the language
// guide, the built-ins, the starters, the category ids, the bot and the editor's text.
QString strategySystemPrompt(const StrategyController& controller);

// One "- signature -> type[: .outputs]" line per built-in, in the language's table order.
QString strategyFunctionTable();

// The guide to the strategy language, without a final line break.
QString strategyLanguageGuide();

}  // namespace pm::app::strategy
