// What the model and the server hand the assistant as text: the input is read as a reply (the
// proposal split, its note and canonical text), as a tool call's arguments (the object, the sweep
// and the trade id), and as the detail of a rebalance and an order in a bot report. Bad input may
// fail with the readers' own errors, never otherwise. Text out is the text in where the readers
// promise it: a proposal put back together as a reply splits into the same strategy and prose;
// the note is one line of at most 200 characters without markdown marks, whole characters only;
// a report's other events carry their detail objects as given.
#include <cstddef>
#include <cstdint>

#include "app/strategy/assistant/bot_report_for_model.h"
#include "app/strategy/assistant/proposal_text.h"
#include "app/strategy/assistant/strategy_tools.h"
#include "core/json.h"
#include "support/fuzz_check.h"

namespace model_text_fuzz {

// Whether the text holds a surrogate that is not half of a pair.
bool hasLoneSurrogate(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            return true;
        }
    }
    return false;
}

void checkNote(const QString& prose) {
    const QString note = pm::app::strategy::noteOf(prose);
    pm::test::fuzzCheck(note.size() <= 200, "a note is at most 200 characters");
    for (const QChar lineEnd : {u'\n', u'\r', u'\v', u'\f', u'\u0085', u'\u2028', u'\u2029'}) {
        pm::test::fuzzCheck(!note.contains(lineEnd), "a note is one line");
    }
    for (const QChar mark : {u'*', u'_', u'`', u'#', u'>'}) {
        pm::test::fuzzCheck(!note.contains(mark), "a note holds no markdown marks");
    }
    pm::test::fuzzCheck(!hasLoneSurrogate(note) || hasLoneSurrogate(prose),
                        "a note cuts no character in half");
}

void asReply(const QString& text) {
    using pm::app::strategy::splitProposal;
    const pm::app::strategy::SplitProposal split = splitProposal(text);
    checkNote(split.prose);
    if (!split.strategy) {
        pm::test::fuzzCheck(split.prose == text.trimmed(), "a reply without a strategy is prose");
        return;
    }
    static_cast<void>(pm::app::strategy::canonicalStrategy(*split.strategy));
    // The proposal as a reply puts it: the prose, then the strategy in its block. Prose with a
    // fence of its own would pair with the block's.
    if (split.prose.contains(QLatin1String("```"))) {
        return;
    }
    const QString block = QStringLiteral("```strategy\n") + *split.strategy + QStringLiteral("```");
    const pm::app::strategy::SplitProposal again =
        splitProposal(split.prose.isEmpty() ? block : split.prose + QStringLiteral("\n\n") + block);
    pm::test::fuzzCheck(again.strategy == split.strategy && again.prose == split.prose,
                        "a proposal put back together splits into the same strategy and prose");
}

void asArguments(const QString& text) {
    using Bad = pm::app::strategy::StrategyChatTools::BadArgument;
    try {
        const pm::core::Json args = pm::app::strategy::toolArguments(text);
        try {
            static_cast<void>(pm::app::strategy::sweepArgument(args));
        } catch (const Bad&) {
        }
        try {
            static_cast<void>(pm::app::strategy::tradeIdArgument(args));
        } catch (const Bad&) {
        }
    } catch (const Bad&) {
    }
}

void asReportDetail(const QString& text) {
    pm::api::StrategyReportWire report;
    for (const char* kind : {"rebalance", "order", "kill", "stop"}) {
        pm::api::StrategyEventWire event;
        event.atMs = 1000;
        event.kind = kind;
        event.detail = text;
        report.events.push_back(event);
    }
    pm::api::TradeWire trade;
    trade.symbol = "CLD";
    trade.openedAtMs = 1000;
    trade.closedAtMs = 1000;
    trade.orderId = "a";
    report.trades.push_back(trade);
    trade.orderId.reset();
    report.trades.push_back(trade);
    pm::core::Json forModel;
    try {
        forModel = pm::app::strategy::reportForModel(report);
        static_cast<void>(pm::core::writeJson(forModel));
    } catch (const pm::core::JsonFormatError&) {
        return;
    }
    // The kill and the stop are other events: they go to the model with their details.
    pm::core::Json detail;
    try {
        detail = pm::core::parseJson(text);
    } catch (const pm::core::JsonFormatError&) {
        return;
    }
    if (detail.is_object()) {
        const pm::core::Json& events = forModel.at("events");
        pm::test::fuzzCheck(events.size() == 2 && events[0].at("detail") == detail &&
                                events[1].at("detail") == detail,
                            "a report's other events carry their details as given");
    }
}

}  // namespace model_text_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    model_text_fuzz::asReply(text);
    model_text_fuzz::asArguments(text);
    model_text_fuzz::asReportDetail(text);
    return 0;
}
