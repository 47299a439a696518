/*
 * Turns the ticket's state into plain view values in two steps. submitInputOf and positionInputOf
 * read the live ticket and desk into input structs; submitBlockOf and positionActionsOf map those
 * inputs to labels, tooltips and flags without reaching for the model. Texts are taken from the
 * current translations at each call, so a view built before a language change keeps its old words
 * until it is built again.
 */
#include "app/terminal/ui/ticket/ticket_actions_presenter.h"

#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/trading/ticket_model.h"

namespace pm::app::terminal::ui {

SubmitBlockView submitBlockOf(const SubmitBlockInput& input) {
    const auto& texts = i18n::t().ticket;
    const bool buy = input.side == broker::OrderSide::buy;
    const QString side = buy ? texts.buy() : texts.sell();
    return SubmitBlockView{
        .locked = input.locked,
        .buy = buy,
        .sideText = side,
        .summary = input.summary,
        .tooltip = texts.submitTip({.side = side, .summary = input.summary}),
        .enabled = input.hasContract && !input.submitting,
    };
}

QString flattenLabel(const broker::Position& position, const i18n::Fmt& fmt) {
    // The sign is carried by the choice of text, so the number is shown without it: a qty of -2
    // gives "2" in the short wording.
    const QString qty = fmt.number(std::abs(position.qty), 0);
    const auto& texts = i18n::t().ticket;
    return position.qty > 0.0 ? texts.flattenLong({.qty = qty}) : texts.flattenShort({.qty = qty});
}

PositionActionsView positionActionsOf(const PositionActionsInput& input, const i18n::Fmt& fmt) {
    const auto& texts = i18n::t().ticket;
    const bool has = input.position.has_value();
    // A closing flag without a position counts for nothing, so the buttons then read as having no
    // position instead of spinning.
    const bool closing = has && input.closing;
    const bool reversible = !input.locked && has && input.canReverse;
    PositionActionsView view;
    // Closing outranks the other states: the button spins, is disabled and its tip asks to wait. A
    // lock or a canReverse of false only disables it; with a position the tip stays the usual one.
    view.reverse = ActionButtonView{
        .label = texts.reverse(),
        .tooltip = closing ? texts.waitingClose()
                   : has   ? texts.reverseTip()
                           : texts.noPositionReverse(),
        .enabled = !closing && reversible,
        .working = closing,
    };
    view.flatten = ActionButtonView{
        .label = closing ? texts.closing()
                 : has   ? flattenLabel(*input.position, fmt)
                         : texts.flatten(),
        .tooltip = closing ? texts.waitingClose()
                   : has   ? texts.flattenTip()
                           : texts.noPositionFlatten(),
        .enabled = !closing && !input.locked && has,
        .working = closing,
    };
    // Without a position the symbol stays unset, so there is nothing for a press to act on.
    if (has) {
        view.symbol = input.position->symbol;
    }
    return view;
}

SubmitBlockInput submitInputOf(const trading::TicketModel& ticket) {
    return SubmitBlockInput{
        .side = ticket.side(),
        .summary = ticket.summary(),
        .hasContract = ticket.info().has_value(),
        .submitting = ticket.submitting(),
        .locked = ticket.locked(),
    };
}

PositionActionsInput positionInputOf(const trading::TicketModel& ticket) {
    SymbolDesk& desk = ticket.desk();
    PositionActionsInput input;
    // Before an account is known the input keeps its defaults: no position, not closing, not
    // reversible.
    if (const auto& account = desk.account().value()) {
        input.position = account->positionFor(ticket.symbol());
    }
    input.locked = ticket.locked();
    if (input.position) {
        // Both questions are asked with the position's own symbol, the same one the view hands out
        // for a press.
        input.closing = desk.isClosing(input.position->symbol);
        input.canReverse = desk.canReverse(input.position->symbol);
    }
    return input;
}

}  // namespace pm::app::terminal::ui
