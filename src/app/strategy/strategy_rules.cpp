#include "app/strategy/strategy_rules.h"

#include <QStringView>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/int_math.h"
#include "core/number_text.h"
#include "strategy_language/parser.h"
#include "strategy_language/rule_renderer.h"
#include "strategy_language/tokens.h"

namespace pm::app::strategy {

namespace sl = strategy_language;

namespace strategy_rules {

// The rule's arguments are written straight to text into one buffer reused for every rule: it
// runs on every keystroke, and a JSON document built first costs more than the rendering itself.
using JsonOut = std::u16string;

void appendView(JsonOut& out, QStringView text) {
    out.append(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
}

// The escape of one character, or none when it stands as it is.
std::optional<QString> jsonEscapeOf(QStringView text, qsizetype i) {
    static constexpr std::pair<char16_t, const char16_t*> kShort[] = {
        {u'"', u"\\\""}, {u'\\', u"\\\\"}, {u'\b', u"\\b"}, {u'\f', u"\\f"},
        {u'\n', u"\\n"}, {u'\r', u"\\r"},  {u'\t', u"\\t"}};
    const QChar c = text[i];
    for (const auto& [plain, escaped] : kShort) {
        if (c.unicode() == plain) {
            return QString::fromUtf16(escaped);
        }
    }
    const bool lone =
        (c.isHighSurrogate() && (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())) ||
        (c.isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate()));
    if (c.unicode() < 0x20 || lone) {
        // Control characters, and a lone surrogate, which has no UTF-8 form.
        return QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
    }
    return std::nullopt;
}

void appendJsonString(JsonOut& out, QStringView text) {
    out += u'"';
    qsizetype plain = 0;  // start of the run of characters that need no escape
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x20 && u != u'"' && u != u'\\' && (u < 0xD800 || u > 0xDFFF)) {
            continue;
        }
        if (const std::optional<QString> escape = jsonEscapeOf(text, i)) {
            appendView(out, text.sliced(plain, i - plain));
            appendView(out, *escape);
            plain = i + 1;
        }
    }
    appendView(out, text.sliced(plain));
    out += u'"';
}

void appendDigits(JsonOut& out, std::int64_t value) {
    char digits[24];
    const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (const char* digit = digits; digit != end; ++digit) {
        out += char16_t(*digit);
    }
}

void appendJsonNumber(JsonOut& out, double value) {
    if (!std::isfinite(value)) {
        out += u"null";  // JSON has no NaN or infinity
    } else if (value == std::floor(value) && std::abs(value) < 1e15 && value != 0.0) {
        // The common case, a whole number, in its shortest text ("14.0"), without the general path.
        appendDigits(out, std::int64_t(value));
        out += u".0";
    } else {
        appendView(out, core::doubleToShortestQString(value));
    }
}

void appendExpression(JsonOut& out, const sl::RenderedExpression& expression) {
    out += u"{\"text\":";
    appendJsonString(out, expression.text);
    out += u",\"names\":[";
    bool first = true;
    for (const sl::NameSpan& span : expression.names) {
        out += first ? u"{\"name\":" : u",{\"name\":";
        first = false;
        appendJsonString(out, span.name);
        out += u",\"start\":";
        appendDigits(out, span.start);
        out += u",\"end\":";
        appendDigits(out, span.end);
        out += span.builtIn ? u",\"builtIn\":true}" : u",\"builtIn\":false}";
    }
    out += u"]}";
}

void appendArg(JsonOut& out, const sl::RenderArg& value) {
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, double>) {
                appendJsonNumber(out, v);
            } else if constexpr (std::is_same_v<T, int>) {
                appendDigits(out, v);
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? u"true" : u"false";
            } else if constexpr (std::is_same_v<T, QString>) {
                appendJsonString(out, v);
            } else if constexpr (std::is_same_v<T, QStringList>) {
                out += u'[';
                for (qsizetype i = 0; i < v.size(); ++i) {
                    if (i > 0) {
                        out += u',';
                    }
                    appendJsonString(out, v[i]);
                }
                out += u']';
            } else {
                appendExpression(out, v);
            }
        },
        value);
}

QString argsJsonOf(const sl::RenderedRule& rule, JsonOut& out) {
    out.clear();
    out += u'{';
    bool first = true;
    for (const auto& [name, value] : rule.args) {
        if (!first) {
            out += u',';
        }
        first = false;
        appendJsonString(out, name);
        out += u':';
        appendArg(out, value);
    }
    out += u'}';
    return QString::fromUtf16(out.data(), qsizetype(out.size()));
}

}  // namespace strategy_rules

std::vector<api::StrategyRuleWire> rulesOf(const sl::StrategyProgram& program) {
    std::vector<sl::RenderedRule> rendered = sl::renderStrategy(program);
    std::vector<api::StrategyRuleWire> rules;
    rules.reserve(rendered.size());
    strategy_rules::JsonOut buffer;
    buffer.reserve(1024);
    for (sl::RenderedRule& rule : rendered) {
        rules.push_back(api::StrategyRuleWire{
            .section = sl::renderSectionName(rule.section),
            .key = std::move(rule.key),
            .args = strategy_rules::argsJsonOf(rule, buffer),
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
                                : core::doubleToFixedQString(value, 4);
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
