/*
 * Exercises the saved list of symbol windows, from the JSON text under one preference key to the
 * records in memory and back. Most tests put a text into a counting store, load the records from
 * it, change them and compare the stored text or the number of writes. Loading does not write; the
 * first change does, and it first puts a text that could not be read in full under a second key.
 * Chart stores are handles to a single record and are tested against that record's removal and the
 * end of the whole list.
 */
#include "app/mac/window_records.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "support/log_capture.h"

namespace pm::app::mac {
namespace {

using core::Json;
using market::IntervalUnit;
using market::Timeframe;
using platform::PreferenceValue;

// An in-memory store that counts its writes and can be made to refuse them.
class CountingStore final : public platform::PreferencesStore {
  public:
    std::optional<PreferenceValue> get(const QString& key) const override {
        return values.get(key);
    }
    // The refusal comes before the count and the change, so a failed write leaves both writes and
    // values as they were.
    void set(const QString& key, const PreferenceValue& value) override {
        if (failWrites) {
            throw std::runtime_error("preferences: the store is read-only");
        }
        ++writes;
        values.set(key, value);
    }
    void remove(const QString& key) override { values.remove(key); }
    QStringList keys() const override { return values.keys(); }

    // The placeholder tells a key that was not written, or that holds no string, from a stored
    // empty string.
    QString stored() const {
        return values.getString(WindowRecords::kKey).value_or(QStringLiteral("(none)"));
    }

    platform::InMemoryPreferencesStore values;
    int writes = 0;
    bool failWrites = false;
};

// The text goes straight into the inner store, past set(), so it is not counted and writes covers
// just what the records themselves do.
std::unique_ptr<WindowRecords> loaded(CountingStore& store, const char* text) {
    store.values.setString(WindowRecords::kKey, QString::fromUtf8(text));
    return WindowRecords::load(store);
}

std::vector<std::int64_t> idsOf(const std::vector<WindowRecord>& records) {
    std::vector<std::int64_t> ids;
    for (const WindowRecord& record : records) {
        ids.push_back(record.id);
    }
    return ids;
}

TEST(WindowRecords, ParseSkipsWhatDoesNotRead) {
    struct Case {
        const char* text;
        std::vector<std::int64_t> ids;
    };
    // An entry needs an integer id and a non-empty string symbol. 3.0 and "3" are no ids, and
    // 18446744073709551615 does not fit a signed 64-bit integer; a negative id is accepted. A bad
    // entry is skipped alone, and the rest keep their order.
    const Case cases[] = {
        {"", {}},
        {"not json", {}},
        {R"({"id":1,"symbol":"ABC"})", {}},
        {"[]", {}},
        {R"([{"id":1,"symbol":"ABC"},{"id":3.0,"symbol":"X"},{"id":"3","symbol":"X"}])", {1}},
        {R"([{"id":2,"symbol":""},{"id":5,"symbol":"ABC"},{"id":6},7,null,"x"])", {5}},
        {R"([{"id":9,"symbol":"Z"},{"id":-2,"symbol":"Y"}])", {9, -2}},
        {R"([{"id":18446744073709551615,"symbol":"U"},{"id":4,"symbol":7}])", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(idsOf(WindowRecords::parse(QString::fromUtf8(c.text))), c.ids) << c.text;
    }
    EXPECT_TRUE(WindowRecords::parse(std::nullopt).empty());
    // An absent value and an empty list both count as read in full. Anything skipped makes the
    // result incomplete, and that is what later decides whether the old text is kept aside.
    EXPECT_TRUE(WindowRecords::read(std::nullopt).complete);
    EXPECT_TRUE(WindowRecords::read(QStringLiteral("[]")).complete);
    EXPECT_FALSE(WindowRecords::read(QStringLiteral("{}")).complete);
    EXPECT_FALSE(WindowRecords::read(QStringLiteral("[{\"id\":1}]")).complete);
}

TEST(WindowRecords, OptionalMembersReadOneByOne) {
    const auto records = WindowRecords::parse(QString::fromUtf8(R"([
        {"id":1,"symbol":"A","interval":"abc","style":[1],"frame":{"x":1,"y":2,"w":0,"h":5}},
        {"id":2,"symbol":"B","interval":" 5m ","style":{"type":"line","n":2},
         "frame":{"x":-10,"y":20.5,"w":300,"h":200},"screen":{}},
        {"id":3,"symbol":"C","interval":"2h","frame":{"x":1,"y":2,"w":3},
         "screen":{"id":5}},
        {"id":4,"symbol":"D","screen":{"name":"Built-in"},"frame":{"x":"1","y":2,"w":3,"h":4}},
        {"id":5,"symbol":"E","screen":{"id":"ab12","name":null},"interval":15}])"));
    // A malformed optional member costs just that member: all five records are here, though each
    // one lacks something.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_FALSE(records[0].interval);
    EXPECT_FALSE(records[0].style);
    // A width of 0 rejects the whole frame, not just that member.
    EXPECT_FALSE(records[0].frame);
    // The spaces are trimmed and "m" stands for months, so " 5m " is five months and not five
    // minutes.
    EXPECT_EQ(records[1].interval, (Timeframe{IntervalUnit::month, 5}));
    EXPECT_EQ(*records[1].style, Json::parse(R"({"type":"line","n":2})"));
    EXPECT_EQ(records[1].frame, (WindowFrame{.x = -10, .y = 20.5, .w = 300, .h = 200}));
    EXPECT_FALSE(records[1].screen);
    // Hours are held as minutes: "2h" becomes 120, and the record is written back below as "120",
    // not as "2h".
    EXPECT_EQ(records[2].interval, (Timeframe{IntervalUnit::minute, 120}));
    EXPECT_FALSE(records[2].frame);
    EXPECT_FALSE(records[2].screen);
    // One of id and name is enough for a screen. The empty object and the numeric id above give
    // none, and a null name below counts as absent.
    EXPECT_EQ(records[3].screen, (WindowScreen{.name = QStringLiteral("Built-in")}));
    EXPECT_FALSE(records[3].frame);
    EXPECT_EQ(records[4].screen, (WindowScreen{.id = QStringLiteral("ab12")}));
    EXPECT_FALSE(records[4].interval);
    // Members that did not read leave no key behind, so the refused frame and screen are dropped
    // from the written form.
    EXPECT_EQ(core::writeJson(records[2].toJson()), R"({"id":3,"symbol":"C","interval":"120"})");
}

TEST(WindowRecords, HostArgumentsReadAsFramesAndScreens) {
    // y is an integer and h a double in every call, so both kinds of number must be accepted side
    // by side. Just x and w vary.
    const auto frame = [](QVariant x, QVariant w) {
        return WindowRecord::frameOf(
            QVariant(QVariantMap{{"x", x}, {"y", qint64(4)}, {"w", w}, {"h", 100.0}}));
    };
    EXPECT_EQ(frame(qint64(2), 50.5), (WindowFrame{.x = 2, .y = 4, .w = 50.5, .h = 100}));
    // NaN and infinity arrive as valid doubles, so they need a check of their own; JSON has no way
    // to write either.
    EXPECT_FALSE(frame(std::numeric_limits<double>::quiet_NaN(), 50.0));
    EXPECT_FALSE(frame(1.0, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(frame(QStringLiteral("1"), 50.0));
    // QVariant would turn true into 1 and the string "1" into a number, so the type has to be
    // checked before the conversion.
    EXPECT_FALSE(frame(true, 50.0));
    EXPECT_FALSE(frame(1.0, -3.0));
    EXPECT_FALSE(WindowRecord::frameOf(QVariant(QVariantList{1, 2, 3, 4})));
    EXPECT_EQ(WindowRecord::screenOf(QVariant(QVariantMap{{"id", "7"}, {"name", QVariant()}})),
              (WindowScreen{.id = QStringLiteral("7")}));
    EXPECT_FALSE(WindowRecord::screenOf(QVariant(QVariantMap{{"id", qint64(7)}})));
    EXPECT_FALSE(WindowRecord::screenOf(QVariant(QVariantMap{})));
    EXPECT_FALSE(WindowRecord::screenOf(QVariant()));
}

TEST(WindowRecords, StoredFormRoundTripsByteForByte) {
    const char* text =
        R"([{"id":2,"symbol":"ABC","interval":"15","style":{"type":"candles","ma":[9,21],)"
        R"("w":1.5},"frame":{"x":10.0,"y":-20.5,"w":800.0,"h":600.0},)"
        R"("screen":{"id":"1","name":"DELL U2720Q"}},{"id":5,"symbol":"XYZ","interval":"1D"},)"
        R"({"id":3,"symbol":"Qé","screen":{"name":"Built-in"}}])";
    CountingStore store;
    auto records = loaded(store, text);
    // Returning the record unchanged still saves the list, which is how the test gets the text
    // written again. Member order, the fraction in 10.0 and the non-ASCII symbol must all survive.
    records->update(2, [](const WindowRecord& r) { return r; });
    EXPECT_EQ(store.stored(), QString::fromUtf8(text));
    EXPECT_FALSE(store.values.containsKey(WindowRecords::kUnreadableKey));

    // Integer frame members come back with a fractional part.
    CountingStore other;
    auto integral = loaded(other, R"([{"id":1,"symbol":"A","frame":{"x":1,"y":2,"w":3,"h":4}}])");
    // Removing an id that is not held writes nothing, and neither did the load before it.
    integral->remove(9);
    EXPECT_EQ(other.writes, 0);
    integral->update(1, [](const WindowRecord& r) { return r; });
    EXPECT_EQ(other.stored(),
              R"([{"id":1,"symbol":"A","frame":{"x":1.0,"y":2.0,"w":3.0,"h":4.0}}])");
}

TEST(WindowRecords, DuplicateIdsCollapseIntoTheFirstPlace) {
    CountingStore store;
    auto records = loaded(store, R"([{"id":4,"symbol":"A"},{"id":1,"symbol":"B"},)"
                                 R"({"id":4,"symbol":"C","interval":"5"}])");
    const auto list = records->records();
    ASSERT_EQ(idsOf(list), (std::vector<std::int64_t>{4, 1}));
    // The later entry supplies the data and the earlier one the place: id 4 stays first but now
    // holds "C" with its interval.
    EXPECT_EQ(list[0].symbol, "C");
    EXPECT_EQ(list[0].interval, (Timeframe{IntervalUnit::minute, 5}));
}

TEST(WindowRecords, IdsFollowTheLargestHeld) {
    CountingStore store;
    auto empty = WindowRecords::load(store);
    EXPECT_TRUE(empty->records().empty());
    EXPECT_EQ(empty->add("ABC").id, 1);
    EXPECT_EQ(store.stored(), R"([{"id":1,"symbol":"ABC"}])");

    CountingStore other;
    auto records = loaded(other, R"([{"id":2,"symbol":"A"},{"id":5,"symbol":"B"}])");
    // A new id is the largest held plus one: 2 and 5 give 6, and the gap at 3 and 4 is not filled.
    EXPECT_EQ(records->add("C").id, 6);
    records->remove(6);
    // With 6 removed the largest is 5 again, so 6 is given out a second time. An id alone
    // therefore does not identify a record over time.
    EXPECT_EQ(records->add("D").id, 6);
    records->remove(2);
    EXPECT_EQ(idsOf(records->records()), (std::vector<std::int64_t>{5, 6}));
    EXPECT_EQ(other.stored(), R"([{"id":5,"symbol":"B"},{"id":6,"symbol":"D"}])");
}

TEST(WindowRecords, CopyWithReplacesButNeverClears) {
    WindowRecord record{.id = 3,
                        .symbol = "ABC",
                        .interval = Timeframe{IntervalUnit::minute, 15},
                        .frame = WindowFrame{.x = 1, .y = 2, .w = 3, .h = 4},
                        .screen = WindowScreen{.id = QStringLiteral("1")}};
    // An empty member in the argument means "keep", so an interval, frame or screen that is set
    // cannot be removed this way.
    const WindowRecord kept = record.copyWith({});
    EXPECT_EQ(kept, record);
    const WindowRecord moved =
        record.copyWith({.frame = WindowFrame{.x = 5, .y = 6, .w = 7, .h = 8}});
    EXPECT_EQ(moved.frame, (WindowFrame{.x = 5, .y = 6, .w = 7, .h = 8}));
    EXPECT_EQ(moved.interval, record.interval);
    EXPECT_EQ(moved.screen, record.screen);
    EXPECT_EQ(moved.id, 3);
}

TEST(WindowRecords, AnUnreadableEntryIsKeptAsideOnceBeforeItIsReplaced) {
    struct Case {
        const char* text;
        std::size_t readable;
    };
    // The three texts are not JSON at all, JSON of the wrong shape, and a list in which one of two
    // entries reads.
    for (const Case c : {Case{"{broken", 0}, Case{R"({"id":1})", 0},
                         Case{R"([{"id":1,"symbol":"A"},{"id":"2","symbol":"B"}])", 1}}) {
        CountingStore store;
        test::LogCapture log;
        auto records = loaded(store, c.text);
        EXPECT_EQ(records->records().size(), c.readable) << c.text;
        // Loading leaves the second key alone; the copy waits for the first change.
        EXPECT_FALSE(store.values.containsKey(WindowRecords::kUnreadableKey));
        records->add("NEW");
        records->add("NEWER");
        EXPECT_EQ(store.values.getString(WindowRecords::kUnreadableKey), QString::fromUtf8(c.text));
        // The first add writes the copy and then the list, the second add just the list: 2 + 1 =
        // 3.
        EXPECT_EQ(store.writes, 3);  // one copy, two lists
        ASSERT_EQ(log.lines().size(), 1);
        // The log may say that something did not read but must not quote the stored text.
        EXPECT_FALSE(log.lines()[0].contains(QString::fromUtf8(c.text)));
        // The entry that did read is saved along with the new ones: in the third case 1 + 2 = 3.
        EXPECT_EQ(WindowRecords::parse(store.stored()).size(), c.readable + 2);
    }
    // A value of another kind is kept as it was.
    CountingStore store;
    // An integer under the key cannot be read as a list. The copy must keep its type, so it is
    // read back with getInt and not as text.
    store.values.setInt(WindowRecords::kKey, 42);
    auto records = WindowRecords::load(store);
    records->add("A");
    EXPECT_EQ(store.values.getInt(WindowRecords::kUnreadableKey), 42);
}

TEST(WindowRecords, AStoreThatRefusesWritesIsLoggedAndTheRecordsStay) {
    CountingStore store;
    auto records = loaded(store, "nonsense");
    // Writes are refused from here on, after the load, so the one line in the log comes from
    // add().
    store.failWrites = true;
    test::LogCapture log;
    const WindowRecord added = records->add("ABC");
    // The caller gets its record even though the save failed; memory is changed whatever the store
    // does.
    EXPECT_EQ(added.id, 1);
    EXPECT_EQ(records->records().size(), 1u);
    EXPECT_EQ(log.lines(),
              QStringList{"windows: saving the symbol windows failed: preferences: the store is "
                          "read-only"});
    // The unreadable text is still there and is kept aside at the next write that succeeds.
    store.failWrites = false;
    // This empties the list and saves again. The copy is still owed from the failed attempt, so
    // "nonsense" is put aside before "[]" replaces it.
    records->remove(1);
    EXPECT_EQ(store.values.getString(WindowRecords::kUnreadableKey), "nonsense");
    EXPECT_EQ(store.stored(), "[]");
}

TEST(WindowRecords, AChartStoreStaysWithItsOwnRecord) {
    CountingStore store;
    auto records = loaded(store, R"([{"id":1,"symbol":"A"},{"id":2,"symbol":"B","interval":"5"}])");
    auto chart = records->chartStore(2);
    EXPECT_EQ(chart->interval(), (Timeframe{IntervalUnit::minute, 5}));
    EXPECT_FALSE(chart->style());
    // A nullopt argument leaves that member as it is: first the style is saved and the interval
    // stays at 5 minutes, then the interval changes and the style stays.
    chart->save(std::nullopt, Json::parse(R"({"type":"line"})"));
    EXPECT_EQ(records->find(2)->interval, (Timeframe{IntervalUnit::minute, 5}));
    EXPECT_EQ(*chart->style(), Json::parse(R"({"type":"line"})"));
    chart->save(Timeframe{IntervalUnit::day, 1}, std::nullopt);
    EXPECT_EQ(store.stored(), R"([{"id":1,"symbol":"A"},{"id":2,"symbol":"B","interval":"1D",)"
                              R"("style":{"type":"line"}}])");

    // The record goes and a new one takes its id: the old store reaches neither.
    records->remove(2);
    // The count is taken after the removal, which writes too, so the comparison covers just the
    // save that follows.
    const int writes = store.writes;
    chart->save(Timeframe{IntervalUnit::minute, 60}, std::nullopt);
    EXPECT_EQ(store.writes, writes);
    // The largest id left is 1, so the new record gets 2, the id the old chart store was made for.
    // The store must know its record by more than the id, or "C" would take on the interval of
    // "B".
    EXPECT_EQ(records->add("C").id, 2);
    chart->save(Timeframe{IntervalUnit::minute, 60}, std::nullopt);
    EXPECT_FALSE(chart->interval());
    EXPECT_FALSE(records->find(2)->interval);
    // A store asked for now belongs to the new record, which has no interval of its own.
    EXPECT_TRUE(records->chartStore(2)->interval() == std::nullopt);

    // A store of a missing id, and one that outlives the records, do nothing.
    auto missing = records->chartStore(9);
    // The records are destroyed while both stores live on, so the stores must notice this and not
    // reach into the freed list.
    records.reset();
    chart->save(Timeframe{IntervalUnit::minute, 1}, std::nullopt);
    missing->save(Timeframe{IntervalUnit::minute, 1}, std::nullopt);
    EXPECT_FALSE(missing->interval());
}

TEST(WindowRecords, RecordsToRestoreSkipTheOpenOnes) {
    const auto records = WindowRecords::parse(
        QStringLiteral(R"([{"id":3,"symbol":"A"},{"id":1,"symbol":"B"},{"id":2,"symbol":"C"}])"));
    // The result keeps the order of the saved list, 3 before 2, and is not sorted by id.
    EXPECT_EQ(idsOf(recordsToRestore(records, {1})), (std::vector<std::int64_t>{3, 2}));
    EXPECT_EQ(idsOf(recordsToRestore(records, {})), (std::vector<std::int64_t>{3, 1, 2}));
    EXPECT_TRUE(recordsToRestore(records, {1, 2, 3}).empty());
}

}  // namespace
}  // namespace pm::app::mac
