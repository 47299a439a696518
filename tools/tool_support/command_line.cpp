/*
 * Turns the text of command-line options into checked values and ends the process with a message
 * when one is unfit, so that callers handle no errors: both readers report through failOption(),
 * which does not return.
 */
#include "tool_support/command_line.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tool_support/server_guard.h"

namespace pm::tools {

void failOption(const QString& message) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                 qPrintable(message));
    std::exit(2);
}

std::int64_t integerOption(const QCommandLineParser& parser, const QString& name, std::int64_t min,
                           std::int64_t max) {
    bool ok = false;
    const qlonglong value = parser.value(name).toLongLong(&ok);
    // A failed parse also yields 0, which may lie within the range, so ok has to be tested as
    // well.
    if (!ok || value < min || value > max) {
        // The typed text is filled in last, so that a %1 in it is not taken for a place to fill.
        failOption(QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                       .arg(name)
                       .arg(min)
                       .arg(max)
                       .arg(parser.value(name)));
    }
    return value;
}

QByteArray secretFileOption(const QCommandLineParser& parser, const QString& name) {
    const QString path = parser.value(name);
    if (path.isEmpty()) {
        return {};
    }
    try {
        return readSecretFile(path);
    } catch (const std::runtime_error& error) {
        failOption(QStringLiteral("--%1: %2").arg(name, QString::fromStdString(error.what())));
    }
}

QCommandLineOption valueOption(const QString& name, const QString& help, const QString& fallback) {
    return QCommandLineOption(name, help, QStringLiteral("value"), fallback);
}

}  // namespace pm::tools
