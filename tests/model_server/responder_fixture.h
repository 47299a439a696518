#pragma once

// The model server's responder in a test, without a server: a turn run as the app runs it (each
// round's tool calls answered, their results sent back, until a reply), a floor that answers
// list_contracts and check_strategy as the servers do and backtests with the figures asked for,
// and the trader's strategy in the editor as the app's system message quotes it.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <memory>

#include "editor_strategies.h"
#include "model_server/responder.h"
#include "strategy_language/checker.h"
#include "strategy_language/formatter.h"
#include "strategy_language/qstring_printer.h"

namespace pm::test {
namespace responder_fixture {

// The trader's strategy in the editor (kCurrent), as the app's system message quotes it.
using namespace editor_strategies;
using models::PlannedCall;
using models::ReplyPlan;

// The contracts and categories of the floor server's data, as list_contracts gives them.
inline QJsonArray floorContracts() {
    QFile file(
        QStringLiteral(PLOVERMINT_MODELS_DATA_DIR "/../../floor_server/data/contracts.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonArray out;
    for (const QJsonValue& c :
         QJsonDocument::fromJson(file.readAll()).object().value("contracts").toArray()) {
        const QJsonObject contract = c.toObject();
        out.append(QJsonObject{{"symbol", contract.value("symbol")},
                               {"name", contract.value("name")},
                               {"category", contract.value("category")},
                               {"dayVolume", 1000}});
    }
    return out;
}

class FloorCatalog : public strategy_language::StrategyCatalog {
  public:
    FloorCatalog() {
        for (const QJsonValue& c : floorContracts()) {
            symbols.insert(c.toObject().value("symbol").toString());
            categories.insert(c.toObject().value("category").toString());
        }
    }
    bool isSymbol(const QString& s) const override { return symbols.contains(s); }
    bool isCategory(const QString& id) const override { return categories.contains(id); }
    QSet<QString> symbols;
    QSet<QString> categories;
};

// check_strategy as the server answers it, from the project's own checker.
inline QJsonObject checkResult(const QString& text) {
    static const FloorCatalog catalog;
    const strategy_language::StrategyCheck check = strategy_language::checkStrategy(text, catalog);
    if (check.errors.empty()) {
        return {{"ok", true},
                {"text", strategy_language::formatStrategy(check.program)},
                {"name", check.strategy->name},
                {"rules", QJsonArray{}}};
    }
    QJsonArray errors;
    for (const auto& e : check.errors) {
        errors.append(
            QJsonObject{{"line", e.pos.line}, {"col", e.pos.column}, {"message", e.message}});
    }
    return {{"ok", false}, {"errors", errors}};
}

// A backtest as the app gives it to the model: the two periods with figures of their own.
inline QJsonObject backtestResult(double heldBack, bool killed = false, bool simulated = false) {
    const QJsonObject earlier{{"from", "2025-12-02T00:00:00.000Z"},
                              {"to", "2026-01-01T00:00:00.000Z"},
                              {"returnPercent", 1.75},
                              {"holdReturnPercent", 0.9},
                              {"maxDrawdownPercent", 4.2},
                              {"trades", 7},
                              {"turnover", 8000},
                              {"fees", 223.1}};
    const QJsonObject held{{"from", "2026-01-01T00:00:00.000Z"},
                           {"to", "2026-01-15T00:00:00.000Z"},
                           {"returnPercent", heldBack},
                           {"holdReturnPercent", 0.4},
                           {"maxDrawdownPercent", 3.1},
                           {"trades", 2},
                           {"turnover", 5000},
                           {"fees", 176.27}};
    QJsonObject out;
    if (simulated) {
        out.insert("simulated", QJsonObject{{"realHistoryDays", 3}});
    }
    out.insert("startEquity", 10000);
    out.insert("earlier", earlier);
    out.insert("heldBack", held);
    if (killed) {
        out.insert("killSwitch", QJsonObject{{"pausedAt", "2026-01-02T00:00:00.000Z"}});
    }
    return out;
}

inline QJsonArray toolDefinitions(const QStringList& names) {
    QJsonArray out;
    for (const QString& name : names) {
        out.append(QJsonObject{{"type", "function"}, {"function", QJsonObject{{"name", name}}}});
    }
    return out;
}

inline const QStringList kAllTools{"list_contracts", "check_strategy", "backtest", "explain_trade",
                                   "bot_report"};

struct Conversation {
    std::vector<PlannedCall> calls;   // in order, every round
    std::vector<QJsonValue> results;  // of the calls, in the same order
    std::vector<std::size_t> roundSizes;
    QString reply;
    std::vector<QString> checkedTexts;
};

using Runner = std::function<QJsonValue(const PlannedCall&, const Conversation&)>;

// Runs a turn as the app does: each round's calls go to `run`, their results back as tool
// messages, until the responder answers.
inline Conversation converse(
    const QString& text, const Runner& run, const QStringList& offered = kAllTools,
    QJsonArray earlier = {}, const QString& system = QStringLiteral("You help a trader."),
    const QString& note = QStringLiteral("[The trader discarded your proposal.]")) {
    static const std::vector<models::StrategyTemplate> templates =
        models::loadTemplates(QStringLiteral(PLOVERMINT_MODELS_DATA_DIR));
    QJsonArray messages{QJsonObject{{"role", "system"}, {"content", system}}};
    for (const QJsonValue& message : earlier) {
        messages.append(message);
    }
    messages.append(
        QJsonObject{{"role", "user"}, {"content", note.isEmpty() ? text : note + u'\n' + text}});
    Conversation out;
    for (int round = 0; round < 12; ++round) {
        QJsonObject request{{"model", "openai/gpt-5"}, {"messages", messages}, {"stream", true}};
        if (!offered.isEmpty()) {
            request.insert("tools", toolDefinitions(offered));
        }
        const ReplyPlan plan = models::planReply(request, templates);
        if (plan.calls.empty()) {
            out.reply = plan.content;
            return out;
        }
        QJsonArray calls;
        for (std::size_t i = 0; i < plan.calls.size(); ++i) {
            calls.append(QJsonObject{
                {"id", QStringLiteral("call_%1_%2").arg(round).arg(i)},
                {"type", "function"},
                {"function",
                 QJsonObject{
                     {"name", plan.calls[i].name},
                     {"arguments", QString::fromUtf8(QJsonDocument(plan.calls[i].arguments)
                                                         .toJson(QJsonDocument::Compact))}}}});
        }
        messages.append(QJsonObject{{"role", "assistant"}, {"content", ""}, {"tool_calls", calls}});
        out.roundSizes.push_back(plan.calls.size());
        for (std::size_t i = 0; i < plan.calls.size(); ++i) {
            const PlannedCall& call = plan.calls[i];
            EXPECT_TRUE(offered.contains(call.name)) << call.name.toStdString();
            if (call.name == u"check_strategy") {
                out.checkedTexts.push_back(call.arguments.value("text").toString());
            }
            out.calls.push_back(call);
            const QJsonValue result = run(call, out);
            out.results.push_back(result);
            const QByteArray content =
                result.isArray() ? QJsonDocument(result.toArray()).toJson(QJsonDocument::Compact)
                                 : QJsonDocument(result.toObject()).toJson(QJsonDocument::Compact);
            messages.append(
                QJsonObject{{"role", "tool"},
                            {"tool_call_id", QStringLiteral("call_%1_%2").arg(round).arg(i)},
                            {"content", QString::fromUtf8(content)}});
        }
    }
    ADD_FAILURE() << "the responder never answered";
    return out;
}

// A floor where each backtest returns the next of `returns` (the last one repeats).
inline Runner floorWith(std::vector<double> returns, bool killed = false, bool simulated = false) {
    auto index = std::make_shared<std::size_t>(0);
    return [=](const PlannedCall& call, const Conversation&) -> QJsonValue {
        if (call.name == u"list_contracts") {
            return floorContracts();
        }
        if (call.name == u"check_strategy") {
            return checkResult(call.arguments.value("text").toString());
        }
        if (call.name == u"backtest") {
            const double value = returns[std::min(*index, returns.size() - 1)];
            if (call.arguments.value("sweep").toObject().isEmpty()) {
                ++*index;
            }
            return backtestResult(value, killed, simulated);
        }
        return QJsonObject{{"error", "unexpected"}};
    };
}

inline QStringList namesOf(const Conversation& c) {
    QStringList out;
    for (const PlannedCall& call : c.calls) {
        out.append(call.name);
    }
    return out;
}

inline QString blockOf(const QString& reply) {
    static const QRegularExpression fence(QStringLiteral("```strategy\\n([\\s\\S]*?)\\n```"));
    return fence.match(reply).captured(1);
}

// An earlier reply of the assistant that proposes text: its lead, then the text in a strategy
// block, as the responder writes a proposal.
inline QJsonObject proposalReply(const QString& lead, const QString& text) {
    return QJsonObject{{"role", "assistant"},
                       {"content", lead + QStringLiteral("\n\n```strategy\n") + text.trimmed() +
                                       QStringLiteral("\n```")}};
}

inline QString systemWithEditor(const QString& text) {
    return QStringLiteral(
               "You help a trader.\n\nThe strategy text in the editor now (the trader "
               "may have edited it by hand):\n```strategy\n") +
           text.trimmed() +
           QStringLiteral("\n```\n\nStarters\n```strategy\nstrategy \"Other\"\n```");
}

// The lines of a text that the other lacks, in order.
inline QStringList linesOnlyIn(const QString& text, const QString& other) {
    QStringList out;
    const QStringList theirs = other.split(u'\n');
    for (const QString& line : text.split(u'\n')) {
        if (!theirs.contains(line))
            out.append(line);
    }
    return out;
}

}  // namespace responder_fixture
}  // namespace pm::test
