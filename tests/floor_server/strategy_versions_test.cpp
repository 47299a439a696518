// The strategy endpoint's versions, checks, templates and launch state through the project's
// client: saved versions are numbered from 1 and listed newest first, a text that does not check
// is refused with the checker's own errors, a closed floor refuses the actions that change
// something, and only a listing admin opens or closes it.
#include "api/client_exceptions.h"
#include "floor_fixture.h"
#include "floor_other_trader.h"
#include "floor_server/floor_strategy_status.h"
#include "strategy_language/rule_renderer.h"

using namespace pm;
using namespace pm::api;
using pm::test::runTask;

namespace strategy_versions_test {

namespace {

// The final newline matters, because tests add further rules such as "keep while rank <= 3"
// straight onto the end of this text.
const QString kText = QStringLiteral(
    "strategy \"Momentum\"\nuniverse all\nscore close - close[1]\npick top 2\nrebalance hourly\n");

// Runs the call and hands back the refusal as a value, so a test can compare its code and its
// errors. An exception of another type passes through and fails the test by itself. A call that
// succeeds adds a failure without stopping the test, and the default refusal returned then goes
// into the caller's own checks.
StrategyRefusedException strategyRefused(const std::function<void()>& call) {
    try {
        call();
    } catch (const StrategyRefusedException& e) {
        return e;
    }
    ADD_FAILURE() << "not refused";
    return {};
}

class FloorStrategyVersions : public test::FloorTest {
  protected:
    // Static because the constructor calls it to build the argument of FloorTest, before any part
    // of this object exists. Only bob is a listing admin, so the trader whom signIn() signs in can
    // be refused as one who is not.
    static floor::FloorOptions options(bool launched) {
        floor::FloorOptions options = test::floorOptions();
        options.listingAdmins = {QStringLiteral("github:bob")};
        options.strategyLaunched = launched;
        return options;
    }
    explicit FloorStrategyVersions(bool launched = true) : FloorTest(options(launched)) {}

    // Waits for the save to finish and throws what the server refused it with, which is what
    // strategyRefused catches. Passing the same idempotency key in call makes a second save a
    // repeat of the first.
    StrategyVersionWire save(const QString& text, std::optional<QString> note = std::nullopt,
                             CallOptions call = {}) {
        return runTask(client.strategy.save(
            StrategySaveRequest{.text = text, .note = std::move(note), .applyNow = false}, call));
    }
};

// The same fixture on a floor that starts unlaunched, with bob still able to open it.
class FloorStrategyClosed : public FloorStrategyVersions {
  protected:
    FloorStrategyClosed() : FloorStrategyVersions(false) {}
};

TEST_F(FloorStrategyVersions, SavedVersionsAreNumberedFromOneAndListedNewestFirst) {
    signIn();
    EXPECT_TRUE(runTask(client.strategy.versions()).empty());
    EXPECT_EQ(runTask(client.strategy.status()).state, QStringLiteral("none"));

    const StrategyVersionWire first = save(kText, QStringLiteral("first"));
    // Four steps move the floor's clock by 1000 ms, 250 ms each, which is the difference expected
    // between the two createdAtMs values.
    step(4);
    // The emoji takes two UTF-16 units, so the note is 201 units long and a plain cut at 200 would
    // keep half of the pair. The expected note therefore ends after the 199 letters.
    const QString longNote = QString(199, u'n') + QString::fromUtf8("😀");
    const StrategyVersionWire second = save(kText + "keep while rank <= 3\n", longNote);
    EXPECT_EQ(first.version, 1);
    EXPECT_EQ(first.name, QStringLiteral("Momentum"));
    EXPECT_EQ(first.createdAtMs, test::kFloorStartMs);
    EXPECT_EQ(second.version, 2);
    EXPECT_EQ(second.createdAtMs, test::kFloorStartMs + 1000);
    // A note past 200 UTF-16 units is cut there, never inside a surrogate pair.
    EXPECT_EQ(second.note, QString(199, u'n'));

    const std::vector<StrategyVersionWire> versions = runTask(client.strategy.versions());
    ASSERT_EQ(versions.size(), 2u);
    // Whole records are compared, so the list has to give back exactly what each save answered,
    // cut note included.
    EXPECT_EQ(versions[0], second);
    EXPECT_EQ(versions[1], first);
    const StrategyStatusWire status = runTask(client.strategy.status());
    // A saved bot is one, stopped until the trader starts it.
    EXPECT_EQ(status.state, QStringLiteral("stopped"));
    EXPECT_EQ(status.version, 2);
    EXPECT_TRUE(status.available);

    // A save repeated with its key makes one version.
    const CallOptions key{.idempotencyKey = QStringLiteral("6f0c1a52-5d7e-4f43-9d55-0a4c3f1e2b7d")};
    // The text equals that of version 1 and still makes a new version: only the key marks a
    // repeat, not the text.
    const StrategyVersionWire third = save(kText, std::nullopt, key);
    EXPECT_EQ(save(kText, std::nullopt, key), third);
    EXPECT_EQ(runTask(client.strategy.versions()).size(), 3u);

    // Another trader sees none of them.
    test::OtherTrader bob(server, "bob");
    EXPECT_TRUE(runTask(bob.client.strategy.versions()).empty());
}

TEST_F(FloorStrategyVersions, ChecksGiveTheCheckersErrorsAndTheRenderersRules) {
    signIn();
    const std::vector<QString> texts{
        kText,
        kText + "exit if close < ta.sma(close, 20) on 1h\nstop 2 * ta.atr(14)\n",
        QStringLiteral("strategy \"x\"\nuniverse NOPE\nscore close\n"),
        QString(),
    };
    for (const QString& text : texts) {
        // The expected result comes from the checker itself, run on the same server's state, so
        // this test holds no copy of the messages and follows the checker when they change.
        const strategy_language::StrategyCheck expected =
            floor::checkStrategyText(server.state(), text);
        const StrategyCheckWire check = runTask(client.strategy.check(text));
        EXPECT_EQ(check.ok, expected.errors.empty()) << text.toStdString();
        EXPECT_EQ(check.text, text);
        // This must stop the test on a difference, since the loop below indexes check.errors by
        // the size of the expected list.
        ASSERT_EQ(check.errors.size(), expected.errors.size());
        for (std::size_t i = 0; i < expected.errors.size(); ++i) {
            EXPECT_EQ(check.errors[i].line, expected.errors[i].pos.line);
            EXPECT_EQ(check.errors[i].col, expected.errors[i].pos.column);
            EXPECT_EQ(check.errors[i].message, expected.errors[i].message);
        }
        // The program is rendered even when the check found errors, so a text that fails must
        // still return the rules the checker could read from it.
        const auto rendered = strategy_language::renderStrategy(expected.program);
        ASSERT_EQ(check.rules.size(), rendered.size());
        for (std::size_t i = 0; i < rendered.size(); ++i) {
            EXPECT_EQ(check.rules[i].key, rendered[i].key);
            EXPECT_EQ(check.rules[i].section,
                      strategy_language::renderSectionName(rendered[i].section));
            EXPECT_EQ(check.rules[i].line, rendered[i].line);
            EXPECT_NO_THROW(core::parseJson(check.rules[i].args));
        }
        // Only texts with errors are sent to save. One that checks would be stored and break the
        // count of zero versions at the end.
        if (!expected.errors.empty()) {
            const StrategyRefusedException refused = strategyRefused([&] { save(text); });
            EXPECT_EQ(refused.code, StrategyRefusal::doesNotCheck);
            ASSERT_TRUE(refused.errors);
            EXPECT_EQ(*refused.errors, check.errors);
        }
    }
    EXPECT_EQ(runTask(client.strategy.check(texts[1])).name, QStringLiteral("Momentum"));
    EXPECT_EQ(runTask(client.strategy.versions()).size(), 0u);
}

TEST_F(FloorStrategyVersions, TemplatesCheckAndContractsAreTheListedOnes) {
    signIn();
    const std::vector<StrategyTemplateWire> templates = runTask(client.strategy.templates());
    ASSERT_GE(templates.size(), 3u);
    for (const StrategyTemplateWire& t : templates) {
        const StrategyCheckWire check = runTask(client.strategy.check(t.text));
        // The message is read only if there is an error, so a check that fails with an empty list
        // is reported instead of being indexed.
        EXPECT_TRUE(check.ok) << t.id.toStdString() << ": "
                              << (check.errors.empty() ? ""
                                                       : check.errors[0].message.toStdString());
        EXPECT_EQ(t.rules, check.rules);
        EXPECT_EQ(t.name, check.name);
        EXPECT_FALSE(t.backtest);  // none until the daily sample has run
    }
    const std::vector<StrategyContractWire> contracts = runTask(client.strategy.contracts());
    const CatalogWire catalog = runTask(client.catalog.get("en"));
    // Contracts are then compared index by index, so the two lists must agree in order as well as
    // in content.
    ASSERT_EQ(contracts.size(), catalog.contracts.size());
    for (std::size_t i = 0; i < contracts.size(); ++i) {
        EXPECT_EQ(contracts[i].symbol, catalog.contracts[i].symbol);
        EXPECT_EQ(contracts[i].category, catalog.contracts[i].category);
        EXPECT_GT(contracts[i].dayVolume, 0);
    }
}

TEST_F(FloorStrategyClosed, AClosedFloorRefusesChangesAndOnlyAListingAdminOpensIt) {
    signIn();
    test::OtherTrader bob(server, "bob");  // a listing admin
    // The launch record below is expected to name the admin who changed it by this username.
    runTask(bob.client.username.claimUsername("bob"));

    EXPECT_FALSE(runTask(client.strategy.status()).available);
    EXPECT_FALSE(runTask(client.exchange.handle()).strategyAvailable);
    // The same closed floor is available to a listing admin, so availability depends on who asks.
    EXPECT_TRUE(runTask(bob.client.strategy.status()).available);
    EXPECT_TRUE(runTask(bob.client.exchange.handle()).strategyAvailable);
    EXPECT_EQ(strategyRefused([&] { save(kText); }).code, StrategyRefusal::unavailable);
    // What serves a closed floor still serves.
    EXPECT_TRUE(runTask(client.strategy.versions()).empty());
    EXPECT_TRUE(runTask(client.strategy.check(kText)).ok);

    EXPECT_EQ(strategyRefused([&] { runTask(client.strategy.setLaunched(true)); }).code,
              StrategyRefusal::notAdmin);
    // Read again after the refusal, to show that the refused call left the floor closed.
    EXPECT_FALSE(runTask(client.strategy.launchState()).launched);
    step(8);
    const StrategyLaunchWire launched = runTask(bob.client.strategy.setLaunched(true));
    EXPECT_TRUE(launched.launched);
    EXPECT_EQ(launched.changedBy, QStringLiteral("bob"));
    // Eight steps of 250 ms after the start.
    EXPECT_EQ(launched.changedAtMs, test::kFloorStartMs + 2000);
    EXPECT_EQ(runTask(client.strategy.launchState()), launched);
    EXPECT_TRUE(runTask(client.strategy.status()).available);
    // Version 1 shows that the save refused while the floor was closed used up no number.
    EXPECT_EQ(save(kText).version, 1);
    EXPECT_TRUE(runTask(client.exchange.handle()).hasStrategy);
}

TEST_F(FloorStrategyVersions, TooLittleRealHistoryIsMadeUpBackwardsAndSaidSo) {
    signIn();
    const QString text = QStringLiteral(
        "strategy \"Made\"\nuniverse CLD, GLD\nscore close\npick top 1\nrebalance hourly\n");
    const BacktestReportWire r =
        runTask(client.strategy.backtest(text, {}), std::chrono::seconds(30));
    EXPECT_TRUE(r.simulated);
    ASSERT_TRUE(r.history);
    // Two days of bars were made at start; the run needs 30 and its warm-up.
    EXPECT_EQ(r.history->days, 2);
    EXPECT_EQ(r.history->neededDays, 31);
    // The start is rounded down to its minute by integer division and two days are taken off:
    // 10:00:30 becomes 10:00:00 two days earlier.
    EXPECT_EQ(r.history->sinceMs, test::kFloorStartMs / 60'000 * 60'000 - 2 * 24 * 3'600'000);
    // One equity point an hour over 30 days gives 720.
    EXPECT_EQ(r.equity.size(), 30u * 24);  // the span ends on the hour
    // The same floor and seed make the same history: a second run gives the same report.
    EXPECT_EQ(runTask(client.strategy.backtest(text, {}), std::chrono::seconds(30)), r);
}

TEST_F(FloorStrategyVersions, TheStrategySectionSavesAndRestores) {
    signIn();
    save(kText, QStringLiteral("one"));
    save(kText);
    // This floor starts closed, so the launched state found after the restore can only have come
    // from the saved section.
    floor::FloorServer restarted(options(false));
    floor::FloorStrategy& from = server.state().strategy;
    floor::FloorStrategy& to = restarted.state().strategy;
    // The section goes through written JSON and back, so a value that is lost or changed in the
    // text shows up here.
    to.restore(core::parseJson(core::writeJson(from.save())));
    EXPECT_EQ(core::writeJson(to.save()), core::writeJson(from.save()));
    EXPECT_TRUE(to.launch().launched);
    // Only one trader has signed in on this server, so the first key is hers.
    const QUuid ann = server.state().auth.traders().keys().front();
    ASSERT_NE(to.find(ann), nullptr);
    EXPECT_EQ(to.find(ann)->versions.size(), 2u);
    // The stored list runs from oldest to newest, the reverse of what the versions call returns.
    EXPECT_EQ(to.find(ann)->versions[0].note, QStringLiteral("one"));
    EXPECT_THROW(
        to.restore(core::parseJson("{\"launch\":{\"launched\":true},\"bots\":{\"x\":{}}}")),
        core::FormatError);
    // A restore that throws must leave the bots it would have replaced as they were.
    EXPECT_EQ(to.find(ann)->versions.size(), 2u);
}

}  // namespace

}  // namespace strategy_versions_test
