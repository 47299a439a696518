#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "tool_support/server_guard.h"

namespace pm::floor {

// Faults the stream can inject so that clients' recovery paths can be exercised. Counts are per
// socket; 0 turns a fault off.
struct StreamFaults {
    int dropDeltaEvery = 0;     // every n-th delta frame is not sent
    int reorderDeltaEvery = 0;  // every n-th delta frame is sent after the one that follows it
    int closeAfterFrames = 0;   // the socket is closed without a closing frame after n frames
    int stallAfterFrames = 0;   // nothing more is sent after n frames; the socket stays open
};

struct FloorOptions {
    std::uint16_t port = 0;  // 0: a free port, printed at start
    std::uint32_t seed = 1;
    double speed = 1.0;  // how lively the simulated floor is: volatility and trade rate
    // The stepped clock stands still until the control endpoint advances it.
    bool steppedClock = false;
    std::int64_t startTimeMs = 0;  // the stepped clock's start; 0: now
    int historyDays = 30;
    QString historyFile;  // minute bars per contract instead of made ones
    QString dataDir;      // holds contracts.json

    // Sign-in. The authorize pages approve a trader's name only for an address the run's
    // program vouched for with the run's secret (which the control endpoint wants too), or, on a
    // server for tests, at once as `approveAs`; with neither they approve no one.
    QByteArray runSecret;              // empty: no run (and the control endpoint is closed)
    std::optional<QString> approveAs;  // the trader name the authorize pages approve at once
    QStringList listingAdmins;         // "provider:name" of the traders who administer listings
    std::int64_t accessTokenLifetimeSeconds = 900;
    std::int64_t refreshTokenLifetimeSeconds = 30LL * 24 * 3600;
    QString githubClientId = QStringLiteral("plovermint-local");
    QString googleClientId = QStringLiteral("plovermint-local.apps.googleusercontent.com");
    QString googleClientSecret;  // empty: the token endpoint takes any secret
    QString appleClientId = QStringLiteral("app.plovermint.local");

    // Versions feed.
    int minimumBuild = 1;
    QString updateUrl;  // empty: "<server>/download"

    int maxSymbolsPerSocket = 50;
    StreamFaults faults;

    // Bots: whether the feature is open to every trader (else only to listing admins), and the
    // time one backtest or replay may take.
    bool strategyLaunched = true;
    std::int64_t backtestBudgetMs = 15000;

    // State file: empty keeps the state in memory only.
    QString stateFile;
    int stateSaveSeconds = 30;  // cadence of saving, on the server's clock

    tools::ServerLimits limits;
};

// The options of the command line (QCommandLineParser; --help lists them). Fails with a message
// on stderr and exit status 2 for a value that does not parse.
FloorOptions parseFloorOptions(const QStringList& arguments);

}  // namespace pm::floor
