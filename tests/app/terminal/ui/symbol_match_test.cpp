/*
 * Checks the plain functions behind the symbol search: ranking contracts for a query, splitting a
 * name around the match, moving the highlight, scrolling to a row and building the filter chips.
 * The first three tests are tables of inputs and expected results and need no fixture. The chip
 * test works on a contract catalog filled by hand, with time taken from a fake clock. There
 * freshSymbols picks the new contracts first, and its set then goes into both searchChips and
 * searchRows, so chip counts and filtered rows rest on the same answer.
 */
#include "app/terminal/ui/symbol_match.h"

#include <gtest/gtest.h>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/contract_catalog.h"
#include "core/clock.h"
#include "core/random.h"
#include "platform/preferences_store.h"

namespace pm::app::terminal {
namespace {

// An empty name falls back to the symbol, so a contract built from a symbol alone still has a
// name.
market::SymbolInfo info(QString symbol, QString name = {}, QString category = {}) {
    market::SymbolInfo out;
    out.symbol = symbol;
    out.name = name.isEmpty() ? symbol : name;
    out.category = category;
    return out;
}

QStringList symbolsOf(const std::vector<market::SymbolInfo>& rows) {
    QStringList out;
    for (const auto& row : rows) {
        out << row.symbol;
    }
    return out;
}

// The order matters to the ranking table: WBIT stands before BITX and BIT, so a search for "bit"
// that merely kept the list order would fail.
const std::vector<market::SymbolInfo>& floor() {
    static const std::vector<market::SymbolInfo> contracts = {
        info("WBIT", "Wrapped coin"), info("BITX", "Bit index"), info("DOGE", "Dog bits"),
        info("BIT", "Bit"), info("ETH", "Ether")};
    return contracts;
}

TEST(SymbolMatchTest, RanksPrefixThenSymbolThenNameThenListOrder) {
    struct Case {
        QString query;
        QStringList symbols;
    };
    // The query is trimmed and compared without regard to case. For " Bit ", BITX and BIT start
    // with it and come first in list order, so the exact match BIT gains nothing over BITX. WBIT
    // only contains it, and DOGE has it just in its name. BITX matches by name too but appears
    // once. A blank query returns the whole list unranked.
    const Case cases[] = {
        {" Bit ", {"BITX", "BIT", "WBIT", "DOGE"}},
        {"", {"WBIT", "BITX", "DOGE", "BIT", "ETH"}},
        {"  \t", {"WBIT", "BITX", "DOGE", "BIT", "ETH"}},
        {"eth", {"ETH"}},
        {"ETHER", {"ETH"}},
        {"dog", {"DOGE"}},
        {"x", {"BITX"}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(symbolsOf(matchSymbols(floor(), c.query)), c.symbols)
            << '"' << c.query.toStdString() << '"';
    }
}

TEST(SymbolMatchTest, NameRunsSplitAtTheFirstMatchKeepingTheNamesCase) {
    struct Case {
        QString name;
        QString query;
        std::optional<NameRuns> runs;
    };
    // Only the first match is cut out: "Dog BITS bits" gives "BIT" in the name's own capitals and
    // leaves the second "bits" in the tail. A blank query or a miss gives no runs at all, which
    // differs from runs with empty ends.
    const Case cases[] = {
        {"Dog bits", " BIT ", NameRuns{"Dog ", "bit", "s"}},
        {"Dog BITS bits", "bit", NameRuns{"Dog ", "BIT", "S bits"}},
        {"Bit", "bit", NameRuns{"", "Bit", ""}},
        {"Dog bits", "   ", std::nullopt},
        {"Dog bits", "cat", std::nullopt},
        // Markup in a name is only text.
        {"<b>Bold</b> coin", "bold", NameRuns{"<b>", "Bold", "</b> coin"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitName(c.name, c.query), c.runs) << c.name.toStdString();
    }
}

TEST(SymbolMatchTest, HighlightWrapsAndScrollKeepsTheRowInView) {
    struct Move {
        int highlight;
        int delta;
        int count;
        int result;
    };
    // The sum wraps modulo the count, also for steps longer than the list: 0 - 6 over 5 rows is
    // -6, which wraps to 4. With no rows there is nothing to wrap around, so the highlight stays
    // at 3.
    const Move moves[] = {{0, -1, 5, 4}, {4, 1, 5, 0}, {2, 1, 5, 3},
                          {0, -6, 5, 4}, {3, 1, 0, 3}, {0, 1, 1, 0}};
    for (const Move& m : moves) {
        EXPECT_EQ(moveHighlight(m.highlight, m.delta, m.count), m.result)
            << m.highlight << " + " << m.delta << " of " << m.count;
    }

    struct Scroll {
        int row;
        int top;
        int height;
        std::optional<int> result;
    };
    // Rows are 52 high, and no value means no scrolling is needed. Row 3 ends at 4 * 52 = 208,
    // just inside a view of 208; row 4 ends at 260, so the top moves to 260 - 208 = 52.
    const Scroll scrolls[] = {
        {0, 0, 200, std::nullopt},  // visible
        {3, 0, 208, std::nullopt},  // bottom exactly at the edge
        {4, 0, 208, 52},            // below: its bottom to the view's bottom
        {9, 0, 200, 9 * 52 + 52 - 200},
        {1, 100, 200, 52},  // above: its top to the view's top
        {0, 300, 200, 0},
    };
    for (const Scroll& s : scrolls) {
        EXPECT_EQ(scrollToShow(s.row, 52, s.top, s.height), s.result) << "row " << s.row;
    }
}

class SearchChipsTest : public ::testing::Test {
  protected:
    // The catalog has no fetch function here, so its contents come in through replace.
    void install(std::vector<api::ContractWire> contracts) {
        api::CatalogWire wire;
        wire.contracts = std::move(contracts);
        wire.categories = {{.code = "crypto", .name = "Crypto"},
                           {.code = "metal", .name = "Metals"}};
        catalog.replace(wire);
    }
    static api::ContractWire wire(QString symbol, QString category,
                                  std::optional<std::int64_t> listedAt = std::nullopt) {
        api::ContractWire w;
        w.symbol = symbol;
        w.name = symbol;
        w.category = category;
        w.listedAtMs = listedAt;
        return w;
    }

    // The catalog must stay declared after these three members: its initializer dereferences
    // random, and members are initialized in declaration order.
    core::FakeClock clock;
    std::unique_ptr<core::RandomSource> random = core::RandomSource::fixed({1});
    platform::InMemoryPreferencesStore preferences;
    ContractCatalog catalog{{.fetch = {},
                             .languageTag = [] { return QStringLiteral("en"); },
                             .language = nullptr,
                             .preferences = preferences,
                             .clock = clock,
                             .random = *random}};
};

TEST_F(SearchChipsTest, CountsAllNewAndEachCategoryInFirstSeenOrder) {
    const std::int64_t now = clock.nowMilliseconds();
    // GLD is exactly kNewListingMs old and ODD one millisecond younger, which pins both sides of
    // the limit. ETH has no listing time and so never counts as new.
    install({wire("GLD", "metal", now - kNewListingMs), wire("BTC", "crypto", now - 1000),
             wire("ETH", "crypto"), wire("ODD", "mystery", now - kNewListingMs + 1)});
    const std::vector<market::SymbolInfo> contracts = {
        info("GLD", "Gold", "metal"), info("BTC", "Bitcoin", "crypto"),
        info("ETH", "Ether", "crypto"), info("ODD", "Odd", "mystery")};

    const QSet<QString> fresh = freshSymbols(contracts, catalog, now);
    EXPECT_EQ(fresh, (QSet<QString>{"BTC", "ODD"})) << "exactly a week old is no longer new";

    const auto chips = searchChips(contracts, {}, fresh, i18n::t(), catalog);
    QStringList labels;
    for (const auto& chip : chips) {
        labels << QStringLiteral("%1 %2%3")
                      .arg(chip.label)
                      .arg(chip.count)
                      .arg(chip.selected ? "*" : "");
    }
    // Category chips follow the contracts, not the catalog: GLD comes first, so Metals precedes
    // Crypto although the catalog lists crypto first. The code "mystery" has no name in the
    // catalog and reads Other. The star marks the selected chip, which is All for an empty filter.
    EXPECT_EQ(labels, (QStringList{"All 4*", "New 2", "Metals 1", "Crypto 2", "Other 1"}));
    EXPECT_EQ(chips[1].key, "symbol-search-new");

    // The filter and the query both have to match, and the rows keep the list order while the
    // query is empty.
    const SearchFilter crypto{.category = QStringLiteral("crypto"), .fresh = false};
    EXPECT_EQ(symbolsOf(searchRows(contracts, "", crypto, fresh)), (QStringList{"BTC", "ETH"}));
    EXPECT_EQ(symbolsOf(searchRows(contracts, "eth", crypto, fresh)), (QStringList{"ETH"}));
    const SearchFilter onlyNew{.category = std::nullopt, .fresh = true};
    EXPECT_EQ(symbolsOf(searchRows(contracts, "", onlyNew, fresh)), (QStringList{"BTC", "ODD"}));
    const auto selected = searchChips(contracts, onlyNew, fresh, i18n::t(), catalog);
    EXPECT_FALSE(selected[0].selected);
    EXPECT_TRUE(selected[1].selected);

    // The later time is passed in as an argument, so the clock itself stays put. By then BTC and
    // ODD are both past the limit.
    EXPECT_TRUE(freshSymbols(contracts, catalog, now + kNewListingMs).isEmpty());
    const auto later = searchChips(contracts, {}, {}, i18n::t(), catalog);
    EXPECT_EQ(later.size(), 4u) << "no New chip without new contracts";
}

}  // namespace
}  // namespace pm::app::terminal
