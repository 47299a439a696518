#include "model_server/statement_numbers.h"

#include <cmath>
#include <set>

#include "model_server/change_words.h"
#include "strategy_language/tokens.h"

namespace pm::models {

namespace {

namespace sl = strategy_language;

// One argument of a call: its tokens.
struct Argument {
    std::vector<std::size_t> tokens;
};

struct Call {
    QString name;  // "ta.sma"; empty for a parenthesised group
    std::vector<Argument> arguments;
};

// A number literal of the statement: where it stands and what holds it.
struct Literal {
    std::size_t token = 0;
    double value = 0;
    std::optional<std::size_t> call;  // the innermost call whose argument it is
    bool compared = false;            // beside a comparison, outside any call
};

struct Scan {
    std::vector<sl::StrategyToken> tokens;
    std::vector<Call> calls;
    std::vector<Literal> literals;
    std::set<std::size_t> negative;  // number tokens a unary minus stands before: "< -5"

    // The number as the statement means it, its sign included.
    double valueAt(std::size_t token) const {
        const double value = tokens[token].text.toDouble();
        return negative.contains(token) ? -value : value;
    }
    QString textAt(std::size_t token) const {
        return negative.contains(token) ? QStringLiteral("-") + tokens[token].text
                                        : tokens[token].text;
    }
};

// Whether the "-" before token `at` is a sign: after nothing, an operator other than a closing
// bracket, or a word that no value is ("if", "and").
bool signedAt(const std::vector<sl::StrategyToken>& tokens, std::size_t at) {
    if (at == 0 || !tokens[at - 1].isOp(u"-")) {
        return false;
    }
    if (at == 1) {
        return true;
    }
    const sl::StrategyToken& before = tokens[at - 2];
    if (before.kind == sl::StrategyTokenKind::op) {
        return !before.isOp(u")") && !before.isOp(u"]");
    }
    static const QStringList keywords{"if", "and", "or", "not", "by", "at", "top", "bottom"};
    return before.kind == sl::StrategyTokenKind::word && keywords.contains(before.text);
}

bool isComparison(const sl::StrategyToken& token) {
    static const QStringList ops{"<", ">", "<=", ">=", "==", "!="};
    return token.kind == sl::StrategyTokenKind::op && ops.contains(token.text);
}

// The dotted name that ends just before token `at` ("ta" "." "sma"), or empty.
QString nameBefore(const std::vector<sl::StrategyToken>& tokens, std::size_t at) {
    if (at == 0 || tokens[at - 1].kind != sl::StrategyTokenKind::word) {
        return {};
    }
    QString name = tokens[at - 1].text;
    std::size_t i = at - 1;
    while (i >= 2 && tokens[i - 1].isOp(u".") &&
           tokens[i - 2].kind == sl::StrategyTokenKind::word) {
        name = tokens[i - 2].text + u'.' + name;
        i -= 2;
    }
    return name;
}

Scan scan(const QString& statement) {
    Scan out;
    out.tokens = sl::lexLine(statement, 1);
    std::vector<std::size_t> open;  // the calls and groups the walk is inside
    for (std::size_t i = 0; i < out.tokens.size(); ++i) {
        const sl::StrategyToken& token = out.tokens[i];
        if (token.isOp(u"(")) {
            out.calls.push_back(Call{nameBefore(out.tokens, i), {Argument{}}});
            open.push_back(out.calls.size() - 1);
            continue;
        }
        if (token.isOp(u")")) {
            if (!open.empty()) {
                open.pop_back();
            }
            continue;
        }
        if (!open.empty() && token.isOp(u",")) {
            out.calls[open.back()].arguments.push_back({});
            continue;
        }
        if (!open.empty()) {
            out.calls[open.back()].arguments.back().tokens.push_back(i);
        }
        if (token.kind != sl::StrategyTokenKind::number) {
            continue;
        }
        const bool negative = signedAt(out.tokens, i);
        if (negative) {
            out.negative.insert(i);
        }
        Literal literal{.token = i, .value = out.valueAt(i)};
        const std::size_t before = negative ? i - 1 : i;
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            if (!out.calls[*it].name.isEmpty()) {
                literal.call = *it;
                break;
            }
        }
        literal.compared =
            !literal.call && ((before > 0 && isComparison(out.tokens[before - 1])) ||
                              (i + 1 < out.tokens.size() && isComparison(out.tokens[i + 1])));
        out.literals.push_back(literal);
    }
    return out;
}

bool same(double a, double b) {
    return std::abs(a - b) < 1e-9 * std::max(1.0, std::abs(a));
}

QString withNumber(const QString& statement, const Scan& s, std::size_t at, double value) {
    const sl::StrategyToken& token = s.tokens[at];
    const qsizetype start =
        s.negative.contains(at) ? s.tokens[at - 1].column - 1 : token.column - 1;
    return statement.left(start) + numberText(value) +
           statement.mid(token.column - 1 + token.text.size());
}

// The arguments of a call that are one number or one input's name: what a length or a
// multiplier can be.
struct Setting {
    std::size_t token;
    bool number;
};

std::vector<Setting> settingsOf(const Scan& s, const Call& call, const QStringList& inputs) {
    std::vector<Setting> out;
    for (const Argument& argument : call.arguments) {
        if (argument.tokens.size() != 1) {
            continue;
        }
        const sl::StrategyToken& token = s.tokens[argument.tokens.front()];
        if (token.kind == sl::StrategyTokenKind::number) {
            out.push_back({argument.tokens.front(), true});
        } else if (token.kind == sl::StrategyTokenKind::word && inputs.contains(token.text)) {
            out.push_back({argument.tokens.front(), false});
        }
    }
    return out;
}

QStringList distinct(const std::vector<QString>& items) {
    QStringList out(items.begin(), items.end());
    out.removeDuplicates();
    return out;
}

// "14 and 70", "14, 20 and 70".
QString listed(const std::vector<QString>& items) {
    QStringList out = distinct(items);
    if (out.size() <= 1) {
        return out.join(QString());
    }
    const QString last = out.takeLast();
    return out.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Whether the token is the first number or input of its call: a study's length.
bool isLength(const Scan& s, std::size_t token, const QStringList& inputs) {
    for (const Call& call : s.calls) {
        const std::vector<Setting> settings = settingsOf(s, call, inputs);
        if (!call.name.isEmpty() && !settings.empty() && settings.front().token == token) {
            return true;
        }
    }
    return false;
}

// Rewrites the chosen tokens (all standing for one setting) or says why there is no one.
NumberEdit rewrite(const QString& statement, const Scan& s, const std::vector<Setting>& chosen,
                   const NumberAsk& ask, const QString& none, const QStringList& inputs) {
    if (chosen.empty()) {
        return NumberNotFound{none};
    }
    // A study written twice with one length ("(close - ta.sma(close, 20)) / ta.sma(close, 20)")
    // is one setting; two different ones are not.
    std::vector<QString> written;
    for (const Setting& setting : chosen) {
        written.push_back(s.textAt(setting.token));
    }
    if (distinct(written).size() > 1) {
        return NumberNotFound{QStringLiteral("it has %1").arg(listed(written))};
    }
    if (!chosen.front().number) {
        return NumberInInput{s.tokens[chosen.front().token].text};
    }
    const double was = s.valueAt(chosen.front().token);
    const double value = ask.valueFrom(was);
    QString out = statement;
    // From the right, so that the columns to the left stay where they are.
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
        out = withNumber(out, s, it->token, value);
    }
    return NumberEdited{.statement = out,
                        .was = was,
                        .value = value,
                        .length = isLength(s, chosen.front().token, inputs)};
}

std::vector<Setting> literalsWhere(const Scan& s, const auto& keep) {
    std::vector<Setting> out;
    for (const Literal& literal : s.literals) {
        if (keep(literal)) {
            out.push_back({literal.token, true});
        }
    }
    return out;
}

}  // namespace

QString numberText(double value) {
    return QString::number(value, 'g', 12);
}

QStringList callsIn(const QString& statement) {
    QStringList out;
    for (const Call& call : scan(statement).calls) {
        if (!call.name.isEmpty()) {
            out.append(call.name);
        }
    }
    return out;
}

std::vector<double> numbersIn(const QString& statement) {
    std::vector<double> out;
    for (const Literal& literal : scan(statement).literals) {
        out.push_back(literal.value);
    }
    return out;
}

bool holdsNumber(const QString& statement, double value) {
    for (const double number : numbersIn(statement)) {
        if (same(number, value)) {
            return true;
        }
    }
    return false;
}

NumberEdit editNumber(const QString& statement, const NumberAsk& ask, const QStringList& inputs) {
    const Scan s = scan(statement);
    std::vector<std::size_t> studied;  // the calls of the studies the words name
    for (std::size_t i = 0; i < s.calls.size(); ++i) {
        if (ask.studies.contains(s.calls[i].name)) {
            studied.push_back(i);
        }
    }
    const auto inStudy = [&](const Literal& literal) {
        return literal.call &&
               std::find(studied.begin(), studied.end(), *literal.call) != studied.end();
    };
    if (!ask.studies.isEmpty() && studied.empty() && !ask.was) {
        QStringList names;
        for (const QString& study : ask.studies) {
            names.append(studyName(study));
        }
        names.removeDuplicates();
        return NumberNotFound{
            QStringLiteral("it uses no %1").arg(names.join(QStringLiteral(" or ")))};
    }
    if (ask.was) {
        // The number it has now, inside the study named when one holds it.
        std::vector<Setting> chosen =
            literalsWhere(s, [&](const Literal& l) { return same(l.value, *ask.was); });
        std::vector<Setting> narrowed = literalsWhere(
            s, [&](const Literal& l) { return same(l.value, *ask.was) && inStudy(l); });
        if (!narrowed.empty()) {
            chosen = narrowed;
        }
        if (chosen.size() > 1 && !narrowed.empty()) {
            return rewrite(statement, s, chosen, ask, {}, inputs);
        }
        if (chosen.size() > 1) {
            return NumberNotFound{
                QStringLiteral("it has %1 more than once").arg(numberText(*ask.was))};
        }
        return rewrite(statement, s, chosen, ask,
                       QStringLiteral("it has no %1").arg(numberText(*ask.was)), inputs);
    }
    if (ask.role == NumberRole::threshold) {
        // The number a value is compared with: "ta.rsi(close, 14) > 70".
        return rewrite(statement, s, literalsWhere(s, [](const Literal& l) { return l.compared; }),
                       ask, QStringLiteral("it compares with no number"), inputs);
    }
    if (!studied.empty() && ask.role == NumberRole::any) {
        // "The RSI to 30" of `ta.rsi(close, 14) > 70`: its length, or the level it is compared
        // with?
        std::vector<QString> levels;
        for (const Literal& literal : s.literals) {
            if (literal.compared) {
                levels.push_back(s.textAt(literal.token));
            }
        }
        if (!levels.empty()) {
            const QString name = studyName(s.calls[studied.front()].name);
            return NumberNotFound{QStringLiteral("it has the %1's length and compares it with %2: "
                                                 "say \"the %1 length\" or \"the %1 level\"")
                                      .arg(name, listed(levels))};
        }
    }
    if (!studied.empty()) {
        std::vector<Setting> chosen;
        const std::size_t which = ask.role == NumberRole::multiple ? 1 : 0;
        for (const std::size_t call : studied) {
            const std::vector<Setting> settings = settingsOf(s, s.calls[call], inputs);
            if (settings.size() > which) {
                chosen.push_back(settings[which]);
            }
        }
        return rewrite(statement, s, chosen, ask,
                       QStringLiteral("its %1 has no %2")
                           .arg(studyName(s.calls[studied.front()].name),
                                ask.role == NumberRole::multiple ? QStringLiteral("multiplier")
                                                                 : QStringLiteral("length")),
                       inputs);
    }
    if (ask.role == NumberRole::length || ask.role == NumberRole::multiple) {
        // A study's length where the line has one study with one.
        const std::size_t which = ask.role == NumberRole::multiple ? 1 : 0;
        std::vector<Setting> chosen;
        std::vector<QString> names;
        for (const Call& call : s.calls) {
            const std::vector<Setting> settings = settingsOf(s, call, inputs);
            if (!call.name.isEmpty() && settings.size() > which) {
                chosen.push_back(settings[which]);
                names.push_back(call.name);
            }
        }
        if (distinct(names).size() > 1) {
            return NumberNotFound{QStringLiteral("it has the studies %1").arg(listed(names))};
        }
        return rewrite(statement, s, chosen, ask, QStringLiteral("it has no study with a length"),
                       inputs);
    }
    // Nothing said of which: the line's only number.
    std::vector<Setting> all = literalsWhere(s, [](const Literal&) { return true; });
    if (all.size() > 1) {
        std::vector<QString> values;
        for (const Setting& setting : all) {
            values.push_back(s.textAt(setting.token));
        }
        return NumberNotFound{QStringLiteral("it has %1").arg(listed(values))};
    }
    return rewrite(statement, s, all, ask, QStringLiteral("it has no number"), inputs);
}

}  // namespace pm::models
