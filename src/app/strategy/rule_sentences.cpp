#include "app/strategy/rule_sentences.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "app/strategy/lenient_json.h"
#include "app/terminal/contract_catalog.h"

namespace pm::app::strategy {

namespace {

using json = core::Json;

const QString kRuleMarker{QChar(kExpressionMarker)};

// A value as the ruleSentenceTable quote it: a string's own characters, anything else as JSON
// writes it ("null" for an argOf that is absent).
QString argText(const json& value) {
    return lenient::quoted(value);
}

const json& argOf(const json& args, const char* key) {
    return lenient::member(args, key);
}

// s(k): an argOf as text, empty when absent.
QString argString(const json& args, const char* key) {
    const json& value = argOf(args, key);
    return value.is_null() ? QString() : argText(value);
}

// A number at or past this has no fraction a double can hold.
constexpr double kNoFractionPast = 1e15;

// n(k): a whole number with grouping and no decimals, another number with the decimals it needs,
// anything else as its text.
QString argNumber(const i18n::Fmt& fmt, const json& args, const char* key) {
    const json& value = argOf(args, key);
    if (!value.is_number())
        return argText(value);
    const double number = value.get<double>();
    if (std::isfinite(number) && number == std::floor(number))
        return fmt.number(number, 0);
    return fmt.number(number, sentenceDecimals(number));
}

// An argOf as a whole number for choosing a plural form: 0 when absent or no number.
std::int64_t argWhole(const json& args, const char* key) {
    return lenient::whole(argOf(args, key)).value_or(0);
}

bool argTrue(const json& args, const char* key) {
    return lenient::isTrue(argOf(args, key));
}

// The three wordings of a rule with an expression, chosen by its "bars" argOf.
enum class RuleBars { line, otherwise, ownBars };

RuleBars ruleBarsOf(const json& args) {
    const QString bars = argString(args, "bars");
    if (bars == u"rest")
        return RuleBars::otherwise;
    if (bars == u"none")
        return RuleBars::ownBars;
    return RuleBars::line;
}

struct RuleSentenceInput {
    const i18n::Translations& texts;
    const i18n::Fmt& fmt;
    const terminal::ContractCatalog& catalog;
    const json& args;

    QString n(const char* key) const { return argNumber(fmt, args, key); }
    QString s(const char* key) const { return argString(args, key); }
    QString tf() const { return s("timeframe"); }
    RuleBars bars() const { return ruleBarsOf(args); }
};

using RuleTexts = i18n::Translations_strategy_rules;

using RuleSentenceFn = std::function<QString(const RuleSentenceInput&)>;

// A rule whose three wordings only place the expression and, but for the own-bars one, the
// timeframe.
template <typename Line, typename Otherwise, typename Own>
RuleSentenceFn expressionRule(QString (RuleTexts::*line)(const Line&) const,
                              QString (RuleTexts::*otherwise)(const Otherwise&) const,
                              QString (RuleTexts::*own)(const Own&) const) {
    return [=](const RuleSentenceInput& in) {
        const RuleTexts& rules = in.texts.strategy.rules;
        switch (in.bars()) {
            case RuleBars::otherwise:
                return (rules.*otherwise)(Otherwise{.expr = kRuleMarker, .tf = in.tf()});
            case RuleBars::ownBars:
                return (rules.*own)(Own{.expr = kRuleMarker});
            case RuleBars::line:
                break;
        }
        return (rules.*line)(Line{.expr = kRuleMarker, .tf = in.tf()});
    };
}

const std::unordered_map<std::string, RuleSentenceFn>& ruleSentenceTable() {
    static const std::unordered_map<std::string, RuleSentenceFn> table = {
        {"strategy",
         [](const RuleSentenceInput& in) {
             return in.texts.strategy.rules.strategy({.name = in.s("name")});
         }},
        {"cap",
         [](const RuleSentenceInput& in) {
             const json& amount = argOf(in.args, "amount");
             const QString text =
                 amount.is_number() ? in.fmt.number(amount.get<double>(), 0) : argText(amount);
             return in.texts.strategy.rules.cap({.amount = text});
         }},
        {"capAllMargin",
         [](const RuleSentenceInput& in) { return in.texts.strategy.rules.capAllMargin(); }},
        {"universe",
         [](const RuleSentenceInput& in) {
             return universeSentence(in.texts, in.args, in.catalog);
         }},
        {"input",
         [](const RuleSentenceInput& in) {
             return in.texts.strategy.rules.input({.max = in.n("max"),
                                                   .min = in.n("min"),
                                                   .name = in.s("name"),
                                                   .value = in.n("value")});
         }},
        {"let",
         [](const RuleSentenceInput& in) {
             return in.texts.strategy.rules.let({.expr = kRuleMarker, .name = in.s("name")});
         }},
        {"function",
         [](const RuleSentenceInput& in) {
             QStringList params;
             const json& list = argOf(in.args, "params");
             if (list.is_array())
                 for (const json& param : list)
                     params << argText(param);
             return in.texts.strategy.rules.function(
                 {.expr = kRuleMarker, .name = in.s("name"), .params = params.join(u", ")});
         }},
        {"calc", [](const RuleSentenceInput& in) { return in.texts.strategy.rules.calc(); }},
        {"skip",
         expressionRule(&RuleTexts::skip, &RuleTexts::skipOtherwise, &RuleTexts::skipOwnBars)},
        {"score",
         expressionRule(&RuleTexts::score, &RuleTexts::scoreOtherwise, &RuleTexts::scoreOwnBars)},
        {"scoreAscending",
         expressionRule(&RuleTexts::scoreAscending, &RuleTexts::scoreAscendingOtherwise,
                        &RuleTexts::scoreAscendingOwnBars)},
        {"pickTop",
         [](const RuleSentenceInput& in) {
             return in.texts.strategy.rules.pickTop(
                 {.count = in.n("top"), .n = argWhole(in.args, "top")});
         }},
        {"pickTopShortBottom",
         [](const RuleSentenceInput& in) {
             return in.texts.strategy.rules.pickTopShortBottom(
                 {.bottom = in.n("bottom"), .top = in.n("top")});
         }},
        {"weightEqual",
         [](const RuleSentenceInput& in) { return in.texts.strategy.rules.weightEqual(); }},
        {"weight", expressionRule(&RuleTexts::weight, &RuleTexts::weightOtherwise,
                                  &RuleTexts::weightOwnBars)},
        {"sizeRisk",
         [](const RuleSentenceInput& in) {
             return in.texts.strategy.rules.sizeRisk({.percent = in.n("percent")});
         }},
        {"rebalanceHourly",
         [](const RuleSentenceInput& in) { return in.texts.strategy.rules.rebalanceHourly(); }},
        {"rebalanceEvery",
         [](const RuleSentenceInput& in) {
             return in.texts.strategy.rules.rebalanceEvery({.hours = in.n("hours")});
         }},
        {"rebalanceDaily",
         [](const RuleSentenceInput& in) {
             return in.texts.strategy.rules.rebalanceDaily({.time = in.s("time")});
         }},
        {"rebalanceWeekly",
         [](const RuleSentenceInput& in) {
             return in.texts.strategy.rules.rebalanceWeekly(
                 {.day = ruleWeekday(in.fmt, in.s("day")), .time = in.s("time")});
         }},
        {"keep",
         [](const RuleSentenceInput& in) {
             return in.texts.strategy.rules.keep({.rank = in.n("rank")});
         }},
        {"resize",
         [](const RuleSentenceInput& in) {
             return in.texts.strategy.rules.resize({.percent = in.n("percent")});
         }},
        {"enter",
         expressionRule(&RuleTexts::enter, &RuleTexts::enterOtherwise, &RuleTexts::enterOwnBars)},
        {"exitIf", expressionRule(&RuleTexts::exitIf, &RuleTexts::exitIfOtherwise,
                                  &RuleTexts::exitIfOwnBars)},
        {"exitAfterBars",
         [](const RuleSentenceInput& in) {
             return in.texts.strategy.rules.exitAfterBars({.count = in.n("count"), .tf = in.tf()});
         }},
        {"exitAfterHours",
         [](const RuleSentenceInput& in) {
             return in.texts.strategy.rules.exitAfterHours({.count = in.n("count")});
         }},
        {"exitAfterDays",
         [](const RuleSentenceInput& in) {
             return in.texts.strategy.rules.exitAfterDays({.count = in.n("count")});
         }},
        {"add",
         [](const RuleSentenceInput& in) {
             const RuleTexts& r = in.texts.strategy.rules;
             const QString percent = in.n("percent");
             const QString times = in.n("times");
             switch (in.bars()) {
                 case RuleBars::otherwise:
                     return r.addOtherwise(
                         {.expr = kRuleMarker, .percent = percent, .tf = in.tf(), .times = times});
                 case RuleBars::ownBars:
                     return r.addOwnBars({.expr = kRuleMarker, .percent = percent, .times = times});
                 case RuleBars::line:
                     break;
             }
             return r.add({.expr = kRuleMarker, .percent = percent, .tf = in.tf(), .times = times});
         }},
        {"stop",
         expressionRule(&RuleTexts::stop, &RuleTexts::stopOtherwise, &RuleTexts::stopOwnBars)},
        {"target", expressionRule(&RuleTexts::target, &RuleTexts::targetOtherwise,
                                  &RuleTexts::targetOwnBars)},
        {"targetSell",
         [](const RuleSentenceInput& in) {
             const RuleTexts& r = in.texts.strategy.rules;
             const QString percent = in.n("percent");
             switch (in.bars()) {
                 case RuleBars::otherwise:
                     return r.targetSellOtherwise(
                         {.expr = kRuleMarker, .percent = percent, .tf = in.tf()});
                 case RuleBars::ownBars:
                     return r.targetSellOwnBars({.expr = kRuleMarker, .percent = percent});
                 case RuleBars::line:
                     break;
             }
             return r.targetSell({.expr = kRuleMarker, .percent = percent, .tf = in.tf()});
         }},
        {"moveStopToEntry",
         [](const RuleSentenceInput& in) { return in.texts.strategy.rules.moveStopToEntry(); }},
        {"trailAtr",
         [](const RuleSentenceInput& in) {
             const RuleTexts& r = in.texts.strategy.rules;
             const QString after = in.n("after");
             const QString by = in.n("by");
             return argTrue(in.args, "breakeven")
                        ? r.trailAtrBreakeven({.after = after, .by = by, .tf = in.tf()})
                        : r.trailAtr({.after = after, .by = by, .tf = in.tf()});
         }},
        {"trailTicks",
         [](const RuleSentenceInput& in) {
             const RuleTexts& r = in.texts.strategy.rules;
             const QString after = in.n("after");
             const QString by = in.n("by");
             return argTrue(in.args, "breakeven")
                        ? r.trailTicksBreakeven({.after = after, .by = by})
                        : r.trailTicks({.after = after, .by = by});
         }},
        {"afterExitWait",
         [](const RuleSentenceInput& in) {
             return in.texts.strategy.rules.afterExitWait(
                 {.count = in.n("rebalances"), .n = argWhole(in.args, "rebalances")});
         }},
        {"killAtDrawdown",
         [](const RuleSentenceInput& in) {
             return in.texts.strategy.rules.killAtDrawdown({.percent = in.n("percent")});
         }},
    };
    return table;
}

// The display names of a list of category ids, then the listed symbols, in order.
void appendUniverseItems(QStringList& items, const json& categories, const json& symbols,
                         const terminal::ContractCatalog& catalog) {
    if (categories.is_array())
        for (const json& id : categories) {
            const QString text = argText(id);
            items << catalog.categoryName(categoryCode(text)).value_or(text);
        }
    if (symbols.is_array())
        for (const json& symbol : symbols)
            items << argText(symbol);
}

// An offset into the expression's text: a whole number, clamped so that any offset outside the
// text stays outside it.
std::optional<int> exprSpanOffset(const json& value) {
    if (!value.is_number_integer())
        return std::nullopt;
    return static_cast<int>(
        std::clamp<std::int64_t>(*lenient::whole(value), -1, std::numeric_limits<int>::max()));
}

std::optional<QString> builtInDescription(const i18n::Translations& texts, const QString& name) {
    // "ta.sma" is described under strategy.functions.ta_sma.
    const QString key = QStringLiteral("strategy.functions.") + QString(name).replace(u'.', u'_');
    const std::optional<i18n::TextValue> value = texts[key];
    if (!value || value->isFunction())
        return std::nullopt;
    return value->text();
}

}  // namespace

json ruleArgs(const api::StrategyRuleWire& rule) {
    return lenient::parseObject(rule.args);
}

std::optional<RuleExpression> ruleExpression(const api::StrategyRuleWire& rule) {
    const json args = ruleArgs(rule);
    const json& expr = argOf(args, "expr");
    if (!expr.is_object())
        return std::nullopt;
    RuleExpression expression{.text = argString(expr, "text"), .names = {}};
    const json& names = argOf(expr, "names");
    if (!names.is_array())
        return expression;
    for (const json& entry : names) {
        if (!entry.is_object())
            continue;
        const std::optional<int> start = exprSpanOffset(argOf(entry, "start"));
        const std::optional<int> end = exprSpanOffset(argOf(entry, "end"));
        if (!start || !end)
            continue;
        expression.names.push_back({.start = *start,
                                    .end = *end,
                                    .name = argString(entry, "name"),
                                    .builtIn = argTrue(entry, "builtIn")});
    }
    return expression;
}

QString ruleSentence(const i18n::Translations& texts, const api::StrategyRuleWire& rule,
                     const i18n::Fmt& fmt, const terminal::ContractCatalog& catalog) {
    const json args = ruleArgs(rule);
    const auto found = ruleSentenceTable().find(rule.key.toStdString());
    if (found == ruleSentenceTable().end())
        return texts.strategy.rules.unknown({.text = rule.key});
    return found->second(
        RuleSentenceInput{.texts = texts, .fmt = fmt, .catalog = catalog, .args = args});
}

QString ruleSentence(const i18n::Translations& texts, const api::StrategyRuleWire& rule) {
    return ruleSentence(texts, rule, i18n::Fmt::current(), terminal::ContractCatalog::instance());
}

QString plainRuleSentence(const i18n::Translations& texts, const api::StrategyRuleWire& rule,
                          const i18n::Fmt& fmt, const terminal::ContractCatalog& catalog) {
    const std::optional<RuleExpression> expression = ruleExpression(rule);
    return ruleSentence(texts, rule, fmt, catalog)
        .replace(QChar(kExpressionMarker), expression ? expression->text : QString());
}

QString plainRuleSentence(const i18n::Translations& texts, const api::StrategyRuleWire& rule) {
    return plainRuleSentence(texts, rule, i18n::Fmt::current(),
                             terminal::ContractCatalog::instance());
}

QString universeSentence(const i18n::Translations& texts, const json& args,
                         const terminal::ContractCatalog& catalog) {
    QStringList items;
    if (argTrue(args, "all"))
        items << texts.strategy.rules.universeAll();
    appendUniverseItems(items, argOf(args, "categories"), argOf(args, "symbols"), catalog);
    QStringList excluded;
    appendUniverseItems(excluded, argOf(args, "exceptCategories"), argOf(args, "exceptSymbols"),
                        catalog);
    const QString joined = items.join(u", ");
    if (excluded.isEmpty())
        return texts.strategy.rules.universe({.items = joined});
    return texts.strategy.rules.universeExcept({.except = excluded.join(u", "), .items = joined});
}

int sentenceDecimals(double value) {
    if (!std::isfinite(value) || std::abs(value) >= kNoFractionPast)
        return 4;
    for (int decimals = 1; decimals <= 3; ++decimals) {
        const double scaled = value * std::pow(10.0, decimals);
        if (std::abs(scaled - std::round(scaled)) <= 1e-9)
            return decimals;
    }
    return 4;
}

QString ruleWeekday(const i18n::Fmt& fmt, const QString& word) {
    static constexpr std::array<const char16_t*, 7> kDays = {
        u"monday", u"tuesday", u"wednesday", u"thursday", u"friday", u"saturday", u"sunday"};
    const QString lower = word.toLower();
    for (std::size_t i = 0; i < kDays.size(); ++i)
        if (lower == QStringView(kDays[i])) {
            // 2024-01-01 was a Monday.
            const QDateTime day(QDate(2024, 1, static_cast<int>(i) + 1), QTime(12, 0), Qt::UTC);
            return fmt.weekdayLong(day);
        }
    return word;
}

QString categoryCode(const QString& id) {
    QString code;
    code.reserve(id.size());
    for (qsizetype i = 0; i < id.size(); ++i) {
        const QChar c = id[i];
        if (c == u'-' && i + 1 < id.size() && id[i + 1].isLower()) {
            code += id[++i].toUpper();
            continue;
        }
        code += c;
    }
    return code;
}

std::vector<ExpressionSpan> exprSpans(const i18n::Translations& texts,
                                      const RuleExpression& expression) {
    std::vector<ExpressionName> names = expression.names;
    std::stable_sort(
        names.begin(), names.end(),
        [](const ExpressionName& a, const ExpressionName& b) { return a.start < b.start; });
    const QString& text = expression.text;
    std::vector<ExpressionSpan> spans;
    int p = 0;
    for (const ExpressionName& name : names) {
        if (name.start < p || name.end > text.size() || name.end < name.start)
            continue;
        if (p < name.start)
            spans.push_back({.text = text.mid(p, name.start - p), .description = std::nullopt});
        spans.push_back(
            {.text = text.mid(name.start, name.end - name.start),
             .description = name.builtIn ? builtInDescription(texts, name.name) : std::nullopt});
        p = name.end;
    }
    if (p < text.size())
        spans.push_back({.text = text.mid(p), .description = std::nullopt});
    return spans;
}

std::vector<std::pair<QString, QString>> ruleSections(const i18n::Translations& texts) {
    const auto& s = texts.strategy.sections;
    return {{QStringLiteral("setup"), s.setup()},
            {QStringLiteral("inputs"), s.inputs()},
            {QStringLiteral("ranking"), s.ranking()},
            {QStringLiteral("entries"), s.entries()},
            {QStringLiteral("brackets"), s.brackets()}};
}

}  // namespace pm::app::strategy
