// A long completion read as it arrives: the event decoder and the reply it builds, over 2 MB of
// events fed in 64-byte pieces against the same bytes at once. Pieces should cost at most 1.2x.
#include <benchmark/benchmark.h>

#include "app/strategy/assistant/streamed_message.h"

namespace {

QByteArray longCompletion() {
    QByteArray body = ": stream\n\n";
    int i = 0;
    while (body.size() < 2 * 1024 * 1024) {
        body += "data: {\"choices\":[{\"delta\":{\"content\":\"piece " + QByteArray::number(i++) +
                " of the reply, \"}}]}\n\n";
    }
    body += "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\ndata: [DONE]\n\n";
    return body;
}

void readAll(const QByteArray& body, qsizetype piece) {
    pm::app::strategy::SseDecoder decoder;
    pm::app::strategy::StreamedMessage message;
    for (qsizetype at = 0; at < body.size(); at += piece) {
        const auto chunk = QByteArrayView(body).sliced(at, std::min(piece, body.size() - at));
        for (const QString& payload : decoder.feed(chunk)) {
            message.add(payload);
        }
    }
    for (const QString& payload : decoder.finish()) {
        message.add(payload);
    }
    benchmark::DoNotOptimize(message.content().size());
}

void BM_CompletionAtOnce(benchmark::State& state) {
    const QByteArray body = longCompletion();
    for (auto _ : state) {
        readAll(body, body.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_CompletionAtOnce)->Unit(benchmark::kMillisecond);

void BM_CompletionIn64BytePieces(benchmark::State& state) {
    const QByteArray body = longCompletion();
    for (auto _ : state) {
        readAll(body, 64);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_CompletionIn64BytePieces)->Unit(benchmark::kMillisecond);

}  // namespace
