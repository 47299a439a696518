#pragma once

// The calls a scripted fake holds open for the test to answer by hand. Those still open when the
// fake goes fail, as a closed client's calls do: left unfinished, whatever awaited them waited for
// good, and its coroutines were lost with it (the sanitized run's leak report).

#include <exception>
#include <optional>

#include "core/errors.h"
#include "core/shared_task.h"

namespace pm::test {

template <typename T>
void failIfOpen(core::Completer<T>& call) {
    call.tryCompleteError(std::make_exception_ptr(core::StateError("the test's fake is gone")));
}

template <typename T>
void failIfOpen(std::optional<core::Completer<T>>& call) {
    if (call) {
        failIfOpen(*call);
    }
}

// Every call of a container of completers.
template <typename Calls>
void failOpenCalls(Calls& calls) {
    for (auto& call : calls) {
        failIfOpen(call);
    }
}

}  // namespace pm::test
