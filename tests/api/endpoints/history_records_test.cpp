// Trades, journal, market data and standings: what their wire forms read as and what their
// JSON maps hold.
#include <gtest/gtest.h>

#include "../wire_test_support.h"
#include "api/generated/records.h"
#include "api/runtime/pb_writer.h"
#include "core/json.h"

using namespace pm::api;
using pm::api::test::Keys;
using pm::api::test::keysOf;
using pm::core::Json;
using pm::core::JsonFormatError;
using pm::core::parseJson;
using pm::core::writeJson;

// Three states have to stay apart: no fills sent, an empty list, and a list with entries. A
// repeated field alone cannot tell the first two apart, hence the wrapper message in field 15.
TEST(TradeRecords, FillsAreAnOptionalListInAWrapper) {
    const TradeWire bare = TradeWire::fromBuffer(QByteArray());
    EXPECT_FALSE(bare.fills.has_value());
    EXPECT_FALSE(bare.tag.has_value());
    EXPECT_FALSE(bare.orderId.has_value());
    // The absent optional values fills, tag and orderId have no key at all, not a null. The plain
    // fields keep theirs even at their defaults.
    EXPECT_EQ(keysOf(bare.toJson()),
              (Keys{"__className__", "id", "symbol", "side", "qty", "entryPrice", "exitPrice",
                    "pnl", "fees", "openedAtMs", "closedAtMs", "liquidation", "delisted"}));

    PbWriter writer;
    writer.bytes(15, QByteArray());  // an empty wrapper: a present, empty list
    const TradeWire empty = TradeWire::fromBuffer(std::move(writer).toBytes());
    ASSERT_TRUE(empty.fills.has_value());
    EXPECT_TRUE(empty.fills->empty());
    EXPECT_EQ(empty.toJson()["fills"], Json::array());
}

// The usual protobuf rule merges a message field that occurs twice, which would give 2 + 1 = 3
// fills here. This decoder lets the later wrapper win, so one fill is left.
TEST(TradeRecords, ASecondWrapperReplacesTheFills) {
    PbWriter fill;
    fill.float64(1, 2.0);
    const QByteArray fillBytes = std::move(fill).toBytes();
    PbWriter firstWrapper;
    firstWrapper.bytes(1, fillBytes);
    firstWrapper.bytes(1, fillBytes);
    PbWriter secondWrapper;
    secondWrapper.bytes(1, fillBytes);
    PbWriter trade;
    trade.bytes(15, std::move(firstWrapper).toBytes());
    trade.bytes(15, std::move(secondWrapper).toBytes());
    const TradeWire decoded = TradeWire::fromBuffer(std::move(trade).toBytes());
    ASSERT_TRUE(decoded.fills.has_value());
    // ASSERT, since the next line reads the first element.
    ASSERT_EQ(decoded.fills->size(), 1u);
    EXPECT_EQ(decoded.fills->front().qty, 2.0);
}

TEST(JournalRecords, StrategyPnlOfZeroIsPresent) {
    EXPECT_FALSE(JournalDayWire::fromBuffer(QByteArray()).strategyPnl.has_value());
    EXPECT_FALSE(JournalDayWire::fromBuffer(QByteArray()).toJson().contains("strategyPnl"));
    PbWriter writer;
    // Writes field 9 although the value is zero. Leaving zeros out is up to the records, not the
    // writer, so the bytes can carry a present zero.
    writer.float64(9, 0.0);
    const JournalDayWire day = JournalDayWire::fromBuffer(std::move(writer).toBytes());
    EXPECT_EQ(day.strategyPnl, std::optional<double>(0.0));
    // A double keeps its fraction in the JSON text, so zero reads 0.0 and not 0.
    EXPECT_EQ(writeJson(day.toJson()["strategyPnl"]), "0.0");
}

TEST(SparklineRecords, PackedAndUnpackedListsMix) {
    PbWriter writer;
    // Two varints back to back in one length-delimited field: 8407 is 4 + 7 * 128 = 900, and 880e
    // is 8 + 14 * 128 = 1800.
    writer.bytes(3, QByteArray::fromHex("8407 880e"));  // 900 and 1800, one packed run
    // The closes come as two separate fields with the same number instead of one run. The decoder
    // must take either form and keep the order of arrival.
    writer.float64(4, 1.5);
    writer.float64(4, 2.5);
    const SparklineWire line = SparklineWire::fromBuffer(std::move(writer).toBytes());
    EXPECT_EQ(line.times, (std::vector<int64_t>{900, 1800}));
    EXPECT_EQ(line.closes, (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(writeJson(line.toJson()),
              R"({"__className__":"SparklineWire","symbol":"","intervalMinutes":0,)"
              R"("times":[900,1800],"closes":[1.5,2.5]})");
}

// The rules are uneven on purpose of type: equity takes the integer 5 and reads it as 5.0, but
// timeMs refuses 5.0 even though it is whole.
TEST(EquityPointRecords, FromJsonWantsAnIntegerTimeAndAnyNumberAsEquity) {
    const EquityPointWire point =
        EquityPointWire::fromJson(parseJson(R"({"timeMs":7,"equity":5})"));
    EXPECT_EQ(point.timeMs, 7);
    EXPECT_EQ(point.equity, 5.0);
    // Besides the fractional time, a missing key and a number given as text must throw; nothing
    // falls back to zero.
    for (const char* bad : {R"({"timeMs":5.0,"equity":1})", R"({"equity":1})", R"({"timeMs":1})",
                            R"({"timeMs":1,"equity":"1"})"}) {
        EXPECT_THROW(EquityPointWire::fromJson(parseJson(bad)), JsonFormatError) << bad;
    }
}

// No field of this record is optional, so an empty message still gives the full set of keys,
// unlike a trade without fills or tag.
TEST(StandingRecords, AnEmptyRowStillWritesEveryKey) {
    const LeaderRow row = LeaderRow::fromBuffer(QByteArray());
    EXPECT_EQ(row.rank, 0);
    EXPECT_FALSE(row.you);
    EXPECT_EQ(keysOf(row.toJson()), (Keys{"__className__", "rank", "userId", "handle", "github",
                                          "trades", "wins", "gross", "fees", "net", "you"}));
}

TEST(StandingRecords, AnEmptyProfileHasEmptyLists) {
    const TraderProfileWire profile = TraderProfileWire::fromBuffer(QByteArray());
    EXPECT_TRUE(profile.userId.isEmpty());
    EXPECT_FALSE(profile.github);
    // Empty lists are written as [] and not left out. The whole text is compared, so the order of
    // the keys counts as well.
    EXPECT_EQ(writeJson(profile.toJson()),
              R"({"__className__":"TraderProfileWire","userId":"","handle":"","github":false,)"
              R"("positions":[],"days":[]})");
}

// The first period has position 0, and a zero would look like an unset field. Adding one keeps day
// (0 + 1 = 1) apart from a period that was not sent.
TEST(StandingRecords, PeriodsTravelAsPositionPlusOne) {
    struct Case {
        LeaderPeriod period;
        const char* bytes;
    };
    for (const Case& c : {Case{LeaderPeriod::day, "0801"}, Case{LeaderPeriod::week, "0802"},
                          Case{LeaderPeriod::all, "0803"}}) {
        // A limit of 0 is not written, so the two bytes that remain are the period's.
        const ExchangeLeaderboardRequest request{.period = c.period, .limit = 0};
        EXPECT_EQ(request.writeToBuffer().toHex(), QByteArray(c.bytes));
    }
    EXPECT_EQ(enumText(LeaderPeriod::week), QStringLiteral("LeaderPeriod.week"));
    const ExchangeLeaderboardRequest request{.period = LeaderPeriod::all, .limit = 25};
    // JSON carries the bare name of the period, not its wire number and not the
    // "LeaderPeriod.week" style of enumText(). A request also has no __className__ key, which the
    // records above do have.
    EXPECT_EQ(writeJson(request.toJson()), R"({"period":"all","limit":25})");
}
