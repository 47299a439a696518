// Sign-in against the floor server: the GitHub authorize redirect to an AuthSuccess, one-time
// codes bound to their PKCE challenge, a run's pages that approve a name only for the address
// its program opened, and once, the refresh of an expired access token with the old refresh
// token refused once the refresh's grace is over, the refreshes whose answers were lost, the
// session check and the end of a session.
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "api/client_exceptions.h"
#include "floor_fixture.h"

using namespace pm;
using namespace pm::api;
using pm::test::FetchReply;
using pm::test::runTask;

namespace {

class SignIn : public test::FloorTest {
  protected:
    AuthSuccess refresh(const QString& refreshToken) {
        return runTask(client.jwtRefresh.refreshAccessToken(refreshToken));
    }
};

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

// Whoever else reads a code (the app's address stands on a command line) and tries it first with
// a verifier, a redirect address or a token of their own is refused, however often, and the code
// stays the program's, which holds the verifier; once redeemed, or expired, it is spent.
TEST_F(SignIn, OnlyItsOwnRedemptionOrItsExpirySpendsACode) {
    const QString verifier = QStringLiteral("a").repeated(43);
    const QString wrong = QStringLiteral("b").repeated(43);
    floor::IdentityProviders& identity = server.state().identity;
    const auto gitHubCode = [&] {
        return queryValue(authorizeGitHub(verifier, "s").location, "code");
    };
    const auto googleCode = [&] {
        QUrl url = server.url().resolved(QUrl("o/oauth2/v2/auth"));
        url.setQuery(
            "client_id=plovermint-local.apps.googleusercontent.com&response_type=code"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5555%2F&code_challenge_method=S256"
            "&code_challenge=" +
            floor::IdentityProviders::challengeOf(verifier));
        return queryValue(test::fetch(http, url).location, "code");
    };
    const auto googleToken = [&](const QString& code, const QString& codeVerifier,
                                 const QString& redirect) {
        floor::Fields form{{"grant_type", "authorization_code"},
                           {"client_id", "plovermint-local.apps.googleusercontent.com"},
                           {"redirect_uri", redirect},
                           {"code_verifier", codeVerifier},
                           {"code", code}};
        return identity.googleToken(form).status == 200;
    };
    const QString loopback = QStringLiteral("http://127.0.0.1:5555/");
    // Apple's page posts the code with its id token, which the login brings back.
    QString appleIdToken;
    const auto appleCode = [&] {
        QUrl url = server.url().resolved(QUrl("auth/authorize"));
        url.setQuery("client_id=app.plovermint.local&redirect_uri=" +
                     QUrl::toPercentEncoding(server.url().toString() + "auth/apple/callback") +
                     "&response_type=code%20id_token&state=mac.abc&scope=email"
                     "&response_mode=form_post&code_challenge_method=S256&code_challenge=" +
                     floor::IdentityProviders::challengeOf(verifier));
        const floor::Fields posted = floor::parseFields(test::formFields(test::fetch(http, url)));
        appleIdToken = posted.value("id_token");
        return posted.value("code");
    };
    const struct {
        const char* what;
        std::function<QString()> code;
        std::function<bool(const QString& code)> wrongly;  // another's try
        std::function<bool(const QString& code)> rightly;  // the program's
    } flows[] = {
        {"GitHub, another verifier", gitHubCode,
         [&](const QString& code) {
             return identity.redeemGitHubCode(code, wrong, "plovermint://auth").has_value();
         },
         [&](const QString& code) {
             return identity.redeemGitHubCode(code, verifier, "plovermint://auth").has_value();
         }},
        {"GitHub, another redirect address", gitHubCode,
         [&](const QString& code) {
             return identity.redeemGitHubCode(code, verifier, "plovermint://other").has_value();
         },
         [&](const QString& code) {
             return identity.redeemGitHubCode(code, verifier, "plovermint://auth").has_value();
         }},
        {"Google, another verifier", googleCode,
         [&](const QString& code) { return googleToken(code, wrong, loopback); },
         [&](const QString& code) { return googleToken(code, verifier, loopback); }},
        {"Google, another redirect address", googleCode,
         [&](const QString& code) { return googleToken(code, verifier, "http://127.0.0.1:5556/"); },
         [&](const QString& code) { return googleToken(code, verifier, loopback); }},
        {"Apple, another verifier", appleCode,
         [&](const QString& code) {
             return identity.redeemApple(appleIdToken, code, wrong).has_value();
         },
         [&](const QString& code) {
             return identity.redeemApple(appleIdToken, code, verifier).has_value();
         }},
        {"Apple, another id token", appleCode,
         [&](const QString& code) {
             return identity.redeemApple(appleIdToken + "x", code, verifier).has_value();
         },
         [&](const QString& code) {
             return identity.redeemApple(appleIdToken, code, verifier).has_value();
         }},
    };
    for (const auto& flow : flows) {
        const QString code = flow.code();
        ASSERT_FALSE(code.isEmpty()) << flow.what;
        EXPECT_FALSE(flow.wrongly(code)) << flow.what;
        EXPECT_TRUE(flow.rightly(code)) << flow.what << ": the code stayed the program's";
        EXPECT_FALSE(flow.rightly(code)) << flow.what << ": and is spent once redeemed";

        const QString tried = flow.code();
        for (int i = 0; i < 50; ++i) {
            EXPECT_FALSE(flow.wrongly(tried)) << flow.what;
        }
        EXPECT_TRUE(flow.rightly(tried)) << flow.what << ": fifty wrong tries leave it too";
    }
    std::vector<QString> late;
    for (const auto& flow : flows) {
        late.push_back(flow.code());
        EXPECT_FALSE(flow.wrongly(late.back())) << flow.what;
    }
    server.steppedClock()->advance(std::chrono::minutes(10));
    for (std::size_t i = 0; i < late.size(); ++i) {
        EXPECT_FALSE(flows[i].rightly(late[i])) << flows[i].what << ": spent by its expiry";
    }
    // Through the login itself, as the trader's program redeems it.
    const QString code = gitHubCode();
    EXPECT_THROW(gitHubLogin(code, wrong), GitHubAccessTokenVerificationException);
    EXPECT_EQ(gitHubLogin(code, verifier).authStrategy, QStringLiteral("github"));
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

    // Google's stand-in hands the code to the installed app's own redirects only, never to a
    // scheme the browser runs or reads as content of its own (sign_in_redirects_test.cpp has
    // the rest).
    QUrl google = server.url().resolved(QUrl("o/oauth2/v2/auth"));
    for (const char* redirect : {"javascript:alert(1)", "JavaScript:alert(1)", "data:text/html,x",
                                 "file:///etc/passwd", "vbscript:x", "https://evil.example/cb"}) {
        google.setQuery("client_id=plovermint-local.apps.googleusercontent.com&redirect_uri=" +
                        QUrl::toPercentEncoding(QString::fromLatin1(redirect)) +
                        "&response_type=code&code_challenge_method=S256&code_challenge=" +
                        floor::IdentityProviders::challengeOf(verifier));
        EXPECT_EQ(test::fetch(http, google).status, 400) << redirect;
    }
    // Nor to an address with a fragment, which no redirect address holds: each page refuses it
    // outright, with no redirect at all (the answer's query would go before the fragment).
    const QString appleCallback = server.url().toString() + "auth/apple/callback";
    const struct {
        const char* page;
        QString query;
    } fragments[] = {
        {"o/oauth2/v2/auth", "client_id=plovermint-local.apps.googleusercontent.com&redirect_uri=" +
                                 QUrl::toPercentEncoding("com.example.app:/x#f")},
        {"o/oauth2/v2/auth", "client_id=plovermint-local.apps.googleusercontent.com&redirect_uri=" +
                                 QUrl::toPercentEncoding("http://127.0.0.1:5555/#")},
        {"login/oauth/authorize", "client_id=plovermint-local&redirect_uri=" +
                                      QUrl::toPercentEncoding("plovermint://auth#f")},
        {"auth/authorize", "client_id=app.plovermint.local&response_mode=form_post&redirect_uri=" +
                               QUrl::toPercentEncoding(appleCallback + "#f")},
    };
    for (const auto& [page, query] : fragments) {
        QUrl url = server.url().resolved(QUrl(page));
        url.setQuery(query +
                     "&response_type=code&state=s&code_challenge_method=S256&code_challenge=" +
                     floor::IdentityProviders::challengeOf(verifier));
        const FetchReply refused = test::fetch(http, url);
        EXPECT_EQ(refused.status, 400) << page << " " << query.toStdString();
        EXPECT_TRUE(refused.location.isEmpty()) << refused.location.toStdString();
    }
    // A redirect address's own query stays as the client wrote it, the answer after it, for a
    // code and for an error alike.
    const QString ownQuery = QStringLiteral("http://127.0.0.1:5555/cb?next=a=b&x=%3D");
    for (const char* responseType : {"code", "token"}) {
        google.setQuery("client_id=plovermint-local.apps.googleusercontent.com&redirect_uri=" +
                        QUrl::toPercentEncoding(ownQuery) + "&response_type=" + responseType +
                        "&code_challenge_method=S256&code_challenge=" +
                        floor::IdentityProviders::challengeOf(verifier));
        const FetchReply answered = test::fetch(http, google);
        EXPECT_EQ(answered.status, 302) << responseType;
        EXPECT_TRUE(answered.location.startsWith(ownQuery + "&"))
            << answered.location.toStdString();
    }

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
    ~RunSignIn() override { test::letClientGo(runClient); }
    static floor::FloorOptions runOptions() {
        floor::FloorOptions options = test::floorOptions();
        options.approveAs.reset();
        return options;
    }
    // The run's floor's page at `path` with the query as a flow makes it.
    QUrl page(const QString& path, const QString& query) const {
        QUrl url = runServer.url().resolved(QUrl(path));
        url.setQuery(query, QUrl::StrictMode);
        return url;
    }
    QUrl gitHubPage(const QString& challenge) const {
        return page("login/oauth/authorize",
                    "client_id=plovermint-local&redirect_uri=plovermint%3A%2F%2Fauth"
                    "&response_type=code&code_challenge_method=S256&state=s&code_challenge=" +
                        challenge);
    }
    QUrl googlePage(const QString& challenge) const {
        return page("o/oauth2/v2/auth",
                    "client_id=plovermint-local.apps.googleusercontent.com&redirect_uri=http%3A%2F"
                    "%2F127.0.0.1%3A9%2F&response_type=code&code_challenge_method=S256&state=s"
                    "&code_challenge=" +
                        challenge);
    }
    QUrl applePage(const QString& challenge, const QString& state = "mac.x") const {
        return page("auth/authorize", "client_id=app.plovermint.local&redirect_uri=" +
                                          QUrl::toPercentEncoding(runServer.url().toString() +
                                                                  "auth/apple/callback") +
                                          "&response_type=code%20id_token&state=" + state +
                                          "&scope=email&code_challenge=" + challenge +
                                          "&code_challenge_method=S256&response_mode=form_post");
    }
    FetchReply answer(const QUrl& address, const QString& trader) {
        return test::fetch(http, test::withMore(address, "&trader=" + trader));
    }
    // The hidden field `name` of Apple's form that posts itself.
    static QString posted(const FetchReply& form, const QString& name) {
        const QRegularExpression field("name=\"" + name + "\" value=\"([^\"]*)\"");
        return field.match(QString::fromUtf8(form.body)).captured(1).replace("&amp;", "&");
    }
    AuthSuccess appleLogin(const FetchReply& form, std::optional<QString> verifier) {
        return runTask(
            runClient.appleIdp.login(AppleIdpLoginRequest{.identityToken = posted(form, "id_token"),
                                                          .authorizationCode = posted(form, "code"),
                                                          .isNativeApplePlatformSignIn = false,
                                                          .codeVerifier = std::move(verifier)}));
    }

    floor::FloorServer runServer;
    api::Client runClient{runServer.url().toString(), QStringLiteral("test/1")};
};

TEST_F(RunSignIn, TheRunsProofGetsAFormThatApprovesTheNameItChoseOnce) {
    const QUrl opened =
        test::openedByTheRun(gitHubPage(floor::IdentityProviders::challengeOf(QString(43, u'd'))));
    const FetchReply form = test::fetch(http, opened);
    ASSERT_EQ(form.status, 200);
    EXPECT_TRUE(form.body.contains("name=\"trader\""));
    EXPECT_TRUE(form.body.contains("name=\"run_proof\" value=\"" +
                                   QUrlQuery(opened).queryItemValue("run_proof").toUtf8()))
        << "the form carries the proof on";
    // The form posts back with the chosen name ("+" is a space in a form). The browser ends on
    // a page that says the sign-in is done and hands the app its address.
    const FetchReply approved = answer(opened, "Bob+%3Cb%3E");
    ASSERT_EQ(approved.status, 200);
    EXPECT_TRUE(approved.location.isEmpty());
    EXPECT_TRUE(approved.refresh.startsWith("plovermint://auth?"));
    EXPECT_FALSE(queryValue(approved.refresh, "code").isEmpty());
    EXPECT_EQ(queryValue(approved.refresh, "state"), QStringLiteral("s"));
    const QString page = QString::fromUtf8(approved.body);
    EXPECT_TRUE(page.contains("You are signed in to PloverMint as Bob &lt;b&gt;."));
    EXPECT_TRUE(page.contains("You can return to PloverMint now"));
    EXPECT_TRUE(page.contains("href=\"" + approved.refresh.toHtmlEscaped() + "\""));
    // Back from the program, the page says that the tab can go and never closes it (it may be
    // the browser's last tab); it closes for a newer sign-in or connect page only. The scripts
    // hold nothing of the request.
    const QString whenBack = page.section("<script>", 1, 1).section("</script>", 0, 0);
    EXPECT_TRUE(whenBack.contains("You can close this tab."));
    EXPECT_FALSE(whenBack.contains("close()")) << whenBack.toStdString();
    const QString newer = page.section("<script>", 2, 2).section("</script>", 0, 0);
    EXPECT_TRUE(newer.contains("plovermint-flow-tab"));
    EXPECT_TRUE(newer.contains("window.close()"));
    for (const QString& script : {whenBack, newer}) {
        EXPECT_FALSE(script.contains("Bob")) << script.toStdString();
        EXPECT_FALSE(script.contains("plovermint:")) << script.toStdString();
    }

    // Whoever had the address (were it not kept from them) cannot have it approve another name,
    // nor see its form again.
    for (const FetchReply& again : {answer(opened, "mallory"), test::fetch(http, opened)}) {
        EXPECT_EQ(again.status, 403);
        EXPECT_TRUE(again.body.contains("answered already"));
    }
}

// The trader may refuse on the page, as on the provider's own, without typing an address: each
// answers as its provider answers a refusal, and the address is answered for good.
TEST_F(RunSignIn, ACancelOnThePageAnswersAsTheProviderDoesAndTakesUpTheAnswer) {
    const QString challenge = floor::IdentityProviders::challengeOf(QString(43, u'c'));
    const QUrl gitHub = test::openedByTheRun(gitHubPage(challenge));
    const FetchReply form = test::fetch(http, gitHub);
    EXPECT_TRUE(form.body.contains(
        "<button type=\"submit\" name=\"cancel\" value=\"1\" formnovalidate>Cancel</button>"))
        << "Cancel needs no name";
    // The form's script carries the button's answer, as a browser without it does.
    EXPECT_TRUE(form.body.contains("d.append(event.submitter.name, event.submitter.value)"));

    const FetchReply denied = test::fetch(http, test::withMore(gitHub, "&trader=&cancel=1"));
    ASSERT_EQ(denied.status, 200);
    EXPECT_TRUE(denied.refresh.startsWith("plovermint://auth?")) << denied.refresh.toStdString();
    EXPECT_EQ(queryValue(denied.refresh, "error"), QStringLiteral("access_denied"));
    EXPECT_EQ(queryValue(denied.refresh, "state"), QStringLiteral("s"));
    EXPECT_TRUE(queryValue(denied.refresh, "code").isEmpty());
    EXPECT_TRUE(denied.body.contains("<h1>Not signed in</h1>"));
    EXPECT_TRUE(denied.body.contains("plovermint-flow-tab")) << "it takes the place of older tabs";

    const QUrl google = test::openedByTheRun(googlePage(challenge));
    const FetchReply back = test::fetch(http, test::withMore(google, "&cancel=1"));
    ASSERT_EQ(back.status, 302);
    EXPECT_TRUE(back.location.startsWith("http://127.0.0.1:9/?")) << back.location.toStdString();
    EXPECT_EQ(queryValue(back.location, "error"), QStringLiteral("access_denied"));
    EXPECT_EQ(queryValue(back.location, "state"), QStringLiteral("s"));

    const QUrl apple = test::openedByTheRun(applePage(challenge));
    const FetchReply cancelled = test::fetch(http, test::withMore(apple, "&cancel=1"));
    ASSERT_EQ(cancelled.status, 302);
    const FetchReply callback = test::fetch(http, QUrl(cancelled.location));
    EXPECT_TRUE(callback.body.contains("<h1>Not signed in</h1>"));
    EXPECT_EQ(queryValue(callback.refresh, "error"), QStringLiteral("user_cancelled_authorize"));
    EXPECT_EQ(queryValue(callback.refresh, "state"), QStringLiteral("mac.x"));

    for (const QUrl& address : {gitHub, google, apple}) {
        const FetchReply again = answer(address, "mallory");
        EXPECT_EQ(again.status, 403) << address.path().toStdString();
        EXPECT_TRUE(again.body.contains("answered already")) << address.path().toStdString();
    }
}

TEST_F(RunSignIn, TheProofCoversEveryParameterAndWithoutItNoNameIsApproved) {
    const QString challenge = floor::IdentityProviders::challengeOf(QString(43, u'e'));
    const QString other = floor::IdentityProviders::challengeOf(QString(43, u'f'));
    const QUrl opened = test::openedByTheRun(gitHubPage(challenge));
    QUrlQuery bare(opened);
    bare.removeAllQueryItems("run_proof");
    const QString proof = QUrlQuery(opened).queryItemValue("run_proof");
    // The address the program opened with one thing changed, as whoever read it would.
    const auto changed = [&](const QString& name, const QString& value) {
        QUrlQuery query = bare;
        query.removeAllQueryItems(name);
        query.addQueryItem(name, value);
        QUrl url = opened;
        url.setQuery(query.query(QUrl::FullyEncoded) + "&run_proof=" + proof);
        return url;
    };
    const QUrl withoutProof = [&] {
        QUrl url = opened;
        url.setQuery(bare);
        return url;
    }();
    const struct {
        const char* what;
        QUrl address;
    } cases[] = {
        {"no proof", withoutProof},
        {"an empty proof", test::withMore(withoutProof, "&run_proof=")},
        {"the proof of another address", changed("code_challenge", other)},
        {"another state", changed("state", "t")},
        {"another nonce", changed("run_nonce", "AAAAAAAAAAAAAAAAAAAAAA")},
        {"a parameter added", test::withMore(opened, "&prompt=none")},
        {"a parameter given twice", test::withMore(opened, "&state=t")},
        {"the proof of another secret",
         test::openedByTheRun(gitHubPage(challenge), "another-secret-of-a-run")},
        {"the secret itself",
         test::withMore(withoutProof, "&run_proof=" + QString::fromLatin1(test::kFloorSecret))},
    };
    for (const auto& c : cases) {
        for (const QString& trader : {QString(), QStringLiteral("&trader=alice")}) {
            const FetchReply refused = test::fetch(http, test::withMore(c.address, trader));
            EXPECT_EQ(refused.status, 403) << c.what;
            EXPECT_TRUE(refused.location.isEmpty() && refused.refresh.isEmpty()) << c.what;
            EXPECT_TRUE(refused.body.contains("signs in only for PloverMint of this run"))
                << c.what;
        }
    }
    // Google's and Apple's pages the same way. Google's takes any loopback redirect: the
    // program's one, which the proof covers, and not a listener of whoever read the address.
    QUrl google = test::openedByTheRun(googlePage(challenge));
    QUrl elsewhere = google;
    elsewhere.setQuery(
        google.query(QUrl::FullyEncoded).replace("127.0.0.1%3A9%2F", "127.0.0.1%3A6666%2F"));
    ASSERT_NE(elsewhere, google);
    EXPECT_EQ(answer(elsewhere, "alice").status, 403);
    for (const QUrl& address : {googlePage(challenge), applePage(challenge)}) {
        EXPECT_EQ(answer(address, "alice").status, 403) << address.path().toStdString();
        const FetchReply vouched = answer(test::openedByTheRun(address), "alice");
        EXPECT_TRUE(vouched.status == 302 || vouched.body.contains("name=\"id_token\""))
            << address.path().toStdString();
    }

    // A floor started with neither the run's secret nor --approve-as approves no one.
    floor::FloorOptions options = runOptions();
    options.runSecret.clear();
    floor::FloorServer bareServer(options);
    QUrl url = opened;
    url.setPort(bareServer.port());
    const FetchReply closed = answer(url, "alice");
    EXPECT_EQ(closed.status, 403);
    EXPECT_TRUE(closed.body.contains("approves no sign-in"));
}

TEST_F(RunSignIn, AnAnsweredAddressIsRefusedLongAfterItsCodeIsGone) {
    const QString challenge = floor::IdentityProviders::challengeOf(QString(43, u'h'));
    const QUrl addresses[] = {test::openedByTheRun(gitHubPage(challenge)),
                              test::openedByTheRun(googlePage(challenge)),
                              test::openedByTheRun(applePage(challenge))};
    for (const QUrl& address : addresses) {
        const FetchReply first = answer(address, "ann");
        EXPECT_TRUE(first.status == 200 || first.status == 302) << address.path().toStdString();
    }
    // Past the ten minutes of every code, and a day later: the address stays answered. The day
    // goes by on the wall clock, which the codes' lifetimes follow: stepping the floor's market
    // through it would take its 345,600 steps of a quarter second.
    const auto later = [&](const std::function<void()>& wait, const char* when) {
        wait();
        for (const QUrl& address : addresses) {
            const FetchReply replayed = answer(address, "mallory");
            EXPECT_EQ(replayed.status, 403) << address.path().toStdString() << " " << when;
            EXPECT_TRUE(replayed.body.contains("answered already")) << when;
        }
    };
    later([&] { runServer.steppedClock()->advance(std::chrono::minutes(11)); }, "11 minutes");
    later([&] { runServer.steppedClock()->shiftWallClock(std::chrono::hours(24)); }, "a day");
}

TEST_F(RunSignIn, WhoeverAnswersTheSeenAppleAddressFirstGetsNoSessionAndTheTraderSignsIn) {
    // The program's address: its state and the challenge of a verifier only it holds.
    const QString verifier = QString(43, u'p');
    const QUrl seen =
        test::openedByTheRun(applePage(floor::IdentityProviders::challengeOf(verifier), "mac.p"));
    // Another user had it (were it not kept from them) and answered it first: the form that
    // posts itself hands over a code and an id token, which sign in no one without the verifier.
    const FetchReply taken = answer(seen, "mallory");
    ASSERT_EQ(taken.status, 200);
    ASSERT_FALSE(posted(taken, "code").isEmpty());
    ASSERT_FALSE(posted(taken, "id_token").isEmpty());
    for (const std::optional<QString>& guess :
         {std::optional<QString>(), std::optional<QString>(QString()),
          std::optional<QString>(QString(43, u'q'))}) {
        EXPECT_ANY_THROW(appleLogin(taken, guess));
    }
    EXPECT_EQ(runServer.state().auth.traders().size(), 0u) << "nobody signed in";
    // The trader's own answer of that address finds it answered; the trader starts again, and
    // the program's next address signs the trader in with its verifier.
    EXPECT_EQ(answer(seen, "ann").status, 403);
    const QString next = QString(43, u'r');
    const FetchReply own = answer(
        test::openedByTheRun(applePage(floor::IdentityProviders::challengeOf(next), "mac.r")),
        "ann");
    ASSERT_EQ(own.status, 200);
    const AuthSuccess success = appleLogin(own, next);
    EXPECT_EQ(success.authStrategy, QStringLiteral("apple"));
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

    // Once the refresh's grace is over, a rotated refresh token coming back means it leaked: it
    // is refused and ends the session.
    server.steppedClock()->advance(std::chrono::seconds(301));
    EXPECT_THROW(refresh(*first.refreshToken), RefreshTokenInvalidSecretException);
    EXPECT_THROW(refresh(*manager.current()->refreshToken), RefreshTokenNotFoundException);
}

// Two refreshes whose answers never reached the client (its calls timed out while the floor
// rotated the token): within the grace the token the client holds is taken again, and so is each
// token issued for it meanwhile (a late answer that arrived after all). Once the client's next
// refresh shows which one it kept, every other one means a leak.
TEST_F(SignIn, RefreshesWhoseAnswersWereLostAreTakenAgainWithinTheirGrace) {
    struct Case {
        const char* what;
        int back;     // the token that comes back: 0 the client's own, 1 and 2 the lost answers'
        int refused;  // one of the others, after the client's next refresh
    };
    const Case cases[] = {
        {"the client's own token", 0, 1}, {"the client's own token", 0, 2},
        {"the first lost answer", 1, 0},  {"the first lost answer", 1, 2},
        {"the second lost answer", 2, 1},
    };
    for (const Case& c : cases) {
        const AuthSuccess held = signIn();
        std::vector<QString> tokens = {*held.refreshToken};
        tokens.push_back(*refresh(tokens[0]).refreshToken);
        server.steppedClock()->advance(std::chrono::seconds(20));
        tokens.push_back(*refresh(tokens[0]).refreshToken);
        server.steppedClock()->advance(std::chrono::minutes(4));

        const AuthSuccess renewed = refresh(tokens[c.back]);
        EXPECT_EQ(renewed.authUserId, held.authUserId) << c.what;
        EXPECT_EQ(server.state().auth.check(renewed.token), floor::TokenCheck::valid) << c.what;
        const AuthSuccess next = refresh(*renewed.refreshToken);
        EXPECT_THROW(refresh(tokens[c.refused]), RefreshTokenInvalidSecretException) << c.what;
        EXPECT_THROW(refresh(*next.refreshToken), RefreshTokenNotFoundException) << c.what;
    }
}

TEST_F(SignIn, WithinTheGraceATokenOlderThanTheLastRefreshedOneIsStillRefused) {
    const AuthSuccess first = signIn();
    const AuthSuccess second = refresh(*first.refreshToken);
    const AuthSuccess third = refresh(*second.refreshToken);
    EXPECT_THROW(refresh(*first.refreshToken), RefreshTokenInvalidSecretException);
    EXPECT_THROW(refresh(*third.refreshToken), RefreshTokenNotFoundException);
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

TEST_F(SignIn, AppleWebFlowCarriesTheFormPostToTheAppAsQueryParametersAndWantsItsVerifier) {
    const QString verifier = QString(43, u'a');
    QUrl url = server.url().resolved(QUrl("auth/authorize"));
    const QString query = "client_id=app.plovermint.local&redirect_uri=" +
                          QUrl::toPercentEncoding(server.url().toString() + "auth/apple/callback") +
                          "&response_type=code%20id_token&state=mac.abc&scope=email"
                          "&response_mode=form_post";
    url.setQuery(query);
    const FetchReply withoutPkce = test::fetch(http, url);
    EXPECT_EQ(withoutPkce.status, 400);
    EXPECT_TRUE(withoutPkce.body.contains("PKCE"));
    url.setQuery(query + "&code_challenge_method=plain&code_challenge=" + verifier);
    EXPECT_EQ(test::fetch(http, url).status, 400) << "S256 only";

    url.setQuery(query + "&code_challenge_method=S256&code_challenge=" +
                 floor::IdentityProviders::challengeOf(verifier));
    // What Apple's page posts: its hidden fields, as a browser submits them.
    const auto answered = [&] {
        const FetchReply page = test::fetch(http, url);
        EXPECT_EQ(page.status, 200);
        return test::fetch(http, server.url().resolved(QUrl("auth/apple/callback")),
                           test::formFields(page), true);
    };
    const FetchReply callback = answered();
    ASSERT_EQ(callback.status, 200);
    EXPECT_TRUE(callback.body.contains("You are signed in to PloverMint with Apple."));
    EXPECT_TRUE(callback.refresh.startsWith("plovermint://auth?"));
    EXPECT_EQ(queryValue(callback.refresh, "state"), QStringLiteral("mac.abc"));
    const auto login = [&](const FetchReply& answer, std::optional<QString> codeVerifier) {
        return runTask(client.appleIdp.login(
            AppleIdpLoginRequest{.identityToken = queryValue(answer.refresh, "id_token"),
                                 .authorizationCode = queryValue(answer.refresh, "code"),
                                 .isNativeApplePlatformSignIn = false,
                                 .codeVerifier = std::move(codeVerifier)}));
    };
    EXPECT_EQ(login(callback, verifier).authStrategy, QStringLiteral("apple"));
    EXPECT_ANY_THROW(login(answered(), std::nullopt)) << "no verifier";
    EXPECT_ANY_THROW(login(answered(), QString(43, u'b'))) << "another verifier";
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
