#pragma once

// The account feed and a symbol desk on "CLD" against the local floor server, signed in.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

#include "account_feed_fixture.h"
#include "app/terminal/symbol_desk.h"
#include "floor_server/floor_fixture.h"

namespace pm::test {

// The test floor's options with one more contract, `symbol`, traded as CLD is (its data in a
// folder that lives as long as the test process and goes with it).
inline floor::FloorOptions floorOptionsWith(const QString& symbol) {
    static const QTemporaryDir folder;
    floor::FloorOptions options = floorOptions();
    const QDir source(options.dataDir);
    const QDir target(folder.path());
    QFile::copy(source.filePath("repositories.json"), target.filePath("repositories.json"));
    QFile file(source.filePath("contracts.json"));
    file.open(QIODevice::ReadOnly);
    QJsonObject data = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray contracts = data.value("contracts").toArray();
    QJsonObject extra = contracts.at(0).toObject();
    extra["symbol"] = symbol;
    extra["name"] = symbol + " Test";
    extra.remove("names");
    contracts.append(extra);
    data["contracts"] = contracts;
    QFile out(target.filePath("contracts.json"));
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(QJsonDocument(data).toJson());
    options.dataDir = folder.path();
    return options;
}

class DeskOnTheFloor : public FloorTest {
  protected:
    explicit DeskOnTheFloor(floor::FloorOptions options = floorOptions())
        : FloorTest(std::move(options)) {}

    using AccountFeed = app::terminal::AccountFeed;
    using SymbolDesk = app::terminal::SymbolDesk;

    void SetUp() override {
        signIn();
        const app::terminal::SignInState signInState{.signingOut = &signingOut,
                                                     .session = &manager};
        feed = std::make_unique<AccountFeed>(
            AccountFeed::servicesOf(client, prefs, catalog, signInState, deskClock, *random));
        ASSERT_TRUE(stepUntil([&] { return feed->account.value() != nullptr; }));
        desk = makeDesk(*feed, QStringLiteral("CLD"), nullptr);
    }

    // A desk over `accountFeed` with this fixture's sign-in, clock and random source, as the
    // program makes one for the main window or a symbol window.
    std::unique_ptr<SymbolDesk> makeDesk(AccountFeed& accountFeed, const QString& symbol,
                                         app::terminal::DeskChartStore* chartStore) {
        return std::make_unique<SymbolDesk>(
            SymbolDesk::Services{.feed = accountFeed,
                                 .floorStream = {},
                                 .signIn = {.signingOut = &signingOut, .session = &manager},
                                 .clock = deskClock,
                                 .random = *random,
                                 .chartStore = chartStore},
            symbol);
    }
    void TearDown() override {
        desk.reset();
        feed.reset();
        drainEvents();
    }

    // Starts at the floor's time, so "now" and "today" are the floor's too.
    FloorFeedParts parts{client, server.clock().nowMilliseconds()};
    core::FakeClock& deskClock = parts.clock;
    std::unique_ptr<core::RandomSource>& random = parts.random;
    app::terminal::ContractCatalog& catalog = parts.catalog;
    FakePrefs prefs;
    core::Observable<bool> signingOut{false};
    std::unique_ptr<AccountFeed> feed;
    std::unique_ptr<SymbolDesk> desk;
};

}  // namespace pm::test
