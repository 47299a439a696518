#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "tool_support/server_guard.h"

namespace pm::models {

// Faults of a completion's event stream, so that clients' recovery paths can be exercised.
// "After n" counts the data events already sent; 0 turns a fault off.
struct CompletionFaults {
    int cutAfter = 0;      // half of the next event goes out, then the socket closes
    int stallAfter = 0;    // nothing more is sent; the socket stays open
    int badJsonAfter = 0;  // the next event's payload is damaged JSON
    int errorAfter = 0;    // an error chunk ends the stream (still a 200)
    int errorCode = 502;   // the error chunk's "code"
    bool noDone = false;   // the stream ends without "data: [DONE]"
    int status = 0;        // the completion is refused with this status before any event

    bool any() const {
        return cutAfter || stallAfter || badJsonAfter || errorAfter || noDone || status;
    }
};

enum class Authorize { ask, allow, deny };
enum class LineEnding { lf, crlf, cr };

struct ModelOptions {
    std::uint16_t port = 0;        // 0: a free port, printed at start
    QString dataDir;               // holds models.json and templates/
    bool steppedClock = false;     // time stands still until /control/advance moves it
    std::int64_t startTimeMs = 0;  // the stepped clock's start; 0: now

    double credits = 10.0;                 // the account's credit, US dollars
    std::optional<double> keyLimit;        // every key's spending limit, US dollars
    std::optional<QString> keyLimitReset;  // "daily", "weekly" or "monthly"; none: never
    int rateLimit = 60;                    // completions a minute per key; 0: no limit
    Authorize authorize = Authorize::ask;
    QStringList keys;  // keys known from the start (--key)

    int chunkChars = 12;       // characters of reply text (or arguments) per chunk
    int chunkIntervalMs = 20;  // between chunks, on the server's clock
    int writeBytes = 0;        // a reply goes out in writes of this many bytes; 0: whole
    LineEnding lineEnding = LineEnding::lf;  // of the event stream's lines
    CompletionFaults faults;

    QString stateFile;          // keeps the account across restarts; empty: memory only
    int stateSaveSeconds = 30;  // between saves, on the server's clock

    // The run's secret: the control endpoint wants it, and with one the /auth page makes a key
    // only for an address the run's program vouched for. Empty: the control endpoint is closed.
    QByteArray runSecret;
    tools::ServerLimits limits;
};

// The options of the command line (QCommandLineParser; --help lists them). Fails with a message
// on stderr and exit status 2 for a value that does not parse.
ModelOptions parseModelOptions(const QStringList& arguments);

}  // namespace pm::models
