#pragma once

#include <memory>
#include <vector>

#include "app/terminal/contract_catalog.h"
#include "core/clock.h"
#include "core/random.h"
#include "platform/preferences_store.h"

namespace pm::test {

// A contract catalog that the test fills itself; it never fetches.
struct OwnCatalog {
    void install(std::vector<api::ContractWire> contracts,
                 std::vector<api::CategoryWire> categories = {}) {
        api::CatalogWire wire;
        wire.epoch = ++epoch;
        wire.contracts = std::move(contracts);
        wire.categories = std::move(categories);
        catalog.replace(wire);
    }

    core::FakeClock clock;
    std::unique_ptr<core::RandomSource> random = core::RandomSource::fixed({0x80000000u});
    platform::InMemoryPreferencesStore preferences;
    int epoch = 0;
    app::terminal::ContractCatalog catalog{
        {.fetch = [](QString) -> QCoro::Task<api::CatalogWire> { co_return api::CatalogWire{}; },
         .languageTag = [] { return QStringLiteral("en"); },
         .preferences = preferences,
         .clock = clock,
         .random = *random}};
};

}  // namespace pm::test
