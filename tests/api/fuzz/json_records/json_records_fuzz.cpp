// Any record of the schema with a JSON reader, chosen by the first byte, read from the JSON
// text that follows. Bad input must end in a FormatError; a record read must write a JSON form
// that reads back to a record writing the same form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

#include "api/generated/record_lists.h"
#include "core/json.h"
#include "support/fuzz_check.h"

namespace {

template <class Record>
void roundTrip(std::string_view text) {
    Record record;
    try {
        record = Record::fromJson(pm::core::parseJson(text));
    } catch (const pm::core::FormatError&) {
        return;
    }
    const std::string once = pm::core::writeJson(record.toJson());
    const std::string twice =
        pm::core::writeJson(Record::fromJson(pm::core::parseJson(once)).toJson());
    if (once != twice) {
        pm::test::fuzzCheckFailed("what a record writes reads back equal");
    }
    (void)record.toString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    pm::api::visitJsonRecord(
        data[0] % pm::api::kJsonRecordCount,
        [&]<class Record>(std::type_identity<Record>) { roundTrip<Record>(text); });
    return 0;
}
