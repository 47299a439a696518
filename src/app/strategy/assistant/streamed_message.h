#pragma once

#include <QByteArrayView>
#include <QJsonArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>

#include "app/strategy/assistant/open_router_values.h"

namespace pm::app::strategy {

// A chunk of a streamed completion that cannot be used; the chat cuts the reply off with it.
class ChatStreamException : public std::runtime_error {
  public:
    explicit ChatStreamException(QString message)
        : std::runtime_error(message.toStdString()), message_(std::move(message)) {}
    const QString& message() const { return message_; }

  private:
    QString message_;
};

// The data payloads of a server-sent event stream, fed as the bytes arrive. Lines end at "\n",
// "\r\n" or "\r" (a "\r" at the end of one piece and a "\n" at the start of the next are one
// ending); "data:" lines (less one leading space) gather into the pending event, which an empty
// line gives out, joined by "\n". Malformed UTF-8 throws core::FormatError; so does input
// after the end.
class SseDecoder {
  public:
    SseDecoder();
    // The payloads of the events that `bytes` completed.
    QStringList feed(QByteArrayView bytes);
    // The end of the input: the last line and event even without their endings. Throws
    // core::FormatError when the input stopped inside a UTF-8 sequence.
    QStringList finish();

  private:
    void takeText(const QString& text, QStringList& out);
    void endLine(QStringList& out);
    void endEvent(QStringList& out);

    class Utf8 : public QStringDecoder {
      public:
        Utf8() : QStringDecoder(QStringDecoder::Utf8) {}
        bool midSequence() const { return state.remainingChars != 0; }
    };
    Utf8 utf8_;
    QString line_;
    QStringList data_;
    bool afterCr_ = false;
    bool finished_ = false;
};

// One completion round put together from its payloads.
class StreamedMessage {
  public:
    struct Call {
        QString args;
        std::optional<QString> id;
        QString name;
    };

    // True when the payload added reply text. Throws ChatStreamException for a payload that is
    // not JSON, that carries an "error", or whose choice finished with "error".
    bool add(const QString& payload);

    const QString& content() const { return content_; }
    // The calls as assistant-message tool calls, by index.
    QJsonArray toolCalls() const;
    const std::map<std::int64_t, Call>& calls() const { return calls_; }
    const std::optional<QString>& finishReason() const { return finishReason_; }
    bool done() const { return done_; }
    const std::optional<OpenRouterUsage>& usage() const { return usage_; }

  private:
    void addCallPart(const QJsonObject& part);

    QString content_;
    std::map<std::int64_t, Call> calls_;
    std::optional<QString> finishReason_;
    bool done_ = false;
    std::optional<OpenRouterUsage> usage_;
};

}  // namespace pm::app::strategy
