// The ticket's submission, the auto trail it arms after the order, and the position actions.

#include <QStringList>

#include <cmath>

#include "app/i18n/locale_settings.h"
#include "app/i18n/refusal_texts.h"
#include "app/i18n/translations.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/trading/ticket_model.h"
#include "core/detach.h"
#include "core/shared_task.h"

namespace pm::app::terminal::trading {

namespace {

// Waits until the account shows a position in `symbol`, at most `wait`: a trail sent before the
// position exists is refused.
QCoro::Task<void> positionShown(QPointer<SymbolDesk> desk, QString symbol,
                                std::chrono::milliseconds wait) {
    if (!desk || desk->feed().positionFor(symbol)) {
        co_return;
    }
    core::Completer<void> shown;
    const core::ListenerList<>::Handle listening =
        desk->account().addListener([desk, symbol, shown]() mutable {
            if (desk && desk->feed().positionFor(symbol)) {
                shown.tryComplete();
            }
        });
    const core::Timer timeout =
        desk->clock().singleShot(wait, [shown]() mutable { shown.tryComplete(); });
    const core::SharedTask<void> done = shown.future();
    co_await done;
}

// Arms the trail once the position is there. Refusals were shown by the feed; the model may be
// gone meanwhile, so only the desk is touched, and only while it exists.
QCoro::Task<void> armWhenShown(QPointer<SymbolDesk> desk, QString symbol, broker::TrailPlan plan,
                               std::chrono::milliseconds wait) {
    co_await positionShown(desk, symbol, wait);
    if (!desk || desk->disposed()) {
        co_return;
    }
    try {
        co_await desk->setTrail(symbol, plan);
    } catch (const broker::BrokerException&) {
    }
}

// A position action whose refusal the feed has shown and voiced already.
QCoro::Task<void> quietly(QCoro::Task<void> action) {
    try {
        co_await std::move(action);
    } catch (const broker::BrokerException&) {
    }
}

QString submitPriceKey(const std::optional<double>& price) {
    return price ? QString::number(*price, 'g', 17) : QStringLiteral("-");
}

}  // namespace

QString TicketModel::fingerprint(const std::optional<double>& price) const {
    // At the touch the price is refreshed at every press: the order is the same one as long as
    // the rest is, so a press after a time-out names the first call again.
    const QString priceText = atTouch_ ? QStringLiteral("touch") : submitPriceKey(price);
    return QStringList{QStringLiteral("ticket"),
                       symbol(),
                       broker::orderSideName(side_),
                       broker::orderTypeName(orderTypeOf(kind_)),
                       QString::number(qty_),
                       priceText,
                       QString::number(takeProfitOn_ ? tpTicks_ : 0),
                       QString::number(stopLossOn_ ? slTicks_ : 0)}
        .join(u':');
}

QCoro::Task<void> TicketModel::submit() {
    if (submitting_ || disposed_) {
        co_return;
    }
    const core::LifeGuard guard = life_.guard();
    const QPointer<SymbolDesk> desk = &panel_.desk;

    if (atTouch_ && kind_ == TicketOrderKind::limit) {
        try {
            const double limit = desk->marketableLimit(side_);
            StateChange change(*this);
            priceField_ = formatPrice(limit);
            priceSymbol_ = contractSymbol();
        } catch (const broker::BrokerException& refused) {
            emit report(refused.message());
            co_return;
        }
    }

    // A limit or stop price that is no usable price is not replaced by the touch: the desk
    // refuses the order as one without a price.
    std::optional<double> price;
    if (kind_ != TicketOrderKind::market) {
        const auto typed = parseNumber(priceField_);
        if (typed && *typed > 0.0) {
            price = typed;
        }
    }

    std::optional<broker::TrailPlan> plan;
    const std::optional<QString> symbol = contractSymbol();
    if (trailOn_ && stopLossOn_ && symbol) {
        plan = desk->armable(trailPlan_);
        if (const auto problem = plan->problem()) {
            emit report(
                i18n::t().ticket.autoTrailProblem({.problem = i18n::trailProblemText(*problem)}));
            co_return;
        }
        desk->setTrailPlan(*plan);  // shared before the order goes
    }

    {
        StateChange change(*this);
        submitting_ = true;
    }
    const broker::OrderType type = orderTypeOf(kind_);
    const SymbolDesk::Prices prices{
        .limitPrice = type == broker::OrderType::limit ? price : std::nullopt,
        .stopPrice = type == broker::OrderType::stop ? price : std::nullopt,
        .fingerprint = fingerprint(price),
    };
    const std::int64_t slTicks = stopLossOn_ ? slTicks_ : 0;
    const std::int64_t tpTicks = takeProfitOn_ ? tpTicks_ : 0;
    const broker::OrderSide side = side_;
    const double qty = static_cast<double>(qty_);
    const std::function<void()> onDone = panel_.onDone;
    try {
        co_await desk->submitTicket(side, slTicks, tpTicks, type, qty, prices);
    } catch (const broker::BrokerException&) {
        // Shown and voiced by the feed; the form keeps every value for another press.
        if (guard) {
            finishSubmission(false);
        }
        co_return;
    } catch (...) {
        if (guard) {
            finishSubmission(false);
        }
        throw;
    }
    if (plan && desk) {
        core::detach(armWhenShown(desk, *symbol, *plan, kTrailWait),
                     QStringLiteral("ticket: arming the trail failed: "));
    }
    if (!guard) {
        co_return;  // the ticket closed while its order waited
    }
    finishSubmission(true);
    if (onDone) {
        onDone();
    }
}

void TicketModel::finishSubmission(bool accepted) {
    StateChange change(*this);
    if (accepted) {
        atTouch_ = false;
    }
    submitting_ = false;
}

void TicketModel::flatten(const QString& symbol) {
    core::detach(quietly(panel_.desk.flatten(symbol)), QStringLiteral("ticket: flatten failed: "));
}

void TicketModel::reverse(const QString& symbol) {
    core::detach(quietly(panel_.desk.reverse(symbol)), QStringLiteral("ticket: reverse failed: "));
}

}  // namespace pm::app::terminal::trading
