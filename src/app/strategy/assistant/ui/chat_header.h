#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <span>

#include "app/strategy/assistant/open_router_values.h"

class QLabel;
class QToolButton;

namespace pm::app::i18n {
class Fmt;
}

namespace pm::app::strategy {
class OpenRouter;
}

namespace pm::app::strategy::ui {

// The chat's cost as the header shows it, with the token counts on hover.
struct ChatCost {
    QString text;
    QString hover;
    bool operator==(const ChatCost&) const = default;
};

// None until a round reported tokens or a cost; a sum without a cost shows as nothing spent.
std::optional<ChatCost> chatCost(std::span<const OpenRouterUsage> rounds, const i18n::Fmt& fmt);

// The model button's text: the selected model's short name, else the chosen or default id, else
// the request to choose one.
QString chatModelName(const OpenRouter& router);

// New chat forgets a chat: only when there is one and no turn runs.
bool mayStartNewChat(bool running, std::size_t entries);

// The title's width in a header row short of room: on one line (`whole`) while the rest of the
// row leaves it that much `room`, else on more lines, no narrower than its widest word
// (`narrowest`). The model's name gives way with an ellipsis only after that.
int chatTitleWidth(int room, int whole, int narrowest);

struct ChatHeaderState {
    QString model;
    std::optional<ChatCost> cost;
    bool newChat = false;
};

// The chat's header row: the title, the model button, the cost and New chat.
class ChatHeader final : public QWidget {
    Q_OBJECT

  public:
    struct Actions {
        std::function<void()> pickModel;
        std::function<void()> newChat;
    };

    explicit ChatHeader(Actions actions, QWidget* parent = nullptr);

    void present(const ChatHeaderState& state);

    QToolButton* modelButton() const;
    QLabel* total() const { return total_; }
    QToolButton* newChatButton() const { return newChat_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void restyle();
    void followDirection();
    // Gives the title the width the row leaves it beside the model's whole name.
    void fitTitle();

    Actions actions_;
    QLabel* icon_;
    QLabel* title_;
    class ChatModelButton* model_;
    QLabel* total_;
    QToolButton* newChat_;
};

}  // namespace pm::app::strategy::ui
