/*
 * Measures a strategy's warm-up as the longest reach of its lines, and finds the one changed line
 * that pushes it past a limit. Every question is answered by checking a whole text again:
 * tooFarBack puts changed lines back one at a time, asks warmUpMinutes whether the rest passes,
 * then rewrites a number in the guilty line and asks again. Lines are read in parallel, so reaches
 * are compared by maximum and not added up. A text that does not check has no warm-up and counts
 * as not passing.
 */
#include "model_server/change_warmup.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "model_server/statement_numbers.h"
#include "model_server/strategy_lines.h"
#include "strategy_language/checker.h"

namespace pm::models {

namespace {

namespace sl = strategy_language;

// Any symbol and category: the warm-up does not hang on the universe.
class AnyCatalog : public sl::StrategyCatalog {
  public:
    bool isSymbol(const QString&) const override { return true; }
    bool isCategory(const QString&) const override { return true; }
};

// The longest reach among the line's timeframes, starting from one bar of its own, so a line with
// no lookback still counts that bar. Each count gets one bar more: 50 bars of 1d give 51 * 1440 =
// 73440 minutes.
double lineMinutes(const sl::StrategyLine& line) {
    double longest = sl::timeframeMinutes(line.timeframe);
    for (const auto* counts : {&line.lookback.lookback, &line.lookback.warmup}) {
        for (const auto& [timeframe, bars] : *counts) {
            longest =
                std::max(longest, static_cast<double>(bars + 1) * sl::timeframeMinutes(timeframe));
        }
    }
    return longest;
}

// An ATR trail reads three lengths and one of its timeframe's completed bars.
double trailMinutes(const QString& text) {
    static const QRegularExpression trail(
        QStringLiteral("^\\s*trail\\s+after\\s+[\\d.]+\\s+atr\\b[^#\\n]*?(?:\\bon\\s+(\\d+)([mhd]))"
                       "?\\s*(?:,|#|$)"),
        QRegularExpression::MultilineOption);
    const auto match = trail.match(text);
    if (!match.hasMatch()) {
        return 0;
    }
    // A trail with no `on` part runs on 1h bars.
    const int count = match.captured(1).isEmpty() ? 1 : match.captured(1).toInt();
    const QString unit = match.captured(2).isEmpty() ? QStringLiteral("h") : match.captured(2);
    const int minutes = unit == u"m" ? count : unit == u"h" ? count * 60 : count * 1440;
    // 44 bars in all: on 4h that is 44 * 240 = 10560 minutes, a little over 7 days.
    return (14.0 * 3 + 2) * minutes;
}

// The statement with its `index`-th number literal written as `value`.
QString withNumber(const QString& statement, int index, double value) {
    // Digits joined to a letter or a dot are no number here, so the 4 of "4h" is neither counted
    // nor rewritten.
    static const QRegularExpression number(QStringLiteral("(?<![\\w.])\\d+(?:\\.\\d+)?(?![\\w.])"));
    int at = 0;
    for (auto it = number.globalMatch(statement); it.hasNext(); ++at) {
        const auto match = it.next();
        if (at == index) {
            return statement.left(match.capturedStart()) + numberText(value) +
                   statement.mid(match.capturedEnd());
        }
    }
    // With fewer numbers than `index` asks for, the statement comes back unchanged.
    return statement;
}

// The pattern must stay the same as in withNumber: a position in this list is the `index` passed
// there.
QStringList numberTexts(const QString& statement) {
    static const QRegularExpression number(QStringLiteral("(?<![\\w.])\\d+(?:\\.\\d+)?(?![\\w.])"));
    QStringList out;
    for (auto it = number.globalMatch(statement); it.hasNext();) {
        out.append(it.next().captured());
    }
    return out;
}

}  // namespace

std::optional<double> warmUpMinutes(const QString& text) {
    static const AnyCatalog catalog;
    const sl::StrategyCheck check = sl::checkStrategy(text, catalog);
    if (!check.strategy) {
        return std::nullopt;
    }
    const sl::Strategy& strategy = *check.strategy;
    double longest = lineMinutes(strategy.score);
    const auto add = [&](const sl::StrategyLine& line) {
        longest = std::max(longest, lineMinutes(line));
    };
    for (const sl::StrategyLine& line : strategy.skips) {
        add(line);
    }
    for (const sl::StrategyLine& line : strategy.exits) {
        add(line);
    }
    for (const sl::StrategyTarget& target : strategy.targets) {
        add(target.line);
    }
    for (const std::optional<sl::StrategyLine>* line :
         {&strategy.weight, &strategy.enter, &strategy.stop}) {
        if (*line) {
            add(**line);
        }
    }
    if (strategy.add) {
        add(strategy.add->line);
    }
    // The trail's reach is read from the text itself, beside the lookbacks of the checked lines.
    return std::max(longest, trailMinutes(text));
}

std::optional<TooFarBack> tooFarBack(const QString& original, const QString& changed,
                                     double limitDays) {
    // Days to minutes, the unit of warmUpMinutes; a warm-up exactly at the limit passes.
    const double limit = limitDays * 1440;
    const std::optional<double> whole = warmUpMinutes(changed);
    if (!whole || *whole <= limit) {
        return std::nullopt;
    }
    const QStringList before = original.split(u'\n');
    QStringList after = changed.split(u'\n');
    for (const LineHunk& hunk : compareLines(before, after)) {
        for (std::size_t k = 0; k < hunk.added.size(); ++k) {
            const qsizetype at = hunk.added[k];
            const QString now = after[at];
            // The line as it was, where the hunk pairs one with it; else the line taken out.
            QStringList reverted = after;
            if (k < hunk.removed.size()) {
                reverted[at] = before[hunk.removed[k]];
            } else {
                // Only the copy gets shorter; `after` keeps its length, so the positions in the
                // hunks stay valid.
                reverted.removeAt(at);
            }
            const std::optional<double> without = warmUpMinutes(reverted.join(u'\n'));
            // Putting this line back must be enough by itself. Where two changed lines both reach
            // past the limit, neither passes this test and the function ends with none.
            if (!without || *without > limit) {
                continue;
            }
            TooFarBack out{.statement = statementOf(now),
                           .days = std::ceil(*whole / 1440),
                           .added = k >= hunk.removed.size()};
            const QStringList is = numberTexts(now);
            // Tries one value with all the other changes kept in place.
            const auto fits = [&](int n, double value) {
                QStringList tried = after;
                tried[at] = withNumber(now, n, value);
                const std::optional<double> minutes = warmUpMinutes(tried.join(u'\n'));
                return minutes && *minutes <= limit;
            };
            // The longest whole value between `low` (which passes) and `high` (which does not).
            const auto longest = [&](int n, double low, double high) -> std::optional<double> {
                // Halves the gap, on the rule that a larger number never reads less far back:
                // between 50 and 200 it tries 125, then 162 if 125 passes or 87 if not.
                while (high - low > 1) {
                    const double middle = std::floor((low + high) / 2);
                    (fits(n, middle) ? low : high) = middle;
                }
                // `low` is tested once more because a caller may pass an old value never tried
                // beside the line's other edits.
                return fits(n, low) ? std::optional(low) : std::nullopt;
            };
            if (out.added) {
                // Of a line added, the first of its numbers that a smaller one lets pass.
                for (int n = 0; n < is.size(); ++n) {
                    const double value = is[n].toDouble();
                    // A number qualifies only if writing 1 in its place brings the text under the
                    // limit, which also gives the search a lower end that passes.
                    if (value > 1 && std::floor(value) == value && fits(n, 1)) {
                        out.number = is[n];
                        out.passes = longest(n, 1, value);
                        return out;
                    }
                }
                return out;
            }
            const QString old = before[hunk.removed[k]];
            static const QRegularExpression on(QStringLiteral("\\bon\\s+(\\d+[mhd])\\b"));
            const QStringList was = numberTexts(old);
            // Timeframes are not among the number texts, so equal lists with different `on` parts
            // mean the timeframe changed and the numbers did not.
            if (was == is && on.match(old).captured(1) != on.match(now).captured(1)) {
                out.timeframeWas =
                    on.match(old).hasMatch() ? on.match(old).captured(1) : QStringLiteral("1h");
                return out;
            }
            // The number the change set: the first that differs from the line as it was.
            for (int n = 0; n < is.size() && n < was.size(); ++n) {
                if (is[n] == was[n]) {
                    continue;
                }
                out.number = is[n];
                const double low = was[n].toDouble(), high = is[n].toDouble();
                // A search needs a whole old value below the new one; otherwise the number is
                // named and `passes` stays empty.
                if (high > low && std::floor(low) == low) {
                    out.passes = longest(n, low, high);
                }
                return out;
            }
            return out;
        }
    }
    return std::nullopt;
}

}  // namespace pm::models
