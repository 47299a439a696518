#include "app/phone/ticket_sheet.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/phone/phone_sheet.h"
#include "app/terminal/ui/ticket/ticket_panel.h"

namespace pm::app::phone {

namespace {

constexpr double kTicketShare = 0.8;

int shownKeyboardInset() {
    const QInputMethod* input = QGuiApplication::inputMethod();
    return input->isVisible() ? static_cast<int>(input->keyboardRectangle().height()) : 0;
}

}  // namespace

int ticketSheetCap(int screenHeight, int keyboardInset, int topInset) {
    const double left = static_cast<double>(screenHeight) - keyboardInset - topInset;
    return std::max(0, static_cast<int>(std::floor(left * kTicketShare)));
}

TicketSheet::TicketSheet(terminal::SymbolDesk& desk, broker::OrderSide side,
                         std::function<void()> done, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ticket-sheet"));
    auto* column = new QVBoxLayout(this);
    // The sheet's frame pads for the keyboard; the sides and bottom keep no further inset here.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ticket_ = new terminal::ui::TicketPanel(
        terminal::trading::TicketPanel{.desk = desk,
                                       .fit = terminal::trading::TicketFit::sheet,
                                       .side = side,
                                       .onDone = std::move(done),
                                       .asks = nullptr},
        this);
    column->addWidget(ticket_);
}

int TicketSheet::cap() const {
    const QWidget* shownIn = window();
    const int screen = shownIn != nullptr && shownIn != this ? shownIn->height() : 0;
    return ticketSheetCap(screen, shownKeyboardInset(), 0);
}

int TicketSheet::heightForWidth(int) const {
    return std::min(ticket_->sizeHint().height(), cap());
}

QSize TicketSheet::sizeHint() const {
    return {ticket_->sizeHint().width(), heightForWidth(width())};
}

QCoro::Task<void> showTicketSheet(QWidget* context, terminal::SymbolDesk& desk,
                                  broker::OrderSide side) {
    std::function<QWidget*(std::function<void(bool)>)> build =
        [&desk, side](std::function<void(bool)> close) -> QWidget* {
        return new TicketSheet(desk, side, [close] { close(true); });
    };
    // The sheet may take most of the window; the ticket's own cap keeps it lower.
    QCoro::Task<std::optional<bool>> shown =
        showPhoneSheet<bool>(context, std::move(build), {.maxHeight = 1.0, .dismissible = true});
    co_await std::move(shown);
}

}  // namespace pm::app::phone
