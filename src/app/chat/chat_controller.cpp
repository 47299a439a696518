#include "app/chat/chat_controller.h"

#include <stdexcept>

namespace pm::app::chat {

void ChatController::start() {
    if (started_ || disposed_) {
        return;
    }
    started_ = true;
}

void ChatController::dispose() {
    disposed_ = true;
}

QCoro::Task<void> ChatController::setShareTrades(bool) {
    throw std::logic_error("The floor chat cannot save the share-my-trades flag yet.");
    co_return;
}

}  // namespace pm::app::chat
