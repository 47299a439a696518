/*
 * Reads and writes the consent flag in a preferences store, and works out the provider and model
 * names to show from the gateway's current choice. The overloads without a store forward to the
 * platform's one.
 */
#include "app/strategy/assistant/consent.h"

#include "app/strategy/assistant/open_router.h"
#include "core/log.h"
#include "platform/platform_services.h"
#include "platform/preferences_store.h"

namespace pm::app::strategy {

bool StrategyConsent::given() { return given(*platform::PlatformServices::instance().preferences); }

bool StrategyConsent::given(const platform::PreferencesStore& preferences) {
    try {
        return preferences.getBool(kPreference).value_or(false);
    } catch (const std::exception& error) {
        core::logDebug(QStringLiteral("AI consent unreadable: ") + QString::fromUtf8(error.what()));
        return false;
    }
}

void StrategyConsent::give() { give(*platform::PlatformServices::instance().preferences); }

void StrategyConsent::give(platform::PreferencesStore& preferences) {
    preferences.setBool(kPreference, true);
}

ConsentNames consentNamesFor(const OpenRouter& router) {
    const auto selected = router.selectedModel();
    const QString id = router.model().value_or(QString());
    if (selected) {
        return ConsentNames{.provider = selected->provider(), .model = selected->shortName()};
    }
    // For "openai/gpt-5" the slash is at index 6, so the provider is "openai" and the model stays
    // the whole id; an id without a slash serves as both.
    const qsizetype slash = id.indexOf(u'/');
    return ConsentNames{.provider = slash >= 0 ? id.left(slash) : id, .model = id};
}

}  // namespace pm::app::strategy
