// The minute bars bots and backtests read: completed UTC days are made into chunks once and
// shared by every later read; the bars since are one chunk, made anew only when the floor
// completed a bar; every read holds exactly the floor's completed bars of its span.
#include "floor_server/strategy_history.h"
#include "floor_server/strategy_live.h"
#include "strategy_bot_fixture.h"

using namespace pm;
using pm::test::kHourMs;
using pm::test::kTenMs;

namespace strategy_history_test {

namespace {

constexpr std::int64_t kDay = 24 * kHourMs;

// Three days of flat hours, the last ending at 10:00 on the start's day.
class FloorHistory : public test::BotFloorTest {
  protected:
    FloorHistory() : BotFloorTest({{"LNX", std::vector<double>(3 * 24 + 10, 100)}}) {}

    floor::MinuteSeries read(std::int64_t since, std::int64_t until) {
        return floor::minuteHistory(server.state()).series(server.state(), "LNX", since, until);
    }
    // The floor's own completed bars of the span, in price units.
    std::vector<std::int64_t> floorTimes(std::int64_t since, std::int64_t until) {
        std::vector<std::int64_t> times;
        for (const api::PbBar& b : server.state().market.minuteBars("LNX", since)) {
            if (b.timeMs < until)
                times.push_back(b.timeMs);
        }
        return times;
    }
    static std::vector<std::int64_t> times(const floor::MinuteSeries& s) {
        std::vector<std::int64_t> out;
        s.each([&](const floor::MinuteBar& b) {
            out.push_back(b.timeMs);
            return true;
        });
        return out;
    }
};

TEST_F(FloorHistory, CompletedDaysAreSharedAndTodayIsMadeAnewOnlyForANewBar) {
    const std::int64_t today = floor::utcDayStart(kTenMs);
    const std::int64_t start = today - 3 * kDay;
    const std::int64_t end = std::numeric_limits<std::int64_t>::max();
    const floor::MinuteSeries first = read(start, end);
    ASSERT_EQ(first.chunks().size(), 4u);  // three whole days and today so far
    EXPECT_EQ(first.chunks()[0]->size(), 1440u);
    EXPECT_EQ(first.chunks()[3]->size(), 599u);  // 00:00 to 09:58: the floor starts in 09:59
    EXPECT_EQ(times(first), floorTimes(start, end));

    // The same minute: the same chunks, today's too.
    const floor::MinuteSeries again = read(start, end);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(again.chunks()[i], first.chunks()[i]) << i;
    }
    // A print in a later minute completes one more bar: the days stay, today's is made anew.
    print("LNX", 101);
    advanceTo(kTenMs + 90'000);
    print("LNX", 102);
    const floor::MinuteSeries later = read(start, end);
    ASSERT_EQ(later.chunks().size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(later.chunks()[i], first.chunks()[i]) << i;
    }
    EXPECT_NE(later.chunks()[3], first.chunks()[3]);
    EXPECT_EQ(later.size(), first.size() + 1);
    EXPECT_EQ(later.back().close, 101.0);
    EXPECT_EQ(times(later), floorTimes(start, end));

    // A span that begins and ends inside days holds exactly its bars, the whole days between
    // still shared.
    const std::int64_t since = start + 90 * 60'000, until = today + 5 * 60'000;
    const floor::MinuteSeries part = read(since, until);
    EXPECT_EQ(times(part), floorTimes(since, until));
    ASSERT_EQ(part.chunks().size(), 4u);
    EXPECT_EQ(part.chunks()[1], first.chunks()[1]);
    EXPECT_EQ(part.chunks()[2], first.chunks()[2]);
    ASSERT_NE(part.lastOpenedBy(until), nullptr);
    EXPECT_EQ(part.lastOpenedBy(until)->timeMs, until - 60'000);
    EXPECT_EQ(part.at(since)->timeMs, since);
    EXPECT_EQ(part.at(since - 60'000), nullptr);
}

}  // namespace

}  // namespace strategy_history_test
