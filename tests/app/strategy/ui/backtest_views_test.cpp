// The backtest views: the chart's painting probed in a rendered image, the figures and the sweep
// table from a report, and the Backtest tab by state over the controller on the local floor.

#include "app/strategy/ui/backtest_views.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/i18n/fmt.h"
#include "app/strategy/assistant/ui/proposal_card.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/bot_views.h"
#include "app/strategy/ui/first_visit.h"
#include "app/terminal/ui/window_context.h"
#include "controller_views_fixture.h"
#include "core/clock.h"
#include "core/detach.h"
#include "support/layout_probe.h"
#include "support/widget_probes.h"

namespace pm::app::strategy {
namespace backtest_views_test {

using namespace std::chrono_literals;

const QString kDraft = QStringLiteral(
    "strategy \"s\"\nuniverse all\ninput lookback = 14 (5..50)\n"
    "score ta.roc(close, lookback)\npick top 3\nrebalance hourly\n");

api::BacktestReportWire rising() {
    api::BacktestReportWire report;
    report.fromMs = 0;
    report.splitMs = 750;
    report.toMs = 1000;
    report.startEquity = 100;
    report.fillVolumePercent = 10;
    for (int i = 0; i <= 10; ++i) {
        api::EquityPointWire point;
        point.timeMs = i * 100;
        point.equity = 100 + 10 * i;
        report.equity.push_back(point);
        point.equity = 100;
        report.hold.push_back(point);
    }
    report.earlier.returnPercent = 12.5;
    report.earlier.trades = 40;
    report.heldBack.trades = 12;
    report.heldBack.returnPercent = -2;
    return report;
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <
           60;
}

// Whether any pixel of column x between the rows looks like the colour.
bool columnHas(const QImage& image, int x, const QColor& colour, int fromY = 0, int alpha = 120) {
    for (int y = fromY; y < image.height(); ++y) {
        const QColor pixel = image.pixelColor(x, y);
        if (pixel.alpha() > alpha && near(pixel, colour))
            return true;
    }
    return false;
}

class BacktestReportViews : public ::testing::Test {
  protected:
    BacktestReportViews() {
        window->resize(600, 400);
        terminal::WindowContext::install(window.get(), {.styleWindow = false});
    }
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

TEST_F(BacktestReportViews, TheChartPaintsShadeCurvesAndStartLine) {
    auto* chart = new BacktestChart(rising(), 160, window.get());
    chart->setFixedWidth(400);
    window->show();
    pm::test::settle();
    ASSERT_EQ(chart->area()->height(), 160);
    const QImage image = pm::test::rendered(*chart->area());
    const EquityLook& look = chart->look();
    // The held-back part is shaded, the earlier part is not.
    EXPECT_GT(image.pixelColor(390, 80).alpha(), 0);
    EXPECT_EQ(image.pixelColor(100, 80).alpha(), 0);
    // The strategy rises from the start line at the bottom to the top.
    EXPECT_TRUE(columnHas(image, 200, look.strategy));
    const QColor topRight = image.pixelColor(398, 5);
    EXPECT_TRUE(near(topRight, look.strategy) || near(topRight, look.shade))
        << topRight.name().toStdString();
    // The flat hold curve and the start line lie on the bottom margin (y = 156); above the
    // strategy curve the earlier part is empty.
    EXPECT_GT(std::max(image.pixelColor(100, 155).alpha(), image.pixelColor(100, 156).alpha()),
              150);
    EXPECT_EQ(image.pixelColor(100, 60).alpha(), 0);
    EXPECT_NE(chart->legend()->findChild<QWidget*>(QStringLiteral("legend-held-back")), nullptr);
    EXPECT_EQ(chart->legend()->findChild<QWidget*>(QStringLiteral("legend-held-back"))->toolTip(),
              "The last 14 days, not used to choose the inputs");
}

// A strategy that falls from the start, with the hold line and the start line across the top of
// the shade: the "Held back" label makes way to its foot, where no line crosses it.
TEST_F(BacktestReportViews, TheHeldBackLabelMakesWayForTheLinesAtTheTop) {
    api::BacktestReportWire falling = rising();
    for (std::size_t i = 0; i < falling.equity.size(); ++i) {
        falling.equity[i].equity = 100 - 4 * static_cast<double>(i);
    }
    falling.startEquity = 99;
    auto* chart = new BacktestChart(falling, 160, window.get());
    chart->setFixedWidth(400);
    window->show();
    pm::test::settle();
    const QImage image = pm::test::rendered(*chart->area());
    const auto labelIn = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            for (int x = 304; x < 360; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() > 120 && near(pixel, chart->look().label) &&
                    !near(pixel, chart->look().hold))
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(labelIn(140, 160));
    for (const auto& finding : pm::test::LayoutProbe().in(*window)) {
        ADD_FAILURE() << finding.describe();
    }
}

TEST_F(BacktestReportViews, FiguresAndSweepTable) {
    api::BacktestReportWire report = rising();
    report.killedAtMs = 900;
    auto* figures = new BacktestFigures(report, false, window.get());
    const std::vector<QLabel*> values = figures->values();
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(values[2]->text(), "52");
    EXPECT_TRUE(figures->killed()->text().startsWith(u"Kill switch paused it on "));
    EXPECT_EQ(figures->fillLimit()->text(), "Fills limited to " +
                                                i18n::Fmt::current().percent(10, {.decimals = 0}) +
                                                " of each bar's volume");
    window->show();
    EXPECT_FALSE(figures->simulated()->isVisible());
    EXPECT_TRUE(figures->killed()->isVisible());

    api::BacktestSweepWire entry;
    entry.inputs[QStringLiteral("<b>fast</b>")] = 10;
    entry.inputs[QStringLiteral("slow")] = 2.5;
    entry.earlier.returnPercent = 3;
    entry.heldBack.returnPercent = -1;
    auto* sweep = new BacktestSweepTable({entry}, window.get());
    ASSERT_EQ(sweep->rows(), 2);
    EXPECT_EQ(sweep->cell(0, 0)->text(), "Inputs");
    EXPECT_EQ(sweep->cell(1, 0)->text(), "<b>fast</b> 10 · slow 2.50");
    EXPECT_EQ(sweep->cell(1, 0)->textFormat(), Qt::PlainText) << "input names are outside text";
    EXPECT_EQ(sweep->cell(1, 1)->text(),
              i18n::Fmt::current().percent(3, {.decimals = 1, .signed_ = true}));
}

class BacktestTabOnTheFloor : public test::ControllerViewsTest<test::FloorTest> {
  protected:
    explicit BacktestTabOnTheFloor(floor::FloorOptions options = test::floorOptions())
        : ControllerViewsTest(std::move(options)) {}

    void SetUp() override {
        ControllerViewsTest::SetUp();
        tab = new BacktestTab(*controller, window.get());
        tab->resize(window->size());
        window->show();
        pm::test::settle();
    }

    BacktestTab* tab = nullptr;
};

TEST_F(BacktestTabOnTheFloor, ShowsEachStateOfTheDraftsBacktest) {
    EXPECT_FALSE(tab->closedBanner()->isVisible());
    EXPECT_FALSE(tab->runButton()->isEnabled()) << "a blank draft";
    EXPECT_EQ(tab->placeholder()->text(), "Backtest the strategy to see how it would have done.");
    EXPECT_FALSE(tab->chart()->isVisible());

    controller->edit(kDraft);
    ASSERT_TRUE(tab->runButton()->isEnabled());
    EXPECT_EQ(tab->runButton()->text(), "Backtest");
    QTest::mouseClick(tab->runButton(), Qt::LeftButton);
    EXPECT_EQ(tab->runButton()->text(), "Backtesting…");
    EXPECT_FALSE(tab->runButton()->isEnabled());
    ASSERT_TRUE(test::processEventsUntil([&] { return !controller->backtesting(); }, 60s));
    ASSERT_NE(controller->backtest(), nullptr);
    EXPECT_TRUE(tab->chart()->isVisible());
    EXPECT_TRUE(tab->figures()->isVisible());
    EXPECT_FALSE(tab->placeholder()->isVisible());
    EXPECT_TRUE(tab->rangeLabel()->text().contains(u" – "));
    EXPECT_EQ(tab->chart()->report(), *controller->backtest());
    EXPECT_FALSE(tab->failure()->isVisible());

    controller->edit(QString(kDraft).replace(QStringLiteral("top 3"), QStringLiteral("top 2")));
    EXPECT_FALSE(tab->chart()->isVisible());
    EXPECT_EQ(tab->placeholder()->text(), "The text changed since this backtest.");
    EXPECT_TRUE(tab->runButton()->isEnabled());

    // The server's refusal of the draft shows above the placeholder; a success clears it.
    const QString broken = QStringLiteral("strategy \"x\"\nscore (");
    controller->edit(broken);
    EXPECT_FALSE(tab->runButton()->isEnabled()) << "the local check refuses it first";
    EXPECT_THROW(test::runTask(controller->runBacktest(broken), 60s),
                 api::StrategyRefusedException);
    ASSERT_TRUE(tab->failure()->isVisible());
    EXPECT_EQ(tab->failure()->text(), "The text has errors. Fix them to backtest.");
    EXPECT_TRUE(tab->placeholder()->isVisible());
    EXPECT_LT(tab->failure()->mapTo(tab, QPoint()).y(),
              tab->placeholder()->mapTo(tab, QPoint()).y());
    controller->edit(kDraft);
    EXPECT_TRUE(tab->failure()->isVisible()) << "kept until the next run";
    EXPECT_TRUE(tab->chart()->isVisible()) << "the kept report of this draft is back";
    EXPECT_LT(tab->failure()->mapTo(tab, QPoint()).y(), tab->chart()->mapTo(tab, QPoint()).y());
    test::runTask(controller->backtestDraft(), 60s);
    EXPECT_FALSE(tab->failure()->isVisible());
}

// What a trader reads of a report's figures: every text with whether it shows, and the tips.
QStringList reading(const BacktestFigures& figures) {
    QStringList read;
    for (const QLabel* label : figures.findChildren<QLabel*>()) {
        read << (label->isVisibleTo(&figures) ? QStringLiteral("shown ")
                                              : QStringLiteral("hidden ")) +
                    label->text() + QStringLiteral(" | ") + label->parentWidget()->toolTip();
    }
    return read;
}

// One reply of the floor's backtest in the three places that show a report: the Backtest tab,
// a starter's card and a proposal. Every figure they share reads alike, the simulated-history
// note with its missing days included.
TEST_F(BacktestTabOnTheFloor, TheTabAStartersCardAndAProposalReadOneReplyAlike) {
    controller->edit(kDraft);
    QTest::mouseClick(tab->runButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return !controller->backtesting(); }, 60s));
    ASSERT_NE(controller->backtest(), nullptr);
    const api::BacktestReportWire report = *controller->backtest();
    ASSERT_TRUE(report.simulated && report.history)
        << "the draft's warm-up reaches past a fresh floor's history";

    api::StrategyTemplateWire starter;
    starter.id = QStringLiteral("s");
    starter.name = QStringLiteral("s");
    starter.text = kDraft;
    starter.backtest = report;
    auto* card = new TemplateCard(starter, {}, window.get());
    StrategyProposal proposal{.text = kDraft, .backtest = report};
    auto* proposed = new ui::ProposalBacktest(proposal, window.get());
    card->show();
    proposed->show();
    pm::test::settle();

    const auto* cardFigures = card->findChild<BacktestFigures*>();
    ASSERT_NE(cardFigures, nullptr);
    ASSERT_NE(proposed->figures(), nullptr);
    const QStringList inTab = reading(*tab->figures());
    EXPECT_TRUE(tab->figures()->simulated()->isVisibleTo(tab->figures()));
    EXPECT_TRUE(tab->figures()->simulated()->text().contains(u"Real history replaces it in "));
    EXPECT_EQ(reading(*cardFigures), inTab);
    EXPECT_EQ(reading(*proposed->figures()), inTab);
    EXPECT_EQ(card->findChild<BacktestChart*>()->report(), tab->chart()->report());
    EXPECT_EQ(proposed->chart()->report(), tab->chart()->report());
}

class ClosedBacktestTab : public BacktestTabOnTheFloor {
  protected:
    ClosedBacktestTab() : BacktestTabOnTheFloor(test::closedBotFloor()) {}
};

TEST_F(ClosedBacktestTab, ShowsOnlyTheClosedBanner) {
    controller->edit(kDraft);
    EXPECT_TRUE(tab->closedBanner()->isVisible());
    EXPECT_FALSE(tab->runButton()->isVisible());
    EXPECT_FALSE(tab->placeholder()->isVisible());
}

}  // namespace backtest_views_test
}  // namespace pm::app::strategy
