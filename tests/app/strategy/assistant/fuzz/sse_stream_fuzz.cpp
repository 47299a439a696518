// The reader of streamed completions: the bytes, cut into pieces whose sizes the first byte
// picks, go through the event decoder, and every payload through the message it builds. Bad
// input may fail with the decoder's or the message's own errors, never otherwise. The events do
// not depend on how the bytes were cut: the pieces give what the whole stream gives, and the
// events written out again as a stream read as the same events.
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/strategy/assistant/streamed_message.h"
#include "core/errors.h"
#include "support/fuzz_check.h"

namespace sse_stream_fuzz {

void addAll(pm::app::strategy::StreamedMessage& message, const QStringList& payloads) {
    for (const QString& payload : payloads) {
        try {
            message.add(payload);
        } catch (const pm::app::strategy::ChatStreamException&) {
        }
    }
}

// The payloads of the stream fed in pieces of `piece` bytes, each added to `message` as it
// comes; none when the decoder refuses the stream.
std::optional<QStringList> payloadsOf(QByteArrayView stream, qsizetype piece,
                                      pm::app::strategy::StreamedMessage* message = nullptr) {
    pm::app::strategy::SseDecoder decoder;
    QStringList payloads;
    const auto take = [&](const QStringList& some) {
        payloads += some;
        if (message != nullptr) {
            addAll(*message, some);
        }
    };
    try {
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            take(decoder.feed(stream.sliced(at, std::min(piece, stream.size() - at))));
        }
        take(decoder.finish());
    } catch (const pm::core::FormatError&) {
        return std::nullopt;
    }
    return payloads;
}

// The events as a stream writes them: a "data:" line for each line of a payload, then a blank
// line.
QByteArray written(const QStringList& payloads) {
    QString stream;
    for (const QString& payload : payloads) {
        for (const QString& line : payload.split(u'\n')) {
            stream += QStringLiteral("data: ") + line + u'\n';
        }
        stream += u'\n';
    }
    return stream.toUtf8();
}

}  // namespace sse_stream_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sse_stream_fuzz;
    if (size == 0) {
        return 0;
    }
    const qsizetype piece = 1 + data[0] % 67;
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 1),
                                static_cast<qsizetype>(size - 1));
    pm::app::strategy::StreamedMessage message;
    const std::optional<QStringList> payloads = payloadsOf(stream, piece, &message);
    static_cast<void>(QJsonDocument(message.toolCalls()).toJson());
    pm::test::fuzzCheck(payloadsOf(stream, stream.size() + 1) == payloads,
                        "the events of a stream do not depend on how its bytes were cut");
    if (payloads) {
        pm::test::fuzzCheck(payloadsOf(written(*payloads), 4096) == payloads,
                            "the events written out again read as the same events");
    }
    return 0;
}
