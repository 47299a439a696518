// A stored preference text (any kind, the JSON lists included) read back: a clear
// PreferenceTypeError or a value whose tagged text reads back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/preferences_store.h"
#include "support/fuzz_check.h"

using pm::platform::PreferenceTypeError;
using pm::platform::PreferenceValue;
using pm::platform::SettingsPreferencesStore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    PreferenceValue value;
    try {
        value = SettingsPreferencesStore::decodeValue(text);
    } catch (const PreferenceTypeError&) {
        return 0;
    }
    const QString once = SettingsPreferencesStore::encodeValue(value);
    const QString twice =
        SettingsPreferencesStore::encodeValue(SettingsPreferencesStore::decodeValue(once));
    if (once != twice) {
        pm::test::fuzzCheckFailed("a stored value reads back as what was stored");
    }
    return 0;
}
