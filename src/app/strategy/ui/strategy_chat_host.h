#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace pm::app::strategy {
class StrategyController;
}

// The assistant's chat as the bot pages place it: the Bot page's chat column and the first
// visit's Build with AI. The bot pages only know this seam; the assistant's chat view fills it.
namespace pm::app::strategy::chat_host {

// The chat column for the controller's bot, owned by parent.
QWidget* makeChat(StrategyController& controller, QWidget* parent);

// Readies the assistant for a new chat from the first visit: a model key and the trader's
// consent, asked in dialogs over context. True when the chat can take a first message.
QCoro::Task<bool> connect(QWidget* context);

}  // namespace pm::app::strategy::chat_host
