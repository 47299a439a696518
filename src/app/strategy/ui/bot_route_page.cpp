#include "app/strategy/ui/bot_route_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/auth/identity.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/strategy_controller.h"
#include "core/errors.h"
#include "core/log.h"

namespace pm::app::strategy {

BotRoutePage::BotRoutePage(auth::Identity& identity, QWidget* parent)
    : QWidget(parent), identity_(identity) {
    setObjectName(QStringLiteral("bot-route-page"));
    // Made here, so a strategy notification's tab hook is in place once bots are shown.
    try {
        StrategyController::instance();
    } catch (const core::StateError& error) {
        core::logDebug(QStringLiteral("bot: no strategy controller: ") +
                       QString::fromUtf8(error.what()));
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    listening_ = identity_.addListener([this] { refresh(); });
    refresh();
}

void BotRoutePage::refresh() {
    const bool access = identity_.hasStrategyAccess();
    if (access && page_ == nullptr) {
        page_ = new QWidget(this);
        page_->setObjectName(QStringLiteral("bot-page"));
        auto* column = new QVBoxLayout(page_);
        auto* title = new QLabel(i18n::t().strategy.title(), page_);
        title->setTextFormat(Qt::PlainText);
        column->addWidget(title);
        column->addStretch();
        layout()->addWidget(page_);
    } else if (!access && page_ != nullptr) {
        delete page_;
        page_ = nullptr;
    }
}

}  // namespace pm::app::strategy
