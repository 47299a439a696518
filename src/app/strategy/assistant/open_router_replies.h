#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <vector>

#include "app/strategy/assistant/open_router_values.h"

// How the assistant reads the AI gateway's whole (not streamed) replies and the key exchange's
// answer: outside input, each reader on its own so that it is fuzzed without a network.
namespace pm::app::strategy::open_router_replies {

using Parameters = QList<QPair<QString, QString>>;

// A reply's body as text in its charset: the one the content type names, UTF-8 for JSON without
// one, else Latin-1. Throws OpenRouterException (the failed text) for a charset it does not know.
QString replyText(const QByteArray& body, const QByteArray& contentType);
// A reply's JSON object; throws OpenRouterException (the failed text) for anything else.
QJsonObject replyObject(const QByteArray& body, const QByteArray& contentType);

// The tool-capable models of the model list, sorted by name; throws as OpenRouterModel::fromJson.
std::vector<OpenRouterModel> modelsOf(const QJsonObject& reply);
// The credit left of the "credits" data: its total less its usage; none unless both are numbers.
std::optional<double> creditOf(const QJsonObject& credits);
// The key the key exchange's reply gives; throws OpenRouterException (the failed text) without.
QString exchangedKeyOf(const QJsonObject& reply);

// The value of the one parameter called `name`; none when it is missing. Throws
// OpenRouterException (the not-verified text) when the answer names it more than once.
std::optional<QString> onlyValue(const Parameters& parameters, const QString& name);
// The code of the key exchange's answer. Throws OpenRouterException: cancelled for a refusal,
// the refused text with the gateway's reason for another error, no-code without a code.
QString answeredCode(const Parameters& parameters);

}  // namespace pm::app::strategy::open_router_replies
