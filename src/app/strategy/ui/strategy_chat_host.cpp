/*
 * Implements both calls by handing them to ui::StrategyChat, so callers need only the two
 * declarations and not that class's header.
 */
#include "app/strategy/ui/strategy_chat_host.h"

#include "app/strategy/assistant/ui/strategy_chat.h"

namespace pm::app::strategy::chat_host {

QWidget* makeChat(StrategyController& controller, QWidget* parent) {
    return new ui::StrategyChat(controller, parent);
}

QCoro::Task<bool> connect(QWidget* context) {
    return ui::StrategyChat::connect(context);
}

}  // namespace pm::app::strategy::chat_host
