#pragma once

#include "core/errors.h"

namespace pm::api {

// A body that is not a well-formed record. The texts are what callers and logs see; the
// truncation text is kept word for word because the server's other clients report it the same.
class PbFormatError : public core::FormatError {
  public:
    using core::FormatError::FormatError;

    static PbFormatError truncated();
    static PbFormatError invalidTag();
    static PbFormatError malformedVarint();
    static PbFormatError invalidWireType();
    static PbFormatError endGroupMismatch();
    static PbFormatError tooDeep();
};

}  // namespace pm::api
