#include "floor_server/floor_options.h"

#include <QCommandLineParser>

#include <random>

#include "floor_server/floor_bounds.h"
#include "tool_support/command_line.h"

namespace pm::floor {

using tools::failOption;
using tools::integerOption;
using tools::valueOption;

FloorOptions parseFloorOptions(const QStringList& arguments) {
    const FloorOptions defaults;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The local floor server: the product server's RPC and live stream on loopback."));
    parser.addHelpOption();
    const auto number = [](auto value) { return QString::number(value); };
    parser.addOptions({
        valueOption("port", "Port on 127.0.0.1; 0 picks a free one (printed).", "0"),
        valueOption("seed",
                    "Seed of the simulated market (none: a new one at every start). A restart on "
                    "the state file mixes it with the number of starts before.",
                    ""),
        valueOption("speed", "How lively the floor is (volatility and trade rate).", "1"),
        QCommandLineOption("stepped-clock",
                           "Time stands still until POST /control/advance?ms=N moves it."),
        valueOption("start-time-ms", "Start of the stepped clock (ms since the epoch).", "0"),
        valueOption("history-days", "Days of one-minute bars made at start.",
                    number(defaults.historyDays)),
        valueOption("history-file", "JSON of minute bars per contract, used instead of made ones.",
                    ""),
        valueOption("data-dir", "Folder of contracts.json.", PLOVERMINT_FLOOR_DATA_DIR),
        valueOption("secret-file",
                    "File of the run's secret: the authorize pages approve a name only for the "
                    "run's program, and the control endpoint wants it.",
                    ""),
        valueOption("approve-as", "Trader name the authorize pages approve without asking (tests).",
                    ""),
        QCommandLineOption("listing-admin",
                           "A trader who administers listings, as provider:name (github:ann); "
                           "may be given more than once.",
                           QStringLiteral("provider:name")),
        valueOption("access-token-lifetime", "Access token lifetime in seconds.",
                    number(defaults.accessTokenLifetimeSeconds)),
        valueOption("refresh-token-lifetime", "Refresh token lifetime in seconds.",
                    number(defaults.refreshTokenLifetimeSeconds)),
        valueOption("github-client-id", "Client id the GitHub authorize page accepts.",
                    defaults.githubClientId),
        valueOption("google-client-id", "Client id the Google pages accept.",
                    defaults.googleClientId),
        valueOption("google-client-secret", "Client secret the Google token endpoint wants.", ""),
        valueOption("apple-client-id", "Services id the Apple authorize page accepts.",
                    defaults.appleClientId),
        valueOption("minimum-build", "Lowest supported build in app/versions.json.",
                    number(defaults.minimumBuild)),
        valueOption("update-url", "Update address in app/versions.json.", ""),
        valueOption("max-symbols", "Symbol channels one socket may hold.",
                    number(defaults.maxSymbolsPerSocket)),
        valueOption("fault-drop-delta", "Drop every n-th delta of a socket.", "0"),
        valueOption("fault-reorder-delta", "Send every n-th delta of a socket after the next.",
                    "0"),
        valueOption("fault-close-after", "Close a socket after n frames.", "0"),
        valueOption("fault-stall-after", "Send nothing more to a socket after n frames.", "0"),
        valueOption("strategy-launched", "Whether bots are open to every trader (1 or 0).", "1"),
        valueOption("backtest-budget-ms", "Time one backtest or replay may take.",
                    number(defaults.backtestBudgetMs)),
        valueOption("state-file", "JSON file the state is saved to and restored from.", ""),
        valueOption("state-save-seconds", "Seconds between saves of the state file.",
                    number(defaults.stateSaveSeconds)),
    });
    parser.process(arguments);

    FloorOptions options;
    options.port = static_cast<std::uint16_t>(integerOption(parser, "port", 0, 65535));
    // Without a seed every start walks a path of its own: nobody knows the coming prices.
    options.seed = parser.value("seed").isEmpty()
                       ? std::random_device{}()
                       : static_cast<std::uint32_t>(integerOption(parser, "seed", 0, 0xffffffffLL));
    bool speedOk = false;
    options.speed = parser.value("speed").toDouble(&speedOk);
    if (!speedOk || !(options.speed >= 0.0) || options.speed > kMaxSpeed) {
        failOption(QStringLiteral("--speed takes a number from 0 (a still market) to 100"));
    }
    options.steppedClock = parser.isSet("stepped-clock");
    options.startTimeMs = integerOption(parser, "start-time-ms", 0, 253402300799000LL);
    options.historyDays = static_cast<int>(integerOption(parser, "history-days", 0, 365));
    options.dataDir = parser.value("data-dir");
    options.historyFile = parser.value("history-file");
    options.runSecret = tools::secretFileOption(parser, QStringLiteral("secret-file"));
    if (!parser.value("approve-as").isEmpty()) {
        options.approveAs = parser.value("approve-as");
    }
    for (const QString& admin : parser.values("listing-admin")) {
        if (!admin.contains(u':')) {
            failOption(
                QStringLiteral("--listing-admin takes provider:name, for example github:ann"));
        }
        options.listingAdmins.append(admin);
    }
    options.accessTokenLifetimeSeconds =
        integerOption(parser, "access-token-lifetime", 1, 365LL * 24 * 3600);
    options.refreshTokenLifetimeSeconds =
        integerOption(parser, "refresh-token-lifetime", 1, 3650LL * 24 * 3600);
    options.githubClientId = parser.value("github-client-id");
    options.googleClientId = parser.value("google-client-id");
    options.googleClientSecret = parser.value("google-client-secret");
    options.appleClientId = parser.value("apple-client-id");
    options.minimumBuild = static_cast<int>(integerOption(parser, "minimum-build", 0, 1 << 30));
    options.updateUrl = parser.value("update-url");
    options.maxSymbolsPerSocket = static_cast<int>(integerOption(parser, "max-symbols", 1, 10000));
    options.faults.dropDeltaEvery =
        static_cast<int>(integerOption(parser, "fault-drop-delta", 0, 1 << 30));
    options.faults.reorderDeltaEvery =
        static_cast<int>(integerOption(parser, "fault-reorder-delta", 0, 1 << 30));
    options.faults.closeAfterFrames =
        static_cast<int>(integerOption(parser, "fault-close-after", 0, 1 << 30));
    options.faults.stallAfterFrames =
        static_cast<int>(integerOption(parser, "fault-stall-after", 0, 1 << 30));
    options.strategyLaunched = integerOption(parser, "strategy-launched", 0, 1) == 1;
    options.backtestBudgetMs = integerOption(parser, "backtest-budget-ms", 0, 3600LL * 1000);
    options.stateFile = parser.value("state-file");
    options.stateSaveSeconds =
        static_cast<int>(integerOption(parser, "state-save-seconds", 1, 24 * 3600));
    return options;
}

}  // namespace pm::floor
