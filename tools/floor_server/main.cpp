// plovermint-floor: the local floor server (see README.md).
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <optional>

#include "floor_server/floor_options.h"
#include "floor_server/floor_server.h"
#include "tool_support/stop_signals.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("plovermint-floor"));
    const pm::floor::FloorOptions options = pm::floor::parseFloorOptions(app.arguments());

    // SIGINT, SIGTERM and SIGHUP save and end the event loop, so that sockets hear
    // serverRestart first. Listened for before the floor is made: a stop while it starts, or as
    // soon as the run reads the first line, waits for the event loop instead of ending a floor
    // that did not save.
    std::unique_ptr<pm::floor::FloorServer> server;
    std::optional<bool> saved;
    const auto stop = pm::tools::onStopSignal([&] {
        if (saved) {
            return;
        }
        saved = server->shutdown();
        // Let the closing frames go out before the sockets go.
        QTimer::singleShot(200, &app, &QCoreApplication::quit);
    });
    try {
        server = std::make_unique<pm::floor::FloorServer>(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "plovermint-floor: %s\n", error.what());
        return 1;
    }
    std::printf("plovermint-floor listening on %s\n", qPrintable(server->url().toString()));
    std::fflush(stdout);
    const int status = QCoreApplication::exec();
    // A final save that failed (said on stderr) fails the run.
    return saved.value_or(true) ? status : 1;
}
