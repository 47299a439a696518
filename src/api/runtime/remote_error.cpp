/*
 * Rebuilds the text on every call, so a returned pointer lasts only until the next one.
 */
#include "api/runtime/remote_error.h"

namespace pm::api {

const char* RemoteError::what() const noexcept {
    try {
        what_ = toString().toStdString();
    } catch (...) {
        return "RemoteError";
    }
    return what_.c_str();
}

}  // namespace pm::api
