#include "core/observable.h"

#include <exception>

#include "core/log.h"

namespace pm::core::detail {

void logListenerFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        logDebug(QStringLiteral("listener failed: ") + QString::fromUtf8(failure.what()));
    } catch (...) {
        logDebug(QStringLiteral("listener failed: unknown error"));
    }
}

}  // namespace pm::core::detail
