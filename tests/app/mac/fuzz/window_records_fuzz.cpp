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

namespace {

using namespace pm;
using app::mac::WindowRecord;
using app::mac::WindowRecords;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void fuzzOne(const QString& text) {
    // The kept-aside note is expected for most inputs; it would drown the replay's output.
    static const core::LogSink previous = core::setLogSink([](const QString&) {});
    const WindowRecords::Reading reading = WindowRecords::read(text);
    for (const WindowRecord& record : reading.records) {
        require(!record.symbol.isEmpty());
        const auto again =
            WindowRecord::fromJson(core::parseJson(core::writeJson(record.toJson())));
        require(again && *again == record);
    }

    platform::InMemoryPreferencesStore store;
    store.setString(WindowRecords::kKey, text);
    const auto records = WindowRecords::load(store);
    require(records->records().size() <= reading.records.size());
    const WindowRecord added = records->add(QStringLiteral("ABC"));
    const auto stored = WindowRecords::read(store.getString(WindowRecords::kKey));
    require(stored.complete);
    require(stored.records == records->records());
    require(stored.records.back() == added);
    require(store.containsKey(WindowRecords::kUnreadableKey) == !reading.complete);
    if (!reading.complete) {
        require(store.getString(WindowRecords::kUnreadableKey) == text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzOne(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
