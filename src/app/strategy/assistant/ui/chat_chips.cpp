#include "app/strategy/assistant/ui/chat_chips.h"

#include <QToolButton>

#include "app/i18n/translations.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/terminal/ui/flow_layout.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::strategy::ui {

namespace {

constexpr int kChatChipLabelPixels = 11;
constexpr int kChatChipSpacing = 6;

}  // namespace

std::vector<ChatChip> chatChips(bool hasBot) {
    const auto& chips = i18n::t().strategyChat.chips;
    if (hasBot) {
        return {
            {QStringLiteral("review-today"), chips.reviewToday(), chips.reviewTodayText(), true},
            {QStringLiteral("review-week"), chips.reviewWeek(), chips.reviewWeekText(), true},
            {QStringLiteral("why-skip"), chips.whySkip(), chips.whySkipText(), false},
            {QStringLiteral("what-if"), chips.whatIf(), chips.whatIfText(), false},
        };
    }
    return {
        {QStringLiteral("cap"), chips.cap(), chips.capText(), false},
        {QStringLiteral("contracts"), chips.contracts(), chips.contractsText(), false},
        {QStringLiteral("rebalance"), chips.rebalance(), chips.rebalanceText(), false},
        {QStringLiteral("risk"), chips.risk(), chips.riskText(), false},
        {QStringLiteral("direction"), chips.direction(), chips.directionText(), false},
    };
}

ChatChips::ChatChips(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("strategy-chat-chips"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* flow = new terminal::FlowLayout(this, kChatChipSpacing, kChatChipSpacing);
    flow->setContentsMargins(8, 4, 8, 4);
}

void ChatChips::present(bool hasBot, bool enabled) {
    std::vector<ChatChip> wanted = chatChips(hasBot);
    if (wanted != chips_) {
        chips_ = std::move(wanted);
        rebuild();
    }
    for (QToolButton* button : buttons_) {
        button->setEnabled(enabled);
    }
}

void ChatChips::rebuild() {
    for (QToolButton* button : buttons_) {
        delete button;
    }
    buttons_.clear();
    const QFont font = bot_view_style::interfaceFont(kChatChipLabelPixels);
    for (const ChatChip& chip : chips_) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("strategy-chip-") + chip.id);
        button->setText(chip.label);
        button->setAccessibleName(chip.label);
        button->setFont(font);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        const QString text = chip.text;
        const bool sends = chip.sendsAtOnce;
        QObject::connect(button, &QToolButton::clicked, this, [this, text, sends] {
            const auto& action = sends ? actions_.send : actions_.prefill;
            if (action) {
                action(text);
            }
        });
        layout()->addWidget(button);
        buttons_.push_back(button);
    }
}

}  // namespace pm::app::strategy::ui
