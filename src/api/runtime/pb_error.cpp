/*
 * Builds the exceptions for malformed records, with one fixed text per kind of fault, so that
 * every place that throws a kind reports it in the same words.
 */
#include "api/runtime/pb_error.h"

namespace pm::api {

PbFormatError PbFormatError::truncated() {
    return PbFormatError(
        "While parsing a protocol message, the input ended unexpectedly\n"
        "in the middle of a field. This could either mean that the input\n"
        "has been truncated or that an embedded message misreported its\n"
        "own length.\n");
}

PbFormatError PbFormatError::invalidTag() {
    return PbFormatError("Protocol message contained an invalid tag (zero).");
}

// A varint cut off by the end of the input is reported with this too, not with truncated().
PbFormatError PbFormatError::malformedVarint() {
    return PbFormatError("CodedBufferReader encountered a malformed varint.");
}

PbFormatError PbFormatError::invalidWireType() {
    return PbFormatError("Protocol message tag had invalid wire type.");
}

// Also the result when the input ends before a skipped group is closed.
PbFormatError PbFormatError::endGroupMismatch() {
    return PbFormatError("Protocol message end-group tag did not match expected tag.");
}

PbFormatError PbFormatError::tooDeep() {
    return PbFormatError("Protocol message had too many levels of nesting.");
}

}  // namespace pm::api
