// Colours, marks, completes and diffs any UTF-16 text (lone surrogates included), as the editor
// does with drafts from the server and the assistant: spans lie in order inside the text, the
// line cache agrees with a fresh colouring, error marks start spans, every completion range lies
// inside the text, and a diff of the text's two halves rebuilds both.
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/strategy/editor/strategy_completion.h"
#include "app/strategy/editor/strategy_diff.h"
#include "app/strategy/editor/strategy_highlight.h"
#include "strategy_language/checker.h"
#include "support/fuzz_check.h"

using namespace pm::app::strategy;

namespace strategy_editor_fuzz {

class FuzzCatalog : public pm::strategy_language::StrategyCatalog {
  public:
    bool isSymbol(const QString& symbol) const override { return symbol.size() <= 3; }
    bool isCategory(const QString& id) const override { return id.startsWith(u'd'); }
};

void checkSpans(const QString& text) {
    const StrategyHighlightSpans spans = highlightStrategy(text);
    int last = 0;
    for (const StrategyHighlightSpan& span : spans) {
        if (span.start < last || span.end <= span.start || span.end > text.size())
            pm::test::fuzzCheckFailed("the spans are sorted, apart and inside the text");
        last = span.end;
    }
    StrategyHighlightCache cache;
    cache.spans(text.left(text.size() / 2));
    if (cache.spans(text) != spans)
        pm::test::fuzzCheckFailed("the cache's spans are the text's own");
    const auto check = pm::strategy_language::checkStrategy(text, FuzzCatalog());
    for (const int start : strategyErrorStarts(text, spans, check.errors)) {
        const bool found =
            std::any_of(spans.begin(), spans.end(),
                        [&](const StrategyHighlightSpan& s) { return s.start == start; });
        if (!found)
            pm::test::fuzzCheckFailed("an error starts where a span starts");
    }
}

void checkCompletions(const QString& text) {
    const StrategyCompletionLists lists{.categories = {"defi", "dev-tools"}, .symbols = {"BTC"}};
    const int step = std::max(1, int(text.size()) / 16);
    for (int caret = 0; caret <= text.size(); caret += step) {
        for (const bool all : {false, true}) {
            const auto result = completeStrategy(text, caret, all, lists);
            if (!result)
                continue;
            if (result->items.empty() ||
                result->items.size() > std::size_t(kMaxStrategyCompletions) || result->start < 0 ||
                result->start > caret || result->end < caret || result->end > text.size())
                pm::test::fuzzCheckFailed(
                    "a completion offers 1 to the most items, over a range around the caret");
            const StrategyTextEdit edit = result->apply(text, result->items.front());
            if (edit.caret < 0 || edit.caret > edit.text.size())
                pm::test::fuzzCheckFailed("a completion's caret stands inside its text");
        }
    }
}

void checkDiff(const QString& text) {
    const QString before = text.left(text.size() / 2);
    const QString after = text.mid(text.size() / 2);
    QStringList a;
    QStringList b;
    for (const StrategyDiffLine& line : diffStrategy(before, after)) {
        if (line.kind != StrategyDiffKind::added)
            a.append(line.text);
        if (line.kind != StrategyDiffKind::removed)
            b.append(line.text);
    }
    if (a != diffLines(before) || b != diffLines(after))
        pm::test::fuzzCheckFailed("a diff's sides are the two texts' lines");
}

}  // namespace strategy_editor_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, (size / 2) * 2);
    strategy_editor_fuzz::checkSpans(text);
    strategy_editor_fuzz::checkCompletions(text);
    strategy_editor_fuzz::checkDiff(text);
    return 0;
}
