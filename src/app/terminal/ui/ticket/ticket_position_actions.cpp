#include "app/terminal/ui/ticket/ticket_position_actions.h"

#include <QPainter>
#include <QVBoxLayout>

#include "app/i18n/fmt.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/trading/ticket_model.h"
#include "app/terminal/ui/view_colors.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal::ui {

WorkingSpinner::WorkingSpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void WorkingSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ViewColors::of(this).text, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.drawArc(box, -angle_ * 16, 270 * 16);
}

void WorkingSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
}

void WorkingSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

TicketActionButton::TicketActionButton(QWidget* parent)
    : QPushButton(parent), spinner_(new WorkingSpinner(this)) {
    spinner_->hide();
    setFlat(false);
}

void TicketActionButton::display(const ActionButtonView& view) {
    setText(view.label);
    setToolTip(view.tooltip);
    setAccessibleName(view.label);
    setEnabled(view.enabled);
    spinner_->setVisible(view.working);
}

void TicketActionButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    spinner_->move(10, (height() - WorkingSpinner::kSize) / 2);
}

TicketPositionActions::TicketPositionActions(trading::TicketModel& ticket, QWidget* parent)
    : QWidget(parent),
      ticket_(ticket),
      reverse_(new TicketActionButton(this)),
      flatten_(new TicketActionButton(this)) {
    reverse_->setObjectName(QStringLiteral("ticket-reverse"));
    flatten_->setObjectName(QStringLiteral("ticket-flatten"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(reverse_);
    column->addWidget(flatten_);
    connect(reverse_, &QPushButton::clicked, this, [this] {
        if (view_.symbol) {
            ticket_.reverse(*view_.symbol);
        }
    });
    connect(flatten_, &QPushButton::clicked, this, [this] {
        if (view_.symbol) {
            ticket_.flatten(*view_.symbol);
        }
    });
    ticketListener_ = ticket_.addListener([this] { refresh(); });
    liveListener_ = ticket_.liveSource().addListener([this] { refresh(); });
    closingListener_ = ticket_.desk().closingChanges().addListener([this] { refresh(); });
    refresh();
    WindowContext::followLanguage(*this, [this] { refresh(); });
}

TicketPositionActions::~TicketPositionActions() = default;

void TicketPositionActions::refresh() {
    if (ticket_.disposed()) {
        return;
    }
    view_ = positionActionsOf(positionInputOf(ticket_), i18n::Fmt::current());
    if (!shown_.changed(view_)) {
        return;
    }
    reverse_->display(view_.reverse);
    flatten_->display(view_.flatten);
}

}  // namespace pm::app::terminal::ui
