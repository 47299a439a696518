// The model server's web pages, key exchange and control endpoint, with whatever a browser or a
// test sends: the authorisation page (asked and answered, and a code it gives exchanged as the
// app would), the keys page, the privacy page, the key exchange's body and every control action.
// Whatever comes, no header of a reply holds a character the request chose outside what a
// header allows, a page the browser shows holds no markup but its own (a "text/plain" or JSON
// reply may echo any text) nor a kept key whole, a code gives one key at most and a challenge one
// code, the keys page makes a key only in a session of its own, and the authorisation page
// redirects (a code or an error) only for the address the run's program opened and only to the
// program (127.0.0.1 or its scheme, as a browser reads the address).
//
// The first byte picks the page, the second's first bit makes the request a POST and its second
// adds the run's proof of the page's path and fields, as the run's program does. The rest is split
// at the first line break: the query (or the form body of a POST page) and then the key
// exchange's body, the verifier a given code is exchanged with, or the control action's name.
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "core/run_proof.h"
#include "model_server/fuzz/pages/model_pages_markup.h"
#include "model_server/model_server.h"
#include "support/fuzz_check.h"
#include "support/served_replies.h"
#include "tool_support/http_connection.h"
#include "tool_support/http_wire.h"

namespace model_pages_fuzz {

using pm::models::HttpReply;
using pm::models::HttpRequest;

// More keys than this and the server starts afresh: every keys page lists them all.
constexpr std::size_t kMaxKeys = 16;
constexpr char kSecret[] = "the-fuzzed-run-secret";

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "model_pages_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = new QCoreApplication(argc, argv);
    return *app;
}

std::unique_ptr<pm::models::ModelServer> made() {
    pm::models::ModelOptions options;
    options.dataDir = QStringLiteral(PLOVERMINT_MODELS_DATA_DIR);
    options.steppedClock = true;
    options.startTimeMs = 1767607230000;
    options.runSecret = kSecret;
    auto server = std::make_unique<pm::models::ModelServer>(options);
    server->setLogSink([](const QByteArray&) {});
    return server;
}

pm::models::ModelServer& server() {
    static std::unique_ptr<pm::models::ModelServer> kept;
    application();
    if (!kept || kept->accounts().keys().size() > kMaxKeys) {
        kept = made();
    }
    return *kept;
}

void expectNoFault(const std::optional<QString>& fault) {
    if (fault) {
        pm::test::fuzzCheckFailed(qPrintable(*fault));
    }
}

// What a reply never does, whatever it was sent: checked on every header the server asks to
// send and on the reply as it goes out.
// `vouched`: the request carries the run's proof, as the address the run's program opens does.
void checkReply(const HttpReply& reply, bool vouched) {
    const pm::test::ServedMarkup& markup = pm::test::modelPagesMarkup();
    expectNoFault(pm::test::headerFault("Content-Type", reply.contentType, markup));
    for (const auto& [name, value] : reply.headers) {
        expectNoFault(pm::test::headerFault(name, value, markup));
        if (name == "Location") {
            if (!vouched) {
                pm::test::fuzzCheckFailed("a redirect only for the run's program's address");
            }
            expectNoFault(pm::test::redirectFault(QString::fromUtf8(value)));
        }
    }
    expectNoFault(pm::test::servedReplyFault(pm::tools::encodeReply(reply), markup));
}

std::optional<HttpReply> send(const QByteArray& method, const QByteArray& path,
                              const QByteArray& query, const QByteArray& body,
                              bool vouched = false) {
    HttpRequest request;
    request.method = method;
    request.path = path;
    request.target = query.isEmpty() ? path : path + '?' + query;
    request.query = QUrlQuery(QString::fromUtf8(query));
    request.headers.insert("content-length", QByteArray::number(body.size()));
    request.body = body;
    // A connection that never opens: what it is sent goes nowhere.
    pm::tools::HttpConnection connection(new QTcpSocket, {}, {});
    try {
        std::optional<HttpReply> reply = server().route(connection, request);
        if (reply) {
            checkReply(*reply, vouched);
        }
        return reply;
    } catch (const std::exception&) {
        return std::nullopt;  // a 500
    }
}

// The code an authorisation gives: in the callback's address, or on the page to paste from.
QString codeOf(const HttpReply& reply) {
    for (const auto& [name, value] : reply.headers) {
        if (name == "Location") {
            return QUrlQuery(QUrl(QString::fromUtf8(value)))
                .queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        }
    }
    const qsizetype at = reply.body.indexOf("<code id=\"code\">");
    if (at < 0) {
        return {};
    }
    const qsizetype start = at + 16;
    return QString::fromUtf8(reply.body.mid(start, reply.body.indexOf("</code>", start) - start));
}

// The fields with the run's proof of the page's path and them, as the run's program opens it.
QByteArray vouched(const QString& path, const QByteArray& fields) {
    const QUrlQuery query(QString::fromUtf8(fields));
    return fields + "&run_proof=" +
           pm::core::runProofOf(kSecret, path, query.queryItems(QUrl::FullyDecoded),
                                {QStringLiteral("decision")})
               .toLatin1();
}

void authorize(bool post, QByteArray fields, const QByteArray& verifier, bool vouch) {
    if (vouch) {
        fields = vouched(QStringLiteral("/auth"), fields);
    }
    const auto ask = [&] {
        return post ? send("POST", "/auth", {}, fields, vouch)
                    : send("GET", "/auth", fields, {}, vouch);
    };
    const auto reply = ask();
    const QString code = reply ? codeOf(*reply) : QString();
    if (code.isEmpty()) {
        return;
    }
    const auto again = ask();
    if (again && !codeOf(*again).isEmpty()) {
        pm::test::fuzzCheckFailed("a challenge gives one code");
    }
    // As a client exchanges it.
    const QJsonObject body{{"code", code},
                           {"code_verifier", QString::fromUtf8(verifier)},
                           {"code_challenge_method", "S256"}};
    const QByteArray exchange = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const auto first = send("POST", "/api/v1/auth/keys", {}, exchange);
    const auto second = send("POST", "/api/v1/auth/keys", {}, exchange);
    if (first && second && first->status == 200 && second->status == 200) {
        pm::test::fuzzCheckFailed("a code gives one key");
    }
}

void keys(bool post, const QByteArray& fields, bool vouch) {
    const std::size_t before = server().accounts().keys().size();
    const QByteArray query = vouch ? vouched(QStringLiteral("/settings/keys"), fields) : fields;
    const auto reply = post ? send("POST", "/settings/keys", {}, fields)
                            : send("GET", "/settings/keys", query, {});
    if (!reply) {
        return;
    }
    // Only a form of a session that a visit of the program's address started makes a key, and
    // a fuzzed form holds none.
    if (server().accounts().keys().size() != before) {
        pm::test::fuzzCheckFailed("a fuzzed form of the keys page makes no key");
    }
    for (const pm::models::KeyRecord& record : server().accounts().keys()) {
        if (reply->body.contains(record.key.left(16).toUtf8())) {
            pm::test::fuzzCheckFailed("a listing shows no part of a key");
        }
    }
}

}  // namespace model_pages_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace model_pages_fuzz;
    if (size < 2) {
        return 0;
    }
    const QByteArray rest(reinterpret_cast<const char*>(data) + 2,
                          static_cast<qsizetype>(size - 2));
    const qsizetype lineEnd = rest.indexOf('\n');
    const QByteArray first = lineEnd < 0 ? rest : rest.left(lineEnd);
    const QByteArray second = lineEnd < 0 ? QByteArray() : rest.mid(lineEnd + 1);
    const bool post = (data[1] & 1) != 0;
    const QByteArray method = post ? "POST" : "GET";
    // Past a code's lifetime, so that codes left unexchanged do not pile up.
    server().steppedClock()->advance(std::chrono::minutes(11));
    switch (data[0] % 5) {
        case 0:
            authorize(post, first, second, (data[1] & 2) != 0);
            break;
        case 1:
            keys(post, first, (data[1] & 2) != 0);
            break;
        case 2:
            static_cast<void>(send(method, "/privacy", first, {}));
            break;
        case 3:
            static_cast<void>(send(method, "/api/v1/auth/keys", first, second));
            break;
        default:
            static_cast<void>(send(method, "/control/" + second, first, {}));
            break;
    }
    return 0;
}
