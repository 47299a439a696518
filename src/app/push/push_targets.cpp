/*
 * Maps a notification's data to a place in the app and opens that place through the layout's
 * opener. pushTargetOf sorts the kind into a destination, and openPushTarget turns the destination
 * into calls on the opener. For bot notifications it also asks a StrategyLink, whose app() form
 * joins the process-wide identity with the hook set by setShowStrategyToday.
 */
#include "app/push/push_targets.h"

#include <QSet>

#include "app/auth/identity.h"

namespace pm::app::push {
namespace {

const QSet<QString>& chartKinds() {
    static const QSet<QString> kinds{QStringLiteral("stopLossHit"), QStringLiteral("takeProfitHit"),
                                     QStringLiteral("liquidated"), QStringLiteral("orderBought"),
                                     QStringLiteral("orderSold")};
    return kinds;
}

const QSet<QString>& rankKinds() {
    static const QSet<QString> kinds{QStringLiteral("rankEntered"), QStringLiteral("rankFirst"),
                                     QStringLiteral("rankDropped")};
    return kinds;
}

const QSet<QString>& strategyKinds() {
    static const QSet<QString> kinds{
        QStringLiteral("strategyRebalanced"), QStringLiteral("strategyTargetHit"),
        QStringLiteral("strategyStopHit"),    QStringLiteral("strategyKilled"),
        QStringLiteral("strategyRefused"),    QStringLiteral("strategyPaused"),
        QStringLiteral("strategyDaily")};
    return kinds;
}

// Returned by reference for reading and replacing. As a function's static it exists from its first
// use, whichever caller comes first.
std::function<void()>& showTodayHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

std::optional<PushTarget> pushTargetOf(const PushData& data) {
    const auto kind = data.constFind(QStringLiteral("kind"));
    if (kind == data.constEnd()) {
        return std::nullopt;
    }
    if (chartKinds().contains(*kind)) {
        // A missing key gives an empty string, so the one test covers both a missing and an empty
        // symbol.
        const QString symbol = data.value(QStringLiteral("symbol"));
        if (symbol.isEmpty()) {
            return std::nullopt;
        }
        return PushTarget{.symbol = symbol, .to = PushDestination::chart};
    }
    if (rankKinds().contains(*kind)) {
        return PushTarget{.to = PushDestination::ranks};
    }
    if (*kind == QLatin1String("mention")) {
        return PushTarget{.to = PushDestination::chat};
    }
    if (strategyKinds().contains(*kind)) {
        return PushTarget{.to = PushDestination::strategy};
    }
    // A new kind has to be added to one of the sets or tested above, or its tap opens nothing.
    return std::nullopt;
}

StrategyLink StrategyLink::app() {
    return StrategyLink{
        .hasAccess = [] { return auth::Identity::instance().hasStrategyAccess(); },
        .showToday =
            [] {
                // The hook is looked up when called, so a link made before the hook was installed
                // still finds it.
                if (const auto& hook = showTodayHook()) {
                    hook();
                }
            },
    };
}

void setShowStrategyToday(std::function<void()> showToday) {
    showTodayHook() = std::move(showToday);
}

void openPushTarget(const PushTarget& target, PushOpener& opener, const StrategyLink& strategy) {
    switch (target.to) {
        case PushDestination::chart:
            // Checked again because a PushTarget can be built without pushTargetOf, and its
            // default destination is the chart.
            if (target.symbol && !target.symbol->isEmpty()) {
                opener.openChart(*target.symbol);
            }
            return;
        case PushDestination::ranks:
            opener.openRanks();
            return;
        case PushDestination::chat:
            opener.openChat();
            return;
        case PushDestination::strategy:
            // A link without hasAccess counts as no access; calling the empty function would
            // throw.
            if (!strategy.hasAccess || !strategy.hasAccess()) {
                opener.openFloor();
                return;
            }
            if (strategy.showToday) {
                strategy.showToday();
            }
            opener.openStrategy();
            return;
    }
}

}  // namespace pm::app::push
