// The floor's --history-file, minute bars a tester hands the server: whatever the file holds,
// reading it gives bars the market can run on, or a clear error; never a crash.
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <exception>

#include "floor_server/catalog_store.h"
#include "floor_server/floor_market.h"

namespace floor_history_file_fuzz {

// 2026-01-05 10:00 UTC, inside the corpus's bars.
constexpr std::int64_t kStartMs = 1767607200000;

const pm::floor::CatalogStore& catalog() {
    static const pm::floor::CatalogStore store = pm::floor::CatalogStore::load(
        QStringLiteral(PLOVERMINT_FLOOR_DATA_DIR) + QStringLiteral("/contracts.json"));
    return store;
}

}  // namespace floor_history_file_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace floor_history_file_fuzz;
    static QTemporaryDir dir;
    const QString path = dir.filePath("history.json");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    std::map<QString, std::vector<pm::api::PbBar>> history;
    try {
        history = pm::floor::readHistoryFile(path, catalog());
    } catch (const std::exception&) {
        return 0;  // refused with its reason
    }
    // What was read runs: the market starts on it, steps, and serves its history.
    pm::floor::FloorMarket market(catalog(),
                                  pm::floor::FloorMarket::Options{
                                      .seed = 1, .speed = 1, .historyDays = 1, .history = history},
                                  kStartMs);
    market.step(kStartMs + 250);
    for (const auto& [symbol, bars] : history) {
        (void)market.history(symbol, 60, std::nullopt, 100);
        (void)market.snapshot(symbol);
    }
    return 0;
}
