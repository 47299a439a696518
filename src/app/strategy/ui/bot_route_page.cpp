#include "app/strategy/ui/bot_route_page.h"

#include <QVBoxLayout>

#include "app/auth/identity.h"
#include "app/shell/floor_host.h"
#include "app/shell/ui/floor_host_view.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/bot_page.h"
#include "core/errors.h"
#include "core/log.h"

namespace pm::app::strategy {

namespace {

// The process's controller, or null while the client has no session manager.
StrategyController* botRouteController() {
    try {
        return &StrategyController::instance();
    } catch (const core::StateError& error) {
        core::logDebug(QStringLiteral("bot: no strategy controller: ") +
                       QString::fromUtf8(error.what()));
        return nullptr;
    }
}

}  // namespace

// Made here, so a strategy notification's tab hook is in place once bots are shown.
BotRoutePage::BotRoutePage(auth::Identity& identity, QWidget* parent)
    : BotRoutePage(identity, botRouteController(), parent) {}

BotRoutePage::BotRoutePage(auth::Identity& identity, StrategyController& controller,
                           QWidget* parent)
    : BotRoutePage(identity, &controller, parent) {}

BotRoutePage::BotRoutePage(auth::Identity& identity, StrategyController* controller,
                           QWidget* parent)
    : QWidget(parent), identity_(identity), controller_(controller) {
    setObjectName(QStringLiteral("bot-route-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    listening_ = identity_.addListener([this] { refresh(); });
    refresh();
}

void BotRoutePage::refresh() {
    const bool access = identity_.hasStrategyAccess();
    if (access && page_ == nullptr && controller_ != nullptr) {
        page_ =
            new BotPage(*controller_,
                        {.onSymbol =
                             [this](const QString& symbol) {
                                 // The floor host above the page at the tap.
                                 if (shell::FloorHostState* floor = shell::FloorHost::find(this))
                                     floor->selectSymbol(symbol);
                             }},
                        this);
        layout()->addWidget(page_);
    } else if (!access && page_ != nullptr) {
        delete page_;
        page_ = nullptr;
    }
}

}  // namespace pm::app::strategy
