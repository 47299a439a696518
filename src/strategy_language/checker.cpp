/*
 * Checks a parsed strategy program and, if it has no errors, builds the Strategy from it.
 * checkStrategy parses the text and hands the result to checkProgram, which stops at syntax errors
 * or else runs a Checker. The Checker's passes collect errors and finished lines in its members,
 * and assemble then copies the lines and the settings into the Strategy. Errors leave sorted by
 * position in the text, whichever pass found them. The rest serves messages: numbers written for
 * reading and the place where an expression begins.
 */
#include "strategy_language/checker.h"

#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "core/number_text.h"
#include "strategy_language/checker_internal.h"
#include "strategy_language/parser.h"

namespace pm::strategy_language::check_detail {

namespace {

int rounded(double v) {
    return int(std::clamp(std::round(v), -1e9, 1e9));
}

}  // namespace

// The four passes run even when an earlier one found errors, so one check reports the errors of
// all of them. Assembling waits for an empty list because it reads the statements without checking
// them again.
void Checker::run() {
    checkStructure();
    checkDeclarations();
    checkRuleLines();
    checkSettings();
    if (errors.empty())
        assemble();
}

void Checker::assemble() {
    const auto* pick = first<PickStatement>(StatementKind::pick);
    const auto* rebalance = first<RebalanceStatement>(StatementKind::rebalance);
    if (!universe_ || !scoreLine_ || !pick || !rebalance)
        return;  // reported above
    // Universe and score go in at creation because their types have no default constructor; the
    // other fields start at their defaults and are filled below.
    Strategy s{.name = first<StrategyStatement>(StatementKind::strategy)->name,
               .universe = *universe_,
               .score = *scoreLine_};
    for (const InputStatement* input : inputOrder_)
        s.inputs.push_back({input->name});
    s.skips = skipLines_;
    s.weight = weightLine_;
    s.pickTop = rounded(pick->top->value);
    if (pick->shortBottom)
        s.shortBottom = rounded(pick->shortBottom->value);
    s.schedule.kind = rebalance->rebalanceKind;
    // Only everyHours takes its period from the statement. The others get the fixed length of
    // their cycle in hours, 7 * 24 = 168 for a week.
    switch (rebalance->rebalanceKind) {
        case RebalanceKind::hourly:
            s.schedule.periodHours = 1;
            break;
        case RebalanceKind::everyHours:
            s.schedule.periodHours = rebalance->hours;
            break;
        case RebalanceKind::daily:
            s.schedule.periodHours = 24;
            break;
        case RebalanceKind::weekly:
            s.schedule.periodHours = 168;
            break;
    }
    s.schedule.hour = rebalance->hour;
    s.schedule.minute = rebalance->minute;
    s.schedule.weekday = rebalance->weekday;
    if (const auto* keep = first<KeepStatement>(StatementKind::keep))
        s.keepRank = rounded(keep->rank->value);
    s.enter = enterLine_;
    s.exits = exitLines_;
    if (const auto* after = first<ExitAfterStatement>(StatementKind::exitAfter)) {
        s.exitAfter = rounded(after->count->value);
    }
    // Needs both parts: the statement gives the number of times, while addLine_ holds its checked
    // expression.
    if (const auto* add = first<AddStatement>(StatementKind::add); add && addLine_) {
        s.add = StrategyAdd{*addLine_, rounded(add->times->value)};
    }
    s.stop = stopLine_;
    for (const StrategyLine& line : targetLines_)
        s.targets.push_back({line});
    if (const auto* wait = first<WaitStatement>(StatementKind::wait))
        s.waitRebalances = rounded(wait->count->value);
    // Set last, so an early return leaves no half-filled strategy behind.
    strategy = std::move(s);
}

}  // namespace pm::strategy_language::check_detail

namespace pm::strategy_language {

namespace {

// The passes find errors in their own order, so they are put in the order of the text. The stable
// sort keeps errors at the same position in the order they were found.
void sortErrors(std::vector<StrategyError>& errors) {
    std::stable_sort(errors.begin(), errors.end(),
                     [](const StrategyError& a, const StrategyError& b) {
                         if (a.pos.line != b.pos.line)
                             return a.pos.line < b.pos.line;
                         return a.pos.column < b.pos.column;
                     });
}

// The digits of a whole number too large for its shortest text without an exponent (1e21 and
// up): the shortest digits that read
// back as the same double, followed by the zeros of its exponent.
QString wholeDigits(double value) {
    std::array<char, 64> buffer{};
    // Without a precision, to_chars gives the shortest digits that read back as the same value.
    // The sign is left out here and put back at the end.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::abs(value),
                                      std::chars_format::scientific);
    const std::string_view text(buffer.data(),
                                static_cast<std::size_t>(result.ptr - buffer.data()));
    const std::size_t e = text.find('e');
    std::string digits;
    for (const char c : text.substr(0, e)) {
        if (c != '.')
            digits += c;
    }
    const int exponent = std::stoi(std::string(text.substr(e + 1)));
    // The first digit stands before the point, so the number has exponent + 1 digits in all. For
    // 1.5e+21 the digits are 15, and 21 - 2 + 1 = 20 zeros make it 22 digits long.
    const int zeros = exponent - static_cast<int>(digits.size()) + 1;
    if (zeros > 0)
        digits.append(static_cast<std::size_t>(zeros), '0');
    return QString::fromStdString((value < 0 ? "-" : "") + digits);
}

}  // namespace

QString messageNumber(double value) {
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("infinity") : QStringLiteral("-infinity");
    QString text = core::doubleToShortestQString(value);
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    if (text.contains(u"e+"))
        text = wholeDigits(value);  // 1e+21 is written out: 1,000,000,000,000,000,000,000
    // Text that still has an exponent, or the N of NaN, is no plain row of digits and is returned
    // without grouping.
    if (text.contains(u'e') || text.contains(u'N'))
        return text;
    // The sign is set aside so that it is not counted as a digit; -123456 would otherwise become
    // -,123,456.
    const bool negative = text.startsWith(u'-');
    if (negative)
        text.remove(0, 1);
    const qsizetype dot = text.indexOf(u'.');
    QString whole = dot < 0 ? text : text.left(dot);
    const QString rest = dot < 0 ? QString() : text.mid(dot);
    // Works from the right, so an inserted comma does not shift the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567. Stopping above 0 keeps a comma from the front of 123.
    // The fraction stays ungrouped.
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, u',');
    return (negative ? QStringLiteral("-") : QString()) + whole + rest;
}

// Follows the leftmost child, since these kinds begin with another expression and their own
// position need not be the start. In a + b > c it goes from the comparison to the sum and then to
// a.
SourcePos exprStart(const Expr& e) {
    switch (e.kind) {
        case ExprKind::ternary:
            return exprStart(*as<TernaryExpr>(e).condition);
        case ExprKind::binary:
            return exprStart(*as<BinaryExpr>(e).left);
        case ExprKind::at:
            return exprStart(*as<AtExpr>(e).expr);
        case ExprKind::history:
            return exprStart(*as<HistoryExpr>(e).expr);
        case ExprKind::field:
            return exprStart(*as<FieldExpr>(e).target);
        default:
            return e.pos;
    }
}

StrategyCheck checkProgram(StrategyProgram program, const StrategyCatalog& catalog) {
    StrategyCheck check;
    // A program with syntax errors is not checked further, so its errors are not followed by
    // others that result from them. The program is still returned with them.
    if (!program.errors.empty()) {
        check.errors = program.errors;
        sortErrors(check.errors);
        check.program = std::move(program);
        return check;
    }
    // Moved into the result first, so the checker works on the very program that the caller
    // receives.
    check.program = std::move(program);
    check_detail::Checker checker(check.program, catalog);
    checker.run();
    check.errors = std::move(checker.errors);
    sortErrors(check.errors);
    if (check.errors.empty())
        check.strategy = std::move(checker.strategy);
    return check;
}

StrategyCheck checkStrategy(QStringView text, const StrategyCatalog& catalog) {
    return checkProgram(parseStrategy(text), catalog);
}

}  // namespace pm::strategy_language
