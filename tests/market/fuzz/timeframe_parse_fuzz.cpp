// Interval texts come back from stored preferences and from the server: any text must parse
// to an interval whose text form reads back to itself, or to nothing.
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "market/timeframe.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parsed = pm::market::Timeframe::parse(text);
    if (parsed) {
        if (parsed->count < 1 || pm::market::Timeframe::parse(parsed->code()) != parsed) {
            pm::test::fuzzCheckFailed("an interval read has a count and reads back from its code");
        }
        (void)parsed->label();
        (void)parsed->seconds();
        (void)parsed->section();
    }
    return 0;
}
