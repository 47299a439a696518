#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "api/generated/records.h"
#include "core/json.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

namespace pm::app::terminal {
class ContractCatalog;
}

// A strategy shown as plain-language sentences, one per rule. Every sentence that names the
// rule's expression carries kExpressionMarker in its place: a view splits there and lays the
// expression out in the code style; a plain-text reader puts the expression's text in.
namespace pm::app::strategy {

inline constexpr char16_t kExpressionMarker = u'\u0001';

// One name inside an expression: offsets in UTF-16 code units into the expression's text, end
// exclusive.
struct ExpressionName {
    int start = 0;
    int end = 0;
    QString name;
    bool builtIn = false;

    friend bool operator==(const ExpressionName&, const ExpressionName&) = default;
};

struct RuleExpression {
    QString text;
    std::vector<ExpressionName> names;

    friend bool operator==(const RuleExpression&, const RuleExpression&) = default;
};

// A run of an expression as the rule view lays it out: plain code, or a name. A built-in the
// texts describe carries its description.
struct ExpressionSpan {
    QString text;
    std::optional<QString> description;

    friend bool operator==(const ExpressionSpan&, const ExpressionSpan&) = default;
};

// The rule's argument object; an empty object when its text is no JSON object.
core::Json ruleArgs(const api::StrategyRuleWire& rule);

// The rule's expression, when its arguments hold an "expr" object.
std::optional<RuleExpression> ruleExpression(const api::StrategyRuleWire& rule);

// The rule's sentence in the language of `texts`, with markers. A key without a sentence of its
// own reads as the key.
QString ruleSentence(const i18n::Translations& texts, const api::StrategyRuleWire& rule,
                     const i18n::Fmt& fmt, const terminal::ContractCatalog& catalog);
QString ruleSentence(const i18n::Translations& texts, const api::StrategyRuleWire& rule);

// The sentence with each marker replaced by the expression's text (nothing without one): what
// the assistant reads.
QString plainRuleSentence(const i18n::Translations& texts, const api::StrategyRuleWire& rule,
                          const i18n::Fmt& fmt, const terminal::ContractCatalog& catalog);
QString plainRuleSentence(const i18n::Translations& texts, const api::StrategyRuleWire& rule);

// The sentence of a universe rule from its argument object.
QString universeSentence(const i18n::Translations& texts, const core::Json& args,
                         const terminal::ContractCatalog& catalog);

// How many decimals a sentence shows a number with: the first of 1, 2, 3 that writes it within
// 1e-9, else 4 (and 4 for magnitudes past 1e15, which no scaling can test).
int sentenceDecimals(double value);

// The full name of a weekday word ("friday") in the formatter's locale; another word unchanged.
QString ruleWeekday(const i18n::Fmt& fmt, const QString& word);

// "devTools" for "dev-tools": each "-" before a lower-case letter becomes that letter upper-cased.
QString categoryCode(const QString& id);

// The runs of an expression in order: names sorted by start; a name that overlaps an earlier one
// or ends past the text is left out (its characters then read as plain code).
std::vector<ExpressionSpan> exprSpans(const i18n::Translations& texts,
                                      const RuleExpression& expression);

// The five rule sections as (id, title), in display order.
std::vector<std::pair<QString, QString>> ruleSections(const i18n::Translations& texts);

}  // namespace pm::app::strategy
