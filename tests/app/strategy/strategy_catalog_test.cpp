#include "app/strategy/strategy_catalog.h"

#include <gtest/gtest.h>

namespace pm::app::strategy {
namespace strategy_catalog_test {

api::StrategyContractWire contract(const QString& symbol, const QString& category,
                                   const QString& name = {}) {
    return api::StrategyContractWire{.symbol = symbol, .name = name, .category = category};
}

TEST(ClientStrategyCatalog, FixedCategoriesSortedSymbolsAndLastContractWins) {
    const QStringList fixed{"agents",  "ai",        "databases", "dev-tools", "frameworks",
                            "indices", "languages", "models",    "runtimes"};
    const auto& empty = ClientStrategyCatalog::empty();
    EXPECT_EQ(empty.get(), ClientStrategyCatalog::empty().get()) << "one shared instance";
    EXPECT_EQ(empty->categories(), fixed);
    EXPECT_TRUE(empty->symbols().isEmpty());
    EXPECT_TRUE(empty->isCategory("dev-tools"));
    EXPECT_FALSE(empty->isSymbol("CLD"));

    const ClientStrategyCatalog catalog({contract("ZED", "zines", "first"), contract("CLD", "ai"),
                                         contract("Abc", "Beta"), contract("ZED", "apps", "second"),
                                         contract("BTC", "zines")});
    EXPECT_EQ(catalog.contracts().size(), 5u);
    EXPECT_EQ(catalog.symbols(), (QStringList{"Abc", "BTC", "CLD", "ZED", "ZED"}))
        << "code-unit order, a repeated symbol twice";
    EXPECT_EQ(catalog.categories(),
              (QStringList{"Beta", "agents", "ai", "apps", "databases", "dev-tools", "frameworks",
                           "indices", "languages", "models", "runtimes", "zines"}))
        << "the fixed ids and each new one once, upper case before lower";
    ASSERT_TRUE(catalog["ZED"].has_value());
    EXPECT_EQ(catalog["ZED"]->name, "second");
    EXPECT_EQ(catalog["ZED"]->category, "apps");
    EXPECT_FALSE(catalog["zed"].has_value());
    const struct {
        QString name;
        bool symbol;
        bool category;
    } cases[] = {{"CLD", true, false},    {"zines", false, true}, {"apps", false, true},
                 {"models", false, true}, {"cld", false, false},  {"", false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(catalog.isSymbol(c.name), c.symbol) << c.name.toStdString();
        EXPECT_EQ(catalog.isCategory(c.name), c.category) << c.name.toStdString();
    }
}

}  // namespace strategy_catalog_test
}  // namespace pm::app::strategy
