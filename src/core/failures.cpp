#include "core/failures.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>

#include "core/log.h"

namespace pm::core {
namespace {

FailureObserver& currentObserver() {
    static FailureObserver observer;
    return observer;
}

QString demangled(const std::type_info& type) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    QString text = QString::fromUtf8(status == 0 && name ? name.get() : type.name());
    // "pm::core::TimeoutError" -> "TimeoutError"
    const qsizetype colons = text.lastIndexOf(QStringLiteral("::"));
    return colons < 0 ? text : text.mid(colons + 2);
}

}  // namespace

QString errorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString errorType(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& failure) {
        return demangled(typeid(failure));
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

void logFailure(const QString& prefix, std::exception_ptr error) {
    const QString line = prefix + errorMessage(error);
    logDebug(line);
    // A copy: the observer may replace itself.
    if (const FailureObserver observer = currentObserver()) {
        try {
            observer(errorType(error), line);
        } catch (...) {
            logDebug(QStringLiteral("failure observer failed: ") +
                     errorMessage(std::current_exception()));
        }
    }
}

FailureObserver setFailureObserver(FailureObserver observer) {
    return std::exchange(currentObserver(), std::move(observer));
}

}  // namespace pm::core
