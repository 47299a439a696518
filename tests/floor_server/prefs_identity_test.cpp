// A trader's preferences document, public name, flags and settings on the floor server, through
// the project's client: the document comes back byte for byte, every refusal of a name claim is
// reachable, and settings and devices belong to one trader each.
#include <QJsonDocument>
#include <QJsonObject>

#include "api/client_exceptions.h"
#include "floor_fixture.h"
#include "floor_other_trader.h"

using namespace pm;
using namespace pm::api;
using pm::test::runTask;

namespace {

QCoro::Task<void> registerDevice(Client& client, const QString& token, const QString& language) {
    const PushRegisterRequest request{.token = token, .platform = "macos", .language = language};
    co_await client.push.register_(request);
}

// The status of a refused call (the refusals here name no typed error).
int statusOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const CorvaneClientException& e) {
        return e.statusCode();
    }
    return 200;
}

class FloorIdentityTest : public test::FloorTest {
  protected:
    static floor::FloorOptions options() {
        floor::FloorOptions options = test::floorOptions();
        options.listingAdmins = {QStringLiteral("github:bob")};
        return options;
    }
    FloorIdentityTest() : FloorTest(options()) {}

    UsernameStatus refusalOfClaim(Client& who, const QString& name) {
        try {
            runTask(who.username.claimUsername(name));
        } catch (const UsernameRefusedException& e) {
            return e.status;
        }
        ADD_FAILURE() << "claimed " << name.toStdString();
        return UsernameStatus::available;
    }
};

TEST_F(FloorIdentityTest, ThePreferencesDocumentComesBackByteForByteAndPerTrader) {
    signIn();
    test::OtherTrader bob(server, "bob");
    EXPECT_EQ(runTask(client.exchange.prefs()), std::nullopt) << "no document before a save";

    // Key order, spacing, number forms and unknown sections as the terminal wrote them.
    const QString doc = QStringLiteral(
        "{\"watchlist\":[\"CLD\",\"GLD\"], \"appearance\" : {\"mode\":\"dark\",\"size\":1.0},"
        "\"chart\":{\"style\":{\"z\":1e5,\"a\":-0.0}},\"chat\":{\"muted\":[\"x\"]},"
        "\"later\":\"Grüße ✓\"}");
    runTask(client.exchange.savePrefs(doc));
    EXPECT_EQ(runTask(client.exchange.prefs()), doc);
    EXPECT_EQ(runTask(bob.client.exchange.prefs()), std::nullopt) << "another trader's";

    // What is not a JSON object is refused, and the document stays.
    for (const QString& bad : {QStringLiteral("[1,2]"), QStringLiteral("{\"a\":"),
                               QStringLiteral("\"text\""), QString()}) {
        EXPECT_EQ(statusOf([&] { runTask(client.exchange.savePrefs(bad)); }), 400)
            << bad.toStdString();
    }
    EXPECT_EQ(runTask(client.exchange.prefs()), doc);

    // A new save replaces the whole document.
    runTask(client.exchange.savePrefs(QStringLiteral("{}")));
    EXPECT_EQ(runTask(client.exchange.prefs()), QStringLiteral("{}"));
}

TEST_F(FloorIdentityTest, EveryRefusalOfANameClaimIsReachableAndAClaimedNameIsTaken) {
    test::OtherTrader newcomer(server, "newcomer");
    test::OtherTrader bob(server, "bob");
    const TraderNameWire before = runTask(newcomer.client.exchange.handle());
    EXPECT_FALSE(before.name.has_value());
    EXPECT_TRUE(before.github);
    EXPECT_FALSE(before.listingAdmin);
    EXPECT_TRUE(before.strategyAvailable) << "bots are open on a launched floor";
    EXPECT_FALSE(before.hasStrategy);

    struct Case {
        QString name;
        UsernameStatus status;
    };
    const std::vector<Case> cases{
        {"ab", UsernameStatus::invalid},
        {"-ann", UsernameStatus::invalid},
        {"ann smith", UsernameStatus::invalid},
        {QString(21, u'a'), UsernameStatus::invalid},
        {"Admin", UsernameStatus::reserved},
        {"scamqueen", UsernameStatus::objectionable},
        {"Sim-Trend", UsernameStatus::taken},  // a simulated trader of the floor
        // Names that read as a held one, by case and by "-" against "_".
        {"sim_trend", UsernameStatus::taken},
        {"SIM_TREND", UsernameStatus::taken},
        {"ADMIN", UsernameStatus::reserved},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runTask(newcomer.client.username.checkUsername(c.name)), c.status)
            << c.name.toStdString();
        EXPECT_EQ(refusalOfClaim(newcomer.client, c.name), c.status) << c.name.toStdString();
    }

    Client& who = newcomer.client;
    EXPECT_EQ(runTask(who.username.checkUsername("ann_trades")), UsernameStatus::available);
    EXPECT_EQ(runTask(who.username.claimUsername("  ann_trades ")), QStringLiteral("ann_trades"));
    EXPECT_EQ(runTask(who.exchange.handle()).name, QStringLiteral("ann_trades"));
    EXPECT_EQ(refusalOfClaim(who, "another"), UsernameStatus::alreadyNamed);
    EXPECT_EQ(runTask(who.username.suggestUsername()), QStringLiteral("ann_trades"))
        << "a named trader keeps its name";

    // The name is taken for everybody else, in any case and with "-" for "_".
    for (const QString& lookAlike : {QStringLiteral("ANN_TRADES"), QStringLiteral("ann-trades"),
                                     QStringLiteral("Ann-Trades")}) {
        EXPECT_EQ(runTask(bob.client.username.checkUsername(lookAlike)), UsernameStatus::taken)
            << lookAlike.toStdString();
        EXPECT_EQ(refusalOfClaim(bob.client, lookAlike), UsernameStatus::taken)
            << lookAlike.toStdString();
    }
    EXPECT_EQ(runTask(bob.client.username.checkUsername("ann__trades")), UsernameStatus::available)
        << "a name of other characters is another name";
    const QString suggested = runTask(bob.client.username.suggestUsername());
    EXPECT_EQ(runTask(bob.client.username.checkUsername(suggested)), UsernameStatus::available);
    EXPECT_TRUE(runTask(bob.client.exchange.handle()).listingAdmin);
}

// A GitHub account's floor name is its handle: the sign-in names it where that name is free,
// and the room hears of it. A handle that another trader holds, or that is no floor name, leaves
// the trader to choose, as a Google or Apple account always does.
TEST_F(FloorIdentityTest, AGitHubSignInIsNamedByItsHandleWhereThatNameIsFree) {
    test::OtherTrader taker(server, "taker");
    runTask(taker.client.username.claimUsername("Carol"));
    struct Handle {
        QString handle;
        std::optional<QString> named;
        UsernameStatus why;  // the name step's reason
        QString proposal;    // a free name made from the handle
    };
    const std::vector<Handle> handles{
        // Free: named as GitHub spells it.
        {"Dana-7", QStringLiteral("Dana-7"), UsernameStatus::alreadyNamed, "Dana-7"},
        {"carol", std::nullopt, UsernameStatus::taken, "carol1"},  // taken, in another case
        // By the first of them: a number after it, never a look-alike ("dana_7").
        {"dana-7", std::nullopt, UsernameStatus::taken, "dana-71"},
        {"Sim-Trend", std::nullopt, UsernameStatus::taken, "sim-trend1"},  // a simulated trader
        // Names that only read as a held one are taken too.
        {"dana_7", std::nullopt, UsernameStatus::taken, "dana_71"},
        {"sim_trend", std::nullopt, UsernameStatus::taken, "sim_trend1"},
        {"x", std::nullopt, UsernameStatus::invalid, "x_trader"},  // too short: padded
        {"Ab", std::nullopt, UsernameStatus::invalid, "ab_trader"},
        {"admin", std::nullopt, UsernameStatus::reserved, "admin1"},
        // No number makes it a name the floor allows: the plain proposal, at once.
        {"scammer", std::nullopt, UsernameStatus::objectionable, "trader"},
    };
    for (const auto& [handle, named, why, proposal] : handles) {
        SCOPED_TRACE(handle.toStdString());
        test::FloorTrader trader(server.url());
        const QString verifier = QStringLiteral("w").repeated(43);
        const test::FetchReply page = test::fetch(
            http, test::gitHubAuthorizePage(
                      server.url(),
                      {.verifier = verifier, .state = QStringLiteral("s"), .trader = handle}));
        const QString code = queryValue(page.refresh, "code");
        ASSERT_FALSE(code.isEmpty()) << page.body.toStdString();
        runTask(trader.manager.updateSignedInUser(
            runTask(trader.client.gitHubIdp.login(GitHubIdpLoginRequest{
                .code = code, .codeVerifier = verifier, .redirectUri = "plovermint://auth"}))));
        const TraderNameWire name = runTask(trader.client.exchange.handle());
        EXPECT_TRUE(name.github);
        EXPECT_EQ(name.name, named);
        EXPECT_EQ(runTask(trader.client.username.checkGitHubHandle()), why);
        EXPECT_EQ(runTask(trader.client.username.gitHubHandle()), handle)
            << "the handle, whatever the floor name";
        const QString suggested = runTask(trader.client.username.suggestUsername());
        EXPECT_EQ(suggested, proposal);
        if (!named) {
            EXPECT_EQ(runTask(trader.client.username.checkUsername(suggested)),
                      UsernameStatus::available);
        }
    }
    const std::vector<ChatItemWire> room = server.state().chat.recent();
    EXPECT_EQ(std::count_if(room.begin(), room.end(),
                            [](const ChatItemWire& item) {
                                return item.kind == u"joined" && item.handle == u"Dana-7";
                            }),
              1);

    // Google's sign-in keeps the name step, whatever its name.
    const QString verifier = QString(43, u'g');
    QUrl authorize = server.url().resolved(QUrl("o/oauth2/v2/auth"));
    authorize.setQuery(
        "client_id=plovermint-local.apps.googleusercontent.com&response_type=code"
        "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5555%2F&code_challenge_method=S256"
        "&scope=openid%20email&state=g1&code_challenge=" +
        floor::IdentityProviders::challengeOf(verifier));
    const QString code = queryValue(test::fetch(http, authorize).location, "code");
    const QString form =
        "grant_type=authorization_code&client_id=plovermint-local.apps."
        "googleusercontent.com&redirect_uri=http%3A%2F%2F127.0.0.1%3A5555%2F&code_verifier=" +
        verifier + "&code=" + QUrl::toPercentEncoding(code);
    const QJsonObject tokens =
        QJsonDocument::fromJson(
            test::fetch(http, server.url().resolved(QUrl("token")), form.toUtf8(), true).body)
            .object();
    test::FloorTrader google(server.url());
    runTask(google.manager.updateSignedInUser(runTask(google.client.googleIdp.login(
        GoogleIdpLoginRequest{.idToken = tokens.value("id_token").toString(),
                              .accessToken = tokens.value("access_token").toString()}))));
    EXPECT_FALSE(runTask(google.client.exchange.handle()).name.has_value());
    EXPECT_EQ(runTask(google.client.username.checkGitHubHandle()), UsernameStatus::invalid)
        << "no GitHub handle";
    EXPECT_EQ(runTask(google.client.username.gitHubHandle()), QString());
}

TEST_F(FloorIdentityTest, SettingsAndDevicesAreStoredPerTrader) {
    signIn();
    test::OtherTrader bob(server, "bob");
    const EmailSettingsWire bobsMail = runTask(bob.client.emails.settings());

    EmailSettingsWire mail = runTask(client.emails.settings());
    const std::optional<QString> address = mail.address;
    ASSERT_TRUE(address.has_value());
    mail.dailyRecap = false;
    mail.productUpdates = true;
    mail.address = QStringLiteral("elsewhere@example.com");
    runTask(client.emails.setSettings(mail));
    const EmailSettingsWire stored = runTask(client.emails.settings());
    EXPECT_FALSE(stored.dailyRecap);
    EXPECT_TRUE(stored.productUpdates);
    EXPECT_EQ(stored.address, address) << "mail goes to the sign-in's address";
    EXPECT_EQ(runTask(bob.client.emails.settings()).toString(), bobsMail.toString());

    runTask(client.emails.setLanguage("pt-BR"));
    EXPECT_EQ(statusOf([&] { runTask(client.emails.setLanguage("<b>")); }), 400);

    PushSettingsWire push = runTask(client.push.settings());
    push.mentions = false;
    push.strategy = false;
    runTask(client.push.setSettings(push));
    EXPECT_EQ(runTask(client.push.settings()).toString(), push.toString());
    EXPECT_TRUE(runTask(bob.client.push.settings()).mentions);
    EXPECT_FALSE(runTask(bob.client.push.settings()).strategy.has_value());

    // A device token belongs to whoever registered it last; only its holder unregisters it.
    const QUuid ann = server.state().auth.traders().keys().front();
    runTask(registerDevice(client, "device-1", "en"));
    EXPECT_EQ(server.state().traderIdentity.tokensOf(ann), std::vector<QString>{"device-1"});
    runTask(registerDevice(bob.client, "device-1", "de"));
    EXPECT_TRUE(server.state().traderIdentity.tokensOf(ann).empty());
    runTask(client.push.unregister("device-1"));
    EXPECT_EQ(server.state().traderIdentity.tokensOf(bob.id), std::vector<QString>{"device-1"});
    runTask(bob.client.push.unregister("device-1"));
    EXPECT_TRUE(server.state().traderIdentity.tokensOf(bob.id).empty());
    EXPECT_EQ(statusOf([&] { runTask(registerDevice(client, "", "en")); }), 400);
}

TEST_F(FloorIdentityTest, TheStoresSaveAndRestoreWhatTheyHold) {
    signIn();
    runTask(client.exchange.savePrefs("{\"b\":1, \"a\":2}"));
    runTask(registerDevice(client, "device-1", "en"));

    floor::FloorServer restarted(test::floorOptions());
    floor::FloorState& from = server.state();
    floor::FloorState& to = restarted.state();
    to.traderIdentity.restore(core::parseJson(core::writeJson(from.traderIdentity.save())));
    to.prefs.restore(core::parseJson(core::writeJson(from.prefs.save())));
    const QUuid ann = from.auth.traders().keys().front();
    EXPECT_EQ(to.prefs.document(ann), QStringLiteral("{\"b\":1, \"a\":2}"));
    EXPECT_EQ(to.traderIdentity.tokensOf(ann), std::vector<QString>{"device-1"});
    EXPECT_THROW(to.prefs.restore(core::parseJson("{\"not-an-id\":\"{}\"}")), core::FormatError);
    EXPECT_EQ(to.prefs.document(ann), QStringLiteral("{\"b\":1, \"a\":2}")) << "kept on failure";
}

TEST_F(FloorIdentityTest, StrategyCallsAreServedAndAnUnknownOneAnswersNotFound) {
    const AuthSuccess session = signIn();
    EXPECT_EQ(runTask(client.strategy.status()).state, QStringLiteral("none"));
    // The client keeps the status only; the text is for whoever reads the reply.
    const floor::RpcReply reply = server.rpc().handle(floor::RpcRequest{
        .endpoint = "strategy", .method = "nothing", .bearerToken = session.token});
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(QString::fromUtf8(reply.body),
              QStringLiteral("No method strategy.nothing on this server."));
}

}  // namespace
