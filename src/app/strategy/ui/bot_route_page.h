#pragma once

#include <QWidget>

#include "core/observable.h"

namespace pm::app::auth {
class Identity;
}

namespace pm::app::strategy {

// The page of "/bot": the bot page while the identity says bots are open to the trader (strategy
// available, or a strategy of their own), else an empty box. Follows the identity.
//
// Placeholder until the strategy bots land: the bot page is its title ("bot-page").
class BotRoutePage : public QWidget {
    Q_OBJECT

  public:
    explicit BotRoutePage(auth::Identity& identity, QWidget* parent = nullptr);

    // The bot page, or null while the trader has no access.
    QWidget* botPage() const { return page_; }

  private:
    void refresh();

    auth::Identity& identity_;
    QWidget* page_ = nullptr;
    core::ListenerList<>::Handle listening_;
};

}  // namespace pm::app::strategy
