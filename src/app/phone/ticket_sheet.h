#pragma once

#include <QWidget>

#include <qcorotask.h>

#include <functional>

#include "broker/broker_records.h"

namespace pm::app::terminal {
class SymbolDesk;
}
namespace pm::app::terminal::ui {
class TicketPanel;
}

namespace pm::app::phone {

// The ticket sheet's height cap: 80 % of the height the keyboard and the top inset leave, never
// below 0 (800 high, a 300 keyboard and a 50 inset: 360).
int ticketSheetCap(int screenHeight, int keyboardInset, int topInset);

// The order ticket in its touch layout as the content of a phone sheet: it starts on the side
// asked for and calls `done` after a submission the server accepted (a refused one leaves it
// open, the feed's toast telling why). As high as the ticket wants, within the cap.
class TicketSheet : public QWidget {
    Q_OBJECT

  public:
    TicketSheet(terminal::SymbolDesk& desk, broker::OrderSide side, std::function<void()> done,
                QWidget* parent = nullptr);

    terminal::ui::TicketPanel* ticket() const { return ticket_; }
    // The cap in the window the sheet is shown in (its keyboard, no top inset on this platform).
    int cap() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  private:
    terminal::ui::TicketPanel* ticket_;
};

// Opens the ticket for `desk` on `side` as a sheet over the window of `context`; completes when
// the sheet has closed (after an order was placed, a drag, a tap outside or a back key).
QCoro::Task<void> showTicketSheet(QWidget* context, terminal::SymbolDesk& desk,
                                  broker::OrderSide side);

}  // namespace pm::app::phone
