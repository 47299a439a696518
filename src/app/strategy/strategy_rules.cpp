#include "app/strategy/strategy_rules.h"

#include <cmath>

#include "core/int_math.h"
#include "core/json.h"
#include "core/number_text.h"
#include "strategy_language/parser.h"
#include "strategy_language/rule_renderer.h"
#include "strategy_language/tokens.h"

namespace pm::app::strategy {

namespace sl = strategy_language;

std::vector<api::StrategyRuleWire> rulesOf(const sl::StrategyProgram& program) {
    std::vector<api::StrategyRuleWire> rules;
    for (const sl::RenderedRule& rule : sl::renderStrategy(program)) {
        const core::Json json = rule.toJson();
        rules.push_back(api::StrategyRuleWire{
            .section = sl::renderSectionName(rule.section),
            .key = rule.key,
            .args = core::writeJsonQString(json["args"]),
            .line = rule.line ? std::optional<int64_t>(*rule.line) : std::nullopt});
    }
    return rules;
}

std::int64_t nextRebalanceAfter(const sl::RebalanceSchedule& schedule, std::int64_t nowMs) {
    constexpr std::int64_t minuteMs = 60'000;
    const std::int64_t start = core::floorDiv(nowMs, minuteMs) * minuteMs + minuteMs;
    for (int i = 0; i < kRebalanceSearchMinutes; ++i) {
        const std::int64_t minute = start + i * minuteMs;
        if (schedule.isDue(minute)) {
            return minute;
        }
    }
    return start + kRebalanceSearchMinutes * minuteMs;
}

std::optional<QString> inputSpelling(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const QString spelled = value == std::floor(value)
                                ? QString::number(core::saturatingToInt(value))
                                : core::toQStringAsFixed(value, 4);
    return sl::canonicalNumber(spelled);
}

std::optional<QString> withInputLiteral(QStringView text, const sl::InputStatement& input,
                                        const QString& spelling) {
    if (input.value == nullptr) {
        return std::nullopt;
    }
    QStringList lines = text.toString().split(u'\n');
    const sl::SourcePos pos = input.value->pos;
    if (pos.line < 1 || pos.line > lines.size()) {
        return std::nullopt;
    }
    QString& line = lines[pos.line - 1];
    const int start = pos.column - 1;
    if (start < 0 || start >= line.size()) {
        return std::nullopt;
    }
    for (const sl::StrategyToken& token : sl::lexLine(line, pos.line)) {
        if (token.kind == sl::StrategyTokenKind::number && token.column >= pos.column) {
            const int end = token.column - 1 + int(token.text.size());
            line.replace(start, end - start, spelling);
            return lines.join(u'\n');
        }
    }
    return std::nullopt;
}

}  // namespace pm::app::strategy
