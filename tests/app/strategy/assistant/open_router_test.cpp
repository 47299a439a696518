/*
 * Drives the OpenRouter connection through its three ways to a key (the sheet, a code shown on a
 * page, a pasted key), then through the model list, the spend and the disconnect. Many tests use
 * the rig's local model server as the gateway; those about particular replies point
 * openRouterApiUrl at an HttpTestServer, set its route before each call, and still take keychain,
 * preferences and settings from the rig. Calls that should succeed run to their end in runTask,
 * while failureOf turns an expected failure into its message and status. Where one router serves a
 * table of cases, each case relies on the one before having left it idle.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>

#include "open_router_fixture.h"
#include "platform/platform_error.h"
#include "support/another_user.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"
#include "support/loopback_crowd.h"

namespace open_router_test {

using pm::app::strategy::OpenRouter;
using pm::app::strategy::OpenRouterException;
using pm::app::strategy::OpenRouterModel;
using pm::app::strategy::OpenRouterSpend;
using pm::test::GatewayRig;
using pm::test::runTask;

// These texts are compared whole with what an OpenRouterException carries, so a change of wording
// in the connection has to be made here too.
const QString kCancelled = "The OpenRouter connection was cancelled.";
const QString kNotVerified = "The OpenRouter connection could not be verified. Please try again.";
const QString kCodeRefused =
    "OpenRouter did not accept the code. A code works once, for 10 minutes; please try again.";
const QString kKeyRefused = "OpenRouter did not accept this key.";
const QString kFailed = "Connecting to OpenRouter did not work. Please try again.";
const QString kUnreachable =
    "OpenRouter could not be reached. Check your connection and try again.";

// The failure of `task`, which must fail with an OpenRouterException.
template <typename T>
std::pair<QString, std::optional<int>> failureOf(QCoro::Task<T> task) {
    // Only OpenRouterException is caught: another exception leaves through runTask and fails the
    // test under its own name. The task's value, if it has one, is dropped, which lets one helper
    // serve tasks of different result types.
    try {
        runTask(std::move(task), std::chrono::seconds(10));
    } catch (const OpenRouterException& error) {
        return {error.message(), error.status()};
    }
    // This failure does not stop the test; the empty pair returned after it then fails the
    // caller's comparison with a real message as well.
    ADD_FAILURE() << "no OpenRouterException";
    return {};
}

// Keeps the order of the query and any repeated name, so comparing the list also proves that no
// other parameter was sent. A query of a=1&b=2 gives a, b.
QStringList parameterNames(const QUrl& address) {
    QStringList names;
    for (const auto& [name, value] : QUrlQuery(address).queryItems()) {
        names.append(name);
    }
    return names;
}

// Runs the whole path with the rig's own sheet: authorize page, return page, code exchange,
// keychain. The log is captured before the router exists, so the check at the end covers each line
// logged from its making to the reading of the spend.
TEST(OpenRouterConnection, ConnectsThroughTheAuthorizePageAndTheSitesReturnPage) {
    GatewayRig rig;
    pm::test::LogCapture log;
    auto router = rig.makeRouter();
    int notices = 0;
    const auto listening = router->addListener([&] { ++notices; });

    EXPECT_TRUE(runTask(router->connect(), std::chrono::seconds(10)));
    ASSERT_TRUE(router->key());
    EXPECT_TRUE(router->key()->startsWith("sk-or-local-"));
    EXPECT_EQ(rig.keychain.entries().at(OpenRouter::kKeyEntry), *router->key());
    EXPECT_FALSE(router->busy());
    EXPECT_TRUE(router->loaded());
    EXPECT_GE(notices, 2);  // busy, then the key
    // The kept key reads as loaded: a later load does not read the keychain over it.
    runTask(router->load().task());
    EXPECT_EQ(rig.keychain.entries().at(OpenRouter::kKeyEntry), *router->key());

    runTask(router->refreshSpend());
    ASSERT_TRUE(router->spend());
    // The key is new, so nothing is used yet and the account's credit of 10 is whole.
    EXPECT_EQ(router->spend()->total, 0);
    EXPECT_EQ(router->spend()->credit, 10);
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(*router->key())) << line.toStdString();
    }
}

// The sheet of the connect, whose return address (the code in it) another user read off the
// second start's command line and redeemed first, with a verifier of their own.
QCoro::Task<QString> sheetBeatenByAnotherUser(GatewayRig* rig, QUrl address, QString scheme,
                                              QList<QString>* codes, QList<int>* statuses) {
    // The coroutine keeps only the pointers in its frame, so the rig and both lists must outlive
    // the connect; the caller declares them before the router. The return address is held back
    // here until the other user's request has been answered, which is what puts that request ahead
    // of the router's own.
    const QString returned =
        co_await rig->sheet.authenticate(rig->vouching.vouched(address), std::move(scheme));
    // Decoded fully, because the code goes into a JSON body next, where percent escapes would be
    // taken as part of it.
    const QString code =
        QUrlQuery(QUrl(returned)).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    codes->append(code);
    // Forty-three characters is the shortest verifier PKCE allows, so this one is well formed; it
    // just does not hash to the challenge that the router sent with its address.
    statuses->append(
        pm::test::postAsAnotherUser(QStringLiteral(PLOVERMINT_CROWD_PROGRAM), rig->models.port(),
                                    "/api/v1/auth/keys", "application/json",
                                    QJsonDocument(QJsonObject{{"code", code},
                                                              {"code_verifier", QString(43, u'm')},
                                                              {"code_challenge_method", "S256"}})
                                        .toJson(QJsonDocument::Compact)));
    co_return returned;
}

TEST(OpenRouterConnection, ACodeAnotherUserRedeemsFirstWithAWrongVerifierStillGivesTheTradersKey) {
    GatewayRig rig;
    QList<QString> codes;
    QList<int> statuses;
    auto router = rig.makeRouter([&](QUrl address, QString scheme) {
        return sheetBeatenByAnotherUser(&rig, std::move(address), std::move(scheme), &codes,
                                        &statuses);
    });
    // Succeeds only if the refused try left the code unspent: the router redeems the same code
    // after it, with the verifier that fits.
    EXPECT_TRUE(runTask(router->connect(), std::chrono::seconds(20)));
    ASSERT_TRUE(router->key());
    EXPECT_TRUE(router->key()->startsWith("sk-or-local-"));
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(statuses, QList<int>{403}) << "the other user's try is refused";
    // The code is spent: nobody gets a second key for it.
    const std::size_t keys = rig.models.accounts().keys().size();
    // The same request as in the sheet, now after the rightful exchange. Its status is again 403,
    // so the key count, taken just before, is what shows that no key was made on the side.
    EXPECT_EQ(
        pm::test::postAsAnotherUser(QStringLiteral(PLOVERMINT_CROWD_PROGRAM), rig.models.port(),
                                    "/api/v1/auth/keys", "application/json",
                                    QJsonDocument(QJsonObject{{"code", codes.front()},
                                                              {"code_verifier", QString(43, u'm')},
                                                              {"code_challenge_method", "S256"}})
                                        .toJson(QJsonDocument::Compact)),
        403);
    EXPECT_EQ(rig.models.accounts().keys().size(), keys);
}

TEST(OpenRouterConnection, ADeniedAuthorisationIsCancelledAndAReusedCodeRefused) {
    auto options = pm::test::modelOptions();
    // Set before the rig is built, since the model server takes its options in the rig's
    // constructor.
    options.authorize = pm::models::Authorize::deny;
    GatewayRig denying(options);
    auto router = denying.makeRouter();
    EXPECT_EQ(failureOf(router->connect()).first, kCancelled);
    EXPECT_FALSE(router->busy());
    EXPECT_FALSE(router->key());

    GatewayRig rig;
    auto headless = rig.makeRouter();
    // The page as the browser the program opened it in shows it.
    const QString code = rig.codeShownAt(rig.vouching.vouched(headless->startHeadless()));
    ASSERT_FALSE(code.isEmpty());
    // The space and the line end stand for what a copied code may bring along; connectWithCode has
    // to drop them before the exchange.
    runTask(headless->connectWithCode("  " + code + "\n"));
    EXPECT_TRUE(headless->key());
    // A new start gives the router a verifier to send, so the refusal that follows is the
    // gateway's, with its 403, and not the router's own for want of a start.
    headless->startHeadless();
    EXPECT_EQ(failureOf(headless->connectWithCode(code)),
              std::make_pair(kCodeRefused, std::optional(403)));
    EXPECT_FALSE(headless->busy());
}

TEST(OpenRouterConnection, HeadlessCodesUseTheLastVerifierWhichAWrongCodeKeeps) {
    GatewayRig rig;
    auto router = rig.makeRouter();
    // No start has been made, so there is no verifier to go with the code and the router refuses
    // by itself.
    EXPECT_EQ(failureOf(router->connectWithCode("abc")).first, kNotVerified);

    const QUrl address = router->startHeadless();
    // Unlike the sheet's address, this one has no callback_url and no state: nothing comes back to
    // the program, and the page shows the code instead.
    EXPECT_EQ(parameterNames(address),
              (QStringList{"code_challenge", "code_challenge_method", "key_label"}));
    EXPECT_EQ(address.path(), "/auth");
    const QString code = rig.codeShownAt(rig.vouching.vouched(address));
    // The refused try must not use up the verifier. The right code belongs to the challenge of the
    // one start above and is redeemed next without a second start.
    EXPECT_EQ(failureOf(router->connectWithCode("not-the-code")).second, 403);
    EXPECT_FALSE(router->key());
    runTask(router->connectWithCode(code));
    EXPECT_TRUE(router->key());
    EXPECT_FALSE(router->busy());

    router->openHeadless();
    ASSERT_EQ(rig.launcher.opened.size(), 1);
    EXPECT_EQ(rig.launcher.opened.front().path(), "/auth");
}

TEST(OpenRouterConnection, TheKeysPageOpensForTheTradersBrowserAloneAndItsKeyIsKept) {
    GatewayRig rig;
    auto router = rig.makeRouter();
    router->openKeysPage();
    ASSERT_EQ(rig.launcher.opened.size(), 1);
    // The browser fixture keeps two addresses for each launch: `handed` is the page file it was
    // given, `opened` the address that page leads to.
    const QUrl opened = rig.launcher.opened.front();
    EXPECT_EQ(opened.path(), "/settings/keys");
    // What another user reads off the browser's command line is a page of the trader's own,
    // which that user cannot open; its address alone gets no session.
    const QUrl handed = rig.launcher.handed.front();
    ASSERT_TRUE(handed.isLocalFile()) << handed.toString().toStdString();
    EXPECT_FALSE(handed.toString().contains("run_proof"));
    // The check is made only where a command could be run as another user; with no result it is
    // skipped. The exit code shows that the file could not be read, the output that nothing of the
    // proof came through.
    if (const auto other = pm::test::runAsAnotherUser({"cat", handed.toLocalFile()})) {
        EXPECT_NE(other->exitCode, 0);
        EXPECT_FALSE(other->output.contains("run_proof")) << other->output.toStdString();
    }
    // Taking off the query takes off the proof. The full address is not used up by this request,
    // and that matters: it works once, for the visit below, and gets 403 when it is asked again at
    // the end.
    EXPECT_EQ(pm::test::fetch(rig.http, opened.adjusted(QUrl::RemoveQuery)).status, 403);
    // The browser's visit: the page with a form of its session, which makes a key.
    const pm::test::FetchReply page = pm::test::fetch(rig.http, opened);
    ASSERT_EQ(page.status, 200) << page.body.toStdString();
    // The form's hidden session value must go back with the post, so it is read out of the page,
    // up to the closing quote.
    const QString session = QRegularExpression("name=\"session\" value=\"([^\"]+)\"")
                                .match(QString::fromUtf8(page.body))
                                .captured(1);
    ASSERT_FALSE(session.isEmpty());
    QNetworkRequest post(opened.resolved(QUrl("/settings/keys")));
    post.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // An Origin header holds scheme, host and port alone, so the path, the query and the last
    // slash are all taken off.
    post.setRawHeader("Origin", opened.adjusted(QUrl::RemovePath | QUrl::RemoveQuery)
                                    .toString(QUrl::StripTrailingSlash)
                                    .toUtf8());
    // The session is percent-encoded because a plus sign or an ampersand in it would otherwise
    // read as a space or as the start of the next field.
    QNetworkReply* made =
        rig.http.post(post, "label=Pasted&session=" + QUrl::toPercentEncoding(session));
    // The reply only finishes while events are processed. The network manager owns it, so a test
    // that ends at this assertion still frees it with the rig; otherwise its body is read before
    // deleteLater.
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return made->isFinished(); }));
    const QString shown = QRegularExpression("<code id=\"key\">([^<]+)</code>")
                              .match(QString::fromUtf8(made->readAll()))
                              .captured(1);
    made->deleteLater();
    ASSERT_TRUE(shown.startsWith("sk-or-local-"));
    runTask(router->useKey(" " + shown + " "));
    EXPECT_EQ(router->key(), shown);
    // Whoever read that address after the browser, or asks without one, sees nothing.
    EXPECT_EQ(pm::test::fetch(rig.http, opened).status, 403);
    EXPECT_EQ(pm::test::fetch(rig.http, opened.adjusted(QUrl::RemoveQuery)).status, 403);
}

// A sheet that records the address it was given and answers with what `answer` makes of it.
struct ScriptedSheet {
    // Looked up through `this` at each call, so a test can change it between connects and keep the
    // same router.
    std::function<QString(const QUrl&)> answer;
    // When set, it wins over `answer`: the sheet fails with this platform code, though the address
    // has been recorded by then. It stays set until the test changes it.
    std::optional<QString> failCode;
    // One address for each connect, oldest first, so front and back compare the first connect with
    // the latest.
    QList<QUrl> opened;

    OpenRouter::Sheet sheet() {
        // The lambda is itself a coroutine, so `this` is reached through the lambda object and is
        // not copied into the frame. Both the Sheet that holds the lambda and the ScriptedSheet
        // must outlive a running connect.
        return [this](QUrl address, QString scheme) -> QCoro::Task<QString> {
            EXPECT_EQ(scheme, "plovermint");
            opened.append(address);
            if (failCode) {
                throw pm::platform::PlatformError(*failCode, "scripted");
            }
            co_return answer(address);
        };
    }
};

// Builds a return address with the state found in `address`. `extra` is appended as it is, so it
// must begin with an ampersand and already be percent-encoded. `stateEdit` is added to the code of
// the last character: with 1, a state ending in A ends in B and keeps its length.
QString returnWith(const QUrl& address, const QString& extra, int stateEdit = 0) {
    QString state = QUrlQuery(address).queryItemValue("state");
    if (stateEdit != 0 && !state.isEmpty()) {
        state[state.size() - 1] = QChar(state.back().unicode() + stateEdit);
    }
    return "plovermint://auth/callback?state=" + state + extra;
}

TEST(OpenRouterConnection, ChecksWhatTheSheetBringsBack) {
    GatewayRig rig;
    ScriptedSheet script;
    auto router = rig.makeRouter(script.sheet());

    // A refusal on the page arrives as an error in the return address and throws kCancelled. A
    // sheet that the trader closes is a different case, tested at the end, where connect returns
    // false.
    script.answer = [](const QUrl& a) { return returnWith(a, "&error=access_denied"); };
    EXPECT_EQ(failureOf(router->connect()).first, kCancelled);
    ASSERT_EQ(script.opened.size(), 1);
    const QUrl first = script.opened.front();
    EXPECT_EQ(parameterNames(first), (QStringList{"callback_url", "code_challenge",
                                                  "code_challenge_method", "state", "key_label"}));
    const QUrlQuery query(first);
    const QString state = query.queryItemValue("state");
    // Seven characters are the prefix, which leaves 22 drawn ones; the check for an equals sign
    // shows that they carry no base64 padding.
    EXPECT_EQ(state.size(), 29);
    EXPECT_TRUE(state.startsWith("or.app."));
    EXPECT_FALSE(state.contains('='));
    // S256 sends a SHA-256 hash in base64url without padding: 256 bits at 6 bits a character take
    // 43 characters.
    EXPECT_EQ(query.queryItemValue("code_challenge").size(), 43);
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");
    EXPECT_EQ(query.queryItemValue("key_label"), "PloverMint");
    EXPECT_EQ(QUrl(query.queryItemValue("callback_url", QUrl::FullyDecoded)),
              rig.floor.url().resolved(QUrl("/auth/openrouter")));

    // The first three cases carry a code that the gateway never gave, which by itself ends in
    // kCodeRefused, as the last case shows. Getting kNotVerified for them proves that the state is
    // judged before the code is used.
    const std::vector<std::tuple<const char*, std::function<QString(const QUrl&)>, QString>> cases{
        {"state off by one", [](const QUrl& a) { return returnWith(a, "&code=x", 1); },
         kNotVerified},
        {"no state", [](const QUrl&) { return QString("plovermint://auth/callback?code=x"); },
         kNotVerified},
        {"state twice",
         [](const QUrl& a) {
             // Both copies hold the right value; the repetition alone is enough to refuse.
             return returnWith(a, "&code=x&state=" + QUrlQuery(a).queryItemValue("state"));
         },
         kNotVerified},
        {"error with a description",
         [](const QUrl& a) {
             // The description is preferred to the bare error code, and its %20 has to be decoded
             // to give the expected text.
             return returnWith(a, "&error=server_error&error_description=down%20now");
         },
         "OpenRouter refused: down now"},
        {"error alone", [](const QUrl& a) { return returnWith(a, "&error=invalid_request"); },
         "OpenRouter refused: invalid_request"},
        {"empty code", [](const QUrl& a) { return returnWith(a, "&code="); },
         "OpenRouter did not send a code. Please try again."},
        {"a code the gateway never gave", [](const QUrl& a) { return returnWith(a, "&code=nope"); },
         kCodeRefused},
    };
    // All cases share one router, so a connect that left it busy or with a key would show in its
    // own case and not in a later one.
    for (const auto& [name, answer, message] : cases) {
        script.answer = answer;
        EXPECT_EQ(failureOf(router->connect()).first, message) << name;
        EXPECT_FALSE(router->busy()) << name;
        EXPECT_FALSE(router->key()) << name;
    }
    // Every connect draws a new verifier and state.
    EXPECT_NE(QUrlQuery(script.opened.back()).queryItemValue("state"), state);

    // Of the sheet's own failures, CANCELED is an ordinary outcome and gives false, while another
    // code reaches the caller as the PlatformError it was. The busy mark has to be cleared both
    // ways.
    script.failCode = "CANCELED";
    EXPECT_FALSE(runTask(router->connect()));
    EXPECT_FALSE(router->busy());
    script.failCode = "LAUNCH_FAILED";
    EXPECT_THROW(runTask(router->connect()), pm::platform::PlatformError);
    EXPECT_FALSE(router->busy());
}

TEST(OpenRouterConnection, MapsFailedRepliesToOneErrorAndNeverFollowsARedirect) {
    using pm::test::HttpReply;
    pm::test::HttpTestServer gateway;
    GatewayRig rig;
    auto at = rig.settings();
    at.openRouterApiUrl = gateway.url("/api/v1/");
    // The short limit is for the held reply. With the rig's usual 30 seconds, failureOf would give
    // up after its 10 before the router reported anything. The empty sheet argument selects the
    // rig's own sheet.
    auto router = rig.makeRouter({}, at, std::chrono::milliseconds(300));

    auto json = [](int status, QByteArray body) {
        HttpReply reply = HttpReply::withStatus(status, "X", std::move(body));
        reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        return reply;
    };
    HttpReply html = HttpReply::withStatus(502, "Bad Gateway", "<html>oops</html>");
    html.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
    HttpReply redirect = HttpReply::withStatus(302, "Found");
    // The target is on the same test server, so following the redirect would raise the request
    // count that is checked for each case.
    redirect.headers.append(qMakePair(QByteArray("Location"),
                                      QByteArray(gateway.url("/elsewhere").toString().toUtf8())));

    // Each case gives the message and the status expected from useKey. 401 and 403 have a fixed
    // text whatever the body says; other statuses show the body's error message if it is text,
    // else the number, so a message of 5 gives HTTP 500. Where no error status came (a 200 that
    // cannot be used, a timeout, a dropped connection) the status is empty.
    const std::vector<std::tuple<const char*, HttpReply, QString, std::optional<int>>> keyCases{
        {"401", json(401, R"({"error":{"message":"no"}})"), kKeyRefused, 401},
        {"403", json(403, "{}"), kKeyRefused, 403},
        {"500 with a message", json(500, R"({"error":{"code":500,"message":"boom"}})"),
         "OpenRouter refused: boom", 500},
        {"500 whose message is no text", json(500, R"({"error":{"message":5}})"),
         "OpenRouter refused: HTTP 500", 500},
        {"502 HTML", html, "OpenRouter refused: HTTP 502", 502},
        {"302", redirect, "OpenRouter refused: HTTP 302", 302},
        {"200 that is no JSON object", json(200, "[1]"), kFailed, std::nullopt},
        {"held", HttpReply::held(), "The OpenRouter connection took too long. Please try again.",
         std::nullopt},
        {"closed", HttpReply::closed(), kUnreachable, std::nullopt},
    };
    for (const auto& [name, reply, message, status] : keyCases) {
        gateway.route("/api/v1/key", reply);
        const int before = gateway.requests().size();
        EXPECT_EQ(failureOf(router->useKey(" sk-pasted ")), std::make_pair(message, status))
            << name;
        EXPECT_FALSE(router->busy()) << name;
        EXPECT_FALSE(router->key()) << name;
        // The name is a C string, and the string_view makes this a comparison of text and not of
        // pointers.
        if (std::string_view(name) != "closed") {  // Qt asks again once on a dropped connection
            EXPECT_EQ(gateway.requests().size(), before + 1)
                << name << ": one request, no redirect";
        }
        gateway.releaseHeld();
    }
    // The route still drops connections from the last case, so a request would end in
    // kUnreachable. kKeyRefused without a status shows that a blank key is refused before anything
    // is sent.
    EXPECT_EQ(failureOf(router->useKey("  \t")), std::make_pair(kKeyRefused, std::optional<int>()));

    // One start serves the three exchanges below, as a failed one keeps the verifier. The first
    // reply is a 200 with no key in it, which counts as a failed connection. The second is a 401,
    // which means a refused code here but a refused key in useKey.
    router->startHeadless();
    gateway.route("/api/v1/auth/keys", json(200, R"({"user_id":"u"})"));
    EXPECT_EQ(failureOf(router->connectWithCode("c")).first, kFailed);
    gateway.route("/api/v1/auth/keys", json(401, "{}"));
    EXPECT_EQ(failureOf(router->connectWithCode("c")),
              std::make_pair(kCodeRefused, std::optional(401)));
    gateway.route("/api/v1/auth/keys", json(500, R"({"error":{"message":"boom"}})"));
    EXPECT_EQ(failureOf(router->connectWithCode("c")).first, "OpenRouter refused: boom");
    const auto exchange = gateway.requestsTo("/api/v1/auth/keys").back();
    EXPECT_EQ(exchange.header("content-type"), "application/json");
    // The exchange is what earns the key, so there is none to send yet; the title, too, goes only
    // with the later check.
    EXPECT_FALSE(exchange.hasHeader("authorization"));
    EXPECT_FALSE(exchange.hasHeader("x-title"));
    const QJsonObject sent = QJsonDocument::fromJson(exchange.body).object();
    EXPECT_EQ(sent.value("code").toString(), "c");
    EXPECT_EQ(sent.value("code_verifier").toString().size(), 43);
    EXPECT_EQ(sent.value("code_challenge_method").toString(), "S256");

    // The pasted key goes as the bearer of the check, with the site's origin and the title.
    gateway.route("/api/v1/key", json(200, R"({"data":{}})"));
    runTask(router->useKey(" sk-pasted "));
    EXPECT_EQ(router->key(), "sk-pasted");
    const auto check = gateway.requestsTo("/api/v1/key").back();
    EXPECT_EQ(check.header("authorization"), "Bearer sk-pasted");
    // The site's address ends in a slash, which an origin does not have; chopped(1) removes it.
    EXPECT_EQ(check.header("http-referer"), rig.floor.url().toString().chopped(1).toUtf8());
    EXPECT_EQ(check.header("x-title"), "PloverMint");
    EXPECT_FALSE(check.hasHeader("content-type"));

    // A refused connection.
    auto nowhere = rig.settings();
    nowhere.openRouterApiUrl = QUrl("http://127.0.0.1:1/api/v1/");
    auto unreachable = rig.makeRouter({}, nowhere);
    EXPECT_EQ(failureOf(unreachable->useKey("k")).first, kUnreachable);
    // An address that is neither https nor on this machine is never asked.
    auto plain = rig.settings();
    plain.openRouterApiUrl = QUrl("http://gateway.example/api/v1/");
    // The router is a temporary here. It lives to the end of the full expression, and failureOf
    // has run the task to its end by then.
    EXPECT_EQ(failureOf(rig.makeRouter({}, plain)->useKey("k")).first, kUnreachable);
}

TEST(OpenRouterConnection, ReadsBodiesInTheirCharset) {
    using pm::test::HttpReply;
    pm::test::HttpTestServer gateway;
    GatewayRig rig;
    auto at = rig.settings();
    at.openRouterApiUrl = gateway.url("/api/v1/");
    auto router = rig.makeRouter({}, at);
    // Six characters but nine bytes in UTF-8: the accented letter takes two and the euro sign
    // three. Read as Latin-1, the same bytes become nine characters, which is how a wrong charset
    // shows up in the cases.
    const QString name = QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac");
    // The model lists "tools" among its parameters because the router keeps only models that can
    // call tools; without it the list would come back empty.
    const QByteArray json = R"({"data":[{"id":"a/b","name":")" + name.toUtf8() +
                            R"(","supported_parameters":["tools"]}]})";
    auto reply = [](QByteArray type, QByteArray body) {
        HttpReply r = HttpReply::ok(std::move(body));
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray(std::move(type))));
        return r;
    };
    const QString jsonText = QString::fromUtf8(json);
    // size() counts UTF-16 units, so the byte length is twice that. The units are in the machine's
    // own order, which the label utf-16le fits on a little-endian machine.
    QByteArray utf16Body(reinterpret_cast<const char*>(jsonText.utf16()), jsonText.size() * 2);
    const std::vector<std::tuple<const char*, HttpReply, QString>> cases{
        {"JSON without a charset is UTF-8", reply("application/json", json), name},
        {"a named charset", reply("application/json; charset=\"utf-16le\"", utf16Body), name},
        {"other types are Latin-1", reply("text/plain", json), QString::fromLatin1(name.toUtf8())},
    };
    for (const auto& [label, answer, expected] : cases) {
        gateway.route("/api/v1/models", answer);
        const auto models = runTask(router->loadModels());
        ASSERT_EQ(models.size(), 1u) << label;
        EXPECT_EQ(models.front().name, expected) << label;
    }
    // The body is the one that read well above, so the failure comes from the unknown charset
    // alone; the router does not fall back to UTF-8.
    gateway.route("/api/v1/models", reply("application/json; charset=klingon", json));
    EXPECT_EQ(failureOf(router->loadModels()).first, kFailed);
}

TEST(OpenRouterConnection, ListsToolModelsByNameAndChoosesADefault) {
    GatewayRig rig;
    auto router = rig.makeRouter();
    EXPECT_FALSE(router->model());
    const auto models = runTask(router->loadModels());
    QStringList ids;
    for (const auto& m : models) {
        ids.append(m.id);
    }
    EXPECT_EQ(ids, (QStringList{"anthropic/claude-sonnet-4.5", "google/gemini-2.5-pro",
                                "local/plain-tools", "openai/gpt-5"}));
    EXPECT_EQ(models[1].name, "google/gemini-2.5-pro");
    EXPECT_DOUBLE_EQ(*models[0].promptPrice, 3.0);
    EXPECT_DOUBLE_EQ(*models[0].completionPrice, 15.0);
    // Nobody has chosen a model, so loading the list makes the default the current one.
    EXPECT_EQ(router->model(), "anthropic/claude-sonnet-4.5");
    EXPECT_EQ(router->selectedModel()->shortName(), "Claude Sonnet 4.5");

    // An id outside the loaded list is accepted and written to the preferences. model() gives it
    // back, but selectedModel() looks it up in the list and finds nothing.
    router->setModel("someone/else");
    EXPECT_EQ(router->model(), "someone/else");
    EXPECT_FALSE(router->selectedModel());
    EXPECT_EQ(rig.preferences.getString(OpenRouter::kModelPreference), "someone/else");

    auto m = [](QString id, QString name) { return OpenRouterModel{.id = id, .name = name}; };
    // A preferred family wins wherever it stands in the list: Claude Sonnet before GPT-5 mini,
    // GPT-5 before Gemini Pro. A longer id such as gemini-2.5-pro-exp still counts as its family.
    // With no family present the first entry is taken, and an empty list gives none.
    const std::vector<std::pair<std::vector<OpenRouterModel>, std::optional<QString>>> defaults{
        {{m("openai/gpt-5-mini", "A"), m("anthropic/claude-sonnet-4", "B")},
         "anthropic/claude-sonnet-4"},
        {{m("x/y", "A"), m("google/gemini-2.5-pro", "B"), m("openai/gpt-5", "C")}, "openai/gpt-5"},
        {{m("x/y", "A"), m("google/gemini-2.5-pro-exp", "B")}, "google/gemini-2.5-pro-exp"},
        {{m("x/y", "A"), m("z/w", "B")}, "x/y"},
        {{}, std::nullopt},
    };
    for (const auto& [list, id] : defaults) {
        const auto chosen = OpenRouter::defaultModel(list);
        EXPECT_EQ(chosen ? std::optional(chosen->id) : std::nullopt, id);
    }
}

TEST(OpenRouterConnection, LoadsOnceAndDisconnectKeepsTheChosenModel) {
    GatewayRig rig;
    // Key and preference are stored before the router is made, as an earlier run would have left
    // them, so load() has both to find.
    runTask(rig.keychain.set(OpenRouter::kKeyEntry, pm::test::kTestKey));
    rig.preferences.setString(OpenRouter::kModelPreference, "openai/gpt-5");
    auto router = rig.makeRouter();
    const auto first = router->load();
    // The second call comes while no load has been awaited yet, and must hand back the same load
    // instead of starting another.
    EXPECT_TRUE(first == router->load());
    runTask(first.task());
    EXPECT_TRUE(router->loaded());
    EXPECT_EQ(router->key(), pm::test::kTestKey);
    EXPECT_EQ(router->model(), "openai/gpt-5");

    runTask(router->loadModels());
    runTask(router->refreshSpend());
    EXPECT_TRUE(router->spend());
    // Disconnecting clears the key, the lists that came with it and the keychain entry. The router
    // still counts as loaded, since having no key is now its known state.
    runTask(router->disconnect());
    EXPECT_FALSE(router->key());
    EXPECT_FALSE(router->models());
    EXPECT_FALSE(router->spend());
    EXPECT_TRUE(router->loaded());
    EXPECT_EQ(rig.keychain.entries().count(OpenRouter::kKeyEntry), 0u);
    runTask(router->refreshSpend());  // nothing without a key
    EXPECT_FALSE(router->spend());

    runTask(router->useKey(pm::test::kTestKey));
    EXPECT_EQ(router->model(), "openai/gpt-5");

    // A keychain that cannot be read leaves the router not connected.
    GatewayRig locked;
    // Only the next keychain call fails, and that is the read made by load(). The load must still
    // end normally, with the cause in the log, so that the trader can connect afresh.
    locked.keychain.failNextWith("locked");
    pm::test::LogCapture log;
    auto unread = locked.makeRouter();
    runTask(unread->load().task());
    EXPECT_TRUE(unread->loaded());
    EXPECT_FALSE(unread->key());
    EXPECT_TRUE(log.lines().join('\n').contains("OpenRouter key unreadable: "));
}

TEST(OpenRouterConnection, SpendReadsWhatItCanAndLogsTheRest) {
    using pm::test::HttpReply;
    pm::test::HttpTestServer gateway;
    GatewayRig rig;
    auto at = rig.settings();
    at.openRouterApiUrl = gateway.url("/api/v1/");
    auto router = rig.makeRouter({}, at);
    gateway.route("/api/v1/key", HttpReply::ok(R"({"data":{}})"));
    // A key has to be in place first, because refreshSpend does nothing without one.
    runTask(router->useKey("sk-x"));

    // The credit is total_credits less total_usage, 10 - 2.5 = 7.5 in the first case, and is left
    // empty when either is missing or the reply cannot be read. The key's usage is required: when
    // it is absent, or the text "2", there is no spend at all, even with good credits. Its other
    // amounts may be absent, and the daily one then counts as 0.
    const std::vector<
        std::tuple<const char*, QByteArray, QByteArray, std::optional<OpenRouterSpend>>>
        cases{
            {"both",
             R"({"data":{"usage":2,"usage_daily":0.5,"limit":10,"limit_remaining":8,"limit_reset":"daily"}})",
             R"({"data":{"total_credits":10,"total_usage":2.5}})",
             OpenRouterSpend{0.5, 0, 0, 2, 10, 8, QString("daily"), 7.5}},
            {"credits without total_usage", R"({"data":{"usage":2}})",
             R"({"data":{"total_credits":10}})", OpenRouterSpend{0, 0, 0, 2}},
            {"a key without usage", R"({"data":{"limit":1}})",
             R"({"data":{"total_credits":10,"total_usage":1}})", std::nullopt},
            {"a key field that is no number", R"({"data":{"usage":"2"}})",
             R"({"data":{"total_credits":10,"total_usage":1}})", std::nullopt},
            {"credits unreadable", R"({"data":{"usage":1}})", "nope", OpenRouterSpend{0, 0, 0, 1}},
        };
    for (const auto& [name, key, credits, spend] : cases) {
        gateway.route("/api/v1/key", HttpReply::ok(key));
        gateway.route("/api/v1/credits", HttpReply::ok(credits));
        pm::test::LogCapture log;
        runTask(router->refreshSpend());
        // The router is the same in each round, so the cases that expect no spend also show that
        // the figures of the round before are not kept.
        EXPECT_EQ(router->spend(), spend) << name;
        EXPECT_EQ(gateway.requestsTo("/api/v1/credits").back().header("authorization"),
                  "Bearer sk-x");
    }
    // The last case left a spend of 1. The failed reading must clear it and write to the log, and
    // refreshSpend itself must not throw.
    gateway.route("/api/v1/key", HttpReply::withStatus(500, "X"));
    pm::test::LogCapture log;
    runTask(router->refreshSpend());
    EXPECT_FALSE(router->spend());
    EXPECT_TRUE(log.lines().join('\n').contains("OpenRouter key unread: "));
}

}  // namespace open_router_test
