#pragma once

#include <QWidget>

#include "core/observable.h"

namespace pm::app::auth {
class Identity;
}

namespace pm::app::strategy {

class BotPage;
class StrategyController;

// The page of "/bot": the bot page while the identity says bots are open to the trader (strategy
// available, or a strategy of their own), else an empty box. Follows the identity. The bot page
// selects symbols on the floor host above it.
class BotRoutePage : public QWidget {
    Q_OBJECT

  public:
    // Over the process's controller.
    explicit BotRoutePage(auth::Identity& identity, QWidget* parent = nullptr);
    // Over a controller of the caller's, which outlives the page.
    BotRoutePage(auth::Identity& identity, StrategyController& controller,
                 QWidget* parent = nullptr);

    // The bot page, or null while the trader has no access.
    BotPage* botPage() const { return page_; }

  private:
    BotRoutePage(auth::Identity& identity, StrategyController* controller, QWidget* parent);
    void refresh();

    auth::Identity& identity_;
    StrategyController* controller_ = nullptr;
    BotPage* page_ = nullptr;
    core::ListenerList<>::Handle listening_;
};

}  // namespace pm::app::strategy
