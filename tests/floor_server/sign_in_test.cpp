// Sign-in against the floor server: the GitHub authorize redirect to an AuthSuccess, one-time
// codes bound to their PKCE challenge, a run's pages that approve a name only for the address
// its program opened, and once, the refresh of an expired access token with the old refresh
// token refused afterwards, the session check and the end of a session.
#include <QJsonDocument>
#include <QJsonObject>

#include "api/client_exceptions.h"
#include "floor_fixture.h"
#include "tool_support/server_guard.h"

using namespace pm;
using namespace pm::api;
using pm::test::FetchReply;
using pm::test::runTask;

namespace {

class SignIn : public test::FloorTest {};

TEST_F(SignIn, GitHubAuthorizeRedirectsWithAOneTimeCodeThatTheLoginRedeems) {
    const QString verifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    const QString state = QStringLiteral("af0ifjsldkj-Ab_9Zq1xYw");
    const FetchReply redirect = authorizeGitHub(verifier, state);
    ASSERT_EQ(redirect.status, 302);
    const QUrl location(redirect.location);
    EXPECT_EQ(location.scheme(), QStringLiteral("plovermint"));
    EXPECT_EQ(location.host(), QStringLiteral("auth"));
    EXPECT_EQ(queryValue(redirect.location, "state"), state);
    const QString code = queryValue(redirect.location, "code");
    ASSERT_FALSE(code.isEmpty());

    const AuthSuccess success = gitHubLogin(code, verifier);
    EXPECT_EQ(success.authStrategy, QStringLiteral("github"));
    EXPECT_FALSE(success.token.isEmpty());
    ASSERT_TRUE(success.refreshToken.has_value());
    ASSERT_TRUE(success.tokenExpiresAt.has_value());
    EXPECT_EQ(success.tokenExpiresAt->toMSecsSinceEpoch(), test::kFloorStartMs + 300'000);
    EXPECT_FALSE(success.authUserId.isNull());

    // The code is used up, whoever brings it back.
    EXPECT_THROW(gitHubLogin(code, verifier), GitHubAccessTokenVerificationException);
}

TEST_F(SignIn, AWrongVerifierIsRefusedAndUsesTheCodeUp) {
    const QString verifier = QStringLiteral("a").repeated(43);
    const QString code = queryValue(authorizeGitHub(verifier, "s").location, "code");
    EXPECT_THROW(gitHubLogin(code, QStringLiteral("b").repeated(43)),
                 GitHubAccessTokenVerificationException);
    EXPECT_THROW(gitHubLogin(code, verifier), GitHubAccessTokenVerificationException);
}

TEST_F(SignIn, TheAuthorizePageChecksTheClientTheRedirectAndTheChallengeMethod) {
    const QString verifier = QStringLiteral("c").repeated(43);
    EXPECT_EQ(authorizeGitHub(verifier, "s", "someone-else").status, 400);

    QUrl url = server.url().resolved(QUrl("login/oauth/authorize"));
    url.setQuery(
        "client_id=plovermint-local&redirect_uri=https://evil.example/cb"
        "&response_type=code&code_challenge_method=S256&code_challenge=" +
        floor::IdentityProviders::challengeOf(verifier));
    EXPECT_EQ(test::fetch(http, url).status, 400) << "never redirects to an unregistered address";

    url.setQuery(
        "client_id=plovermint-local&redirect_uri=plovermint://auth&response_type=code"
        "&code_challenge_method=plain&code_challenge=abc&state=xyz");
    const FetchReply plain = test::fetch(http, url);
    ASSERT_EQ(plain.status, 302);
    EXPECT_EQ(queryValue(plain.location, "error"), QStringLiteral("invalid_request"));
    EXPECT_EQ(queryValue(plain.location, "state"), QStringLiteral("xyz"));
    EXPECT_TRUE(queryValue(plain.location, "code").isEmpty());
}

// The floor of a run: no name is approved at once; a page the run's program opened carries its
// proof of the run's secret.
class RunSignIn : public SignIn {
  protected:
    RunSignIn() : runServer(runOptions()) {}
    static floor::FloorOptions runOptions() {
        floor::FloorOptions options = test::floorOptions();
        options.approveAs.reset();
        return options;
    }
    // The authorize page's query as the app opens it, with a proof (none: without one).
    static QString authorizeQuery(const QString& challenge, std::optional<QString> proof) {
        QString query =
            "client_id=plovermint-local&redirect_uri=plovermint%3A%2F%2Fauth"
            "&response_type=code&code_challenge_method=S256&state=s&code_challenge=" +
            challenge;
        if (proof) {
            query += "&run_proof=" + *proof;
        }
        return query;
    }
    FetchReply authorize(const QString& query) {
        QUrl url = runServer.url().resolved(QUrl("login/oauth/authorize"));
        url.setQuery(query);
        return test::fetch(http, url);
    }
    static QString proofOf(const QString& challenge) {
        return tools::runProofOf(test::kFloorSecret, challenge);
    }

    floor::FloorServer runServer;
};

TEST_F(RunSignIn, TheRunsProofGetsAFormThatApprovesTheNameItChoseOnce) {
    const QString challenge = floor::IdentityProviders::challengeOf(QString(43, u'd'));
    const QString query = authorizeQuery(challenge, proofOf(challenge));
    const FetchReply form = authorize(query);
    ASSERT_EQ(form.status, 200);
    EXPECT_TRUE(form.body.contains("name=\"trader\""));
    EXPECT_TRUE(form.body.contains("name=\"run_proof\" value=\"" + proofOf(challenge).toUtf8()))
        << "the form carries the proof on";
    // The form posts back with the chosen name ("+" is a space in a form). The browser ends on
    // a page that says the sign-in is done and hands the app its address.
    const FetchReply approved = authorize(query + "&trader=Bob+%3Cb%3E");
    ASSERT_EQ(approved.status, 200);
    EXPECT_TRUE(approved.location.isEmpty());
    EXPECT_TRUE(approved.refresh.startsWith("plovermint://auth?"));
    EXPECT_FALSE(queryValue(approved.refresh, "code").isEmpty());
    EXPECT_EQ(queryValue(approved.refresh, "state"), QStringLiteral("s"));
    const QString page = QString::fromUtf8(approved.body);
    EXPECT_TRUE(page.contains("You are signed in to PloverMint as Bob &lt;b&gt;."));
    EXPECT_TRUE(page.contains("You can return to PloverMint now"));
    EXPECT_TRUE(page.contains("href=\"" + approved.refresh.toHtmlEscaped() + "\""));
    // Back from the program, the tab closes where the browser lets it, else says it can go; the
    // script holds nothing of the request.
    const QString script = page.section("<script>", 1).section("</script>", 0, 0);
    EXPECT_TRUE(script.contains("window.close()"));
    EXPECT_TRUE(script.contains("You can close this tab."));
    EXPECT_FALSE(script.contains("Bob")) << script.toStdString();
    EXPECT_FALSE(script.contains("plovermint:")) << script.toStdString();

    // Whoever saw the address (the browser's command line) cannot have it approve another name.
    const FetchReply again = authorize(query + "&trader=mallory");
    EXPECT_EQ(again.status, 403);
    EXPECT_TRUE(again.body.contains("answered already"));
}

TEST_F(RunSignIn, WithoutTheRunsProofNoNameIsApproved) {
    const QString challenge = floor::IdentityProviders::challengeOf(QString(43, u'e'));
    const QString other = floor::IdentityProviders::challengeOf(QString(43, u'f'));
    const struct {
        const char* what;
        std::optional<QString> proof;
    } cases[] = {
        {"no proof", std::nullopt},
        {"an empty proof", QString()},
        {"a proof of another challenge", proofOf(other)},
        {"a proof of another secret", tools::runProofOf("another-secret-of-a-run", challenge)},
        {"the secret itself", QString::fromLatin1(test::kFloorSecret)},
    };
    for (const auto& c : cases) {
        for (const QString& trader : {QString(), QStringLiteral("&trader=alice")}) {
            const FetchReply refused = authorize(authorizeQuery(challenge, c.proof) + trader);
            EXPECT_EQ(refused.status, 403) << c.what;
            EXPECT_TRUE(refused.location.isEmpty() && refused.refresh.isEmpty()) << c.what;
            EXPECT_TRUE(refused.body.contains("signs in only for PloverMint of this run"))
                << c.what;
        }
    }
    // Google's and Apple's pages the same way (Apple's proof is of its state).
    QUrl google = runServer.url().resolved(QUrl("o/oauth2/v2/auth"));
    google.setQuery(
        "client_id=plovermint-local.apps.googleusercontent.com&redirect_uri=http%3A%2F%2F"
        "127.0.0.1%3A9%2F&response_type=code&code_challenge_method=S256&state=s&trader="
        "alice&code_challenge=" +
        challenge);
    EXPECT_EQ(test::fetch(http, google).status, 403);
    google.setQuery(google.query() + "&run_proof=" + proofOf(challenge));
    EXPECT_EQ(test::fetch(http, google).status, 302);
    QUrl apple = runServer.url().resolved(QUrl("auth/authorize"));
    const QString appleQuery =
        "client_id=app.plovermint.local&redirect_uri=" +
        QUrl::toPercentEncoding(runServer.url().toString() + "auth/apple/callback") +
        "&response_type=code%20id_token&response_mode=form_post&state=mac.x"
        "&trader=alice";
    apple.setQuery(appleQuery);
    EXPECT_EQ(test::fetch(http, apple).status, 403);
    apple.setQuery(appleQuery + "&run_proof=" + proofOf("mac.x"));
    EXPECT_TRUE(test::fetch(http, apple).body.contains("name=\"id_token\""));

    // A floor started with neither the run's secret nor --approve-as approves no one.
    floor::FloorOptions bare = runOptions();
    bare.runSecret.clear();
    floor::FloorServer bareServer(bare);
    QUrl url = bareServer.url().resolved(QUrl("login/oauth/authorize"));
    url.setQuery(authorizeQuery(challenge, proofOf(challenge)) + "&trader=alice");
    const FetchReply closed = test::fetch(http, url);
    EXPECT_EQ(closed.status, 403);
    EXPECT_TRUE(closed.body.contains("approves no sign-in"));
}

TEST_F(SignIn, AnExpiredAccessTokenIsRefreshedAndTheOldRefreshTokenNoLongerHolds) {
    const AuthSuccess first = signIn();
    EXPECT_TRUE(runTask(client.modules.auth.status.isSignedIn()));
    EXPECT_EQ(server.rpc().runs("jwtRefresh", "refreshAccessToken"), 0);

    server.steppedClock()->advance(std::chrono::seconds(301));
    EXPECT_TRUE(runTask(client.modules.auth.status.isSignedIn()));
    EXPECT_EQ(server.rpc().runs("jwtRefresh", "refreshAccessToken"), 1);
    ASSERT_TRUE(manager.current().has_value());
    EXPECT_NE(manager.current()->token, first.token);
    EXPECT_EQ(manager.current()->authUserId, first.authUserId);

    // A rotated refresh token coming back means it leaked: it is refused and ends the session.
    EXPECT_THROW(runTask(client.jwtRefresh.refreshAccessToken(*first.refreshToken)),
                 RefreshTokenInvalidSecretException);
    EXPECT_THROW(runTask(client.jwtRefresh.refreshAccessToken(*manager.current()->refreshToken)),
                 RefreshTokenNotFoundException);
}

TEST_F(SignIn, RefreshTokensAreCheckedForFormAndAge) {
    EXPECT_THROW(runTask(client.jwtRefresh.refreshAccessToken("garbage")),
                 RefreshTokenMalformedException);
    EXPECT_THROW(runTask(client.jwtRefresh.refreshAccessToken(
                     "rt.11111111-1111-4111-8111-111111111111.secret")),
                 RefreshTokenNotFoundException);
    const AuthSuccess session = signIn();
    server.steppedClock()->advance(std::chrono::seconds(901));
    EXPECT_THROW(runTask(client.jwtRefresh.refreshAccessToken(*session.refreshToken)),
                 RefreshTokenExpiredException);
}

TEST_F(SignIn, SigningOutEndsTheSessionOnTheServer) {
    const AuthSuccess session = signIn();
    EXPECT_FALSE(runTask(manager.validateAuthentication()) == false);
    EXPECT_TRUE(runTask(manager.signOutDevice()));
    EXPECT_FALSE(manager.current().has_value());
    EXPECT_FALSE(runTask(client.modules.auth.status.isSignedIn())) << "no token: not signed in";
    EXPECT_EQ(server.state().auth.check(session.token), floor::TokenCheck::invalid);
}

TEST_F(SignIn, GoogleInstalledAppFlowGivesTokensTheLoginAccepts) {
    const QString verifier = QString(43, u'g');
    QUrl url = server.url().resolved(QUrl("o/oauth2/v2/auth"));
    url.setQuery(
        "client_id=plovermint-local.apps.googleusercontent.com&response_type=code"
        "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5555%2F&code_challenge_method=S256"
        "&scope=openid%20email&state=g1&code_challenge=" +
        floor::IdentityProviders::challengeOf(verifier));
    const FetchReply redirect = test::fetch(http, url);
    ASSERT_EQ(redirect.status, 302);
    EXPECT_TRUE(redirect.location.startsWith("http://127.0.0.1:5555/"));
    const QString form =
        "grant_type=authorization_code&client_id=plovermint-local.apps."
        "googleusercontent.com&redirect_uri=http%3A%2F%2F127.0.0.1%3A5555%2F"
        "&code_verifier=" +
        verifier + "&code=" + QUrl::toPercentEncoding(queryValue(redirect.location, "code"));
    const FetchReply token =
        test::fetch(http, server.url().resolved(QUrl("token")), form.toUtf8(), true);
    ASSERT_EQ(token.status, 200) << token.body.toStdString();
    const QJsonObject tokens = QJsonDocument::fromJson(token.body).object();
    const AuthSuccess success = runTask(client.googleIdp.login(
        GoogleIdpLoginRequest{.idToken = tokens.value("id_token").toString(),
                              .accessToken = tokens.value("access_token").toString()}));
    EXPECT_EQ(success.authStrategy, QStringLiteral("google"));
    EXPECT_THROW(runTask(client.googleIdp.login(GoogleIdpLoginRequest{
                     .idToken = tokens.value("id_token").toString() + "x",
                     .accessToken = tokens.value("access_token").toString()})),
                 GoogleIdTokenVerificationException);
}

TEST_F(SignIn, AppleWebFlowCarriesTheFormPostToTheAppAsQueryParameters) {
    QUrl url = server.url().resolved(QUrl("auth/authorize"));
    url.setQuery("client_id=app.plovermint.local&redirect_uri=" +
                 QUrl::toPercentEncoding(server.url().toString() + "auth/apple/callback") +
                 "&response_type=code%20id_token&state=mac.abc&scope=email"
                 "&response_mode=form_post");
    const FetchReply page = test::fetch(http, url);
    ASSERT_EQ(page.status, 200);
    // What Apple's page posts: its hidden fields, as a browser submits them.
    const FetchReply callback = test::fetch(
        http, server.url().resolved(QUrl("auth/apple/callback")), test::formFields(page), true);
    ASSERT_EQ(callback.status, 200);
    EXPECT_TRUE(callback.body.contains("You are signed in to PloverMint with Apple."));
    EXPECT_TRUE(callback.refresh.startsWith("plovermint://auth?"));
    EXPECT_EQ(queryValue(callback.refresh, "state"), QStringLiteral("mac.abc"));
    const AuthSuccess success = runTask(client.appleIdp.login(
        AppleIdpLoginRequest{.identityToken = queryValue(callback.refresh, "id_token"),
                             .authorizationCode = queryValue(callback.refresh, "code")}));
    EXPECT_EQ(success.authStrategy, QStringLiteral("apple"));
}

TEST_F(SignIn, TheOpenRouterCallbackPageLeadsToTheAppWithTheQueryUnchanged) {
    const struct {
        QString query;
        QString location;
        const char* says;
    } cases[] = {
        {"?code=abc-_9&state=or.app.x%2By",
         "plovermint://auth/callback?code=abc-_9&state=or.app.x%2By",
         "The AI gateway gave PloverMint a key."},
        {"?error=access_denied&state=or.app.q",
         "plovermint://auth/callback?error=access_denied&state=or.app.q",
         "The AI gateway made no key (access_denied)."},
        {"", "plovermint://auth/callback", "The AI gateway made no key (no answer)."},
    };
    for (const auto& c : cases) {
        const FetchReply reply =
            test::fetch(http, server.url().resolved(QUrl("auth/openrouter" + c.query)));
        EXPECT_EQ(reply.status, 200) << c.query.toStdString();
        EXPECT_EQ(reply.refresh, c.location) << c.query.toStdString();
        EXPECT_TRUE(reply.body.contains(c.says)) << c.query.toStdString();
        EXPECT_TRUE(reply.body.contains("You can return to PloverMint now"))
            << c.query.toStdString();
    }
}

}  // namespace
