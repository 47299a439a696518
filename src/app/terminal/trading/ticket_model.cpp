// The ticket's state: prices read from the desk, seeding and following the touch, the form
// memory, brackets in ticks and prices, the quantity and the trail plan fields.

#include "app/terminal/trading/ticket_model.h"

#include <QHash>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/trading/trail_texts.h"

namespace pm::app::terminal::trading {

namespace {

// Used when there is no contract or its tick size is not above zero. tick() is the divisor in
// ticksFromPrice(), so it must never be 0.
constexpr double kTicketDefaultTick = 0.01;
// Whole quantities beyond this are no order anyone means; the desk sends no more either.
constexpr double kMaxQty = 9.0e15;
// A typed bracket price gives its whole distance; counts beyond this keep the cast defined.
constexpr double kLargestTypedTicks = 9.0e15;

// Built on first use and shared by every ticket of the process, so a form kept by one ticket is
// what another one restores for the same symbol. There is no lock: main thread only.
QHash<QString, TicketForm>& forms() {
    static QHash<QString, TicketForm> map;
    return map;
}

// NaN needs its own test because std::clamp would hand it back unchanged and casting NaN to an
// integer is undefined. Negative counts become 0 and infinity becomes the upper limit.
std::int64_t clampedTicks(double ticks) {
    if (std::isnan(ticks)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::clamp(ticks, 0.0, kLargestTypedTicks));
}

// Clamps before the cast, so 0 or a negative quantity becomes 1 and a huge one stays
// representable. The upper limit lies below 2^53, where a double still holds whole numbers
// exactly. NaN must be kept out by the caller; typeQty() does so with its whole-number test.
std::int64_t saturatedQty(double qty) {
    return static_cast<std::int64_t>(std::clamp(qty, 1.0, kMaxQty));
}

}  // namespace

QString ticketKindLabel(TicketOrderKind kind) {
    const auto& texts = i18n::t().ticket.kind;
    switch (kind) {
        case TicketOrderKind::market:
            return texts.market();
        case TicketOrderKind::limit:
            return texts.limit();
        case TicketOrderKind::stop:
            return texts.stop();
    }
    return {};
}

QString ticketKindOrderLabel(TicketOrderKind kind) {
    const auto& texts = i18n::t().ticket.kindOrder;
    switch (kind) {
        case TicketOrderKind::market:
            return texts.market();
        case TicketOrderKind::limit:
            return texts.limit();
        case TicketOrderKind::stop:
            return texts.stop();
    }
    return {};
}

broker::OrderType orderTypeOf(TicketOrderKind kind) {
    switch (kind) {
        case TicketOrderKind::market:
            return broker::OrderType::market;
        case TicketOrderKind::limit:
            return broker::OrderType::limit;
        case TicketOrderKind::stop:
            return broker::OrderType::stop;
    }
    return broker::OrderType::market;
}

QString priceSourceLabel(PriceSource source) {
    const auto& texts = i18n::t().ticket.source;
    switch (source) {
        case PriceSource::last:
            return texts.last();
        case PriceSource::bid:
            return texts.bid();
        case PriceSource::ask:
            return texts.ask();
    }
    return {};
}

// --- Form memory and asks ----------------------------------------------------------------------

TicketForm TicketForms::of(const QString& symbol) {
    // A symbol with no kept form gives the defaults of TicketForm (buy, limit, no exits), and
    // looking it up adds no entry to the map.
    return forms().value(symbol, TicketForm{});
}

void TicketForms::keep(const QString& symbol, const TicketForm& form) {
    forms().insert(symbol, form);
}

void TicketForms::forgetAllForTests() {
    forms().clear();
}

void TicketAsks::ask(broker::OrderSide side) {
    // Set before notifying, because listeners call take() from within the notification. A second
    // ask before anyone took the first replaces it.
    pending_ = side;
    notifyListeners();
}

std::optional<broker::OrderSide> TicketAsks::take() {
    // Empties the request as it is read, so one ask is served once: when several tickets listen,
    // the first to take it gets the side and the others find nothing.
    return std::exchange(pending_, std::nullopt);
}

// --- Plumbing ----------------------------------------------------------------------------------

// The desk's market, account and bot marks as one notifier.
class TicketModel::Live : public core::ChangeNotifier {
  public:
    explicit Live(SymbolDesk& desk) {
        handles_[0] = desk.market().addListener([this] { notifyListeners(); });
        handles_[1] = desk.account().addListener([this] { notifyListeners(); });
        handles_[2] = desk.botMarks().addListener([this] { notifyListeners(); });
    }

  private:
    core::ListenerList<>::Handle handles_[3];
};

void TicketModel::endChange() {
    // The depth is counted down even after disposal, so the scopes stay balanced; only the
    // notification is dropped. Listeners therefore see the fields when the outermost scope has
    // ended, not halfway through a change.
    if (--changeDepth_ == 0 && !disposed_) {
        notifyListeners();
    }
}

core::ChangeNotifier& TicketModel::liveSource() {
    // Created on the first request, so a ticket nobody watches this way adds no extra listeners to
    // the desk. The returned reference is good until dispose() destroys the object.
    if (!live_) {
        live_ = std::make_unique<Live>(panel_.desk);
    }
    return *live_;
}

// --- Start-up and disposal ---------------------------------------------------------------------

TicketModel::TicketModel(TicketPanel panel, QObject* parent)
    : core::ChangeNotifier(parent), panel_(std::move(panel)) {
    SymbolDesk& desk = panel_.desk;
    // Spans the whole constructor: the steps below change fields through helpers that open no
    // scope of their own.
    StateChange change(*this);
    qty_ = std::max<std::int64_t>(1, desk.quickQtyListenable().value());
    qtyField_ = QString::number(qty_);
    tpTicks_ = desk.quickTpTicks();
    slTicks_ = desk.quickSlTicks();
    // The order matters from here on: restoreForm() looks the form up by formSymbol_, and
    // seedPrice() further down needs the restored kind_ to choose which price to write.
    formSymbol_ = contractSymbol();
    restoreForm();
    setTrailPlanFields(desk.trailPlan());
    fieldsFmt_ = &i18n::Fmt::current();
    fmtListener_ = i18n::Fmt::currentChanges().addListener([this] { onFormatter(); });
    qtyListener_ = desk.quickQtyListenable().addListener([this] { onSharedQty(); });
    trailListener_ = desk.trailPlanListenable().addListener([this] { onSharedTrailPlan(); });
    reseedListener_ = desk.market().addListener([this] { reseedIfStale(); });
    followListener_ = desk.market().addListener([this] { followTouch(); });
    seedPrice();
    // An ask made before this ticket existed is still pending and is picked up here. It wins over
    // the side the host passed in the panel.
    std::optional<broker::OrderSide> asked = panel_.asks ? panel_.asks->take() : std::nullopt;
    openingSide_ = asked ? asked : panel_.side;
    applyOpeningSide();
    listenToAsks(panel_.asks);
}

TicketModel::~TicketModel() {
    dispose();
}

void TicketModel::dispose() {
    // The destructor calls this again after an explicit dispose(). Returning early keeps the
    // second call from storing the form again and from touching a desk that may be gone by then.
    if (disposed_) {
        return;
    }
    keepForm();
    disposed_ = true;
    asksListener_.reset();
    qtyListener_.reset();
    trailListener_.reset();
    reseedListener_.reset();
    followListener_.reset();
    fmtListener_.reset();
    live_.reset();
    life_.renew();  // deferred steps and waits taken so far find the model gone
}

void TicketModel::setAsks(TicketAsks* asks) {
    if (asks == asks_.data() || disposed_) {
        return;
    }
    listenToAsks(asks);
}

void TicketModel::listenToAsks(TicketAsks* asks) {
    // The old subscription goes first, so an ask on the previous object can no longer reach this
    // ticket. With a null argument the ticket simply listens to nobody.
    asksListener_.reset();
    asks_ = asks;
    if (asks != nullptr) {
        asksListener_ = asks->addListener([this] { onAsk(); });
    }
}

// --- Prices ------------------------------------------------------------------------------------

const std::optional<market::SymbolInfo>& TicketModel::info() const {
    return panel_.desk.contract();
}

std::optional<QString> TicketModel::contractSymbol() const {
    if (const auto& contract = info()) {
        return contract->symbol;
    }
    return std::nullopt;
}

QString TicketModel::symbol() const {
    return contractSymbol().value_or(QStringLiteral("—"));
}

double TicketModel::tick() const {
    const auto& contract = info();
    return contract && contract->tickSize > 0.0 ? contract->tickSize : kTicketDefaultTick;
}

int TicketModel::precision() const {
    const auto& contract = info();
    return contract ? contract->decimals : 2;
}

double TicketModel::last() const {
    return panel_.desk.last();
}

bool TicketModel::hasPrice() const {
    return last() > 0.0;  // false for NaN too
}

double TicketModel::bid() const {
    // A missing side of the touch is estimated one tick from the last price: with a last of 74.50
    // and a tick of 0.01, the bid reads 74.49 and the ask 74.51.
    return panel_.desk.bid().value_or(last() - tick());
}

double TicketModel::ask() const {
    return panel_.desk.ask().value_or(last() + tick());
}

double TicketModel::marketPrice() const {
    // Without a last price the bid and ask fallbacks would be one tick around zero, so the answer
    // is a plain 0.
    if (!hasPrice()) {
        return 0.0;
    }
    return side_ == broker::OrderSide::buy ? ask() : bid();
}

double TicketModel::entryPrice() const {
    // A market order ignores the price field. For the other kinds, text that cannot be read as a
    // number falls through to the market price, so the bracket prices still have a base to be
    // computed from.
    if (kind_ != TicketOrderKind::market) {
        if (const auto typed = parseNumber(priceField_)) {
            return *typed;
        }
    }
    return marketPrice();
}

bool TicketModel::priceIsCurrent() const {
    // Two empty optionals compare equal, so the first test is needed: with neither a price nor a
    // contract, the price must not count as current.
    return priceSymbol_ && priceSymbol_ == contractSymbol();
}

std::optional<double> TicketModel::parseNumber(const QString& text) const {
    return i18n::Fmt::current().parse(text);
}

QString TicketModel::formatPrice(double value) const {
    return i18n::Fmt::current().number(value, precision());
}

QString TicketModel::summary() const {
    // A limit or stop price that is no usable price is refused, so it shows as missing.
    const auto typed = parseNumber(priceField_);
    const bool usable = kind_ == TicketOrderKind::market || (typed && *typed > 0.0);
    const QString price = hasPrice() && usable ? formatPrice(entryPrice()) : QStringLiteral("—");
    return i18n::t().ticket.summary({.kind = ticketKindLabel(kind_).toUpper(),
                                     .price = price,
                                     .qty = QString::number(qty_),
                                     .symbol = symbol()});
}

bool TicketModel::locked() const {
    return panel_.desk.botMarks().value().locks(contractSymbol());
}

const QString& TicketModel::trailText(TrailField field) const {
    switch (field) {
        case TrailField::start:
            return trailStartField_;
        case TrailField::by:
            return trailByField_;
        case TrailField::step:
            return trailStepField_;
        case TrailField::multiple:
            return trailMultipleField_;
        case TrailField::length:
            return trailLengthField_;
        case TrailField::startAtr:
            return trailStartAtrField_;
    }
    return trailStartField_;
}

// --- Seeding and following ---------------------------------------------------------------------

void TicketModel::seedPrice() {
    atTouch_ = false;
    // Leaving priceSymbol_ empty marks the price as stale, so reseedIfStale() tries again on later
    // market changes until a last price exists.
    if (!hasPrice()) {
        priceField_.clear();
        priceSymbol_.reset();
        return;
    }
    // Limit and stop orders start from the ask whichever side is chosen; a side that was asked for
    // is applied afterwards by applyOpeningSide().
    priceField_ = formatPrice(kind_ == TicketOrderKind::market ? marketPrice() : ask());
    priceSymbol_ = contractSymbol();
    tpTicks_ = panel_.desk.quickTpTicks();
    slTicks_ = panel_.desk.quickSlTicks();
    if (trailPlan_ == sharedTrailPlan_) {
        // No unsent edits: a default plan scaled to the price now known replaces the old one.
        setTrailPlanFields(panel_.desk.trailPlan());
    }
    // Must come last: the bracket prices are computed from entryPrice(), which reads the price
    // field just written, and from the tick counts just loaded.
    rewriteBracketFields();
}

void TicketModel::keepForm() {
    if (formSymbol_) {
        TicketForms::keep(*formSymbol_, TicketForm{.side = side_,
                                                   .kind = kind_,
                                                   .takeProfit = takeProfitOn_,
                                                   .stopLoss = stopLossOn_,
                                                   .trail = trailOn_});
    }
}

void TicketModel::restoreForm() {
    const TicketForm form = formSymbol_ ? TicketForms::of(*formSymbol_) : TicketForm{};
    side_ = form.side;
    kind_ = form.kind;
    takeProfitOn_ = form.takeProfit;
    stopLossOn_ = form.stopLoss;
    trailOn_ = form.trail;
}

void TicketModel::reseedIfStale() {
    const auto symbol = contractSymbol();
    // Nothing to do without a contract, when both the price and the form already belong to it, or
    // when a reseed is already queued.
    if (!symbol || (priceIsCurrent() && formSymbol_ == symbol) || reseedPending_) {
        return;
    }
    reseedPending_ = true;
    // Runs once control is back in the event loop, so a burst of market notifications leads to a
    // single reseed that reads the desk after the burst. The guard turns the step into a no-op
    // once dispose() has renewed the life token.
    QTimer::singleShot(0, this, [this, guard = life_.guard()] {
        if (guard) {
            reseedNow();
        }
    });
}

void TicketModel::reseedNow() {
    // Cleared before the early return; otherwise a contract that vanished in the meantime would
    // block every later reseed.
    reseedPending_ = false;
    const auto symbol = contractSymbol();
    if (disposed_ || !symbol) {
        return;
    }
    StateChange change(*this);
    if (symbol != formSymbol_) {
        // Stores the choices under the old symbol, so it has to run before formSymbol_ moves on.
        // Going from A to B keeps the form for A, then loads the one for B.
        keepForm();
        formSymbol_ = symbol;
        restoreForm();
        source_ = kind_ == TicketOrderKind::market ? PriceSource::last : PriceSource::ask;
        // Forces the seeding below. A price typed between the contract change and this deferred
        // step is already tagged with the new symbol and would otherwise count as current.
        priceSymbol_.reset();
    }
    if (!priceIsCurrent()) {
        seedPrice();
    }
    // After the seeding, which would overwrite the price of the requested side.
    applyOpeningSide();
}

void TicketModel::followTouch() {
    if (!atTouch_ || followPending_) {
        return;
    }
    followPending_ = true;
    QTimer::singleShot(0, this, [this, guard = life_.guard()] {
        if (guard) {
            followNow();
        }
    });
}

void TicketModel::followNow() {
    followPending_ = false;
    // Checked again because typing a price or choosing another kind may have ended the following
    // since this step was queued.
    if (disposed_ || !atTouch_) {
        return;
    }
    try {
        const QString text = formatPrice(panel_.desk.marketableLimit(side_));
        // Compares the formatted text, so a market change that leaves the displayed limit the same
        // causes no notification.
        if (text != priceField_) {
            StateChange change(*this);
            priceField_ = text;
            priceSymbol_ = contractSymbol();
        }
    } catch (const broker::BrokerException&) {
        // The touch lost that side: the last price set stays.
    }
}

// --- Side and kind -----------------------------------------------------------------------------

void TicketModel::applyOpeningSide() {
    if (!openingSide_) {
        return;
    }
    // The side shows at once, even while no price is known. openingSide_ stays set in that case,
    // so the price of that side follows later.
    side_ = *openingSide_;
    if (!info() || !hasPrice()) {
        return;  // waits for a price; every reseed tries again
    }
    // Consumed here, so a later reseed on another contract does not force the same side on the
    // trader again.
    const broker::OrderSide side = *std::exchange(openingSide_, std::nullopt);
    const bool buying = side == broker::OrderSide::buy;
    chooseSide(side, buying ? PriceSource::ask : PriceSource::bid, buying ? ask() : bid());
}

void TicketModel::chooseSide(broker::OrderSide side, PriceSource source, double price) {
    // Opens no StateChange; the callers hold one. Side and price must be set before the bracket
    // fields are rewritten, since both enter the computation.
    side_ = side;
    priceField_ = formatPrice(price);
    priceSymbol_ = contractSymbol();
    atTouch_ = false;
    source_ = source;
    rewriteBracketFields();
}

void TicketModel::onAsk() {
    if (disposed_ || !asks_) {
        return;
    }
    // May come back empty: another ticket listening to the same asks can have taken the side
    // first.
    if (const auto side = asks_->take()) {
        StateChange change(*this);
        openingSide_ = side;
        applyOpeningSide();
    }
}

void TicketModel::setSide(broker::OrderSide side, PriceSource source, double price) {
    // Read beforehand because chooseSide() switches the following off.
    const bool wasAtTouch = atTouch_;
    {
        StateChange change(*this);
        chooseSide(side, source, price);
    }
    if (wasAtTouch) {
        setAtTouch();  // keeps following the touch of the side now chosen
    }
}

void TicketModel::setOrderType(TicketOrderKind kind) {
    StateChange change(*this);
    kind_ = kind;
    // kind_ has to be set already, as the seeding picks the price by it. Seeding also ends the
    // following of the touch.
    seedPrice();
    source_ = kind == TicketOrderKind::market ? PriceSource::last : PriceSource::ask;
}

// --- Price -------------------------------------------------------------------------------------

void TicketModel::setAtTouch() {
    double limit = 0.0;
    try {
        // Asked before any field changes. If the desk refuses, the price text stays, the following
        // ends, and the inner scope closes so that listeners are notified before the message is
        // reported.
        limit = panel_.desk.marketableLimit(side_);
    } catch (const broker::BrokerException& refused) {
        {
            StateChange change(*this);
            atTouch_ = false;
        }
        emit report(refused.message());
        return;
    }
    StateChange change(*this);
    atTouch_ = true;
    priceField_ = formatPrice(limit);
    priceSymbol_ = contractSymbol();
    source_ = side_ == broker::OrderSide::buy ? PriceSource::ask : PriceSource::bid;
}

void TicketModel::syncPriceToMarket() {
    if (!hasPrice()) {
        return;
    }
    StateChange change(*this);
    // Takes the touch once, unlike setAtTouch(), which keeps following it.
    atTouch_ = false;
    const bool buying = side_ == broker::OrderSide::buy;
    priceField_ = formatPrice(buying ? ask() : bid());
    priceSymbol_ = contractSymbol();
    source_ = buying ? PriceSource::ask : PriceSource::bid;
    rewriteBracketFields();
}

void TicketModel::typePrice(const QString& text) {
    StateChange change(*this);
    priceField_ = text;
    priceSymbol_ = contractSymbol();  // a typed price is current and not reseeded
    atTouch_ = false;
}

// --- Switches ----------------------------------------------------------------------------------

void TicketModel::setTakeProfitOn(bool on) {
    StateChange change(*this);
    takeProfitOn_ = on;
}

void TicketModel::setStopLossOn(bool on) {
    StateChange change(*this);
    stopLossOn_ = on;
}

void TicketModel::setTrailOn(bool on) {
    StateChange change(*this);
    trailOn_ = on;
}

void TicketModel::setUnitsOpen(bool open) {
    StateChange change(*this);
    unitsOpen_ = open;
}

void TicketModel::setExitsOpen(bool open) {
    StateChange change(*this);
    exitsOpen_ = open;
}

// --- Brackets ----------------------------------------------------------------------------------

double TicketModel::priceFromTicks(std::int64_t ticks, bool takeProfit) const {
    const bool buying = side_ == broker::OrderSide::buy;
    // The sign is positive for a buy's take profit and a sell's stop loss. With an entry of 74.50
    // and a tick of 0.01, 40 ticks of profit give 74.90 for a buy and 74.10 for a sell; 20 ticks
    // of loss give 74.30 and 74.70.
    const double s = takeProfit == buying ? 1.0 : -1.0;
    return entryPrice() + static_cast<double>(ticks) * s * tick();
}

std::int64_t TicketModel::ticksFromPrice(double price) const {
    // Either side of the entry gives the same count: a price on the wrong side is its mirror.
    return clampedTicks(std::round(std::abs(price - entryPrice()) / tick()));
}

void TicketModel::rewriteBracketFields() {
    tpField_ = formatPrice(priceFromTicks(tpTicks_, true));
    slField_ = formatPrice(priceFromTicks(slTicks_, false));
}

void TicketModel::setTpTicks(std::int64_t ticks) {
    {
        StateChange change(*this);
        tpTicks_ = std::clamp<std::int64_t>(ticks, 0, kMaxTicks);
        tpField_ = formatPrice(priceFromTicks(tpTicks_, true));
    }
    // Told after the scope has closed, so this ticket's listeners hear of the new count before the
    // shared value moves.
    panel_.desk.setQuickTpTicks(tpTicks_);
}

void TicketModel::setSlTicks(std::int64_t ticks) {
    {
        StateChange change(*this);
        slTicks_ = std::clamp<std::int64_t>(ticks, 0, kMaxTicks);
        slField_ = formatPrice(priceFromTicks(slTicks_, false));
    }
    panel_.desk.setQuickSlTicks(slTicks_);
}

// Leaves the text alone, since formatting it here would replace what the trader is still typing.
// finishTakeProfit() and finishStopLoss() write the formatted price later.
void TicketModel::setTicksKeepingField(bool takeProfit, double price) {
    const std::int64_t ticks = ticksFromPrice(price);
    (takeProfit ? tpTicks_ : slTicks_) = ticks;
}

void TicketModel::typeTakeProfit(const QString& text) {
    const auto price = parseNumber(text);
    {
        StateChange change(*this);
        tpField_ = text;
        if (price) {
            setTicksKeepingField(true, *price);
        }
    }
    // Text that is no number, such as a half-typed price, changes neither the count nor the shared
    // value.
    if (price) {
        panel_.desk.setQuickTpTicks(tpTicks_);
    }
}

void TicketModel::typeStopLoss(const QString& text) {
    const auto price = parseNumber(text);
    {
        StateChange change(*this);
        slField_ = text;
        if (price) {
            setTicksKeepingField(false, *price);
        }
    }
    if (price) {
        panel_.desk.setQuickSlTicks(slTicks_);
    }
}

void TicketModel::finishTakeProfit() {
    StateChange change(*this);
    // Rewrites the field from the count. For a buy at 74.50 with a tick of 0.01, a typed 74.904
    // becomes 40 ticks and shows 74.90; a typed 74.10 also counts 40 ticks and shows 74.90.
    // Unreadable text gives way to the price of the last count.
    tpField_ = formatPrice(priceFromTicks(tpTicks_, true));
}

void TicketModel::finishStopLoss() {
    StateChange change(*this);
    slField_ = formatPrice(priceFromTicks(slTicks_, false));
}

// --- Quantity ----------------------------------------------------------------------------------

void TicketModel::typeQty(const QString& text) {
    const auto typed = parseNumber(text);
    {
        StateChange change(*this);
        qtyField_ = text;
    }
    // The text is kept whatever it says, but only a whole number reaches the quantity: "2.5"
    // leaves the previous one in place, while 0 sets the quantity to 1 and still shows 0. NaN
    // fails the comparison too.
    if (typed && *typed == std::round(*typed)) {
        setQty(saturatedQty(*typed));
    }
}

void TicketModel::setQty(std::int64_t qty) {
    const std::int64_t n = std::max<std::int64_t>(1, qty);
    {
        StateChange change(*this);
        // Set before the desk is told: when the desk announces the same number, onSharedQty()
        // finds it equal and leaves the typed text alone. qtyField_ is not touched here for the
        // same reason.
        qty_ = n;
    }
    panel_.desk.setQuickQty(n);
}

void TicketModel::stepQty(std::int64_t delta) {
    // Added as doubles, so a large step cannot overflow the integer. Stepping 3 down by 5 gives
    // -2, which is raised to 1.
    const std::int64_t n = saturatedQty(static_cast<double>(qty_) + static_cast<double>(delta));
    {
        StateChange change(*this);
        qtyField_ = QString::number(n);
    }
    setQty(n);
}

void TicketModel::onSharedQty() {
    const std::int64_t shared = panel_.desk.quickQtyListenable().value();
    if (disposed_ || shared == qty_) {
        return;
    }
    StateChange change(*this);
    qty_ = shared;
    qtyField_ = QString::number(shared);
}

// --- Number format -----------------------------------------------------------------------------

namespace {

// A typed price as another language writes it, with its value and its number of decimals:
// "74.5" becomes "74,5" in German. A text that is no number stays as it is.
QString inFormat(const QString& text, const i18n::Fmt& from, const i18n::Fmt& to) {
    const std::optional<double> value = from.parse(text);
    if (!value) {
        return text;
    }
    // Counts the digits after the last separator so that trailing zeros survive: "74.50" has two
    // decimals and becomes "74,50", not "74,5". Without a separator the number is written with
    // none.
    const qsizetype point = text.lastIndexOf(from.decimalSeparator());
    int decimals = 0;
    if (point >= 0) {
        for (qsizetype i = point + from.decimalSeparator().size();
             i < text.size() && text.at(i).isDigit(); ++i) {
            ++decimals;
        }
    }
    return to.number(*value, decimals);
}

}  // namespace

// The interface language changed: the price fields are read in the format they were written
// in and written again in the new one, so that what the trader typed keeps its value (read in
// the new format, "74,52" would be 7452 in English).
void TicketModel::onFormatter() {
    const i18n::Fmt& now = i18n::Fmt::current();
    // Formats are told apart by address, so a notification that leaves the same one in force
    // rewrites nothing.
    if (disposed_ || fieldsFmt_ == &now) {
        return;
    }
    const i18n::Fmt& before = *std::exchange(fieldsFmt_, &now);
    StateChange change(*this);
    for (QString* field : {&priceField_, &tpField_, &slField_}) {
        *field = inFormat(*field, before, now);
    }
}

// --- Trail plan --------------------------------------------------------------------------------

void TicketModel::setTrailPlanFields(const broker::TrailPlan& plan) {
    trailPlan_ = plan;
    // Both copies become equal here, which is how seedPrice() recognises that there are no unsent
    // edits. typeTrailField() and setTrailPlan() change only trailPlan_.
    sharedTrailPlan_ = plan;
    trailStartField_ = QString::number(plan.startAfterTicks);
    trailByField_ = QString::number(plan.trailByTicks);
    trailStepField_ = QString::number(plan.stepTicks);
    trailLengthField_ = QString::number(plan.atrLength);
    trailMultipleField_ = trailNumber(plan.atrMultiple);
    trailStartAtrField_ = trailNumber(plan.startAfterAtr);
}

void TicketModel::onSharedTrailPlan() {
    if (disposed_) {
        return;
    }
    StateChange change(*this);
    // A plan shared through the desk replaces the field texts and any edits not yet sent.
    setTrailPlanFields(panel_.desk.trailPlan());
}

void TicketModel::setTrailPlan(const broker::TrailPlan& plan) {
    StateChange change(*this);
    trailPlan_ = plan;
}

void TicketModel::typeTrailField(TrailField field, const QString& text) {
    StateChange change(*this);
    broker::TrailPlan::Changes changes;
    switch (field) {
        case TrailField::start:
            trailStartField_ = text;
            changes.startAfterTicks = trailWholeNumber(text);
            break;
        case TrailField::by:
            trailByField_ = text;
            changes.trailByTicks = trailWholeNumber(text);
            break;
        case TrailField::step:
            trailStepField_ = text;
            changes.stepTicks = trailWholeNumber(text);
            break;
        case TrailField::length:
            trailLengthField_ = text;
            changes.atrLength = trailWholeNumber(text);
            break;
        case TrailField::multiple:
            trailMultipleField_ = text;
            // Text that cannot be read counts as 0 in the plan, while the field goes on showing
            // what was typed.
            changes.atrMultiple = parseNumber(text.trimmed()).value_or(0.0);
            break;
        case TrailField::startAtr:
            trailStartAtrField_ = text;
            changes.startAfterAtr = parseNumber(text.trimmed()).value_or(0.0);
            break;
    }
    // sharedTrailPlan_ is left as it was, so an edit that changes the plan makes the two differ
    // and a later reseed does not overwrite it.
    trailPlan_ = trailPlan_.copyWith(changes);
}

}  // namespace pm::app::terminal::trading
