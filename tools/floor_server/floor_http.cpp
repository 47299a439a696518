#include "floor_server/floor_http.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>

#include <cmath>

#include "floor_server/floor_methods.h"
#include "floor_server/floor_server.h"
#include "floor_server/floor_state.h"
#include "floor_server/identity_providers.h"
#include "floor_server/rpc_service.h"
#include "floor_server/stream_server.h"
#include "platform/deployment_settings.h"

namespace pm::floor {

namespace {

// Larger request bodies are refused with 413 before any work.
constexpr qsizetype kMaxBodyBytes = 4 * 1024 * 1024;

std::optional<QString> headerValue(const QHttpServerRequest& request, QByteArrayView name) {
    for (const auto& [key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return QString::fromUtf8(value);
        }
    }
    return std::nullopt;
}

std::optional<QString> bearerOf(const QHttpServerRequest& request) {
    const std::optional<QString> header = headerValue(request, "authorization");
    if (!header || !header->startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    return header->mid(7).trimmed();
}

PageReply fromRpc(const RpcReply& reply) {
    PageReply page;
    page.status = reply.status;
    page.contentType = reply.contentType;
    page.body = reply.body;
    return page;
}

PageReply jsonPage(const QJsonObject& object) {
    PageReply page;
    page.contentType = "application/json";
    page.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return page;
}

bool isPost(const QHttpServerRequest& request) {
    return request.method() == QHttpServerRequest::Method::Post;
}

}  // namespace

FloorHttp::FloorHttp(FloorServer& server) : server_(server) {}

void FloorHttp::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponse response("text/plain; charset=utf-8", "Not found\n",
                                 QHttpServerResponse::StatusCode::NotFound);
    response.write(makeResponder(request, socket));
}

bool FloorHttp::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // A WebSocket upgrade is accepted without a reply here: the server then hands the socket to
    // the stream, which checks the path.
    if (headerValue(request, "upgrade")
            .value_or(QString())
            .compare(QLatin1String("websocket"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QString path = request.url().path();
    if (isPost(request) && path.startsWith(u"/rpc/") && request.body().size() <= kMaxBodyBytes) {
        const QStringList parts = path.mid(5).split(u'/');
        if (parts.size() == 2 && RpcService::repliesLater(parts[0], parts[1])) {
            // The responder is kept until the work is done; a socket closed meanwhile drops the
            // reply.
            auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
            QPointer<QTcpSocket> alive(socket);
            server_.rpc().handleLater(
                RpcRequest{.endpoint = parts[0],
                           .method = parts[1],
                           .bearerToken = bearerOf(request),
                           .idempotencyKey = headerValue(request, "idempotency-key"),
                           .body = request.body()},
                [responder, alive](const RpcReply& reply) {
                    if (!alive || alive->state() != QAbstractSocket::ConnectedState) {
                        return false;
                    }
                    QHttpServerResponse response(
                        reply.contentType, reply.body,
                        static_cast<QHttpServerResponse::StatusCode>(reply.status));
                    response.addHeader("Cache-Control", "no-store");
                    response.write(std::move(*responder));
                    return true;
                });
            return true;
        }
    }
    PageReply reply;
    if (request.body().size() > kMaxBodyBytes) {
        reply = textPage(413, QStringLiteral("Request too large"));
    } else {
        reply = route(request);
    }
    QHttpServerResponse response(reply.contentType, reply.body,
                                 static_cast<QHttpServerResponse::StatusCode>(reply.status));
    if (reply.location) {
        response.addHeader("Location", reply.location->toUtf8());
    }
    if (reply.refresh) {
        response.addHeader("Refresh", "0; url=" + reply.refresh->toUtf8());
    }
    response.addHeader("Cache-Control", "no-store");
    response.write(makeResponder(request, socket));
    return true;
}

PageReply FloorHttp::route(const QHttpServerRequest& request) {
    const QString path = request.url().path();
    const Fields query = parseFields(request.url().query(QUrl::FullyEncoded).toUtf8());
    IdentityProviders& identity = server_.state().identity;
    if (path.startsWith(u"/rpc/")) {
        const QStringList parts = path.mid(5).split(u'/');
        if (parts.size() != 2 || !isPost(request)) {
            return textPage(404, QStringLiteral("RPC calls are POST rpc/<endpoint>/<method>."));
        }
        return fromRpc(server_.rpc().handle(RpcRequest{
            .endpoint = parts[0],
            .method = parts[1],
            .bearerToken = bearerOf(request),
            .idempotencyKey = headerValue(request, "idempotency-key"),
            .body = request.body(),
        }));
    }
    if (path == u"/login/oauth/authorize") {
        return identity.gitHubAuthorize(query);
    }
    if (path == u"/o/oauth2/v2/auth") {
        return identity.googleAuthorize(query);
    }
    if (path == u"/token" && isPost(request)) {
        return identity.googleToken(parseFields(request.body()));
    }
    if (path == u"/auth/authorize") {
        return identity.appleAuthorize(query);
    }
    if (path == u"/auth/apple/callback") {
        return identity.appleCallback(isPost(request) ? parseFields(request.body()) : query);
    }
    if (path == u"/auth/openrouter") {
        // The product web site's page behind the AI gateway's authorisation: it hands the
        // gateway's answer (code or error, and the state) to the app unchanged.
        const QString rawQuery = request.url().query(QUrl::FullyEncoded);
        const QString appUrl = QStringLiteral("plovermint://auth/callback") +
                               (rawQuery.isEmpty() ? QString() : QStringLiteral("?") + rawQuery);
        if (query.contains("code")) {
            return handOffPage(appUrl, QStringLiteral("Connected"),
                               QStringLiteral("The AI gateway gave PloverMint a key."));
        }
        return handOffPage(appUrl, QStringLiteral("Not connected"),
                           QStringLiteral("The AI gateway made no key (%1).")
                               .arg(query.value("error", QStringLiteral("no answer"))));
    }
    if (path == u"/app/versions.json") {
        return versions();
    }
    if (path == u"/download") {
        return textPage(200, QStringLiteral("The local floor server has no downloads; build the "
                                            "program from the repository."));
    }
    if (path.startsWith(u"/control/")) {
        return control(path.mid(9), isPost(request), query);
    }
    if (path == u"/") {
        return textPage(200, QStringLiteral("Plovermint local floor server. RPC under rpc/, the "
                                            "live stream at v2/stream."));
    }
    return textPage(404, QStringLiteral("Not found"));
}

PageReply FloorHttp::versions() const {
    const FloorOptions& options = server_.state().options;
    const QString update = options.updateUrl.isEmpty()
                               ? server_.url().resolved(QUrl("download")).toString()
                               : options.updateUrl;
    // The product's own channel and the one this build of the program reads.
    QJsonObject minimums;
    QJsonObject updates;
    for (const QString& channel :
         {QStringLiteral("macos-dmg"), platform::DeploymentSettings::built().releaseChannel}) {
        minimums.insert(channel, options.minimumBuild);
        updates.insert(channel, update);
    }
    return jsonPage(QJsonObject{{"minimumBuild", minimums}, {"updateUrl", updates}});
}

PageReply FloorHttp::control(const QString& action, bool post, const Fields& query) {
    FloorState& state = server_.state();
    if (action == u"state") {
        return jsonPage(QJsonObject{
            {"nowMs", static_cast<qint64>(state.clock.nowMilliseconds())},
            {"catalogEpoch", static_cast<qint64>(state.catalog.epoch())},
            {"sockets", server_.stream().socketCount()},
            {"welcomed", server_.stream().welcomedCount()},
            {"framesSent", static_cast<qint64>(server_.stream().framesSent())},
            {"steppedClock", server_.steppedClock() != nullptr},
        });
    }
    if (!post) {
        return textPage(405, QStringLiteral("Control actions are POST."));
    }
    if (action == u"advance") {
        bool ok = false;
        const qlonglong ms = query.value("ms").toLongLong(&ok);
        if (server_.steppedClock() == nullptr) {
            return textPage(409, QStringLiteral("The server runs on the real clock."));
        }
        if (!ok || ms < 0 || ms > 7LL * 24 * 3600 * 1000) {
            return textPage(400, QStringLiteral("advance takes ms=0 to a week."));
        }
        server_.steppedClock()->advance(std::chrono::milliseconds(ms));
        return textPage(200, QString::number(state.clock.nowMilliseconds()));
    }
    const QString symbol = query.value("symbol");
    if (action == u"delist") {
        if (!delistContract(state, server_.stream(), symbol, QStringLiteral("admin"))) {
            return textPage(404, QStringLiteral("No listed contract ") + symbol);
        }
        return textPage(200, QString::number(state.catalog.epoch()));
    }
    if (action == u"list") {
        if (!state.catalog.relist(symbol, state.clock.nowMilliseconds())) {
            return textPage(404, QStringLiteral("No delisted contract ") + symbol);
        }
        server_.stream().listed(symbol);
        return textPage(200, QString::number(state.catalog.epoch()));
    }
    if (action == u"price") {
        // A trade printed at the price: the floor's mid moves there, and a still market
        // (--speed 0) stays there.
        const ContractTerms* terms = state.catalog.find(symbol);
        bool ok = false;
        const double price = query.value("price").toDouble(&ok);
        if (terms == nullptr || !ok || !(price > 0)) {
            return textPage(
                400, QStringLiteral("price takes symbol=<listed contract> and price=<above 0>."));
        }
        const auto ticks = static_cast<std::int64_t>(std::llround(price / terms->wire.tickSize));
        if (!state.market.printAt(symbol, ticks, state.clock.nowMilliseconds())) {
            return textPage(404, QStringLiteral("No listed contract ") + symbol);
        }
        return textPage(200, QString::number(static_cast<double>(ticks) * terms->wire.tickSize));
    }
    if (action == u"backtests") {
        // Held backtests finish but reply only when let go.
        const QString hold = query.value("hold");
        if (hold != u"1" && hold != u"0") {
            return textPage(400, QStringLiteral("backtests takes hold=1 or hold=0."));
        }
        server_.rpc().backtests().setHeld(hold == u"1");
        return textPage(200, hold);
    }
    if (action == u"fault") {
        static const QHash<QString, OneShotFault> kinds{{"drop", OneShotFault::drop},
                                                        {"reorder", OneShotFault::reorder},
                                                        {"close", OneShotFault::close},
                                                        {"stall", OneShotFault::stall}};
        const auto kind = kinds.constFind(query.value("kind"));
        if (kind == kinds.constEnd() || query.value("channel").isEmpty()) {
            return textPage(400, QStringLiteral("fault takes kind=drop|reorder|close|stall and "
                                                "channel=<name>."));
        }
        server_.stream().injectFault(*kind, query.value("channel"));
        return textPage(200, QStringLiteral("armed"));
    }
    return textPage(404, QStringLiteral("No control action ") + action);
}

}  // namespace pm::floor
