/*
 * Checks what the bot's page shows, the name it carries and the buttons in its top bar, all worked
 * out from one set of facts: the status if there is one, whether the user is composing, and
 * whether an action is under way. Builders make those facts, and most cases sit in tables that
 * vary the state, a saved version and whether the bot is available. Button order, label and
 * enabled state are all compared.
 */
#include "app/strategy/bot_page_model.h"

#include <gtest/gtest.h>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

namespace pm::app::strategy {
namespace bot_page_model_test {

// Leaves the version and the name unset, so a status of "none" from here stands for a bot with
// nothing saved.
api::StrategyStatusWire statusOf(const char* state, bool available = true) {
    return {.state = QString::fromLatin1(state), .available = available};
}

// A status that names a saved version.
api::StrategyStatusWire saved(const char* state, bool available = true) {
    api::StrategyStatusWire status = statusOf(state, available);
    status.version = 1;
    return status;
}

// An absent status is a case of its own, meaning it hasn't been loaded, and differs from a status
// whose state is "none".
BotPageFacts factsOf(std::optional<api::StrategyStatusWire> status, bool composing = false,
                     bool busy = false) {
    return {.status = std::move(status), .composing = composing, .busy = busy};
}

TEST(BotPageShowsTable, LoadingThenClosedThenFirstVisitThenWorking) {
    struct Case {
        const char* name;
        BotPageFacts facts;
        BotPageShows shows;
    };
    // The cases fix an order of precedence. A missing status gives loading even while composing.
    // Next, a state of "none" on a closed bot gives the notice, whether or not the user is
    // composing or a version is saved. After that, composing or a saved version is enough to leave
    // the first visit. A bot that is running stays on the working page when closed, where it can
    // still be paused or stopped.
    const std::vector<Case> cases = {
        {"no status", factsOf(std::nullopt), BotPageShows::loading},
        {"no status, composing", factsOf(std::nullopt, true), BotPageShows::loading},
        {"none, closed", factsOf(statusOf("none", false)), BotPageShows::closedNotice},
        {"none, closed, composing", factsOf(statusOf("none", false), true),
         BotPageShows::closedNotice},
        {"none, not composing", factsOf(statusOf("none")), BotPageShows::firstVisit},
        {"none, composing", factsOf(statusOf("none"), true), BotPageShows::working},
        {"none with a saved version", factsOf(saved("none")), BotPageShows::working},
        {"none with a saved version, closed", factsOf(saved("none", false)),
         BotPageShows::closedNotice},
        {"stopped", factsOf(statusOf("stopped")), BotPageShows::working},
        {"paused", factsOf(statusOf("paused")), BotPageShows::working},
        {"running", factsOf(statusOf("running")), BotPageShows::working},
        {"running, closed", factsOf(statusOf("running", false)), BotPageShows::working},
    };
    for (const Case& c : cases)
        EXPECT_EQ(botPageShows(c.facts), c.shows) << c.name;
}

TEST(BotNames, StatusNameThenTheDraftsStrategyThenBot) {
    // The expected names and labels are English, so i18n::t() has to give the English texts when
    // these tests run.
    const auto& texts = i18n::t();
    api::StrategyStatusWire named = statusOf("stopped");
    named.name = QStringLiteral("Momentum");
    BotPageFacts both = factsOf(named);
    // The draft's name is set beside the status's name to show which one wins; with the draft
    // alone it is used, and with neither the name is "Bot".
    both.checkName = QStringLiteral("Draft");
    BotPageFacts draftOnly = factsOf(statusOf("none"));
    draftOnly.checkName = QStringLiteral("Draft");

    EXPECT_EQ(botName(texts, both), "Momentum");
    EXPECT_EQ(botName(texts, draftOnly), "Draft");
    EXPECT_EQ(botName(texts, factsOf(statusOf("none"))), "Bot");
    EXPECT_EQ(botName(texts, factsOf(std::nullopt)), "Bot");
}

TEST(TopBarButtonsTable, ButtonsLabelsAndEnabledByState) {
    using A = BotBarAction;
    struct Shown {
        A action;
        const char* label;
        bool enabled;
    };
    struct Case {
        const char* name;
        BotPageFacts facts;
        std::vector<Shown> buttons;
    };
    // Closed and busy act differently. Closing takes away the buttons that would set the bot
    // trading (Start, Resume and Rebalance now) and leaves Pause, Stop and History enabled. Being
    // busy keeps each button in place but disables those that act on the bot, while History and
    // Starters stay enabled. Start and Resume are one action under two labels, so code that
    // handles the action must not rely on the label.
    const std::vector<Case> cases = {
        {"stopped",
         factsOf(statusOf("stopped")),
         {{A::start, "Start", true}, {A::history, "History", true}}},
        {"paused",
         factsOf(statusOf("paused")),
         {{A::start, "Resume", true}, {A::stop, "Stop", true}, {A::history, "History", true}}},
        {"running",
         factsOf(statusOf("running")),
         {{A::rebalanceNow, "Rebalance now", true},
          {A::pause, "Pause", true},
          {A::stop, "Stop", true},
          {A::history, "History", true}}},
        {"composing", factsOf(statusOf("none"), true), {{A::starters, "Starters", true}}},
        // Saved but never started: startable, and no way back to the starters.
        {"saved, composing",
         factsOf(saved("none"), true),
         {{A::start, "Start", true}, {A::history, "History", true}}},
        {"closed running",
         factsOf(statusOf("running", false)),
         {{A::pause, "Pause", true}, {A::stop, "Stop", true}, {A::history, "History", true}}},
        {"closed paused",
         factsOf(statusOf("paused", false)),
         {{A::stop, "Stop", true}, {A::history, "History", true}}},
        {"closed stopped", factsOf(statusOf("stopped", false)), {{A::history, "History", true}}},
        {"busy stopped",
         factsOf(statusOf("stopped"), false, true),
         {{A::start, "Start", false}, {A::history, "History", true}}},
        {"busy paused",
         factsOf(statusOf("paused"), false, true),
         {{A::start, "Resume", false}, {A::stop, "Stop", false}, {A::history, "History", true}}},
        // Rebalance now follows its own button, which is disabled while busy too.
        {"busy running",
         factsOf(statusOf("running"), false, true),
         {{A::rebalanceNow, "Rebalance now", false},
          {A::pause, "Pause", false},
          {A::stop, "Stop", false},
          {A::history, "History", true}}},
        {"busy composing",
         factsOf(statusOf("none"), true, true),
         {{A::starters, "Starters", true}}},
    };
    for (const Case& c : cases) {
        const std::vector<BotBarButton> buttons = topBarButtons(i18n::t(), c.facts);
        // The sizes must match before the loop indexes both lists. A failed assertion ends the
        // whole test, so the cases after it don't run, while a failed EXPECT below lets them go
        // on.
        ASSERT_EQ(buttons.size(), c.buttons.size()) << c.name;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            // The index is printed with the case name because a case holds several buttons.
            EXPECT_EQ(buttons[i].action, c.buttons[i].action) << c.name << " " << i;
            EXPECT_EQ(buttons[i].label, QString::fromUtf8(c.buttons[i].label))
                << c.name << " " << i;
            EXPECT_EQ(buttons[i].enabled, c.buttons[i].enabled) << c.name << " " << i;
        }
    }
}

TEST(TopBarButtonsTable, RebalanceNowNamesTheVersionWaitingToTakeOver) {
    BotPageFacts facts = factsOf(statusOf("running"));
    // Version 5 is saved and waiting while version 4 still trades, so the label names 5, the one
    // that would take over. The action stays rebalanceNow: the label changes, not what the button
    // asks for.
    facts.versions = {.version = 5, .tradingVersion = 4, .pendingVersion = 5};
    const std::vector<BotBarButton> buttons = topBarButtons(i18n::t(), facts);
    // Calling front() on an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(buttons.empty());
    EXPECT_EQ(buttons.front().action, BotBarAction::rebalanceNow);
    EXPECT_EQ(buttons.front().label, "Apply v5 now");
}

}  // namespace bot_page_model_test
}  // namespace pm::app::strategy
