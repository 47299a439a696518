/*
 * Drives the closed-trades loader and its panel on a fake clock, with loads that stay open until
 * the test settles them. A change to the version asks for a reload, the clock decides when that
 * reload may start, and finish() or fail() then answers the oldest open call. Tests count and time
 * the loads through the recorded start times, and read results back from the panel's note, tally,
 * model and painted pixels.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QTimeZone>

#include <deque>
#include <memory>

#include "app/i18n/fmt.h"
#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/tables/pane_table_view.h"
#include "app/terminal/ui/tables/trades_panel.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "core/shared_task.h"
#include "support/open_calls.h"

namespace pm::test {
namespace {

using namespace std::chrono_literals;
using app::terminal::SortState;
using app::terminal::TradesLoader;
using app::terminal::TradesPanel;
using broker::TradeRecord;
using Trades = std::vector<TradeRecord>;

// A loader whose every call waits until the test completes it.
struct ScriptedLoads {
    ~ScriptedLoads() { pm::test::failOpenCalls(pending); }

    // Holds the open calls, oldest first. Settled calls leave this queue but keep their entry in
    // startedAt, so startedAt.size() is the total number of loads begun.
    std::deque<core::Completer<Trades>> pending;
    std::vector<std::int64_t> startedAt;
    core::FakeClock* clock = nullptr;

    TradesLoader::Load load() {
        // The returned function captures this object and reads its clock pointer, so the object
        // must stay in place for as long as a loader can call it, and clock must be set before the
        // first call.
        return [this]() {
            pending.emplace_back();
            startedAt.push_back(clock->nowMilliseconds());
            return pending.back().future().task();
        };
    }
    // Needs an open call, because front() on an empty deque is undefined. The completer is taken
    // off the queue before it completes, so a follow-up load that starts as a result cannot be
    // mistaken for this one. Settling the clock here lets a test check the outcome on its next
    // line.
    void finish(Trades trades) {
        auto completer = pending.front();
        pending.pop_front();
        completer.complete(std::move(trades));
        clock->settle();
    }
    void fail(const QString& message) {
        auto completer = pending.front();
        pending.pop_front();
        completer.completeError(std::make_exception_ptr(broker::BrokerException(message)));
        clock->settle();
    }
};

class TradesTableTest : public ::testing::Test {
  protected:
    TradesTableTest() { loads.clock = &clock; }

    // Counts calendar days from the fake clock's date, not blocks of 24 hours, so the wall time
    // holds even across a daylight-saving change. With the clock on 10 March 2026, localMs(-3, 9,
    // 0) is 09:00 on 7 March.
    std::int64_t localMs(int dayOffset, int hour, int minute) const {
        const QDateTime now =
            QDateTime::fromMSecsSinceEpoch(clock.nowMilliseconds(), QTimeZone::systemTimeZone());
        return QDateTime(now.date().addDays(dayOffset), QTime(hour, minute),
                         QTimeZone::systemTimeZone())
            .toMSecsSinceEpoch();
    }

    // Building the panel starts its first load, so this returns with one call open. A test has to
    // finish or fail that call before it can expect rows.
    TradesPanel& show() {
        window = std::make_unique<QWidget>();
        window->resize(900, 300);
        app::terminal::WindowContext::install(window.get(), {.styleWindow = false});
        panel = new TradesPanel({.load = loads.load(),
                                 .version = version,
                                 .sort = sort,
                                 .clock = clock,
                                 .decimalsOf = [](const QString&) { return 2; }},
                                window.get());
        panel->resize(900, 300);
        window->show();
        QCoreApplication::processEvents();
        return *panel;
    }

    // The prices are fixed and unrelated to pnl, which is the gross result. The table's net is pnl
    // minus fees, so 10 with fees of 2 shows as 8.
    TradeRecord trade(QString symbol, double pnl, double fees, std::int64_t closedAt) {
        return {.symbol = std::move(symbol),
                .long_ = true,
                .qty = 1,
                .entryPrice = 100,
                .closedAtMs = closedAt,
                .exitPrice = 101,
                .pnl = pnl,
                .fees = fees};
    }

    // Noon local time today, so that earlier hours stay on the same day in any zone.
    core::FakeClock clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::systemTimeZone())
                              .toMSecsSinceEpoch()};
    // Members are destroyed in reverse order, so the window and its panel go first, then the
    // version they were given, then these loads, and the clock last. Moving window above them
    // would leave the panel alive after the things it was built from.
    ScriptedLoads loads;
    core::Observable<std::int64_t> version{0};
    app::terminal::PaneSort sort;
    std::unique_ptr<QWidget> window;
    TradesPanel* panel = nullptr;
};

// The 500 ms gap runs from the start of the previous load, not from the latest change. The changes
// come at 20, 40, 60, 80 and 100 ms; adding 399 reaches 499 with no load, and one more millisecond
// starts the single reload at 500.
TEST_F(TradesTableTest, VersionChangesInsideTheGapCauseOneLoadAtItsEnd) {
    TradesLoader loader(loads.load(), version, clock);
    const std::int64_t start = clock.nowMilliseconds();
    ASSERT_EQ(loads.startedAt.size(), 1u);
    loads.finish({});
    for (int i = 1; i <= 5; ++i) {
        clock.advance(20ms);
        version.set(i);
    }
    EXPECT_EQ(loads.startedAt.size(), 1u);
    clock.advance(399ms);
    EXPECT_EQ(loads.startedAt.size(), 1u);
    clock.advance(1ms);
    ASSERT_EQ(loads.startedAt.size(), 2u);
    EXPECT_EQ(loads.startedAt[1] - start, 500);
    loads.finish({});
    // Two quiet seconds show that the five changes were merged into that one reload and none was
    // left queued.
    clock.advance(2s);
    EXPECT_EQ(loads.startedAt.size(), 2u);
}

// The first load stays open from 0 to 2000 ms while two changes arrive at 100. The gap is long
// past when it ends, so the one follow-up starts at 2000 without further waiting.
TEST_F(TradesTableTest, AChangeDuringASlowLoadCausesOneFollowUpWhenItEnds) {
    TradesLoader loader(loads.load(), version, clock);
    const std::int64_t start = clock.nowMilliseconds();
    clock.advance(100ms);
    version.set(1);
    version.set(2);
    clock.advance(1900ms);
    EXPECT_EQ(loads.startedAt.size(), 1u) << "loads never overlap";
    EXPECT_TRUE(loader.loading());
    loads.finish({});
    ASSERT_EQ(loads.startedAt.size(), 2u);
    EXPECT_EQ(loads.startedAt[1] - start, 2000);
    loads.finish({});
    clock.advance(2s);
    EXPECT_EQ(loads.startedAt.size(), 2u);

    // A change right after a quick load still waits out the 500 ms.
    version.set(3);
    // Runs work that is already due without moving the time. The previous load began 2 s earlier,
    // so this one starts at once, at 4000 ms.
    clock.advance(0ms);
    EXPECT_EQ(loads.startedAt.size(), 3u);
    const std::int64_t third = clock.nowMilliseconds();
    clock.advance(50ms);
    version.set(4);
    loads.finish({});
    EXPECT_EQ(loads.startedAt.size(), 3u);
    // The change came at 4050 ms and the load ended then too, so 450 ms more reaches 4500, which
    // is 500 after the third start.
    clock.advance(450ms);
    ASSERT_EQ(loads.startedAt.size(), 4u);
    EXPECT_EQ(loads.startedAt[3] - third, 500);
}

TEST_F(TradesTableTest, NotesBeforeTheFirstLoadOnFailureAndWhenEmpty) {
    auto& view = show();
    EXPECT_EQ(view.note(), QStringLiteral("loading trades…"));
    loads.finish({trade("CLD", 5, 1, localMs(0, 9, 0))});
    EXPECT_EQ(view.note(), std::nullopt);
    EXPECT_EQ(view.model().rowCount(), 1);

    version.set(1);
    // One second is longer than the 500 ms gap, so the reload has begun and fail() has a call to
    // settle.
    clock.advance(1s);
    loads.fail(QStringLiteral("<b>offline</b>"));
    EXPECT_EQ(view.note(), QStringLiteral("trade history unavailable — <b>offline</b>"));
    // Plain text makes the label show the tags in the error message as characters instead of
    // rendering them as bold.
    EXPECT_EQ(view.findChild<QLabel*>("trades-note")->textFormat(), Qt::PlainText);

    version.set(2);
    clock.advance(1s);
    loads.finish({trade("CLD", 5, 1, localMs(0, 9, 0)), trade("GLD", 1, 1, localMs(0, 8, 0))});
    EXPECT_EQ(view.note(), std::nullopt);
    EXPECT_EQ(view.model().rowCount(), 2);

    version.set(3);
    clock.advance(1s);
    loads.finish({});
    EXPECT_EQ(view.note(), QStringLiteral("no closed trades yet"));
}

// No sort is set, so rows keep the order in which they were loaded. Today's gross is 10 - 4 + 1 =
// 7, fees are 2 + 1 + 1 = 4 and net is 3. The three nets are 8, -5 and 0, which gives three trades
// but one win and one loss.
TEST_F(TradesTableTest, TimesTallyAndColours) {
    auto& view = show();
    loads.finish({
        trade("CLD", 10, 2, localMs(0, 9, 30)),   // win
        trade("GLD", -4, 1, localMs(0, 10, 0)),   // loss
        trade("SLV", 1, 1, localMs(0, 11, 0)),    // zero net: neither
        trade("CLD", 100, 0, localMs(-3, 9, 0)),  // another day: listed, not tallied
    });
    const auto& fmt = app::i18n::Fmt::current();
    const auto cell = [&](int row, int column) {
        return view.model()
            .index(row, column)
            .data(app::terminal::kPaneCellRole)
            .value<app::terminal::PaneCell>();
    };
    const QDateTime today(QDate(2026, 3, 10), QTime(9, 30), QTimeZone::systemTimeZone());
    EXPECT_EQ(cell(0, 0).text, fmt.time(today));
    const QDateTime earlier(QDate(2026, 3, 7), QTime(9, 0), QTimeZone::systemTimeZone());
    // A trade from another day has its date in front of the time; one from today shows the time
    // alone.
    EXPECT_EQ(cell(3, 0).text, fmt.dayMonth(earlier) + " " + fmt.time(earlier));
    EXPECT_EQ(cell(0, 8).text, fmt.zld(8, {.signed_ = true}));
    EXPECT_EQ(cell(0, 8).weight, QFont::Bold);

    const auto theme = app::terminal::WindowContext::themeOf(&view);
    const QColor soft = app::terminal::argb(theme.chart->textSoft.value_or(theme.chart->text));
    EXPECT_EQ(cell(0, 8).color, app::terminal::argb(theme.chart->up));
    EXPECT_EQ(cell(1, 8).color, app::terminal::argb(theme.chart->down));
    EXPECT_EQ(cell(2, 8).color, soft) << "a zero net is drawn soft";
    EXPECT_EQ(view.tally(),
              QStringLiteral("today: gross %1 · fees %2 · net %3 · 3 trades · 1 W / 1 L")
                  .arg(fmt.zld(7, {.signed_ = true}), fmt.zld(4), fmt.zld(3, {.signed_ = true})));
}

// A trade from yesterday still fills a row, so the tally has to come out as zeros rather than
// depend on an empty table. %1 appears twice in the expected text, and arg() fills both places
// with the same signed zero.
TEST_F(TradesTableTest, AnEmptyDayTalliesZeroInTheSoftColour) {
    auto& view = show();
    loads.finish({trade("CLD", 100, 0, localMs(-1, 9, 0))});
    const auto& fmt = app::i18n::Fmt::current();
    EXPECT_EQ(view.tally(),
              QStringLiteral("today: gross %1 · fees %2 · net %1 · 0 trades · 0 W / 0 L")
                  .arg(fmt.zld(0, {.signed_ = true}), fmt.zld(0)));
    const auto theme = app::terminal::WindowContext::themeOf(&view);
    const QColor soft = app::terminal::argb(theme.chart->textSoft.value_or(theme.chart->text));
    EXPECT_TRUE(
        view.findChild<QLabel*>("trades-tally")->styleSheet().contains(soft.name(QColor::HexArgb)));
}

// The tapped column holds 1, 3 and 2 for CLD, GLD and SLV. The first tap sorts ascending, the
// second descending, and the third clears the sort and brings back the loaded order. Each tap must
// announce a layout change, not a model reset, which would make views drop their selection and
// current row.
TEST_F(TradesTableTest, SortingReordersWithoutResetOrReload) {
    auto& view = show();
    loads.finish({trade("CLD", 1, 0, localMs(0, 9, 0)), trade("GLD", 3, 0, localMs(0, 9, 1)),
                  trade("SLV", 2, 0, localMs(0, 9, 2))});
    int resets = 0;
    int layouts = 0;
    QObject::connect(&view.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&view.model(), &QAbstractItemModel::layoutChanged, [&] { ++layouts; });
    const auto symbols = [&] {
        QStringList out;
        for (int r = 0; r < view.model().rowCount(); ++r) {
            out << view.model().index(r, 1).data().toString();
        }
        return out.join(',');
    };
    const auto& cells = view.table()->paneHeader()->cells();
    ASSERT_EQ(cells.size(), 9u);
    cells[6].onTap();
    EXPECT_EQ(symbols(), "CLD,SLV,GLD");
    // The header's cells are fetched again for each later tap, so the test does not depend on the
    // earlier list outliving a tap.
    view.table()->paneHeader()->cells()[6].onTap();
    EXPECT_EQ(symbols(), "GLD,SLV,CLD");
    view.table()->paneHeader()->cells()[6].onTap();
    EXPECT_EQ(sort.value(), std::nullopt);
    EXPECT_EQ(symbols(), "CLD,GLD,SLV");
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(layouts, 3);
    EXPECT_EQ(loads.startedAt.size(), 1u);
}

TEST_F(TradesTableTest, RowsPaintTheirCellsAtTheColumnWidths) {
    auto& view = show();
    loads.finish({trade("CLD", 10, 2, localMs(0, 9, 30))});
    view.table()->resize(900, 200);
    QCoreApplication::processEvents();
    const auto widths = view.table()->columnWidths();
    double total = 0;
    for (double w : widths) {
        total += w;
    }
    // The smaller value is 900, as 792 * 1.8 is 1425.6, so the columns must fill the table's width
    // to within 20 pixels.
    EXPECT_NEAR(total, std::min(900.0 - 0.0, 792.0 * 1.8), 20.0);
    EXPECT_EQ(view.table()->verticalHeader()->defaultSectionSize(), 28);
    EXPECT_EQ(view.table()->paneHeader()->height(), 24);
    QImage image(view.table()->size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents. Starting from transparent means pixels that nothing
    // painted fail the alpha check below.
    image.fill(Qt::transparent);
    view.table()->render(&image);
    // The net column holds up-coloured pixels in the first row.
    const auto theme = app::terminal::WindowContext::themeOf(&view);
    const QColor up = app::terminal::argb(theme.chart->up);
    // Net is the last column, so it begins at the total width less its own.
    const int left = static_cast<int>(total - widths.back());
    bool found = false;
    for (int x = left; x < static_cast<int>(total) && !found; ++x) {
        // The header takes the first 24 pixels and a row is 28 high, so the first row covers y
        // from 24 to 51. The tolerance of 30 per channel allows for text edges blended with the
        // background.
        for (int y = 24; y < 52 && !found; ++y) {
            const QColor c = image.pixelColor(x, y);
            found = std::abs(c.red() - up.red()) < 30 && std::abs(c.green() - up.green()) < 30 &&
                    std::abs(c.blue() - up.blue()) < 30 && c.alpha() > 200;
        }
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace pm::test
