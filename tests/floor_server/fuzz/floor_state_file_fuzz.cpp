// The floor server's state file, a file that outlives the process and may be damaged: whatever
// it holds, loading it restores a state the floor can run and save, or sets it aside.
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "floor_server/floor_state.h"
#include "floor_server/floor_state_file.h"

namespace {

pm::floor::FloorOptions options() {
    pm::floor::FloorOptions o;
    o.historyDays = 0;
    o.dataDir = QStringLiteral(PLOVERMINT_FLOOR_DATA_DIR);
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    file.save(next);
    return 0;
}
