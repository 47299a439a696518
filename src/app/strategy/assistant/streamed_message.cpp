#include "app/strategy/assistant/streamed_message.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/errors.h"

namespace pm::app::strategy {

SseDecoder::SseDecoder() = default;

QStringList SseDecoder::feed(QByteArrayView bytes) {
    if (finished_) {
        throw core::FormatError("event stream: input after its end");
    }
    QStringList out;
    const QString text = utf8_.decode(bytes);
    if (utf8_.hasError()) {
        throw core::FormatError("event stream: malformed UTF-8");
    }
    takeText(text, out);
    return out;
}

QStringList SseDecoder::finish() {
    if (finished_) {
        return {};
    }
    finished_ = true;
    if (utf8_.midSequence()) {
        throw core::FormatError("event stream: malformed UTF-8 at its end");
    }
    QStringList out;
    if (!line_.isEmpty()) {
        endLine(out);
    }
    endEvent(out);
    return out;
}

void SseDecoder::takeText(const QString& text, QStringList& out) {
    const QChar* start = text.constData();
    const QChar* const end = start + text.size();
    if (afterCr_ && start != end) {
        afterCr_ = false;
        if (*start == u'\n') {
            ++start;
        }
    }
    const QChar* from = start;
    for (const QChar* at = start; at != end; ++at) {
        if (*at != u'\n' && *at != u'\r') {
            continue;
        }
        line_.append(from, at - from);
        endLine(out);
        if (*at == u'\r') {
            if (at + 1 == end) {
                afterCr_ = true;  // the "\n" of this ending may open the next piece
            } else if (at[1] == u'\n') {
                ++at;
            }
        }
        from = at + 1;
    }
    line_.append(from, end - from);
}

void SseDecoder::endLine(QStringList& out) {
    if (line_.isEmpty()) {
        endEvent(out);
        return;
    }
    if (line_.startsWith(QLatin1String("data:"))) {
        const qsizetype skip = line_.size() > 5 && line_.at(5) == u' ' ? 6 : 5;
        data_.append(line_.mid(skip));
    }
    line_.clear();
}

void SseDecoder::endEvent(QStringList& out) {
    if (!data_.isEmpty()) {
        out.append(data_.size() == 1 ? data_.front() : data_.join(u'\n'));
        data_.clear();
    }
}

namespace {

// The error of an "error" chunk: its message, else its code, else the whole object.
QString streamErrorText(const QJsonObject& error) {
    const QJsonValue message = error.value(QLatin1String("message"));
    if (message.isString()) {
        return message.toString();
    }
    const QJsonValue code = error.value(QLatin1String("code"));
    if (code.isString()) {
        return code.toString();
    }
    if (code.isDouble()) {
        const double number = code.toDouble();
        return number == std::trunc(number) && std::abs(number) < 1e15
                   ? QString::number(static_cast<qint64>(number))
                   : QString::number(number);
    }
    return QString::fromUtf8(QJsonDocument(error).toJson(QJsonDocument::Compact));
}

// An integral JSON number, else none.
std::optional<std::int64_t> integerOf(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (number != std::trunc(number) || std::abs(number) > 9.0e15) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

}  // namespace

bool StreamedMessage::add(const QString& payload) {
    if (payload.trimmed() == QLatin1String("[DONE]")) {
        done_ = true;
        return false;
    }
    const QByteArray utf8 = payload.toUtf8();
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // Qt reads only objects and lists at the top; a lone value is JSON of no use here.
        if (nlohmann::json::accept(utf8.constData(), utf8.constData() + utf8.size())) {
            return false;
        }
        throw ChatStreamException(QStringLiteral("a damaged chunk: ") + payload);
    }
    if (!document.isObject()) {
        return false;
    }
    const QJsonObject chunk = document.object();
    if (const QJsonValue usage = chunk.value(QLatin1String("usage")); usage.isObject()) {
        try {
            usage_ = OpenRouterUsage::fromJson(usage.toObject());
        } catch (const core::FormatError&) {
            throw ChatStreamException(QStringLiteral("a damaged chunk: ") + payload);
        }
    }
    if (const QJsonValue error = chunk.value(QLatin1String("error")); error.isObject()) {
        throw ChatStreamException(streamErrorText(error.toObject()));
    }
    const QJsonValue choices = chunk.value(QLatin1String("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty() ||
        !choices.toArray().first().isObject()) {
        return false;
    }
    const QJsonObject choice = choices.toArray().first().toObject();
    bool added = false;
    if (const QJsonValue delta = choice.value(QLatin1String("delta")); delta.isObject()) {
        const QJsonObject fields = delta.toObject();
        const QJsonValue content = fields.value(QLatin1String("content"));
        if (content.isString() && !content.toString().isEmpty()) {
            content_ += content.toString();
            added = true;
        }
        if (const QJsonValue parts = fields.value(QLatin1String("tool_calls")); parts.isArray()) {
            for (const QJsonValue part : parts.toArray()) {
                if (part.isObject()) {
                    addCallPart(part.toObject());
                }
            }
        }
    }
    if (const QJsonValue finish = choice.value(QLatin1String("finish_reason")); finish.isString()) {
        if (finish.toString() == QLatin1String("error")) {
            throw ChatStreamException(QStringLiteral("the model stopped with an error"));
        }
        finishReason_ = finish.toString();
    }
    return added;
}

void StreamedMessage::addCallPart(const QJsonObject& part) {
    const std::int64_t index = integerOf(part.value(QLatin1String("index")))
                                   .value_or(static_cast<std::int64_t>(calls_.size()));
    Call& call = calls_[index];
    if (const QJsonValue id = part.value(QLatin1String("id"));
        id.isString() && !id.toString().isEmpty()) {
        call.id = id.toString();
    }
    if (const QJsonValue function = part.value(QLatin1String("function")); function.isObject()) {
        const QJsonObject fields = function.toObject();
        if (const QJsonValue name = fields.value(QLatin1String("name")); name.isString()) {
            call.name += name.toString();
        }
        if (const QJsonValue args = fields.value(QLatin1String("arguments")); args.isString()) {
            call.args += args.toString();
        }
    }
}

QJsonArray StreamedMessage::toolCalls() const {
    QJsonArray out;
    for (const auto& [index, call] : calls_) {
        QJsonObject function;
        function.insert(QStringLiteral("name"), call.name);
        function.insert(QStringLiteral("arguments"), call.args);
        QJsonObject entry;
        entry.insert(QStringLiteral("id"), call.id.value_or(QStringLiteral("call_") +
                                                            QString::number(index)));
        entry.insert(QStringLiteral("type"), QStringLiteral("function"));
        entry.insert(QStringLiteral("function"), function);
        out.append(entry);
    }
    return out;
}

}  // namespace pm::app::strategy
