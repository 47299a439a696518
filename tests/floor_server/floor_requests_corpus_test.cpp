// The floor_requests fuzz target's corpus reaches what the target is there for: its seeds place
// an order, pass the risk check and fill, as the floor's state after each seed (on a floor of its
// own) tells, not coverage. Its seeds name their routes, so a route added at the head of the
// table moves none of them; seeds whose order route is misspelt reach none of it, and the check
// says so.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <span>
#include <vector>

#include "floor_server/fuzz/floor_requests_floor.h"

namespace {

using floor_requests_fuzz::Floor;
using floor_requests_fuzz::Request;
using pm::api::ServerRoute;

struct Seed {
    QString name;
    QByteArray bytes;
};

std::vector<Seed> corpusSeeds() {
    const QDir dir(QStringLiteral(PLOVERMINT_FLOOR_REQUESTS_CORPUS));
    std::vector<Seed> seeds;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            seeds.push_back(Seed{name, file.readAll()});
        }
    }
    return seeds;
}

// The seeds that did each, every one on a floor of its own.
struct Reached {
    QStringList placed;      // order entry read an order and answered it (an id or a refusal)
    QStringList passedRisk;  // the floor holds an order of the trader's, or filled one
    QStringList filled;      // the account shows a fill: a position, a closed trade, the fees
    bool operator==(const Reached&) const = default;
};

Reached replay(const std::vector<Seed>& seeds, std::span<const ServerRoute> routes) {
    Reached reached;
    for (const Seed& seed : seeds) {
        if (seed.bytes.isEmpty() || static_cast<std::uint8_t>(seed.bytes[0]) % 5 != 0) {
            continue;  // a seed of another reader
        }
        Floor floor;
        for (const Request& request :
             floor_requests_fuzz::readRequests(QByteArrayView(seed.bytes).sliced(1))) {
            floor.send(request, routes);
        }
        const pm::api::AccountStateWire account = floor.state.accounts.state(floor.trader);
        const bool filled =
            !account.positions.empty() || account.tradesVersion > 0 || account.dayFees > 0;
        if (floor.rpc.runs(QStringLiteral("exchange"), QStringLiteral("place")) > 0) {
            reached.placed << seed.name;
        }
        if (filled || !account.orders.empty()) {
            reached.passedRisk << seed.name;
        }
        if (filled) {
            reached.filled << seed.name;
        }
    }
    return reached;
}

// What no seed did, a line each.
QStringList missing(const Reached& reached) {
    QStringList lines;
    if (reached.placed.isEmpty()) {
        lines << QStringLiteral("no seed places an order");
    }
    if (reached.passedRisk.isEmpty()) {
        lines << QStringLiteral("no seed's order passes the risk check");
    }
    if (reached.filled.isEmpty()) {
        lines << QStringLiteral("no seed's order fills");
    }
    return lines;
}

std::string described(const Reached& reached) {
    return QStringLiteral("placed: %1\npassed the risk check: %2\nfilled: %3")
        .arg(reached.placed.join(u' '), reached.passedRisk.join(u' '), reached.filled.join(u' '))
        .toStdString();
}

TEST(FloorRequestsCorpus, PlacesAnOrderThatPassesTheRiskCheckAndFills) {
    const std::vector<Seed> seeds = corpusSeeds();
    ASSERT_FALSE(seeds.empty()) << "no seeds in " << PLOVERMINT_FLOOR_REQUESTS_CORPUS;
    const Reached reached = replay(seeds, pm::api::serverRoutes());
    EXPECT_TRUE(missing(reached).isEmpty()) << missing(reached).join(u'\n').toStdString() << "\n"
                                            << described(reached);
    // A resting order passes the risk check without filling; so does one the bounds refuse after
    // it, and one that the risk check refuses does not pass it.
    EXPECT_TRUE(reached.passedRisk.contains(QStringLiteral("rpc_place_limit_resting")))
        << described(reached);
    EXPECT_FALSE(reached.passedRisk.contains(QStringLiteral("rpc_place_short_of_margin")))
        << described(reached);
    EXPECT_TRUE(reached.placed.contains(QStringLiteral("rpc_place_short_of_margin")))
        << described(reached);
}

QByteArray answerNothing(pm::api::ServerMethods&, QByteArrayView) {
    return {};
}

TEST(FloorRequestsCorpus, ARouteAddedAtTheHeadOfTheTableMovesNoSeed) {
    std::vector<ServerRoute> routes{ServerRoute{.endpoint = "aNewEndpoint",
                                                .method = "first",
                                                .change = true,
                                                .bearer = true,
                                                .invoke = &answerNothing}};
    const std::span<const ServerRoute> table = pm::api::serverRoutes();
    routes.insert(routes.end(), table.begin(), table.end());
    const std::vector<Seed> seeds = corpusSeeds();
    const Reached reached = replay(seeds, routes);
    EXPECT_TRUE(missing(reached).isEmpty()) << missing(reached).join(u'\n').toStdString();
    EXPECT_EQ(reached, replay(seeds, table)) << described(reached);
}

TEST(FloorRequestsCorpus, SeedsWhoseOrderRouteIsMisspeltFailTheCheck) {
    std::vector<Seed> seeds = corpusSeeds();
    for (Seed& seed : seeds) {
        seed.bytes.replace("exchange/place", "exchange/plcae");
    }
    const Reached reached = replay(seeds, pm::api::serverRoutes());
    EXPECT_EQ(missing(reached),
              QStringList({QStringLiteral("no seed places an order"),
                           QStringLiteral("no seed's order passes the risk check"),
                           QStringLiteral("no seed's order fills")}))
        << described(reached);
}

}  // namespace
