// Strategy status, version, backtest, report and explanation records: optional lists in
// wrappers, the pick reasons' JSON reader, and the backtest report's stored JSON form.
#include <gtest/gtest.h>

#include "api/generated/records.h"
#include "api/runtime/pb_writer.h"
#include "core/json.h"

using namespace pm::api;
using pm::core::Json;
using pm::core::JsonFormatError;
using pm::core::parseJson;
using pm::core::writeJson;

namespace {

// Builds the bytes that the tests below place in field 14 of a status. Each pick is a nested
// record in field 1 of the wrapper and carries just a symbol in its own field 1, so
// picksWrapper(3) holds P0, P1 and P2, in that order.
QByteArray picksWrapper(int count) {
    PbWriter wrapper;
    for (int i = 0; i < count; ++i) {
        PbWriter pick;
        pick.string(1, QStringLiteral("P%1").arg(i));
        // toBytes is called on an rvalue and uses the writer up, so a new pick writer is made in
        // each round.
        wrapper.bytes(1, std::move(pick).toBytes());
    }
    return std::move(wrapper).toBytes();
}

// A report with its optional parts, killedAtMs and history, both present, lists that are not empty
// and simulated set to true. The tests below depend on this: a value left at its default could be
// lost on the way and still compare equal.
BacktestReportWire sampleReport() {
    BacktestReportWire report;
    report.fromMs = 1000;
    report.splitMs = 2000;
    report.toMs = 3000;
    report.startEquity = 10000;
    report.fillVolumePercent = 2.5;
    // Put in against alphabetical order on purpose: a map that sorted its keys would give alpha
    // first and fail the order check in the round trip test.
    report.inputs.insertOrAssign(QStringLiteral("zeta"), 1.0);
    report.inputs.insertOrAssign(QStringLiteral("alpha"), 0.5);
    report.earlier = BacktestPeriodWire{
        .fromMs = 1000, .toMs = 2000, .returnPercent = 3.25, .trades = 4, .fees = 1.5};
    report.heldBack.holdReturnPercent = -1.0;
    report.equity = {EquityPointWire{.timeMs = 1000, .equity = 10000},
                     EquityPointWire{.timeMs = 2000, .equity = 10100.5}};
    report.hold = {EquityPointWire{.timeMs = 1000, .equity = 10000}};
    report.killedAtMs = 2500;
    BacktestSweepWire sweep;
    sweep.inputs.insertOrAssign(QStringLiteral("n"), 14.0);
    report.sweep = {sweep};
    report.simulated = true;
    report.history = BacktestHistoryWire{.sinceMs = 5, .days = 3, .neededDays = 30};
    return report;
}

}  // namespace

// Presence of the wrapper carries meaning of its own: no field 14 leaves picks unset and its key
// out of the JSON, while a wrapper with nothing in it gives a list of length zero, written as an
// empty array.
TEST(StrategyStatusRecords, PicksAbsentDiffersFromAnEmptyWrapper) {
    const StrategyStatusWire none = StrategyStatusWire::fromBuffer(QByteArray());
    EXPECT_FALSE(none.picks.has_value());
    EXPECT_TRUE(none.state.isEmpty());
    EXPECT_FALSE(none.toJson().contains("picks"));

    PbWriter writer;
    // A field of length zero still puts its tag and length on the wire, and that is what the
    // reader takes as present.
    writer.bytes(14, QByteArray());
    const StrategyStatusWire empty = StrategyStatusWire::fromBuffer(std::move(writer).toBytes());
    ASSERT_TRUE(empty.picks.has_value());
    EXPECT_TRUE(empty.picks->empty());
    EXPECT_EQ(empty.toJson()["picks"], Json::array());
}

TEST(StrategyStatusRecords, ASecondPicksFieldReplacesTheFirst) {
    PbWriter writer;
    // The longer list goes first so that the count tells the outcomes apart: appending would give
    // 4 picks, keeping the first would give 3, and replacing gives 1.
    writer.bytes(14, picksWrapper(3));
    writer.bytes(14, picksWrapper(1));
    const StrategyStatusWire status = StrategyStatusWire::fromBuffer(std::move(writer).toBytes());
    ASSERT_TRUE(status.picks.has_value());
    ASSERT_EQ(status.picks->size(), 1u);
    EXPECT_EQ(status.picks->front().symbol, QStringLiteral("P0"));
}

// The args are kept as text and not parsed here, so two objects are not merged into one: the later
// string wins whole.
TEST(StrategyRuleRecords, ASecondArgsFieldKeepsTheSecondText) {
    PbWriter writer;
    writer.string(3, QStringLiteral("{\"a\":1}"));
    writer.string(3, QStringLiteral("{\"b\":2}"));
    EXPECT_EQ(StrategyRuleWire::fromBuffer(std::move(writer).toBytes()).args,
              QStringLiteral("{\"b\":2}"));
}

TEST(PickReasonJson, ReadsTheServersForm) {
    struct Case {
        const char* json;
        bool ok;
    };
    // The accepted rows show that holds may be 1 for true, that left takes an integer as a double,
    // that null reads as absent, and that unknown keys and a foreign class name are ignored. The
    // refused rows cover a 2 for a bool, a missing kind, a kind or code that is a number, and a
    // line written as 2.0 where an integer is needed.
    const Case cases[] = {
        {R"({"kind":"exitIf","holds":1})", true},
        {R"({"kind":"exitIf","holds":2})", false},
        {R"({"kind":"exitIf","left":3})", true},
        {R"({"kind":"exitIf","line":null,"__className__":"X","extra":[1]})", true},
        {R"({"line":3,"holds":true})", false},
        {R"({"kind":5})", false},
        {R"({"kind":"noRoom","line":2.0})", false},
        {R"({"kind":"noRoom","code":7})", false},
    };
    for (const Case& c : cases) {
        if (c.ok) {
            EXPECT_NO_THROW(StrategyPickReasonWire::fromJson(parseJson(c.json))) << c.json;
        } else {
            EXPECT_THROW(StrategyPickReasonWire::fromJson(parseJson(c.json)), JsonFormatError)
                << c.json;
        }
    }
    const auto reason = StrategyPickReasonWire::fromJson(
        parseJson(R"({"kind":"exitIf","holds":1,"left":3,"op":"<","rebalances":2})"));
    EXPECT_EQ(reason.holds, std::optional<bool>(true));
    EXPECT_EQ(reason.left, std::optional<double>(3.0));
    EXPECT_EQ(reason.op, std::optional<QString>(QStringLiteral("<")));
    EXPECT_EQ(reason.rebalances, std::optional<int64_t>(2));
    EXPECT_FALSE(reason.line.has_value());
}

// No bytes at all still give a complete report. The comparison is on exact text, so it also fixes
// the key order and the split between integers (0) and doubles (0.0). The optional killedAtMs and
// history are the ones left out.
TEST(BacktestRecords, AbsentPeriodsReadAsDefaultsAndWriteInFull) {
    const BacktestReportWire report = BacktestReportWire::fromBuffer(QByteArray());
    EXPECT_EQ(writeJson(report.toJson()),
              R"({"__className__":"BacktestReportWire","fromMs":0,"splitMs":0,"toMs":0,)"
              R"("startEquity":0.0,"fillVolumePercent":0.0,"inputs":{},)"
              R"("earlier":{"__className__":"BacktestPeriodWire","fromMs":0,"toMs":0,)"
              R"("returnPercent":0.0,"maxDrawdownPercent":0.0,"trades":0,"turnover":0.0,)"
              R"("fees":0.0,"holdReturnPercent":0.0},)"
              R"("heldBack":{"__className__":"BacktestPeriodWire","fromMs":0,"toMs":0,)"
              R"("returnPercent":0.0,"maxDrawdownPercent":0.0,"trades":0,"turnover":0.0,)"
              R"("fees":0.0,"holdReturnPercent":0.0},)"
              R"("equity":[],"hold":[],"sweep":[],"simulated":false})");
}

TEST(BacktestRecords, ARepeatedInputKeepsItsPlaceAndTakesTheLaterValue) {
    // Encodes one map entry the way the report's field 6 carries it: a nested record with the name
    // in field 1 and the value in field 2.
    auto entry = [](const char* name, double value) {
        PbWriter writer;
        writer.string(1, QString::fromLatin1(name));
        writer.float64(2, value);
        return std::move(writer).toBytes();
    };
    PbWriter writer;
    writer.bytes(6, entry("b", 1.0));
    writer.bytes(6, entry("a", 2.0));
    // The second b overwrites 1.0 with 3.0 where b already stands. Removing and adding it again
    // would move it behind a and change the written order.
    writer.bytes(6, entry("b", 3.0));
    const BacktestReportWire report = BacktestReportWire::fromBuffer(std::move(writer).toBytes());
    EXPECT_EQ(writeJson(report.toJson()["inputs"]), R"({"b":3.0,"a":2.0})");
}

// The bytes EF BB BF are U+FEFF in UTF-8. A decoder that dropped a leading mark would turn both
// names into "a", leaving one entry with the value 2.0 instead of two.
TEST(BacktestRecords, AnInputNamedWithALeadingByteOrderMarkIsItsOwnKey) {
    PbWriter first;
    // The literal is in two pieces because a hex escape takes in all hex digits that follow it,
    // and the letter a is one of them.
    first.bytes(1, QByteArray("\xef\xbb\xbf"
                              "a"));
    first.float64(2, 1.0);
    PbWriter second;
    second.string(1, QStringLiteral("a"));
    second.float64(2, 2.0);
    PbWriter writer;
    writer.bytes(6, std::move(first).toBytes());
    writer.bytes(6, std::move(second).toBytes());
    const BacktestReportWire report = BacktestReportWire::fromBuffer(std::move(writer).toBytes());
    ASSERT_EQ(report.inputs.size(), 2);
    EXPECT_EQ(report.inputs.at(QChar(0xFEFF) + QStringLiteral("a")), 1.0);
    EXPECT_EQ(report.inputs.at(QStringLiteral("a")), 2.0);
}

TEST(BacktestRecords, JsonRoundTripKeepsEveryFieldAndTheInputOrder) {
    const BacktestReportWire report = sampleReport();
    const Json json = report.toJson();
    EXPECT_EQ(writeJson(json["fromMs"]), "1000") << "integers carry no fraction";
    EXPECT_EQ(writeJson(json["inputs"]), R"({"zeta":1.0,"alpha":0.5})");
    // Going through text, not just the Json value, also checks the number forms: fromMs has to be
    // written as 1000, because the reader refuses 1000.0 for an integer.
    const BacktestReportWire back = BacktestReportWire::fromJson(parseJson(writeJson(json)));
    EXPECT_EQ(back, report);
}

// The reader is lenient in few places: an integer may stand for a double, simulated may be
// missing, and 1 counts as true. The table that follows holds values it must refuse.
TEST(BacktestRecords, FromJsonIsStrictWhereTheFormIsExact) {
    Json json = sampleReport().toJson();
    json["startEquity"] = 1000;  // any number is a double
    json.erase("simulated");     // missing reads as false
    BacktestReportWire read = BacktestReportWire::fromJson(json);
    EXPECT_EQ(read.startEquity, 1000.0);
    EXPECT_FALSE(read.simulated);
    json["simulated"] = 1;
    EXPECT_TRUE(BacktestReportWire::fromJson(json).simulated);

    // Each entry breaks one key: a double for an integer, the wrong container, a scalar where a
    // record belongs, or a 2 where a bool allows just 0 and 1.
    const std::pair<const char*, Json> broken[] = {
        {"fromMs", Json(1000.0)},   {"inputs", Json::array()}, {"earlier", Json("x")},
        {"equity", Json::object()}, {"killedAtMs", Json(1.5)}, {"simulated", Json(2)},
        {"history", Json(3)},
    };
    for (const auto& [key, value] : broken) {
        // A fresh copy in each round keeps the broken key the sole cause of the throw.
        Json bad = sampleReport().toJson();
        bad[key] = value;
        EXPECT_THROW(BacktestReportWire::fromJson(bad), JsonFormatError) << key;
    }
    Json missing = sampleReport().toJson();
    // A period is required in JSON, although the wire reader fills an absent one with defaults.
    missing.erase("heldBack");
    EXPECT_THROW(BacktestReportWire::fromJson(missing), JsonFormatError);
}

TEST(BacktestRecords, CopyWithReplacesTheCurvesAndKeepsTheRest) {
    const BacktestReportWire report = sampleReport();
    // An empty vector counts as a given value and clears the list; fields not named here are
    // carried over.
    BacktestReportWire thin = report.copyWith({.equity = std::vector<EquityPointWire>{},
                                               .hold = std::vector<EquityPointWire>{},
                                               .sweep = std::vector<BacktestSweepWire>{}});
    EXPECT_TRUE(thin.equity.empty());
    EXPECT_TRUE(thin.hold.empty());
    EXPECT_TRUE(thin.sweep.empty());
    EXPECT_EQ(thin.inputs, report.inputs);
    EXPECT_EQ(thin.earlier, report.earlier);
    EXPECT_EQ(thin.history, report.history);
    EXPECT_EQ(thin.killedAtMs, report.killedAtMs);
    EXPECT_TRUE(thin.simulated);
    // The copy must own its inputs: writing 9.0 into it has to leave 1.0 in the source report.
    thin.inputs.insertOrAssign(QStringLiteral("zeta"), 9.0);
    EXPECT_EQ(report.inputs.at(QStringLiteral("zeta")), 1.0);
}

TEST(BotReportRecords, ReplayRefusalReadsUnknownOutsideItsRange) {
    struct Case {
        int wire;
        StrategyRefusal expected;
    };
    // An unmapped number still yields a value, namely unknown. The 0 row shows that an explicit
    // zero counts as present, unlike the empty buffer below, which leaves the field unset and out
    // of the JSON.
    for (const Case& c : {Case{2, StrategyRefusal::busy}, Case{4, StrategyRefusal::tooLong},
                          Case{15, StrategyRefusal::unknown}, Case{16, StrategyRefusal::unknown},
                          Case{0, StrategyRefusal::unknown}}) {
        PbWriter writer;
        writer.int64(12, c.wire);
        const StrategyReportWire report =
            StrategyReportWire::fromBuffer(std::move(writer).toBytes());
        EXPECT_EQ(report.replayRefusal, std::optional<StrategyRefusal>(c.expected)) << c.wire;
    }
    const StrategyReportWire none = StrategyReportWire::fromBuffer(QByteArray());
    EXPECT_FALSE(none.replayRefusal.has_value());
    EXPECT_FALSE(none.toJson().contains("replayRefusal"));
    EXPECT_FALSE(none.toJson().contains("replay"));
    EXPECT_FALSE(none.toJson().contains("worst"));
}

TEST(BotReportRecords, AnEmptyReplayHasAllFourteenKeys) {
    PbWriter writer;
    writer.bytes(11, QByteArray());
    const StrategyReportWire report = StrategyReportWire::fromBuffer(std::move(writer).toBytes());
    ASSERT_TRUE(report.replay.has_value());
    EXPECT_EQ(report.replay->gap, 0.0);
    // Counting keys catches a field that is dropped from the JSON because its value is zero.
    EXPECT_EQ(report.toJson()["replay"].size(), 15u) << "class name and fourteen fields";
}

TEST(BotReportRecords, ACandidateWithoutScoreRankOrSkip) {
    PbWriter writer;
    writer.string(1, QStringLiteral("CLD"));
    const StrategyCandidateWire candidate =
        StrategyCandidateWire::fromBuffer(std::move(writer).toBytes());
    // Exact text proves that the unset optional fields leave no key behind, not even a null.
    EXPECT_EQ(writeJson(candidate.toJson()),
              R"({"__className__":"StrategyCandidateWire","symbol":"CLD"})");
    const StrategyExplainWire explain = StrategyExplainWire::fromBuffer(QByteArray());
    EXPECT_FALSE(explain.toJson().contains("rebalanceAtMs"));
}
