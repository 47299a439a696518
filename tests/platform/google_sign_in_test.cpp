/*
 * Runs LoopbackGoogleSignIn from end to end against an HTTP server on loopback that plays both the
 * authorization page and the token endpoint. The sign-in opens an address through its launcher:
 * HeadlessUrlLauncher follows the redirects itself, so a whole flow fits in one runTask, while
 * with FakeUrlLauncher the test reads the opened address and sends the answers by hand. FakeGoogle
 * records the last query and the last form it was sent, which lets a test compare the two steps of
 * one flow. Tests change its `answer` and `tokens` between sign-ins to choose the next outcome.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrlQuery>

#include <sys/resource.h>

#include <algorithm>
#include <optional>

#include "core/clock.h"
#include "platform/google_sign_in.h"
#include "platform/headless_web_auth.h"
#include "platform/loopback_receiver.h"
#include "support/http_test_server.h"
#include "support/loopback_crowd.h"
#include "support/raw_http.h"
#include "support/run_task.h"

using namespace pm::platform;
using pm::test::HttpReply;
using pm::test::HttpRequest;
using pm::test::HttpTestServer;
using pm::test::runTask;

namespace {

// Only the middle part is built here, from the claims as compact JSON in unpadded base64url. The
// parts around it are constants, so the same subject gives the same text and a test can compare an
// account's token with a fresh call.
QString fakeIdToken(const QString& subject = QStringLiteral("1234")) {
    const QByteArray claims =
        QJsonDocument(QJsonObject{{"sub", subject}, {"email", "ada@example.com"}, {"name", "Ada"}})
            .toJson(QJsonDocument::Compact);
    return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") + base64UrlNoPadding(claims) +
           QStringLiteral(".c2ln");
}

// Google's two endpoints on loopback. The authorization page sends the browser straight back
// to the redirect address, with what `answer` makes of the request's query.
struct FakeGoogle {
    HttpTestServer server;
    // Both records are overwritten by each request, so a test that signs in twice must read the
    // first flow's values before it starts the second.
    QUrlQuery lastAuthorize;
    QUrlQuery lastTokenForm;
    // The code travels percent-encoded: "4%2Fcode" is "4/code" once decoded. The state is echoed
    // because the receiver completes only on an answer that carries it.
    std::function<QString(const QUrlQuery&)> answer = [](const QUrlQuery& query) {
        return QStringLiteral("code=4%2Fcode&state=") + query.queryItemValue("state");
    };
    // Turned into JSON anew for each token request, so a scope or ID token changed by a test takes
    // effect at the next exchange. The default scope names the full addresses, not their short
    // aliases.
    QJsonObject tokens{
        {"access_token", "ya29.token"},
        {"id_token", fakeIdToken()},
        {"scope", "openid " + GoogleSignIn::kEmailScope + " " + GoogleSignIn::kProfileScope}};

    // The handlers capture `this` and read the members at request time, so the object has to stay
    // where it was built while the server runs.
    FakeGoogle() {
        server.route("/authorize", [this](const HttpRequest& request) {
            lastAuthorize = QUrlQuery(QUrl::fromEncoded(request.path).query());
            HttpReply reply = HttpReply::withStatus(302, "Found");
            // The redirect address is expected to end with its port, since "/?" and the answer are
            // appended to it as they are.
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

// Runs the task to its end and turns the outcome into one string to compare. A success gives "no
// failure", so an unexpected one shows up as a mismatch; an exception that is no PlatformError
// passes through and fails the test.
template <typename T>
QString failureCode(QCoro::Task<T> task) {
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
    // Fully decoded, because the default form of queryItemValue may leave some characters
    // percent-encoded and the comparison is with plain text.
    EXPECT_EQ(sent.queryItemValue("scope", QUrl::FullyDecoded),
              "openid " + GoogleSignIn::kEmailScope + " " + GoogleSignIn::kProfileScope);
    EXPECT_EQ(sent.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
    // 22 characters is the length of 16 bytes in unpadded base64url: 128 bits at 6 bits a
    // character, rounded up.
    EXPECT_EQ(sent.queryItemValue("state").size(), 22);
    EXPECT_FALSE(sent.hasQueryItem("prompt"));

    const QUrlQuery& form = google.lastTokenForm;
    const QString verifier = form.queryItemValue("code_verifier");
    // 43 characters is the length of 32 bytes in unpadded base64url (256 bits at 6 a character,
    // rounded up), and also the shortest verifier PKCE allows.
    EXPECT_EQ(verifier.size(), 43);
    // The challenge went out with the first request and the verifier only with the second; hashing
    // the verifier again shows that both belong to one flow.
    EXPECT_EQ(pkceChallengeOf(verifier), sent.queryItemValue("code_challenge"));
    // The code has to be decoded once from the redirect and encoded once into the form. Encoding
    // it twice would leave "4%2Fcode" here.
    EXPECT_EQ(form.queryItemValue("code", QUrl::FullyDecoded), QStringLiteral("4/code"));
    EXPECT_EQ(form.queryItemValue("grant_type"), QStringLiteral("authorization_code"));
    // OAuth wants the token request to repeat the redirect address of the authorization request,
    // port included.
    EXPECT_EQ(form.queryItemValue("redirect_uri"), sent.queryItemValue("redirect_uri"));

    const auto authorization = runTask(signIn.authorizationForScopes(
        {GoogleSignIn::kEmailScope, GoogleSignIn::kProfileScope}, false));
    ASSERT_TRUE(authorization.has_value());
    EXPECT_EQ(authorization->accessToken, QStringLiteral("ya29.token"));
    // With `false` nothing is asked of the user: a scope outside the grant gives an empty result,
    // not an error.
    EXPECT_FALSE(runTask(signIn.authorizationForScopes({"https://example.com/more"}, false)));

    runTask(signIn.signOut());
    // Signing out drops the grant too, so even a scope that was covered a moment ago gives
    // nothing.
    EXPECT_FALSE(runTask(signIn.authorizationForScopes({GoogleSignIn::kEmailScope}, false)));
    runTask(signIn.authenticate());
    // The first sign-in sent no prompt; the one after a sign-out asks for the account chooser, so
    // that another account can be picked.
    EXPECT_EQ(google.lastAuthorize.queryItemValue("prompt"), QStringLiteral("select_account"));
}

// Google names the user-info scopes by their short aliases too: a grant of those covers a
// request of their addresses, so the sign-in asks for no second consent. More access, where
// the trader granted less, is asked for the account signed in, and refused for another.
TEST(GoogleSignIn, AliasesCoverTheirScopesAndMoreAccessIsForTheAccountSignedIn) {
    const QStringList both{GoogleSignIn::kEmailScope, GoogleSignIn::kProfileScope};
    FakeGoogle google;
    google.tokens["scope"] = "openid email profile";
    HeadlessUrlLauncher browser;
    LoopbackGoogleSignIn signIn(browser);
    runTask(signIn.initialize(google.options()));
    runTask(signIn.authenticate());
    EXPECT_TRUE(runTask(signIn.authorizationForScopes(both, false)).has_value());

    google.tokens["scope"] = "openid email";  // the profile unticked on the consent page
    // The new sign-in's grant replaces the earlier one. Were the two merged, the profile scope
    // would still count as granted below.
    runTask(signIn.authenticate());
    EXPECT_FALSE(runTask(signIn.authorizationForScopes(both, false)).has_value());
    google.tokens["scope"] = "openid email profile";
    // With `true` the missing scope may be asked for, which makes another trip through the
    // authorization page; the grant it brings covers both scopes.
    EXPECT_TRUE(runTask(signIn.authorizationForScopes(both, true)).has_value());
    EXPECT_EQ(google.lastAuthorize.queryItemValue("login_hint", QUrl::FullyDecoded),
              QStringLiteral("ada@example.com"));
    // The hint already names the account, so no account chooser is requested along with it.
    EXPECT_FALSE(google.lastAuthorize.hasQueryItem("prompt"));

    // Narrows the grant again first. With the full grant of the step above, the request below
    // would be covered already and no new exchange would show the other account.
    google.tokens["scope"] = "openid email";
    runTask(signIn.authenticate());
    google.tokens["scope"] = "openid email profile";
    // The account signed in has the subject 1234, so the next exchange answers for somebody else.
    google.tokens["id_token"] = fakeIdToken(QStringLiteral("5678"));
    EXPECT_EQ(failureCode(signIn.authorizationForScopes(both, true)),
              QStringLiteral("sign_in_failed"))
        << "access for another account goes with no ID token of the one signed in";
}

TEST(GoogleSignIn, ARefusalAFailedExchangeAndMissingTokens) {
    FakeGoogle google;
    HeadlessUrlLauncher browser;
    LoopbackGoogleSignIn signIn(browser);
    // Must come before initialize: it checks that a sign-in without options fails with a code of
    // its own.
    EXPECT_EQ(failureCode(signIn.authenticate()), QStringLiteral("not_initialized"));
    runTask(signIn.initialize(google.options()));

    // The refusal carries the state as well; without it the receiver would not take it for the
    // answer to this sign-in.
    google.answer = [](const QUrlQuery& query) {
        return "error=access_denied&state=" + query.queryItemValue("state");
    };
    EXPECT_EQ(failureCode(signIn.authenticate()), GoogleSignIn::kDenied)
        << "a refusal on Google's page is no cancel in the program";

    // Another error: what Google said of it, as Google wrote it (a form's "+" for a space).
    google.answer = [](const QUrlQuery& query) {
        // Decoded as a form: each "+" is a space, %22 a quotation mark and %2B a real plus, which
        // gives: Scope "x" is not allowed+. The order matters, because turning "+" into spaces
        // after the percent-decoding would lose the final plus.
        return "error=invalid_scope&error_description=Scope+%22x%22+is+not+allowed%2B&state=" +
               query.queryItemValue("state");
    };
    try {
        runTask(signIn.authenticate());
        // ADD_FAILURE lets the test go on, so the later cases still run if this one fails.
        ADD_FAILURE() << "signed in";
    } catch (const GoogleRefusal& refusal) {
        EXPECT_EQ(refusal.code(), GoogleSignIn::kRefused);
        EXPECT_EQ(refusal.reason(), QStringLiteral("Scope \"x\" is not allowed+"));
    }
    google.answer = [](const QUrlQuery& query) {
        return "error=server_error&state=" + query.queryItemValue("state");
    };
    try {
        runTask(signIn.authenticate());
        ADD_FAILURE() << "signed in";
    } catch (const GoogleRefusal& refusal) {
        EXPECT_EQ(refusal.reason(), QStringLiteral("server_error")) << "no description: the error";
    }

    // Puts back the default answer, taken from a temporary FakeGoogle. That lambda captures
    // nothing, so it does not depend on the temporary once copied.
    google.answer = FakeGoogle().answer;
    // A reply without an ID token is still a sign-in; the account just has none.
    google.tokens.remove("id_token");
    const GoogleAccount account = runTask(signIn.authenticate());
    EXPECT_FALSE(account.idToken.has_value());

    // Replaces only the token route. The authorization step still succeeds, so the failure can
    // come from the exchange alone.
    google.server.route("/token",
                        HttpReply::withStatus(500, "Internal Server Error", "{\"error\":\"x\"}"));
    EXPECT_EQ(failureCode(signIn.authenticate()), QStringLiteral("token_exchange"));
}

// Any local process can reach the receiver's port: it completes only on the answer of its own
// sign-in, one that carries its state with a code Google gave for it, and refuses the others
// while it goes on waiting for the browser.
TEST(GoogleSignIn, TheReceiverRefusesEveryOtherAnswerAndWaitsForItsOwn) {
    FakeGoogle google;
    // Stricter than the default route: a code other than "4/code" is refused, as Google would
    // refuse one it never issued. This lets the forged code below fail at the exchange even though
    // its state is right.
    google.server.route("/token", [&](const HttpRequest& request) {
        google.lastTokenForm = QUrlQuery(QString::fromUtf8(request.body));
        if (google.lastTokenForm.queryItemValue("code", QUrl::FullyDecoded) != "4/code") {
            return HttpReply::withStatus(400, "Bad Request", "{\"error\":\"invalid_grant\"}");
        }
        return HttpReply::ok(QJsonDocument(google.tokens).toJson());
    });
    FakeUrlLauncher browser;  // the test answers for it
    LoopbackGoogleSignIn signIn(browser);
    runTask(signIn.initialize(google.options()));
    std::optional<GoogleAccount> account;
    // The coroutine reaches its captures through the lambda object, so `run` is a named variable
    // that outlives the task; calling a temporary lambda would leave them dangling.
    auto run = [&]() -> QCoro::Task<void> { account = co_await signIn.authenticate(); };
    auto waiting = run();
    // A QCoro task runs at once up to its first real wait, so the address is already opened here
    // without the event loop. The assertion also guards front() on an empty list.
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrlQuery sent(browser.opened.front());
    const QUrl receiver(sent.queryItemValue("redirect_uri", QUrl::FullyDecoded));
    const QString state = sent.queryItemValue("state");
    const auto answer = [&](const QByteArray& query) {
        return pm::test::rawExchange(static_cast<quint16>(receiver.port()),
                                     pm::test::requestHead("GET /?" + query + " HTTP/1.1",
                                                           static_cast<quint16>(receiver.port())));
    };
    // Four of the five fail on the missing or wrong state alone. The one with the code "mallory"
    // carries the true state, so it gets as far as the token endpoint and is refused there.
    const struct {
        const char* what;
        QByteArray query;
        int status;
    } forged[] = {
        {"another sign-in's state", "code=4%2Fcode&state=forged", 400},
        {"no state", "code=4%2Fcode", 400},
        {"a refusal without the state", "error=access_denied", 400},
        {"a code Google gave for no one of this sign-in", "code=mallory&state=" + state.toUtf8(),
         400},
        {"an empty answer", "", 400},
    };
    for (const auto& f : forged) {
        const pm::test::RawAnswer refused = answer(f.query);
        EXPECT_EQ(refused.status, f.status) << f.what;
        EXPECT_TRUE(refused.body().contains("no answer to the sign-in")) << f.what;
        // A forged answer must not end the sign-in either way: the account stays empty and the
        // receiver goes on listening for the next request.
        EXPECT_FALSE(account.has_value()) << f.what;
    }
    // Counted before the genuine answer is sent, which makes an exchange of its own.
    EXPECT_EQ(google.server.requestsTo("/token").size(), 1) << "only the code with the state";

    const pm::test::RawAnswer own = answer("code=4%2Fcode&state=" + state.toUtf8());
    EXPECT_EQ(own.status, 200);
    EXPECT_TRUE(own.body().contains("Signed in with Google."));
    // The waiting coroutine resumes through the event loop, so the account may be set only after
    // the HTTP answer has been read.
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return account.has_value(); }));
    EXPECT_EQ(account->id, QStringLiteral("1234"));
}

// The open-files limit of this process lowered for a test (a common desktop's 1,024), and put
// back after it.
class OpenFilesLimit {
  public:
    explicit OpenFilesLimit(rlim_t files) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        // Only the soft limit changes. It is capped at the hard limit because setrlimit refuses a
        // soft limit above it, and the hard limit is kept because an unprivileged process could
        // not raise it again.
        lowered.rlim_cur = std::min(files, saved_.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    // A destructor, so that the limit comes back also when a failed ASSERT leaves the test early.
    ~OpenFilesLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    OpenFilesLimit(const OpenFilesLimit&) = delete;
    OpenFilesLimit& operator=(const OpenFilesLimit&) = delete;

  private:
    rlimit saved_{};
};

// Counts the entries Linux lists for this process, the one opened for the listing included.
// QDir::System is needed because QDir::Files alone leaves out sockets, which are what the test is
// looking for.
int openDescriptors() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Another user who opens requests to the receiver's port and never ends them, 1,100 at once and
// each opened again as it is closed, holds none of the program's descriptors for long: the
// receiver keeps a few of them and none past a few seconds, and the trader's redirect among them
// is answered.
TEST(GoogleSignIn, UnfinishedRequestsOfAnotherUserNeitherHoldTheProgramsFilesNorStallTheRedirect) {
    FakeGoogle google;
    FakeUrlLauncher browser;  // the test answers for it
    LoopbackGoogleSignIn signIn(browser);
    runTask(signIn.initialize(google.options()));
    std::optional<GoogleAccount> account;
    auto run = [&]() -> QCoro::Task<void> { account = co_await signIn.authenticate(); };
    auto waiting = run();
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrlQuery sent(browser.opened.front());
    const auto port =
        static_cast<quint16>(QUrl(sent.queryItemValue("redirect_uri", QUrl::FullyDecoded)).port());

    // One that never ends its head is closed after a few seconds.
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, port);
    // The request line is never finished, so the receiver's time limit on the head is what has to
    // close this connection; five seconds of slack are allowed on top of it.
    slow.write("GET /?state=");
    EXPECT_TRUE(pm::test::processEventsUntil(
        [&] { return slow.state() == QAbstractSocket::UnconnectedState; },
        LoopbackReceiver::kHeadTimeout + std::chrono::seconds(5)));

    // Declared before the crowd, so that it is destroyed after it and the limit is restored only
    // once the crowd is gone.
    const OpenFilesLimit desktop(1024);
    const pm::test::LoopbackCrowd crowd(QStringLiteral(PLOVERMINT_CROWD_PROGRAM),
                                        {"heads", QString::number(port), "1100"});
    // More than 2,200 reopened connections means that, on average, each of the 1,100 was closed
    // and opened again over twice. The wait also ends if the crowd program stops, which the next
    // assertion tells apart.
    ASSERT_TRUE(pm::test::processEventsUntil(
        [&] { return crowd.reopened() > 2 * 1100 || !crowd.running(); }, std::chrono::seconds(30)))
        << crowd.reopened() << " reopened";
    ASSERT_TRUE(crowd.running());
    // Far below both the 1,100 requests and the limit of 1,024 files, with room for what the test
    // process itself keeps open.
    EXPECT_LT(openDescriptors(), 200) << "the receiver holds few of the crowd's requests";
    // Sent while the crowd is still running, so the redirect has to compete with its requests for
    // the receiver.
    const pm::test::RawAnswer own = pm::test::rawExchange(
        port, pm::test::requestHead("GET /?code=4%2Fcode&state=" +
                                        sent.queryItemValue("state").toUtf8() + " HTTP/1.1",
                                    port));
    EXPECT_EQ(own.status, 200) << own.elapsedMs << " ms";
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return account.has_value(); }));
    EXPECT_EQ(account->id, QStringLiteral("1234"));
}

TEST(GoogleSignIn, ATimeOutOrCancelEndsWithCanceledAndInsecureEndpointsAreRefused) {
    // The sign-in takes its time from this clock, so its full time limit passes without real
    // waiting.
    pm::core::FakeClock clock;
    FakeUrlLauncher browser;  // nobody ever comes back
    LoopbackGoogleSignIn signIn(browser, pm::core::RandomSource::secure(), clock);
    // These addresses are never contacted: the launcher only records what it is asked to open, and
    // with no answer no token exchange begins.
    GoogleSignInOptions options{
        .clientId = "id",
        .authorizeUrl = QUrl("https://accounts.google.com/o/oauth2/v2/auth"),
        .tokenUrl = QUrl("https://oauth2.googleapis.com/token")};
    runTask(signIn.initialize(options));

    QString code;
    auto run = [&]() -> QCoro::Task<void> {
        // Caught inside the coroutine, so that `code` shows how the sign-in ended although nobody
        // awaits the task.
        try {
            co_await signIn.authenticate();
        } catch (const PlatformError& error) {
            code = error.code();
        }
    };
    auto waiting = run();
    clock.advance(LoopbackGoogleSignIn::kTimeout);
    // Lets the coroutine, woken by the clock, run on to its catch block before the code is read.
    pm::test::drainEvents();
    EXPECT_EQ(code, QStringLiteral("canceled"));
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0].host(), QStringLiteral("accounts.google.com"));

    // Cleared so that the "canceled" checked next cannot be left over from the time-out. The same
    // object must also be able to start a new sign-in after one has ended.
    code.clear();
    auto again = run();
    signIn.cancel();
    pm::test::drainEvents();
    EXPECT_EQ(code, QStringLiteral("canceled"));

    // Plain HTTP to a remote host is refused as early as initialize, while FakeGoogle's loopback
    // endpoints pass the same call.
    options.tokenUrl = QUrl("http://oauth2.example.com/token");
    EXPECT_THROW(runTask(signIn.initialize(options)), PlatformError);
}
