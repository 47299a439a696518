// What the model and the server hand the assistant as text: the input is read as a reply (the
// proposal split, its note and canonical text), as a tool call's arguments (the object, the sweep
// and the trade id), and as the detail of a rebalance and an order in a bot report. Bad input may
// fail with the readers' own errors, never otherwise.
#include <cstddef>
#include <cstdint>

#include "app/strategy/assistant/bot_report_for_model.h"
#include "app/strategy/assistant/proposal_text.h"
#include "app/strategy/assistant/strategy_tools.h"
#include "core/json.h"

namespace model_text_fuzz {

void asReply(const QString& text) {
    const pm::app::strategy::SplitProposal split = pm::app::strategy::splitProposal(text);
    static_cast<void>(pm::app::strategy::noteOf(split.prose));
    if (split.strategy) {
        static_cast<void>(pm::app::strategy::canonicalStrategy(*split.strategy));
    }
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
    try {
        static_cast<void>(pm::core::writeJson(pm::app::strategy::reportForModel(report)));
    } catch (const pm::core::JsonFormatError&) {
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
