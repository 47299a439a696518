#pragma once

// Collects the log lines written while it lives, for tests that check what was logged.

#include <QStringList>

#include "core/log.h"

namespace pm::test {

class LogCapture {
  public:
    LogCapture()
        : previous_(pm::core::setLogSink([this](const QString& line) { lines_.append(line); })) {}
    ~LogCapture() { pm::core::setLogSink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return lines_; }

  private:
    QStringList lines_;
    pm::core::LogSink previous_;
};

}  // namespace pm::test
