#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

#include "core/clock.h"
#include "model_server/model_options.h"
#include "model_server/responder.h"

namespace pm::tools {
class HttpConnection;
}

namespace pm::models {

struct CompletionUsage {
    int promptTokens = 0;
    int completionTokens = 0;
    double cost = 0.0;
};

// Tokens of a text: its characters divided by 4, rounded up.
inline int tokensOf(qsizetype characters) {
    return static_cast<int>((characters + 3) / 4);
}
// The characters a plan's reply makes: its text, and each call's name and arguments.
qsizetype completionCharacters(const ReplyPlan& plan);

struct StreamShape {
    QString generationId;  // "gen-local-<n>"
    QString model;
    std::int64_t createdSeconds = 0;
    int chunkChars = 12;
    QString callIdPrefix;  // call ids are the prefix and the call's index
};

// The data payloads of one completion, in order: the reply text in pieces, or each tool call
// as a first piece (index, id, type, name) and its arguments in pieces; a finish chunk; a usage
// chunk with no choices; "[DONE]".
std::vector<QByteArray> completionPayloads(const ReplyPlan& plan, const StreamShape& shape,
                                           const CompletionUsage& usage);
// The error chunk of a stream that fails after it started.
QByteArray errorPayload(const StreamShape& shape, int code);

// Writes one completion's event stream to a connection: chunked "text/event-stream", a comment
// line, then one event per payload every interval, with the faults applied.
class CompletionStream : public QObject {
    Q_OBJECT

  public:
    CompletionStream(tools::HttpConnection& connection, std::vector<QByteArray> payloads,
                     QByteArray errorPayload, CompletionFaults faults, LineEnding ending,
                     int intervalMs, core::Clock& clock, QObject* parent = nullptr);

    void start();

  private:
    void sendNext();
    // One event; false when the stream ended, stalled or the connection went.
    bool sendOne();
    QByteArray eventOf(const QByteArray& payload) const;
    void end();

    QPointer<tools::HttpConnection> connection_;
    std::vector<QByteArray> payloads_;
    QByteArray errorPayload_;
    CompletionFaults faults_;
    QByteArray eol_;
    int intervalMs_ = 0;
    core::Clock& clock_;
    core::Timer timer_;
    std::size_t sent_ = 0;
};

}  // namespace pm::models
