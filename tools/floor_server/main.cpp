// plovermint-floor: the local floor server (see README.md).
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

#include "floor_server/floor_options.h"
#include "floor_server/floor_server.h"
#include "tool_support/stop_signals.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("plovermint-floor"));
    const pm::floor::FloorOptions options = pm::floor::parseFloorOptions(app.arguments());

    std::unique_ptr<pm::floor::FloorServer> server;
    try {
        server = std::make_unique<pm::floor::FloorServer>(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "plovermint-floor: %s\n", error.what());
        return 1;
    }
    std::printf("plovermint-floor listening on %s\n", qPrintable(server->url().toString()));
    std::fflush(stdout);

    // SIGINT and SIGTERM end the event loop, so that sockets hear serverRestart first.
    const auto stop = pm::tools::onStopSignal([&] {
        server->shutdown();
        // Let the closing frames go out before the sockets go.
        QTimer::singleShot(200, &app, &QCoreApplication::quit);
    });
    return QCoreApplication::exec();
}
