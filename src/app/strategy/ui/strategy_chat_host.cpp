#include "app/strategy/ui/strategy_chat_host.h"

#include <QWidget>

namespace pm::app::strategy::chat_host {

// Until the assistant's chat view is in, the column is an empty panel and Build with AI
// changes nothing.
QWidget* makeChat(StrategyController& /*controller*/, QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("strategy-chat"));
    return panel;
}

QCoro::Task<bool> connect(QWidget* /*context*/) { co_return false; }

}  // namespace pm::app::strategy::chat_host
