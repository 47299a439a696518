#pragma once

#include <QCommandLineParser>
#include <QString>

#include <cstdint>

namespace pm::tools {

// Says "<application name>: <message>" on stderr and exits with status 2, as for a value of
// the command line that does not parse.
[[noreturn]] void failOption(const QString& message);

// The whole-number value of an option, within [min, max]; fails otherwise.
std::int64_t integerOption(const QCommandLineParser& parser, const QString& name, std::int64_t min,
                           std::int64_t max);

// The run's secret from the file an option names (empty when the option is not given); fails when
// the file does not read or holds too short a secret.
QByteArray secretFileOption(const QCommandLineParser& parser, const QString& name);

// An option that takes a value, with its default.
QCommandLineOption valueOption(const QString& name, const QString& help, const QString& fallback);

}  // namespace pm::tools
