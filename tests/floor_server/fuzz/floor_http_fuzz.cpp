// The floor server's HTTP side as a request comes off its socket: the bytes read by the server's
// request reader (in reads of the size the first byte gives), screened by the checks every request
// meets (its Host and Origin, the run's secret for the control endpoint, the body's limit), then
// routed by path: RPC, the provider pages, the AI gateway's return page at "/auth/openrouter", the
// versions feed, the control endpoint and the web site's pages. In the rest of the input
// "$port" stands for the server's port and "$secret" for the run's secret, as the run's program
// and its tests send them, so that mutations reach past the checks.
//
// Whatever comes: a request routed named the server itself in its Host (127.0.0.1, localhost or
// [::1] with its port) and came from no page of another site, a control action ran only with the
// run's secret, no reply holds a header, a character in a header or markup in a page that the
// request chose, and every redirect (a Location, a Refresh) goes to the program alone, over
// 127.0.0.1 or by its scheme, as a browser reads it (support/served_replies.h).
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "floor_server/floor_http.h"
#include "floor_server/floor_server.h"
#include "floor_server/fuzz/floor_pages_markup.h"
#include "floor_server/rpc_service.h"
#include "support/fuzz_check.h"
#include "support/request_reads.h"
#include "support/served_replies.h"
#include "tool_support/http_wire.h"
#include "tool_support/server_guard.h"

namespace floor_http_fuzz {

constexpr char kSecret[] = "the-fuzzed-run-secret";

pm::floor::FloorServer& server() {
    static pm::floor::FloorServer* const made = [] {
        pm::floor::FloorOptions options;
        options.historyDays = 0;
        options.steppedClock = true;
        options.startTimeMs = 1767607230000;
        options.dataDir = QStringLiteral(PLOVERMINT_FLOOR_DATA_DIR);
        options.runSecret = kSecret;
        return new pm::floor::FloorServer(options);
    }();
    return *made;
}

// What the floor writes of its own: the sign-in pages' and the control endpoint's markup, and the
// web site's pages'.
const pm::test::ServedMarkup& markup() {
    static const pm::test::ServedMarkup made = [] {
        pm::test::ServedMarkup own = pm::test::floorPagesMarkup();
        own.elements.insert({"main", "nav", "h2", "style"});
        own.attributes.insert({"lang", "dir", "content"});
        return own;
    }();
    return made;
}

void checkReply(const pm::tools::HttpReply& reply) {
    const auto noFault = [](const std::optional<QString>& fault) {
        if (fault) {
            pm::test::fuzzCheckFailed(qPrintable(*fault));
        }
    };
    noFault(pm::test::headerFault("Content-Type", reply.contentType, markup()));
    for (const auto& [name, value] : reply.headers) {
        noFault(pm::test::headerFault(name, value, markup()));
        if (name == "Location") {
            noFault(pm::test::redirectFault(QString::fromUtf8(value)));
        } else if (name == "Refresh" && value.startsWith("0; url=")) {
            noFault(pm::test::redirectFault(QString::fromUtf8(value.mid(7))));
        } else if (name == "Refresh") {
            pm::test::fuzzCheckFailed("a Refresh that is no redirect of the page's");
        }
    }
    noFault(pm::test::servedReplyFault(pm::tools::encodeReply(reply), markup()));
}

// Whether the request names this server in its Host, as only a request meant for it does.
bool namesTheServer(const pm::tools::HttpRequest& request, quint16 port) {
    const QByteArray host = request.header("host").value_or(QByteArray()).toLower();
    const QByteArray at = ':' + QByteArray::number(port);
    return host == "127.0.0.1" + at || host == "localhost" + at || host == "[::1]" + at;
}

// Whether the request came from no page, or from one of the server's own.
bool fromNoOtherSite(const pm::tools::HttpRequest& request, quint16 port) {
    const std::optional<QByteArray> origin = request.header("origin");
    if (!origin) {
        return true;
    }
    const QByteArray at = ':' + QByteArray::number(port);
    const QByteArray lower = origin->toLower();
    return lower == "http://127.0.0.1" + at || lower == "http://localhost" + at ||
           lower == "http://[::1]" + at;
}

// Work a request asks for that is no reading: a reply that comes later on a worker (a backtest,
// a report), and stepping the market through more than ten seconds.
bool asksForWork(const pm::tools::HttpRequest& request) {
    if (request.method == "POST" && request.path.startsWith("/rpc/")) {
        const QList<QByteArray> parts = request.path.mid(5).split('/');
        if (parts.size() == 2 && pm::floor::RpcService::repliesLater(QString::fromUtf8(parts[0]),
                                                                     QString::fromUtf8(parts[1]))) {
            return true;
        }
    }
    return request.path == "/control/advance" &&
           pm::floor::parseFields(request.rawQuery()).value(QStringLiteral("ms")).toLongLong() >
               10'000;
}

// The input with the server's port and the run's secret where it names them.
QByteArray withTheRunsValues(QByteArray input, quint16 port) {
    input.replace("$port", QByteArray::number(port));
    input.replace("$secret", kSecret);
    return input;
}

}  // namespace floor_http_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace floor_http_fuzz;
    using pm::tools::RequestReader;
    if (size < 1) {
        return 0;
    }
    pm::floor::FloorHttp& http = server().http();
    const quint16 port = server().port();
    const qsizetype readSize = 1 + data[0] % 64;
    const QByteArray input = withTheRunsValues(
        QByteArray(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1)),
        port);
    RequestReader reader;
    qsizetype bodyLimit = 0;
    const bool read = pm::test::readInReads(reader, input, readSize, [&] {
        pm::tools::HttpConnection::Screening screened = http.screen(reader.request());
        if (screened.refusal) {
            checkReply(*screened.refusal);
            return false;
        }
        if (screened.upgrade) {
            return false;  // the stream's handshake, which the stream's own target reads
        }
        bodyLimit = screened.bodyLimit;
        reader.acceptBody(bodyLimit);
        return true;
    });
    if (!read) {
        return 0;
    }
    if (reader.state() != RequestReader::State::complete) {
        return 0;
    }
    const pm::tools::HttpRequest& request = reader.request();
    pm::test::fuzzCheck(request.body.size() <= bodyLimit, "a body never passes its route's limit");
    pm::test::fuzzCheck(namesTheServer(request, port),
                        "a request routed names the server itself in its Host");
    pm::test::fuzzCheck(fromNoOtherSite(request, port),
                        "a request routed comes from no page of another site");
    pm::test::fuzzCheck(!request.path.startsWith("/control/") ||
                            request.header(pm::tools::kSecretHeader) == QByteArray(kSecret),
                        "a control action is routed only with the run's secret");
    if (asksForWork(request)) {
        return 0;
    }
    checkReply(pm::floor::toHttp(http.route(request)));
    return 0;
}
