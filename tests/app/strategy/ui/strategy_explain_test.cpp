// The trade explanation sheet against scripted answers of a loopback HTTP server.

#include "app/strategy/ui/strategy_explain.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <deque>

#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "support/signed_in_client.h"
#include "support/widget_probes.h"

namespace pm::app::strategy {
namespace strategy_explain_test {

using test::HttpReply;
using test::HttpRequest;

const QByteArray kExplainPath = "/rpc/strategy/explain";

api::StrategyCandidateWire weighed(const char* symbol, std::optional<int> rank,
                                   std::optional<QString> skip = std::nullopt) {
    return {.symbol = QString::fromUtf8(symbol),
            .score = rank ? std::optional<double>(1.5 * *rank) : std::nullopt,
            .rank = rank,
            .skip = std::move(skip)};
}

class ExplainSheet : public ::testing::Test {
  protected:
    ExplainSheet() {
        net.signIn(test::kTraderA);
        net.server.route(kExplainPath, [this](const HttpRequest&) {
            if (!replies.empty()) {
                HttpReply reply = replies.front();
                replies.pop_front();
                return reply;
            }
            return HttpReply::ok(answer.writeToBuffer());
        });
        answer = {.tradeId = 7,
                  .symbol = QStringLiteral("BBB"),
                  .version = 3,
                  .rebalanceAtMs = 1'760'000'000'000,
                  .candidates = {weighed("CCC", 2), weighed("BBB", 1),
                                 weighed("AAA", std::nullopt, QStringLiteral("trader"))}};
        window->resize(1000, 600);
        context = &terminal::WindowContext::install(window.get(), {.styleWindow = false});
        window->show();
    }
    ~ExplainSheet() override {
        window.reset();
        test::drainEvents();
    }

    // Opens the sheet; `closed` turns true when showStrategyExplain completes.
    StrategyExplainView* open() {
        explain = [this](std::int64_t id) { return net.client.strategy.explain(id); };
        const auto run = [this]() -> QCoro::Task<void> {
            co_await showStrategyExplain(window.get(), explain, QStringLiteral("BBB"), 7);
            closed = true;
        };
        opener = run;
        core::detach(opener(), QStringLiteral("explain"));
        pm::test::settle();
        return window->findChild<StrategyExplainView*>();
    }

    qsizetype calls() const { return net.server.requestsTo(kExplainPath).size(); }

    test::SignedInClient net;
    api::StrategyExplainWire answer;
    std::deque<HttpReply> replies;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    terminal::WindowContext* context = nullptr;
    StrategyExplainCall explain;
    std::function<QCoro::Task<void>()> opener;
    bool closed = false;
};

TEST_F(ExplainSheet, LoadsOnceAndListsTheCandidatesInRankOrder) {
    replies.push_back(HttpReply::held());
    StrategyExplainView* view = open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title()->text(), "Why your bot traded BBB");
    ASSERT_TRUE(test::processEventsUntil([&] { return calls() == 1; }));
    EXPECT_EQ(view->state(), StrategyExplainView::State::loading);
    EXPECT_EQ(view->message()->text(), "Loading…");
    EXPECT_FALSE(view->retryButton()->isVisible());

    net.server.releaseHeld();
    replies.clear();
    // The held call never answers: a retry is the way on (as after a time-out).
    view->retry();
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return view->state() == StrategyExplainView::State::answered; }));
    EXPECT_EQ(view->versionLine()->text(), "Version 3");
    EXPECT_TRUE(view->rebalanceLine()->text().endsWith(u": every contract it weighed."));
    ASSERT_NE(view->table(), nullptr);
    QWidget* traded = view->row(QStringLiteral("BBB"));
    QWidget* other = view->row(QStringLiteral("CCC"));
    ASSERT_TRUE(traded && other && view->row(QStringLiteral("AAA")));
    EXPECT_LT(traded->y(), other->y());
    EXPECT_LT(other->y(), view->row(QStringLiteral("AAA"))->y());
    EXPECT_TRUE(traded->autoFillBackground()) << "the traded row is highlighted";
    EXPECT_FALSE(other->autoFillBackground());
    const QImage image = pm::test::rendered(*traded);
    EXPECT_GT(image.pixelColor(image.width() / 2, 1).alpha(), 0);

    // The sheet keeps to 640 wide and 80 % of the window's height.
    QWidget* sheet = context->overlays().sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_LE(sheet->width(), 640);
    EXPECT_LE(sheet->height(), 480);
    context->overlays().closeSheet();
    ASSERT_TRUE(test::processEventsUntil([&] { return closed; }));
}

TEST_F(ExplainSheet, AFailureOffersRetryWhichMakesOneCall) {
    replies.push_back(HttpReply::withStatus(500, "Internal Server Error", "down"));
    StrategyExplainView* view = open();
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return view->state() == StrategyExplainView::State::failed; }));
    EXPECT_EQ(view->message()->text(), "The reasons for this trade could not be loaded.");
    ASSERT_TRUE(view->retryButton()->isVisible());
    EXPECT_EQ(view->retryButton()->text(), "Retry");
    EXPECT_EQ(calls(), 1);

    replies.push_back(HttpReply::held());
    QTest::mouseClick(view->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return calls() == 2; }));
    pm::test::settle();
    EXPECT_EQ(calls(), 2) << "exactly one new call";
    EXPECT_EQ(view->message()->text(), "The reasons for this trade could not be loaded.")
        << "the failure stays until the new call ends";
    net.server.releaseHeld();
}

TEST_F(ExplainSheet, WithoutTheRebalanceThereIsNoTable) {
    answer.rebalanceAtMs = std::nullopt;
    StrategyExplainView* view = open();
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return view->state() == StrategyExplainView::State::answered; }));
    EXPECT_EQ(view->rebalanceLine()->text(),
              "The rebalance before this trade is no longer kept (30 days).");
    EXPECT_EQ(view->table(), nullptr) << "even with candidates";
    context->overlays().closeSheet();

    answer.rebalanceAtMs = 1'760'000'000'000;
    answer.candidates.clear();
    closed = false;
    view = open();
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return view->state() == StrategyExplainView::State::answered; }));
    EXPECT_EQ(view->table(), nullptr);
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("explain-no-candidates"))->text(),
              "No contracts were weighed at this rebalance.");
}

TEST_F(ExplainSheet, ALateAnswerAfterClosingIsDropped) {
    HttpReply late = HttpReply::ok(answer.writeToBuffer());
    late.delay = std::chrono::milliseconds(150);
    replies.push_back(late);
    StrategyExplainView* view = open();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::processEventsUntil([&] { return calls() == 1; }));
    context->overlays().closeSheet();
    ASSERT_TRUE(test::processEventsUntil([&] { return closed; }));
    pm::test::settle();
    EXPECT_EQ(window->findChild<StrategyExplainView*>(), nullptr);
    QTest::qWait(300);  // the answer arrives and finds nothing to change
    test::drainEvents();
    EXPECT_EQ(context->overlays().sheet(), nullptr);
}

}  // namespace strategy_explain_test
}  // namespace pm::app::strategy
