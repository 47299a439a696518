#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <optional>

#include "model_server/model_catalog.h"
#include "model_server/model_options.h"

namespace pm::models {

// A completion request as the gateway judges it before it runs.
struct CheckedCompletion {
    std::optional<QString> error;      // why it is a bad request (400)
    std::optional<QJsonObject> model;  // the model, when known
    qsizetype promptCharacters = 0;    // of every message's text and calls, and the tools
};

// Refuses an unknown or null model, "messages" that is not a list, a tool message whose
// "tool_call_id" answers no call of the assistant message before it, a call left unanswered,
// and "tools" or "tool_choice" for a model without that parameter.
CheckedCompletion checkCompletion(const QJsonObject& request, const ModelCatalog& catalog);

// The one-shot faults of /control/fault's query; none when it does not parse.
std::optional<CompletionFaults> parseFault(const QUrlQuery& query);

}  // namespace pm::models
