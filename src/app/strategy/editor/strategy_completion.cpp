#include "app/strategy/editor/strategy_completion.h"

#include <QSet>
#include <algorithm>

#include "app/strategy/editor/strategy_highlight.h"
#include "strategy_language/functions.h"
#include "strategy_language/parser.h"

namespace pm::app::strategy {

namespace sl = strategy_language;

namespace strategy_completion {

using Kind = StrategyCompletionKind;
using Tokens = std::vector<sl::StrategyToken>;

StrategyCompletion plain(const QString& word, Kind kind) {
    return {.label = word, .insert = word, .kind = kind, .detail = std::nullopt};
}

int tokenEnd(const sl::StrategyToken& token) {
    return token.offset + int(token.text.size());
}

bool isWordOrNumber(const sl::StrategyToken& token) {
    return token.kind == sl::StrategyTokenKind::word || token.kind == sl::StrategyTokenKind::number;
}

const StrategyCompletion& indexEntry() {
    static const StrategyCompletion entry{.label = QStringLiteral("index"),
                                          .insert = QStringLiteral("index("),
                                          .kind = Kind::function,
                                          .detail = QStringLiteral("(universe)")};
    return entry;
}

// The members of every prefix and the keywords, built once: the general case offers them all.
const std::vector<StrategyCompletion>& generalTail() {
    static const std::vector<StrategyCompletion> tail = [] {
        std::vector<StrategyCompletion> entries;
        for (const QString& word : strategyValueWords())
            entries.push_back(plain(word, Kind::value));
        for (const QString& prefix : strategyNamePrefixes()) {
            std::vector<StrategyCompletion> members = strategyMembers(prefix);
            entries.insert(entries.end(), members.begin(), members.end());
        }
        entries.push_back(indexEntry());
        for (const QString& word : strategyKeywords())
            if (word != u"position")
                entries.push_back(plain(word, Kind::keyword));
        return entries;
    }();
    return tail;
}

void appendSymbols(std::vector<StrategyCompletion>& to, const QStringList& symbols) {
    for (const QString& symbol : symbols)
        to.push_back(plain(symbol, Kind::symbol));
}

// The strategy's own names: its inputs, each once, then its lets.
void appendOwnNames(std::vector<StrategyCompletion>& to, QStringView text) {
    const sl::StrategyProgram program = sl::parseStrategy(text);
    QSet<QString> inputs;
    for (const sl::StatementPtr& statement : program.statements) {
        if (statement->kind != sl::StatementKind::input)
            continue;
        const QString& name = sl::as<sl::InputStatement>(*statement).name;
        if (!inputs.contains(name)) {
            inputs.insert(name);
            to.push_back(plain(name, Kind::input));
        }
    }
    for (const sl::StatementPtr& statement : program.statements) {
        if (statement->kind != sl::StatementKind::let)
            continue;
        const auto& let = sl::as<sl::LetStatement>(*statement);
        if (let.params)
            to.push_back({.label = let.name,
                          .insert = let.name + u'(',
                          .kind = Kind::let,
                          .detail = u'(' + let.params->join(QStringLiteral(", ")) + u')'});
        else
            to.push_back(plain(let.name, Kind::let));
    }
}

struct Range {
    int start = 0;
    int end = 0;
};

std::optional<StrategyCompletions> result(std::vector<StrategyCompletion> ranked, Range range,
                                          int lineStart) {
    if (ranked.empty())
        return std::nullopt;
    return StrategyCompletions{
        .start = lineStart + range.start, .end = lineStart + range.end, .items = std::move(ranked)};
}

// Inside a comment, or in a string that is still open at the caret.
bool inCommentOrString(const Tokens& tokens, int column) {
    for (const sl::StrategyToken& token : tokens) {
        if (token.offset >= column)
            break;
        if (token.kind == sl::StrategyTokenKind::comment)
            return true;
        if (token.kind == sl::StrategyTokenKind::string && column < tokenEnd(token))
            return true;
        // An unterminated string runs to the line's end.
        if (token.kind == sl::StrategyTokenKind::invalid && token.text.startsWith(u'"'))
            return true;
    }
    return false;
}

std::optional<StrategyCompletions> afterDot(QStringView line, const Tokens& before, Range range,
                                            int column, int lineStart) {
    const std::size_t n = before.size();
    if (n < 2 || !tokensTouch(before[n - 2], before[n - 1]))
        return std::nullopt;
    const sl::StrategyToken& owner = before[n - 2];
    if (owner.kind == sl::StrategyTokenKind::word && strategyNamePrefixes().contains(owner.text)) {
        range.start = owner.offset;
        return result(rankCompletions(strategyMembers(owner.text),
                                      line.mid(owner.offset, column - owner.offset)),
                      range, lineStart);
    }
    std::vector<StrategyCompletion> candidates;
    QStringList fields;
    if (owner.kind == sl::StrategyTokenKind::symbol)
        fields = strategyBarFields();
    else if (owner.isOp(u")"))
        fields = fieldsAfterCall(Tokens(before.begin(), before.end() - 1));
    for (const QString& field : fields)
        candidates.push_back(plain(field, Kind::value));
    return result(rankCompletions(candidates, line.mid(range.start, column - range.start)), range,
                  lineStart);
}

std::optional<StrategyCompletions> inUniverse(QStringView line, Tokens before, Range range,
                                              int column, int lineStart, bool all,
                                              const StrategyCompletionLists& lists) {
    const bool universeLine = !before.empty() && before.front().isWord(u"universe");
    // Hyphenated category parts before the caret belong to the completed word.
    while (before.size() >= 2) {
        const sl::StrategyToken& dash = before[before.size() - 1];
        const sl::StrategyToken& part = before[before.size() - 2];
        if (!dash.isOp(u"-") || tokenEnd(dash) != range.start || !isWordOrNumber(part) ||
            tokenEnd(part) != dash.offset || (universeLine && before.size() == 2))
            break;
        range.start = part.offset;
        before.resize(before.size() - 2);
    }
    const QStringView prefix = line.mid(range.start, column - range.start);
    if (!all && prefix.isEmpty())
        return std::nullopt;
    std::vector<StrategyCompletion> candidates{plain(QStringLiteral("all"), Kind::keyword)};
    if (universeLine && before.size() > 1)
        candidates.push_back(plain(QStringLiteral("except"), Kind::keyword));
    if (!universeLine)
        candidates.push_back(plain(QStringLiteral("universe"), Kind::keyword));
    for (const QString& category : lists.categories)
        candidates.push_back(plain(category, Kind::category));
    appendSymbols(candidates, lists.symbols);
    return result(rankCompletions(candidates, prefix), range, lineStart);
}

// 0: the label starts with the prefix as typed (or its lower case does); 1: only without regard
// to case; 2: the part after the label's first dot starts with it; -1: no match.
int rankOf(const QString& label, QStringView prefix) {
    if (label.startsWith(prefix, Qt::CaseInsensitive)) {
        if (label.startsWith(prefix))
            return 0;
        return label.toLower().startsWith(prefix) ? 0 : 1;
    }
    const qsizetype dot = label.indexOf(u'.');
    if (dot >= 1 && QStringView(label).mid(dot + 1).startsWith(prefix, Qt::CaseInsensitive))
        return 2;
    return -1;
}

using Candidates = std::vector<const StrategyCompletion*>;

std::vector<StrategyCompletion> ranked(const Candidates& candidates, QStringView prefix) {
    struct Ranked {
        int rank;
        const StrategyCompletion* entry;
    };
    std::vector<Ranked> matches;
    for (const StrategyCompletion* candidate : candidates) {
        if (candidate->insert == prefix)
            continue;
        // A repeated label has the rank of its first: only matches need the check.
        const int rank = rankOf(candidate->label, prefix);
        if (rank < 0)
            continue;
        const bool seen = std::any_of(matches.begin(), matches.end(), [&](const Ranked& m) {
            return m.entry->label == candidate->label;
        });
        if (!seen)
            matches.push_back({rank, candidate});
    }
    std::stable_sort(matches.begin(), matches.end(), [](const Ranked& a, const Ranked& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.entry->kind != b.entry->kind)
            return a.entry->kind < b.entry->kind;
        return a.entry->label < b.entry->label;
    });
    std::vector<StrategyCompletion> items;
    for (std::size_t i = 0; i < matches.size() && i < std::size_t(kMaxStrategyCompletions); ++i)
        items.push_back(*matches[i].entry);
    return items;
}

Candidates pointers(const std::vector<StrategyCompletion>& entries) {
    Candidates out;
    out.reserve(entries.size());
    for (const StrategyCompletion& entry : entries)
        out.push_back(&entry);
    return out;
}

std::vector<StrategyCompletion> elsewhere(QStringView text, QStringView prefix, bool opensLine,
                                          bool all, const StrategyCompletionLists& lists) {
    if (opensLine)
        return ranked(pointers(strategyOpenings()), prefix);
    std::vector<StrategyCompletion> own;
    if (!prefix.isEmpty() && prefix[0] >= u'A' && prefix[0] <= u'Z') {
        appendSymbols(own, lists.symbols);
        own.push_back(plain(QStringLiteral("UTC"), Kind::keyword));
        return ranked(pointers(own), prefix);
    }
    appendOwnNames(own, text);
    const std::size_t names = own.size();
    if (all)
        appendSymbols(own, lists.symbols);
    // The fixed entries are ranked where they stand, without copies.
    const std::vector<StrategyCompletion>& tail = generalTail();
    Candidates candidates;
    candidates.reserve(own.size() + tail.size());
    for (std::size_t i = 0; i < names; ++i)
        candidates.push_back(&own[i]);
    for (const StrategyCompletion& entry : tail)
        candidates.push_back(&entry);
    for (std::size_t i = names; i < own.size(); ++i)
        candidates.push_back(&own[i]);
    return ranked(candidates, prefix);
}

}  // namespace strategy_completion

QString completionKindValueName(StrategyCompletionKind kind) {
    static const char16_t* const names[] = {u"input",   u"let",      u"value", u"function",
                                            u"keyword", u"category", u"symbol"};
    return QString::fromUtf16(names[int(kind)]);
}

QString completionKindName(StrategyCompletionKind kind) {
    return QStringLiteral("StrategyCompletionKind.") + completionKindValueName(kind);
}

QString StrategyCompletion::toString() const {
    return completionKindValueName(kind) + u'(' + label + u')';
}

StrategyTextEdit StrategyCompletions::apply(QStringView text,
                                            const StrategyCompletion& entry) const {
    const int from = std::clamp(start, 0, int(text.size()));
    const int to = std::clamp(end, from, int(text.size()));
    return {.text = text.left(from).toString() + entry.insert + text.mid(to).toString(),
            .caret = from + int(entry.insert.size())};
}

bool tokensTouch(const sl::StrategyToken& first, const sl::StrategyToken& second) {
    return strategy_completion::tokenEnd(first) == second.offset;
}

const std::vector<StrategyCompletion>& strategyOpenings() {
    static const std::vector<StrategyCompletion> openings = [] {
        const QStringList phrases = {"strategy",
                                     "cap",
                                     "universe",
                                     "input",
                                     "let",
                                     "skip if",
                                     "score",
                                     "pick top",
                                     "weight",
                                     "size risk",
                                     "rebalance",
                                     "keep while rank <=",
                                     "resize when off by",
                                     "enter only if",
                                     "exit if",
                                     "exit after",
                                     "add if",
                                     "stop",
                                     "target",
                                     "move stop to entry after first target",
                                     "trail after",
                                     "after exit wait",
                                     "kill at drawdown",
                                     "calc"};
        std::vector<StrategyCompletion> entries;
        for (const QString& phrase : phrases) {
            const bool bare = phrase == u"calc" || phrase.startsWith(u"move ");
            entries.push_back({.label = phrase,
                               .insert = bare ? phrase : phrase + u' ',
                               .kind = StrategyCompletionKind::keyword,
                               .detail = std::nullopt});
        }
        return entries;
    }();
    return openings;
}

std::vector<StrategyCompletion> strategyMembers(QStringView prefix) {
    using strategy_completion::plain;
    std::vector<StrategyCompletion> members;
    if (prefix == u"position") {
        for (const char16_t* field :
             {u"bars_held", u"profit_percent", u"entry_price", u"size", u"adds"})
            members.push_back(plain(QStringLiteral("position.") + QString::fromUtf16(field),
                                    StrategyCompletionKind::value));
    } else if (prefix == u"dayofweek") {
        for (const char16_t* day :
             {u"sunday", u"monday", u"tuesday", u"wednesday", u"thursday", u"friday", u"saturday"})
            members.push_back(plain(QStringLiteral("dayofweek.") + QString::fromUtf16(day),
                                    StrategyCompletionKind::value));
    } else if (prefix == u"ta" || prefix == u"math") {
        const QString head = prefix.toString() + u'.';
        for (const sl::StrategyFunction& function : sl::strategyFunctions().all()) {
            if (!function.name.startsWith(head))
                continue;
            if (function.bare)
                members.push_back(plain(function.name, StrategyCompletionKind::function));
            else
                members.push_back({.label = function.name,
                                   .insert = function.name + u'(',
                                   .kind = StrategyCompletionKind::function,
                                   .detail = function.signature()});
        }
    }
    return members;
}

QStringList fieldsAfterCall(const std::vector<sl::StrategyToken>& tokens) {
    int depth = 0;
    std::optional<std::size_t> open;
    for (std::size_t i = tokens.size(); i-- > 0;) {
        if (tokens[i].isOp(u")"))
            ++depth;
        else if (tokens[i].isOp(u"(") && --depth == 0) {
            open = i;
            break;
        }
    }
    if (!open || *open == 0)
        return {};
    const sl::StrategyToken& callee = tokens[*open - 1];
    if (callee.isWord(u"index"))
        return {QStringLiteral("close"), QStringLiteral("volume")};
    if (*open < 3 || !tokens[*open - 2].isOp(u"."))
        return {};
    const sl::StrategyFunction* function =
        sl::strategyFunctions().find(tokens[*open - 3].text + u'.' + callee.text);
    return function ? function->outputs : QStringList{};
}

bool insideIndexCall(const std::vector<sl::StrategyToken>& tokens) {
    std::vector<bool> stack;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].isOp(u"("))
            stack.push_back(i > 0 && tokens[i - 1].isWord(u"index"));
        else if (tokens[i].isOp(u")") && !stack.empty())
            stack.pop_back();
    }
    return !stack.empty() && stack.back();
}

std::vector<StrategyCompletion> rankCompletions(const std::vector<StrategyCompletion>& candidates,
                                                QStringView prefix) {
    return strategy_completion::ranked(strategy_completion::pointers(candidates), prefix);
}

std::optional<StrategyCompletions> completeStrategy(QStringView text, int caret, bool all,
                                                    const StrategyCompletionLists& lists) {
    using namespace strategy_completion;
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    const int lineStart = caret == 0 ? 0 : int(text.lastIndexOf(u'\n', caret - 1)) + 1;
    const qsizetype next = text.indexOf(u'\n', caret);
    const QStringView line =
        lineBody(text.mid(lineStart, (next < 0 ? text.size() : next) - lineStart));
    const int column = caret - lineStart;
    if (column > line.size())
        return std::nullopt;
    const Tokens tokens = sl::lexLine(line, 1);
    if (inCommentOrString(tokens, column))
        return std::nullopt;
    Range range{column, column};
    for (const sl::StrategyToken& token : tokens) {
        const bool word = token.kind == sl::StrategyTokenKind::word ||
                          token.kind == sl::StrategyTokenKind::symbol;
        if (word && token.offset < column && tokenEnd(token) >= column) {
            range = {token.offset, tokenEnd(token)};
            break;
        }
    }
    Tokens before;
    for (const sl::StrategyToken& token : tokens)
        if (tokenEnd(token) <= range.start)
            before.push_back(token);
    if (!before.empty() && before.back().isOp(u".") && tokenEnd(before.back()) == range.start)
        return afterDot(line, before, range, column, lineStart);
    if ((!before.empty() && before.front().isWord(u"universe")) || insideIndexCall(before))
        return inUniverse(line, std::move(before), range, column, lineStart, all, lists);
    const QStringView prefix = line.mid(range.start, column - range.start);
    if (!all && prefix.isEmpty())
        return std::nullopt;
    return result(elsewhere(text, prefix, before.empty(), all, lists), range, lineStart);
}

int completionListHeight(int rows) {
    return std::clamp(rows, 0, kCompletionRowsShown) * kCompletionRowHeight +
           2 * kCompletionListPadding;
}

QPoint completionListPosition(const QRect& caret, const QSize& overlay, int rows) {
    const int height = completionListHeight(rows);
    // QRect's bottom() is the last row inside; the edge below it is top + height.
    int top = caret.top() + caret.height() + 2;
    if (top + height > overlay.height()) {
        const int above = caret.top() - 2 - height;
        if (above >= 0)
            top = above;
    }
    const int left =
        std::clamp(caret.left(), 0, std::max(0, overlay.width() - kCompletionListWidth));
    return {left, top};
}

}  // namespace pm::app::strategy
