// The stored catalog and session are read back from preferences and the keychain, which a user
// or another build may have changed: any text must read or fail with a JSON format error, and a
// record that reads must write and read back equal.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/generated/records.h"
#include "core/json.h"
#include "support/fuzz_check.h"

namespace {

template <class Record>
void readBack(const pm::core::Json& json) {
    Record record;
    try {
        record = Record::fromJson(json);
    } catch (const pm::core::JsonFormatError&) {
        return;
    }
    const std::string once = pm::core::writeJson(record.toJson());
    if (pm::core::writeJson(Record::fromJson(pm::core::parseJson(once)).toJson()) != once) {
        pm::test::fuzzCheckFailed("a stored record reads back as it was written");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pm::core::Json json;
    try {
        json = pm::core::parseJson(text);
    } catch (const pm::core::JsonFormatError&) {
        return 0;
    }
    readBack<pm::api::CatalogWire>(json);
    readBack<pm::api::ContractWire>(json);
    readBack<pm::api::AuthSuccess>(json);
    return 0;
}
