// The floor server's state file, a file that outlives the process and may be damaged: whatever
// it holds, loading it restores a state the floor can run and save, or sets it aside. What the
// floor writes, a floor started on it reads back and writes again the same.
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/json.h"
#include "floor_server/floor_state.h"
#include "floor_server/floor_state_file.h"
#include "support/fuzz_check.h"

namespace floor_state_file_fuzz {

pm::floor::FloorOptions options() {
    pm::floor::FloorOptions o;
    o.historyDays = 0;
    o.dataDir = QStringLiteral(PLOVERMINT_FLOOR_DATA_DIR);
    return o;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace floor_state_file_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace floor_state_file_fuzz;
    static QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    pm::core::FakeClock clock(1767607230000);
    pm::floor::FloorState state(options(), clock, QUrl("http://127.0.0.1:1/"));
    pm::floor::StateFile file(path);
    state.addStateSections(file);
    const auto loaded = file.load(clock.nowMilliseconds());
    if (loaded.outcome == pm::floor::StateFile::Loaded::setAside) {
        QFile::remove(loaded.setAsideAs);
        return 0;
    }
    state.restored();
    // What was restored runs: frames of every trader, a market step with its fills, a save.
    for (const auto& [id, trader] : state.auth.traders()) {
        (void)state.accounts.state(id);
    }
    const std::int64_t next = clock.nowMilliseconds() + 250;
    state.market.step(next);
    state.accounts.step(next);
    if (!file.save(next)) {
        return 0;
    }
    // The floor starts again on what it wrote, later, as a restart does.
    const pm::core::Json first = pm::core::parseJson(contents(path));
    clock.advance(std::chrono::milliseconds(250));
    pm::floor::FloorState again(options(), clock, QUrl("http://127.0.0.1:1/"));
    pm::floor::StateFile reread(path);
    again.addStateSections(reread);
    pm::test::fuzzCheck(reread.load(next).outcome == pm::floor::StateFile::Loaded::restored,
                        "the floor reads the state it wrote");
    again.restored();
    pm::test::fuzzCheck(reread.save(next), "the floor saves the state it read back");
    pm::core::Json second = pm::core::parseJson(contents(path));
    // The market counts the starts on its state, this one too (up to its bound).
    pm::core::Json& starts = second["sections"]["market"]["starts"];
    const std::int64_t before = first["sections"]["market"]["starts"].get<std::int64_t>();
    pm::test::fuzzCheck(starts == before + 1 || starts == before, "the market counts this start");
    starts = before;
    pm::test::fuzzCheck(second == first, "the state read back writes the same state");
    return 0;
}
