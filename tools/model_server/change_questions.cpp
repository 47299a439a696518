/*
 * Decides whether a message is a question about the strategy and words the lines that answer it.
 * asksAQuestion sorts questions from requests for a change, and questionAskedOf tells which text
 * is meant, the editor's or the proposal's. linesAskedAbout first gathers lines from the stretches
 * of the message into an Asked, through askOfStretch and askOfKinds; if they yield nothing, it
 * tries the cues of kindsByCue. Asked keeps both the lines found and what the strategy lacks, and
 * the two are joined into one list at the end.
 */
#include "model_server/change_questions.h"

#include <QRegularExpression>

#include <algorithm>

#include "model_server/change_stretches.h"
#include "model_server/change_targets.h"
#include "model_server/change_tokens.h"
#include "model_server/statement_numbers.h"
#include "model_server/strategy_lines.h"

namespace pm::models {

namespace {

// The words without a greeting or a lead-in before the question: "Hi, quick question: ".
QString withoutLeadIn(const QString& text) {
    static const QRegularExpression leadIn = wordsPattern(QStringLiteral(
        "^(?:\\s*(?:hi|hey|hello|ok(?:ay)?|so|and|also|btw|by\\s+the\\s+way|quick\\s+question|"
        "one\\s+question|quick\\s+one|one\\s+thing|question|just\\s+curious|curious|sorry|wait|"
        "hm+|um+|please|thanks|thank\\s+you)\\b[\\s,:;.!-]*)+"));
    // The outer group repeats, so "Hi, quick question: what's the stop?" loses both lead-ins and
    // begins with "what's". The patterns that follow are anchored at the start and would miss the
    // question otherwise.
    return QString(text).remove(leadIn).trimmed();
}

}  // namespace

// True where some part of the message opens like a question, no part proposes a change, and no
// changing verb follows a sentence end or a joining word. Text with no parts gives false.
bool asksAQuestion(const QString& userText) {
    const QString words = withoutLeadIn(userText);
    static const QRegularExpression asking = wordsPattern(QStringLiteral(
        "^(?:what(?:'s|s|\\s+is|\\s+are|\\s+does|\\s+do|\\s+did|\\s+was)?|which|how|when|where|"
        "why|is\\s+(?:there|the|it|my|your|its)|are\\s+(?:there|the|my|your|its)|"
        "does\\s+(?:it|the|my|your|this)|do\\s+(?:we|i|you|they|the)|has\\s+(?:it|the|my)|"
        "have\\s+(?:we|i|you)|tell\\s+me|show\\s+me|remind\\s+me|(?:can|could)\\s+you\\s+(?:tell|"
        "show|remind)|i\\s+(?:wonder|want\\s+to\\s+know|would\\s+like\\s+to\\s+know))\\b"));
    // Asks for a change in a question's form: "what if the stop were 2 ATR?", "how about a
    // trail?", "is it possible to raise the cap?", "how do I make it tighter?".
    static const QRegularExpression proposing = wordsPattern(QStringLiteral(
        "^(?:what\\s+(?:if|about)|what\\s+(?:would|will)\\s+happen|what\\s+happens|how\\s+about|"
        "why\\s+not|is\\s+it\\s+possible|is\\s+there\\s+a\\s+way|how\\s+(?:do|can|could|would|"
        "should)\\s+(?:i|we|you)\\b|why\\s+don'?t\\s+(?:we|you))\\b"));
    // "Hi! Quick one - what's the exit?": the sentence that asks, after those that greet.
    static const QRegularExpression sentence(QStringLiteral("[.!?;:,]+\\s*|\\s+-+\\s+|\\n"));
    bool asks = false;
    for (const QString& part : words.split(sentence, Qt::SkipEmptyParts)) {
        // Each part may have a greeting of its own, so the lead-in is taken off again here: in
        // "Morning! Ok, what's the exit?" the part that asks is found on its own.
        const QString plain = withoutLeadIn(part);
        if (asking.match(plain).hasMatch() && !proposing.match(plain).hasMatch()) {
            asks = true;
        } else if (proposing.match(plain).hasMatch()) {
            // One proposing part settles it for the whole message, even after a plain question.
            // "What if the stop were 2 ATR?" matches both patterns, so proposing has to overrule
            // asking.
            return false;
        }
    }
    if (!asks) {
        return false;
    }
    // A question beside a change ("what's the stop? make it 2 ATR") asks for the change.
    static const QRegularExpression changing = wordsPattern(QStringLiteral(
        "(?:[.?!;]\\s*|\\b(?:and|then|but)\\s+)(?:please\\s+)?(?:change|set|make|raise|lower|"
        "increase|decrease|bump|cut|tighten|widen|loosen|add|remove|drop|delete|switch|swap|"
        "replace|use|try|go\\s+with|rename|halve|double|move|put)\\b"));
    // Matched against the whole text and not the parts, since the pattern needs the "?" or "and"
    // before the verb, which splitting can take away. "What's the stop? make it 2 ATR" is a
    // change; in "what does the stop use?" the verb follows neither, so it stays a question.
    return !changing.match(words).hasMatch();
}

AskedOf questionAskedOf(const QString& userText) {
    static const QRegularExpression editor = wordsPattern(QStringLiteral(
        "\\b(?:saved|save[sd]?\\s+version|in\\s+the\\s+editor|my\\s+(?:text|version|own|"
        "strategy|original)|the\\s+original|what\\s+i\\s+(?:have|had|wrote)|before\\s+(?:your|"
        "the)\\s+(?:change|proposal)|current(?:ly)?\\s+(?:live|running))\\b"));
    static const QRegularExpression proposal = wordsPattern(QStringLiteral(
        "\\b(?:your\\s+(?:proposal|version|change|draft|new\\s+one)|the\\s+(?:proposal|card|"
        "draft|new\\s+(?:one|version))|you\\s+(?:proposed|suggested|changed))\\b"));
    const bool ofEditor = editor.match(userText).hasMatch();
    const bool ofProposal = proposal.match(userText).hasMatch();
    // Equal flags mean that neither text was named, or both were, as in "what did your change do
    // to my strategy?"; neither case can pick a side.
    return ofEditor == ofProposal ? AskedOf::either
           : ofEditor             ? AskedOf::editor
                                  : AskedOf::proposal;
}

namespace {

// Kinds a question names without a line's name: "what does it trade?" is the universe's, "how
// often" the rebalance's, "how long does it hold" the exit's.
std::vector<LineKind> kindsByCue(const QString& words) {
    // More than one cue may match, and each adds its kinds in the order of this table. "How much
    // can it lose per position?" gives weight and sizeRisk first, then kill. A kind stands under
    // one cue only, so the result holds no duplicates.
    static const std::pair<QRegularExpression, std::vector<LineKind>> cues[] = {
        {wordsPattern(
             QStringLiteral("\\bwhat\\s+(?:does|do|will)\\s+(?:it|we|the\\s+bot)\\s+trade\\b|"
                            "\\b(?:which|what)\\s+(?:contracts|symbols|markets|coins|"
                            "categories)\\b")),
         {LineKind::universe}},
        {wordsPattern(QStringLiteral("\\bhow\\s+often\\b|\\bwhen\\s+does\\s+it\\s+(?:rebalance|run|"
                                     "trade)\\b|\\bwhat\\s+time\\b")),
         {LineKind::rebalance}},
        {wordsPattern(
             QStringLiteral("\\bhow\\s+long\\b|\\bwhen\\s+does\\s+it\\s+(?:exit|sell|get\\s+"
                            "out)\\b")),
         {LineKind::exitIf, LineKind::exitAfter}},
        {wordsPattern(QStringLiteral("\\bhow\\s+many\\s+(?:contracts|positions|coins|names|symbols|"
                                     "markets|does\\s+it\\s+(?:hold|buy|own))\\b")),
         {LineKind::pick}},
        {wordsPattern(
             QStringLiteral("\\bhow\\s+much\\s+(?:money|capital|zld|buying\\s+power|(?:can|"
                            "does|will|may)\\s+it\\s+(?:use|spend))\\b")),
         {LineKind::cap}},
        {wordsPattern(
             QStringLiteral("\\bhow\\s+(?:much|big)\\b[^?]*\\b(?:risk|position|size)|\\bhow\\s+"
                            "are\\s+(?:the\\s+)?(?:positions|picks)\\s+(?:sized|weighted)\\b")),
         {LineKind::weight, LineKind::sizeRisk}},
        {wordsPattern(
             QStringLiteral("\\bhow\\s+much\\s+can\\s+it\\s+lose\\b|\\bmax(?:imum)?\\s+loss\\b")),
         {LineKind::kill}},
        {wordsPattern(
             QStringLiteral("\\bhow\\s+does\\s+it\\s+(?:rank|choose|select)\\b|\\bwhat\\s+does\\s+"
                            "it\\s+rank\\b")),
         {LineKind::score}},
        {wordsPattern(QStringLiteral("\\bname\\b|\\bcalled\\b")), {LineKind::strategy}},
    };
    std::vector<LineKind> out;
    for (const auto& [cue, kinds] : cues) {
        if (cue.match(words).hasMatch()) {
            out.insert(out.end(), kinds.begin(), kinds.end());
        }
    }
    return out;
}

// The lines of a kind that use a study the words name, where some do; else all of them.
std::vector<qsizetype> narrowedByStudies(const StrategyLines& lines, std::vector<qsizetype> at,
                                         const QStringList& studies) {
    std::vector<qsizetype> using_ = linesUsingStudies(lines, at, studies);
    // A study that none of these lines uses does not empty the answer: the question still named
    // the kind, so its lines are all shown.
    return using_.empty() ? at : using_;
}

// What the answer will list. Two stretches can reach the same line or lack the same thing, so both
// lists refuse duplicates and keep the order in which things were first found.
struct Asked {
    std::vector<qsizetype> lines;
    QStringList lacking;  // "no trail"

    void add(qsizetype at) {
        if (std::find(lines.begin(), lines.end(), at) == lines.end()) {
            lines.push_back(at);
        }
    }
    void lack(const QString& what) {
        if (!lacking.contains(what)) {
            lacking.append(what);
        }
    }
};

// Adds the lines of all the given kinds, narrowed by the studies, or one lack if there are none.
// `kinds` must not be empty, as its first entry names the lack; list the kind to be reported
// first.
void askOfKinds(const StrategyLines& lines, const std::vector<LineKind>& kinds,
                const QStringList& studies, Asked& asked) {
    std::vector<qsizetype> at;
    for (const LineKind kind : kinds) {
        const std::vector<qsizetype> of = lines.linesOf(kind);
        at.insert(at.end(), of.begin(), of.end());
    }
    if (at.empty()) {
        // mid(4) cuts the leading "the " so that "the trail" gives "no trail". Words that start
        // otherwise would lose letters, so the weight is spelled out.
        asked.lack(kinds.front() == LineKind::weight
                       ? QStringLiteral("no weight line")
                       : QStringLiteral("no ") + kindWords(kinds.front()).mid(4));
        return;
    }
    // In the order the lines stand in the text.
    const std::vector<qsizetype> ids = lines.ids();
    // The lines arrive grouped by kind. They are compared by their place in ids(), not by the id
    // itself.
    std::sort(at.begin(), at.end(), [&](qsizetype a, qsizetype b) {
        return std::find(ids.begin(), ids.end(), a) < std::find(ids.begin(), ids.end(), b);
    });
    for (const qsizetype each : narrowedByStudies(lines, at, studies)) {
        asked.add(each);
    }
}

void askOfStretch(const StrategyLines& lines, const Stretch& stretch, Asked& asked) {
    const Said& said = stretch.said;
    if (stretch.named && stretch.named->kind == LineKind::input) {
        if (const std::optional<qsizetype> at = inputLine(lines, stretch.named->input)) {
            asked.add(*at);
        } else {
            asked.lack(QStringLiteral("no input called \"%1\"").arg(stretch.named->input));
        }
        // A named input ends the search whether found or not, so its name is not also looked up as
        // a study or number.
        return;
    }
    if (stretch.named) {
        const LineKind kind = stretch.named->kind;
        if (stretch.named->eitherExit) {
            askOfKinds(lines, {LineKind::exitIf, LineKind::exitAfter}, said.studies, asked);
        } else if (kind == LineKind::weight) {
            // Sizing may be written as either kind of line, so "no weight line" is reported only
            // when both are missing.
            askOfKinds(lines, {LineKind::weight, LineKind::sizeRisk}, said.studies, asked);
        } else {
            askOfKinds(lines, {kind}, said.studies, asked);
        }
        return;
    }
    // A study or a number the words name: the lines that use it or hold it.
    bool found = false;
    for (const qsizetype at : lines.ids()) {
        const QStringList calls = callsIn(lines.statementAt(at));
        const bool uses = std::any_of(said.studies.begin(), said.studies.end(),
                                      [&](const QString& s) { return calls.contains(s); });
        // The present value is preferred to the wanted one, since a question is about what the
        // line holds now.
        const std::optional<double> number = said.was       ? std::optional(said.was->number)
                                             : said.becomes ? std::optional(said.becomes->number)
                                                            : std::nullopt;
        // A number counts only where no study was named. Rebalance lines are left out, so asking
        // about a 4 does not bring up "rebalance every 4 hours".
        const bool holds = said.studies.isEmpty() && number &&
                           lines.kindAt(at) != LineKind::rebalance &&
                           holdsNumber(lines.statementAt(at), *number);
        if (uses || holds) {
            asked.add(at);
            found = true;
        }
    }
    // A number that no line holds leaves no lack, so linesAskedAbout can still turn to the cues.
    if (!found && !said.studies.isEmpty()) {
        QStringList names;
        for (const QString& study : said.studies) {
            names.append(studyName(study));
        }
        asked.lack(QStringLiteral("no line that uses ") + names.join(QStringLiteral(" or ")));
    }
}

QString listed(const QStringList& items) {
    if (items.size() < 2) {
        return items.join(QString());
    }
    QStringList rest = items;
    const QString last = rest.takeLast();
    // Three items read "a, b and c", two read "a and b"; one stands alone and none gives an empty
    // string.
    return rest.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

}  // namespace

std::optional<QString> linesAskedAbout(const QString& text, const QString& userText,
                                       const QJsonArray& contracts) {
    const StrategyLines lines(text);
    Asked asked;
    for (const Stretch& stretch : stretchesOf(userText, inputNames(lines), contracts)) {
        askOfStretch(lines, stretch, asked);
    }
    // The cues are a fallback: a lack found above, such as "no trail", already answers the
    // question and keeps them out.
    if (asked.lines.empty() && asked.lacking.isEmpty()) {
        const std::vector<LineKind> cued = kindsByCue(userText);
        for (const LineKind kind : cued) {
            // The kinds are asked one at a time, so each leaves either its lines or its own lack.
            // If none has a line, every lack is reported.
            askOfKinds(lines, {kind}, {}, asked);
        }
        // "How long does it hold?" of a text with an exit rule and no exit after: the one there
        // is, not the one there is not.
        if (!asked.lines.empty()) {
            asked.lacking.clear();
        }
    }
    if (asked.lines.empty() && asked.lacking.isEmpty()) {
        // Reached when neither the stretches nor a cue matched; the caller gets no value rather
        // than an empty string.
        return std::nullopt;
    }
    QStringList items;
    for (const qsizetype at : asked.lines) {
        items.append(lineWords(lines, at));
    }
    // The lines come first and the lacks after them, in one list.
    return listed(items + asked.lacking);
}

}  // namespace pm::models
