#include "app/terminal/ui/ticket/ticket_panel.h"

#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/ticket/ticket_exits.h"
#include "app/terminal/ui/ticket/ticket_position_actions.h"
#include "app/terminal/ui/ticket/ticket_submit_block.h"
#include "app/terminal/ui/ticket/ticket_top.h"
#include "app/terminal/ui/ticket/ticket_units.h"
#include "app/terminal/ui/view_colors.h"
#include "app/terminal/ui/whole_rows_scroll_area.h"

namespace pm::app::terminal::ui {

namespace {

// A scroll area that asks for its content's whole height, so that a sheet grows to fit and
// shrinks only when its host has less room; its rows show whole.
class FittingScrollArea : public WholeRowsScrollArea {
  public:
    using WholeRowsScrollArea::WholeRowsScrollArea;
    QSize sizeHint() const override {
        const QSize inner = widget() ? widget()->sizeHint() : QSize();
        const int frame = 2 * frameWidth();
        return {inner.width() + frame, inner.height() + frame};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }
};

}  // namespace

TicketPanel::TicketPanel(trading::TicketPanel panel, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<trading::TicketModel>(std::move(panel))) {
    trading::TicketModel& ticket = *model_;
    const bool docked = ticket.fit() == trading::TicketFit::docked;
    setObjectName(QStringLiteral("ticket"));
    if (docked) {
        setFixedWidth(kDockedWidth);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(docked ? 1 : 0, 0, 0, 0);  // room for the leading border
    column->setSpacing(0);

    scroll_ = new FittingScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget();
    auto* parts = new QVBoxLayout(content_);
    parts->setContentsMargins(12, 12, 12, 12);
    parts->setSpacing(10);
    header_ = new TicketHeader(ticket, content_);
    quote_ = new TicketQuoteRow(ticket, content_);
    kind_ = new TicketKindRow(ticket, content_);
    price_ = new TicketPriceBlock(ticket, content_);
    units_ = new TicketUnitsSection(ticket, content_);
    exits_ = new TicketExitsSection(ticket, content_);
    actions_ = new TicketPositionActions(ticket, content_);
    for (QWidget* part : std::initializer_list<QWidget*>{header_, quote_, kind_, price_, units_,
                                                         exits_, actions_}) {
        parts->addWidget(part);
    }
    parts->addStretch(1);
    scroll_->setWidget(content_);
    // The scroll area fills its widget; the ticket's own ground shows through instead.
    content_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setSizePolicy(QSizePolicy::Preferred,
                           docked ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    column->addWidget(scroll_, 1);

    rule_ = new QFrame(this);
    rule_->setObjectName(QStringLiteral("ticket-submit-rule"));
    rule_->setFixedHeight(1);
    rule_->setAutoFillBackground(true);
    column->addWidget(rule_);

    auto* foot = new QWidget(this);
    auto* footLayout = new QVBoxLayout(foot);
    footLayout->setContentsMargins(12, 10, 12, 12);
    submit_ = new TicketSubmitBlock(ticket, foot);
    footLayout->addWidget(submit_);
    foot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(foot);

    modelListener_ = ticket.addListener([this] { refresh(); });
    qtyListener_ = ticket.desk().quickQtyListenable().addListener([this] { refresh(); });
    trailsListener_ = ticket.desk().trails().addListener([this] { refresh(); });
    refresh();
}

TicketPanel::~TicketPanel() {
    model_->dispose();
    modelListener_ = {};
    qtyListener_ = {};
    trailsListener_ = {};
    // The parts listen to the model: they go before it.
    delete scroll_;
    delete submit_;
}

void TicketPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (refreshesOn(event)) {
        refresh();
    }
}

void TicketPanel::refresh() {
    if (model_->disposed()) {
        return;
    }
    header_->refresh();
    quote_->refresh();
    kind_->refresh();
    price_->refresh();
    units_->refresh();
    exits_->refresh();
    const ViewColors colors = ViewColors::of(this);
    QPalette palette = rule_->palette();
    palette.setColor(QPalette::Window, colors.border);
    rule_->setPalette(palette);
}

void TicketPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ViewColors colors = ViewColors::of(this);
    painter.fillRect(rect(), colors.panel);
    if (model_->fit() == trading::TicketFit::docked) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        painter.fillRect(QRect(rtl ? width() - 1 : 0, 0, 1, height()), colors.border);
    }
}

}  // namespace pm::app::terminal::ui
