// The version history over a controller fed by scripted answers of a loopback HTTP server.

#include "app/strategy/ui/history_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/bot_views.h"
#include "app/strategy/ui/strategy_diff_view.h"
#include "strategy_over_http.h"
#include "support/widget_probes.h"

namespace pm::app::strategy {
namespace history_view_test {

using namespace std::chrono_literals;
using test::processEventsUntil;
using test::runTask;

const QString kV1 = QStringLiteral("strategy \"s\"\nuniverse all\nscore close\npick top 3\n");
const QString kV2 = kV1 + QStringLiteral("rebalance hourly\n");
const QString kV3 = kV1 + QStringLiteral("rebalance daily\n");

api::TradeWire tagged(std::optional<QString> tag, double pnl, double fees) {
    return api::TradeWire{.symbol = QStringLiteral("CLD"), .pnl = pnl, .fees = fees, .tag = tag};
}

class HistoryOverHttp : public test::StrategyOverHttp {
  protected:
    HistoryOverHttp() {
        status = {.state = "stopped", .version = 3, .available = true};
        versions = {{.version = 3,
                     .name = "s",
                     .text = kV3,
                     .note = "Daily now",
                     .createdAtMs = 1'600'000'300'000},
                    {.version = 2, .name = "s", .text = kV2, .createdAtMs = 1'600'000'200'000},
                    {.version = 1,
                     .name = "s",
                     .text = kV1,
                     .note = "<b>first</b>",
                     .createdAtMs = 1'600'000'100'000}};
    }

    qsizetype reports() const { return requests("report"); }

    // Loads the controller, then opens the history and waits for its report when one is due.
    void open() {
        runTask(controller->refresh());
        view = shown(new HistoryView(*controller, {.onClose = [this] { ++closes; }}, &window));
        if (!versions.empty()) {
            ASSERT_TRUE(processEventsUntil([&] { return reports() >= 1; }));
        }
        test::SignedInClient::idle(100ms);
    }
    void tap(std::int64_t version) {
        QWidget* summary = view->tile(version)->summary();
        QTest::mouseClick(summary, Qt::LeftButton, {}, summary->rect().center());
    }
    std::vector<std::int64_t> openTiles() const {
        std::vector<std::int64_t> open;
        for (VersionTile* tile : view->tiles()) {
            if (tile->details()->isVisibleTo(view))
                open.push_back(tile->state().version.version);
        }
        return open;
    }

    HistoryView* view = nullptr;
    int closes = 0;
};

TEST_F(HistoryOverHttp, WithoutVersionsItAsksForNoReportAndSaysSo) {
    versions.clear();
    open();
    EXPECT_EQ(reports(), 0);
    EXPECT_TRUE(view->none()->isVisibleTo(view));
    EXPECT_EQ(view->none()->text(), "No version saved yet.");
    EXPECT_TRUE(view->tiles().empty());
    EXPECT_FALSE(view->expanded());
}

TEST_F(HistoryOverHttp, TheNewestOpensFirstAndOneTileIsOpenAtATime) {
    open();
    EXPECT_FALSE(view->none()->isVisibleTo(view));
    ASSERT_EQ(view->tiles().size(), 3u);
    EXPECT_EQ(view->tiles().front(), view->tile(3)) << "newest first";
    EXPECT_EQ(openTiles(), std::vector<std::int64_t>{3});
    tap(3);
    EXPECT_EQ(openTiles(), std::vector<std::int64_t>{}) << "tapping the open one closes it";
    tap(1);
    EXPECT_EQ(openTiles(), std::vector<std::int64_t>{1});
    tap(2);
    EXPECT_EQ(openTiles(), std::vector<std::int64_t>{2});
    EXPECT_EQ(view->expanded(), 2);
}

TEST_F(HistoryOverHttp, TheOldestIsTheFirstVersionAgainstAnEmptyText) {
    open();
    tap(1);
    VersionTile* first = view->tile(1);
    EXPECT_EQ(first->caption()->label()->text().toLower(), QStringLiteral("the first version"));
    EXPECT_EQ(first->diff()->diff(), diffStrategy(u"", kV1));
    EXPECT_EQ(first->diff()->diff().back().kind, StrategyDiffKind::added);
    tap(2);
    EXPECT_EQ(view->tile(2)->caption()->label()->text().toLower(),
              QStringLiteral("changes from the version before"));
    EXPECT_EQ(view->tile(2)->diff()->diff(), diffStrategy(kV1, kV2));
}

TEST_F(HistoryOverHttp, ATileShowsItsNoteSaveTimeAndWhetherItIsInEffect) {
    open();
    VersionTile* newest = view->tile(3);
    EXPECT_EQ(newest->number()->text(), "v3");
    EXPECT_EQ(newest->note()->text(), "Daily now");
    EXPECT_TRUE(newest->savedAt()->text().startsWith(u"Saved "));
    EXPECT_TRUE(newest->badge()->isVisibleTo(newest));
    EXPECT_EQ(newest->badge()->text(), "In effect");
    EXPECT_FALSE(view->tile(2)->badge()->isVisibleTo(view->tile(2)));
    // The badge lies on the raised chrome colour.
    const QImage badge = test::rendered(*newest->badge());
    const QColor raised = terminal::argb(terminal::WindowContext::themeOf(view).chrome.raised);
    EXPECT_EQ(badge.pixelColor(badge.width() / 2, 0).rgb(), raised.rgb());
    EXPECT_EQ(view->tile(2)->note()->text(), "No note");
    // A note is the trader's text, shown as typed.
    EXPECT_EQ(view->tile(1)->note()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->tile(1)->note()->text(), "<b>first</b>");
}

TEST_F(HistoryOverHttp, TheReportSpansFromTheOldestSaveToNowAndFillsTheResults) {
    report.trades = {tagged("strategy:v3", 10, 1),   tagged("strategy:v3", -2, 0),
                     tagged("strategy:v3x", 100, 0), tagged("strategy:3", 100, 0),
                     tagged(std::nullopt, 100, 0),   tagged("strategy:v2", 1, 1)};
    open();
    ASSERT_EQ(reports(), 1);
    const auto sent =
        api::StrategyReportRequest::fromBuffer(net.server.requestsTo(path("report"))[0].body);
    EXPECT_EQ(sent.fromMs, 1'600'000'100'000);
    EXPECT_EQ(sent.toMs, clock.nowMilliseconds());
    ASSERT_TRUE(view->results());
    const i18n::Fmt& fmt = i18n::Fmt::current();
    QLabel* three = view->tile(3)->results();
    EXPECT_TRUE(three->isVisibleTo(view->tile(3)));
    EXPECT_EQ(three->text(),
              QStringLiteral("While it ran: %1 over 2 trades").arg(fmt.zld(7, {.signed_ = true})));
    EXPECT_EQ(view->tile(2)->results()->text(),
              QStringLiteral("While it ran: %1 over 1 trade").arg(fmt.zld(0, {.signed_ = true})));
    EXPECT_EQ(view->tile(1)->results()->text(), "No trades while it ran");
}

TEST_F(HistoryOverHttp, AFailedReportShowsNoResultsLines) {
    failing.insert(path("report"));
    open();
    EXPECT_EQ(reports(), 1);
    EXPECT_FALSE(view->results());
    for (VersionTile* tile : view->tiles())
        EXPECT_FALSE(tile->results()->isVisibleTo(tile));
}

TEST_F(HistoryOverHttp, TheResultsLoadOnceWhileItStaysOpen) {
    open();
    runTask(controller->refresh());
    tap(2);
    test::SignedInClient::idle(100ms);
    EXPECT_EQ(reports(), 1);
}

TEST_F(HistoryOverHttp, ALateReportAfterTheHistoryClosedChangesNothing) {
    reportDelay = 300ms;
    runTask(controller->refresh());
    view = new HistoryView(*controller, {}, &window);
    ASSERT_TRUE(processEventsUntil([&] { return reports() >= 1; }));
    delete view;
    view = nullptr;
    test::SignedInClient::idle(500ms);
    EXPECT_EQ(controller->attachCount(), 0) << "the view let go of the controller";
}

TEST_F(HistoryOverHttp, EditFromThisVersionReplacesTheDraftAndCloses) {
    open();
    tap(2);
    QPushButton* restore = view->tile(2)->restoreButton();
    ASSERT_TRUE(restore->isVisibleTo(view));
    EXPECT_EQ(restore->text(), "Edit from this version");
    QTest::mouseClick(restore, Qt::LeftButton);
    EXPECT_EQ(controller->text(), kV2);
    EXPECT_EQ(closes, 1);
}

TEST_F(HistoryOverHttp, NoVersionIsRestoredWhileTheBotIsClosed) {
    status.available = false;
    open();
    for (VersionTile* tile : view->tiles()) {
        EXPECT_FALSE(tile->state().onRestore);
        EXPECT_FALSE(tile->restoreButton()->isVisibleTo(tile));
    }
}

TEST_F(HistoryOverHttp, TheBackButtonCloses) {
    open();
    EXPECT_EQ(view->backButton()->text(), "Back");
    EXPECT_EQ(view->title()->text(), "Versions");
    QTest::mouseClick(view->backButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

}  // namespace history_view_test
}  // namespace pm::app::strategy
