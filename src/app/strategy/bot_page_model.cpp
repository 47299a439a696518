#include "app/strategy/bot_page_model.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/strategy_controller.h"

namespace pm::app::strategy {

BotPageFacts BotPageFacts::of(const StrategyController& controller) {
    BotPageFacts facts{.status = controller.status(),
                       .composing = controller.composing(),
                       .busy = controller.busy(),
                       .versions = botVersionsOf(controller)};
    const auto& check = controller.check();
    if (check && check->strategy)
        facts.checkName = check->strategy->name;
    return facts;
}

QString BotPageFacts::state() const {
    return status ? status->state : QStringLiteral("none");
}

BotPageShows botPageShows(const BotPageFacts& facts) {
    if (!facts.status)
        return BotPageShows::loading;
    if (facts.status->state == u"none" && !facts.status->available)
        return BotPageShows::closedNotice;
    if (!facts.hasBot() && !facts.composing)
        return BotPageShows::firstVisit;
    return BotPageShows::working;
}

QString botName(const i18n::Translations& texts, const BotPageFacts& facts) {
    if (facts.status && facts.status->name)
        return *facts.status->name;
    if (facts.checkName)
        return *facts.checkName;
    return texts.strategy.title();
}

std::vector<BotBarButton> topBarButtons(const i18n::Translations& texts,
                                        const BotPageFacts& facts) {
    std::vector<BotBarButton> buttons;
    const bool idle = !facts.busy;
    if (!facts.hasBot())
        buttons.push_back({BotBarAction::starters, texts.strategy.firstVisit.back(), true});
    if (facts.hasBot() && !facts.running() && facts.openOrUnknown())
        buttons.push_back({BotBarAction::start,
                           facts.paused() ? texts.strategy.resume() : texts.strategy.start(),
                           idle});
    if (facts.running() && facts.openOrUnknown())
        buttons.push_back(
            {BotBarAction::rebalanceNow, rebalanceNowLabel(texts, facts.versions), idle});
    if (facts.running())
        buttons.push_back({BotBarAction::pause, texts.strategy.pause(), idle});
    if (facts.running() || facts.paused())
        buttons.push_back({BotBarAction::stop, texts.strategy.stop(), idle});
    if (facts.hasBot())
        buttons.push_back({BotBarAction::history, texts.strategy.history(), true});
    return buttons;
}

std::vector<BotBarButton> topBarButtons(const StrategyController& controller) {
    return topBarButtons(i18n::t(), BotPageFacts::of(controller));
}

}  // namespace pm::app::strategy
