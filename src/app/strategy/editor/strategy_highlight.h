#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <set>
#include <vector>

#include "strategy_language/syntax_tree.h"
#include "strategy_language/tokens.h"

namespace pm::app::strategy {

// The colour class of one token of a strategy text.
enum class StrategyHighlight {
    keyword,
    function,
    value,
    name,
    symbol,
    category,
    number,
    timeframe,
    string,
    op,  // operators; its name is "operator"
    comment,
    invalid
};
inline constexpr int kStrategyHighlightCount = 12;

// "keyword", ..., "operator", ...
QString highlightValueName(StrategyHighlight highlight);
// "StrategyHighlight.keyword"
QString highlightName(StrategyHighlight highlight);

// One coloured token: offsets in the whole text, end exclusive.
struct StrategyHighlightSpan {
    int start = 0;
    int end = 0;
    StrategyHighlight highlight = StrategyHighlight::name;

    friend bool operator==(const StrategyHighlightSpan&, const StrategyHighlightSpan&) = default;
    // "keyword(0..5)"
    QString toString() const;
};
using StrategyHighlightSpans = std::vector<StrategyHighlightSpan>;

// The line without one trailing "\r".
QStringView lineBody(QStringView line);

// The spans of every token of a whole text, in text order. Blanks and a line's "\r" get none.
StrategyHighlightSpans highlightStrategy(QStringView text);

// The spans of whole texts, as highlightStrategy gives them, reusing the spans of the lines the
// previous text had: after one keystroke only the edited line is lexed again. Holds the lines of
// the last text only.
class StrategyHighlightCache {
  public:
    const StrategyHighlightSpans& spans(const QString& text);

  private:
    QString text_;
    bool filled_ = false;
    StrategyHighlightSpans spans_;
    QHash<QString, StrategyHighlightSpans> lines_;  // offsets from the line's start
};

// One class per token of one line, in the same order.
std::vector<StrategyHighlight> classifyTokens(
    const std::vector<strategy_language::StrategyToken>& tokens);

// The starts of the spans that carry an error: each error marks the token under it, else the
// next one on its line, else the line's last token; an error on a line without tokens or
// outside the text marks nothing.
std::set<int> strategyErrorStarts(QStringView text, const StrategyHighlightSpans& spans,
                                  const std::vector<strategy_language::StrategyError>& errors);

// The 79 words of the language that colour as keywords, in their listed order.
const QStringList& strategyKeywords();
bool isStrategyKeyword(const QString& word);
// The bar fields, then the time fields.
const QStringList& strategyValueWords();
// The bar fields alone ("open" ... "ohlc4").
const QStringList& strategyBarFields();
// "ta", "math", "position", "dayofweek".
const QStringList& strategyNamePrefixes();

}  // namespace pm::app::strategy
