// The first visit over a real controller whose server is a scripted loopback HTTP server: the
// starters as they load, fail and arrive, their cards, and the two other ways to start.
#include "app/strategy/ui/first_visit.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "app/settings/terminal_theme.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/backtest_views.h"
#include "app/strategy/ui/bot_views.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "strategy_over_http.h"
#include "support/run_task.h"
#include "support/widget_probes.h"

namespace pm::app::strategy::first_visit_test {

using pm::test::HttpReply;
using pm::test::settle;

api::StrategyRuleWire ruleOf(const char* key) {
    return {.section = QStringLiteral("setup"),
            .key = QString::fromLatin1(key),
            .args = QStringLiteral("{}")};
}

api::StrategyTemplateWire starter(const QString& id, std::vector<const char*> keys = {"universe"}) {
    api::StrategyTemplateWire made{.id = id,
                                   .name = id + QStringLiteral(" starter"),
                                   .text = QStringLiteral("universe ABC\n")};
    for (const char* key : keys)
        made.rules.push_back(ruleOf(key));
    return made;
}

class FirstVisits : public pm::test::StrategyOverHttp {
  protected:
    FirstVisit* open(FirstVisitOptions options = {}) {
        return place(new FirstVisit(*controller, std::move(options)));
    }
    int templateAsks() const { return requests("templates"); }
};

TEST_F(FirstVisits, TheStartersShowABarWhileLoadingAndAFailureWithRetryThatRefreshesOnce) {
    net.server.route(path("templates"), HttpReply::held());
    FirstVisit* visit = open();
    core::detach(controller->refresh(), QStringLiteral("test"));
    ASSERT_TRUE(net.server.waitForRequests(3));
    settle();
    EXPECT_TRUE(visit->loadingBar()->isVisible());
    EXPECT_FALSE(visit->failureRow()->isVisible());
    EXPECT_TRUE(visit->cards().empty());

    failing.insert(path("templates"));
    route("templates",
          [this] { return api::StrategyTemplatesResponse{.value = templates}.writeToBuffer(); });
    net.server.releaseHeld();
    for (int i = 0; i < 50 && !controller->error(); ++i)
        QTest::qWait(10);
    settle();
    ASSERT_TRUE(controller->error());
    EXPECT_FALSE(visit->loadingBar()->isVisible());
    EXPECT_TRUE(visit->failureRow()->isVisible());
    EXPECT_EQ(visit->failureRow()->findChild<QLabel*>()->text(),
              "The starters could not be loaded.");
    EXPECT_EQ(visit->retryButton()->text(), "Retry");
    EXPECT_TRUE(visit->buildWithAiCard()->isVisible()) << "the other ways stay";

    templates = {starter("momentum")};
    failing.remove(path("templates"));
    const int asked = templateAsks();
    const int statusAsked = requests("status");
    QTest::mouseClick(visit->retryButton(), Qt::LeftButton);
    for (int i = 0; i < 100 && !controller->templates(); ++i)
        QTest::qWait(10);
    settle();
    EXPECT_EQ(templateAsks(), asked + 1);
    EXPECT_EQ(requests("status"), statusAsked + 1) << "one full refresh";
    EXPECT_FALSE(visit->failureRow()->isVisible());
    ASSERT_EQ(visit->cards().size(), 1u);
}

TEST_F(FirstVisits, AnEmptyListShowsTheCaptionAlone) {
    load();
    FirstVisit* visit = open();
    ASSERT_TRUE(controller->templates());
    EXPECT_TRUE(visit->startersCaption()->isVisible());
    EXPECT_EQ(visit->startersCaption()->label()->text(), "STARTERS");
    EXPECT_FALSE(visit->loadingBar()->isVisible());
    EXPECT_FALSE(visit->failureRow()->isVisible());
    EXPECT_TRUE(visit->cards().empty());
}

TEST_F(FirstVisits, ACardListsOnlyTheTenKeysInTheTemplatesOrder) {
    api::StrategyTemplateWire all = starter(
        "all", {"cap", "stop", "inputs", "universe", "let", "weight", "score", "exit",
                "scoreAscending", "target", "pickTop", "trail", "rebalanceHourly", "killSwitch",
                "rebalanceEvery", "rebalanceDaily", "rebalanceWeekly", "enter", "input"});
    api::StrategyTemplateWire tested = starter("tested");
    tested.backtest =
        api::BacktestReportWire{.fromMs = 0, .splitMs = 1, .toMs = 2, .startEquity = 1000};
    templates = {all, tested};
    load();
    FirstVisit* visit = open();
    ASSERT_EQ(visit->cards().size(), 2u);
    QStringList keys;
    for (const api::StrategyRuleWire& rule : visit->cards()[0]->listedRules())
        keys << rule.key;
    EXPECT_EQ(keys, (QStringList{"stop", "universe", "score", "scoreAscending", "pickTop",
                                 "rebalanceHourly", "rebalanceEvery", "rebalanceDaily",
                                 "rebalanceWeekly", "enter"}));
    EXPECT_EQ(visit->cards()[0]->findChildren<QWidget*>(QStringLiteral("template-rule")).size(),
              10);

    ASSERT_NE(visit->cards()[0]->noBacktestLabel(), nullptr);
    EXPECT_EQ(visit->cards()[0]->noBacktestLabel()->text(), "No backtest today.");
    EXPECT_EQ(visit->cards()[0]->findChild<BacktestChart*>(), nullptr);
    EXPECT_EQ(visit->cards()[1]->noBacktestLabel(), nullptr);
    const auto* chart = visit->cards()[1]->findChild<BacktestChart*>();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->area()->height(), 90);
    EXPECT_NE(visit->cards()[1]->findChild<BacktestFigures*>(), nullptr);

    // Side by side, as tall as the tallest.
    EXPECT_EQ(visit->cards()[0]->height(), visit->cards()[1]->height());
    EXPECT_EQ(visit->cards()[1]->x() - visit->cards()[0]->geometry().right() - 1, 12);
    EXPECT_NEAR(visit->cards()[0]->width(), visit->cards()[1]->width(), 1);

    QTest::mouseClick(visit->cards()[1]->useButton(), Qt::LeftButton);
    EXPECT_TRUE(controller->composing());
    EXPECT_EQ(controller->text(), tested.text);
    EXPECT_EQ(controller->tab.value(), BotTab::backtest);
}

TEST_F(FirstVisits, ServerTextsArePlainAndTooltipsEscaped) {
    api::StrategyTemplateWire marked = starter("marked");
    marked.name = QStringLiteral("<b>Bold</b> & co");
    templates = {marked};
    load();
    FirstVisit* visit = open();
    ASSERT_EQ(visit->cards().size(), 1u);
    QLabel* name = visit->cards()[0]->nameLabel();
    EXPECT_EQ(name->text(), marked.name);
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_FALSE(name->toolTip().contains(QStringLiteral("<b>")));
}

TEST_F(FirstVisits, BuildWithAiWithoutAConnectionChangesNothingAndWriteItYourselfComposes) {
    load();
    int chats = 0;
    int writes = 0;
    FirstVisit* visit =
        open({.compact = true, .onChat = [&] { ++chats; }, .onWrite = [&] { ++writes; }});
    ASSERT_TRUE(visit->buildWithAiCard()->highlighted());
    EXPECT_EQ(visit->buildWithAiCard()->titleLabel()->text(), "Build with AI");
    EXPECT_FALSE(visit->writeOwnCard()->highlighted());
    EXPECT_EQ(visit->writeOwnCard()->titleLabel()->text(), "Write it yourself");

    // The highlighted card's border is the accent, the other's the border colour.
    const QImage highlighted = pm::test::rendered(*visit->buildWithAiCard());
    const QImage plain = pm::test::rendered(*visit->writeOwnCard());
    EXPECT_EQ(highlighted.pixelColor(highlighted.width() / 2, 0),
              terminal::argb(theme().chrome.accent));
    EXPECT_EQ(plain.pixelColor(plain.width() / 2, 0), terminal::argb(theme().chrome.border));

    QTest::mouseClick(visit->buildWithAiCard(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(controller->composing());
    EXPECT_EQ(chats, 0);

    QTest::mouseClick(visit->writeOwnCard()->detailLabel(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(controller->composing()) << "a tap anywhere on the card";
    EXPECT_EQ(controller->text(), "");
    EXPECT_EQ(writes, 1);
}

TEST_F(FirstVisits, TheDesktopCentresAtMost1200AndThePhonePutsTheWaysFirst) {
    load();
    window.resize(1400, 900);
    FirstVisit* desktop = open();
    settle();
    const auto* content = desktop->findChild<QWidget*>(QStringLiteral("first-visit-column"));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->width(), 1200);
    EXPECT_EQ(content->x(), (content->parentWidget()->width() - 1200) / 2);
    EXPECT_EQ(content->y(), 28);
    EXPECT_EQ(desktop->titleLabel()->font().pixelSize(), 28);
    EXPECT_EQ(desktop->titleLabel()->text(), "Set up your bot");
    EXPECT_GT(desktop->buildWithAiCard()->y(), desktop->startersCaption()->y());
    EXPECT_EQ(desktop->buildWithAiCard()->y(), desktop->writeOwnCard()->y());
    delete desktop;

    window.resize(800, 900);
    FirstVisit* narrow = open();
    settle();
    content = narrow->findChild<QWidget*>(QStringLiteral("first-visit-column"));
    EXPECT_EQ(content->x(), 32);
    delete narrow;

    FirstVisit* phone = open({.compact = true});
    EXPECT_EQ(phone->titleLabel()->font().pixelSize(), 20);
    EXPECT_LT(phone->buildWithAiCard()->y(), phone->writeOwnCard()->y());
    EXPECT_LT(phone->writeOwnCard()->y(), phone->startersCaption()->y());
    const QRect icon = phone->buildWithAiCard()->iconLabel()->geometry();
    EXPECT_EQ(icon.topLeft(), QPoint(14, 14));
    EXPECT_EQ(icon.size(), QSize(20, 20));
}

}  // namespace pm::app::strategy::first_visit_test
