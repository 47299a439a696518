/*
 * Logs a listener's exception outside the template header, which needs only the declaration.
 */
#include "core/observable.h"

#include <exception>

#include "core/failures.h"

namespace pm::core::detail {

void logListenerFailure(std::exception_ptr error) {
    logFailure(QStringLiteral("listener failed: "), std::move(error));
}

}  // namespace pm::core::detail
