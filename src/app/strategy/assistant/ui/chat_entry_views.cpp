/*
 * Builds the widget for a chat entry and later pushes a changed entry into that widget, both times
 * choosing by the type the entry's variant holds. A refresh never swaps the widget, so an entry
 * whose kind changed needs a new view.
 */
#include "app/strategy/assistant/ui/chat_entry_views.h"

#include "app/strategy/assistant/ui/assistant_text.h"
#include "app/strategy/assistant/ui/proposal_card.h"
#include "app/strategy/assistant/ui/tool_line.h"
#include "app/strategy/assistant/ui/user_bubble.h"

namespace pm::app::strategy::ui {

// Identity is the held object's address, not its content: two entries with equal text stay
// distinct, and an address means nothing once its object is freed.
const void* entryIdentity(const StrategyChatEntry& entry) {
    return std::visit([](const auto& held) -> const void* { return held.get(); }, entry);
}

QWidget* makeEntryView(const StrategyChatEntry& entry, StrategyChatSession& session,
                       QWidget* parent) {
    return std::visit(
        [&](const auto& held) -> QWidget* {
            using Held = std::decay_t<decltype(*held)>;
            // The decay strips reference and const from the dereferenced type; without it no
            // comparison here would match.
            if constexpr (std::is_same_v<Held, StrategyUserEntry>) {
                return new UserBubble(*held, parent);
            } else if constexpr (std::is_same_v<Held, StrategyAssistantEntry>) {
                return new AssistantText(*held, parent);
            } else if constexpr (std::is_same_v<Held, StrategyToolEntry>) {
                return new ToolLine(*held, parent);
            } else {
                // Every remaining alternative lands here, and the card takes the pointer itself
                // rather than the object.
                return new ProposalCard(held, session, parent);
            }
        },
        entry);
}

void refreshEntryView(QWidget& view, const StrategyChatEntry& entry) {
    std::visit(
        [&](const auto& held) {
            using Held = std::decay_t<decltype(*held)>;
            if constexpr (std::is_same_v<Held, StrategyUserEntry>) {
                // A view of another kind casts to null and stays unchanged.
                if (auto* bubble = qobject_cast<UserBubble*>(&view)) {
                    bubble->setEntry(*held);
                }
            } else if constexpr (std::is_same_v<Held, StrategyAssistantEntry>) {
                if (auto* reply = qobject_cast<AssistantText*>(&view)) {
                    reply->setEntry(*held);
                }
            } else if constexpr (std::is_same_v<Held, StrategyToolEntry>) {
                if (auto* line = qobject_cast<ToolLine*>(&view)) {
                    line->setEntry(*held);
                }
            }
            // A proposal card follows its session and the controller by itself.
        },
        entry);
}

}  // namespace pm::app::strategy::ui
