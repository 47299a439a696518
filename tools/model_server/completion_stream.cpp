#include "model_server/completion_stream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tool_support/http_connection.h"
#include "tool_support/http_wire.h"

namespace pm::models {

using tools::encodeChunk;
using tools::lastChunk;
using tools::replyHead;

namespace {

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject chunk(const StreamShape& shape, const QJsonArray& choices) {
    return QJsonObject{{"id", shape.generationId},
                       {"object", "chat.completion.chunk"},
                       {"created", static_cast<qint64>(shape.createdSeconds)},
                       {"model", shape.model},
                       {"choices", choices}};
}

QByteArray deltaChunk(const StreamShape& shape, const QJsonObject& delta) {
    return compact(
        chunk(shape, QJsonArray{QJsonObject{
                         {"index", 0}, {"delta", delta}, {"finish_reason", QJsonValue::Null}}}));
}

QStringList pieces(const QString& text, int size) {
    QStringList out;
    for (qsizetype at = 0; at < text.size(); at += size) {
        out.append(text.mid(at, size));
    }
    return out;
}

}  // namespace

qsizetype completionCharacters(const ReplyPlan& plan) {
    qsizetype count = plan.content.size();
    for (const PlannedCall& call : plan.calls) {
        count += call.name.size() + compact(call.arguments).size();
    }
    return count;
}

std::vector<QByteArray> completionPayloads(const ReplyPlan& plan, const StreamShape& shape,
                                           const CompletionUsage& usage) {
    std::vector<QByteArray> out;
    bool first = true;
    const auto withRole = [&](QJsonObject delta) {
        if (first) {
            delta.insert("role", "assistant");
            first = false;
        }
        return delta;
    };
    for (const QString& piece : pieces(plan.content, shape.chunkChars)) {
        out.push_back(deltaChunk(shape, withRole(QJsonObject{{"content", piece}})));
    }
    for (std::size_t i = 0; i < plan.calls.size(); ++i) {
        const PlannedCall& call = plan.calls[i];
        const int index = static_cast<int>(i);
        out.push_back(deltaChunk(
            shape, withRole(QJsonObject{
                       {"content", QJsonValue::Null},
                       {"tool_calls",
                        QJsonArray{QJsonObject{{"index", index},
                                               {"id", shape.callIdPrefix + QString::number(index)},
                                               {"type", "function"},
                                               {"function", QJsonObject{{"name", call.name},
                                                                        {"arguments", ""}}}}}}})));
        for (const QString& piece :
             pieces(QString::fromUtf8(compact(call.arguments)), shape.chunkChars)) {
            out.push_back(deltaChunk(
                shape, QJsonObject{
                           {"tool_calls", QJsonArray{QJsonObject{
                                              {"index", index},
                                              {"function", QJsonObject{{"arguments", piece}}}}}}}));
        }
    }
    out.push_back(compact(chunk(
        shape,
        QJsonArray{QJsonObject{{"index", 0},
                               {"delta", QJsonObject{}},
                               {"finish_reason", plan.calls.empty() ? "stop" : "tool_calls"}}})));
    QJsonObject usageChunk = chunk(shape, QJsonArray{});
    usageChunk.insert("usage",
                      QJsonObject{{"prompt_tokens", usage.promptTokens},
                                  {"completion_tokens", usage.completionTokens},
                                  {"total_tokens", usage.promptTokens + usage.completionTokens},
                                  {"cost", usage.cost}});
    out.push_back(compact(usageChunk));
    out.push_back(QByteArrayLiteral("[DONE]"));
    return out;
}

QByteArray errorPayload(const StreamShape& shape, int code) {
    QJsonObject object = chunk(
        shape,
        QJsonArray{QJsonObject{
            {"index", 0}, {"delta", QJsonObject{{"content", ""}}}, {"finish_reason", "error"}}});
    object.insert("error", QJsonObject{{"code", code},
                                       {"message", QStringLiteral("The model's provider failed "
                                                                  "mid-reply (%1).")
                                                       .arg(code)}});
    return compact(object);
}

CompletionStream::CompletionStream(tools::HttpConnection& connection,
                                   std::vector<QByteArray> payloads, QByteArray errorPayload,
                                   CompletionFaults faults, LineEnding ending, int intervalMs,
                                   core::Clock& clock, QObject* parent)
    : QObject(parent),
      connection_(&connection),
      payloads_(std::move(payloads)),
      errorPayload_(std::move(errorPayload)),
      faults_(faults),
      eol_(ending == LineEnding::crlf ? "\r\n"
           : ending == LineEnding::cr ? "\r"
                                      : "\n"),
      intervalMs_(intervalMs),
      clock_(clock) {
    if (faults_.noDone && !payloads_.empty() && payloads_.back() == "[DONE]") {
        payloads_.pop_back();
    }
    connect(&connection, &tools::HttpConnection::closed, this, [this] {
        timer_.cancel();
        deleteLater();
    });
}

QByteArray CompletionStream::eventOf(const QByteArray& payload) const {
    return "data: " + payload + eol_ + eol_;
}

void CompletionStream::start() {
    connection_->send(replyHead(200, "text/event-stream", std::nullopt).value());
    // The gateway's keep-alive comment, which clients must skip.
    connection_->send(encodeChunk(": OPENROUTER PROCESSING" + eol_ + eol_));
    sendNext();
}

void CompletionStream::end() {
    timer_.cancel();
    if (connection_) {
        connection_->finish();
    }
}

void CompletionStream::sendNext() {
    // Without an interval the whole stream goes out at once.
    while (sendOne() && intervalMs_ <= 0) {
    }
}

bool CompletionStream::sendOne() {
    if (!connection_ || !connection_->isOpen()) {
        return false;
    }
    const int after = static_cast<int>(sent_);
    if (faults_.stallAfter && after == faults_.stallAfter) {
        return false;  // the socket stays open, silent
    }
    if (sent_ >= payloads_.size()) {
        connection_->send(lastChunk());
        end();
        return false;
    }
    if (faults_.cutAfter && after == faults_.cutAfter) {
        const QByteArray whole = eventOf(payloads_[sent_]);
        connection_->send(encodeChunk(whole.left(whole.size() / 2)));
        end();
        return false;
    }
    if (faults_.errorAfter && after == faults_.errorAfter) {
        // The error chunk, then the end of the stream.
        std::vector<QByteArray> rest{errorPayload_};
        if (!faults_.noDone) {
            rest.push_back(QByteArrayLiteral("[DONE]"));
        }
        payloads_.resize(sent_);
        payloads_.insert(payloads_.end(), rest.begin(), rest.end());
        faults_.errorAfter = 0;
    }
    QByteArray payload = payloads_[sent_];
    if (faults_.badJsonAfter && after == faults_.badJsonAfter) {
        payload = payload.left(payload.size() / 2) + "\"}";
    }
    connection_->send(encodeChunk(eventOf(payload)));
    ++sent_;
    if (intervalMs_ > 0) {
        timer_ = clock_.singleShot(std::chrono::milliseconds(intervalMs_), [this] { sendNext(); });
    }
    return true;
}

}  // namespace pm::models
