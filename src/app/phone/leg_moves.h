#pragma once

// Moving and removing one working order from the phone's cards, rows and sheets. Widget-free.

#include <qcoro/qcorotask.h>

#include "broker/broker_records.h"

namespace pm::app::terminal {
class SymbolDesk;
}

namespace pm::app::phone {

// A bracket leg of an open position moves by the bracket path (the leg's own call and alert);
// an ordinary order, and a leg whose symbol holds no position (where the bracket calls would do
// nothing while the order works on), by the order move.
QCoro::Task<void> moveWorkingOrder(terminal::SymbolDesk& desk, broker::WorkingOrder order,
                                   double price);
// As above: the bracket removal for a leg of an open position, else the order's cancel.
QCoro::Task<void> removeWorkingOrder(terminal::SymbolDesk& desk, broker::WorkingOrder order);

}  // namespace pm::app::phone
