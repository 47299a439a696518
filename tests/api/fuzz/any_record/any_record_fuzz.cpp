// Any record of the schema with a wire form, chosen by the first byte, read from the remaining
// bytes. A malformed body must end in PbFormatError; a record read must write a canonical form
// that reads back to the same bytes, and its text and JSON forms must never fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "../wire_round_trip.h"
#include "api/generated/record_lists.h"
#include "api/runtime/pb_error.h"

namespace {

using pm::api::fuzz::roundTrip;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArrayView body(reinterpret_cast<const char*>(data) + 1,
                              static_cast<qsizetype>(size - 1));
    pm::api::visitWireRecord(
        data[0] % pm::api::kWireRecordCount,
        [&]<class Record>(std::type_identity<Record>) { roundTrip<Record>(body); });
    return 0;
}
