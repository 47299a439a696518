#include "app/chat/chat_controller.h"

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

}  // namespace pm::app::chat
