// The desk's chart link: objects in step with the account, the legend, the stored chart
// settings, and the chart's intents as desk actions.

#include "app/terminal/symbol_desk/desk_chart_link.h"

#include <QPointer>
#include <QSet>

#include <exception>

#include "app/i18n/direction_controls.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/symbol_desk.h"
#include "broker/exit_legs.h"
#include "chart/order_line_object.h"
#include "chart/position_object.h"
#include "core/failures.h"
#include "core/log.h"
#include "core/number_text.h"

namespace pm::app::terminal {

namespace {

// Keeps one desk's chart matched to the trading feed and turns what the trader does on the chart
// into desk calls. Feed listeners lead through onAccount to syncChart, which compares the account
// state with the chart's objects and adds, updates or removes them; bot fills take a similar path
// of their own. Chart intents travel the other way through onIntent, and a failed drag is undone
// from values read before the request. Interval and style are kept in the store when there is one,
// else in the preferences. Callbacks and resumed coroutines check gone() before they touch the
// desk.
const QString kChartSection = QStringLiteral("chart");
constexpr const char* kIntervalKey = "interval";
constexpr const char* kStyleKey = "style";
const QString kTitleSeparator = QStringLiteral(" \u00B7 ");
const QString kCurrency = QStringLiteral("ZLD");

// Takes the task by value so that the coroutine's own frame keeps it until it ends. Every
// exception stops here, which lets start() drop the returned task without losing an error
// unlogged.
QCoro::Task<void> quietly(QCoro::Task<void> action) {
    try {
        co_await std::move(action);
    } catch (...) {
        // Shown by the action wrapper already.
        core::logDebug(QStringLiteral("desk chart: action failed: ") +
                       core::errorMessage(std::current_exception()));
    }
}

// Armed and trailing share the active badge; a missing status, or a phase the switch does not
// name, gives no badge.
std::optional<chart::TrailBadge> trailBadgeOf(const std::optional<broker::TrailStatus>& status) {
    if (!status) {
        return std::nullopt;
    }
    switch (status->phase) {
        case broker::TrailPhase::paused:
            return chart::TrailBadge::paused;
        case broker::TrailPhase::armed:
        case broker::TrailPhase::trailing:
            return chart::TrailBadge::active;
    }
    return std::nullopt;
}

bool contains(const std::vector<broker::WorkingOrder>& orders, const QString& id) {
    return std::any_of(orders.begin(), orders.end(),
                       [&](const broker::WorkingOrder& o) { return o.id == id; });
}

// The bot's marks come before the order's own type: an order listed among its take profits is
// labelled "tp" whatever type it was placed as.
QString typeKeyOf(const broker::WorkingOrder& order, const strategy::BotMarks& marks) {
    if (marks.takeProfits().contains(order.id)) {
        return QStringLiteral("tp");
    }
    return broker::orderTypeName(order.type);
}

}  // namespace

// Only stores its references; nothing is listened to until attach(). A null store selects the
// preferences for loading and saving.
DeskChartLink::DeskChartLink(SymbolDesk& desk, FeedPreferences& prefs, DeskChartStore* store)
    : desk_(desk), prefs_(prefs), store_(store) {}

DeskChartLink::~DeskChartLink() {
    detach();
}

// The guard for callbacks and resumed coroutines: true once the link is detached or the desk
// disposed, whichever comes first.
bool DeskChartLink::gone() const {
    return detached_ || desk_.disposed();
}

// --- Lifecycle --------------------------------------------------------------------------------

void DeskChartLink::attach() {
    // Listeners go in first, then the current quantity and ticks are pushed by hand so the chart
    // does not wait for the next change. Account objects are not drawn here; activated() does that
    // once there is a contract.
    AccountFeed& feed = desk_.feed();
    listeners_.push_back(feed.account.addListener([this] { onAccount(); }));
    listeners_.push_back(feed.botMarks.addListener([this] { onAccount(); }));
    listeners_.push_back(feed.botFills.addListener([this] { syncBotFills(); }));
    listeners_.push_back(
        feed.quickTicket().quickQtyListenable.addListener([this] { onQuickQty(); }));
    listeners_.push_back(
        feed.quickTicket().quickTicksListenable.addListener([this] { syncGhostTicks(); }));
    intents_ = desk_.chart().intents().listen(
        {.onData = [this](const chart::ChartIntent& intent) { onIntent(intent); }});
    onQuickQty();
    syncGhostTicks();
    if (store_) {
        adoptStored();
    } else {
        // Listened to only without a store, so a desk with its own store never takes settings from
        // the preferences. The direct call after it covers preferences that are loaded already;
        // otherwise onPrefs returns and a later notice does the work.
        listeners_.push_back(prefs_.notifier().addListener([this] { onPrefs(); }));
        onPrefs();
    }
}

void DeskChartLink::detach() {
    if (detached_) {
        return;
    }
    // Set before the listeners are dropped, so gone() is already true for anything that still runs
    // during the teardown. It also makes a second call, such as the destructor's after an explicit
    // detach, do nothing.
    detached_ = true;
    listeners_.clear();
    intents_.cancel();
}

void DeskChartLink::activated() {
    if (gone()) {
        return;
    }
    // Emptied here and not left to syncOrders, which does not run while the feed has no account
    // state. Until then moveOrder finds no order of the previous symbol.
    linedOrders_.clear();
    chart::ChartController& chart = desk_.chart();
    // Nothing of the previous symbol stays on the chart.
    for (const auto& object : chart.objects()) {
        const QString& id = object->id();
        // Only ids with the link's own three prefixes are removed; other objects on the chart are
        // left alone.
        if (id.startsWith(kPositionPrefix) || id.startsWith(kOrderPrefix) ||
            id.startsWith(kBotFillPrefix)) {
            chart.removeObject(id);
        }
    }
    chart.addObject(std::make_shared<chart::LegendTradeChips>());
    setLegend();
    syncGhostTicks();
    // Redraws from the values the feed holds now, since a change of symbol alone does not mean
    // that the account or the fills will notify.
    onAccount();
    syncBotFills();
}

void DeskChartLink::intervalChanged() {
    if (gone()) {
        return;
    }
    setLegend();
    // While adoptStored applies a stored interval, the change is not written back to the store it
    // was just read from.
    if (!adopting_) {
        saveInterval();
    }
}

// --- Legend -----------------------------------------------------------------------------------

QString DeskChartLink::legendTitle(const market::SymbolInfo& info,
                                   const market::Timeframe& timeframe) {
    // A listed name's own direction marks close in it.
    QString name =
        i18n::balancedDirectionControls(info.name.trimmed().isEmpty() ? info.symbol : info.name);
    // The legend reads left to right: a name in a right-to-left script keeps its place before
    // the interval instead of drawing the interval's figure to its other side.
    if (name.isRightToLeft()) {
        // U+2067 opens a right-to-left isolate and U+2069 closes it. The name's own marks have
        // been balanced above, so none left open in it can reach past the closing one.
        name = QChar(0x2067) + name + QChar(0x2069);
    }
    QString interval;
    if (timeframe.unit == market::IntervalUnit::minute) {
        // Whole hours are shown in hours and other minute counts as a bare number: 240 gives "4h",
        // 90 gives "90" and 5 gives "5".
        interval = timeframe.count % 60 == 0 ? QString::number(timeframe.count / 60) + u'h'
                                             : QString::number(timeframe.count);
    } else {
        interval = timeframe.label();
    }
    return QStringList{name, interval, kCurrency}.join(kTitleSeparator);
}

void DeskChartLink::renamed() {
    if (!gone()) {
        setLegend();
    }
}

void DeskChartLink::setLegend() {
    // Without a contract the legend keeps its present text.
    if (const auto& contract = desk_.contract()) {
        desk_.chart().setLegend(legendTitle(*contract, desk_.timeframe()));
    }
}

void DeskChartLink::onQuickQty() {
    if (gone()) {
        return;
    }
    desk_.chart().setQuickQty(static_cast<double>(desk_.feed().quickTicket().quickQty()));
}

void DeskChartLink::syncGhostTicks() {
    if (gone()) {
        return;
    }
    // The ghost draws the brackets the order will get: the quick ticks, else the chart's own
    // defaults, which follow the same tick scale as the desk's.
    const AccountFeed& feed = desk_.feed();
    // Profit ticks go first here, while submitTicket takes the stop ticks first; both are plain
    // tick counts, so a swap would compile.
    desk_.chart().setAxisGhostTicks(feed.quickTicket().quickTpTicks(),
                                    feed.quickTicket().quickSlTicks());
}

// --- Account sync -----------------------------------------------------------------------------

void DeskChartLink::onAccount() {
    if (gone()) {
        return;
    }
    // With no account state yet, the chart is left as it is instead of being cleared.
    if (const auto& state = desk_.feed().account.value()) {
        syncChart(*state);
    }
}

void DeskChartLink::syncChart(const broker::AccountState& state) {
    const auto& contract = desk_.contract();
    if (!contract) {
        return;
    }
    const QString symbol = contract->symbol;
    const strategy::BotMarks& marks = desk_.feed().botMarks.value();
    // Set on every sync, so an empty value lifts the lock as soon as the bot's marks no longer
    // lock this symbol.
    desk_.chart().setTradeLock(
        marks.locks(symbol) ? std::optional(i18n::t().strategyTrading.managed()) : std::nullopt);
    const std::optional<broker::Position> position = state.positionFor(symbol);
    // Filled exactly when there is a position. syncPosition relies on this and reads exits without
    // a check of its own once it knows the position exists.
    std::optional<broker::PositionExits> exits;
    if (position) {
        exits = broker::exitsOf(*position, state.orders);
    }
    syncPosition(symbol, position, exits);
    syncOrders(symbol, state, exits);
}

void DeskChartLink::syncPosition(const QString& symbol,
                                 const std::optional<broker::Position>& position,
                                 const std::optional<broker::PositionExits>& exits) {
    chart::ChartController& chart = desk_.chart();
    const QString id = kPositionPrefix + symbol;
    if (!position) {
        if (chart.objectById(id)) {
            chart.removeObject(id);
        }
        return;
    }
    const strategy::BotMarks& marks = desk_.feed().botMarks.value();
    std::optional<double> partialTarget;
    // The target's quantity is given only when there are several targets. With a count of 2 and a
    // target leg of 1, the chart gets 1; with a single target it stays empty.
    if (exits->targetCount > 1 && exits->targetLeg) {
        partialTarget = exits->targetLeg->qty;
    }
    // The price of a working exit order wins over the one recorded on the position, which serves
    // only when there is no such leg. dragBracket uses the same rule for the values it puts back.
    const std::optional<double> takeProfit =
        exits->targetLeg ? std::optional(exits->targetLeg->price) : position->takeProfit;
    const std::optional<double> stopLoss =
        exits->stopLeg ? std::optional(exits->stopLeg->price) : position->stopLoss;
    const int decimals = desk_.contract()->decimals;
    const auto badge = trailBadgeOf(desk_.feed().trailFor(symbol));
    const bool held = marks.holds(symbol);
    const bool reverse = desk_.canReverse(symbol);

    // An object already shown is updated in place and refreshed once. A value added to the
    // position display has to be set both here and in the arguments of a new object below.
    if (auto shown = std::dynamic_pointer_cast<chart::PositionObject>(chart.objectById(id))) {
        shown->entryPrice = position->avgPrice;
        shown->quantity = position->qty;
        shown->takeProfit = takeProfit;
        shown->stopLoss = stopLoss;
        shown->priceDecimals = decimals;
        shown->canReverse = reverse;
        shown->trailBadge = badge;
        shown->botHeld = held;
        shown->takeProfitQuantity = partialTarget;
        chart.refreshObjects();
        return;
    }
    chart.addObject(std::make_shared<chart::PositionObject>(
        id, chart::PositionObjectArgs{.symbol = symbol,
                                      .entryPrice = position->avgPrice,
                                      .quantity = position->qty,
                                      .takeProfit = takeProfit,
                                      .stopLoss = stopLoss,
                                      .priceDecimals = decimals,
                                      .trailBadge = badge,
                                      .botHeld = held,
                                      .takeProfitQuantity = partialTarget,
                                      .canReverse = reverse}));
}

void DeskChartLink::syncOrders(const QString& symbol, const broker::AccountState& state,
                               const std::optional<broker::PositionExits>& exits) {
    chart::ChartController& chart = desk_.chart();
    const strategy::BotMarks& marks = desk_.feed().botMarks.value();
    const auto& floor = i18n::t().floor;
    // Rebuilt on each sync, so it holds just the orders that have a line now; moveOrder treats an
    // id missing from it as nothing to move.
    linedOrders_.clear();
    QSet<QString> recorded;
    for (const broker::WorkingOrder& order : state.orders) {
        if (order.symbol != symbol) {
            continue;
        }
        // These two legs are already drawn as the stop and target of the position object, so a
        // line of their own would show them twice.
        if (exits && ((exits->stopLeg && exits->stopLeg->id == order.id) ||
                      (exits->targetLeg && exits->targetLeg->id == order.id))) {
            continue;
        }
        const QString id = kOrderPrefix + order.id;
        recorded.insert(id);
        linedOrders_[id] = order;
        const bool bot = marks.placed(order.id);
        std::optional<QString> warning;
        // Orders counted as excess exits keep their line but carry a warning, worded by type: a
        // stop gets the extra-stop text, any other type the extra-target text.
        if (exits &&
            (contains(exits->excessStops, order.id) || contains(exits->excessTargets, order.id))) {
            warning =
                order.type == broker::OrderType::stop ? floor.extraStop() : floor.extraTarget();
        }
        if (auto line = std::dynamic_pointer_cast<chart::OrderLineObject>(chart.objectById(id))) {
            // Comparing first avoids a refresh when an account notice changes nothing on this
            // line. A line the trader has dragged differs as well, so a notice that still has the
            // old price moves it back.
            if (line->price != order.price || line->quantity != order.qty ||
                line->warning != warning || line->botPlaced != bot) {
                line->price = order.price;
                line->quantity = order.qty;
                line->warning = warning;
                line->botPlaced = bot;
                chart.refreshObjects();
            }
            continue;
        }
        chart.addObject(std::make_shared<chart::OrderLineObject>(
            id, chart::OrderLineArgs{.botPlaced = bot,
                                     .price = order.price,
                                     .side = order.side == broker::OrderSide::buy
                                                 ? chart::OrderSideLabel::buy
                                                 : chart::OrderSideLabel::sell,
                                     .warning = warning,
                                     .takeProfit = std::nullopt,
                                     .stopLoss = std::nullopt,
                                     .quantity = order.qty,
                                     .orderType = typeKeyOf(order, marks)}));
    }
    // Removes lines whose order is gone, and those of orders that have since become an exit leg of
    // the position. The type check spares every other kind of object, whose ids are not in the
    // recorded set either.
    for (const auto& object : chart.objects()) {
        if (!recorded.contains(object->id()) &&
            dynamic_cast<const chart::OrderLineObject*>(object.get())) {
            chart.removeObject(object->id());
        }
    }
}

// Builds an id from the fill's own data, so the same fill gets the same id on every sync. A buy of
// ABC at time 1000 and price 12.5 ends in "ABC:1000:b:12.5". Quantity is not part of it, so fills
// alike in the rest share one marker.
QString DeskChartLink::botFillId(const QString& symbol, std::int64_t timeMs, bool buy,
                                 double price) {
    return kBotFillPrefix + symbol + u':' + QString::number(timeMs) + u':' + (buy ? u'b' : u's') +
           u':' + core::doubleToShortestQString(price);
}

void DeskChartLink::syncBotFills() {
    if (gone()) {
        return;
    }
    const auto& contract = desk_.contract();
    if (!contract) {
        return;
    }
    chart::ChartController& chart = desk_.chart();
    // The markers wanted for this symbol, keyed by id. When the feed has no fills the map stays
    // empty and the loop below removes all fill markers.
    std::map<QString, strategy::BotFill> fills;
    if (const auto& all = desk_.feed().botFills.value()) {
        for (const strategy::BotFill& fill : *all) {
            if (fill.symbol == contract->symbol) {
                fills[botFillId(fill.symbol, fill.timeMs, fill.buy, fill.price)] = fill;
            }
        }
    }
    for (const auto& object : chart.objects()) {
        if (object->id().startsWith(kBotFillPrefix) && !fills.contains(object->id()) &&
            dynamic_cast<const chart::TradeMarkerObject*>(object.get())) {
            chart.removeObject(object->id());
        }
    }
    for (const auto& [id, fill] : fills) {
        // A marker that is shown needs no update, because its time, side and price are fixed by
        // its id.
        if (chart.objectById(id)) {
            continue;
        }
        // The sign of the quantity carries the side: a buy of 2 is passed as 2, a sell of 2 as -2.
        chart.addObject(std::make_shared<chart::TradeMarkerObject>(
            id, chart::TradeMarkerArgs{.time = fill.timeMs,
                                       .price = fill.price,
                                       .quantity = fill.buy ? fill.quantity : -fill.quantity,
                                       .isBuy = fill.buy}));
    }
}

// --- Persistence ------------------------------------------------------------------------------

void DeskChartLink::onPrefs() {
    // Unloaded preferences clear the flag, so the next load is adopted afresh. After that, changes
    // to loaded preferences are not read back into the chart.
    if (!prefs_.loaded()) {
        prefsAdopted_ = false;
        return;
    }
    if (prefsAdopted_ || gone()) {
        return;
    }
    // Set before setTimeframe is started, because saveInterval writes nothing while it is false
    // and the adopted interval could then not be saved back.
    prefsAdopted_ = true;
    const core::Json section = prefs_.map(kChartSection);
    if (const auto interval = section.find(kIntervalKey);
        interval != section.end() && interval->is_string()) {
        const QString text = QString::fromStdString(interval->get<std::string>());
        if (const auto timeframe = market::Timeframe::parse(text)) {
            // Ignored when unchanged or not servable; saved back otherwise.
            start(desk_.setTimeframe(*timeframe));
        }
    }
    // A QCoro task runs at once up to its first suspension, so starting setTimeframe may already
    // have run desk code; the check is repeated before the style is touched.
    if (gone()) {
        return;
    }
    if (const auto style = section.find(kStyleKey); style != section.end() && style->is_object()) {
        restoreStyle(*style);
    }
}

void DeskChartLink::adoptStored() {
    // An interval for which tapeMinutesOf gives nothing is skipped, and the desk keeps the one it
    // has.
    if (const auto interval = store_->interval(); interval && tapeMinutesOf(*interval)) {
        // Covers only the part of setTimeframe that runs before start() returns. An
        // intervalChanged() call after a suspension would find the flag cleared and save.
        adopting_ = true;
        start(desk_.setTimeframe(*interval));
        adopting_ = false;
    }
    if (gone()) {
        return;
    }
    if (const auto style = store_->style()) {
        restoreStyle(*style);
    }
}

// A stored volume footprint is opened as candles; other chart types come back as they were stored.
// Errors from parsing are left to restoreStyle, which catches them.
chart::ChartStylePtr DeskChartLink::styleOf(const core::Json& map) {
    chart::ChartStylePtr style = chart::ChartStyle::fromJson(map);
    if (style->type == chart::ChartType::volumeFootprint) {
        return style->copyWith(chart::ChartType::candles);
    }
    return style;
}

void DeskChartLink::restoreStyle(const core::Json& map) {
    chart::ChartStylePtr style;
    try {
        style = styleOf(map);
    } catch (...) {
        // The chart keeps its style; nothing is saved until the trader changes it.
        core::logDebug(QStringLiteral("desk chart: stored style ignored: ") +
                       core::errorMessage(std::current_exception()));
        return;
    }
    chart::ChartController& chart = desk_.chart();
    chart.setStyle(std::move(style));
    // Comes after setStyle, so whatever that call adds to the chart's history is cleared too.
    chart.clearHistory();
}

void DeskChartLink::saveInterval() {
    const market::Timeframe& timeframe = desk_.timeframe();
    if (store_) {
        // The empty second argument stands for the style, which this save does not supply;
        // saveStyle leaves out the interval in the same way.
        store_->save(timeframe, std::nullopt);
        return;
    }
    // Until the stored settings have been adopted, the chart may still show its defaults, and
    // saving them would overwrite the trader's choice.
    if (!prefs_.loaded() || !prefsAdopted_) {
        return;
    }
    // The whole section is read, changed and put back, so the style stored beside the interval
    // survives.
    core::Json section = prefs_.map(kChartSection);
    section[kIntervalKey] = timeframe.code().toStdString();
    prefs_.put(kChartSection, std::move(section));
}

void DeskChartLink::saveStyle() {
    const core::Json style = desk_.chart().style()->toJson();
    if (store_) {
        store_->save(std::nullopt, style);
        return;
    }
    if (!prefs_.loaded() || !prefsAdopted_) {
        return;
    }
    core::Json section = prefs_.map(kChartSection);
    section[kStyleKey] = style;
    prefs_.put(kChartSection, std::move(section));
}

// --- Intents ----------------------------------------------------------------------------------

void DeskChartLink::start(QCoro::Task<void> action) {
    // The returned task is dropped on purpose: the action goes on by itself, and quietly() takes
    // care of its errors.
    quietly(std::move(action));
}

void DeskChartLink::onIntent(const chart::ChartIntent& intent) {
    if (gone()) {
        return;
    }
    // Handled before the contract check, since a style can change and must be saved with no
    // contract active.
    if (std::holds_alternative<chart::ChartStyleChanged>(intent)) {
        saveStyle();
        return;
    }
    const auto& contract = desk_.contract();
    if (!contract) {
        return;
    }
    const QString symbol = contract->symbol;
    AccountFeed& feed = desk_.feed();
    if (const auto* dragged = std::get_if<chart::BracketDragged>(&intent)) {
        // The position is moved and the intent copied into the coroutine, because both may be gone
        // from here by the time the request ends.
        if (auto position = feed.positionFor(symbol)) {
            start(dragBracket(std::move(*position), *dragged));
        }
    } else if (const auto* cleared = std::get_if<chart::BracketCleared>(&intent)) {
        if (feed.positionFor(symbol)) {
            start(desk_.removeBracket(symbol, cleared->kind));
        }
    } else if (const auto* line = std::get_if<chart::LineDragged>(&intent)) {
        // Lines without the order prefix are not orders, so dragging or closing them sends nothing
        // to the broker.
        if (line->id.startsWith(kOrderPrefix)) {
            start(moveOrder(line->id, line->price));
        }
    } else if (const auto* close = std::get_if<chart::OrderClose>(&intent)) {
        if (close->id.startsWith(kOrderPrefix)) {
            // The broker knows the order by its bare id, so the chart's prefix is cut off first.
            start(desk_.cancelOrder(close->id.mid(kOrderPrefix.size())));
        }
    } else if (const auto* ghost = std::get_if<chart::OrderGhostCommitted>(&intent)) {
        // The desk's own bracket distances, which the ghost drew; its tp and sl are not used.
        const SymbolDesk::Prices prices{.limitPrice = ghost->price};
        start(
            desk_.submitTicket(ghost->side == chart::OrderSideLabel::buy ? broker::OrderSide::buy
                                                                         : broker::OrderSide::sell,
                               desk_.quickSlTicks(), desk_.quickTpTicks(), broker::OrderType::limit,
                               static_cast<double>(feed.quickTicket().quickQty()), prices));
    } else if (const auto* market = std::get_if<chart::QuickMarket>(&intent)) {
        const SymbolDesk::Prices prices{};
        // Unlike the ghost order, a quick market order passes 0 for both bracket distances, and no
        // prices.
        start(desk_.submitTicket(
            market->side == chart::OrderSideLabel::buy ? broker::OrderSide::buy
                                                       : broker::OrderSide::sell,
            0, 0, broker::OrderType::market, static_cast<double>(desk_.quickQty()), prices));
    } else if (const auto* flat = std::get_if<chart::PositionClose>(&intent)) {
        // Close and reverse act on the symbol named in the intent, not on the active contract's.
        start(desk_.flatten(flat->symbol));
    } else if (const auto* rev = std::get_if<chart::PositionReverse>(&intent)) {
        start(desk_.reverse(rev->symbol));
    }
}

// Runs the action and tells whether the caller must undo the chart's move: true only if it threw
// and the link and desk are still usable. The callers' lambdas capture by reference, which holds
// because their frames stay suspended here until it finishes.
QCoro::Task<bool> DeskChartLink::mustPutBack(std::function<QCoro::Task<void>()> action) {
    // Both are taken before the wait, while the link is surely alive; afterwards they are the only
    // way to learn whether it still is.
    const core::LifeGuard guard = life_.guard();
    const QPointer<SymbolDesk> desk(&desk_);
    bool failed = false;
    try {
        QCoro::Task<void> move = action();
        co_await std::move(move);
    } catch (...) {
        failed = true;
    }
    // The order matters: guard and desk are locals and are tested first, so gone() does not read
    // members of a link that has been destroyed.
    if (!guard || !desk || desk->disposed() || gone()) {
        co_return false;
    }
    co_return failed;
}

QCoro::Task<void> DeskChartLink::moveOrder(QString lineId, double price) {
    const auto found = linedOrders_.find(lineId);
    if (found == linedOrders_.end()) {
        co_return;
    }
    // A copy, because an account notice during the wait makes syncOrders clear the map and would
    // leave a reference dangling.
    const broker::WorkingOrder order = found->second;
    if (!co_await mustPutBack([&] { return desk_.moveOrder(order.id, price); })) {
        co_return;
    }
    // The chart moved the line already: put it back where the account has it.
    chart::ChartController& chart = desk_.chart();
    // Looked up again after the wait, as the line may have been removed meanwhile. An order at
    // 10.00 dragged to 10.50 and refused goes back to 10.00.
    if (auto line = std::dynamic_pointer_cast<chart::OrderLineObject>(chart.objectById(lineId))) {
        line->price = order.price;
        chart.refreshObjects();
    }
}

QCoro::Task<void> DeskChartLink::dragBracket(broker::Position position,
                                             chart::BracketDragged intent) {
    const auto& state = desk_.feed().account.value();
    // Read before the request, since the exits may have changed by the time it fails. With no
    // account state the order list is empty and the position's own prices are used.
    const broker::PositionExits exits =
        broker::exitsOf(position, state ? state->orders : std::vector<broker::WorkingOrder>{});
    const std::optional<double> takeProfit =
        exits.targetLeg ? std::optional(exits.targetLeg->price) : position.takeProfit;
    const std::optional<double> stopLoss =
        exits.stopLeg ? std::optional(exits.stopLeg->price) : position.stopLoss;
    if (!co_await mustPutBack(
            [&] { return desk_.moveBracket(position.symbol, intent.kind, intent.price); })) {
        co_return;
    }
    chart::ChartController& chart = desk_.chart();
    if (auto shown = std::dynamic_pointer_cast<chart::PositionObject>(
            chart.objectById(kPositionPrefix + position.symbol))) {
        // Both brackets are written back whichever one was dragged. With a stop at 9.50 dragged to
        // 9.80 and refused, the stop returns to 9.50 and the target to its price before the drag.
        shown->takeProfit = takeProfit;
        shown->stopLoss = stopLoss;
        chart.refreshObjects();
    }
}

}  // namespace pm::app::terminal
