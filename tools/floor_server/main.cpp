// plovermint-floor: the local floor server (see README.md).
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

#include "floor_server/floor_options.h"
#include "floor_server/floor_server.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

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

    // SIGINT and SIGTERM end the event loop through a pipe, so that sockets hear serverRestart.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        server->shutdown();
        // Let the closing frames go out before the sockets go.
        QTimer::singleShot(200, &app, &QCoreApplication::quit);
    });
    return QCoreApplication::exec();
}
