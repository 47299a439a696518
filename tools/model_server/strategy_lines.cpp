#include "model_server/strategy_lines.h"

#include <QRegularExpression>

#include <array>

namespace pm::models {

namespace {

struct KindInfo {
    LineKind kind;
    int rank;           // the formatter's order
    const char* label;  // the keywords the reply names it by
    const char* lead;   // the pattern of those keywords at the start of the statement
};

// In the order of LineKind.
constexpr std::array<KindInfo, 23> kKinds{{
    {LineKind::strategy, 0, "name", "strategy"},
    {LineKind::cap, 1, "cap", "cap"},
    {LineKind::universe, 2, "universe", "universe"},
    {LineKind::input, 10, "input", "input"},
    {LineKind::let, 11, "let", "let"},
    {LineKind::skip, 20, "skip if", "skip\\s+if"},
    {LineKind::score, 21, "score", "score"},
    {LineKind::pick, 22, "pick", "pick"},
    {LineKind::weight, 23, "weight", "weight"},
    {LineKind::sizeRisk, 24, "size risk", "size\\s+risk"},
    {LineKind::rebalance, 25, "rebalance", "rebalance"},
    {LineKind::keep, 26, "keep while rank <=", "keep\\s+while\\s+rank\\s*<="},
    {LineKind::resize, 27, "resize when off by", "resize\\s+when\\s+off\\s+by"},
    {LineKind::enter, 30, "enter only if", "enter\\s+only\\s+if"},
    {LineKind::exitIf, 31, "exit if", "exit\\s+if"},
    {LineKind::exitAfter, 32, "exit after", "exit\\s+after"},
    {LineKind::add, 33, "add if", "add\\s+if"},
    {LineKind::stop, 40, "stop", "stop"},
    {LineKind::target, 41, "target", "target"},
    {LineKind::moveStop, 42, "move stop to entry", "move"},
    {LineKind::trail, 43, "trail", "trail"},
    {LineKind::wait, 44, "after exit wait", "after\\s+exit\\s+wait"},
    {LineKind::kill, 45, "kill at drawdown", "kill\\s+at\\s+drawdown"},
}};

const KindInfo& infoOf(LineKind kind) {
    return kKinds[static_cast<std::size_t>(kind)];
}

// A line in its three parts: the indentation, the statement and a trailing comment (with the
// blanks before it); a blank or comment line has no statement.
struct Parts {
    QString indent, statement, comment;
};

Parts partsOf(const QString& line) {
    Parts parts;
    qsizetype start = 0;
    while (start < line.size() && line[start].isSpace()) {
        ++start;
    }
    parts.indent = line.left(start);
    bool quoted = false;
    qsizetype hash = line.size();
    for (qsizetype i = start; i < line.size(); ++i) {
        if (line[i] == u'"') {
            quoted = !quoted;
        } else if (line[i] == u'#' && !quoted) {
            hash = i;
            break;
        }
    }
    qsizetype end = hash;
    while (end > start && line[end - 1].isSpace()) {
        --end;
    }
    parts.statement = line.mid(start, end - start);
    parts.comment = line.mid(end);
    return parts;
}

// An ATR distance, "3 * ta.atr(14) on 1d": its multiple, then the rest (length, timeframe).
const QRegularExpression& atrDistance() {
    static const QRegularExpression atr(QStringLiteral(
        "(-?\\d+(?:\\.\\d+)?)\\s*\\*\\s*(ta\\.atr\\(\\s*\\d+\\s*\\)(?:\\s+on\\s+\\w+)?)"));
    return atr;
}

QString atrRest(const QString& value) {
    return atrDistance().match(value).captured(2);
}

QString withAtrShort(QString value) {
    return value.replace(atrDistance(), QStringLiteral("\\1 × ATR"));
}

// The statement's keywords and its value (the value of an input without its "=").
std::pair<QString, QString> labelAndValue(const QString& statement) {
    const std::optional<LineKind> kind = kindOf(statement);
    if (!kind) {
        return {statement, QString()};
    }
    const KindInfo& info = infoOf(*kind);
    if (*kind == LineKind::moveStop) {
        return {statement, QString()};
    }
    const QRegularExpression lead(
        QStringLiteral("^%1(?!\\w)\\s*").arg(QString::fromLatin1(info.lead)));
    QString value = statement;
    value.remove(lead);
    QString label = QString::fromLatin1(info.label);
    if (*kind == LineKind::input || *kind == LineKind::let) {
        static const QRegularExpression named(QStringLiteral("^(\\w+)\\s*=?\\s*"));
        const auto match = named.match(value);
        label += u' ' + match.captured(1);
        value = value.mid(match.capturedLength());
    }
    return {label, value.trimmed()};
}

QString joined(const QString& label, const QString& value) {
    return value.isEmpty() ? label : label + u' ' + value;
}

}  // namespace

std::optional<LineKind> kindOf(const QString& statement) {
    const QString s = statement.trimmed();
    if (s.isEmpty() || s.startsWith(u'#')) {
        return std::nullopt;
    }
    for (const KindInfo& info : kKinds) {
        const QRegularExpression lead(
            QStringLiteral("^%1(?!\\w)").arg(QString::fromLatin1(info.lead)));
        if (lead.match(s).hasMatch()) {
            return info.kind;
        }
    }
    return std::nullopt;
}

QString labelOf(LineKind kind) {
    return QString::fromLatin1(infoOf(kind).label);
}

QString describe(const QString& statement) {
    const auto [label, value] = labelAndValue(statement.trimmed());
    return joined(label, withAtrShort(value));
}

QString describeChange(const QString& before, const QString& after) {
    const auto [was, old] = labelAndValue(before.trimmed());
    const auto [is, now] = labelAndValue(after.trimmed());
    if (was != is || kindOf(before) == LineKind::moveStop) {
        return describe(before) + QStringLiteral(" → ") + describe(after);
    }
    // "3 × ATR → 2 × ATR" where only the multiple changed; every word where more did.
    const bool sameAtr = atrRest(old) == atrRest(now);
    return joined(was, sameAtr ? withAtrShort(old) : old) + QStringLiteral(" → ") +
           (sameAtr ? withAtrShort(now) : now);
}

StrategyLines::StrategyLines(const QString& text) : lines_(text.split(u'\n')) {}

qsizetype StrategyLines::find(LineKind kind) const {
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        if (kindOf(partsOf(lines_[i]).statement) == kind) {
            return i;
        }
    }
    return -1;
}

std::optional<QString> StrategyLines::statement(LineKind kind) const {
    const qsizetype at = find(kind);
    return at < 0 ? std::nullopt : std::optional(partsOf(lines_[at]).statement);
}

void StrategyLines::set(const QString& statement) {
    const std::optional<LineKind> kind = kindOf(statement);
    const qsizetype at = kind ? find(*kind) : -1;
    if (at < 0) {
        insert(statement);
        return;
    }
    const Parts parts = partsOf(lines_[at]);
    const auto words = [](const QString& s) { return s.simplified(); };
    if (words(parts.statement) == words(statement)) {
        already_.append(describe(parts.statement));
        return;
    }
    changes_.append(describeChange(parts.statement, statement));
    lines_[at] = parts.indent + statement + parts.comment;
}

void StrategyLines::add(const QString& statement) {
    for (const QString& line : lines_) {
        if (partsOf(line).statement.simplified() == statement.simplified()) {
            already_.append(describe(statement));
            return;
        }
    }
    insert(statement);
}

void StrategyLines::insert(const QString& statement) {
    const std::optional<LineKind> kind = kindOf(statement);
    const int rank = kind ? infoOf(*kind).rank : 100;
    qsizetype after = -1, first = -1;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const std::optional<LineKind> here = kindOf(partsOf(lines_[i]).statement);
        if (!here) {
            continue;
        }
        first = first < 0 ? i : first;
        if (infoOf(*here).rank <= rank) {
            after = i;
        }
    }
    const qsizetype at = after >= 0 ? after + 1 : first >= 0 ? first : lines_.size();
    lines_.insert(at, statement);
    changes_.append(QStringLiteral("added ") + describe(statement));
}

void StrategyLines::remove(LineKind kind) {
    const qsizetype at = find(kind);
    if (at < 0) {
        already_.append(QStringLiteral("no ") + labelOf(kind));
        return;
    }
    changes_.append(QStringLiteral("removed ") + describe(partsOf(lines_[at]).statement));
    lines_.removeAt(at);
}

void StrategyLines::replaceKind(LineKind was, const QString& statement) {
    const qsizetype at = find(was);
    if (at < 0) {
        set(statement);
        return;
    }
    const Parts parts = partsOf(lines_[at]);
    changes_.append(describeChange(parts.statement, statement));
    lines_[at] = parts.indent + statement + parts.comment;
}

bool StrategyLines::replace(const QString& from, const QString& to) {
    bool found = false;
    for (QString& line : lines_) {
        if (!line.contains(from)) {
            continue;
        }
        found = true;
        const QString before = partsOf(line).statement;
        line.replace(from, to);
        changes_.append(describeChange(before, partsOf(line).statement));
    }
    return found;
}

}  // namespace pm::models
