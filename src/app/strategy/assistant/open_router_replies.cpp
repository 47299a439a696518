#include "app/strategy/assistant/open_router_replies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include <algorithm>

#include "app/i18n/translations.h"

namespace pm::app::strategy::open_router_replies {

namespace {

const auto& routerTexts() {
    return i18n::t().strategyChat.openRouter;
}

}  // namespace

QString replyText(const QByteArray& body, const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        if (part.toLower().startsWith("charset=")) {
            QByteArray name = part.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) {
                name = name.mid(1, name.size() - 2);
            }
            QStringDecoder decoder(name.constData());
            if (!decoder.isValid()) {
                throw OpenRouterException(routerTexts().failed());
            }
            return decoder.decode(body);
        }
    }
    if (parts.value(0).trimmed().toLower() == "application/json") {
        return QString::fromUtf8(body);
    }
    return QString::fromLatin1(body);
}

QJsonObject replyObject(const QByteArray& body, const QByteArray& contentType) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(replyText(body, contentType).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw OpenRouterException(routerTexts().failed());
    }
    return document.object();
}

std::vector<OpenRouterModel> modelsOf(const QJsonObject& reply) {
    const QJsonValue data = reply.value(QLatin1String("data"));
    std::vector<OpenRouterModel> list;
    if (data.isArray()) {
        for (const QJsonValue entry : data.toArray()) {
            if (entry.isObject()) {
                if (auto model = OpenRouterModel::fromJson(entry.toObject())) {
                    list.push_back(std::move(*model));
                }
            }
        }
    }
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a.name.toLower() < b.name.toLower();
    });
    return list;
}

std::optional<double> creditOf(const QJsonObject& credits) {
    const QJsonValue total = credits.value(QLatin1String("total_credits"));
    const QJsonValue used = credits.value(QLatin1String("total_usage"));
    if (total.isDouble() && used.isDouble()) {
        return total.toDouble() - used.toDouble();
    }
    return std::nullopt;
}

QString exchangedKeyOf(const QJsonObject& reply) {
    const QJsonValue key = reply.value(QLatin1String("key"));
    if (!key.isString() || key.toString().isEmpty()) {
        throw OpenRouterException(routerTexts().failed());
    }
    return key.toString();
}

std::optional<QString> onlyValue(const Parameters& parameters, const QString& name) {
    std::optional<QString> found;
    for (const auto& [key, value] : parameters) {
        if (key == name) {
            if (found) {
                throw OpenRouterException(routerTexts().notVerified());
            }
            found = value;
        }
    }
    return found;
}

QString answeredCode(const Parameters& parameters) {
    if (const auto error = onlyValue(parameters, QStringLiteral("error"))) {
        if (*error == QLatin1String("access_denied")) {
            throw OpenRouterException(routerTexts().cancelled());
        }
        const auto description = onlyValue(parameters, QStringLiteral("error_description"));
        throw OpenRouterException(routerTexts().refused({.reason = description.value_or(*error)}));
    }
    const QString code = onlyValue(parameters, QStringLiteral("code")).value_or(QString());
    if (code.isEmpty()) {
        throw OpenRouterException(routerTexts().noCode());
    }
    return code;
}

}  // namespace pm::app::strategy::open_router_replies
