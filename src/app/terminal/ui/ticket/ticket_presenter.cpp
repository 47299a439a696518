#include "app/terminal/ui/ticket/ticket_presenter.h"

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/floor_mapping.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/trading/trail_texts.h"

namespace pm::app::terminal::ui {

namespace {

const QString kDash = QStringLiteral("—");

QString count0(const i18n::Fmt& fmt, double value) {
    return fmt.number(value, 0);
}

}  // namespace

TicketHeaderView ticketHeaderOf(const trading::TicketModel& ticket) {
    TicketHeaderView view{.symbol = ticket.symbol()};
    if (const auto& info = ticket.info()) {
        if (!info->name.isEmpty() && info->name != info->symbol) {
            view.badge = info->name;
        }
    }
    return view;
}

QuoteRowView quoteRowOf(const trading::TicketModel& ticket, const i18n::Fmt& fmt) {
    const bool has = ticket.hasPrice();
    return QuoteRowView{
        .sell = has ? ticket.formatPrice(ticket.bid()) : kDash,
        .buy = has ? ticket.formatPrice(ticket.ask()) : kDash,
        .spread = has ? fmt.number(ticket.spread(), ticket.precision()) : kDash,
        .qty = QString::number(ticket.qty()),
        .tappable = has,
        .sellSelected = ticket.side() == broker::OrderSide::sell,
    };
}

PriceBlockView priceBlockOf(const trading::TicketModel& ticket) {
    const auto& texts = i18n::t().ticket;
    const auto kind = ticket.kind();
    const bool buy = ticket.side() == broker::OrderSide::buy;
    PriceBlockView view;
    view.market = kind == trading::TicketOrderKind::market;
    if (view.market) {
        view.marketText = ticket.hasPrice() ? ticket.formatPrice(ticket.entryPrice()) : kDash;
        view.priceTooltip = texts.marketTakesTouch();
    } else {
        view.priceTooltip =
            kind == trading::TicketOrderKind::limit ? texts.limitPrice() : texts.stopPrice();
    }
    view.resyncEnabled = ticket.hasPrice();
    view.atTouchShown = kind == trading::TicketOrderKind::limit;
    view.atTouchText = buy ? texts.atAsk() : texts.atBid();
    view.atTouchTooltip = buy ? texts.atAskTip() : texts.atBidTip();
    view.atTouchOn = ticket.atTouch();
    view.sourceShown = !view.atTouchShown;
    view.sourceText = trading::priceSourceLabel(ticket.source());
    return view;
}

UnitsInput unitsInputOf(const trading::TicketModel& ticket) {
    SymbolDesk& desk = ticket.desk();
    const auto& info = ticket.info();
    const auto& account = desk.account().value();
    UnitsInput input{
        .qty = ticket.qty(),
        .hasPrice = ticket.hasPrice(),
        .entryPrice = ticket.entryPrice(),
        .stopLossOn = ticket.stopLossOn(),
        .slTicks = ticket.slTicks(),
        .tick = ticket.tick(),
    };
    if (account) {
        input.freeMargin = account->freeMargin;
    }
    if (info) {
        if (info->initialMargin > 0.0) {
            input.initialMargin = info->initialMargin;
        }
        if (info->positionLimit > 0) {
            input.positionLimit = info->positionLimit;
        }
        input.feePerSide = info->feePerSide;
    }
    double position = 0.0;
    if (account) {
        if (const auto held = account->positionFor(ticket.symbol())) {
            position = held->qty;
        }
    }
    input.maxQty = maxOrderQty(MaxOrderInput{
        .freeMargin = input.freeMargin,
        .buying = ticket.side() == broker::OrderSide::buy,
        .positionLimit = input.positionLimit,
        .marginPerUnit = info ? std::optional<double>(info->initialMargin) : std::nullopt,
        .positionQty = position,
    });
    return input;
}

std::int64_t sliderQty(std::int64_t max, int value) {
    const auto n = static_cast<std::int64_t>(
        std::round(static_cast<double>(max) * static_cast<double>(value) / 100.0));
    return std::clamp<std::int64_t>(n, 1, std::max<std::int64_t>(1, max));
}

UnitsView unitsOf(const UnitsInput& input, const i18n::Fmt& fmt) {
    const auto& texts = i18n::t().ticket;
    UnitsView view;
    for (const std::int64_t n : kQtyPresets) {
        const bool enabled = !input.maxQty || *input.maxQty >= n;
        view.presets.push_back(PresetView{
            .qty = n,
            .text = n < 1000 || n % 1000 != 0 ? QString::number(n) : fmt.compact(n),
            .tooltip = enabled ? texts.contractCount(
                                     {.count = count0(fmt, static_cast<double>(n)), .n = n})
                               : texts.moreThanMargin(),
            .enabled = enabled,
            .chosen = input.qty == n,
        });
    }

    view.sliderUsable = input.maxQty && *input.maxQty >= 1;
    if (view.sliderUsable) {
        const double max = static_cast<double>(*input.maxQty);
        const double share = std::clamp(static_cast<double>(input.qty) / max * 100.0, 0.0, 100.0);
        view.sliderValue = static_cast<int>(std::round(share));
        view.sliderText = texts.sizeOfMax(
            {.max = count0(fmt, max), .pct = fmt.percent(view.sliderValue, {.decimals = 0})});
        view.sliderTooltip =
            texts.sizeTip({.available = count0(fmt, input.freeMargin.value_or(0))});
        if (input.positionLimit) {
            view.sliderTooltip += texts.sizeTipLimit(
                {.limit = count0(fmt, static_cast<double>(*input.positionLimit))});
        }
    } else {
        view.sliderText = texts.noMargin();
        view.sliderTooltip = texts.noRoom();
    }

    const double qty = static_cast<double>(input.qty);
    view.tradeValue = input.hasPrice ? fmt.zld(input.entryPrice * qty) : kDash;
    view.marginRequired = input.initialMargin ? fmt.zld(*input.initialMargin * qty) : kDash;
    view.availableMargin = input.freeMargin ? fmt.zld(*input.freeMargin) : kDash;

    view.roundTripFees = input.feePerSide * 2.0 * qty;
    view.noStop = !input.stopLossOn;
    if (input.stopLossOn) {
        view.risk =
            std::abs(static_cast<double>(input.slTicks) * input.tick * qty) + view.roundTripFees;
        view.riskText =
            texts.lossAtStop({.fees = fmt.zld(view.roundTripFees), .risk = fmt.zld(*view.risk)});
    } else {
        view.riskText = texts.noStop();
    }
    return view;
}

std::vector<std::int64_t> bracketTickChoices(std::int64_t scale, std::int64_t current) {
    static constexpr std::int64_t kSteps[] = {4, 8, 12, 16, 20, 24, 32, 40, 56, 76, 100};
    std::vector<std::int64_t> out;
    for (const std::int64_t m : kSteps) {
        out.push_back(scale * m);
    }
    if (current > 0) {
        out.push_back(current);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QString bracketTickText(std::int64_t count, const i18n::Fmt& fmt) {
    return i18n::t().trail.ticks({.count = count0(fmt, static_cast<double>(count)), .n = count});
}

QString bracketFieldTooltip(const QString& label, std::int64_t count, const i18n::Fmt& fmt) {
    return i18n::t().ticket.bracketInTicks(
        {.count = count0(fmt, static_cast<double>(count)), .label = label, .n = count});
}

TrailBlockView trailBlockOf(const trading::TicketModel& ticket) {
    const auto& texts = i18n::t();
    TrailBlockView view;
    view.active = ticket.trailOn() && ticket.stopLossOn();
    view.switchEnabled = ticket.stopLossOn();
    view.switchTooltip = ticket.stopLossOn()
                             ? texts.ticket.autoTrailTip({.server = trading::trailRunsOnServer()})
                             : texts.ticket.autoTrailBlocked();
    if (ticket.info()) {
        if (const auto status = ticket.desk().trailFor(ticket.symbol())) {
            const auto& phases = texts.trail.phase;
            const QString phase = status->phase == broker::TrailPhase::trailing ? phases.trailing()
                                  : status->phase == broker::TrailPhase::paused ? phases.paused()
                                                                                : phases.armed();
            view.running = texts.ticket.trailRunning({.phase = phase, .symbol = ticket.symbol()});
        }
    }
    return view;
}

}  // namespace pm::app::terminal::ui
