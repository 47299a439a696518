// The trade explanation sheet over the local floor's own answers: a momentum bot weighs eight
// contracts each hour and buys the best two. VSC, bought at 10:00, is stopped out at 10:20; LNX,
// bought at 10:00, is sold by the 11:00 rebalance. The sheet of each says what sold it, opens
// tall enough to show every row of its table, and its grip drags it taller, up to the window.

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <memory>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/explain_rows.h"
#include "app/strategy/ui/bot_event_list.h"
#include "app/strategy/ui/strategy_explain.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "floor_server/strategy_bot_fixture.h"
#include "support/widget_probes.h"

namespace pm::app::strategy::strategy_explain_floor_test {

using pm::test::kHourMs;
using pm::test::kTenMs;
using pm::test::processEventsUntil;
using pm::test::runTask;

constexpr std::int64_t kMinute = 60'000;

// Hourly closes of the 08:00 and 09:00 bars: the score is the last hour's move.
const std::map<QString, std::vector<double>> kCloses{
    {"LNX", {100, 104}}, {"VSC", {100, 103}},   {"PYC", {100, 102.5}}, {"RST", {100, 101.5}},
    {"GOL", {100, 101}}, {"BTC", {100, 100.5}}, {"ETH", {100, 100.2}}, {"RCT", {100, 98}},
};

const QString kMomentum = QStringLiteral(
    "strategy \"Momentum\"\nuniverse LNX, VSC, PYC, RST, GOL, BTC, ETH, RCT\ncap 10000\n"
    "score close - close[1]\npick top 2\nrebalance hourly\nstop 5\n");

class ExplainOnTheFloor : public pm::test::BotFloorTest {
  protected:
    ExplainOnTheFloor() : BotFloorTest(kCloses) {}

    void SetUp() override {
        signIn();
        window->resize(1000, 700);
        context = &terminal::WindowContext::install(window.get(), {.styleWindow = false});
        window->show();
        // The day: both bought at 10:00, VSC through its stop at 10:20, LNX down to 101 and
        // PYC up to 104 by 11:00, where the rebalance sells LNX for PYC and BTC.
        startWith(kMomentum);
        advanceTo(kTenMs + 1000);
        ASSERT_TRUE(position("LNX"));
        ASSERT_TRUE(position("VSC"));
        advanceTo(kTenMs + 20 * kMinute);
        print("VSC", 97);
        advanceTo(kTenMs + 30 * kMinute);
        print("LNX", 101);
        print("PYC", 104);
        // The others' hour closes where it opened: no move.
        for (const auto& [other, price] : std::map<QString, double>{
                 {"RST", 101.5}, {"GOL", 101}, {"BTC", 100.5}, {"ETH", 100.2}, {"RCT", 98}}) {
            print(other, price);
        }
        advanceTo(kTenMs + kHourMs + 1000);
        ASSERT_FALSE(position("LNX"));
        ASSERT_FALSE(position("VSC"));
        ASSERT_TRUE(position("PYC"));
    }
    void TearDown() override {
        window.reset();
        pm::test::drainEvents();
    }

    std::int64_t tradeOf(const QString& symbol) {
        for (const api::TradeWire& t :
             runTask(client.exchange.trades(api::ExchangeTradesRequest{.limit = 10}))) {
            if (t.symbol == symbol)
                return t.id;
        }
        ADD_FAILURE() << "no trade of " << symbol.toStdString();
        return 0;
    }

    // Opens the sheet of the trade and waits for the floor's answer.
    StrategyExplainView* open(const QString& symbol) {
        const std::int64_t id = tradeOf(symbol);
        StrategyExplainCall explain = [this](std::int64_t trade) {
            return client.strategy.explain(trade);
        };
        QWidget* on = window.get();
        const auto run = [on, explain, symbol, id]() -> QCoro::Task<void> {
            co_await showStrategyExplain(on, explain, symbol, id);
        };
        core::detach(run(), QStringLiteral("explain"));
        pm::test::settle();
        StrategyExplainView* view = window->findChild<StrategyExplainView*>();
        EXPECT_NE(view, nullptr);
        if (view != nullptr) {
            EXPECT_TRUE(processEventsUntil(
                [&] { return view->state() == StrategyExplainView::State::answered; }));
        }
        pm::test::settle();
        return view;
    }

    QWidget* sheet() const { return context->overlays().sheet(); }
    QScrollArea* scroll() const {
        return sheet()->findChild<QScrollArea*>(QStringLiteral("explain-scroll"));
    }
    QWidget* grip() const { return sheet()->findChild<QWidget*>(QStringLiteral("explain-grip")); }

    // Whether the row lies whole inside the sheet's scrolling area as it is shown now.
    bool wholeInView(const QWidget& row) const {
        const QWidget* viewport = scroll()->viewport();
        const QRect at(row.mapTo(viewport, QPoint(0, 0)), row.size());
        return viewport->rect().contains(at);
    }

    // The rows of the table whole in view, and whether the screen shows ink in each one's
    // contract cell.
    int rowsShown(const StrategyExplainView& view, const std::vector<ExplainRow>& rows) {
        window->repaint();
        const QImage screen = pm::test::onScreen(*window);
        int shown = 0;
        for (const ExplainRow& row : rows) {
            QWidget* line = view.row(row.symbol);
            if (line == nullptr || !wholeInView(*line))
                continue;
            auto* cell = line->findChild<terminal::SymbolCell*>();
            EXPECT_NE(cell, nullptr);
            EXPECT_TRUE(cell && pm::test::inkSpanIn(screen, *cell, 1))
                << row.symbol.toStdString() << ": its contract is painted on the screen";
            ++shown;
        }
        return shown;
    }

    // Drags the grip by `distance` (up when negative) in slow steps and lets go.
    void dragGrip(int distance) {
        const QPoint pressed = grip()->mapTo(sheet(), grip()->rect().center());
        QTest::mousePress(sheet(), Qt::LeftButton, {}, pressed, 100);
        const QPoint from = sheet()->mapTo(window.get(), pressed);
        QPoint at = from;
        for (int i = 1; i <= 4; ++i) {
            at = from + QPoint(0, distance * i / 4);
            QTest::mouseMove(sheet(), sheet()->mapFrom(window.get(), at), 100);
        }
        QTest::mouseRelease(sheet(), Qt::LeftButton, {}, sheet()->mapFrom(window.get(), at), 100);
        pm::test::settle();
    }
    // Whether the sheet has come to rest at its place along the window's bottom (after its
    // slide back), or has gone.
    bool atRest() {
        return processEventsUntil([&] {
            return sheet() == nullptr || sheet()->geometry().bottom() + 1 == window->height();
        });
    }

    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    terminal::WindowContext* context = nullptr;
};

TEST_F(ExplainOnTheFloor, EachSaleShowsWhatSoldItWithEveryRowOfItsTable) {
    const i18n::Translations& texts = i18n::t();
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const struct {
        const char* symbol;
        std::int64_t rebalanceAtMs;
        const char* closedBy;  // the rule's sentence, none for the rebalance's sale
    } cases[] = {
        {"LNX", kTenMs + kHourMs, nullptr},
        {"VSC", kTenMs, "Stop filled in VSC"},
    };
    for (const auto& c : cases) {
        const QString symbol = QString::fromUtf8(c.symbol);
        StrategyExplainView* view = open(symbol);
        ASSERT_NE(view, nullptr) << c.symbol;
        const api::StrategyExplainWire answer = runTask(client.strategy.explain(tradeOf(symbol)));
        EXPECT_EQ(view->rebalanceLine()->text(), explainRebalanceLine(texts, fmt, c.rebalanceAtMs))
            << c.symbol;
        EXPECT_EQ(view->closingLine()->isVisible(), c.closedBy != nullptr) << c.symbol;
        if (c.closedBy) {
            ASSERT_EQ(view->closingLine()->rows().size(), 1u) << c.symbol;
            EXPECT_EQ(view->closingLine()->rows()[0].text, QString::fromUtf8(c.closedBy));
            EXPECT_LT(view->closingLine()->y(), view->rebalanceLine()->y())
                << "the rule first, then the rebalance before it";
        }
        // Opened as tall as its content: every one of the eight rows whole and painted, well
        // within 80 % of the window, never the few lines of "Loading…".
        const std::vector<ExplainRow> rows = explainRows(texts, fmt, answer);
        ASSERT_EQ(rows.size(), 8u) << c.symbol;
        EXPECT_EQ(rowsShown(*view, rows), 8) << c.symbol;
        EXPECT_EQ(scroll()->verticalScrollBar()->maximum(), 0) << c.symbol << ": nothing hidden";
        EXPECT_GT(sheet()->height(), 300) << c.symbol;
        EXPECT_LE(sheet()->height(), 560) << c.symbol;
        EXPECT_LE(sheet()->width(), 640) << c.symbol;
        EXPECT_EQ(sheet()->geometry().bottom() + 1, window->height()) << c.symbol;
        EXPECT_TRUE(view->row(symbol)->autoFillBackground()) << c.symbol << " is highlighted";
        context->overlays().closeSheet();
        pm::test::settle();
    }
}

TEST_F(ExplainOnTheFloor, TheGripDragsTheSheetTallerUpToTheWindowAndDownToClose) {
    // In a low window the table does not fit 80 % of it: the rest scrolls, and a drag up
    // shows it.
    window->resize(1000, 400);
    StrategyExplainView* view = open(QStringLiteral("LNX"));
    ASSERT_NE(view, nullptr);
    const api::StrategyExplainWire answer =
        runTask(client.strategy.explain(tradeOf(QStringLiteral("LNX"))));
    const std::vector<ExplainRow> rows = explainRows(i18n::t(), i18n::Fmt::current(), answer);
    EXPECT_EQ(sheet()->height(), 320) << "80 % of the window";
    const int before = rowsShown(*view, rows);
    EXPECT_LT(before, 8);
    EXPECT_GT(scroll()->verticalScrollBar()->maximum(), 0) << "the rest scrolls";

    dragGrip(-60);
    EXPECT_EQ(sheet()->height(), 380) << "it follows the grip up";
    EXPECT_EQ(sheet()->geometry().bottom() + 1, window->height());
    EXPECT_GT(rowsShown(*view, rows), before);
    dragGrip(-200);
    EXPECT_EQ(sheet()->height(), 400) << "up to the window, no further";
    EXPECT_EQ(sheet()->y(), 0);
    window->resize(1000, 380);
    EXPECT_EQ(sheet()->height(), 380) << "a smaller window keeps it within";
    window->resize(1000, 400);

    // Down: it shrinks back to its own height, then a short drag below its place goes back.
    dragGrip(60);
    EXPECT_EQ(sheet()->height(), 340);
    dragGrip(60);
    ASSERT_TRUE(atRest()) << "back at its place";
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->height(), 320) << "its own height";
    dragGrip(200);
    EXPECT_TRUE(processEventsUntil([&] { return sheet() == nullptr; }))
        << "dragged down past half its height, it closes";
}

}  // namespace pm::app::strategy::strategy_explain_floor_test
