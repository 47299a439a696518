#include "app/phone/position_cards.h"

#include <QDialog>
#include <QVBoxLayout>

#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/refusal_texts.h"
#include "app/i18n/translations.h"
#include "app/phone/card_rows.h"
#include "app/phone/order_sheets.h"
#include "app/phone/order_texts.h"
#include "app/phone/phone_shell.h"
#include "app/phone/portfolio_blocks.h"
#include "app/phone/price_grid.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/bot_marks.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/trading/trail_texts.h"
#include "app/terminal/ui/row_tag.h"
#include "app/terminal/ui/trail/trail_plan_dialog.h"
#include "app/terminal/ui/window_context.h"
#include "broker/trail_plan.h"
#include "core/detach.h"

namespace pm::app::phone {

namespace position_cards {

constexpr char16_t kNoValue = u'\u2014';

QString noValue() {
    return QString(QChar(kNoValue));
}

QString priceOr(const PriceGrid& grid, const std::optional<double>& price) {
    return price ? grid.format(*price) : noValue();
}

QString trailLineOf(const PositionCardInput& input, bool hasStop, const PriceGrid& grid) {
    const auto& texts = i18n::t().phone.position;
    if (!input.trail) {
        return hasStop ? texts.trailOff() : texts.trailNeedsStop();
    }
    const broker::TrailStatus& status = *input.trail;
    const bool isLong = input.position.qty > 0;
    const broker::TrailOutlook outlook =
        broker::nextTrailMove(status.atr, status.best, isLong, status.plan, input.position.stopLoss,
                              input.position.avgPrice, grid.tick);
    const QString state = terminal::trading::trailStateText(
        isLong, outlook, status.phase, status.plan, i18n::trailReasonText(status),
        terminal::trading::TrailUnits{.tickSize = grid.tick});
    return texts.trailState({.state = state});
}

// The parts of a view that change with every tick: kept out of the card's signature and
// written into the shown card instead.
struct LiveParts {
    FitText* pnl = nullptr;
    FitText* percent = nullptr;
    PortfolioFigure* last = nullptr;
};

}  // namespace position_cards

PositionCardView positionCardView(const PositionCardInput& input, const PriceGrid& grid) {
    const broker::Position& position = input.position;
    PositionCardView view;
    view.isLong = position.qty > 0;
    view.side = phonePositionSide(i18n::t(), view.isLong,
                                  i18n::Fmt::current().number(std::abs(position.qty), 0));
    view.pnl = input.pnl;
    view.pnlPercent = input.pnl ? input.pnlPercent : std::nullopt;
    view.average = grid.format(position.avgPrice);
    view.last = position_cards::priceOr(grid, input.mark);
    const std::optional<double> target =
        input.exits.targetLeg ? std::optional(input.exits.targetLeg->price) : position.takeProfit;
    const std::optional<double> stop =
        input.exits.stopLeg ? std::optional(input.exits.stopLeg->price) : position.stopLoss;
    view.takeProfit = position_cards::priceOr(grid, target);
    view.stopLoss = position_cards::priceOr(grid, stop);
    view.hasStop = input.exits.stopLeg.has_value() || position.stopLoss.has_value();
    view.locked = input.locked;
    view.botHolds = input.botHolds;
    view.closing = input.closing;
    view.trailOn = input.trail.has_value();
    view.trailEnabled = view.hasStop || view.trailOn;
    if (input.trail) {
        switch (input.trail->phase) {
            case broker::TrailPhase::armed:
                view.trailTone = TrailTone::armed;
                break;
            case broker::TrailPhase::trailing:
                view.trailTone = TrailTone::trailing;
                break;
            case broker::TrailPhase::paused:
                view.trailTone = TrailTone::paused;
                break;
        }
    }
    view.trailLine = position_cards::trailLineOf(input, view.hasStop, grid);
    return view;
}

QString positionCardSignature(const PositionCardView& view) {
    return QStringList{view.side,
                       view.average,
                       view.takeProfit,
                       view.stopLoss,
                       view.trailLine,
                       QString::number(static_cast<int>(view.trailTone)),
                       QStringLiteral("%1%2%3%4%5%6")
                           .arg(view.isLong)
                           .arg(view.hasStop)
                           .arg(view.locked)
                           .arg(view.botHolds)
                           .arg(view.closing)
                           .arg(view.trailOn)}
        .join(QLatin1Char('|'));
}

// --- PositionCards ---

PositionCards::PositionCards(terminal::SymbolDesk& desk, terminal::AccountFeed& feed,
                             QWidget* parent)
    : CardList(QStringLiteral("position-cards"), parent), desk_(desk), feed_(feed) {
    const auto again = [this] { rebuild(); };
    listeners_.push_back(feed_.account.addListener(again));
    listeners_.push_back(desk_.market().addListener(again));
    listeners_.push_back(feed_.closingChanges.addListener(again));
    listeners_.push_back(feed_.trails.addListener(again));
    listeners_.push_back(feed_.botMarks.addListener(again));
    rebuild();
}

PositionCards::~PositionCards() = default;

PositionCardInput PositionCards::inputFor(const broker::Position& position,
                                          const broker::AccountState& state) const {
    const strategy::BotMarks& marks = feed_.botMarks.value();
    return {.position = position,
            .exits = broker::exitsOf(position, state.orders),
            .mark = desk_.markForSymbol(position.symbol),
            .pnl = desk_.unrealizedPnl(position),
            .pnlPercent = desk_.unrealizedPnlPercent(position),
            .trail = desk_.trailFor(position.symbol),
            .locked = marks.locks(position.symbol),
            .botHolds = marks.holds(position.symbol),
            .closing = feed_.isClosing(position.symbol)};
}

void PositionCards::rebuild() {
    const std::shared_ptr<const broker::AccountState> state = feed_.account.value();
    const auto& texts = i18n::t().phone;
    if (!state) {
        showNote(texts.loadingPositions());
        return;
    }
    std::vector<broker::Position> open;
    for (const broker::Position& position : state->positions) {
        if (position.qty != 0) {
            open.push_back(position);
        }
    }
    if (open.empty()) {
        showNote(texts.noPositions());
        return;
    }
    beginPass();
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    for (const broker::Position& position : open) {
        const PriceGrid grid = PriceGrid::of(feed_, desk_, position.symbol);
        const PositionCardView view = positionCardView(inputFor(position, *state), grid);
        const QString signature = positionCardSignature(view) + QString::number(grid.decimals);
        QWidget* shown = takeCard(position.symbol, signature);
        if (shown == nullptr) {
            shown = makeCard(position, view);
        }
        // The live figures, written in place.
        if (auto* pnl = shown->findChild<FitText*>(QStringLiteral("position-pnl"))) {
            pnl->setText(view.pnl ? i18n::Fmt::current().zld(*view.pnl, {.signed_ = true})
                                  : position_cards::noValue(),
                         portfolioTone(theme, view.pnl.value_or(0)));
        }
        if (auto* percent = shown->findChild<FitText*>(QStringLiteral("position-pnl-percent"))) {
            percent->setVisible(view.pnlPercent.has_value());
            percent->setText(view.pnlPercent
                                 ? i18n::Fmt::current().percent(*view.pnlPercent,
                                                                {.decimals = 2, .signed_ = true})
                                 : QString(),
                             portfolioTone(theme, view.pnl.value_or(0)));
        }
        if (auto* last = shown->findChild<PortfolioFigure*>(QStringLiteral("position-last"))) {
            last->setValue(view.last);
        }
        placeCard(position.symbol, signature, shown);
    }
    endPass();
}

QWidget* PositionCards::makeCard(const broker::Position& position, const PositionCardView& view) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t();
    const QString symbol = position.symbol;
    QPointer<PositionCards> self(this);
    auto* card = new PortfolioCard(
        [self, symbol] {
            if (self) {
                if (PhoneNav* nav = PhoneNav::find(self)) {
                    nav->openChart(symbol);
                }
            }
        },
        listWidget());
    card->setObjectName(QStringLiteral("position:") + symbol);

    auto* right = new QWidget;
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(2);
    auto* pnl = new FitText(
        QString(), {.size = 15, .weight = QFont::Bold, .alignEnd = true, .figures = true}, right);
    pnl->setObjectName(QStringLiteral("position-pnl"));
    auto* percent = new FitText(
        QString(), {.size = 12, .weight = QFont::Bold, .alignEnd = true, .figures = true}, right);
    percent->setObjectName(QStringLiteral("position-pnl-percent"));
    rightColumn->addWidget(pnl);
    rightColumn->addWidget(percent);
    CardHeader header{.symbol = symbol,
                      .side = view.side,
                      .sideColour = view.isLong ? theme.chart->up : theme.chart->down,
                      .right = right};
    if (view.botHolds) {
        header.tags.emplace_back(&terminal::kBotTag, QStringLiteral("position-bot"));
    }
    card->addWidget(makeCardHeader(header, card));
    QWidget* figures = makeFigureRow(
        {{texts.phone.position.average(), view.average}, {texts.phone.position.last(), view.last}},
        8, card);
    if (const auto all = figures->findChildren<PortfolioFigure*>(); all.size() == 2) {
        all[1]->setObjectName(QStringLiteral("position-last"));
    }
    card->addWidget(figures);
    card->addWidget(makeFigureRow(
        {{texts.phone.takeProfit(), view.takeProfit}, {texts.phone.stopLoss(), view.stopLoss}}, 8,
        card));
    auto* trailLine = new FitText(view.trailLine, {.size = 12, .lines = 2}, card);
    trailLine->setObjectName(QStringLiteral("position-trail-line:") + symbol);
    card->addWidget(spacedAbove(trailLine, 8, card));

    const auto key = [&symbol](const char* name) { return QString::fromLatin1(name) + symbol; };
    std::vector<PortfolioButton*> buttons;
    if (view.locked) {
        auto* tip = new FitText(texts.strategyTrading.managedTip(), {.size = 11, .lines = 3}, card);
        tip->setObjectName(key("position-locked:"));
        card->addWidget(spacedAbove(tip, 8, card));
        for (const auto& [label, name] :
             {std::pair{texts.phone.position.close(), "position-close:"},
              std::pair{texts.phone.position.reverse(), "position-reverse:"},
              std::pair{texts.phone.position.trail(), "position-trail:"},
              std::pair{texts.phone.position.brackets(), "position-brackets:"}}) {
            auto* button = new PortfolioButton(label, {}, card);
            button->setObjectName(key(name));
            buttons.push_back(button);
        }
        card->addWidget(makeButtonRow(buttons, 6, 6, card));
        return card;
    }
    terminal::SymbolDesk* desk = &desk_;
    terminal::AccountFeed* feed = &feed_;
    PortfolioButton::Options close{.busy = view.closing};
    if (!view.closing) {
        close.colour = theme.chart->down;
        close.onTap = [desk, symbol] {
            core::detach(desk->flatten(symbol), QStringLiteral("phone: close failed: "));
        };
    }
    auto* closeButton = new PortfolioButton(
        view.closing ? texts.phone.position.closing() : texts.phone.position.close(),
        std::move(close), card);
    closeButton->setObjectName(key("position-close:"));
    PortfolioButton::Options reverse;
    if (!view.closing) {
        reverse.onTap = [desk, symbol] {
            core::detach(desk->reverse(symbol), QStringLiteral("phone: reverse failed: "));
        };
    }
    auto* reverseButton =
        new PortfolioButton(texts.phone.position.reverse(), std::move(reverse), card);
    reverseButton->setObjectName(key("position-reverse:"));
    PortfolioButton::Options trail;
    if (view.trailEnabled) {
        switch (view.trailTone) {
            case TrailTone::armed:
                trail.colour = theme.chrome.accent;
                break;
            case TrailTone::trailing:
                trail.colour = theme.chart->up;
                break;
            case TrailTone::paused:
                trail.colour = theme.chart->down;
                break;
            case TrailTone::plain:
                break;
        }
        trail.tinted = view.trailOn;
        const bool on = view.trailOn;
        trail.onTap = [desk, symbol, on] {
            const std::optional<broker::TrailPlan> plan =
                on ? std::nullopt : std::optional(desk->trailPlan());
            core::detach(desk->setTrail(symbol, plan), QStringLiteral("phone: trail failed: "));
        };
        trail.onLongPress = [self, symbol] {
            if (self) {
                self->editTrail(symbol);
            }
        };
    }
    auto* trailButton = new PortfolioButton(
        view.trailOn ? texts.phone.position.trailOn() : texts.phone.position.trail(),
        std::move(trail), card);
    trailButton->setObjectName(key("position-trail:"));
    PortfolioButton::Options brackets{.onTap = [self, desk, feed, position] {
        if (self) {
            core::detach(showBracketSheet(self, *desk, position, *feed),
                         QStringLiteral("phone: the bracket sheet failed: "));
        }
    }};
    auto* bracketsButton =
        new PortfolioButton(texts.phone.position.brackets(), std::move(brackets), card);
    bracketsButton->setObjectName(key("position-brackets:"));
    card->addWidget(
        makeButtonRow({closeButton, reverseButton, trailButton, bracketsButton}, 6, 10, card));
    return card;
}

void PositionCards::editTrail(const QString& symbol) {
    terminal::SymbolDesk& desk = desk_;
    const std::optional<broker::TrailStatus> status = desk.trailFor(symbol);
    const bool active = desk.activeSymbol.value() == std::optional(symbol);
    const PriceGrid grid = PriceGrid::of(feed_, desk_, symbol);
    auto* dialog = new terminal::ui::TrailPlanDialog(
        {.symbol = symbol,
         .plan = status ? status->plan : desk.trailPlan(),
         .units = terminal::trading::TrailUnits{.tickSize = grid.tick},
         .atrFor = [&desk, status, active](int length) -> std::optional<double> {
             if (status && status->atr && status->plan.atrLength == length) {
                 return status->atr;
             }
             return active ? desk.chartAtr(length) : std::nullopt;
         },
         .timeframe = desk.timeframe()},
        window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    terminal::AccountFeed* feed = &feed_;
    terminal::SymbolDesk* deskPtr = &desk_;
    connect(dialog, &QDialog::accepted, dialog, [dialog, feed, deskPtr, symbol] {
        if (!dialog->chosen()) {
            return;
        }
        const broker::TrailPlan plan = *dialog->chosen();
        feed->quickTicket().setTrailPlan(plan);
        core::detach(deskPtr->setTrail(symbol, plan), QStringLiteral("phone: trail failed: "));
    });
    dialog->open();
}

}  // namespace pm::app::phone
