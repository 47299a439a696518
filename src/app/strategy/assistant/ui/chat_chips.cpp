#include "app/strategy/assistant/ui/chat_chips.h"

#include <QBoxLayout>
#include <QStyle>
#include <QToolButton>

#include "app/i18n/translations.h"
#include "app/strategy/ui/bot_view_style.h"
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
    : QScrollArea(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("strategy-chat-chips"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    strip_ = new QWidget(this);
    row_ = new QHBoxLayout(strip_);
    row_->setContentsMargins(8, 4, 8, 4);
    row_->setSpacing(kChatChipSpacing);
    row_->addStretch(1);
    setWidget(strip_);
    viewport()->setAutoFillBackground(false);
    strip_->setAutoFillBackground(false);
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
    int index = 0;
    for (const ChatChip& chip : chips_) {
        auto* button = new QToolButton(strip_);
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
        row_->insertWidget(index++, button);
        buttons_.push_back(button);
    }
    fitHeight();
}

void ChatChips::fitHeight() {
    // Room for the scroll bar only when the chips are wider than the row.
    const QSize wanted = strip_->sizeHint();
    const bool scrolls = wanted.width() > width();
    setFixedHeight(wanted.height() +
                   (scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0));
}

void ChatChips::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitHeight();
}

}  // namespace pm::app::strategy::ui
