#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "model_server/model_catalog.h"

namespace pm::models {

// One tool call the responder asks for.
struct PlannedCall {
    QString name;
    QJsonObject arguments;
};

// What one completion answers: tool calls (the round finishes "tool_calls"), or a reply text.
struct ReplyPlan {
    QString content;
    std::vector<PlannedCall> calls;
};

// The deterministic stand-in for a model: a pure function of the request ("model", "tools",
// "tool_choice" and the messages since the last user message) and the starters. It calls only
// tools the request offers and reads their results from the tool messages.
ReplyPlan planReply(const QJsonObject& request, const std::vector<StrategyTemplate>& templates);

// A chat message's text: its string content, or its text parts one to a line.
QString messageContentText(const QJsonValue& content);

// The template's text changed by what the trader asked: name, cap, universe, rebalance, long or
// long/short, risk per position. `contracts` is the list_contracts result.
QString adaptTemplate(const QString& text, const QString& userText, const QJsonArray& contracts);

// What a change request made of the strategy: the text with the changes made and every other
// line, blank line and comment as written, and each change as the reply names it.
struct StrategyChange {
    QString text;
    // Each line that differs from the text it started from, compared line by line: "stop 3 ×
    // ATR → 2 × ATR", "added target 2 × ATR".
    QStringList changes;
    QStringList already;  // what the trader asked for that is so already: "stop 3 × ATR"
    // The lines the words speak of without saying what they should become, as they stand: "stop
    // 3 × ATR" for "a tighter stop", "no trail".
    QStringList unclear;
    // What the words name that no single line or number answers ("the skip rule (skip if …)
    // has no 30", "RSI stands in 2 lines (…); say which"), or a line the change would touch
    // that they did not name. Such a change is not proposed.
    QStringList unmapped;
    // What else the change makes so, each a sentence: "The input `lookback` is no longer used
    // by any line."
    QStringList notes;
    // Where nothing is proposed, an ask the reply gives as an example, of the line that stopped
    // it ("\"pick the top 5\""); empty where the words name no line.
    QString example = {};
};

// What a reply offers to change in a strategy: its lines by their kinds and those it can add,
// with an example: the one given, else one from a number the text holds.
QString changeableLines(const QString& text, const QString& example = {});

// The strategy with the trader's change and nothing else changed: a quoted "old" to "new"
// written in place where the old text stands, a statement written between backticks put in
// place of its kind's line, a name where the trader names it ("call it", "rename it to"), and
// the lines the words name by their kind (skip, score, pick, weights, rebalance, universe,
// stop, target, trail, exit, keep, kill switch, cap, the wait after an exit, move stop, an input
// by its name), by a study a line uses ("the SMA length") or by a number it holds ("the 20"),
// each set to what the words ask for with the state it changes from left out ("from 3 ATR to 2
// ATR", "2 instead of 3"): a number in place, the rest of its line as written. None when the
// words name no line at all.
std::optional<StrategyChange> changeStrategy(const QString& text, const QString& userText,
                                             const QJsonArray& contracts);

// The template a request picks by its keywords: the index of the first one with a keyword in
// the text, else 0.
int pickTemplate(const std::vector<StrategyTemplate>& templates, const QString& userText);

}  // namespace pm::models
