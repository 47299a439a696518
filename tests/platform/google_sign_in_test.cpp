#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include "core/clock.h"
#include "platform/google_sign_in.h"
#include "platform/headless_web_auth.h"
#include "support/http_test_server.h"
#include "support/run_task.h"

using namespace pm::platform;
using pm::test::HttpReply;
using pm::test::HttpRequest;
using pm::test::HttpTestServer;
using pm::test::runTask;

namespace {

QString fakeIdToken() {
    const QByteArray claims =
        QJsonDocument(QJsonObject{{"sub", "1234"}, {"email", "ada@example.com"}, {"name", "Ada"}})
            .toJson(QJsonDocument::Compact);
    return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") + base64UrlNoPadding(claims) +
           QStringLiteral(".c2ln");
}

// Google's two endpoints on loopback. The authorization page sends the browser straight back
// to the redirect address, with what `answer` makes of the request's query.
struct FakeGoogle {
    HttpTestServer server;
    QUrlQuery lastAuthorize;
    QUrlQuery lastTokenForm;
    std::function<QString(const QUrlQuery&)> answer = [](const QUrlQuery& query) {
        return QStringLiteral("code=4%2Fcode&state=") + query.queryItemValue("state");
    };
    QJsonObject tokens{
        {"access_token", "ya29.token"},
        {"id_token", fakeIdToken()},
        {"scope", "openid " + GoogleSignIn::kEmailScope + " " + GoogleSignIn::kProfileScope}};

    FakeGoogle() {
        server.route("/authorize", [this](const HttpRequest& request) {
            lastAuthorize = QUrlQuery(QUrl::fromEncoded(request.path).query());
            HttpReply reply = HttpReply::withStatus(302, "Found");
            reply.headers.append({"Location", (lastAuthorize.queryItemValue("redirect_uri") + "/?" +
                                               answer(lastAuthorize))
                                                  .toUtf8()});
            return reply;
        });
        server.route("/token", [this](const HttpRequest& request) {
            lastTokenForm = QUrlQuery(QString::fromUtf8(request.body));
            return HttpReply::ok(QJsonDocument(tokens).toJson());
        });
    }

    GoogleSignInOptions options() const {
        return {.clientId = "client.apps.googleusercontent.com",
                .clientSecret = "installed-secret",
                .authorizeUrl = server.url("/authorize"),
                .tokenUrl = server.url("/token")};
    }
};

QString failureCode(QCoro::Task<GoogleAccount> task) {
    try {
        runTask(std::move(task));
    } catch (const PlatformError& error) {
        return error.code();
    }
    return QStringLiteral("no failure");
}

}  // namespace

TEST(GoogleSignIn, RunsThePkceFlowOverALoopbackRedirect) {
    FakeGoogle google;
    HeadlessUrlLauncher browser;
    LoopbackGoogleSignIn signIn(browser);
    runTask(signIn.initialize(google.options()));
    const GoogleAccount account = runTask(signIn.authenticate());

    EXPECT_EQ(account.id, QStringLiteral("1234"));
    EXPECT_EQ(account.email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(account.idToken, fakeIdToken());
    const QUrlQuery& sent = google.lastAuthorize;
    EXPECT_TRUE(sent.queryItemValue("redirect_uri").startsWith("http://127.0.0.1:"));
    EXPECT_EQ(sent.queryItemValue("scope", QUrl::FullyDecoded),
              "openid " + GoogleSignIn::kEmailScope + " " + GoogleSignIn::kProfileScope);
    EXPECT_EQ(sent.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
    EXPECT_EQ(sent.queryItemValue("state").size(), 22);
    EXPECT_FALSE(sent.hasQueryItem("prompt"));

    const QUrlQuery& form = google.lastTokenForm;
    const QString verifier = form.queryItemValue("code_verifier");
    EXPECT_EQ(verifier.size(), 43);
    EXPECT_EQ(pkceChallengeOf(verifier), sent.queryItemValue("code_challenge"));
    EXPECT_EQ(form.queryItemValue("code", QUrl::FullyDecoded), QStringLiteral("4/code"));
    EXPECT_EQ(form.queryItemValue("grant_type"), QStringLiteral("authorization_code"));
    EXPECT_EQ(form.queryItemValue("redirect_uri"), sent.queryItemValue("redirect_uri"));

    const auto authorization = runTask(signIn.authorizationForScopes(
        {GoogleSignIn::kEmailScope, GoogleSignIn::kProfileScope}, false));
    ASSERT_TRUE(authorization.has_value());
    EXPECT_EQ(authorization->accessToken, QStringLiteral("ya29.token"));
    EXPECT_FALSE(runTask(signIn.authorizationForScopes({"https://example.com/more"}, false)));

    runTask(signIn.signOut());
    EXPECT_FALSE(runTask(signIn.authorizationForScopes({GoogleSignIn::kEmailScope}, false)));
    runTask(signIn.authenticate());
    EXPECT_EQ(google.lastAuthorize.queryItemValue("prompt"), QStringLiteral("select_account"));
}

TEST(GoogleSignIn, RefusalsWrongStateAndMissingTokensFail) {
    FakeGoogle google;
    HeadlessUrlLauncher browser;
    LoopbackGoogleSignIn signIn(browser);
    EXPECT_EQ(failureCode(signIn.authenticate()), QStringLiteral("not_initialized"));
    runTask(signIn.initialize(google.options()));

    google.answer = [](const QUrlQuery& query) {
        return "error=access_denied&state=" + query.queryItemValue("state");
    };
    EXPECT_EQ(failureCode(signIn.authenticate()), QStringLiteral("canceled"));

    google.answer = [](const QUrlQuery&) { return QStringLiteral("code=c&state=forged"); };
    EXPECT_EQ(failureCode(signIn.authenticate()), QStringLiteral("state_mismatch"));
    EXPECT_TRUE(google.server.requestsTo("/token").isEmpty());

    google.answer = FakeGoogle().answer;
    google.tokens.remove("id_token");
    const GoogleAccount account = runTask(signIn.authenticate());
    EXPECT_FALSE(account.idToken.has_value());

    google.tokens = QJsonObject{{"error", "invalid_grant"}};
    google.server.route("/token",
                        HttpReply::withStatus(400, "Bad Request", "{\"error\":\"invalid_grant\"}"));
    EXPECT_EQ(failureCode(signIn.authenticate()), QStringLiteral("token_exchange"));
}

TEST(GoogleSignIn, ATimeOutOrCancelEndsWithCanceledAndInsecureEndpointsAreRefused) {
    pm::core::FakeClock clock;
    FakeUrlLauncher browser;  // nobody ever comes back
    LoopbackGoogleSignIn signIn(browser, pm::core::RandomSource::secure(), clock);
    GoogleSignInOptions options{
        .clientId = "id",
        .authorizeUrl = QUrl("https://accounts.google.com/o/oauth2/v2/auth"),
        .tokenUrl = QUrl("https://oauth2.googleapis.com/token")};
    runTask(signIn.initialize(options));

    QString code;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await signIn.authenticate();
        } catch (const PlatformError& error) {
            code = error.code();
        }
    };
    auto waiting = run();
    clock.advance(LoopbackGoogleSignIn::kTimeout);
    pm::test::drainEvents();
    EXPECT_EQ(code, QStringLiteral("canceled"));
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0].host(), QStringLiteral("accounts.google.com"));

    code.clear();
    auto again = run();
    signIn.cancel();
    pm::test::drainEvents();
    EXPECT_EQ(code, QStringLiteral("canceled"));

    options.tokenUrl = QUrl("http://oauth2.example.com/token");
    EXPECT_THROW(runTask(signIn.initialize(options)), PlatformError);
}
