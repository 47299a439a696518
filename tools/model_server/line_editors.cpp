#include "model_server/line_editors.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

#include "model_server/request_words.h"
#include "model_server/statement_numbers.h"

namespace pm::models {

namespace {

// Sets the line named, or adds one where the text has none.
void put(StrategyLines& lines, qsizetype at, const QString& statement) {
    at >= 0 ? lines.setAt(at, statement) : lines.set(statement);
}

QString statementAt(const StrategyLines& lines, qsizetype at) {
    return at >= 0 ? lines.statementAt(at) : QString();
}

// The " on 1d" a statement ends with, or nothing.
QString timeframeOf(const QString& statement) {
    static const QRegularExpression on(QStringLiteral("\\s+on\\s+\\w+$"));
    return on.match(statement).captured(0);
}

// A distance in ATRs, keeping the length and the timeframe the line has, 14 on 1d otherwise.
QString atrDistance(double multiple, const QString& current) {
    static const QRegularExpression atr(
        QStringLiteral("\\*\\s*ta\\.atr\\(\\s*(\\d+)\\s*\\)(\\s+on\\s+\\w+)?"));
    const auto match = atr.match(current);
    return match.hasMatch() ? QStringLiteral("%1 * ta.atr(%2)%3")
                                  .arg(numberText(multiple), match.captured(1), match.captured(2))
                            : QStringLiteral("%1 * ta.atr(14) on 1d").arg(numberText(multiple));
}

}  // namespace

Edit editDistance(StrategyLines& lines, qsizetype at, LineKind kind, const Said& said) {
    const QString keyword =
        kind == LineKind::stop ? QStringLiteral("stop") : QStringLiteral("target");
    const std::optional<Value>& value = said.becomes;
    const QString current = statementAt(lines, at);
    static const QRegularExpression sell(QStringLiteral(",\\s*sell\\s+[\\d.]+\\s*%\\s*$"));
    // The share a target sells, as the words say it or as the line has it.
    const QString kept = said.share && kind == LineKind::target
                             ? QStringLiteral(", sell %1%").arg(numberText(*said.share))
                             : sell.match(current).captured(0);
    if (!value && said.share && at >= 0 && kind == LineKind::target) {
        QString plain = current;
        plain.remove(sell);
        put(lines, at, plain + kept);
        return Edit::made;
    }
    if (!value || value->unit == u"ticks" || value->number <= 0) {
        return Edit::noValue;
    }
    const bool atr =
        value->unit == u"atr" || (value->unit.isEmpty() && current.contains(u"ta.atr("));
    QString distance;
    if (atr) {
        // A new one measures the ATR as the strategy's other distance does ("on 1h").
        const LineKind other = kind == LineKind::stop ? LineKind::target : LineKind::stop;
        const std::optional<QString> beside = lines.statement(other);
        distance = atrDistance(value->number, at < 0 && beside ? *beside : current);
    } else if (value->unit == u"%") {
        // The line's timeframe stays: the distance is taken on the bars it was.
        QString plain = current;
        plain.remove(sell);
        distance =
            QStringLiteral("%1 * close").arg(numberText(value->number / 100)) + timeframeOf(plain);
    } else {
        distance = numberText(value->number);
    }
    put(lines, at, keyword + u' ' + distance + kept);
    return Edit::made;
}

Edit editTrail(StrategyLines& lines, qsizetype at, const Said& said, QString& why) {
    const QString& words = said.asked;
    static const QRegularExpression current(QStringLiteral(
        "^trail\\s+after\\s+([\\d.]+)\\s+(atr|ticks?)\\s+by\\s+([\\d.]+)\\s+(?:atr|ticks?)"
        "(\\s+on\\s+\\w+)?(,\\s*breakeven)?$"));
    static const QRegularExpression after(
        QStringLiteral("\\bafter\\s+(\\d+(?:\\.\\d+)?)\\s*(atrs?|ticks?)?"));
    static const QRegularExpression by(
        QStringLiteral("\\bby\\s+(\\d+(?:\\.\\d+)?)\\s*(atrs?|ticks?)?"));
    const QRegularExpressionMatch now = current.match(statementAt(lines, at));
    const auto afterMatch = after.match(words);
    const auto byMatch = by.match(words);
    std::optional<double> start, trailBy;
    QString unit;
    if (afterMatch.hasMatch()) {
        start = afterMatch.captured(1).toDouble();
        unit = afterMatch.captured(2);
    }
    if (byMatch.hasMatch()) {
        trailBy = byMatch.captured(1).toDouble();
        unit = unit.isEmpty() ? byMatch.captured(2) : unit;
    }
    static const QRegularExpression even(QStringLiteral("\\bbreak[- ]?even\\b"));
    if (!start && !trailBy && now.hasMatch() && even.match(words).hasMatch()) {
        // "Breakeven on the trail": its distances as they are.
        start = now.captured(1).toDouble();
        trailBy = now.captured(3).toDouble();
        unit = now.captured(2);
    }
    if (!start && !trailBy) {
        const std::optional<Value>& value = said.becomes;
        if (!value ||
            (value->unit != u"atr" && value->unit != u"ticks" && !value->unit.isEmpty())) {
            return Edit::noValue;
        }
        trailBy = value->number;
        unit = value->unit;
    }
    unit = unit.startsWith(u"tick")  ? QStringLiteral("ticks")
           : unit.startsWith(u"atr") ? QStringLiteral("atr")
           : now.hasMatch() ? (now.captured(2).startsWith(u"tick") ? QStringLiteral("ticks")
                                                                   : QStringLiteral("atr"))
                            : QStringLiteral("atr");
    if (!trailBy) {
        trailBy = now.hasMatch() ? now.captured(3).toDouble() : *start / 2;
    }
    if (!start) {
        start = now.hasMatch() ? now.captured(1).toDouble() : *trailBy * 2;
    }
    if (*start <= *trailBy) {
        why = QStringLiteral(
                  "it would start after %1 and follow by %2: a trail starts further out "
                  "than it follows, so say both (\"trail after %3 atr by %2 atr\")")
                  .arg(numberText(*start), numberText(*trailBy), numberText(*trailBy * 2));
        return Edit::noValue;
    }
    QString breakeven = now.captured(5);
    if (even.match(words).hasMatch()) {
        static const QRegularExpression without(
            QStringLiteral("\\b(?:remove|drop|delete|no|without|turn\\s+off)\\b"));
        breakeven = without.match(words).hasMatch() ? QString() : QStringLiteral(", breakeven");
    }
    put(lines, at,
        QStringLiteral("trail after %1 %2 by %3 %2%4%5")
            .arg(numberText(*start), unit, numberText(*trailBy), now.captured(4), breakeven));
    return Edit::made;
}

Edit editPick(StrategyLines& lines, qsizetype at, const Said& said) {
    const QString& words = said.asked;
    // The count of the top is read without the short side's ("short bottom 1").
    // "Short the bottom 2", "short 2", "the short side to 1", "2 shorts".
    static const QRegularExpression shortSide(
        QStringLiteral("\\bshort\\s+(?:the\\s+)?(?:bottom\\s+)?\\d+\\b|\\b(?:short\\s+(?:side|leg|"
                       "book|bottom)|shorts|"
                       "shorting)\\b[^\\d,;]{0,20}?\\d+\\b|\\b\\d+\\s+shorts\\b"));
    const QString longWords = QString(words).remove(shortSide);
    static const QRegularExpression current(
        QStringLiteral("^pick\\s+top\\s+(\\d+)(?:\\s*,\\s*short\\s+bottom\\s+(\\d+))?"));
    const QRegularExpressionMatch now = current.match(statementAt(lines, at));
    static const QRegularExpression to(QStringLiteral("\\bto\\b(?!.*\\bto\\b)"));
    const auto lastTo = to.match(longWords);
    std::optional<int> count =
        lastTo.hasMatch() ? countOf(longWords.mid(lastTo.capturedEnd())) : std::nullopt;
    if (!count) {
        static const QRegularExpression said(QStringLiteral(
            "\\bpicks?(?:\\s+count)?\\s+(?:to\\s+)?(\\d+|one|two|three|four|five|"
            "six|seven|eight|nine|ten)\\b|\\b(\\d+|one|two|three|four|five|six|seven|"
            "eight|nine|ten)\\s+picks?\\b"));
        const auto match = said.match(longWords);
        count = match.hasMatch()
                    ? countOf(QStringLiteral("top ") + match.captured(1) + match.captured(2))
                    : countOf(longWords);
    }
    if (!count && lastTo.hasMatch()) {
        static const QRegularExpression bare(QStringLiteral("^\\s*(\\d+)\\b"));
        const auto match = bare.match(longWords.mid(lastTo.capturedEnd()));
        if (match.hasMatch() && match.captured(1).toInt() >= 1 && match.captured(1).toInt() <= 10) {
            count = match.captured(1).toInt();
        }
    }
    if (!count) {
        // "Pick the first 3": the one count the words give for the top.
        const std::vector<NumberPhrase> numbers = numberPhrases(longWords);
        if (numbers.size() == 1 && numbers.front().value.unit.isEmpty()) {
            // Held to what a whole number can be: a count past the pick's limit is refused
            // as too many, not cast out of range.
            count = static_cast<int>(std::clamp(numbers.front().value.number, -1e6, 1e6));
        }
    }
    const int top = count.value_or(now.hasMatch() ? now.captured(1).toInt() : 0);
    std::optional<int> shortBottom;
    if (now.hasMatch() && !now.captured(2).isEmpty()) {
        shortBottom = now.captured(2).toInt();
    }
    static const QRegularExpression longShort(
        QStringLiteral("long/short|long\\s+and\\s+short|\\bgo\\s+short\\b|\\bshort\\s+the\\b"));
    static const QRegularExpression shortCount(
        QStringLiteral("\\bshort\\s+(?:the\\s+)?(?:bottom\\s+)?(\\d+)\\b|\\b(?:short\\s+(?:side|"
                       "leg|book|bottom)|shorts|"
                       "shorting)\\b[^\\d,;]{0,20}?(\\d+)\\b|\\b(\\d+)\\s+shorts\\b"));
    static const QRegularExpression longOnly(QStringLiteral("\\blong[- ]only\\b"));
    const bool asked = count || longShort.match(words).hasMatch() ||
                       shortCount.match(words).hasMatch() || longOnly.match(words).hasMatch();
    if (!asked || top < 1) {
        return Edit::noValue;
    }
    if (longOnly.match(words).hasMatch()) {
        shortBottom.reset();
    } else if (const auto n = shortCount.match(words); n.hasMatch()) {
        shortBottom = (n.captured(1) + n.captured(2) + n.captured(3)).toInt();
    } else if (longShort.match(words).hasMatch() && !shortBottom) {
        shortBottom = top;
    }
    put(lines, at,
        shortBottom ? QStringLiteral("pick top %1, short bottom %2").arg(top).arg(*shortBottom)
                    : QStringLiteral("pick top %1").arg(top));
    return Edit::made;
}

Edit editRebalance(StrategyLines& lines, qsizetype at, const Said& said) {
    const QString& words = said.asked;
    static const QRegularExpression to(QStringLiteral("\\bto\\b(?!.*\\bto\\b)"));
    const auto lastTo = to.match(words);
    std::optional<QString> rebalance =
        lastTo.hasMatch() ? rebalanceOf(words.mid(lastTo.capturedEnd())) : std::nullopt;
    if (!rebalance) {
        rebalance = rebalanceOf(words);
    }
    // "At 00:10 UTC", "to 00:10": the time of a daily or weekly rebalance, the last the words
    // give ("from 00:05 to 00:10"), the line's own days where they name no schedule.
    static const QRegularExpression timeOfDay(QStringLiteral("\\b(\\d{1,2}):(\\d{2})\\b"));
    QRegularExpressionMatch asked;
    for (auto it = timeOfDay.globalMatch(words); it.hasNext();) {
        asked = it.next();
    }
    // A rebalance runs on UTC times: "9am EST" is not one of them.
    static const QRegularExpression zone(QStringLiteral(
        "\\b(?:e[sd]t|c[sd]t|m[sd]t|p[sd]t|cet|cest|eet|eest|bst|jst|ist|aest|aedt|hkt|sgt|"
        "local(?:\\s+time)?|my\\s+time|new\\s+york|london|tokyo|eastern|pacific|central)\\b"));
    if (asked.hasMatch() && zone.match(words).hasMatch()) {
        return Edit::notUtc;
    }
    const bool validTime =
        asked.hasMatch() && asked.captured(1).toInt() < 24 && asked.captured(2).toInt() < 60;
    const QString current = statementAt(lines, at);
    QString schedule = rebalance.value_or(current);
    if (validTime && timeOfDay.match(schedule).hasMatch()) {
        schedule.replace(timeOfDay, QStringLiteral("%1:%2")
                                        .arg(asked.captured(1).toInt(), 2, 10, QChar(u'0'))
                                        .arg(asked.captured(2)));
    } else if (!rebalance) {
        return asked.hasMatch() ? Edit::noTime : Edit::noValue;
    } else if (const auto kept = timeOfDay.match(current);
               !asked.hasMatch() && kept.hasMatch() && timeOfDay.match(schedule).hasMatch()) {
        // Another day or schedule keeps the time of day the line has ("on fridays").
        schedule.replace(timeOfDay, kept.captured());
    }
    put(lines, at, schedule);
    return Edit::made;
}

Edit editWeight(StrategyLines& lines, const Said& said) {
    const QString& words = said.asked;
    static const QRegularExpression risk(
        QStringLiteral("\\brisk\\b[^\\d]{0,20}(\\d+(?:\\.\\d+)?)\\s*(?:%|percent\\b)"));
    const std::vector<qsizetype> weights = lines.linesOf(LineKind::weight);
    const std::vector<qsizetype> sizing = lines.linesOf(LineKind::sizeRisk);
    if (const auto match = risk.match(words); match.hasMatch()) {
        const QString line = QStringLiteral("size risk %1% per position").arg(match.captured(1));
        put(lines, !sizing.empty() ? sizing.front() : weights.empty() ? -1 : weights.front(), line);
        return Edit::made;
    }
    static const QRegularExpression equal(QStringLiteral("\\bequal(?:ly)?\\b"));
    if (equal.match(words).hasMatch()) {
        put(lines,
            !weights.empty() ? weights.front()
            : sizing.empty() ? -1
                             : sizing.front(),
            QStringLiteral("weight equal"));
        return Edit::made;
    }
    return Edit::noValue;
}

Edit editUniverse(StrategyLines& lines, qsizetype at, const Said& said,
                  const QJsonArray& contracts) {
    static const QRegularExpression all(QStringLiteral(
        "\\ball\\s+(?:the\\s+)?contracts\\b|\\beverything\\b|\\buniverse\\s+all\\b"));
    QString universe = all.match(said.words).hasMatch() ? QStringLiteral("all") : QString();
    if (universe.isEmpty()) {
        universe = universeOf(said.original, contracts);
    }
    if (universe.isEmpty()) {
        return Edit::noValue;
    }
    put(lines, at, QStringLiteral("universe ") + universe);
    return Edit::made;
}

std::optional<Edit> editUniverseItems(StrategyLines& lines, qsizetype at, const Said& said,
                                      const QJsonArray& contracts, QString& why) {
    static const QRegularExpression out(QStringLiteral(
        "\\b(?:remove|drop|delete|without|exclude|except|minus|take\\s+(?:\\w+\\s+)?out|"
        "no\\s+longer|stop\\s+trading)\\b"));
    static const QRegularExpression in(QStringLiteral("\\b(?:add|include)\\b"));
    // "Plus", "too" add where the words do not set the universe: "switch the universe to metals
    // plus BTC" is a universe of the two.
    static const QRegularExpression besides(
        QStringLiteral("\\b(?:plus|also|too|as\\s+well|more)\\b"));
    static const QRegularExpression setting(QStringLiteral("\\b(?:to|only|just|instead)\\b"));
    const bool removing = said.removal || out.match(said.words).hasMatch();
    const bool adding =
        !removing && (in.match(said.words).hasMatch() || (besides.match(said.words).hasMatch() &&
                                                          !setting.match(said.words).hasMatch()));
    const QString named = universeOf(said.original, contracts);
    // "Everything except crypto", "all but ETH and SOL": every contract but those.
    static const QRegularExpression allBut(
        QStringLiteral("\\b(?:everything|all(?:\\s+(?:the\\s+)?contracts)?|any\\s*thing)\\s+(?:"
                       "except|but|minus|apart\\s+"
                       "from|other\\s+than|besides)\\s+(.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto match = allBut.match(said.original); match.hasMatch() && at >= 0) {
        const QString items = universeOf(match.captured(1), contracts);
        if (!items.isEmpty()) {
            lines.setAt(at, QStringLiteral("universe all except ") + items);
            return Edit::made;
        }
    }
    if (at < 0 || (!removing && !adding) || named.isEmpty()) {
        return std::nullopt;
    }
    static const QRegularExpression parts(
        QStringLiteral("^universe\\s+(.*?)(?:\\s+except\\s+(.*))?$"));
    const QString statement = lines.statementAt(at);
    const auto now = parts.match(statement);
    const auto listed = [](const QString& text) {
        QStringList items;
        for (const QString& item : text.split(u',', Qt::SkipEmptyParts)) {
            items.append(item.trimmed());
        }
        return items;
    };
    QStringList items = listed(now.captured(1));
    QStringList except = listed(now.captured(2));
    const auto categoryOf = [&](const QString& symbol) {
        for (const QJsonValue& value : contracts) {
            if (value.toObject().value("symbol").toString() == symbol) {
                return value.toObject().value("category").toString();
            }
        }
        return QString();
    };
    // Held through "all" or its category, not by name.
    const auto throughAnother = [&](const QString& item) {
        const QString category = categoryOf(item);
        return items.contains(QStringLiteral("all")) ||
               (!category.isEmpty() && items.contains(category));
    };
    for (const QString& item : named.split(QStringLiteral(", "))) {
        if (removing) {
            if (!items.contains(item) && (!throughAnother(item) || except.contains(item))) {
                why = QStringLiteral("the universe `%1` holds no %2").arg(statement, item);
                return Edit::noValue;
            }
            items.removeAll(item);
            if (throughAnother(item) && !except.contains(item)) {
                except.append(item);
            }
        } else if (except.contains(item)) {
            except.removeAll(item);
        } else if (!items.contains(item) && !throughAnother(item)) {
            items.append(item);
        }
    }
    if (items.isEmpty()) {
        why = QStringLiteral("the universe `%1` would hold nothing").arg(statement);
        return Edit::noValue;
    }
    lines.setAt(at, QStringLiteral("universe ") + items.join(QStringLiteral(", ")) +
                        (except.isEmpty()
                             ? QString()
                             : QStringLiteral(" except ") + except.join(QStringLiteral(", "))));
    return Edit::made;
}

Edit editRule(StrategyLines& lines, qsizetype at, LineKind kind, const Said& said) {
    const std::optional<Value>& value = said.becomes;
    if (!value || value->number <= 0) {
        return Edit::noValue;
    }
    const QString n = numberText(value->number);
    switch (kind) {
        case LineKind::kill:
            put(lines, at, QStringLiteral("kill at drawdown %1%").arg(n));
            return Edit::made;
        case LineKind::keep: {
            // "Under 7", "below 7", "< 7": ranks 1 to 6.
            static const QRegularExpression strictly(
                QStringLiteral("\\b(?:under|below|less\\s+than|lower\\s+than|better\\s+than)\\s+(?:"
                               "rank\\s+)?-?\\d|"
                               "<\\s*\\d"));
            const double rank =
                strictly.match(said.asked).hasMatch() ? value->number - 1 : value->number;
            if (rank < 1) {
                return Edit::noValue;
            }
            put(lines, at, QStringLiteral("keep while rank <= %1").arg(numberText(rank)));
            return Edit::made;
        }
        case LineKind::cap:
            put(lines, at, QStringLiteral("cap %1").arg(n));
            return Edit::made;
        case LineKind::resize:
            put(lines, at, QStringLiteral("resize when off by %1%").arg(n));
            return Edit::made;
        case LineKind::wait:
            put(lines, at,
                QStringLiteral("after exit wait %1 %2")
                    .arg(n, value->number == 1 ? QStringLiteral("rebalance")
                                               : QStringLiteral("rebalances")));
            return Edit::made;
        case LineKind::exitAfter: {
            // The unit said, else the one the line counts in.
            static const QRegularExpression counted(
                QStringLiteral("^exit\\s+after\\s+[\\d.]+\\s+(bar|hour|day)s?\\b"));
            const auto now = counted.match(statementAt(lines, at));
            const QString unit = !value->unit.isEmpty() && value->unit != u"%" &&
                                         value->unit != u"atr" && value->unit != u"ticks"
                                     ? value->unit
                                 : now.hasMatch() ? now.captured(1) + u's'
                                                  : QStringLiteral("days");
            put(lines, at,
                QStringLiteral("exit after %1 %2")
                    .arg(n, value->number == 1 ? unit.chopped(1) : unit));
            return Edit::made;
        }
        default:
            return Edit::noValue;
    }
}

namespace {

// The score's expression, without its keyword, `ascending` and timeframe.
QString scoreExpression(const QString& statement) {
    static const QRegularExpression parts(
        QStringLiteral("^score\\s+(.*?)(?:\\s+ascending)?(?:\\s+on\\s+\\w+)?$"));
    return parts.match(statement).captured(1).trimmed();
}

// Whether an expression is one call of the function, whole: "ta.roc(close, lookback)".
bool oneCall(const QString& expression, const QString& function) {
    if (!expression.startsWith(function + u'(') || !expression.endsWith(u')')) {
        return false;
    }
    int depth = 0;
    for (qsizetype i = function.size(); i < expression.size(); ++i) {
        depth += expression[i] == u'(' ? 1 : expression[i] == u')' ? -1 : 0;
        if (depth == 0) {
            return i == expression.size() - 1;
        }
    }
    return false;
}

QString studiesNamed(const QStringList& functions) {
    QStringList names;
    for (const QString& function : functions) {
        names.append(studyName(function));
    }
    return names.join(QStringLiteral(" or "));
}

}  // namespace

std::optional<Edit> editStudySwap(StrategyLines& lines, qsizetype at, const Said& said,
                                  QString& why) {
    if (at < 0) {
        return std::nullopt;
    }
    const QString statement = lines.statementAt(at);
    const QStringList calls = callsIn(statement);
    QStringList asked;  // the studies the words name that the line lacks
    for (const QString& study : said.studies) {
        if (!calls.contains(study) && said.studyReplaced != study && !asked.contains(study)) {
            asked.append(study);
        }
    }
    if (asked.isEmpty()) {
        return std::nullopt;
    }
    if (asked.size() > 1) {
        why = QStringLiteral("it takes one study in place of another: say which of %1")
                  .arg(studiesNamed(asked));
        return Edit::noValue;
    }
    const QString& to = asked.front();
    std::optional<QString> from = said.studyReplaced;
    if (!from) {
        QStringList akin;
        for (const QString& call : calls) {
            if (akinStudies(call, to) && !akin.contains(call)) {
                akin.append(call);
            }
        }
        if (akin.size() > 1) {
            why = QStringLiteral("it uses %1: say which the %2 should replace")
                      .arg(studiesNamed(akin), studyName(to));
            return Edit::noValue;
        }
        from = akin.isEmpty() ? std::nullopt : std::optional(akin.front());
    }
    if (from && !calls.contains(*from)) {
        why = QStringLiteral("it uses no ") + studyName(*from);
        return Edit::noValue;
    }
    if (from && akinStudies(*from, to)) {
        // In place: the same arguments (its inputs too), the same place and sign.
        QString changed = statement;
        changed.replace(
            QRegularExpression(
                QStringLiteral("\\b%1(?=\\s*\\()").arg(QRegularExpression::escape(*from))),
            to);
        lines.setAt(at, changed);
        return Edit::made;
    }
    const bool score = lines.kindAt(at) == LineKind::score;
    if (score && (!from || oneCall(scoreExpression(statement), *from))) {
        return std::nullopt;  // the score by the other indicator, whole
    }
    why = from ? QStringLiteral(
                     "it uses the %1 inside its expression, and the %2 cannot take "
                     "its place there: write the line you want between backticks")
                     .arg(studyName(*from), studyName(to))
               : QStringLiteral("it uses no ") + studyName(to);
    return Edit::noValue;
}

Edit editScoreRanking(StrategyLines& lines, qsizetype at, const Said& said) {
    if (at < 0) {
        return Edit::noValue;
    }
    static const QRegularExpression parts(
        QStringLiteral("^score\\s+(.*?)(\\s+ascending)?(\\s+on\\s+\\w+)?$"));
    const auto now = parts.match(lines.statementAt(at));
    if (!now.hasMatch()) {
        return Edit::noValue;
    }
    QString expression = now.captured(1);
    bool ascending = !now.captured(2).isEmpty();
    bool asked = false;
    // Another indicator, at its usual length (or the one said): the ranking's direction and
    // timeframe stay as they are.
    const Indicator* indicator = indicatorOf(said.asked, said.studyReplaced.value_or(QString()));
    // "The SMA length" speaks of an SMA the score has; "a 20-day SMA", "by SMA" asks for one.
    // A number beside it that is not its length ("the RSI to 80") is no score's.
    if (indicator && (said.role != NumberRole::length || said.lengthBeforeStudy) &&
        (!said.becomes || said.lengthBeforeStudy)) {
        static const QRegularExpression input(QStringLiteral("^input\\s+(\\w+)\\s*=\\s*([\\d.]+)"));
        const auto declared = input.match(QString::fromUtf8(indicator->input));
        QString score = QString::fromUtf8(indicator->score);
        const QStringList calls = callsIn(score);
        if (calls.isEmpty() || !callsIn(expression).contains(calls.front())) {
            const QString length = said.becomes && said.lengthBeforeStudy
                                       ? numberText(said.becomes->number)
                                       : declared.captured(2);
            score.replace(QRegularExpression(QStringLiteral("\\b%1\\b").arg(declared.captured(1))),
                          length);
            expression = score;
            asked = true;
        }
    }
    static const QRegularExpression highest(QStringLiteral("\\b(highest|strongest)\\b"));
    // "Rank the other way", "reverse the ranking": the order turned round.
    static const QRegularExpression turned(QStringLiteral(
        "\\b(?:(?:the\\s+)?other\\s+way(?:\\s+round)?|revers\\w*|flip\\w*|invert\\w*|opposite|"
        "backwards|upside\\s+down)\\b"));
    if (turned.match(said.asked).hasMatch() && !wantsLowest(said.asked) &&
        !highest.match(said.asked).hasMatch()) {
        ascending = !ascending;
        asked = true;
    } else if (wantsLowest(said.asked)) {
        ascending = true;
        asked = true;
    } else if (highest.match(said.asked).hasMatch()) {
        ascending = false;
        asked = true;
    }
    if (!asked) {
        return Edit::noValue;
    }
    lines.setAt(at, QStringLiteral("score ") + expression +
                        (ascending ? QStringLiteral(" ascending") : QString()) + now.captured(3));
    return Edit::made;
}

}  // namespace pm::models
