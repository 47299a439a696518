// Server frames come from the network: any bytes must decode or fail with PbFormatError, and a
// decoded frame must write and read back to the same bytes.
#include <cstdint>
#include <cstdlib>

#include "api/generated/records.h"
#include "api/runtime/pb_error.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pm::api;
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    PbServerFrame frame;
    try {
        frame = PbServerFrame::fromBuffer(input);
    } catch (const PbFormatError&) {
        return 0;
    }
    const QByteArray once = frame.writeToBuffer();
    const QByteArray twice = PbServerFrame::fromBuffer(once).writeToBuffer();
    if (once != twice) {
        pm::test::fuzzCheckFailed("a frame's wire form reads back to itself");
    }
    (void)frame.toString();
    if (frame.accountSnapshot && frame.accountSnapshot->account) {
        (void)frame.accountSnapshot->account->toString();
    }
    if (frame.chat && frame.chat->frame) {
        (void)frame.chat->frame->toString();
    }
    return 0;
}
