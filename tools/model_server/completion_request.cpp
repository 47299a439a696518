#include "model_server/completion_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace pm::models {

namespace {

qsizetype textCharacters(const QJsonValue& content) {
    if (content.isString()) {
        return content.toString().size();
    }
    qsizetype count = 0;
    for (const QJsonValue& part : content.toArray()) {
        count += part.toObject().value("text").toString().size();
    }
    return count;
}

// Checks that tool messages answer the calls of the assistant message before them, and every
// call is answered before the next message of another kind.
std::optional<QString> checkToolRounds(const QJsonArray& messages) {
    QSet<QString> open;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QJsonObject message = messages[i].toObject();
        if (!messages[i].isObject() || !message.value("role").isString()) {
            return QStringLiteral("messages[%1] needs a \"role\".").arg(i);
        }
        const QString role = message.value("role").toString();
        if (role == u"tool") {
            const QString id = message.value("tool_call_id").toString();
            if (!open.remove(id)) {
                return QStringLiteral(
                           "messages[%1]: tool_call_id \"%2\" answers no call of the "
                           "assistant message before it.")
                    .arg(i)
                    .arg(id.left(64));
            }
            continue;
        }
        if (!open.isEmpty()) {
            return QStringLiteral("messages[%1]: the tool call \"%2\" before it has no answer.")
                .arg(i)
                .arg(open.values().first().left(64));
        }
        if (role == u"assistant") {
            for (const QJsonValue& call : message.value("tool_calls").toArray()) {
                open.insert(call.toObject().value("id").toString());
            }
        }
    }
    if (!open.isEmpty()) {
        return QStringLiteral("The tool call \"%1\" has no answer.")
            .arg(open.values().first().left(64));
    }
    return std::nullopt;
}

}  // namespace

CheckedCompletion checkCompletion(const QJsonObject& request, const ModelCatalog& catalog) {
    CheckedCompletion out;
    const QJsonValue modelId = request.value("model");
    if (!modelId.isString()) {
        out.error = QStringLiteral("\"model\" must name a model.");
        return out;
    }
    out.model = catalog.find(modelId.toString());
    if (!out.model) {
        out.error = QStringLiteral("%1 is not a valid model ID").arg(modelId.toString().left(100));
        return out;
    }
    if (!request.value("messages").isArray()) {
        out.error = QStringLiteral("\"messages\" must be a list.");
        return out;
    }
    const QJsonArray messages = request.value("messages").toArray();
    if (const auto error = checkToolRounds(messages)) {
        out.error = error;
        return out;
    }
    for (const char* parameter : {"tools", "tool_choice"}) {
        if (request.contains(QLatin1String(parameter)) &&
            !ModelCatalog::supports(*out.model, QString::fromLatin1(parameter))) {
            out.error = QStringLiteral("%1 does not support the parameter \"%2\".")
                            .arg(modelId.toString(), QString::fromLatin1(parameter));
            return out;
        }
    }
    for (const QJsonValue& message : messages) {
        const QJsonObject object = message.toObject();
        out.promptCharacters += textCharacters(object.value("content"));
        for (const QJsonValue& call : object.value("tool_calls").toArray()) {
            const QJsonObject function = call.toObject().value("function").toObject();
            out.promptCharacters += function.value("name").toString().size() +
                                    function.value("arguments").toString().size();
        }
    }
    if (request.value("tools").isArray()) {
        out.promptCharacters +=
            QJsonDocument(request.value("tools").toArray()).toJson(QJsonDocument::Compact).size();
    }
    return out;
}

std::optional<CompletionFaults> parseFault(const QUrlQuery& query) {
    const QString kind = query.queryItemValue(QStringLiteral("kind"));
    bool ok = true;
    const auto number = [&](const char* name, int fallback) {
        const QString text = query.queryItemValue(QString::fromLatin1(name));
        if (text.isEmpty()) {
            return fallback;
        }
        bool parsed = false;
        const int value = text.toInt(&parsed);
        ok = ok && parsed && value >= 0;
        return value;
    };
    CompletionFaults faults;
    const int after = number("after", 1);
    if (kind == u"cut") {
        faults.cutAfter = after;
    } else if (kind == u"stall") {
        faults.stallAfter = after;
    } else if (kind == u"bad-json") {
        faults.badJsonAfter = after;
    } else if (kind == u"error") {
        faults.errorAfter = after;
        faults.errorCode = number("code", faults.errorCode);
    } else if (kind == u"no-done") {
        faults.noDone = true;
    } else if (kind == u"status") {
        faults.status = number("status", 0);
        ok = ok && faults.status >= 300 && faults.status <= 599;
    } else {
        return std::nullopt;
    }
    // "after" counts events already sent; 0 would turn the fault off.
    ok = ok && (kind == u"no-done" || kind == u"status" || after > 0);
    return ok ? std::optional(faults) : std::nullopt;
}

}  // namespace pm::models
