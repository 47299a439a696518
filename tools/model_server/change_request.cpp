// How the responder reads a change request: the strategy the trader has now, whether the message
// asks to change it, and the strategy with the change made.
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

#include "model_server/request_words.h"
#include "model_server/responder.h"
#include "model_server/strategy_lines.h"

namespace pm::models {

namespace {

QString messageText(const QJsonObject& message) {
    return messageContentText(message.value("content"));
}

// The last ```strategy block of a text, or none.
std::optional<QString> lastBlock(const QString& text) {
    static const QRegularExpression fence(QStringLiteral("```strategy\\n([\\s\\S]*?)\\n```"));
    std::optional<QString> last;
    for (auto it = fence.globalMatch(text); it.hasNext();) {
        last = it.next().captured(1);
    }
    return last;
}

// The editor's text as the app's system message quotes it; none when it is empty or not there.
std::optional<QString> editorText(const QString& system) {
    const qsizetype at = system.indexOf(QStringLiteral("The strategy text in the editor now"));
    if (at < 0) {
        return std::nullopt;
    }
    static const QRegularExpression fence(
        QStringLiteral("^[^\\n]*\\n```strategy\\n([\\s\\S]*?)\\n```"));
    const auto match = fence.match(system.mid(at));
    return match.hasMatch() && !match.captured(1).trimmed().isEmpty()
               ? std::optional(match.captured(1))
               : std::nullopt;
}

// A phrase that names the strategy: call it "X", name it "X", rename it to "X", named "X".
std::optional<QString> namedAs(const QString& userText) {
    static const QRegularExpression naming(
        QStringLiteral("\\b(?:call(?:ed)?|name[d]?|rename)\\b[^\"\\n]{0,12}\"([^\"\\n]{1,40})\""),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = naming.match(userText);
    return match.hasMatch() ? std::optional(match.captured(1).trimmed()) : std::nullopt;
}

}  // namespace

std::optional<QString> currentStrategy(const QJsonArray& messages) {
    qsizetype lastUser = -1;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages[i].toObject().value("role").toString() == u"user") {
            lastUser = i;
        }
    }
    std::optional<QString> editor, proposal;
    for (qsizetype i = 0; i < lastUser; ++i) {
        const QJsonObject message = messages[i].toObject();
        const QString role = message.value("role").toString();
        if (role == u"system") {
            editor = editorText(messageText(message));
        } else if (role == u"assistant") {
            if (const auto block = lastBlock(messageText(message))) {
                proposal = block;
            }
        }
    }
    // A proposal the trader saved or discarded since is no longer what the talk is about: the
    // editor holds what the trader kept.
    const QString asked = lastUser < 0 ? QString() : messageText(messages[lastUser].toObject());
    const bool settled = asked.contains(QStringLiteral("[The trader saved your proposal")) ||
                         asked.contains(QStringLiteral("[The trader discarded your proposal."));
    if (proposal && !settled) {
        return proposal;
    }
    return editor ? editor : proposal;
}

bool asksForChange(const QString& userText) {
    static const QRegularExpression change(
        QStringLiteral(
            "\\b(change|make (?:it|the)|set(?!\\s+up\\b)|switch|replace|instead|edit|tweak|"
            "tighter|wider|looser|shorter|longer|"
            "modify|adjust|raise|lower|increase|decrease|reduce|rename|call it|remove|"
            "drop|delete|add|tighten|widen|loosen)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // "Set up a basket bot", "switch to a new strategy": a new one, not a change.
    static const QRegularExpression another(
        QStringLiteral("\\b(a|an|new|another)\\s+(?:[\\w-]+\\s+){0,3}(bot|strategy)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return change.match(userText).hasMatch() && !another.match(userText).hasMatch();
}

namespace {

// What a request says once what it changes from is left out: "from 3 ATR to 2 ATR" asks for 2
// ATR, "2 ATR instead of 3" and "rather than 3" too; "keep everything else" asks for nothing.
QString askedFor(QString asked) {
    static const QRegularExpression thousands(QStringLiteral("(\\d),(\\d{3})\\b"));
    static const QRegularExpression rest(
        QStringLiteral("\\b(?:keep|leave)\\s+(?:everything|all|the\\s+rest)(?:\\s+else)?"
                       "(?:\\s+(?:the\\s+same|as\\s+(?:it\\s+)?is|alone))?"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression from(QStringLiteral("\\bfrom\\b[^,;.]*?\\bto\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression instead(
        QStringLiteral("\\b(?:instead\\s+of|rather\\s+than)\\b[^,;.]*?(?=\\s+and\\b|[,;.]|$)"),
        QRegularExpression::CaseInsensitiveOption);
    asked.replace(thousands, QStringLiteral("\\1\\2"));
    asked.remove(rest);
    asked.replace(from, QStringLiteral(" to "));
    asked.remove(instead);
    return asked;
}

// Where the request speaks of a kind of line: from that mention to the next of another kind.
struct Mention {
    qsizetype start = 0, end = 0;
    LineKind kind = LineKind::strategy;
};

const QString kCounts = QStringLiteral("\\d+|one|two|three|four|five|six|seven|eight|nine|ten");

std::vector<std::pair<LineKind, QRegularExpression>> mentionPatterns() {
    const auto re = [](const QString& pattern) {
        return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
    };
    // The first pattern to claim a stretch of the words has it: a trailing stop is the trail's,
    // "move the stop" the rule's, "2 lowest" the pick count's.
    return {
        {LineKind::trail, re(QStringLiteral("\\btrail(?:ing)?(?:\\s+stop)?s?\\b"))},
        {LineKind::moveStop, re(QStringLiteral("\\bmove\\s+(?:the\\s+)?stop\\b"))},
        {LineKind::exitAfter,
         re(QStringLiteral("\\bexit\\s+after\\b|\\bhold\\s+(?:for|at\\s+most)\\b"))},
        {LineKind::wait,
         re(QStringLiteral(
             "\\bafter\\s+(?:an\\s+)?exit\\s+wait\\b|\\bwait\\s+\\d+\\s+rebalances?\\b"))},
        {LineKind::stop, re(QStringLiteral("\\bstop(?:[- ]loss)?s?\\b"))},
        {LineKind::target,
         re(QStringLiteral("\\b(?:profit\\s+)?targets?\\b|\\btake[- ]profits?\\b"))},
        {LineKind::pick,
         re(QStringLiteral(
                "\\bpick(?:s|ed)?\\b|\\b(?:top|hold(?:s|ing)?)\\s+(?:%1)\\b|"
                "\\b(?:%1)\\s+(?:contracts?|symbols?|markets?|names?|coins?|lowest|"
                "highest|strongest|weakest|best|worst)\\b|long/short|long\\s+and\\s+short|"
                "\\bgo\\s+short\\b|\\bshort\\s+(?:the|bottom)\\b|\\blong[- ]only\\b")
                .arg(kCounts))},
        {LineKind::rebalance,
         re(QStringLiteral(
             "\\brebalanc\\w*|\\bhourly\\b|\\bdaily\\b|\\bweekly\\b|\\bevery\\s+"
             "(?:\\d+\\s*(?:h\\b|hours?)|hour|day|week)\\b|\\bonce\\s+a\\s+(?:day|week)\\b"))},
        {LineKind::weight, re(QStringLiteral("\\bweight\\w*|\\bequal(?:ly)?\\b|\\brisk\\b"))},
        {LineKind::keep, re(QStringLiteral("\\bkeep\\b"))},
        {LineKind::kill, re(QStringLiteral("\\bkill\\b|\\bmax(?:imum)?\\s+drawdown\\b"))},
        {LineKind::cap,
         re(QStringLiteral("\\bcap\\b|\\buse\\s+at\\s+most\\b|\\bbuying\\s+power\\b"))},
        {LineKind::score,
         re(QStringLiteral("\\bscore\\b|\\brank(?:ed|ing)?\\s+by\\b|\\blowest\\b|\\bbottom\\b|"
                           "\\bweakest\\b|\\bmost\\s+oversold\\b|\\bhighest\\b|") +
            indicatorPattern())},
        {LineKind::universe,
         re(QStringLiteral("\\buniverse\\b|\\ball\\s+(?:the\\s+)?contracts\\b|\\beverything\\b"))},
    };
}

// The words of each kind of line the request speaks of, its mentions' stretches joined.
struct Segment {
    QString lead;   // the words before the kind's first mention, since the one before it
    QString words;  // from each mention to the next of another kind
};

std::map<LineKind, Segment> segmentsOf(const QString& asked, const QJsonArray& contracts) {
    std::vector<Mention> found;
    for (const auto& [kind, pattern] : mentionPatterns()) {
        for (auto it = pattern.globalMatch(asked); it.hasNext();) {
            const auto match = it.next();
            found.push_back({match.capturedStart(), match.capturedEnd(), kind});
        }
    }
    // A contract or a category named is the universe's.
    for (const QJsonValue& value : contracts) {
        const QJsonObject contract = value.toObject();
        // As universeOf reads them: symbols as written, categories and names (3 letters or more)
        // in any case.
        const QString name = contract.value("name").toString();
        const std::pair<QString, bool> named[] = {{contract.value("symbol").toString(), true},
                                                  {contract.value("category").toString(), false},
                                                  {name.size() >= 3 ? name : QString(), false}};
        for (const auto& [word, symbol] : named) {
            if (word.isEmpty()) {
                continue;
            }
            const QRegularExpression pattern(
                QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(word)),
                symbol ? QRegularExpression::NoPatternOption
                       : QRegularExpression::CaseInsensitiveOption);
            for (auto it = pattern.globalMatch(asked); it.hasNext();) {
                const auto match = it.next();
                found.push_back({match.capturedStart(), match.capturedEnd(), LineKind::universe});
            }
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Mention& a, const Mention& b) { return a.start < b.start; });
    std::vector<Mention> kept;
    for (const Mention& m : found) {
        if (kept.empty() || m.start >= kept.back().end) {
            kept.push_back(m);
        }
    }
    std::map<LineKind, Segment> segments;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (!segments.contains(kept[i].kind)) {
            const qsizetype from = i == 0 ? 0 : kept[i - 1].end;
            segments[kept[i].kind].lead = asked.mid(from, kept[i].start - from);
        }
        std::size_t next = i + 1;
        while (next < kept.size() && kept[next].kind == kept[i].kind) {
            ++next;
        }
        const qsizetype end = next < kept.size() ? kept[next].start : asked.size();
        segments[kept[i].kind].words += asked.mid(kept[i].start, end - kept[i].start) + u' ';
        i = next - 1;
    }
    return segments;
}

// A number the words ask for, with its unit: the first after the last "to" when there is one
// there, else the first.
struct Value {
    double number = 0;
    QString unit;  // "atr", "%", "ticks", "bars", "hours", "days" or empty
};

std::optional<Value> valueIn(const QString& words) {
    static const QRegularExpression number(
        QStringLiteral("(-?\\d+(?:\\.\\d+)?)\\s*(?:x|×|\\*|times)?\\s*(?:the\\s+)?(atrs?\\b|%|"
                       "percent\\b|ticks?\\b|"
                       "bars?\\b|hours?\\b|h\\b|days?\\b)?"));
    static const QRegularExpression to(QStringLiteral("\\bto\\b"));
    qsizetype from = 0;
    for (auto it = to.globalMatch(words); it.hasNext();) {
        from = it.next().capturedEnd();
    }
    auto match = number.match(words, from);
    if (!match.hasMatch()) {
        match = number.match(words);
    }
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QString unit = match.captured(2);
    if (unit.startsWith(u"atr")) {
        unit = QStringLiteral("atr");
    } else if (unit == u"percent") {
        unit = QStringLiteral("%");
    } else if (unit.startsWith(u"tick")) {
        unit = QStringLiteral("ticks");
    } else if (unit.startsWith(u"bar")) {
        unit = QStringLiteral("bars");
    } else if (unit.startsWith(u'h')) {
        unit = QStringLiteral("hours");
    } else if (unit.startsWith(u"day")) {
        unit = QStringLiteral("days");
    }
    return Value{match.captured(1).toDouble(), unit};
}

QString numberText(double value) {
    return QString::number(value, 'g', 12);
}

bool removes(const QString& words) {
    static const QRegularExpression removal(QStringLiteral(
        "\\b(?:remove|drop|delete|no|without|get\\s+rid\\s+of|take\\s+out|turn\\s+off)\\b"));
    return removal.match(words).hasMatch();
}

// A distance in ATRs, keeping the length and the timeframe the line has, 14 on 1d otherwise.
QString atrDistance(double multiple, const std::optional<QString>& current) {
    static const QRegularExpression atr(
        QStringLiteral("\\*\\s*ta\\.atr\\(\\s*(\\d+)\\s*\\)(\\s+on\\s+\\w+)?"));
    const auto match = current ? atr.match(*current) : QRegularExpressionMatch();
    return match.hasMatch() ? QStringLiteral("%1 * ta.atr(%2)%3")
                                  .arg(numberText(multiple), match.captured(1), match.captured(2))
                            : QStringLiteral("%1 * ta.atr(14) on 1d").arg(numberText(multiple));
}

// The stop or the first target at the distance asked for; false when the words give none.
bool editDistance(StrategyLines& lines, LineKind kind, const QString& words, bool removal) {
    const QString keyword =
        kind == LineKind::stop ? QStringLiteral("stop") : QStringLiteral("target");
    if (removal) {
        lines.remove(kind);
        return true;
    }
    const std::optional<Value> value = valueIn(words);
    if (!value || value->unit == u"ticks" || value->number <= 0) {
        return false;
    }
    const std::optional<QString> current = lines.statement(kind);
    static const QRegularExpression sell(QStringLiteral(",\\s*sell\\s+[\\d.]+\\s*%\\s*$"));
    const QString kept = current ? sell.match(*current).captured(0) : QString();
    const bool atr = value->unit == u"atr" ||
                     (value->unit.isEmpty() && current && current->contains(u"ta.atr("));
    QString distance;
    if (atr) {
        distance = atrDistance(value->number, current);
    } else if (value->unit == u"%") {
        distance = QStringLiteral("%1 * close").arg(numberText(value->number / 100));
    } else {
        distance = numberText(value->number);
    }
    lines.set(keyword + u' ' + distance + kept);
    return true;
}

bool editTrail(StrategyLines& lines, const QString& words, bool removal) {
    if (removal) {
        lines.remove(LineKind::trail);
        return true;
    }
    static const QRegularExpression current(QStringLiteral(
        "^trail\\s+after\\s+([\\d.]+)\\s+(atr|ticks?)\\s+by\\s+([\\d.]+)\\s+(?:atr|ticks?)"
        "(\\s+on\\s+\\w+)?(,\\s*breakeven)?$"));
    static const QRegularExpression after(
        QStringLiteral("\\bafter\\s+(\\d+(?:\\.\\d+)?)\\s*(atrs?|ticks?)?"));
    static const QRegularExpression by(
        QStringLiteral("\\bby\\s+(\\d+(?:\\.\\d+)?)\\s*(atrs?|ticks?)?"));
    const QRegularExpressionMatch now =
        current.match(lines.statement(LineKind::trail).value_or(""));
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
    if (!start && !trailBy) {
        const std::optional<Value> value = valueIn(words);
        if (!value ||
            (value->unit != u"atr" && value->unit != u"ticks" && !value->unit.isEmpty())) {
            return false;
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
    QString breakeven = now.captured(5);
    static const QRegularExpression even(QStringLiteral("\\bbreak[- ]?even\\b"));
    if (even.match(words).hasMatch()) {
        breakeven = removes(words) ? QString() : QStringLiteral(", breakeven");
    }
    lines.set(QStringLiteral("trail after %1 %2 by %3 %2%4%5")
                  .arg(numberText(*start), unit, numberText(*trailBy), now.captured(4), breakeven));
    return true;
}

bool editPick(StrategyLines& lines, const QString& words) {
    static const QRegularExpression current(
        QStringLiteral("^pick\\s+top\\s+(\\d+)(?:\\s*,\\s*short\\s+bottom\\s+(\\d+))?"));
    const QRegularExpressionMatch now = current.match(lines.statement(LineKind::pick).value_or(""));
    static const QRegularExpression to(QStringLiteral("\\bto\\b(?!.*\\bto\\b)"));
    const auto lastTo = to.match(words);
    std::optional<int> count =
        lastTo.hasMatch() ? countOf(words.mid(lastTo.capturedEnd())) : std::nullopt;
    if (!count) {
        static const QRegularExpression said(
            QStringLiteral("\\bpicks?(?:\\s+count)?\\s+(?:to\\s+)?(%1)\\b").arg(kCounts));
        const auto match = said.match(words);
        count =
            match.hasMatch() ? countOf(QStringLiteral("top ") + match.captured(1)) : countOf(words);
    }
    const int top = count.value_or(now.hasMatch() ? now.captured(1).toInt() : 0);
    std::optional<int> shortBottom;
    if (now.hasMatch() && !now.captured(2).isEmpty()) {
        shortBottom = now.captured(2).toInt();
    }
    static const QRegularExpression longShort(
        QStringLiteral("long/short|long\\s+and\\s+short|\\bgo\\s+short\\b|\\bshort\\s+the\\b"));
    static const QRegularExpression shortCount(
        QStringLiteral("\\bshort\\s+(?:bottom\\s+)?(\\d+)\\b"));
    static const QRegularExpression longOnly(QStringLiteral("\\blong[- ]only\\b"));
    const bool asked = count || longShort.match(words).hasMatch() ||
                       shortCount.match(words).hasMatch() || longOnly.match(words).hasMatch();
    if (!asked || top < 1) {
        return false;
    }
    if (longOnly.match(words).hasMatch()) {
        shortBottom.reset();
    } else if (const auto n = shortCount.match(words); n.hasMatch()) {
        shortBottom = n.captured(1).toInt();
    } else if (longShort.match(words).hasMatch() && !shortBottom) {
        shortBottom = top;
    }
    lines.set(shortBottom
                  ? QStringLiteral("pick top %1, short bottom %2").arg(top).arg(*shortBottom)
                  : QStringLiteral("pick top %1").arg(top));
    return true;
}

bool editRebalance(StrategyLines& lines, const QString& words) {
    static const QRegularExpression to(QStringLiteral("\\bto\\b(?!.*\\bto\\b)"));
    const auto lastTo = to.match(words);
    std::optional<QString> rebalance =
        lastTo.hasMatch() ? rebalanceOf(words.mid(lastTo.capturedEnd())) : std::nullopt;
    if (!rebalance) {
        rebalance = rebalanceOf(words);
    }
    if (!rebalance) {
        return false;
    }
    lines.set(*rebalance);
    return true;
}

bool editWeight(StrategyLines& lines, const QString& words) {
    static const QRegularExpression risk(
        QStringLiteral("\\brisk\\b[^\\d]{0,20}(\\d+(?:\\.\\d+)?)\\s*%"));
    if (const auto match = risk.match(words); match.hasMatch()) {
        lines.replaceKind(LineKind::weight,
                          QStringLiteral("size risk %1% per position").arg(match.captured(1)));
        return true;
    }
    static const QRegularExpression equal(QStringLiteral("\\bequal(?:ly)?\\b"));
    if (equal.match(words).hasMatch()) {
        lines.replaceKind(LineKind::sizeRisk, QStringLiteral("weight equal"));
        return true;
    }
    return false;
}

// A rule with one number: the words' value (a percentage for the kill switch), or its removal.
bool editRule(StrategyLines& lines, LineKind kind, const QString& words, bool removal) {
    if (removal) {
        lines.remove(kind);
        return true;
    }
    const std::optional<Value> value = valueIn(words);
    if (!value || value->number <= 0) {
        return false;
    }
    const QString n = numberText(value->number);
    switch (kind) {
        case LineKind::kill:
            lines.set(QStringLiteral("kill at drawdown %1%").arg(n));
            return true;
        case LineKind::keep:
            lines.set(QStringLiteral("keep while rank <= %1").arg(n));
            return true;
        case LineKind::cap:
            lines.set(QStringLiteral("cap %1").arg(n));
            return true;
        case LineKind::wait:
            lines.set(QStringLiteral("after exit wait %1 %2")
                          .arg(n, value->number == 1 ? QStringLiteral("rebalance")
                                                     : QStringLiteral("rebalances")));
            return true;
        case LineKind::exitAfter: {
            const QString unit =
                value->unit.isEmpty() || value->unit == u"%" ? QStringLiteral("days") : value->unit;
            const QString one = unit.chopped(1);
            lines.set(QStringLiteral("exit after %1 %2").arg(n, value->number == 1 ? one : unit));
            return true;
        }
        default:
            return false;
    }
}

bool editScore(StrategyLines& lines, const QString& words) {
    bool edited = false;
    if (const Indicator* indicator = indicatorOf(words)) {
        lines.set(QStringLiteral("score ") + QString::fromUtf8(indicator->score));
        lines.set(QString::fromUtf8(indicator->input));
        edited = true;
    }
    const std::optional<QString> score = lines.statement(LineKind::score);
    static const QRegularExpression highest(QStringLiteral("\\b(highest|strongest|top)\\b"));
    if (score && (wantsLowest(words) || highest.match(words).hasMatch())) {
        static const QRegularExpression ascending(QStringLiteral("\\s+ascending\\b"));
        QString plain = *score;
        plain.remove(ascending);
        if (wantsLowest(words)) {
            static const QRegularExpression on(QStringLiteral("(\\s+on\\s+\\w+)$"));
            const auto match = on.match(plain);
            plain = match.hasMatch() ? plain.left(match.capturedStart()) +
                                           QStringLiteral(" ascending") + match.captured(1)
                                     : plain + QStringLiteral(" ascending");
        }
        lines.set(plain);
        edited = true;
    }
    return edited;
}

bool editUniverse(StrategyLines& lines, const QString& words, const QJsonArray& contracts) {
    static const QRegularExpression all(QStringLiteral(
        "\\ball\\s+(?:the\\s+)?contracts\\b|\\beverything\\b|\\buniverse\\s+all\\b"));
    QString universe = all.match(words).hasMatch() ? QStringLiteral("all") : QString();
    if (universe.isEmpty()) {
        universe = universeOf(words, contracts);
    }
    if (universe.isEmpty()) {
        return false;
    }
    lines.set(QStringLiteral("universe ") + universe);
    return true;
}

// Each statement the trader writes out between backticks: in place of the line of its kind, or
// beside it for the kinds a strategy may hold several of.
bool writtenStatements(StrategyLines& lines, QString& asked) {
    static const QRegularExpression code(QStringLiteral("`([^`\\n]+)`"));
    bool edited = false;
    for (auto it = code.globalMatch(asked); it.hasNext();) {
        const QString statement = it.next().captured(1).trimmed();
        const std::optional<LineKind> kind = kindOf(statement);
        if (!kind) {
            continue;
        }
        const bool several = *kind == LineKind::skip || *kind == LineKind::exitIf ||
                             *kind == LineKind::target || *kind == LineKind::input ||
                             *kind == LineKind::let;
        several ? lines.add(statement) : lines.set(statement);
        edited = true;
    }
    asked.remove(code);
    return edited;
}

}  // namespace

std::optional<StrategyChange> changeStrategy(const QString& text, const QString& userText,
                                             const QJsonArray& contracts) {
    StrategyLines lines(text);
    QString asked = userText;
    // "old" to "new": written in place where the old text stands; otherwise the new one is what
    // the trader asks for.
    static const QRegularExpression pair(
        QStringLiteral("\"([^\"\\n]+)\"\\s*(?:to|into|with|->|\u2192)\\s*\"([^\"\\n]+)\""),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = pair.globalMatch(userText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (lines.replace(match.captured(1), match.captured(2))) {
            asked.replace(match.captured(0), QString());
        } else {
            asked.replace(match.captured(0), match.captured(2));
        }
    }
    if (const std::optional<QString> name = namedAs(userText)) {
        lines.set(QStringLiteral("strategy \"%1\"").arg(*name));
    }
    // What else is quoted is a name, where the trader says so (above), never a wish.
    static const QRegularExpression quoted(QStringLiteral("\"[^\"\\n]*\""));
    asked.remove(quoted);
    writtenStatements(lines, asked);
    const QString words = askedFor(asked);
    // The lines the words speak of without saying what they should become: "a tighter stop".
    QStringList unclear;
    for (const auto& [kind, segment] : segmentsOf(words, contracts)) {
        const QString said = segment.words.toLower();
        // "remove the stop", "no kill switch": a removal, unless the words give a value ("drop
        // the kill switch to 10%").
        const bool removal = removes(segment.lead.toLower() + said) && !valueIn(said);
        bool edited = true;
        switch (kind) {
            case LineKind::stop:
            case LineKind::target:
                edited = editDistance(lines, kind, said, removal);
                break;
            case LineKind::trail:
                edited = editTrail(lines, said, removal);
                break;
            case LineKind::pick:
                edited = editPick(lines, said);
                break;
            case LineKind::rebalance:
                edited = editRebalance(lines, said);
                break;
            case LineKind::weight:
                edited = editWeight(lines, said);
                break;
            case LineKind::score:
                edited = editScore(lines, said);
                break;
            case LineKind::universe:
                edited = editUniverse(lines, segment.words, contracts);
                break;
            case LineKind::moveStop:
                removal ? lines.remove(LineKind::moveStop)
                        : lines.set(QStringLiteral("move stop to entry after first target"));
                break;
            default:
                edited = editRule(lines, kind, said, removal);
                break;
        }
        if (!edited) {
            const std::optional<QString> now = lines.statement(kind);
            unclear.append(now ? describe(*now) : QStringLiteral("no ") + labelOf(kind));
        }
    }
    if (lines.changes().isEmpty() && lines.already().isEmpty() && unclear.isEmpty()) {
        return std::nullopt;
    }
    return StrategyChange{.text = lines.text(),
                          .changes = lines.changes(),
                          .already = lines.already(),
                          .unclear = unclear};
}

}  // namespace pm::models
