#include "app/strategy/editor/strategy_highlight.h"

#include <QSet>
#include <algorithm>
#include <optional>

namespace pm::app::strategy {

namespace sl = strategy_language;

namespace strategy_highlight {

bool touching(const sl::StrategyToken& first, const sl::StrategyToken& second) {
    return first.offset + int(first.text.size()) == second.offset;
}

bool isWordOrNumber(const sl::StrategyToken& token) {
    return token.kind == sl::StrategyTokenKind::word || token.kind == sl::StrategyTokenKind::number;
}

const QSet<QString>& keywordSet() {
    static const QSet<QString> set(strategyKeywords().begin(), strategyKeywords().end());
    return set;
}

const QSet<QString>& valueSet() {
    static const QSet<QString> set(strategyValueWords().begin(), strategyValueWords().end());
    return set;
}

bool isUniverseWord(const QString& word) {
    return word == u"all" || word == u"except" || word == u"universe";
}

bool isNamePrefix(const QString& word) {
    return word == u"ta" || word == u"math" || word == u"position" || word == u"dayofweek";
}

// A prefix, a touching dot and a touching word: the three tokens of a member name.
bool opensMember(const std::vector<sl::StrategyToken>& tokens, std::size_t i) {
    return i + 2 < tokens.size() && isNamePrefix(tokens[i].text) && tokens[i + 1].isOp(u".") &&
           touching(tokens[i], tokens[i + 1]) &&
           tokens[i + 2].kind == sl::StrategyTokenKind::word &&
           touching(tokens[i + 1], tokens[i + 2]);
}

StrategyHighlight ofKind(sl::StrategyTokenKind kind) {
    switch (kind) {
        case sl::StrategyTokenKind::number:
            return StrategyHighlight::number;
        case sl::StrategyTokenKind::timeframe:
            return StrategyHighlight::timeframe;
        case sl::StrategyTokenKind::string:
            return StrategyHighlight::string;
        case sl::StrategyTokenKind::op:
            return StrategyHighlight::op;
        case sl::StrategyTokenKind::comment:
            return StrategyHighlight::comment;
        case sl::StrategyTokenKind::word:
        case sl::StrategyTokenKind::symbol:
        case sl::StrategyTokenKind::invalid:
            break;
    }
    return StrategyHighlight::invalid;
}

}  // namespace strategy_highlight

QString highlightValueName(StrategyHighlight highlight) {
    static const char16_t* const names[kStrategyHighlightCount] = {
        u"keyword", u"function",  u"value",  u"name",     u"symbol",  u"category",
        u"number",  u"timeframe", u"string", u"operator", u"comment", u"invalid"};
    return QString::fromUtf16(names[int(highlight)]);
}

QString highlightName(StrategyHighlight highlight) {
    return QStringLiteral("StrategyHighlight.") + highlightValueName(highlight);
}

QString StrategyHighlightSpan::toString() const {
    return highlightValueName(highlight) + u'(' + QString::number(start) + QStringLiteral("..") +
           QString::number(end) + u')';
}

QStringView lineBody(QStringView line) {
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}

const QStringList& strategyKeywords() {
    static const QStringList words = {
        "strategy",  "cap",       "universe",  "input",    "let",        "skip",     "if",
        "score",     "ascending", "on",        "pick",     "top",        "short",    "bottom",
        "weight",    "equal",     "size",      "risk",     "per",        "position", "rebalance",
        "hourly",    "every",     "daily",     "at",       "weekly",     "monday",   "tuesday",
        "wednesday", "thursday",  "friday",    "saturday", "sunday",     "keep",     "while",
        "rank",      "resize",    "when",      "off",      "by",         "enter",    "only",
        "exit",      "after",     "bars",      "bar",      "hours",      "days",     "day",
        "add",       "up",        "to",        "times",    "time",       "each",     "stop",
        "target",    "sell",      "move",      "entry",    "first",      "trail",    "atr",
        "ticks",     "tick",      "breakeven", "wait",     "rebalances", "kill",     "drawdown",
        "calc",      "and",       "or",        "not",      "true",       "false",    "na",
        "all",       "except"};
    return words;
}

bool isStrategyKeyword(const QString& word) {
    return strategy_highlight::keywordSet().contains(word);
}

const QStringList& strategyBarFields() {
    static const QStringList words = {"open",   "high", "low",  "close",
                                      "volume", "hl2",  "hlc3", "ohlc4"};
    return words;
}

const QStringList& strategyValueWords() {
    static const QStringList words =
        strategyBarFields() + QStringList{"dayofweek", "hour", "minute"};
    return words;
}

const QStringList& strategyNamePrefixes() {
    static const QStringList words = {"ta", "math", "position", "dayofweek"};
    return words;
}

std::vector<StrategyHighlight> classifyTokens(const std::vector<sl::StrategyToken>& tokens) {
    using namespace strategy_highlight;
    const std::size_t n = tokens.size();
    std::vector<std::optional<StrategyHighlight>> classes(n);
    const bool universeLine = n > 0 && tokens[0].isWord(u"universe");
    int depth = 0;
    // Inside the parentheses of index(...), opened at indexDepth.
    bool inIndex = false;
    int indexDepth = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const sl::StrategyToken& token = tokens[i];
        if (token.isOp(u"(")) {
            ++depth;
            if (i > 0 && tokens[i - 1].isWord(u"index") && !inIndex) {
                inIndex = true;
                indexDepth = depth;
            }
        } else if (token.isOp(u")")) {
            if (inIndex && indexDepth == depth)
                inIndex = false;
            --depth;
        }
        if (classes[i])
            continue;
        if (token.kind == sl::StrategyTokenKind::symbol) {
            classes[i] =
                token.text == u"UTC" ? StrategyHighlight::keyword : StrategyHighlight::symbol;
            continue;
        }
        if (token.kind != sl::StrategyTokenKind::word) {
            classes[i] = ofKind(token.kind);
            continue;
        }
        if (opensMember(tokens, i)) {
            classes[i] = classes[i + 1] = classes[i + 2] = StrategyHighlight::function;
        } else if (i > 0 && tokens[i - 1].isOp(u".") && touching(tokens[i - 1], token)) {
            classes[i] = StrategyHighlight::value;
        } else if (((universeLine && i > 0) || inIndex) && !isUniverseWord(token.text)) {
            classes[i] = StrategyHighlight::category;
            for (std::size_t j = i;
                 j + 2 < n && tokens[j + 1].isOp(u"-") && touching(tokens[j], tokens[j + 1]) &&
                 isWordOrNumber(tokens[j + 2]) && touching(tokens[j + 1], tokens[j + 2]);
                 j += 2)
                classes[j + 1] = classes[j + 2] = StrategyHighlight::category;
        } else if (token.text == u"index") {
            classes[i] = StrategyHighlight::function;
        } else if (keywordSet().contains(token.text)) {
            classes[i] = StrategyHighlight::keyword;
        } else if (valueSet().contains(token.text)) {
            classes[i] = StrategyHighlight::value;
        } else {
            classes[i] = StrategyHighlight::name;
        }
    }
    std::vector<StrategyHighlight> result;
    result.reserve(n);
    for (const auto& c : classes)
        result.push_back(*c);
    return result;
}

namespace strategy_highlight {

StrategyHighlightSpans lineSpans(QStringView body, int lineNumber, int offset) {
    const std::vector<sl::StrategyToken> tokens = sl::lexLine(body, lineNumber, {.offset = offset});
    const std::vector<StrategyHighlight> classes = classifyTokens(tokens);
    StrategyHighlightSpans spans;
    spans.reserve(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i)
        spans.push_back({.start = tokens[i].offset,
                         .end = tokens[i].offset + int(tokens[i].text.size()),
                         .highlight = classes[i]});
    return spans;
}

// Calls `visit(line, lineNumber, offset)` for every line of the text, split at "\n".
template <class Visit>
void forEachLine(QStringView text, Visit&& visit) {
    int offset = 0;
    int lineNumber = 1;
    qsizetype from = 0;
    while (true) {
        const qsizetype newline = text.indexOf(u'\n', from);
        const QStringView line = text.mid(from, (newline < 0 ? text.size() : newline) - from);
        visit(line, lineNumber, offset);
        if (newline < 0)
            break;
        offset += int(line.size()) + 1;
        from = newline + 1;
        ++lineNumber;
    }
}

}  // namespace strategy_highlight

const StrategyHighlightSpans& StrategyHighlightCache::spans(const QString& text) {
    if (filled_ && text == text_)
        return spans_;
    QHash<QString, StrategyHighlightSpans> lines;
    lines.reserve(lines_.size() + 1);
    StrategyHighlightSpans spans;
    spans.reserve(spans_.size() + 8);
    strategy_highlight::forEachLine(text, [&](QStringView line, int lineNumber, int offset) {
        const QString body = lineBody(line).toString();
        auto known = lines.constFind(body);
        if (known == lines.cend()) {
            auto previous = lines_.constFind(body);
            known = lines.insert(body, previous != lines_.cend()
                                           ? *previous
                                           : strategy_highlight::lineSpans(body, lineNumber, 0));
        }
        for (const StrategyHighlightSpan& span : *known)
            spans.push_back({span.start + offset, span.end + offset, span.highlight});
    });
    text_ = text;
    filled_ = true;
    spans_ = std::move(spans);
    lines_ = std::move(lines);
    return spans_;
}

StrategyHighlightSpans highlightStrategy(QStringView text) {
    StrategyHighlightSpans spans;
    strategy_highlight::forEachLine(text, [&](QStringView line, int lineNumber, int offset) {
        const StrategyHighlightSpans own =
            strategy_highlight::lineSpans(lineBody(line), lineNumber, offset);
        spans.insert(spans.end(), own.begin(), own.end());
    });
    return spans;
}

std::set<int> strategyErrorStarts(QStringView text, const StrategyHighlightSpans& spans,
                                  const std::vector<sl::StrategyError>& errors) {
    std::set<int> starts;
    if (errors.empty())
        return starts;
    std::vector<int> lineStarts{0};
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'\n')
            lineStarts.push_back(int(i) + 1);
    const int lineCount = int(lineStarts.size());
    for (const sl::StrategyError& error : errors) {
        const int line = error.pos.line;
        if (line <= 0 || line > lineCount)
            continue;
        const int lineStart = lineStarts[line - 1];
        const int lineEnd = line < lineCount ? lineStarts[line] - 1 : int(text.size());
        const int offset = lineStart + error.pos.column - 1;
        auto it =
            std::lower_bound(spans.begin(), spans.end(), lineStart,
                             [](const StrategyHighlightSpan& s, int at) { return s.start < at; });
        const StrategyHighlightSpan* marked = nullptr;
        for (; it != spans.end() && it->start < lineEnd; ++it) {
            marked = &*it;
            if (it->end > offset)
                break;
        }
        if (marked)
            starts.insert(marked->start);
    }
    return starts;
}

}  // namespace pm::app::strategy
