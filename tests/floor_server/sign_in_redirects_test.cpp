// Where the floor's stand-in identity pages send the browser: only to a redirect the client
// registered (Google's installed app: the program's receiver on 127.0.0.1 at any port, and the
// program's scheme; GitHub: "plovermint://auth"; Apple: the product site's callback page), read
// as the browser reads it, for a code and for an error alike; and on the run's floor only for the
// address the run's program opened, errors included.
#include <gtest/gtest.h>

#include "floor_server/floor_server.h"
#include "floor_test_http.h"
#include "support/foreign_redirects.h"

namespace {

using namespace pm;
using pm::test::FetchReply;

constexpr char kGoogleClient[] = "plovermint-local.apps.googleusercontent.com";
// The port of the program's receiver that the addresses name.
constexpr int kReceiverPort = 5555;

floor::FloorOptions optionsOf(bool run) {
    floor::FloorOptions options = test::floorOptions();
    options.historyDays = 0;
    if (run) {
        options.approveAs.reset();
    }
    return options;
}

class SignInRedirects : public ::testing::Test {
  protected:
    // The floor of tests approves at once as its trader; the run's answers only the program's
    // address, with the name its form gives.
    floor::FloorServer tests{optionsOf(false)};
    floor::FloorServer run{optionsOf(true)};
    QNetworkAccessManager http;

    static QUrl page(const floor::FloorServer& at, const QString& path, const QString& query) {
        QUrl url = at.url().resolved(QUrl(path));
        url.setQuery(query, QUrl::StrictMode);
        return url;
    }
    static QString challenge(char16_t letter) {
        return floor::IdentityProviders::challengeOf(QString(43, QChar(letter)));
    }
    static QUrl googlePage(const floor::FloorServer& at, const QString& redirect,
                           const QString& responseType = QStringLiteral("code")) {
        return page(at, "o/oauth2/v2/auth",
                    QStringLiteral("client_id=%1&redirect_uri=%2&response_type=%3"
                                   "&code_challenge_method=S256&state=s&code_challenge=%4")
                        .arg(QLatin1String(kGoogleClient),
                             QString::fromLatin1(QUrl::toPercentEncoding(redirect)), responseType,
                             challenge(u'g')));
    }
    static QUrl gitHubPage(const floor::FloorServer& at, const QString& redirect,
                           const QString& responseType = QStringLiteral("code")) {
        return page(at, "login/oauth/authorize",
                    QStringLiteral("client_id=plovermint-local&redirect_uri=%1&response_type=%2"
                                   "&code_challenge_method=S256&state=s&code_challenge=%3")
                        .arg(QString::fromLatin1(QUrl::toPercentEncoding(redirect)), responseType,
                             challenge(u'h')));
    }
    static QUrl applePage(const floor::FloorServer& at, const QString& redirect) {
        return page(
            at, "auth/authorize",
            QStringLiteral("client_id=app.plovermint.local&redirect_uri=%1"
                           "&response_type=code%20id_token&state=mac.x&scope=email"
                           "&code_challenge_method=S256&response_mode=form_post"
                           "&code_challenge=%2")
                .arg(QString::fromLatin1(QUrl::toPercentEncoding(redirect)), challenge(u'a')));
    }
    // The page as the floor's users reach it: on the floor of tests as it is, on the run's as
    // its program opens it and with a name its form gives.
    FetchReply asked(bool onRun, const QUrl& address) {
        return onRun ? test::fetch(http, test::withMore(test::openedByTheRun(address),
                                                        QStringLiteral("&trader=alice")))
                     : test::fetch(http, address);
    }
    static bool sentNowhere(const FetchReply& reply) {
        return reply.location.isEmpty() && reply.refresh.isEmpty() &&
               !reply.body.contains("code=") && !reply.body.contains("name=\"code\"");
    }
};

TEST_F(SignInRedirects, GooglesPageAnswersOnlyTheRedirectsOfTheProgramsOwnFlows) {
    for (const bool onRun : {false, true}) {
        const floor::FloorServer& at = onRun ? run : tests;
        const char* floorName = onRun ? "the run's floor" : "the floor of tests";
        // "token" is no response type of the flow: its answer is an error, a redirect too.
        for (const QString& responseType : {QStringLiteral("code"), QStringLiteral("token")}) {
            for (const auto& [what, redirect] : test::foreignRedirects(kReceiverPort)) {
                const FetchReply refused = asked(onRun, googlePage(at, redirect, responseType));
                EXPECT_EQ(refused.status, 400)
                    << floorName << ", " << what << ", " << responseType.toStdString();
                EXPECT_TRUE(sentNowhere(refused)) << floorName << ", " << what;
                EXPECT_TRUE(refused.body.startsWith("The redirect_uri ")) << refused.body.data();
            }
        }
        for (const auto& [what, redirect] : test::ownRedirects(kReceiverPort)) {
            const FetchReply answered = asked(onRun, googlePage(at, redirect));
            // The app's scheme ends the sign-in in the browser on a page that hands it on.
            const QString to = answered.status == 302 ? answered.location : answered.refresh;
            EXPECT_EQ(answered.status, onRun && redirect.startsWith("plovermint:") ? 200 : 302)
                << floorName << ", " << what;
            EXPECT_TRUE(to.startsWith(redirect + "?code="))
                << floorName << ", " << what << ": " << to.toStdString();
        }
    }
}

TEST_F(SignInRedirects, GitHubsAndApplesPagesAnswerOnlyTheRedirectTheyRegistered) {
    const QString appleCallback = tests.url().toString() + "auth/apple/callback";
    const QString runAppleCallback = run.url().toString() + "auth/apple/callback";
    for (const bool onRun : {false, true}) {
        const floor::FloorServer& at = onRun ? run : tests;
        std::vector<test::NamedAddress> foreign = test::foreignRedirects(kReceiverPort);
        const QString callback = onRun ? runAppleCallback : appleCallback;
        foreign.push_back(
            {"the callback page as a user part",
             QString(callback).replace("/auth/apple/callback", "@evil.test/auth/apple/callback")});
        foreign.push_back({"the callback page with a fragment", callback + "#f"});
        foreign.push_back({"GitHub's redirect with a user part", "plovermint://auth@evil.test"});
        foreign.push_back({"GitHub's redirect with a fragment", "plovermint://auth#f"});
        for (const auto& [what, redirect] : foreign) {
            for (const QUrl& address : {gitHubPage(at, redirect), applePage(at, redirect)}) {
                const FetchReply refused = asked(onRun, address);
                EXPECT_EQ(refused.status, 400) << address.path().toStdString() << ", " << what;
                EXPECT_TRUE(sentNowhere(refused)) << address.path().toStdString() << ", " << what;
            }
        }
        const FetchReply gitHub = asked(onRun, gitHubPage(at, "plovermint://auth"));
        EXPECT_TRUE((onRun ? gitHub.refresh : gitHub.location).startsWith("plovermint://auth?"))
            << gitHub.status;
        const FetchReply apple = asked(onRun, applePage(at, callback));
        EXPECT_EQ(apple.status, 200);
        EXPECT_TRUE(apple.body.contains("action=\"" + callback.toUtf8() + "\""));
        EXPECT_TRUE(apple.body.contains("name=\"code\""));
    }
}

// An error goes back to the redirect as a code does: on the run's floor only for the address its
// program opened, so that a page of another site has the trader's browser sent nowhere, not to a
// port of 127.0.0.1 with a state of its choosing.
TEST_F(SignInRedirects, OnTheRunsFloorAnErrorGoesBackOnlyForTheProgramsAddress) {
    const QString listener = QStringLiteral("http://127.0.0.1:6666/");
    const struct {
        const char* what;
        QUrl address;
        QString redirect;
        const char* error;
    } cases[] = {
        {"Google, another response type", googlePage(run, listener, "token"), listener,
         "unsupported_response_type"},
        {"Google, no PKCE",
         QUrl(googlePage(run, listener)
                  .toString(QUrl::FullyEncoded)
                  .replace("code_challenge_method=S256", "code_challenge_method=plain")),
         listener, "invalid_request"},
        {"GitHub, another response type", gitHubPage(run, "plovermint://auth", "token"),
         "plovermint://auth", "unsupported_response_type"},
    };
    for (const auto& c : cases) {
        const FetchReply refused = test::fetch(http, c.address);
        EXPECT_EQ(refused.status, 403) << c.what;
        EXPECT_TRUE(sentNowhere(refused)) << c.what;
        EXPECT_TRUE(refused.body.contains("signs in only for PloverMint of this run")) << c.what;
    }
    // The program's own address never has these faults; were it made with one, its answer is
    // the error, at the redirect it registered.
    for (const auto& c : cases) {
        const FetchReply answered = test::fetch(http, test::openedByTheRun(c.address));
        EXPECT_EQ(answered.status, 302) << c.what;
        EXPECT_TRUE(answered.location.startsWith(c.redirect + "?error=" + c.error))
            << c.what << ": " << answered.location.toStdString();
    }
}

}  // namespace
