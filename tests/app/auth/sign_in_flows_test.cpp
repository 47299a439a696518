// The sign-in flows over a scripted sheet and Google component: the authorize addresses, every
// answer rule, cancelling, the failure texts.
#include <QUrlQuery>

#include "api/client_exceptions.h"
#include "app/auth/sign_in_flows.h"
#include "app/i18n/locale_settings.h"
#include "auth_fixture.h"
#include "core/errors.h"
#include "platform/url_launcher.h"
#include "support/scripted_opener.h"
#include "support/terminal_lines.h"

using namespace pm;
using namespace pm::app::auth;
using pm::test::runTask;

namespace {

// Keys come back in the order they stand in the address, repeats included, so comparing the result
// with a whole list checks the order and also that no parameter is missing or extra.
QStringList keysOf(const QUrl& url) {
    QStringList keys;
    for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        keys.append(item.first);
    }
    return keys;
}

// Gives the first value where a key is repeated and an empty string where it is absent. QUrlQuery
// leaves a plus sign as a plus, so an expected value with spaces holds only if the address wrote
// them as %20.
QString valueOf(const QUrl& url, const QString& key) {
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

// Runs the flows with the sign-in category's debug notes switched on and works out beforehand the
// random values they will draw. The tests can so script an answer that carries the right state
// before the sign-in has started.
class Flows : public test::AuthTest {
  protected:
    // The flows' notes reach a capture only where their category is on.
    Flows() { QLoggingCategory::setFilterRules(QStringLiteral("plovermint.signin.debug=true")); }
    // Filter rules belong to the whole process, so they are emptied here or the debug notes would
    // stay on for tests that run later in the same program.
    ~Flows() override { QLoggingCategory::setFilterRules(QString()); }

    // The state and verifier the wiring's fixed source gives, in the order the flows draw them.
    std::pair<QString, QString> expectedGitHubTokens() {
        // Starts a second source from the same two words and repeats the flow's draws: 16 bytes
        // for the state, then 32 for the verifier. The order matters, because a draw moves the
        // source on and the verifier depends on the state having been taken first.
        auto same = core::RandomSource::fixed({0x03020100u, 0x07060504u});
        const QString state = randomToken(*same, 16);
        return {state, randomToken(*same, 32)};
    }
    // The Apple state is the same 16-byte token behind the prefix "mac.", so it has 4 + 22 = 26
    // characters.
    QString expectedAppleState() {
        auto same = core::RandomSource::fixed({0x03020100u, 0x07060504u});
        return QStringLiteral("mac.") + randomToken(*same, 16);
    }

    // What the GitHub sign-in failed with; none where it ended without a failure.
    std::exception_ptr gitHubSignInFailure() {
        // Null means that nothing was thrown, which covers both a completed sign-in and one that
        // ended in false. The exception is kept as a pointer because gitHubFailure() takes it in
        // that form.
        try {
            runTask(wiring->flows().signInWithGitHub());
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
};

TEST(Pkce, ChallengeOfTheRfcVerifier) {
    // The known pair pins the method: SHA-256 over the verifier's text, written as base64url
    // without padding. Comparing against our own hash would not notice a wrong alphabet or
    // leftover padding.
    EXPECT_EQ(challengeOf(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    // A seeded source gives the same fifty verifiers on each run, so a failure here can be
    // repeated.
    auto random = core::RandomSource::seeded(7);
    for (int i = 0; i < 50; ++i) {
        const QString verifier = randomToken(*random, 32);
        // 32 bytes are 256 bits, and at 6 bits a character that takes 43 characters without
        // padding. The challenge has the same length because a SHA-256 digest is 32 bytes as well.
        EXPECT_EQ(verifier.size(), 43);
        EXPECT_EQ(challengeOf(verifier).size(), 43);
        EXPECT_FALSE(verifier.contains(u'='));
    }
    // 16 bytes are 128 bits, which need 22 characters at 6 bits each.
    EXPECT_EQ(randomToken(*random, 16).size(), 22);
}

TEST_F(Flows, GitHubAuthorizeAddressCarriesThePkceChallengeAndStateInOrder) {
    wire();
    // This answer carries no state, so it counts as somebody else's and the sign-in ends in false
    // without throwing, despite the error in it. That is enough here, as the address has been
    // handed to the sheet by then.
    fakeSheet().answer = QStringLiteral("plovermint://auth?error=access_denied");
    EXPECT_FALSE(runTask(wiring->flows().signInWithGitHub()));
    // Stops the test when no request was recorded, since front() on an empty list is undefined.
    ASSERT_EQ(fakeSheet().requests.size(), 1);
    const auto [url, scheme] = fakeSheet().requests.front();
    EXPECT_EQ(scheme, QStringLiteral("plovermint"));
    EXPECT_EQ(url.path(), QStringLiteral("/login/oauth/authorize"));
    // The list holds the challenge but no verifier: the verifier must stay out of the authorize
    // address, or whoever reads the address could redeem the code.
    EXPECT_EQ(keysOf(url),
              (QStringList{"client_id", "redirect_uri", "response_type", "prompt", "code_challenge",
                           "code_challenge_method", "state", "scope"}));
    const auto [state, verifier] = expectedGitHubTokens();
    EXPECT_EQ(valueOf(url, "client_id"), QStringLiteral("plovermint-local"));
    EXPECT_EQ(valueOf(url, "redirect_uri"), QStringLiteral("plovermint://auth"));
    EXPECT_EQ(valueOf(url, "response_type"), QStringLiteral("code"));
    EXPECT_EQ(valueOf(url, "prompt"), QStringLiteral("select_account"));
    // Ties the address to the second draw of the source. A flow that drew the verifier before the
    // state would fail both here and on the state below.
    EXPECT_EQ(valueOf(url, "code_challenge"), challengeOf(verifier));
    EXPECT_EQ(valueOf(url, "code_challenge").size(), 43);
    EXPECT_EQ(valueOf(url, "code_challenge_method"), QStringLiteral("S256"));
    EXPECT_EQ(valueOf(url, "state"), state);
    EXPECT_EQ(state.size(), 22);
    EXPECT_EQ(verifier.size(), 43);
    EXPECT_EQ(valueOf(url, "scope"), QStringLiteral("user user:email read:user"));
}

// An answer counts only with exactly one matching state and one non-empty code. Anything else
// without a matching error ends quietly in false, with a note in the log and no session.
TEST_F(Flows, GitHubAnswersWithoutAMatchingStateAndCodeEndInFalseAndSignNobodyIn) {
    const QString state = expectedGitHubTokens().first;
    const QString longError = QString(300, u'e');
    struct Case {
        QString answer;
        QString logged;
    };
    // The cases are a foreign state, an empty code, a missing code, a doubled state and a doubled
    // code. The text in brackets is the answer's error, empty where there was none, and it is cut
    // for the log: 300 letters go in and 200 are expected.
    const std::vector<Case> cases = {
        {"plovermint://auth?state=other&code=abc", "GitHub sign-in: no code in the answer ()"},
        {"plovermint://auth?state=" + state + "&code=", "GitHub sign-in: no code in the answer ()"},
        {"plovermint://auth?state=" + state, "GitHub sign-in: no code in the answer ()"},
        {"plovermint://auth?state=" + state + "&state=" + state + "&code=abc",
         "GitHub sign-in: no code in the answer ()"},
        {"plovermint://auth?state=" + state + "&code=a&code=b",
         "GitHub sign-in: no code in the answer ()"},
        // Another's answer says nothing on the screen, whatever it carries.
        {"plovermint://auth?state=other&error=" + longError,
         "GitHub sign-in: no code in the answer (" + QString(200, u'e') + ")"},
    };
    wire();
    for (const Case& c : cases) {
        // A sign-in draws from the source and moves it on, so each case starts with a fresh one
        // and a new wiring over it. Without this the second case would meet a different state than
        // the one computed above, and would pass for the wrong reason.
        random = core::RandomSource::fixed({0x03020100u, 0x07060504u});
        wiring.reset();
        wire();
        fakeSheet().answer = c.answer;
        // The capture begins after the wiring is built, so it holds the lines of this sign-in.
        test::LogCapture log;
        EXPECT_FALSE(runTask(wiring->flows().signInWithGitHub())) << c.answer.toStdString();
        EXPECT_TRUE(log.lines().contains(c.logged)) << log.lines().join("|").toStdString();
        // "abc" is the code in the first and fourth cases. A code is a credential until it is
        // redeemed, so even a rejected one must stay out of the log.
        for (const QString& line : log.lines()) {
            EXPECT_FALSE(line.contains(u"abc")) << "never logs the code";
        }
        EXPECT_FALSE(wiring->session().current().has_value());
    }
}

// The answer of this sign-in's state with an error: the trader's Cancel on GitHub's page, or
// GitHub's refusal, said in its sentence; the error itself is a note of the sign-in category.
TEST_F(Flows, GitHubAnswersWithAnErrorFailInTheProvidersSentence) {
    const QString state = expectedGitHubTokens().first;
    struct Case {
        QString query;
        QString shown;
    };
    // The error access_denied reads as a cancel whatever its description says, and other errors
    // show the description or, without one, the error code. In a description "+" becomes a space
    // and "%2B" a plus, so "a%2Bb%20c" is shown as "a+b c". A line break becomes a space, and a
    // description that already ends in a full stop gets no second one. 300 letters are cut to 199
    // and an ellipsis, 200 characters in all. An empty code beside the error changes nothing.
    const std::vector<Case> cases = {
        {"error=access_denied&error_description=The+user+has+denied+your+application+access.",
         "GitHub sign-in was cancelled."},
        {"error=access_denied", "GitHub sign-in was cancelled."},
        {"error=invalid_request&error_description=PKCE+is+required.",
         "GitHub did not sign you in: PKCE is required."},
        {"error=invalid_request&error_description=a%2Bb%20c", "GitHub did not sign you in: a+b c."},
        {"error=unsupported_response_type",
         "GitHub did not sign you in: unsupported_response_type."},
        {"error=x&error_description=" + QString(300, u'd'),
         "GitHub did not sign you in: " + QString(199, u'd') + QChar(0x2026) + "."},
        {"error=x&error_description=two%0Alines", "GitHub did not sign you in: two lines."},
        {"error=access_denied&code=", "GitHub sign-in was cancelled."},
    };
    for (const Case& c : cases) {
        random = core::RandomSource::fixed({0x03020100u, 0x07060504u});
        wiring.reset();
        wire();
        // The right state goes in front of the query. With another state the same error would end
        // in false and show nothing, as the test before this one checks.
        fakeSheet().answer = "plovermint://auth?state=" + state + "&" + c.query;
        test::LogCapture log;
        const std::exception_ptr failure = gitHubSignInFailure();
        // The later steps need a real exception, so a sign-in that merely returned false stops the
        // test here.
        ASSERT_TRUE(failure) << c.query.toStdString();
        const std::optional<SignInFailure> shown = gitHubFailure(failure);
        ASSERT_TRUE(shown.has_value()) << c.query.toStdString();
        EXPECT_EQ(shown->message, c.shown);
        EXPECT_TRUE(shown->whole) << "a sentence of its own";
        // filter() keeps the lines that contain this text, so the count proves that the note was
        // written exactly once, whatever stands inside its brackets.
        EXPECT_EQ(log.lines().filter("GitHub sign-in: no code in the answer (").size(), 1)
            << log.lines().join("|").toStdString();
        EXPECT_FALSE(wiring->session().current().has_value());
    }
}

TEST_F(Flows, AClosedGitHubSheetEndsInFalseWithItsLogLine) {
    wire();
    // CANCELED is the sheet's word for a window the trader closed. The flow turns it into false,
    // so there is no failure to show and just the log line remains.
    fakeSheet().errorCode = QStringLiteral("CANCELED");
    test::LogCapture log;
    EXPECT_FALSE(runTask(wiring->flows().signInWithGitHub()));
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().contains("GitHub sign-in: the sheet closed: CANCELED: scripted"))
        << log.lines().join("|").toStdString();
}

TEST_F(Flows, ABrowserThatDidNotOpenFailsTheGitHubSignInWithTheFailureText) {
    wire();
    // The log line has the same form as for a cancel, but this code must come out as an exception.
    // If it were treated as a cancel, the trader would press the button and see nothing happen.
    fakeSheet().errorCode = platform::WebAuthSession::kLaunchFailed;
    test::LogCapture log;
    const std::exception_ptr failure = gitHubSignInFailure();
    ASSERT_TRUE(failure) << "a browser that did not open is no cancel";
    EXPECT_EQ(gitHubFailure(failure)->message, QStringLiteral("Sign-in failed. Please try again."));
    EXPECT_TRUE(log.lines().contains("GitHub sign-in: the sheet closed: LAUNCH_FAILED: scripted"))
        << log.lines().join("|").toStdString();
    EXPECT_FALSE(wiring->session().current().has_value());
}

// The system's sheet and launcher, with an opener that ends as a browser refusing to run does.
TEST_F(Flows, AGitHubSignInWhoseBrowserExitsWithAnErrorEndsPromptly) {
    // The opener stands in for the browser command and ends at once with exit code 1.
    test::ScriptedOpener opener(QStringLiteral("exit 1"));
    // The launcher is put in place first because the web session is built on a reference to it,
    // and both are there before wire() so that the flows use them.
    platform->urlLauncher = std::make_unique<platform::DesktopUrlLauncher>(opener.path);
    platform->webAuth = std::make_unique<platform::BrowserWebAuthSession>(*platform->urlLauncher);
    wire();
    const auto started = std::chrono::steady_clock::now();
    const std::exception_ptr failure = gitHubSignInFailure();
    // No answer can arrive from a browser that did not run, so the sign-in has to notice the
    // opener's exit. Five seconds leaves room for starting a process but fails a sign-in that sits
    // waiting for an answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_TRUE(failure);
    const std::optional<SignInFailure> shown = gitHubFailure(failure);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->message, QStringLiteral("Sign-in failed. Please try again."));
    // Shows that the opener really ran and received the authorize address, so the failure comes
    // from its exit code and not from an earlier step.
    EXPECT_TRUE(opener.address().contains(QStringLiteral("/login/oauth/authorize?client_id=")))
        << opener.address().toStdString();
    // A session still waiting after the failure would mean that the attempt was not wound up.
    EXPECT_FALSE(platform->webAuth->waiting());
}

TEST_F(Flows, AppleAuthorizeAddressKeepsTheEndpointQueryThenTheFlowParametersInOrder) {
    // The endpoint gets a query of its own, set before the wiring is built. Its "lang" has to
    // survive and stay ahead of the flow's parameters when the path becomes /auth/authorize.
    settings.appleUrl = QUrl(server.url().toString() + "?lang=en");
    wire();
    // The cancel ends the sign-in in false once the address has been recorded, so no Apple answer
    // is needed.
    fakeSheet().errorCode = QStringLiteral("CANCELED");
    EXPECT_FALSE(runTask(wiring->appleWebSignIn().signIn()));
    ASSERT_EQ(fakeSheet().requests.size(), 1);
    const QUrl url = fakeSheet().requests.front().first;
    EXPECT_EQ(fakeSheet().requests.front().second, QStringLiteral("plovermint"));
    EXPECT_EQ(url.path(), QStringLiteral("/auth/authorize"));
    EXPECT_EQ(keysOf(url),
              (QStringList{"lang", "client_id", "redirect_uri", "response_type", "state", "scope",
                           "code_challenge", "code_challenge_method", "response_mode"}));
    EXPECT_EQ(valueOf(url, "client_id"), QStringLiteral("app.plovermint.local"));
    // Unlike GitHub's, this address is a page on the server. With form_post the answer arrives as
    // a posted form, which an app scheme cannot receive.
    EXPECT_EQ(valueOf(url, "redirect_uri"), server.url().toString() + "auth/apple/callback");
    EXPECT_EQ(valueOf(url, "response_type"), QStringLiteral("code id_token"));
    EXPECT_EQ(valueOf(url, "state"), expectedAppleState());
    EXPECT_EQ(valueOf(url, "state").size(), 4 + 22);
    EXPECT_EQ(valueOf(url, "scope"), QStringLiteral("email"));
    // A verifier of its own after the state, as the GitHub flow draws them.
    auto same = core::RandomSource::fixed({0x03020100u, 0x07060504u});
    (void)randomToken(*same, 16);
    // The 16-byte state has been drawn and dropped just before, so this draw is the flow's
    // verifier.
    EXPECT_EQ(valueOf(url, "code_challenge"), challengeOf(randomToken(*same, 32)));
    EXPECT_EQ(valueOf(url, "code_challenge_method"), QStringLiteral("S256"));
    EXPECT_EQ(valueOf(url, "response_mode"), QStringLiteral("form_post"));
}

// Apple's flow is stricter than GitHub's: an answer with a wrong state throws with a text to show,
// where GitHub's ends quietly in false.
TEST_F(Flows, AppleAnswersFollowTheirRulesInOrder) {
    const QString state = expectedAppleState();
    const auto& texts = app::i18n::t().signIn;
    struct Case {
        QString query;
        std::optional<bool> result;  // none: fails with `message`
        QString message;
    };
    // The order of the rules shows in answers that break several. A missing, foreign or doubled
    // state, or a doubled code or id token, is "not verified". Next comes the error, which wins
    // over the missing code. Then the code is required, and last the id token: a bare state lacks
    // both and is reported as having no code. A description's closing full stop is dropped from
    // the reason, so "Bad+client." and "Bad%20client" give the same sentence.
    const std::vector<Case> cases = {
        {"state=mac.other&code=c&id_token=t", std::nullopt, texts.notVerified()},
        {"code=c&id_token=t", std::nullopt, texts.notVerified()},
        {"state=" + state + "&state=" + state + "&code=c&id_token=t", std::nullopt,
         texts.notVerified()},
        {"state=" + state + "&code=c&code=d&id_token=t", std::nullopt, texts.notVerified()},
        {"state=" + state + "&code=c&id_token=t&id_token=u", std::nullopt, texts.notVerified()},
        // The trader's Cancel on Apple's page is said as the cancel it was.
        {"state=" + state + "&error=user_cancelled_authorize", std::nullopt,
         texts.cancelled({.provider = "Apple"})},
        {"state=" + state + "&error=invalid_request&error_description=Bad%20client", std::nullopt,
         texts.refused({.provider = "Apple", .reason = "Bad client"})},
        {"state=" + state + "&error=invalid_request&error_description=Bad+client.", std::nullopt,
         texts.refused({.provider = "Apple", .reason = "Bad client"})},
        {"state=" + state + "&error=invalid_request", std::nullopt,
         texts.refused({.provider = "Apple", .reason = "invalid_request"})},
        {"state=" + state, std::nullopt, texts.noCode({.provider = "Apple"})},
        {"state=" + state + "&code=", std::nullopt, texts.noCode({.provider = "Apple"})},
        {"state=" + state + "&code=c", std::nullopt, "Apple sent no id token"},
    };
    for (const Case& c : cases) {
        // As with GitHub, the source is started afresh so that this case's state equals the one
        // computed before the loop.
        random = core::RandomSource::fixed({0x03020100u, 0x07060504u});
        wiring.reset();
        wire();
        fakeSheet().answer = "plovermint://auth?" + c.query;
        // Both start empty and just one gets filled: a sign-in that returns leaves the message
        // empty, and one that throws leaves the result without a value. Comparing both therefore
        // tells a false from a failure.
        std::optional<bool> result;
        QString message;
        try {
            result = runTask(wiring->appleWebSignIn().signIn());
        } catch (const AppleWebSignInException& e) {
            message = e.message();
        } catch (const core::StateError& e) {
            // The missing id token comes as a StateError whose text is plain UTF-8, so it needs
            // its own conversion. An exception of another type is not caught and fails the test.
            message = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(result, c.result) << c.query.toStdString();
        EXPECT_EQ(message, c.message) << c.query.toStdString();
        EXPECT_FALSE(wiring->session().current().has_value());
    }
}

TEST_F(Flows, AppleCancelIsFalseAndOtherSheetErrorsPassOn) {
    wire();
    fakeSheet().errorCode = QStringLiteral("CANCELED");
    EXPECT_FALSE(runTask(wiring->appleWebSignIn().signIn()));
    // The second sign-in runs on the same wiring, so it also shows that a cancel does not block
    // the next attempt. The sheet's error reaches the caller as the PlatformError it was.
    fakeSheet().errorCode = QStringLiteral("NETWORK");
    EXPECT_THROW(runTask(wiring->appleWebSignIn().signIn()), platform::PlatformError);
}

TEST_F(Flows, AnEmptyClientIdFailsBeforeAnyRequest) {
    // The ids are emptied before wire(), so the flows are built without them.
    settings.gitHubClientId.clear();
    settings.appleClientId.clear();
    settings.googleClientId.clear();
    wire();
    const std::string notConfigured = app::i18n::t().signIn.notConfigured().toStdString();
    // The plus turns each lambda, which captures nothing, into a plain function pointer. Without
    // it the three would have three different types and could not share one braced list.
    for (auto* flow : {+[](app::auth::ClientWiring& w) { return w.flows().signInWithGitHub(); },
                       +[](app::auth::ClientWiring& w) { return w.appleWebSignIn().signIn(); },
                       +[](app::auth::ClientWiring& w) { return w.flows().signInWithGoogle(); }}) {
        try {
            runTask(flow(*wiring));
            // Records the failure without leaving the test, so the remaining flows are still
            // tried.
            ADD_FAILURE() << "signed in without a client id";
        } catch (const core::StateError& e) {
            // One side is a std::string, so this compares the characters and not two pointers.
            EXPECT_EQ(e.what(), notConfigured);
        }
    }
    // The check for the id has to come first: no page was opened and the Google component was not
    // even prepared.
    EXPECT_TRUE(fakeSheet().requests.isEmpty());
    EXPECT_EQ(fakeGoogle().initializations, 0);
}

TEST_F(Flows, GoogleCancelAndAMissingIdToken) {
    wire();
    // No account is how the fake component reports that the trader closed Google's page, and the
    // flow makes false of it.
    fakeGoogle().account.reset();
    EXPECT_FALSE(runTask(wiring->flows().signInWithGoogle())) << "the user closed the page";

    // The account and the access token are both present, so the empty id token is the one thing
    // that can cause the exception.
    fakeGoogle().account = platform::GoogleAccount{.id = "1", .email = "a@b.c", .idToken = {}};
    fakeGoogle().granted = platform::GoogleAuthorization{.accessToken = "at", .scopes = {}};
    EXPECT_THROW(runTask(wiring->flows().signInWithGoogle()),
                 api::GoogleIdTokenVerificationException);
    // Two sign-ins have run by now, but the component was prepared once, so the preparation is
    // kept between attempts.
    EXPECT_EQ(fakeGoogle().initializations, 1) << "one preparation per wiring";
}

TEST(SignInFailures, RowsAreTestedFromTheTop) {
    const QString request = QStringLiteral(
        "An error occurred while processing your request. Please try again later. If the problem "
        "persists, please contact support.");
    const QString connection = QStringLiteral(
        "A connection error occurred. Please check your internet connection and try again.");
    const QString googleToken = QStringLiteral(
        "An error occurred while verifying the Google ID token. Please check your Google account "
        "and try again. If the problem persists, please contact support.");
    const QString googleError = QStringLiteral(
        "An error occurred while signing in with Google. Please try again later. If the problem "
        "persists, please contact support.");
    const QString gitHubToken = QStringLiteral(
        "An error occurred while verifying the GitHub access token. Please check your GitHub "
        "account and try again. If the problem persists, please contact support.");
    // No value in a column means that the function does not recognise the error and leaves its
    // wording to the caller.
    struct Row {
        std::exception_ptr error;
        std::optional<QString> google;
        std::optional<QString> gitHub;
    };
    const auto status = [](int code) {
        return std::make_exception_ptr(api::CorvaneClientException("failed", code));
    };
    // Google has a text for each platform error here, with access_denied and its refusal singled
    // out from the general one. GitHub knows just LAUNCH_FAILED, as its flow already turns a
    // cancel into false. The status codes are not split by hundreds: 400, 401, 403, 404 and 500
    // give the request text, while 413, 503 and -1 give the connection text.
    const std::vector<Row> rows = {
        {std::make_exception_ptr(api::GoogleIdTokenVerificationException()), googleToken, {}},
        {std::make_exception_ptr(platform::PlatformError("network", "down")), googleError, {}},
        {std::make_exception_ptr(platform::PlatformError("LAUNCH_FAILED", "xdg-open ended")),
         googleError, QStringLiteral("Sign-in failed. Please try again.")},
        {std::make_exception_ptr(platform::PlatformError("CANCELED", "closed")), googleError, {}},
        // Refused on Google's page: said as the cancel it was, in the trader's language.
        {std::make_exception_ptr(platform::PlatformError("access_denied", "the user refused")),
         QStringLiteral("Google sign-in was cancelled."),
         {}},
        {std::make_exception_ptr(platform::GoogleRefusal("Scope not allowed.")),
         QStringLiteral("Google did not sign you in: Scope not allowed."),
         {}},
        {std::make_exception_ptr(ProviderAnswerError("GitHub sign-in was cancelled.")),
         {},
         QStringLiteral("GitHub sign-in was cancelled.")},
        {std::make_exception_ptr(api::GitHubAccessTokenVerificationException()), {}, gitHubToken},
        {status(400), request, request},
        {status(401), request, request},
        {status(403), request, request},
        {status(404), request, request},
        {status(500), request, request},
        {std::make_exception_ptr(api::CorvaneClientBadRequest("bad")), request, request},
        {status(413), connection, connection},
        {status(503), connection, connection},
        {status(-1), connection, connection},
        {std::make_exception_ptr(api::ChatRefusedException()), {}, {}},
        {std::make_exception_ptr(std::runtime_error("plain")), {}, {}},
    };
    // The provider's own answers are sentences of their own; the rest follow "Authentication
    // failed: ".
    const auto whole = [](const QString& text) {
        // Works out the expected flag from the wording, which saves a column in the table. A new
        // provider sentence with other wording would need adding here too.
        return text.endsWith(QStringLiteral("was cancelled.")) ||
               text.contains(QStringLiteral("did not sign you in"));
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto google = googleFailure(rows[i].error);
        const auto gitHub = gitHubFailure(rows[i].error);
        // Reduces the failure to its message but keeps "no failure" as no value, so one comparison
        // catches a wrong text, a missing one and one that should not be there.
        EXPECT_EQ(google ? std::optional(google->message) : std::nullopt, rows[i].google)
            << "row " << i;
        EXPECT_EQ(gitHub ? std::optional(gitHub->message) : std::nullopt, rows[i].gitHub)
            << "row " << i;
        for (const auto& failure : {google, gitHub}) {
            if (failure) {
                EXPECT_EQ(failure->whole, whole(failure->message)) << "row " << i;
            }
        }
    }
}

}  // namespace

namespace {

// Every Apple error is shown: Apple's answer in its own sentence, anything else by its text.
TEST(SignInFailures, EveryAppleErrorIsShown) {
    // An AppleWebSignInException already holds a finished sentence, so its text is shown unchanged
    // and marked as whole.
    const auto cancelled = appleFailure(std::make_exception_ptr(
        AppleWebSignInException(QStringLiteral("Apple sign-in was cancelled."))));
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_EQ(cancelled->message, QStringLiteral("Apple sign-in was cancelled."));
    EXPECT_TRUE(cancelled->whole);
    // An error without a rule of its own still gives a value here, unlike with googleFailure() and
    // gitHubFailure(), which return none for a plain runtime error.
    const auto other =
        appleFailure(std::make_exception_ptr(core::StateError("Apple sent no id token")));
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->message, QStringLiteral("Apple sent no id token"));
    EXPECT_FALSE(other->whole) << "said after \"Authentication failed: \"";
}

// What the terminal's "Sign-in failed: " line and the screen's fallback say of a failure: the
// server's refusals in words, never the name of their record.
TEST(SignInFailures, AreSaidInWords) {
    struct Row {
        std::exception_ptr error;
        QString text;
    };
    // The verification and blocked errors get fixed words, while a bad request and an Apple error
    // speak with the message they carry. A platform error is written as its code, a colon and its
    // message: "launch_failed: no browser".
    const std::vector<Row> rows = {
        {std::make_exception_ptr(api::GoogleIdTokenVerificationException()),
         QStringLiteral("the Google ID token did not verify")},
        {std::make_exception_ptr(api::GitHubAccessTokenVerificationException()),
         QStringLiteral("the GitHub access token did not verify")},
        {std::make_exception_ptr(api::AuthUserBlockedException()),
         QStringLiteral("the account is blocked")},
        {std::make_exception_ptr(api::CorvaneClientBadRequest(
             QStringLiteral("The Apple identity token or code did not verify."))),
         QStringLiteral("The Apple identity token or code did not verify.")},
        {std::make_exception_ptr(AppleWebSignInException(QStringLiteral("Apple said no."))),
         QStringLiteral("Apple said no.")},
        {std::make_exception_ptr(platform::PlatformError("launch_failed", "no browser")),
         QStringLiteral("launch_failed: no browser")},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(signInErrorText(row.error), row.text);
        // Guards against a fallback that prints the type's name, since the server's records here
        // are named with "Exception".
        EXPECT_FALSE(signInErrorText(row.error).contains(QStringLiteral("Exception")));
    }
}

}  // namespace
