// plovermint-models: the local model server (see README.md).
#include <QCoreApplication>

#include <cstdio>
#include <optional>

#include "model_server/model_options.h"
#include "model_server/model_server.h"
#include "tool_support/stop_signals.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("plovermint-models"));
    const pm::models::ModelOptions options = pm::models::parseModelOptions(app.arguments());

    // SIGINT, SIGTERM and SIGHUP save and end the event loop. Listened for before the server is
    // made: a stop while it starts, or as soon as the run reads the first line, waits for the
    // event loop instead of ending a server that did not save.
    std::unique_ptr<pm::models::ModelServer> server;
    std::optional<bool> saved;
    const auto stop = pm::tools::onStopSignal([&] {
        if (!saved) {
            saved = server->shutdown();
        }
        QCoreApplication::quit();
    });
    try {
        server = std::make_unique<pm::models::ModelServer>(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "plovermint-models: %s\n", error.what());
        return 1;
    }
    std::printf("plovermint-models listening on %s\n", qPrintable(server->url().toString()));
    std::fflush(stdout);
    const int status = QCoreApplication::exec();
    // A final save that failed (said on stderr) fails the run.
    return saved.value_or(true) ? status : 1;
}
