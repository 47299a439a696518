#pragma once

// What the ticket's upper half, units and exits sections show, computed from the ticket's state
// without a widget: texts, enabled states and tooltips. The views only set them.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/terminal/trading/ticket_model.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

namespace pm::app::terminal::ui {

struct TicketHeaderView {
    QString symbol;  // "—" without a contract
    std::optional<QString> badge;
    friend bool operator==(const TicketHeaderView&, const TicketHeaderView&) = default;
};
TicketHeaderView ticketHeaderOf(const trading::TicketModel& ticket);

struct QuoteRowView {
    QString sell;  // "—" without a price
    QString buy;
    QString spread;
    QString qty;
    bool tappable = false;
    bool sellSelected = false;
    friend bool operator==(const QuoteRowView&, const QuoteRowView&) = default;
};
QuoteRowView quoteRowOf(const trading::TicketModel& ticket, const i18n::Fmt& fmt);

struct PriceBlockView {
    bool market = false;   // the read-only box instead of the field
    QString marketText;    // the box's text
    QString priceTooltip;  // of the box or the field
    bool resyncEnabled = false;
    bool atTouchShown = false;  // limit orders
    QString atTouchText;
    QString atTouchTooltip;
    bool atTouchOn = false;
    bool sourceShown = false;  // market and stop orders
    QString sourceText;
    friend bool operator==(const PriceBlockView&, const PriceBlockView&) = default;
};
PriceBlockView priceBlockOf(const trading::TicketModel& ticket);

// --- Units ---

inline constexpr std::int64_t kQtyPresets[] = {1, 5, 25, 100, 500, 1000};

struct UnitsInput {
    std::int64_t qty = 1;
    std::optional<std::int64_t> maxQty;  // the largest order, none without margin data
    std::optional<double> freeMargin;    // none without an account
    std::optional<std::int64_t> positionLimit;
    bool hasPrice = false;
    double entryPrice = 0.0;
    std::optional<double> initialMargin;  // above zero, else none
    double feePerSide = 0.0;
    bool stopLossOn = false;
    std::int64_t slTicks = 0;
    double tick = 0.01;
    friend bool operator==(const UnitsInput&, const UnitsInput&) = default;
};
UnitsInput unitsInputOf(const trading::TicketModel& ticket);

struct PresetView {
    std::int64_t qty = 0;
    QString text;
    QString tooltip;
    bool enabled = true;
    bool chosen = false;
    friend bool operator==(const PresetView&, const PresetView&) = default;
};

struct UnitsView {
    std::vector<PresetView> presets;
    bool sliderUsable = false;
    int sliderValue = 0;  // 0 … 100
    QString sliderText;
    QString sliderTooltip;
    QString tradeValue;
    QString marginRequired;
    QString availableMargin;
    bool noStop = true;  // the warning instead of the loss at the stop
    QString riskText;
    std::optional<double> risk;
    double roundTripFees = 0.0;
};
UnitsView unitsOf(const UnitsInput& input, const i18n::Fmt& fmt);

// The quantity for slider position v (0 … 100) against the largest order `max` (at least 1).
std::int64_t sliderQty(std::int64_t max, int value);

// --- Exits ---

// The bracket list's counts: scale × the fixed steps with the current count when above 0,
// distinct and ascending.
std::vector<std::int64_t> bracketTickChoices(std::int64_t scale, std::int64_t current);
// "20 ticks".
QString bracketTickText(std::int64_t count, const i18n::Fmt& fmt);
// "Take profit, price in 40 ticks".
QString bracketFieldTooltip(const QString& label, std::int64_t count, const i18n::Fmt& fmt);

struct TrailBlockView {
    bool active = false;
    bool switchEnabled = false;
    QString switchTooltip;
    std::optional<QString> running;  // the server already trails this symbol
};
TrailBlockView trailBlockOf(const trading::TicketModel& ticket);

}  // namespace pm::app::terminal::ui
