/*
 * Drives a local model server over HTTP and checks the models list, the key and credit figures,
 * the limits on completions, the authorisation page with its code exchange, the keys page and the
 * request log. Tests send requests through the fixture's get, post and send, and move time with
 * advance(), so day changes, rate windows and expiry need no waiting. An authorisation runs in a
 * fixed order: a challenge goes to the page, a code comes back in a redirect or on the page, and
 * the code with its verifier buys a key. A challenge is answered once and a code redeemed once, so
 * tests take a fresh verifier for each new authorisation.
 */
#include <QRegularExpression>

#include "model_fixture.h"

namespace pm::test {
namespace {

// Keeps the order of the reply, so a comparison with a list also checks the order of the models. A
// reply without a data array gives an empty list.
QStringList idsOf(const QJsonObject& reply) {
    QStringList ids;
    for (const QJsonValue& model : reply.value("data").toArray()) {
        ids.append(model.toObject().value("id").toString());
    }
    return ids;
}

using ModelsApi = ModelServerTest;

// Parameters in the list are joined by "and": tools alone keeps local/plain-tools, while
// tools,tool_choice drops it. Their order in the query plays no part in the match, and a parameter
// that no model has gives status 200 with an empty list, not an error.
TEST_F(ModelsApi, ModelsAreFilteredByEveryListedParameterAndNeedNoKey) {
    const struct {
        QString query;
        QStringList ids;
    } cases[] = {
        {"",
         {"anthropic/claude-sonnet-4.5", "openai/gpt-5", "google/gemini-2.5-pro",
          "local/plain-tools", "local/no-tools"}},
        {"?supported_parameters=tools",
         {"anthropic/claude-sonnet-4.5", "openai/gpt-5", "google/gemini-2.5-pro",
          "local/plain-tools"}},
        {"?supported_parameters=tools,tool_choice",
         {"anthropic/claude-sonnet-4.5", "openai/gpt-5", "google/gemini-2.5-pro"}},
        {"?supported_parameters=temperature,tools",
         {"anthropic/claude-sonnet-4.5", "google/gemini-2.5-pro"}},
        {"?supported_parameters=nothing", {}},
    };
    for (const auto& c : cases) {
        const HttpResult reply = get("api/v1/models" + c.query, std::nullopt);
        EXPECT_EQ(reply.status, 200) << c.query.toStdString();
        EXPECT_EQ(idsOf(reply.json()), c.ids) << c.query.toStdString();
    }
    // The list holds what the client must cope with: a null name and prices as decimal texts.
    const QJsonArray all = get("api/v1/models", std::nullopt).json().value("data").toArray();
    // Index 2 is google/gemini-2.5-pro and index 0 anthropic/claude-sonnet-4.5, by the order the
    // unfiltered case expects. toString() gives an empty text for a JSON number, so the price
    // check also proves that prices are sent as texts.
    EXPECT_TRUE(all[2].toObject().value("name").isNull());
    EXPECT_EQ(all[0].toObject().value("pricing").toObject().value("prompt").toString(), "0.000003");
}

// A missing key and an unknown one both get 401, and the error object in the body repeats the
// status as its code, so a client can read either.
TEST_F(ModelsApi, KeyCreditsAndCompletionsWantAKnownKey) {
    for (const char* path : {"api/v1/key", "api/v1/credits"}) {
        EXPECT_EQ(get(path, std::nullopt).status, 401) << path;
        const HttpResult unknown = get(path, QStringLiteral("sk-or-local-nobody"));
        EXPECT_EQ(unknown.status, 401) << path;
        EXPECT_EQ(unknown.json().value("error").toObject().value("code").toInt(), 401);
        EXPECT_FALSE(
            unknown.json().value("error").toObject().value("message").toString().isEmpty());
    }
    // The body has no messages either, yet the answer is 401: the missing key decides.
    EXPECT_EQ(post("api/v1/chat/completions", {{"model", "openai/gpt-5"}}, std::nullopt).status,
              401);
    const QJsonObject key = get("api/v1/key").json().value("data").toObject();
    for (const char* field : {"label", "usage", "usage_daily", "usage_weekly", "usage_monthly",
                              "limit", "limit_remaining", "limit_reset", "is_free_tier"}) {
        // contains() accepts a field whose value is null, such as a limit that is not set, but not
        // one left out.
        EXPECT_TRUE(key.contains(QLatin1String(field))) << field;
    }
    const QJsonObject credits = get("api/v1/credits").json().value("data").toObject();
    EXPECT_EQ(credits.value("total_credits").toDouble(), 10.0);
    EXPECT_EQ(credits.value("total_usage").toDouble(), 0.0);
}

// A small streamed request. The stream flag matters because streamedCost() reads the cost from the
// event payloads of the reply.
QJsonObject hello() {
    return {{"model", "anthropic/claude-sonnet-4.5"},
            {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "Hello"}}}},
            {"stream", true}};
}

// The usage comes in the payload before the last one, so the reply must hold at least two; callers
// make sure of a 200 first. A usage without a cost reads as 0.0, which is why the caller also
// expects the cost to be above zero.
double streamedCost(const HttpResult& reply) {
    const QList<QByteArray> payloads = ssePayloads(reply.body);
    return QJsonDocument::fromJson(payloads[payloads.size() - 2])
        .object()
        .value("usage")
        .toObject()
        .value("cost")
        .toDouble();
}

// The fixture's clock starts one minute before midnight UTC, on a Monday. One completion therefore
// shows in the four usage figures alike until the clock moves, and only the daily one falls back
// to zero afterwards.
TEST_F(ModelsApi, ACompletionsCostAddsToTheKeyAndTheDayRestartsAtMidnightUtc) {
    const HttpResult first = post("api/v1/chat/completions", hello());
    ASSERT_EQ(first.status, 200);
    const double cost = streamedCost(first);
    EXPECT_GT(cost, 0.0);
    QJsonObject key = get("api/v1/key").json().value("data").toObject();
    for (const char* field : {"usage", "usage_daily", "usage_weekly", "usage_monthly"}) {
        EXPECT_DOUBLE_EQ(key.value(QLatin1String(field)).toDouble(), cost) << field;
    }
    EXPECT_DOUBLE_EQ(
        get("api/v1/credits").json().value("data").toObject().value("total_usage").toDouble(),
        cost);

    advance(60 * 1000);  // 00:00 UTC, Tuesday: a new day, the same week and month
    key = get("api/v1/key").json().value("data").toObject();
    EXPECT_EQ(key.value("usage_daily").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(key.value("usage_weekly").toDouble(), cost);
    EXPECT_DOUBLE_EQ(key.value("usage_monthly").toDouble(), cost);
    EXPECT_DOUBLE_EQ(key.value("usage").toDouble(), cost);

    // The same request costs the same again, so the new day holds one cost and the running total
    // two.
    ASSERT_EQ(post("api/v1/chat/completions", hello()).status, 200);
    key = get("api/v1/key").json().value("data").toObject();
    EXPECT_DOUBLE_EQ(key.value("usage_daily").toDouble(), cost);
    EXPECT_DOUBLE_EQ(key.value("usage").toDouble(), 2 * cost);
}

// Three ways to be refused, each on a server started with its own options: no credits left, the
// key's limit used up, and too many requests within a minute.
TEST_F(ModelsApi, SpentCreditsOrKeyLimitAnswer402AndTheRateLimit429BeforeAnyEvent) {
    models::ModelOptions options = modelOptions();
    options.credits = 0.0;
    start(options);
    HttpResult reply = post("api/v1/chat/completions", hello());
    EXPECT_EQ(reply.status, 402);
    EXPECT_EQ(reply.json().value("error").toObject().value("code").toInt(), 402);
    // Credits can be added while the server runs: 0 + 5 lets the same request through, with no
    // restart in between.
    ASSERT_EQ(send("POST", "control/credits?add=5", {}, std::nullopt).status, 200);
    EXPECT_EQ(post("api/v1/chat/completions", hello()).status, 200);

    options = modelOptions();
    // The limit is smaller than the cost of one completion. The first still passes, because
    // something remains when it is asked for; it uses up the rest, limit_remaining stops at 0
    // instead of going negative, and the next request gets 402.
    options.keyLimit = 0.0001;
    options.keyLimitReset = QStringLiteral("daily");
    start(options);
    EXPECT_EQ(post("api/v1/chat/completions", hello()).status, 200);
    QJsonObject key = get("api/v1/key").json().value("data").toObject();
    EXPECT_EQ(key.value("limit").toDouble(), 0.0001);
    EXPECT_EQ(key.value("limit_reset").toString(), "daily");
    EXPECT_EQ(key.value("limit_remaining").toDouble(), 0.0);
    EXPECT_EQ(post("api/v1/chat/completions", hello()).status, 402);
    advance(60 * 1000);  // the limit's day restarts
    EXPECT_GT(get("api/v1/key").json().value("data").toObject().value("limit_remaining").toDouble(),
              0.0);
    EXPECT_EQ(post("api/v1/chat/completions", hello()).status, 200);

    options = modelOptions();
    // Two requests fit in a sliding minute. They come at 0 s and 10 s, so a third at 10 s is
    // refused until the first is 60 s old: retry-after is 60 - 10 = 50. After those 50 s one place
    // is free again.
    options.rateLimit = 2;
    start(options);
    EXPECT_EQ(post("api/v1/chat/completions", hello()).status, 200);
    advance(10 * 1000);
    EXPECT_EQ(post("api/v1/chat/completions", hello()).status, 200);
    reply = post("api/v1/chat/completions", hello());
    EXPECT_EQ(reply.status, 429);
    EXPECT_EQ(reply.headers.value("retry-after"), "50");
    // The refusal is a plain reply: no event may come before it, or a client would take the stream
    // as begun.
    EXPECT_TRUE(ssePayloads(reply.body).isEmpty());
    advance(50 * 1000);
    EXPECT_EQ(post("api/v1/chat/completions", hello()).status, 200);
}

// The authorisation page, its answer, and the exchange of the code.
class KeyExchange : public ModelServerTest {
  protected:
    // PKCE asks for at least 43 characters in a verifier, which is the length of this one and of
    // those from verifierNo().
    const QString verifier = QStringLiteral("a-verifier-of-forty-three-characters-long-x");

    // A verifier of its own for each `n`, as each connect of the program draws one.
    static QString verifierNo(int n) {
        return QStringLiteral("verifier-%1-").arg(n).leftJustified(43, u'v');
    }
    // The page's address as the connect flow makes it (no method: none in the address), as the
    // run's program opens it.
    QString authPath(
        const QString& challenge, const QString& method = QStringLiteral("S256"),
        const QString& callback = QStringLiteral("http://127.0.0.1:8742/auth/openrouter")) {
        QUrlQuery query;
        // An empty callback or method leaves its parameter out of the address altogether, which
        // the server treats differently from a wrong value: without a callback the code is shown
        // on the page.
        if (!callback.isEmpty()) {
            query.addQueryItem("callback_url", callback);
        }
        query.addQueryItem("code_challenge", challenge);
        if (!method.isEmpty()) {
            query.addQueryItem("code_challenge_method", method);
        }
        // The state holds +, / and =, which have meanings of their own in a query. A slip in
        // encoding on the way through the page would change it, and the tests compare it after the
        // redirect.
        query.addQueryItem("state", "or.app.st+te/x=");
        query.addQueryItem("key_label", "PloverMint");
        // The port is read at each call, so a test that calls start() makes its addresses after
        // it.
        return openedByTheRun("auth?" + query.query(QUrl::FullyEncoded), server->port());
    }
    // The code of an allowed authorisation, read off the redirect.
    QString codeFor(const QString& challenge) {
        // get() hands back the redirect itself and does not follow it. The check is EXPECT because
        // ASSERT works only in functions that return void; after a failure the code may be empty
        // and the exchange in the caller fails too. Needs a challenge not answered before.
        const HttpResult reply = get(authPath(challenge), std::nullopt);
        EXPECT_EQ(reply.status, 302);
        return QUrlQuery(QUrl(QString::fromUtf8(reply.headers.value("location"))))
            .queryItemValue("code");
    }
    // Reads the answer, be it a code or an error, from the query of the redirect. Without a
    // location header the query is empty.
    static QUrlQuery answerOf(const HttpResult& reply) {
        return QUrlQuery(QUrl(QString::fromUtf8(reply.headers.value("location"))));
    }
    // Sends no key, since the exchange is how a program gets its first one. An empty method leaves
    // the field out of the body, to test a request that names none.
    HttpResult exchange(const QString& code, const QString& codeVerifier,
                        const QString& method = QStringLiteral("S256")) {
        QJsonObject body{{"code", code}, {"code_verifier", codeVerifier}};
        if (!method.isEmpty()) {
            body.insert("code_challenge_method", method);
        }
        return post("api/v1/auth/keys", body, std::nullopt);
    }
};

// Follows one authorisation from redirect to working key, then tries the limits of a code: used
// twice, with a wrong verifier, too old, and unknown. These well-formed but refused exchanges get
// 403, where a malformed body gets 400.
TEST_F(KeyExchange, TheRightVerifierGivesAKeyOnceAndWithinTenMinutes) {
    const HttpResult redirect = get(authPath(challengeOf(verifier)), std::nullopt);
    ASSERT_EQ(redirect.status, 302);
    const QUrl back(QString::fromUtf8(redirect.headers.value("location")));
    EXPECT_EQ(back.host(), "127.0.0.1");
    EXPECT_EQ(back.port(), 8742);
    EXPECT_EQ(back.path(), "/auth/openrouter");
    // The redirect carries the state percent-encoded, so it is compared fully decoded.
    EXPECT_EQ(QUrlQuery(back).queryItemValue("state", QUrl::FullyDecoded), "or.app.st+te/x=");
    const QString code = QUrlQuery(back).queryItemValue("code");
    ASSERT_FALSE(code.isEmpty());

    const HttpResult first = exchange(code, verifier);
    ASSERT_EQ(first.status, 200);
    const QString key = first.json().value("key").toString();
    EXPECT_TRUE(QRegularExpression("^sk-or-local-[A-Za-z0-9_-]{43}$").match(key).hasMatch())
        << key.toStdString();
    EXPECT_FALSE(first.json().value("user_id").toString().isEmpty());
    // The new key works at once and bears the key_label that authPath() put in the address.
    const HttpResult keyData = get("api/v1/key", key);
    EXPECT_EQ(keyData.status, 200);
    EXPECT_EQ(keyData.json().value("data").toObject().value("label").toString(), "PloverMint");
    EXPECT_EQ(exchange(code, verifier).status, 403) << "a code works once";

    // A wrong verifier (another user who read the code off the app's address) is refused and
    // leaves the code to the program's own, however many come. Coming too late spends it.
    const QString tried = codeFor(challengeOf(verifierNo(1)));
    EXPECT_EQ(exchange(tried, verifierNo(1) + "y").status, 403);
    EXPECT_EQ(exchange(tried, verifierNo(1)).status, 200) << "the code stayed the program's";
    EXPECT_EQ(exchange(tried, verifierNo(1)).status, 403) << "and is spent once redeemed";
    const QString guessed = codeFor(challengeOf(verifierNo(4)));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(exchange(guessed, verifierNo(4) + QString::number(i)).status, 403);
    }
    EXPECT_EQ(exchange(guessed, verifierNo(4)).status, 200) << "fifty wrong tries leave it too";
    // Two codes of the same age, since redeeming one spends it. At exactly 600000 ms the first
    // still works; at 600001 ms the second is refused.
    const QString onTime = codeFor(challengeOf(verifierNo(2)));
    const QString late = codeFor(challengeOf(verifierNo(3)));
    advance(10 * 60 * 1000);
    EXPECT_EQ(exchange(onTime, verifierNo(2)).status, 200) << "10 minutes old still works";
    advance(1);
    EXPECT_EQ(exchange(late, verifierNo(3)).status, 403) << "10 minutes 1 ms old";
    EXPECT_EQ(exchange("no-such-code", verifier).status, 403);
}

TEST_F(KeyExchange, OnlyS256AndAChallengeIsAnsweredOnce) {
    // A method other than S256, or none (which would mean "plain": the challenge in the address
    // a verifier itself), is refused, in the address and in the exchange.
    for (const QString& method : {QString(), QStringLiteral("plain"), QStringLiteral("MD5")}) {
        // The verifier itself stands as the challenge, as the plain method would have it. It is
        // sent three times and gets the method error each time, not the one for a challenge
        // answered already, so a refused method does not use up the challenge.
        const HttpResult refused = get(authPath(verifier, method), std::nullopt);
        ASSERT_EQ(refused.status, 302) << method.toStdString();
        EXPECT_EQ(answerOf(refused).queryItemValue("error"), "invalid_request");
        EXPECT_EQ(answerOf(refused).queryItemValue("error_description", QUrl::FullyDecoded),
                  "code_challenge_method must be S256");
        EXPECT_FALSE(answerOf(refused).hasQueryItem("code"));
    }
    const QString code = codeFor(challengeOf(verifier));
    for (const QString& method : {QString(), QStringLiteral("plain")}) {
        // A wrong or absent method is a bad request and leaves the code unspent: the same code is
        // redeemed at the end of the test.
        EXPECT_EQ(exchange(code, verifier, method).status, 400) << method.toStdString();
    }
    // The same challenge again, in the same address or a new one, gives no second code: its
    // answer came already.
    for (int i = 0; i < 2; ++i) {
        const HttpResult again = get(authPath(challengeOf(verifier)), std::nullopt);
        ASSERT_EQ(again.status, 302);
        EXPECT_EQ(answerOf(again).queryItemValue("error"), "invalid_request");
        EXPECT_EQ(answerOf(again).queryItemValue("error_description", QUrl::FullyDecoded),
                  "this authorisation was answered already");
        EXPECT_FALSE(answerOf(again).hasQueryItem("code"));
    }
    EXPECT_EQ(exchange(code, verifier).status, 200) << "the one code still works";
    // Without a callback the page says so.
    const HttpResult page = get(authPath(challengeOf(verifier), "S256", QString()), std::nullopt);
    EXPECT_EQ(page.status, 403);
    EXPECT_TRUE(page.body.contains("answered already"));
}

// Bodies that are empty, not JSON, not an object, short of a field, or with a field of the wrong
// type or value. The shape is judged before the code is looked up: otherwise the unknown code c
// would give 403.
TEST_F(KeyExchange, OtherBodiesAreBadRequests) {
    const QByteArray bodies[] = {
        "",
        "not json",
        "[1]",
        R"({"code_verifier":"v","code_challenge_method":"S256"})",
        R"({"code":"c","code_challenge_method":"S256"})",
        R"({"code":1,"code_verifier":"v","code_challenge_method":"S256"})",
        R"({"code":"c","code_verifier":"v","code_challenge_method":"MD5"})",
        R"({"code":"c","code_verifier":"v"})",
    };
    for (const QByteArray& body : bodies) {
        // Sent as raw bytes, because post() takes a JSON object and could not carry the broken
        // ones.
        const HttpResult reply = send("POST", "api/v1/auth/keys", body, std::nullopt);
        EXPECT_EQ(reply.status, 400) << body.toStdString();
        EXPECT_EQ(reply.json().value("error").toObject().value("code").toInt(), 400);
    }
}

// Covers the answers besides a plain redirect with a code: the code shown on a page, a callback
// that is refused, a denial, and a page that asks the trader first. The server is started again
// for denying and for asking.
TEST_F(KeyExchange, DenyingAndNoCallbackAnswerAsTheGatewayDoes) {
    // Without a callback the page shows the code, which exchanges like any other.
    HttpResult reply = get(authPath(challengeOf(verifier), "S256", QString()), std::nullopt);
    ASSERT_EQ(reply.status, 200);
    const auto shown =
        QRegularExpression("<code id=\"code\">([^<]+)</code>").match(QString::fromUtf8(reply.body));
    ASSERT_TRUE(shown.hasMatch());
    EXPECT_EQ(exchange(shown.captured(1), verifier).status, 200);

    // A callback must be a web address the browser can be sent to; a script address gets 400 and
    // no redirect.
    EXPECT_EQ(get(authPath(challengeOf(verifierNo(1)), "S256", "javascript:alert(1)"), std::nullopt)
                  .status,
              400);
    // A callback holds no fragment: the page refuses it rather than send a code before it.
    for (const char* callback :
         {"http://127.0.0.1:8742/auth/openrouter#f", "http://127.0.0.1:8742/auth/openrouter#"}) {
        const HttpResult refused =
            get(authPath(challengeOf(verifierNo(1)), "S256", callback), std::nullopt);
        EXPECT_EQ(refused.status, 400) << callback;
        EXPECT_FALSE(refused.headers.contains("location")) << callback;
    }
    // The callback's own query stays as the app wrote it, the answer after it.
    const QString ownQuery = QStringLiteral("http://127.0.0.1:8742/auth/openrouter?next=a=b&x=1");
    const HttpResult answered =
        get(authPath(challengeOf(verifierNo(5)), "S256", ownQuery), std::nullopt);
    EXPECT_EQ(answered.status, 302);
    EXPECT_TRUE(QString::fromUtf8(answered.headers.value("location")).startsWith(ownQuery + "&"))
        << answered.headers.value("location").toStdString();

    models::ModelOptions options = modelOptions();
    options.authorize = models::Authorize::deny;
    start(options);
    reply = get(authPath(challengeOf(verifierNo(2))), std::nullopt);
    ASSERT_EQ(reply.status, 302);
    // A denial goes back to the callback like a code does, with the same state, so the app can
    // match it to its own request.
    EXPECT_EQ(answerOf(reply).queryItemValue("error"), "access_denied");
    EXPECT_EQ(answerOf(reply).queryItemValue("state", QUrl::FullyDecoded), "or.app.st+te/x=");

    // Asking: a page whose form posts the trader's answer back, once.
    options.authorize = models::Authorize::ask;
    start(options);
    const QString address = authPath(challengeOf(verifierNo(3)));
    reply = get(address, std::nullopt);
    ASSERT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body.contains("value=\"allow\""));
    // Form encoding as a browser does it: every reserved character escaped.
    QByteArray form;
    // The form repeats the fields of the page's address and adds the decision. The slash in front
    // makes the relative address a path, so that its query is split off correctly.
    QUrlQuery fields(QUrl("/" + address));
    fields.addQueryItem("decision", "allow");
    for (const auto& [name, value] : fields.queryItems(QUrl::FullyDecoded)) {
        // Decoding first and encoding anew turns the + of the state into %2B. Left bare, a form
        // reader would take it for a space and the state would come back changed.
        form += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value) + '&';
    }
    // The page's script posts it and is told where the browser goes, to go there in place of
    // the page (so that its tab holds one page); a browser without scripts posts the form.
    EXPECT_TRUE(reply.body.contains("location.replace(answer.location)"));
    // Posts the form as the page's script or as a browser without scripts, and returns the query
    // of the address to go to next. With Accept: application/json the address comes in the body of
    // a 200, otherwise in the Location header of a 302.
    const auto answer = [&](bool script) {
        QNetworkRequest request(at("auth"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        request.setRawHeader("Origin", ownOrigin());
        if (script) {
            request.setRawHeader("Accept", "application/json");
        }
        // Redirects are not followed, so the 302 can be read here and nothing is requested from
        // the callback address.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* posted = http.post(request, form);
        processEventsUntil([&] { return posted->isFinished(); });
        // Deletion waits for the event loop, so the reply can still be read below.
        posted->deleteLater();
        const int status = posted->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (script) {
            EXPECT_EQ(status, 200);
            const QJsonObject body = QJsonDocument::fromJson(posted->readAll()).object();
            return QUrlQuery(QUrl(body.value("location").toString()));
        }
        EXPECT_EQ(status, 302);
        return QUrlQuery(QUrl(QString::fromUtf8(posted->rawHeader("Location"))));
    };
    const QUrlQuery allowed = answer(true);
    EXPECT_EQ(allowed.queryItemValue("state", QUrl::FullyDecoded), "or.app.st+te/x=");
    EXPECT_EQ(exchange(allowed.queryItemValue("code"), verifierNo(3)).status, 200);
    // Both ways of posting share the one answer: after the script's allow, neither gets a second
    // code.
    for (const bool script : {true, false}) {
        const QUrlQuery twice = answer(script);
        EXPECT_EQ(twice.queryItemValue("error"), "invalid_request") << "the form answers once";
        EXPECT_FALSE(twice.hasQueryItem("code"));
    }
    // The page that shows a code instead is an ordinary form: the trader reads the code there.
    reply = get(authPath(challengeOf(verifierNo(4)), "S256", QString()), std::nullopt);
    ASSERT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body.contains("value=\"allow\""));
    EXPECT_FALSE(reply.body.contains("location.replace"));
}

// The keys page has no login: the address opened by the program counts once, and the session in
// the form carries on from there. The test makes one key in that session, then checks that
// repeated addresses, forms without a valid session and a late form add no key.
TEST_F(ModelsApi, TheKeysPageOpensOnceForTheProgramsAddressAndShowsANewKeyOnce) {
    // The program opens the page (Paste a key, Open OpenRouter keys): the first visit of that
    // address starts a session of the page, which its form carries.
    const QString opened = openedByTheRun("settings/keys", server->port());
    const HttpResult visit = get(opened, std::nullopt);
    ASSERT_EQ(visit.status, 200);
    const auto session = QRegularExpression("name=\"session\" value=\"([^\"]+)\"")
                             .match(QString::fromUtf8(visit.body));
    ASSERT_TRUE(session.hasMatch());
    // Returns the status and the text of the page, since the new key can be read only from that
    // text.
    const auto makeKey = [&](const QByteArray& form) {
        QNetworkRequest request(at("settings/keys"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        request.setRawHeader("Origin", ownOrigin());
        QNetworkReply* made = http.post(request, form);
        processEventsUntil([&] { return made->isFinished(); });
        made->deleteLater();
        return std::pair(made->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                         QString::fromUtf8(made->readAll()));
    };
    // In form encoding + is a space, so the key is labelled "My laptop". The session is
    // percent-encoded in case it holds reserved characters.
    const auto [status, page] =
        makeKey("label=My+laptop&session=" + QUrl::toPercentEncoding(session.captured(1)));
    ASSERT_EQ(status, 200);
    const auto key = QRegularExpression("<code id=\"key\">(sk-or-local-[^<]+)</code>").match(page);
    ASSERT_TRUE(key.hasMatch());
    EXPECT_EQ(get("api/v1/key", key.captured(1))
                  .json()
                  .value("data")
                  .toObject()
                  .value("label")
                  .toString(),
              "My laptop");
    EXPECT_TRUE(page.contains("name=\"session\"")) << "the page goes on in its session";
    // The listing: labels and dates, no part of any key.
    const int listed = static_cast<int>(page.count("<tr><td>"));
    EXPECT_EQ(listed, static_cast<int>(server->accounts().keys().size()));
    // Counting the common prefix catches any other key in the listing, even one cut short after
    // it.
    EXPECT_EQ(page.count("sk-or-local-"), 1) << "only the new key, in its one showing";
    EXPECT_FALSE(page.contains(kTestKey.left(14)));

    // The same address again, or the page without one, shows nothing and makes nothing; a form
    // of no session neither.
    const std::size_t keys = server->accounts().keys().size();
    for (const QString& again : {opened, QStringLiteral("settings/keys")}) {
        const HttpResult refused = get(again, std::nullopt);
        EXPECT_EQ(refused.status, 403) << again.toStdString();
        EXPECT_TRUE(refused.body.contains("Open this page from PloverMint"));
        EXPECT_FALSE(refused.body.contains("My laptop"));
    }
    EXPECT_EQ(makeKey("label=x").first, 403);
    EXPECT_EQ(makeKey("label=x&session=guess").first, 403);
    // A session lasts an hour.
    advance(60 * 60 * 1000);
    // Exactly 60 minutes is already too late for a session, while a code is still good at exactly
    // ten.
    EXPECT_EQ(makeKey("label=late&session=" + QUrl::toPercentEncoding(session.captured(1))).first,
              403);
    EXPECT_EQ(server->accounts().keys().size(), keys);

    // This page opens without a key or a session.
    const HttpResult privacy = get("privacy", std::nullopt);
    EXPECT_EQ(privacy.status, 200);
    EXPECT_TRUE(privacy.body.contains("keeps no messages"));
}

// Makes three requests that carry secrets in the address, the body and the headers, then compares
// the whole log, so an extra line fails as well.
TEST_F(KeyExchange, TheLogNamesMethodPathAndStatusOnly) {
    QByteArrayList log;
    server->setLogSink([&](const QByteArray& line) { log.append(line); });
    const HttpResult redirect = get(authPath(challengeOf(verifier)), std::nullopt);
    const QString code = answerOf(redirect).queryItemValue("code");
    const QString key = exchange(code, verifier).json().value("key").toString();
    // contains() finds an empty text in any line, so an empty key would make the search below fail
    // for the wrong reason.
    ASSERT_FALSE(key.isEmpty());
    post("api/v1/chat/completions",
         {{"model", "openai/gpt-5"},
          {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "my secret plan"}}}}},
         key);
    // The first line reads /auth without its query, which held the challenge and the state.
    EXPECT_EQ(log, (QByteArrayList{"GET /auth 302", "POST /api/v1/auth/keys 200",
                                   "POST /api/v1/chat/completions 200"}));
    for (const QByteArray& line : log) {
        // Here or.app is the start of the state, secret plan is part of the message, and Bearer
        // would betray a logged authorisation header.
        for (const QString& secret : {key, code, verifier, QStringLiteral("or.app"),
                                      QStringLiteral("secret plan"), QStringLiteral("Bearer")}) {
            EXPECT_FALSE(line.contains(secret.toUtf8())) << line.toStdString();
        }
    }
}

}  // namespace
}  // namespace pm::test
