// The floor's --history-file, minute bars a tester hands the server: whatever the file holds,
// reading it gives bars the market can run on, or a clear error; never a crash. The bars read,
// written back in the file's form, read as the same bars.
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <vector>

#include "core/json.h"
#include "floor_server/catalog_store.h"
#include "floor_server/floor_market.h"
#include "support/fuzz_check.h"

namespace floor_history_file_fuzz {

// 2026-01-05 10:00 UTC, inside the corpus's bars.
constexpr std::int64_t kStartMs = 1767607200000;

const pm::floor::CatalogStore& catalog() {
    static const pm::floor::CatalogStore store = pm::floor::CatalogStore::load(
        QStringLiteral(PLOVERMINT_FLOOR_DATA_DIR) + QStringLiteral("/contracts.json"));
    return store;
}

using History = std::map<QString, std::vector<pm::api::PbBar>>;

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// The bars in the file's form: {"<symbol>": [[openTimeMs, open, high, low, close, volume], ...]}
// with prices in price units.
QByteArray historyText(const History& history) {
    pm::core::Json json = pm::core::Json::object();
    for (const auto& [symbol, bars] : history) {
        const double tick = catalog().find(symbol)->wire.tickSize;
        pm::core::Json rows = pm::core::Json::array();
        for (const pm::api::PbBar& bar : bars) {
            rows.push_back(pm::core::Json::array(
                {bar.timeMs, static_cast<double>(bar.open) * tick,
                 static_cast<double>(bar.high) * tick, static_cast<double>(bar.low) * tick,
                 static_cast<double>(bar.close) * tick, bar.volume}));
        }
        json[symbol.toStdString()] = std::move(rows);
    }
    return QByteArray::fromStdString(pm::core::writeJson(json));
}

}  // namespace floor_history_file_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace floor_history_file_fuzz;
    static QTemporaryDir dir;
    const QString path = dir.filePath("history.json");
    writeFile(path, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    History history;
    try {
        history = pm::floor::readHistoryFile(path, catalog());
    } catch (const std::exception&) {
        return 0;  // refused with its reason
    }
    const QString again = dir.filePath("again.json");
    writeFile(again, historyText(history));
    try {
        pm::test::fuzzCheck(pm::floor::readHistoryFile(again, catalog()) == history,
                            "the bars read, written back, read as the same bars");
    } catch (const std::exception&) {
        pm::test::fuzzCheckFailed("the bars read, written back, read again");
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
