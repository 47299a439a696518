#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace pm::core {

// Failures that no caller receives (a detached task, a stream error without a handler, a
// listener that threw) end here: logged as `prefix` followed by the error's message, then shown
// to the failure observer, which error reporting installs while it runs.
void logFailure(const QString& prefix, std::exception_ptr error);

// The observer gets the error's kind ("StateError", or "unknown") and the logged line. Main
// thread only; returns the previous observer.
using FailureObserver = std::function<void(const QString& type, const QString& message)>;
FailureObserver setFailureObserver(FailureObserver observer);

// The message of an error, "unknown error" when it is no std::exception.
QString errorMessage(std::exception_ptr error);
// As errorMessage, with an `Own` error's own text (its `message()`) instead of its `what()`.
template <typename Own>
QString errorMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Own& own) {
        return own.message();
    } catch (...) {
        return errorMessage(std::current_exception());
    }
}
// The unqualified class name of an error ("TimeoutError"), "unknown" when it is no
// std::exception.
QString errorType(std::exception_ptr error);

}  // namespace pm::core
