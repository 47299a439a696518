#pragma once

// What the ticket's submit block and position actions show: labels, tooltips, enabled and
// working states, from the ticket's state alone.

#include <QString>

#include <optional>

#include "broker/broker_records.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}

namespace pm::app::terminal::trading {
class TicketModel;
}

namespace pm::app::terminal::ui {

struct SubmitBlockInput {
    broker::OrderSide side = broker::OrderSide::buy;
    QString summary;
    bool hasContract = false;
    bool submitting = false;
    bool locked = false;
    friend bool operator==(const SubmitBlockInput&, const SubmitBlockInput&) = default;
};

struct SubmitBlockView {
    bool locked = false;  // the bot-lock banner instead of the button
    bool buy = true;
    QString sideText;
    QString summary;
    QString tooltip;
    bool enabled = false;
    friend bool operator==(const SubmitBlockView&, const SubmitBlockView&) = default;
};

struct PositionActionsInput {
    std::optional<broker::Position> position;
    bool closing = false;
    bool locked = false;
    bool canReverse = false;
};

struct ActionButtonView {
    QString label;
    QString tooltip;
    bool enabled = false;
    bool working = false;  // the spinner instead of the icon
    friend bool operator==(const ActionButtonView&, const ActionButtonView&) = default;
};

struct PositionActionsView {
    ActionButtonView reverse;
    ActionButtonView flatten;
    std::optional<QString> symbol;  // the position's, what a press acts on
    friend bool operator==(const PositionActionsView&, const PositionActionsView&) = default;
};

SubmitBlockView submitBlockOf(const SubmitBlockInput& input);
// "Flatten long 3", "Flatten short 2".
QString flattenLabel(const broker::Position& position, const i18n::Fmt& fmt);
PositionActionsView positionActionsOf(const PositionActionsInput& input, const i18n::Fmt& fmt);

SubmitBlockInput submitInputOf(const trading::TicketModel& ticket);
PositionActionsInput positionInputOf(const trading::TicketModel& ticket);

}  // namespace pm::app::terminal::ui
