#include "app/terminal/ui/ticket/ticket_submit_block.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/trading/ticket_model.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/ticket/bot_lock_banner.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/view_colors.h"
#include "core/detach.h"

namespace pm::app::terminal::ui {

TicketSubmitBlock::TicketSubmitBlock(trading::TicketModel& ticket, QWidget* parent)
    : QWidget(parent), ticket_(ticket) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("ticket-submit"));
    button_->setMinimumHeight(52);
    auto* lines = new QVBoxLayout(button_);
    lines->setContentsMargins(12, 6, 12, 6);
    lines->setSpacing(0);
    side_ = new QLabel(button_);
    side_->setAlignment(Qt::AlignCenter);
    side_->setTextFormat(Qt::PlainText);
    side_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont large = side_->font();
    large.setPixelSize(17);
    large.setWeight(QFont::Black);
    side_->setFont(large);
    summary_ = new ElidedLabel(button_);
    summary_->setAlignment(Qt::AlignCenter);
    summary_->setTextFormat(Qt::PlainText);
    summary_->setAttribute(Qt::WA_TransparentForMouseEvents);
    lines->addWidget(side_);
    lines->addWidget(summary_);
    connect(button_, &QPushButton::clicked, this, &TicketSubmitBlock::press);
    stack_->addWidget(button_);

    banner_ = new strategy::BotLockBanner(ticket.desk(), ticket.symbol(),
                                          ticket.fit() != trading::TicketFit::docked, this);
    stack_->addWidget(banner_);

    // The ticket's own errors (at the touch, the trail plan) as toasts of this window.
    connect(&ticket_, &trading::TicketModel::report, this,
            [this](const QString& message) { showToast(this, message, ToastKind::error); });
    ticketListener_ = ticket_.addListener([this] { refresh(); });
    liveListener_ = ticket_.liveSource().addListener([this] { refresh(); });
    refresh();
}

TicketSubmitBlock::~TicketSubmitBlock() = default;

void TicketSubmitBlock::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (refreshesOn(event)) {
        refresh();
    }
}

void TicketSubmitBlock::refresh() {
    if (ticket_.disposed()) {
        return;
    }
    const SubmitBlockInput input = submitInputOf(ticket_);
    const ViewColors colors = ViewColors::of(this);
    if (!shown_.changed({input, colors, &i18n::t()})) {
        return;
    }
    view_ = submitBlockOf(input);
    banner_->setSymbol(ticket_.symbol());
    stack_->setCurrentWidget(view_.locked ? static_cast<QWidget*>(banner_) : button_);

    side_->setText(view_.sideText);
    static_cast<ElidedLabel*>(summary_)->setFullText(view_.summary);
    setTip(button_, view_.tooltip);
    setName(button_, view_.tooltip);
    button_->setEnabled(view_.enabled);

    const QColor fill = !view_.enabled ? colors.sunken : view_.buy ? colors.buy : colors.sell;
    const QColor text = view_.enabled ? colors.chipText : colors.textSoft;
    restyle(button_, QStringLiteral("QPushButton#ticket-submit { background-color: %1; "
                                    "border: none; border-radius: 6px; }")
                         .arg(fill.name()));
    for (QLabel* label : {side_, static_cast<QLabel*>(summary_)}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, text);
        label->setPalette(palette);
    }
}

void TicketSubmitBlock::press() {
    core::detach(ticket_.submit(), QStringLiteral("ticket: submit failed: "));
}

}  // namespace pm::app::terminal::ui
