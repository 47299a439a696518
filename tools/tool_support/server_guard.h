#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <optional>

#include "tool_support/http_wire.h"

namespace pm::tools {

// What one client may hold of a local server, so that no client starves the others: connections
// open at once (a new one beyond them closes, of those that have not yet sent a whole request or,
// on the floor's stream, their hello, the one the server has read the least of for the longest;
// with none of those it is refused at once: ConnectionGate), the time a request may take to
// arrive whole, the time a stream socket may take to say hello, and the largest WebSocket frame
// and message. Request heads are at most RequestReader::kMaxHeadBytes.
struct ServerLimits {
    int maxConnections = 256;
    std::chrono::milliseconds requestTimeout{20'000};
    std::chrono::milliseconds helloTimeout{10'000};
    qint64 maxWebSocketMessage = 64 * 1024;
};

// The run's secret (scripts/run.sh makes one for every run, readable by its user only): the
// control endpoint wants it in this header, and the sign-in, connect and keys pages answer only
// an address that the run's program vouched for with it (core/run_proof.h).
inline constexpr char kSecretHeader[] = "plovermint-secret";

// The secret in the file at `path` (blanks at either end dropped); throws std::runtime_error
// when it does not read or holds fewer than 16 characters.
QByteArray readSecretFile(const QString& path);

// Checks every request of a local server meets before its route, given the server's port:
// a Host other than 127.0.0.1, localhost or [::1] with that port is misdirected (421: a page of
// another site that a rebinding name sent here), and an Origin other than those of the server
// is a page of another site (403).
std::optional<HttpReply> refuseForeign(const HttpRequest& head, quint16 port);
// Whether the request carries the run's secret; never with an empty one.
bool carriesSecret(const HttpRequest& head, QByteArrayView secret);
// Whether the request comes from a page of the server itself (its Origin is the server's).
bool fromOwnPage(const HttpRequest& head, quint16 port);
// The control endpoint's refusal of a request without the run's secret; none when it has it.
std::optional<HttpReply> refuseControl(const HttpRequest& head, QByteArrayView secret);

}  // namespace pm::tools
