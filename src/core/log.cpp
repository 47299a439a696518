/*
 * Sends log text to one replaceable process-wide sink or, while that is empty, to Qt's debug
 * output. Logging and sink replacement share the same static without a lock. A note's category is
 * tested before the sink is looked at, so a category that is off stays silent even with a sink
 * installed.
 */
#include "core/log.h"

#include <QDebug>
#include <utility>

namespace pm::core {
namespace {

// Built on first use, so code logging during static initialisation still finds a constructed,
// empty sink.
LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

}  // namespace

// Info and above: their debug output is off until a rule turns it on.
Q_LOGGING_CATEGORY(startupCategory, "plovermint.startup", QtInfoMsg)
Q_LOGGING_CATEGORY(platformCategory, "plovermint.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(chartCategory, "plovermint.chart", QtInfoMsg)
Q_LOGGING_CATEGORY(signInCategory, "plovermint.signin", QtInfoMsg)

const QLoggingCategory& startupLog() {
    return startupCategory();
}

const QLoggingCategory& platformLog() {
    return platformCategory();
}

const QLoggingCategory& chartLog() {
    return chartCategory();
}

const QLoggingCategory& signInLog() {
    return signInCategory();
}

void logDebug(const QString& message) {
    if (const LogSink& sink = currentSink()) {
        sink(message);
        return;
    }
    qDebug().noquote() << message;
}

void logNote(const QLoggingCategory& category, const QString& message) {
    if (!category.isDebugEnabled()) {
        return;
    }
    if (const LogSink& sink = currentSink()) {
        sink(message);
        return;
    }
    QMessageLogger(nullptr, 0, nullptr, category.categoryName()).debug().noquote() << message;
}

LogSink setLogSink(LogSink sink) {
    return std::exchange(currentSink(), std::move(sink));
}

}  // namespace pm::core
