// Outside JSON (server replies, stored documents): parsing fails cleanly or gives a document
// that writes and parses back to the same document, and the strict readers never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pm::core;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Json document;
    try {
        document = parseJson(text);
    } catch (const JsonFormatError&) {
        return 0;
    }
    if (document.is_object()) {
        for (const auto& [key, value] : document.items()) {
            try {
                (void)readInt(document, key);
            } catch (const JsonFormatError&) {
            }
            try {
                (void)readOptionalDouble(document, key);
            } catch (const JsonFormatError&) {
            }
            try {
                (void)readOptionalString(document, key);
            } catch (const JsonFormatError&) {
            }
        }
    }
    std::string written;
    try {
        written = writeJson(document);
    } catch (const JsonFormatError&) {
        return 0;  // e.g. a number too large for a double parses as infinity
    }
    if (parseJson(written) != document) {
        pm::test::fuzzCheckFailed("a document written reads back equal");
    }
    return 0;
}
