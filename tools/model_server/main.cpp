// plovermint-models: the local model server (see README.md).
#include <QCoreApplication>

#include <cstdio>

#include "model_server/model_options.h"
#include "model_server/model_server.h"
#include "tool_support/stop_signals.h"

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
    const auto stop = pm::tools::onStopSignal([] { QCoreApplication::quit(); });
    return QCoreApplication::exec();
}
