#include "app/strategy/assistant/ui/chat_chips.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

#include "app/i18n/translations.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::strategy::ui {

namespace {

constexpr int kChatChipLabelPixels = 11;
constexpr int kChatChipSpacing = 6;
constexpr int kChatChipMarginX = 8;
constexpr int kChatChipMarginY = 4;
// How far a press moves before it drags the row instead of pressing its chip.
constexpr int kDragSlop = 6;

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
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("strategy-chat-chips-row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(kChatChipMarginX, kChatChipMarginY, kChatChipMarginX,
                             kChatChipMarginY);
    line->setSpacing(kChatChipSpacing);
    line->addStretch(1);
    setWidget(row);
    row->setAutoFillBackground(false);
}

QSize ChatChips::sizeHint() const {
    const QSize row = widget()->sizeHint();
    return {row.width(), row.height()};
}

QSize ChatChips::minimumSizeHint() const {
    return {0, widget()->sizeHint().height()};
}

void ChatChips::wheelEvent(QWheelEvent* event) {
    // The wheel's turns move the row sideways, whichever way the wheel turns.
    const QPoint delta = event->angleDelta();
    const int steps = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    if (bar->maximum() == 0 || steps == 0) {
        event->ignore();
        return;
    }
    bar->setValue(bar->value() - steps / 2);
    event->accept();
}

bool ChatChips::eventFilter(QObject* watched, QEvent* event) {
    // The row's chips changed their size (new labels, a new font): the row is as high as they
    // are, and the column that holds it learns of it.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    // A press on a chip that moves past the slop drags the row, and then presses no chip.
    auto* button = qobject_cast<QToolButton*>(watched);
    if (button == nullptr) {
        return QScrollArea::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton) {
                pressAt_ = press->globalPosition().toPoint();
                pressScroll_ = horizontalScrollBar()->value();
                dragged_ = false;
            }
            break;
        }
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (!pressAt_) {
                break;
            }
            const int dx = move->globalPosition().toPoint().x() - pressAt_->x();
            if (!dragged_ && std::abs(dx) > kDragSlop && horizontalScrollBar()->maximum() > 0) {
                dragged_ = true;
                button->setDown(false);
            }
            if (dragged_) {
                const int sign = layoutDirection() == Qt::RightToLeft ? 1 : -1;
                horizontalScrollBar()->setValue(pressScroll_ + sign * dx);
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            pressAt_.reset();
            if (std::exchange(dragged_, false)) {
                button->setDown(false);
                return true;
            }
            break;
        default:
            break;
    }
    return QScrollArea::eventFilter(watched, event);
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
    auto* line = static_cast<QHBoxLayout*>(widget()->layout());
    for (const ChatChip& chip : chips_) {
        auto* button = new QToolButton(widget());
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
        button->installEventFilter(this);
        // Before the stretch that keeps the chips at the row's start. Made while the row shows
        // (the column shown once a first key is kept), a chip shows at once, so that the row's
        // height counts it now rather than after the next turn of the event loop.
        line->insertWidget(line->count() - 1, button);
        button->show();
        buttons_.push_back(button);
    }
    updateGeometry();
}

}  // namespace pm::app::strategy::ui
