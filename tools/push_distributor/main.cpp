// plovermint-push-distributor: a UnifiedPush distributor for development (see README.md).
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

#include "push_distributor/push_distributor.h"
#include "tool_support/command_line.h"
#include "tool_support/stop_signals.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("plovermint-push-distributor"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A UnifiedPush distributor on the session bus with loopback endpoints."));
    parser.addHelpOption();
    parser.addOption(pm::tools::valueOption(QStringLiteral("port"),
                                            QStringLiteral("The loopback HTTP port (0: any)."),
                                            QStringLiteral("0")));
    parser.addOption(pm::tools::valueOption(QStringLiteral("name"),
                                            QStringLiteral("The distributor's name on the bus."),
                                            QStringLiteral("plovermint_dev")));
    parser.process(app);

    pm::tools::PushDistributor distributor(
        pm::tools::PushDistributor::Options{.bus = QDBusConnection::sessionBus(),
                                            .name = parser.value(QStringLiteral("name")),
                                            .port = static_cast<quint16>(pm::tools::integerOption(
                                                parser, QStringLiteral("port"), 0, 65535)),
                                            .now = {}});
    QString error;
    if (!distributor.start(&error)) {
        std::fprintf(stderr, "plovermint-push-distributor: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("plovermint-push-distributor listening on %s\n",
                qPrintable(distributor.baseUrl().toString()));
    std::fflush(stdout);
    const auto stop = pm::tools::onStopSignal([&] { QCoreApplication::quit(); });
    return QCoreApplication::exec();
}
