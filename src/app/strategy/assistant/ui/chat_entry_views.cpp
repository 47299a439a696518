#include "app/strategy/assistant/ui/chat_entry_views.h"

#include <QLabel>

#include "app/terminal/ui/plain_label.h"

namespace pm::app::strategy::ui {

namespace {

QString chatEntryViewText(const StrategyChatEntry& entry) {
    return std::visit(
        [](const auto& held) -> QString {
            using Held = std::decay_t<decltype(*held)>;
            if constexpr (std::is_same_v<Held, StrategyUserEntry>) {
                return held->text;
            } else if constexpr (std::is_same_v<Held, StrategyAssistantEntry>) {
                return held->cutOff ? held->text + u'\n' + *held->cutOff : held->text;
            } else if constexpr (std::is_same_v<Held, StrategyToolEntry>) {
                return held->result.content;
            } else {
                return held->text;
            }
        },
        entry);
}

}  // namespace

const void* entryIdentity(const StrategyChatEntry& entry) {
    return std::visit([](const auto& held) -> const void* { return held.get(); }, entry);
}

QWidget* makeEntryView(const StrategyChatEntry& entry, StrategyChatSession& /*session*/,
                       QWidget* parent) {
    QLabel* label = terminal::plainLabel(parent);
    label->setObjectName(QStringLiteral("strategy-chat-entry"));
    label->setWordWrap(true);
    label->setContentsMargins(12, 4, 12, 4);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    refreshEntryView(*label, entry);
    return label;
}

void refreshEntryView(QWidget& view, const StrategyChatEntry& entry) {
    if (auto* label = qobject_cast<QLabel*>(&view)) {
        label->setText(chatEntryViewText(entry));
    }
}

}  // namespace pm::app::strategy::ui
