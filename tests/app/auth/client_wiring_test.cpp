// The wired client against the floor server: the three sign-ins end to end (on a run's floor too,
// through the run's proof, which nobody else has, handed to the browser through a page of the
// trader's own), Google's receiver deaf to forged answers, codes that no number of another user's
// wrong redemptions takes from the trader (the assistant's connect to the model server's gateway
// too), the session in the keychain, the signed-in user's notifications, the restore race and the
// process-wide rules.
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include "api/client_exceptions.h"
#include "api/server_address.h"
#include "app/strategy/assistant/open_router.h"
#include "auth_fixture.h"
#include "core/errors.h"
#include "core/run_proof.h"
#include "floor_server/floor_state.h"
#include "model_server/model_fixture.h"
#include "platform/headless_web_auth.h"
#include "platform/preferences_store.h"
#include "platform/run_sign_in.h"
#include "support/hand_off_browser.h"
#include "support/loopback_crowd.h"
#include "support/raw_http.h"

using namespace pm;
using namespace pm::app::auth;
using pm::test::runTask;

namespace {

// A page's form posted as a browser posts it: its fields to its action.
test::FetchReply postTheForm(QNetworkAccessManager& http, const test::FetchReply& page) {
    const QRegularExpression action(R"re(action="([^"]*)")re");
    const QUrl target(action.match(QString::fromUtf8(page.body)).captured(1));
    return test::fetch(http, target, test::formFields(page), true);
}

// Apple's page answers with a form that a browser posts to the web site's callback page, which
// sends the browser on to the app: this sheet does both, as the browser would.
class FormPostingSheet final : public platform::WebAuthSession {
  public:
    QCoro::Task<QString> authenticate(QUrl url, QString callbackScheme) override {
        const test::FetchReply page = test::fetch(http_, url);
        // The callback page says the sign-in is done and hands the app's address on.
        const test::FetchReply callback = postTheForm(http_, page);
        if (!callback.refresh.startsWith(callbackScheme + ":")) {
            throw platform::PlatformError("NO_CALLBACK", QString::number(callback.status));
        }
        co_return callback.refresh;
    }
    void cancel() override {}
    bool waiting() const override { return false; }

  private:
    QNetworkAccessManager http_;
};

// A Google component whose sign-out fails.
class FailingSignOutGoogle final : public platform::GoogleSignIn {
  public:
    QCoro::Task<void> initialize(platform::GoogleSignInOptions) override { co_return; }
    QCoro::Task<platform::GoogleAccount> authenticate() override {
        throw platform::PlatformError("canceled", "scripted");
        co_return platform::GoogleAccount{};
    }
    QCoro::Task<std::optional<platform::GoogleAuthorization>> authorizationForScopes(
        QStringList, bool) override {
        co_return std::nullopt;
    }
    QCoro::Task<void> signOut() override {
        throw platform::PlatformError("network", "down");
        co_return;
    }
};

class Wiring : public test::AuthTest {
  protected:
    QString localKey() const {
        return QStringLiteral("corvane_auth_success_key:127.0.0.1:") +
               QString::number(server.url().port());
    }
};

TEST_F(Wiring, GitHubSignInEndToEndStoresTheSessionAndTellsTheSignedInUserOnce) {
    platform->webAuth = std::make_unique<platform::HeadlessWebAuthSession>();
    wire();
    EXPECT_EQ(wiring->storageKey(), localKey());
    runTask(wiring->sessionRestore().task());
    int notified = 0;
    const auto listening = wiring->signedInUser().addListener([&] { ++notified; });

    EXPECT_TRUE(runTask(wiring->flows().signInWithGitHub()));
    ASSERT_TRUE(wiring->signedInUser().value().has_value());
    EXPECT_EQ(wiring->signedInUser().value()->authStrategy, QStringLiteral("github"));
    EXPECT_EQ(notified, 1);
    ASSERT_EQ(keychain().entries().count(localKey()), 1u);
    EXPECT_TRUE(keychain().entries().at(localKey()).contains(wiring->session().current()->token));
}

TEST_F(Wiring, GoogleSignInEndToEndThroughTheLoopbackRedirectAndTokenEndpoint) {
    auto launcher = std::make_unique<platform::HeadlessUrlLauncher>();
    platform->googleSignIn = std::make_unique<platform::LoopbackGoogleSignIn>(*launcher);
    wire();
    runTask(wiring->flows().googleSignInReady().task());
    EXPECT_TRUE(runTask(wiring->flows().signInWithGoogle(), std::chrono::seconds(10)));
    ASSERT_TRUE(wiring->session().current().has_value());
    EXPECT_EQ(wiring->session().current()->authStrategy, QStringLiteral("google"));
    ASSERT_FALSE(launcher->opened.isEmpty());
    const QUrlQuery opened(launcher->opened.front());
    EXPECT_TRUE(opened.queryItemValue("scope", QUrl::FullyDecoded).contains("userinfo.email"));
    wiring.reset();  // before the launcher that the component uses
}

TEST_F(Wiring, AppleWebSignInEndToEndCarriesStateCodeAndIdToken) {
    platform->webAuth = std::make_unique<FormPostingSheet>();
    wire();
    EXPECT_TRUE(runTask(wiring->appleWebSignIn().signIn()));
    ASSERT_TRUE(wiring->session().current().has_value());
    EXPECT_EQ(wiring->session().current()->authStrategy, QStringLiteral("apple"));
    EXPECT_EQ(keychain().entries().count(localKey()), 1u);
}

TEST_F(Wiring, AfterASignOutTheGoogleComponentIsSignedOut) {
    platform->webAuth = std::make_unique<platform::HeadlessWebAuthSession>();
    wire();
    runTask(wiring->flows().googleSignInReady().task());
    EXPECT_TRUE(runTask(wiring->flows().signInWithGitHub()));
    EXPECT_EQ(fakeGoogle().signOuts, 0);
    runTask(wiring->session().signOutDevice());
    test::drainEvents();
    EXPECT_EQ(fakeGoogle().signOuts, 1);
}

TEST_F(Wiring, AFailedGoogleSignOutIsLogged) {
    platform->webAuth = std::make_unique<platform::HeadlessWebAuthSession>();
    platform->googleSignIn = std::make_unique<FailingSignOutGoogle>();
    wire();
    runTask(wiring->flows().googleSignInReady().task());
    EXPECT_TRUE(runTask(wiring->flows().signInWithGitHub()));
    test::LogCapture log;
    runTask(wiring->session().signOutDevice());
    test::drainEvents();
    EXPECT_TRUE(log.lines().contains("Failed to sign out from Google: network: down"))
        << log.lines().join("|").toStdString();
}

TEST_F(Wiring, GoogleAsksForConsentWhenNoGrantCoversTheScopesAndTheServerRefusalReachesTheCaller) {
    wire();
    fakeGoogle().account = platform::GoogleAccount{.id = "1", .idToken = QString("not-a-token")};
    fakeGoogle().afterConsent = platform::GoogleAuthorization{.accessToken = "at", .scopes = {}};
    try {
        runTask(wiring->flows().signInWithGoogle());
        ADD_FAILURE() << "a forged ID token signed in";
    } catch (...) {
        const auto failure = googleFailure(std::current_exception());
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->message.startsWith("An error occurred while verifying the Google"));
    }
    EXPECT_EQ(fakeGoogle().consents, 1);
    EXPECT_FALSE(wiring->session().current().has_value());
}

TEST_F(Wiring, AKeychainFailureDuringSignInReachesTheCaller) {
    platform->webAuth = std::make_unique<platform::HeadlessWebAuthSession>();
    wire();
    runTask(wiring->sessionRestore().task());
    keychain().failNextWith(QStringLiteral("locked"));
    EXPECT_ANY_THROW(runTask(wiring->flows().signInWithGitHub()));
    EXPECT_FALSE(wiring->session().current().has_value());
}

TEST_F(Wiring, ASignInDuringTheRestoreIsStoredAfterItAndStaysCurrent) {
    // A stored session the server no longer knows: validation signs it out.
    api::AuthSuccess stale;
    stale.authStrategy = QStringLiteral("github");
    stale.token = QStringLiteral("stale-token");
    stale.refreshToken = QStringLiteral("stale-refresh");
    stale.tokenExpiresAt = QDateTime::fromMSecsSinceEpoch(test::kFloorStartMs + 600'000);
    stale.authUserId = QUuid::createUuid();
    runTask(api::KeyValueClientAuthSuccessStorage(
                std::shared_ptr<platform::SecureKeyValueStorage>(
                    platform->secureStorage.get(), [](platform::SecureKeyValueStorage*) {}),
                localKey())
                .set(stale));
    platform->webAuth = std::make_unique<platform::HeadlessWebAuthSession>();
    wire();
    EXPECT_FALSE(wiring->sessionRestore().isFinished());
    EXPECT_TRUE(runTask(wiring->flows().signInWithGitHub()));
    EXPECT_TRUE(wiring->sessionRestore().isFinished());
    ASSERT_TRUE(wiring->session().current().has_value());
    EXPECT_NE(wiring->session().current()->token, stale.token);
    EXPECT_TRUE(keychain().entries().at(localKey()).contains(wiring->session().current()->token));
}

TEST_F(Wiring, TheProcessWideClientIsSetOnce) {
    auto first = std::make_unique<ClientWiring>(ClientWiring::Dependencies{
        .serverUrl = server.url(),
        .clientName = "test/1",
        .platform = *platform,
        .settings = settings,
        .listenToConnectivity = false,
    });
    ClientWiring* raw = first.get();
    // A second wiring is refused naming the client.
    installClientWiring(std::move(first));
    EXPECT_EQ(&client(), &raw->client());
    try {
        installClientWiring(std::make_unique<ClientWiring>(ClientWiring::Dependencies{
            .serverUrl = server.url(),
            .clientName = "test/1",
            .platform = *platform,
            .settings = settings,
            .listenToConnectivity = false,
        }));
        ADD_FAILURE() << "a second client was accepted";
    } catch (const core::StateError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("client"));
    }
    EXPECT_THROW(runTask(initializeClient()), core::StateError);
    test::processEventsUntil([&] { return raw->sessionRestore().isFinished(); });
    takeClientWiringForTests().reset();
}

// The trader's browser on a run's floor: it answers a sign-in page with the trader's name as its
// form does, posts a form that posts itself, follows a redirect to the program's loopback
// receiver, and hands an address of the app's scheme back as the desktop does.
class TradersBrowser final : public platform::UrlLauncher {
  public:
    bool open(const QUrl& url) override {
        handed.append(url);
        // A browser reads the page it was handed, which sends it on.
        const QUrl address = test::reachedFrom(url);
        opened.append(address);
        // A browser opens the page after the program asked.
        QTimer::singleShot(0, &context_, [this, address] { visit(address); });
        return true;
    }
    QList<QUrl> handed;   // what stood on the browser's command line
    QList<QUrl> opened;   // the addresses it went to
    QList<int> statuses;  // of each sign-in page answered
    std::function<void(const QUrl&)> handBack;
    // Another local process that has each address before the browser asks for it (as if the
    // address were not kept from it) and answers it, or what it leads to, first.
    std::function<void(const QUrl&)> seenBy;
    // Called with the redirect to the program's loopback receiver before the browser follows it.
    std::function<void(const QUrl&)> beforeReceiver;

  private:
    void visit(QUrl url) {
        if (seenBy) {
            seenBy(url);
        }
        url.setQuery(url.query(QUrl::FullyEncoded) + QStringLiteral("&trader=ann"));
        test::FetchReply page = test::fetch(http_, url);
        statuses.append(page.status);
        if (page.status == 200 && page.refresh.isEmpty() && page.body.contains("method=\"post\"")) {
            page = postTheForm(http_, page);
        }
        if (page.status == 302 && page.location.startsWith(u"http://127.0.0.1")) {
            if (beforeReceiver) {
                beforeReceiver(QUrl(page.location));
            }
            test::fetch(http_, QUrl(page.location));
        } else if (page.refresh.startsWith(u"plovermint:") && handBack) {
            handBack(QUrl(page.refresh));
        }
    }

    QNetworkAccessManager http_;
    QObject context_;
};

// The run's floor: no name is approved at once, only for an address the run's program vouched
// for with the run's secret.
class RunWiring : public test::AuthTest {
  protected:
    RunWiring() : AuthTest(runFloor()) {}
    static floor::FloorOptions runFloor() {
        floor::FloorOptions options = test::floorOptions();
        options.approveAs.reset();
        return options;
    }
    // The program's sheet over `launcher`, whose callbacks come back to it.
    void useSheetOver(platform::UrlLauncher& launcher) {
        auto sheet = std::make_unique<platform::BrowserWebAuthSession>(launcher);
        browser.handBack = [sheet = sheet.get()](const QUrl& address) { sheet->deliver(address); };
        platform->webAuth = std::move(sheet);
    }

    TradersBrowser browser;
    QTemporaryDir runtime;  // the hand-off pages' folder
    platform::RunSignInLauncher vouching{browser, test::kFloorSecret, core::RandomSource::secure(),
                                         runtime.filePath("hand-off")};
};

TEST_F(RunWiring, TheRunsProgramSignsInWithEachProviderAndNobodyElseDoes) {
    useSheetOver(vouching);
    platform->googleSignIn = std::make_unique<platform::LoopbackGoogleSignIn>(vouching);
    wire();
    runTask(wiring->sessionRestore().task());
    EXPECT_TRUE(runTask(wiring->flows().signInWithGitHub(), std::chrono::seconds(10)));
    ASSERT_TRUE(wiring->session().current().has_value());
    EXPECT_EQ(wiring->session().current()->authStrategy, QStringLiteral("github"));
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl opened = browser.opened.front();
    const QUrlQuery query(opened);
    EXPECT_TRUE(
        core::provesRun(test::kFloorSecret, opened.path(), query.queryItems(QUrl::FullyDecoded)));
    // The address is the flow's own, the proof after it; the browser's command line holds a
    // page of the trader's own that leads there, and nothing of it.
    EXPECT_TRUE(
        opened.query(QUrl::FullyEncoded).startsWith("client_id=plovermint-local&redirect_uri="));
    ASSERT_EQ(browser.handed.size(), 1);
    EXPECT_TRUE(browser.handed.front().isLocalFile());
    for (const char* part : {"run_proof", "code_challenge", "plovermint-local"}) {
        EXPECT_FALSE(browser.handed.front().toString().contains(QLatin1String(part))) << part;
    }

    // Whoever had that address anyway gets nothing: the proof is good for its own request once,
    // whose code only the program can redeem, and without it the page refuses.
    QNetworkAccessManager http;
    QUrl replay = opened;
    replay.setQuery(opened.query(QUrl::FullyEncoded) + "&trader=mallory");
    EXPECT_EQ(test::fetch(http, replay).status, 403);
    QUrlQuery bare(opened);
    bare.removeAllQueryItems("run_proof");
    bare.addQueryItem("trader", "mallory");
    replay.setQuery(bare);
    EXPECT_EQ(test::fetch(http, replay).status, 403);

    runTask(wiring->session().signOutDevice());
    runTask(wiring->flows().googleSignInReady().task());
    EXPECT_TRUE(runTask(wiring->flows().signInWithGoogle(), std::chrono::seconds(10)));
    EXPECT_EQ(wiring->session().current()->authStrategy, QStringLiteral("google"));
    runTask(wiring->session().signOutDevice());
    EXPECT_TRUE(runTask(wiring->appleWebSignIn().signIn(), std::chrono::seconds(10)));
    EXPECT_EQ(wiring->session().current()->authStrategy, QStringLiteral("apple"));
    for (const int status : browser.statuses) {
        EXPECT_TRUE(status == 200 || status == 302) << status;  // every page approved the run's
    }
    wiring.reset();  // before the launcher that the Google component uses
}

// Any local process reaches the Google sign-in's loopback receiver. Even one that knew the
// sign-in's state (kept from it on the way to the browser) answers it in vain with a code of a
// sign-in of its own, or another state: the receiver takes only its own flow's answer and waits
// on, and the trader's browser signs the trader in.
TEST_F(RunWiring, AForgedAnswerToGooglesReceiverIsRefusedAndTheTradersSignInThenCompletes) {
    platform->googleSignIn = std::make_unique<platform::LoopbackGoogleSignIn>(vouching);
    wire();
    runTask(wiring->sessionRestore().task());
    runTask(wiring->flows().googleSignInReady().task());
    QNetworkAccessManager http;
    QList<int> forgedStatuses;
    browser.seenBy = [&](const QUrl& seen) {
        if (!forgedStatuses.isEmpty()) {
            return;  // the sign-in's second page (the consent to the scopes) goes as it comes
        }
        const QUrlQuery query(seen);
        const QUrl receiver(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
        const auto port = static_cast<quint16>(receiver.port());
        const auto forge = [&](const QByteArray& answer) {
            forgedStatuses.append(
                test::rawExchange(port, test::requestHead("GET /?" + answer + " HTTP/1.1", port))
                    .status);
        };
        forge("code=4%2Fmade-up&state=" + QUrl::toPercentEncoding("not-the-state"));
        forge("error=access_denied");
        // A sign-in of its own (its own challenge) to the same receiver gives it a real code.
        QUrlQuery own = query;
        own.removeAllQueryItems("run_nonce");
        own.removeAllQueryItems("run_proof");
        own.removeAllQueryItems("code_challenge");
        own.addQueryItem("code_challenge",
                         floor::IdentityProviders::challengeOf(QString(43, u'm')));
        QUrl page = seen.adjusted(QUrl::RemoveQuery);
        page.setQuery(own);
        const test::FetchReply mallory =
            test::fetch(http, test::withMore(test::openedByTheRun(page), "&trader=mallory"));
        const QString code = QUrlQuery(QUrl(mallory.location)).queryItemValue("code");
        ASSERT_FALSE(code.isEmpty()) << mallory.location.toStdString();
        forge("code=" + code.toUtf8() + "&state=" + query.queryItemValue("state").toUtf8());
    };
    EXPECT_TRUE(runTask(wiring->flows().signInWithGoogle(), std::chrono::seconds(10)));
    EXPECT_EQ(forgedStatuses, (QList<int>{400, 400, 400}));
    ASSERT_TRUE(wiring->session().current().has_value());
    EXPECT_EQ(wiring->session().current()->authStrategy, QStringLiteral("google"));
    const floor::Trader* trader =
        server.state().auth.trader(wiring->session().current()->authUserId);
    ASSERT_NE(trader, nullptr);
    EXPECT_EQ(trader->subject, QStringLiteral("ann")) << "the trader's sign-in, not mallory's";
    wiring.reset();  // before the launcher that the Google component uses
}

TEST_F(RunWiring, WhoeverAnswersTheSeenAppleAddressFirstGetsNoSessionAndTheTraderSignsInAgain) {
    useSheetOver(vouching);
    wire();
    runTask(wiring->sessionRestore().task());
    // The other user answers the address the program opened, and gets the form that posts
    // Apple's code and id token: without the program's verifier they sign in no one.
    QNetworkAccessManager http;
    api::Client intruder(server.url().toString(), QStringLiteral("intruder/1"));
    int refusedLogins = 0;
    browser.seenBy = [&](const QUrl& seen) {
        QUrl answered = seen;
        answered.setQuery(seen.query(QUrl::FullyEncoded) + "&trader=mallory");
        const test::FetchReply form = test::fetch(http, answered);
        const auto field = [&](const char* name) {
            return QRegularExpression(QStringLiteral("name=\"%1\" value=\"([^\"]*)\"").arg(name))
                .match(QString::fromUtf8(form.body))
                .captured(1);
        };
        ASSERT_FALSE(field("code").isEmpty());
        try {
            runTask(intruder.appleIdp.login(
                api::AppleIdpLoginRequest{.identityToken = field("id_token"),
                                          .authorizationCode = field("code"),
                                          .isNativeApplePlatformSignIn = false}));
        } catch (const api::CorvaneClientException&) {
            ++refusedLogins;
        }
    };
    QCoro::Task<bool> first = wiring->appleWebSignIn().signIn();
    ASSERT_TRUE(test::processEventsUntil([&] { return !browser.statuses.isEmpty(); }));
    EXPECT_EQ(refusedLogins, 1);
    // The trader's browser finds the address answered; the trader gives up on that page and
    // signs in again from the window, which the other user no longer beats.
    EXPECT_EQ(browser.statuses, QList<int>{403});
    platform->webAuth->cancel();
    EXPECT_FALSE(runTask(std::move(first)));
    EXPECT_FALSE(wiring->session().current().has_value());
    browser.seenBy = {};
    EXPECT_TRUE(runTask(wiring->appleWebSignIn().signIn(), std::chrono::seconds(10)));
    ASSERT_TRUE(wiring->session().current().has_value());
    EXPECT_EQ(wiring->session().current()->authStrategy, QStringLiteral("apple"));
}

// The browser hands the app's address, code and all, to a second start of the program, whose
// command line every user reads; Google's stand-in sends the code through the browser to the
// program's receiver. Another user who redeems each code first, with a verifier of their own,
// is refused, and the trader's sign-in completes with it; after that the code is spent.
TEST_F(RunWiring, ACodeAnotherUserRedeemsFirstWithAWrongVerifierStillSignsTheTraderIn) {
    useSheetOver(vouching);
    platform->googleSignIn = std::make_unique<platform::LoopbackGoogleSignIn>(vouching);
    wire();
    runTask(wiring->sessionRestore().task());
    const quint16 port = server.port();
    const QString wrong(43, u'm');
    const auto post = [&](const QByteArray& target, const QByteArray& type,
                          const QByteArray& body) {
        return test::postAsAnotherUser(QStringLiteral(PLOVERMINT_CROWD_PROGRAM), port, target, type,
                                       body);
    };
    const auto rpc = [&](const QByteArray& target, const QByteArray& body) {
        return post(target, "application/x-protobuf", body);
    };
    QList<QUrl> seen;   // the addresses the other user read
    QList<int> firsts;  // the statuses of the other user's redemptions
    const std::function<void(const QUrl&)> deliver = browser.handBack;
    browser.handBack = [&](const QUrl& address) {
        seen.append(address);
        const QUrlQuery query(address);
        const QString code = query.queryItemValue("code", QUrl::FullyDecoded);
        firsts.append(
            query.hasQueryItem("id_token")
                ? rpc("/rpc/appleIdp/login",
                      api::AppleIdpLoginRequest{
                          .identityToken = query.queryItemValue("id_token", QUrl::FullyDecoded),
                          .authorizationCode = code,
                          .isNativeApplePlatformSignIn = false,
                          .codeVerifier = wrong}
                          .writeToBuffer())
                : rpc("/rpc/gitHubIdp/login",
                      api::GitHubIdpLoginRequest{
                          .code = code, .codeVerifier = wrong, .redirectUri = "plovermint://auth"}
                          .writeToBuffer()));
        deliver(address);
    };
    QList<QByteArray> googleForms;
    browser.beforeReceiver = [&](const QUrl& redirect) {
        QUrlQuery form;
        form.addQueryItem("grant_type", "authorization_code");
        form.addQueryItem("client_id", settings.googleClientId);
        form.addQueryItem("redirect_uri",
                          redirect.adjusted(QUrl::RemoveQuery).toString(QUrl::StripTrailingSlash));
        form.addQueryItem("code_verifier", wrong);
        form.addQueryItem("code", QUrlQuery(redirect).queryItemValue("code"));
        googleForms.append(form.query(QUrl::FullyEncoded).toUtf8());
        firsts.append(post("/token", "application/x-www-form-urlencoded", googleForms.back()));
    };

    EXPECT_TRUE(runTask(wiring->flows().signInWithGitHub(), std::chrono::seconds(20)));
    ASSERT_TRUE(wiring->session().current().has_value());
    EXPECT_EQ(wiring->session().current()->authStrategy, QStringLiteral("github"));
    runTask(wiring->session().signOutDevice());
    runTask(wiring->flows().googleSignInReady().task());
    EXPECT_TRUE(runTask(wiring->flows().signInWithGoogle(), std::chrono::seconds(20)));
    ASSERT_TRUE(wiring->session().current().has_value());
    EXPECT_EQ(wiring->session().current()->authStrategy, QStringLiteral("google"));
    runTask(wiring->session().signOutDevice());
    EXPECT_TRUE(runTask(wiring->appleWebSignIn().signIn(), std::chrono::seconds(20)));
    ASSERT_TRUE(wiring->session().current().has_value());
    EXPECT_EQ(wiring->session().current()->authStrategy, QStringLiteral("apple"));

    ASSERT_GE(googleForms.size(), 1);
    ASSERT_EQ(seen.size(), 2);
    for (const int status : firsts) {
        EXPECT_TRUE(status >= 400 && status < 500) << status;  // refused, nothing more
    }
    EXPECT_EQ(firsts.size(), 2 + googleForms.size());
    // The codes are spent now: redeemed again, by anyone, they are refused.
    EXPECT_EQ(post("/token", "application/x-www-form-urlencoded", googleForms.front()), 400);
    const QString gitHubCode = QUrlQuery(seen[0]).queryItemValue("code", QUrl::FullyDecoded);
    EXPECT_THROW(
        runTask(wiring->client().gitHubIdp.login(api::GitHubIdpLoginRequest{
            .code = gitHubCode, .codeVerifier = wrong, .redirectUri = "plovermint://auth"})),
        api::GitHubAccessTokenVerificationException);
    for (const auto& trader : server.state().auth.traders()) {
        EXPECT_EQ(trader.second.subject, QStringLiteral("ann")) << "no one else signed in";
    }
    wiring.reset();  // before the launcher that the Google component uses
}

// The program's secure random source, keeping what it drew: the test finds the trader's own
// verifier by its challenge, to redeem a code with it once the trader has.
class KeptRandom final : public core::RandomSource {
  public:
    std::uint32_t nextUint32() override {
        const std::uint32_t value = core::RandomSource::secure().nextUint32();
        drawn_.append(static_cast<char>(value & 0xffu));  // a drawn byte is the low 8 bits
        return value;
    }
    // The verifier of 32 bytes drawn in a row whose S256 challenge is `challenge`; empty when none.
    QString verifierOf(const QString& challenge) const {
        for (qsizetype at = 0; at + 32 <= drawn_.size(); ++at) {
            const QString verifier = QString::fromLatin1(drawn_.mid(at, 32).toBase64(
                QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            if (floor::IdentityProviders::challengeOf(verifier) == challenge) {
                return verifier;
            }
        }
        return {};
    }

  private:
    QByteArray drawn_;
};

// The connect's sheet over the gateway's pages: `seen` has the address it returns (the code in
// it) before the program does, with the authorisation address it opened.
QCoro::Task<QString> connectSheet(platform::WebAuthSession* sheet,
                                  platform::RunSignInLauncher* vouching, QUrl address,
                                  QString scheme, std::function<void(QUrl, QUrl)> seen) {
    const QString returned = co_await sheet->authenticate(vouching->vouched(address), scheme);
    seen(QUrl(returned), address);
    co_return returned;
}

QString codeIn(const QUrl& address) {
    return QUrlQuery(address).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
}

// Another user reads each code where it passes (the app's address on the command line of the
// program's second start, the redirect to Google's receiver) and redeems it first, as uid 65534,
// twenty times with verifiers of their own, then twenty times with the trader's own verifier but
// another redirect address (Apple: another id token; the connect: the method "plain"). None of
// that spends, kills or holds up the code: each sign-in and the connect completes with it, and
// after that the code is spent, for the trader's own verifier too.
TEST_F(RunWiring, NoNumberOfWrongRedemptionsByAnotherUserStopsASignInOrTheConnect) {
    auto keptRandom = std::make_unique<KeptRandom>();
    const KeptRandom& drawn = *keptRandom;
    random = std::move(keptRandom);
    useSheetOver(vouching);
    platform->googleSignIn = std::make_unique<platform::LoopbackGoogleSignIn>(vouching, *random);
    wire();
    runTask(wiring->sessionRestore().task());
    // The gateway, whose return page is the floor's, on the same run's secret.
    models::ModelOptions gatewayOptions = test::modelOptions();
    gatewayOptions.runSecret = test::kFloorSecret;
    models::ModelServer gateway(gatewayOptions);
    gateway.setLogSink([](const QByteArray&) {});
    platform::DeploymentSettings routerSettings = settings;
    routerSettings.openRouterApiUrl = gateway.apiUrl();
    routerSettings.openRouterWebUrl = gateway.url();
    QNetworkAccessManager routerHttp;
    platform::InMemorySecureKeyValueStorage routerKeychain;
    platform::InMemoryPreferencesStore routerPreferences;
    platform::HeadlessWebAuthSession routerSheet;

    struct Flow {
        const char* name;
        quint16 port;
        QByteArray target;
        QByteArray type;
        // A redemption of the code seen with `verifier` and, for a number, that wrong redirect
        // address (Apple: id token; the connect: method) in place of the right one.
        std::function<QByteArray(const QUrl& seen, const QString& verifier,
                                 std::optional<int> wrong)>
            redemption;
        std::function<bool()> completes;  // the trader's flow, to its end
    };
    const Flow* current = nullptr;
    std::map<QString, QList<int>> tried;   // the other user's 40 statuses, by flow
    std::map<QString, QByteArray> theirs;  // the trader's own redemption, by flow
    const auto beat = [&](const QUrl& seen, const QUrl& authorize) {
        ASSERT_NE(current, nullptr);
        ASSERT_FALSE(codeIn(seen).isEmpty()) << current->name;
        const QString verifier = drawn.verifierOf(
            QUrlQuery(authorize).queryItemValue("code_challenge", QUrl::FullyDecoded));
        ASSERT_EQ(verifier.size(), 43) << current->name;
        QList<QByteArray> bodies;
        for (int i = 0; i < 20; ++i) {
            bodies.append(current->redemption(seen, QString(43, QChar(u'a' + i)), std::nullopt));
        }
        for (int i = 0; i < 20; ++i) {
            bodies.append(current->redemption(seen, verifier, i));
        }
        tried[current->name] =
            test::postsAsAnotherUser(QStringLiteral(PLOVERMINT_CROWD_PROGRAM), current->port,
                                     current->target, current->type, bodies);
        theirs[current->name] = current->redemption(seen, verifier, std::nullopt);
    };
    const std::function<void(const QUrl&)> deliver = browser.handBack;
    browser.handBack = [&](const QUrl& address) {
        beat(address, browser.opened.back());
        deliver(address);
    };
    browser.beforeReceiver = [&](const QUrl& redirect) { beat(redirect, browser.opened.back()); };
    auto router =
        std::make_unique<app::strategy::OpenRouter>(app::strategy::OpenRouter::Dependencies{
            .http = routerHttp,
            .keychain = routerKeychain,
            .preferences = routerPreferences,
            .sheet =
                [&](QUrl address, QString scheme) {
                    return connectSheet(&routerSheet, &vouching, std::move(address),
                                        std::move(scheme),
                                        [&](QUrl seen, QUrl opened) { beat(seen, opened); });
                },
            .launcher = vouching,
            .random = *random,
            .settings = routerSettings,
        });

    const auto signsIn = [&](QCoro::Task<bool> flow, const QString& provider) {
        const bool done = runTask(std::move(flow), std::chrono::seconds(30));
        const std::optional<api::AuthSuccess> session = wiring->session().current();
        if (!done || !session) {
            return false;
        }
        const floor::Trader* trader = server.state().auth.trader(session->authUserId);
        runTask(wiring->session().signOutDevice());
        return session->authStrategy == provider && trader != nullptr &&
               trader->subject == QStringLiteral("ann");
    };
    const auto rpc = [](auto request) { return request.writeToBuffer(); };
    const Flow flows[] = {
        {"GitHub", server.port(), "/rpc/gitHubIdp/login", "application/x-protobuf",
         [&](const QUrl& seen, const QString& verifier, std::optional<int> wrong) {
             return rpc(api::GitHubIdpLoginRequest{
                 .code = codeIn(seen),
                 .codeVerifier = verifier,
                 .redirectUri = wrong ? QStringLiteral("plovermint://auth/%1").arg(*wrong)
                                      : QStringLiteral("plovermint://auth")});
         },
         [&] { return signsIn(wiring->flows().signInWithGitHub(), QStringLiteral("github")); }},
        {"Google", server.port(), "/token", "application/x-www-form-urlencoded",
         [&](const QUrl& seen, const QString& verifier, std::optional<int> wrong) {
             const QString redirect =
                 seen.adjusted(QUrl::RemoveQuery).toString(QUrl::StripTrailingSlash);
             QUrlQuery form;
             form.addQueryItem("grant_type", "authorization_code");
             form.addQueryItem("client_id", settings.googleClientId);
             form.addQueryItem("redirect_uri",
                               wrong ? redirect + QStringLiteral("/%1").arg(*wrong) : redirect);
             form.addQueryItem("code_verifier", verifier);
             form.addQueryItem("code", codeIn(seen));
             return form.query(QUrl::FullyEncoded).toUtf8();
         },
         [&] {
             runTask(wiring->flows().googleSignInReady().task());
             return signsIn(wiring->flows().signInWithGoogle(), QStringLiteral("google"));
         }},
        {"Apple", server.port(), "/rpc/appleIdp/login", "application/x-protobuf",
         [&](const QUrl& seen, const QString& verifier, std::optional<int> wrong) {
             const QString idToken = QUrlQuery(seen).queryItemValue("id_token", QUrl::FullyDecoded);
             return rpc(api::AppleIdpLoginRequest{
                 .identityToken = wrong ? idToken + QString::number(*wrong) : idToken,
                 .authorizationCode = codeIn(seen),
                 .isNativeApplePlatformSignIn = false,
                 .codeVerifier = verifier});
         },
         [&] { return signsIn(wiring->appleWebSignIn().signIn(), QStringLiteral("apple")); }},
        {"Connect", gateway.port(), "/api/v1/auth/keys", "application/json",
         [&](const QUrl& seen, const QString& verifier, std::optional<int> wrong) {
             return QJsonDocument(QJsonObject{{"code", codeIn(seen)},
                                              {"code_verifier", verifier},
                                              {"code_challenge_method", wrong ? "plain" : "S256"}})
                 .toJson(QJsonDocument::Compact);
         },
         [&] {
             const std::size_t keys = gateway.accounts().keys().size();
             return runTask(router->connect(), std::chrono::seconds(30)) && router->key() &&
                    gateway.accounts().keys().size() == keys + 1;
         }},
    };
    for (const Flow& flow : flows) {
        current = &flow;
        bool completed = false;
        try {
            completed = flow.completes();
        } catch (const std::exception& error) {
            ADD_FAILURE() << flow.name << ": " << error.what();
        }
        EXPECT_TRUE(completed) << flow.name;
        ASSERT_EQ(tried[flow.name].size(), 40) << flow.name;
        for (const int status : tried[flow.name]) {
            EXPECT_TRUE(status >= 400 && status < 500) << flow.name << ": " << status;
        }
        // Spent now: the trader's own redemption, sent again by anyone, is refused.
        const int again =
            test::postAsAnotherUser(QStringLiteral(PLOVERMINT_CROWD_PROGRAM), flow.port,
                                    flow.target, flow.type, theirs[flow.name]);
        EXPECT_TRUE(again >= 400 && again < 500) << flow.name << ": " << again;
    }
    for (const auto& trader : server.state().auth.traders()) {
        EXPECT_EQ(trader.second.subject, QStringLiteral("ann")) << "no one else signed in";
    }
    router.reset();
    wiring.reset();  // before the launcher that the Google component uses
}

TEST_F(RunWiring, AProgramWithoutTheRunsSecretIsRefusedTheSignIn) {
    useSheetOver(browser);
    wire();
    runTask(wiring->sessionRestore().task());
    QCoro::Task<bool> signIn = wiring->flows().signInWithGitHub();
    ASSERT_TRUE(test::processEventsUntil([&] { return !browser.statuses.isEmpty(); }));
    EXPECT_EQ(browser.statuses, QList<int>{403});
    platform->webAuth->cancel();  // the trader gives up on the refusal page
    EXPECT_FALSE(runTask(std::move(signIn)));
    EXPECT_FALSE(wiring->session().current().has_value());
}

TEST(ClientName, IsTheChannelAndTheBuildNumber) {
    EXPECT_EQ(clientNameFor("macos-dmg", 42), QStringLiteral("macos-dmg/42"));
    EXPECT_EQ(clientNameFor("macos-dmg", std::nullopt), QStringLiteral("macos-dmg/0"));
    EXPECT_EQ(clientNameFor("linux-deb", 7), QStringLiteral("linux-deb/7"));
}

TEST(StorageKey, ProductionAndLocalServers) {
    EXPECT_FALSE(api::authStorageKeyFor(api::productionServerUrl()).has_value());
    EXPECT_EQ(api::authStorageKeyFor(QUrl("http://127.0.0.1:8081/")),
              QStringLiteral("corvane_auth_success_key:127.0.0.1:8081"));
    EXPECT_EQ(api::authStorageKeyFor(QUrl("https://staging.example/")),
              QStringLiteral("corvane_auth_success_key:staging.example:443"));
}

}  // namespace
