#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "strategy_language/checked_model.h"
#include "strategy_language/syntax_tree.h"

namespace pm::app::strategy {

// The rule records of a parsed program, in the renderer's order: section name, rule key, the
// arguments as the JSON text of one object (keys in their listed order) and the line.
std::vector<api::StrategyRuleWire> rulesOf(const strategy_language::StrategyProgram& program);

// The first due minute (epoch milliseconds, UTC) strictly after `nowMs`; the start minute plus
// one week when none of that week's minutes is due.
std::int64_t nextRebalanceAfter(const strategy_language::RebalanceSchedule& schedule,
                                std::int64_t nowMs);

inline constexpr int kRebalanceSearchMinutes = 10'080;  // one week

// How an input value is written into strategy text: a whole number as its digits, else four
// decimals, in the one canonical spelling (0.12345 gives "0.1235", 3.0 gives "3"). None for a
// value that is not finite.
std::optional<QString> inputSpelling(double value);

// `text` with the value literal of `input` (parsed from that same text) replaced by
// `spelling`: from the literal's first character (the "-" of a signed value) to the end of its
// number token, as written, whatever its canonical spelling. None when the literal is not there.
std::optional<QString> withInputLiteral(QStringView text,
                                        const strategy_language::InputStatement& input,
                                        const QString& spelling);

}  // namespace pm::app::strategy
