// The reader of streamed completions: the bytes, cut into pieces whose sizes the first byte
// picks, go through the event decoder, and every payload through the message it builds. Bad
// input may fail with the decoder's or the message's own errors, never otherwise.
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

#include "app/strategy/assistant/streamed_message.h"
#include "core/errors.h"

namespace {

void addAll(pm::app::strategy::StreamedMessage& message, const QStringList& payloads) {
    for (const QString& payload : payloads) {
        try {
            message.add(payload);
        } catch (const pm::app::strategy::ChatStreamException&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = 1 + data[0] % 67;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    pm::app::strategy::SseDecoder decoder;
    pm::app::strategy::StreamedMessage message;
    try {
        for (std::size_t at = 0; at < length; at += piece) {
            const std::size_t n = std::min(piece, length - at);
            addAll(message, decoder.feed(QByteArrayView(bytes + at, static_cast<qsizetype>(n))));
        }
        addAll(message, decoder.finish());
    } catch (const pm::core::FormatError&) {
    }
    static_cast<void>(QJsonDocument(message.toolCalls()).toJson());
    return 0;
}
