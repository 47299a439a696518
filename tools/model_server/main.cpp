// plovermint-models: the local model server (see README.md).
#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

#include "model_server/model_options.h"
#include "model_server/model_server.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("plovermint-models"));
    const pm::models::ModelOptions options = pm::models::parseModelOptions(app.arguments());

    std::unique_ptr<pm::models::ModelServer> server;
    try {
        server = std::make_unique<pm::models::ModelServer>(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "plovermint-models: %s\n", error.what());
        return 1;
    }
    std::printf("plovermint-models listening on %s\n", qPrintable(server->url().toString()));
    std::fflush(stdout);

    // SIGINT and SIGTERM end the event loop through a pipe.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
