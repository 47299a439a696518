#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "app/strategy/bot_activity.h"

namespace pm::app::i18n {
class Translations;
}

// What the bot page decides before it draws: which of its layouts shows, the bot's name, and the
// buttons of its top bar. The phone page's action row reads the same table.
namespace pm::app::strategy {

class StrategyController;

// The layouts of the bot page, in the order they are considered.
enum class BotPageShows { loading, closedNotice, firstVisit, working };

// What the page reads of the controller.
struct BotPageFacts {
    std::optional<api::StrategyStatusWire> status;
    bool composing = false;
    bool busy = false;
    // The strategy name of the draft's local check, when it has a strategy.
    std::optional<QString> checkName;
    BotVersions versions;

    static BotPageFacts of(const StrategyController& controller);

    // As the controller derives them: no status counts as the state "none".
    QString state() const;
    // A state other than "none", or a saved version: the server keeps "none" until the first
    // start, and a saved strategy must still be startable and must not send the trader back to
    // the first visit.
    bool hasBot() const { return state() != u"none" || (status && status->version); }
    bool running() const { return state() == u"running"; }
    bool paused() const { return state() == u"paused"; }
    // A status has arrived and it says the feature is closed.
    bool closed() const { return status && !status->available; }
    // No status yet, or one that says the feature is open.
    bool openOrUnknown() const { return !closed(); }
};

BotPageShows botPageShows(const BotPageFacts& facts);

// The status's name, else the draft's strategy name, else "Bot".
QString botName(const i18n::Translations& texts, const BotPageFacts& facts);

enum class BotBarAction { starters, start, rebalanceNow, pause, stop, history };

struct BotBarButton {
    BotBarAction action;
    QString label;
    bool enabled = true;

    bool operator==(const BotBarButton&) const = default;
};

// In the bar's order: Starters while composing a first strategy; Start (Resume when paused) for
// a bot that doesn't run while the feature is open; Rebalance now while running and open; Pause
// while running; Stop while running or paused; History for any bot. Start, Pause and Stop are
// disabled while the controller is busy; Rebalance now follows its own button.
std::vector<BotBarButton> topBarButtons(const i18n::Translations& texts, const BotPageFacts& facts);
std::vector<BotBarButton> topBarButtons(const StrategyController& controller);

}  // namespace pm::app::strategy
