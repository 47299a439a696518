#include "core/log.h"

#include <QDebug>
#include <utility>

namespace pm::core {
namespace {

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

}  // namespace

void logDebug(const QString& message) {
    if (const LogSink& sink = currentSink()) {
        sink(message);
        return;
    }
    qDebug().noquote() << message;
}

LogSink setLogSink(LogSink sink) {
    return std::exchange(currentSink(), std::move(sink));
}

}  // namespace pm::core
