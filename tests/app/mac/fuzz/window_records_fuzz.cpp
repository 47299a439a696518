// The stored symbol windows as any text: parsing never crashes; every record it gives is written
// back and reads again as itself; a list loaded from the text and then changed is stored in
// full, and what did not read is kept aside unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "app/mac/window_records.h"
#include "core/json.h"
#include "core/log.h"
#include "platform/preferences_store.h"
#include "support/fuzz_check.h"

namespace {

using namespace pm;
using app::mac::WindowRecord;
using app::mac::WindowRecords;

using pm::test::fuzzCheck;

void fuzzOne(const QString& text) {
    // The kept-aside note is expected for most inputs; it would drown the replay's output.
    static const core::LogSink previous = core::setLogSink([](const QString&) {});
    const WindowRecords::Reading reading = WindowRecords::read(text);
    for (const WindowRecord& record : reading.records) {
        fuzzCheck(!record.symbol.isEmpty(), "a record read has a symbol");
        const auto again =
            WindowRecord::fromJson(core::parseJson(core::writeJson(record.toJson())));
        fuzzCheck(again && *again == record, "a record reads back as it was written");
    }

    platform::InMemoryPreferencesStore store;
    store.setString(WindowRecords::kKey, text);
    const auto records = WindowRecords::load(store);
    fuzzCheck(records->records().size() <= reading.records.size(),
              "a load keeps no more records than the text holds");
    const WindowRecord added = records->add(QStringLiteral("ABC"));
    const auto stored = WindowRecords::read(store.getString(WindowRecords::kKey));
    fuzzCheck(stored.complete, "what was stored reads whole");
    fuzzCheck(stored.records == records->records(), "what was stored is what is held");
    fuzzCheck(stored.records.back() == added, "the record added is stored last");
    fuzzCheck(store.containsKey(WindowRecords::kUnreadableKey) == !reading.complete,
              "a text that does not read whole is kept aside, and only one");
    if (!reading.complete) {
        fuzzCheck(store.getString(WindowRecords::kUnreadableKey) == text,
                  "the text kept aside is the text as it was");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzOne(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
