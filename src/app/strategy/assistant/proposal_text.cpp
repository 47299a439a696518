#include "app/strategy/assistant/proposal_text.h"

#include "api/runtime/pb_enum.h"
#include "app/i18n/locale_settings.h"
#include "app/strategy/strategy_controller.h"
#include "strategy_language/formatter.h"
#include "strategy_language/parser.h"

namespace pm::app::strategy {

namespace proposal_text_detail {

bool holdsStrategy(const QRegularExpressionMatch& block) {
    static const QRegularExpression nameLine(QStringLiteral("^\\s*strategy\\s+\""),
                                             QRegularExpression::MultilineOption);
    return block.captured(1) == QLatin1String("strategy") ||
           nameLine.match(block.capturedView(2)).hasMatch();
}

QString cutTrailingSpace(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) {
        --end;
    }
    return text.left(end);
}

}  // namespace proposal_text_detail

const QRegularExpression& strategyFence() {
    static const QRegularExpression fence(
        QStringLiteral("```[ \\t]*([A-Za-z]*)[ \\t]*\\r?\\n([\\s\\S]*?)\\r?\\n?```"));
    return fence;
}

SplitProposal splitProposal(const QString& reply) {
    std::optional<QRegularExpressionMatch> last;
    for (auto blocks = strategyFence().globalMatch(reply); blocks.hasNext();) {
        const QRegularExpressionMatch block = blocks.next();
        if (proposal_text_detail::holdsStrategy(block)) {
            last = block;
        }
    }
    if (!last) {
        return {.strategy = std::nullopt, .prose = reply.trimmed()};
    }
    static const QRegularExpression manyBreaks(QStringLiteral("\\n{3,}"));
    QString prose = reply;
    prose.remove(last->capturedStart(0), last->capturedLength(0));
    prose = prose.trimmed();
    prose.replace(manyBreaks, QStringLiteral("\n\n"));
    return {.strategy = proposal_text_detail::cutTrailingSpace(last->captured(2)) + u'\n',
            .prose = prose};
}

QString noteOf(const QString& prose) {
    static const QRegularExpression blankLine(QStringLiteral("\\n\\s*\\n"));
    static const QRegularExpression marks(QStringLiteral("[*_`#>]"));
    // The Unicode line and paragraph separators and the next-line control end a line too.
    static const QRegularExpression space(QStringLiteral("[\\s\\x{85}\\x{2028}\\x{2029}]+"));
    QString note;
    for (QString paragraph : prose.split(blankLine)) {
        paragraph = paragraph.remove(marks).trimmed();
        if (!paragraph.isEmpty()) {
            note = paragraph;
            break;
        }
    }
    note.replace(space, QStringLiteral(" "));
    if (note.size() > 200) {
        // Whole characters: a pair of surrogates stays together.
        const qsizetype keep = note.at(198).isHighSurrogate() ? 198 : 199;
        note = note.left(keep) + QStringLiteral("\u2026");
    }
    return note;
}

QString canonicalStrategy(const QString& text) {
    const strategy_language::StrategyProgram program = strategy_language::parseStrategy(text);
    if (program.errors.empty()) {
        return strategy_language::formatStrategy(program).trimmed();
    }
    return text.trimmed();
}

QString refusalText(const std::exception_ptr& error) {
    const auto& texts = i18n::t().strategyChat.refusal;
    const std::optional<api::StrategyRefusedException> refusal = strategyRefusalOf(error);
    if (!refusal) {
        return texts.failed();
    }
    using api::StrategyRefusal;
    switch (refusal->code) {
        case StrategyRefusal::doesNotCheck:
            if (refusal->errors && !refusal->errors->empty()) {
                const api::StrategyErrorWire& first = refusal->errors->front();
                return texts.doesNotCheckAt({.line = first.line, .message = first.message});
            }
            return texts.doesNotCheck();
        case StrategyRefusal::busy:
            return texts.busy();
        case StrategyRefusal::tooMany:
            return texts.tooMany();
        case StrategyRefusal::tooLong:
            return texts.tooLong();
        case StrategyRefusal::badSweep:
            return texts.badSweep();
        case StrategyRefusal::lookbackTooLong:
            return i18n::t().strategy.backtest.refusal.lookbackTooLong(
                {.limit = refusal->limit.value_or(120)});
        default:
            return texts.other(
                {.code = QString::fromLatin1(api::enumName(refusal->code).data(),
                                             qsizetype(api::enumName(refusal->code).size()))});
    }
}

}  // namespace pm::app::strategy
