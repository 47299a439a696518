#include "floor_server/floor_http.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QWebSocket>

#include <cmath>

#include "floor_server/floor_bounds.h"
#include "floor_server/floor_methods.h"
#include "floor_server/floor_server.h"
#include "floor_server/floor_state.h"
#include "floor_server/identity_providers.h"
#include "floor_server/rpc_service.h"
#include "floor_server/stream_server.h"
#include "platform/deployment_settings.h"
#include "tool_support/server_guard.h"

namespace pm::floor {

using tools::HttpConnection;
using tools::HttpReply;
using tools::HttpRequest;

namespace {

// The largest body of each route: RPC bodies (a bot's text, a trader's preferences) and the
// providers' small forms; nothing else takes one.
constexpr qsizetype kMaxRpcBodyBytes = 4 * 1024 * 1024;
constexpr qsizetype kMaxFormBytes = 64 * 1024;

// Works from the head alone, before any body is read. Control actions are POSTs too but take their
// values from the query, so their limit is 0 like that of any other path not named here.
qsizetype bodyLimitOf(const HttpRequest& head) {
    if (head.method != "POST") {
        return 0;
    }
    if (head.path.startsWith("/rpc/")) {
        return kMaxRpcBodyBytes;
    }
    return head.path == "/token" || head.path == "/auth/apple/callback" ? kMaxFormBytes : 0;
}

// Keeps a missing header apart from one sent empty: the first gives none, the second an empty
// string.
std::optional<QString> headerText(const HttpRequest& request, const QByteArray& name) {
    const std::optional<QByteArray> value = request.header(name);
    return value ? std::optional<QString>(QString::fromUtf8(*value)) : std::nullopt;
}

// Leaves the page's location and refresh unset, so toHttp() adds neither header to an RPC reply.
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

bool isPost(const HttpRequest& request) {
    return request.method == "POST";
}

// Reads parts[0] and parts[1] without a check, so callers make sure first that the path split into
// exactly two parts.
RpcRequest rpcRequest(const HttpRequest& request, const QStringList& parts) {
    return RpcRequest{.endpoint = parts[0],
                      .method = parts[1],
                      .bearerToken = request.bearer(),
                      .idempotencyKey = headerText(request, "idempotency-key"),
                      .body = request.body};
}

}  // namespace

// The last step for every routed page and every late reply. A page with a refresh address tells
// the browser to go there after 0 seconds while still showing its body.
HttpReply toHttp(const PageReply& page) {
    HttpReply reply{.status = page.status, .contentType = page.contentType, .body = page.body};
    if (page.location) {
        reply.headers.append({"Location", page.location->toUtf8()});
    }
    if (page.refresh) {
        reply.headers.append({"Refresh", "0; url=" + page.refresh->toUtf8()});
    }
    return reply;
}

FloorHttp::FloorHttp(FloorServer& server, const tools::ServerLimits& limits)
    : server_(server),
      listener_(limits,
                {.screen = [this](const HttpRequest& head) { return screen(head); },
                 .handle = [this](HttpConnection& c, const HttpRequest& r) { handle(c, r); },
                 .upgrade = [this](QTcpSocket* socket) { upgrade(socket); }}),
      webSockets_(QStringLiteral("plovermint-floor"), QWebSocketServer::NonSecureMode) {
    connect(&webSockets_, &QWebSocketServer::newConnection, this, [this] {
        // One signal may stand for several waiting sockets, so it takes them until none is left.
        // Each is owned by the stream from here on.
        while (webSockets_.hasPendingConnections()) {
            server_.stream().accept(
                std::unique_ptr<QWebSocket>(webSockets_.nextPendingConnection()));
        }
    });
}

FloorHttp::~FloorHttp() = default;

// Gives the port listened on, or 0 when listening failed, so a caller can tell the two apart from
// the result alone.
quint16 FloorHttp::listen(quint16 port) {
    return listener_.listen(port) ? listener_.port() : 0;
}

// The order matters. The check for foreign requests covers every path, control and stream
// included; the run secret is asked for next, so an upgrade aimed at a control path meets that
// check too; only then does the kind of request decide the rest.
HttpConnection::Screening FloorHttp::screen(const HttpRequest& head) const {
    const quint16 port = listener_.port();
    if (std::optional<HttpReply> foreign = tools::refuseForeign(head, port)) {
        return {.refusal = std::move(foreign)};
    }
    if (head.path.startsWith("/control/")) {
        const QByteArray& secret = server_.state().options.runSecret;
        if (std::optional<HttpReply> closed = tools::refuseControl(head, secret)) {
            return {.refusal = std::move(closed)};
        }
    }
    if (head.isUpgrade()) {
        // The stream has this one address and is opened with GET; an upgrade anywhere else ends
        // here and never reaches the WebSocket server.
        if (head.path != "/v2/stream" || head.method != "GET") {
            return {.refusal = HttpReply{.status = 404, .body = "No such stream\n"}};
        }
        return {.upgrade = true};
    }
    return {.bodyLimit = bodyLimitOf(head)};
}

void FloorHttp::upgrade(QTcpSocket* socket) {
    // The WebSocket server reads the handshake, which the screen has already let through. It
    // frees the socket when the peer goes, and the stream's socket made of it never does:
    // those still open when the floor ends go with it.
    socket->setParent(this);
    // Once the handshake is done the server emits newConnection, and the handler set up in the
    // constructor hands the finished socket to the stream.
    webSockets_.handleConnection(socket);
}

void FloorHttp::handle(HttpConnection& connection, const HttpRequest& request) {
    // When this gives true, the reply belongs to the RPC service's callback, and answering here as
    // well would send two replies to one request.
    if (replyLater(connection, request)) {
        return;
    }
    connection.sendReply(toHttp(route(request)));
    connection.finish();
}

// Gives false for whatever it does not take on, and route() then answers it, malformed RPC paths
// included. "/rpc/a/b" splits into a and b; "/rpc/a/b/" gives a third, empty part and ends as
// route()'s 404.
bool FloorHttp::replyLater(HttpConnection& connection, const HttpRequest& request) {
    if (!isPost(request) || !request.path.startsWith("/rpc/")) {
        return false;
    }
    const QStringList parts = QString::fromUtf8(request.path.mid(5)).split(u'/');
    if (parts.size() != 2 || !RpcService::repliesLater(parts[0], parts[1])) {
        return false;
    }
    // The connection is kept until the work is done; one closed meanwhile drops the reply.
    QPointer<HttpConnection> alive(&connection);
    // The call gets its own RpcRequest and the callback holds nothing of `request`, so neither
    // depends on it once this method returns. The callback gives back whether the reply went out:
    // false when the connection is gone or already closed.
    server_.rpc().handleLater(rpcRequest(request, parts), [alive](const RpcReply& reply) {
        if (!alive || !alive->isOpen()) {
            return false;
        }
        alive->sendReply(toHttp(fromRpc(reply)));
        alive->finish();
        return true;
    });
    return true;
}

// Tries the fixed paths from top to bottom and the web site's pages last, so a site page cannot
// take over an address answered above it. What nothing matches gets a 404.
PageReply FloorHttp::route(const HttpRequest& request) {
    const QString path = QString::fromUtf8(request.path);
    const Fields query = parseFields(request.rawQuery());
    IdentityProviders& identity = server_.state().identity;
    if (path.startsWith(u"/rpc/")) {
        const QStringList parts = path.mid(5).split(u'/');
        // A GET to an RPC path is answered like a path of the wrong shape, with a 404 that tells
        // how calls are made.
        if (parts.size() != 2 || !isPost(request)) {
            return textPage(404, QStringLiteral("RPC calls are POST rpc/<endpoint>/<method>."));
        }
        return fromRpc(server_.rpc().handle(rpcRequest(request, parts)));
    }
    if (path == u"/login/oauth/authorize") {
        return identity.gitHubAuthorize(query);
    }
    if (path == u"/o/oauth2/v2/auth") {
        return identity.googleAuthorize(query);
    }
    // Anything but a POST to this path falls through to the site's pages and, if none matches, to
    // the 404.
    if (path == u"/token" && isPost(request)) {
        return identity.googleToken(parseFields(request.body));
    }
    if (path == u"/auth/authorize") {
        return identity.appleAuthorize(query);
    }
    if (path == u"/auth/apple/callback") {
        // The answer may come as a form in the body of a POST or as the query of a GET; both are
        // read into the same fields.
        return identity.appleCallback(isPost(request) ? parseFields(request.body) : query);
    }
    if (path == u"/auth/openrouter") {
        // The product web site's page behind the AI gateway's authorisation: it hands the
        // gateway's answer (code or error, and the state) to the app unchanged, encoded as an
        // address in a header must be.
        QUrl app(QStringLiteral("plovermint://auth/callback"));
        // Uses the query as it arrived rather than the decoded fields. A state of a%2Bb stays
        // a%2Bb, where decoding and joining it again could turn it into a+b, which form readers
        // take for a space.
        const QString rawQuery = QString::fromUtf8(request.rawQuery());
        // Setting an empty query would leave a bare question mark at the end of the address.
        if (!rawQuery.isEmpty()) {
            app.setQuery(rawQuery, QUrl::TolerantMode);
        }
        const QString appUrl = app.toString(QUrl::FullyEncoded);
        // Only the page's wording depends on this; the app gets the same address either way and
        // reads the outcome from its query.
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
    if (std::optional<PageReply> page = server_.state().site.page(path)) {
        return *page;
    }
    return textPage(404, QStringLiteral("Not found"));
}

// Tells the app the lowest build allowed and where to get a newer one, per release channel.
// Without an update address in the options it points to this server's own download page.
PageReply FloorHttp::versions() const {
    const FloorOptions& options = server_.state().options;
    const QString update = options.updateUrl.isEmpty()
                               ? server_.url().resolved(QUrl("download")).toString()
                               : options.updateUrl;
    // The product's own channel and the one this build of the program reads.
    QJsonObject minimums;
    QJsonObject updates;
    // When the build's own channel is macos-dmg as well, the second insert replaces the first with
    // the same values, so the object has one entry.
    for (const QString& channel :
         {QStringLiteral("macos-dmg"), platform::DeploymentSettings::built().releaseChannel}) {
        minimums.insert(channel, options.minimumBuild);
        updates.insert(channel, update);
    }
    return jsonPage(QJsonObject{{"minimumBuild", minimums}, {"updateUrl", updates}});
}

// Each action checks its input and answers 400, 404 or 409 before it changes anything. A GET gets
// the state and nothing else: the check below comes before the other actions are looked at, so
// even an unknown one answers 405 to a GET.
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
        // A missing or unreadable value leaves `ok` false. The clock check comes first, so a
        // server on the real clock answers 409 whatever ms says.
        const qlonglong ms = query.value("ms").toLongLong(&ok);
        if (server_.steppedClock() == nullptr) {
            return textPage(409, QStringLiteral("The server runs on the real clock."));
        }
        // Both ends are allowed: 0 leaves the time where it is, and the most is 604,800,000 ms.
        // Negative values are refused, so this action never turns the clock back.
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
        // The catalog changes first, and the stream is told only if it did, so subscribers hear
        // nothing of a contract that was unknown or already listed.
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
        const double tick = terms->wire.tickSize;
        // Prices are printed in whole ticks, so the one given is rounded to the nearest. With a
        // tick of 0.25, 100.30 is 401.2 ticks and becomes 401; 0.10 rounds to 0 ticks and is
        // refused.
        const std::optional<std::int64_t> ticks = priceTicks(price, tick);
        if (!ticks) {
            return textPage(400, QStringLiteral("price takes a price of %1 from one tick to %2.")
                                     .arg(symbol, QString::number(kMaxPriceTicks * tick, 'g', 15)));
        }
        // Of one contract unless told: a backtest fills a share of the minute's volume.
        std::int64_t qty = 1;
        if (query.contains("qty")) {
            qty = query.value("qty").toLongLong(&ok);
            // `ok` now tells of the quantity. The upper bound is 500 prints of 50 contracts,
            // 25,000 in all, and a quantity that is given but does not read is refused rather than
            // taken as 1.
            if (!ok || qty < 1 || qty > kMaxControlPrintContracts) {
                return textPage(400, QStringLiteral("price takes qty=<1 to %1 contracts>.")
                                         .arg(kMaxControlPrintContracts));
            }
        }
        // A contract may be in the catalog and still be refused by the market, so this failure has
        // its own answer, separate from the 400 for a symbol the catalog lacks.
        if (!state.market.printAt(symbol, *ticks, state.clock.nowMilliseconds(), qty)) {
            return textPage(404, QStringLiteral("No listed contract ") + symbol);
        }
        // Replies with the price as printed, after rounding: 100.25 for the 100.30 above.
        return textPage(200, QString::number(static_cast<double>(*ticks) * tick));
    }
    if (action == u"backtests") {
        // Held backtests finish but reply only when let go.
        const QString hold = query.value("hold");
        // Anything but the two exact values is refused, so a missing or misspelt one does not let
        // held backtests go.
        if (hold != u"1" && hold != u"0") {
            return textPage(400, QStringLiteral("backtests takes hold=1 or hold=0."));
        }
        server_.rpc().backtests().setHeld(hold == u"1");
        return textPage(200, hold);
    }
    if (action == u"fault") {
        // Maps the names a caller may use to the stream's faults. A new fault needs an entry here
        // and its name in the message below.
        static const QHash<QString, OneShotFault> kinds{{"drop", OneShotFault::drop},
                                                        {"reorder", OneShotFault::reorder},
                                                        {"close", OneShotFault::close},
                                                        {"stall", OneShotFault::stall}};
        const auto kind = kinds.constFind(query.value("kind"));
        // The kind must be one of the four names, in lower case. The channel only has to be given:
        // its name goes to the stream as it is, and the reply says "armed" without telling whether
        // anyone holds that channel.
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
