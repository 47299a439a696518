#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "broker/broker_records.h"
#include "broker/trail_plan.h"
#include "core/life_token.h"
#include "core/observable.h"
#include "market/market_records.h"

namespace pm::app::i18n {
class Fmt;
}
namespace pm::app::terminal {
class SymbolDesk;
}

namespace pm::app::terminal::trading {

enum class TicketOrderKind { market, limit, stop };
QString ticketKindLabel(TicketOrderKind kind);       // "Limit"
QString ticketKindOrderLabel(TicketOrderKind kind);  // "Limit order"
broker::OrderType orderTypeOf(TicketOrderKind kind);

// Where the price in the price field came from.
enum class PriceSource { last, bid, ask };
QString priceSourceLabel(PriceSource source);

// A panel of the workspace or a symbol window, or the phone layout's bottom sheet.
enum class TicketFit { docked, sheet };

// The choices a ticket remembers per symbol.
struct TicketForm {
    broker::OrderSide side = broker::OrderSide::buy;
    TicketOrderKind kind = TicketOrderKind::limit;
    bool takeProfit = false;
    bool stopLoss = false;
    bool trail = false;
    friend bool operator==(const TicketForm&, const TicketForm&) = default;
};

// The forms of every ticket of the process by symbol, in memory for the life of the process.
class TicketForms {
  public:
    static TicketForm of(const QString& symbol);
    static void keep(const QString& symbol, const TicketForm& form);
    // Tests start from no remembered form.
    static void forgetAllForTests();
};

// How the menu bar asks a window's ticket to show a side. The window owns it; tickets listen.
class TicketAsks : public core::ChangeNotifier {
    Q_OBJECT

  public:
    using core::ChangeNotifier::ChangeNotifier;
    // Notifies also when the same side is asked again.
    void ask(broker::OrderSide side);
    std::optional<broker::OrderSide> take();
    std::optional<broker::OrderSide> pending() const { return pending_; }

  private:
    std::optional<broker::OrderSide> pending_;
};

// What a ticket's host gives it.
struct TicketPanel {
    SymbolDesk& desk;
    TicketFit fit = TicketFit::docked;
    std::optional<broker::OrderSide> side;  // the side to open with
    std::function<void()> onDone;           // after a successful submission
    TicketAsks* asks = nullptr;
};

// The bracket and trail fields a view binds to.
enum class TrailField { start, by, step, multiple, length, startAtr };

// The state of one order ticket over its desk: side, kind and price of the form, following the
// touch, reseeding on a new contract, bracket distances in ticks and prices, the shared quick
// values and the submission. Every operation changes its fields together and then notifies once
// (changed()). Main thread only; the desk must outlive the model or dispose() must come first.
class TicketModel : public core::ChangeNotifier {
    Q_OBJECT

  public:
    static constexpr std::int64_t kMaxTicks = 100000;
    static constexpr std::chrono::seconds kTrailWait{10};

    explicit TicketModel(TicketPanel panel, QObject* parent = nullptr);
    ~TicketModel() override;
    TicketModel(const TicketModel&) = delete;
    TicketModel& operator=(const TicketModel&) = delete;

    // Keeps the form and stops listening; deferred work and late answers find the model gone.
    void dispose();
    bool disposed() const { return disposed_; }
    // Another window's asks (or none).
    void setAsks(TicketAsks* asks);

    SymbolDesk& desk() const { return panel_.desk; }
    TicketFit fit() const { return panel_.fit; }
    // The desk's market, its account and its bot marks as one notifier.
    core::ChangeNotifier& liveSource();

    // --- State ---
    TicketOrderKind kind() const { return kind_; }
    broker::OrderSide side() const { return side_; }
    PriceSource source() const { return source_; }
    bool unitsOpen() const { return unitsOpen_; }
    bool exitsOpen() const { return exitsOpen_; }
    bool takeProfitOn() const { return takeProfitOn_; }
    bool stopLossOn() const { return stopLossOn_; }
    bool trailOn() const { return trailOn_; }
    const broker::TrailPlan& trailPlan() const { return trailPlan_; }
    const broker::TrailPlan& sharedTrailPlan() const { return sharedTrailPlan_; }
    std::int64_t qty() const { return qty_; }
    std::int64_t tpTicks() const { return tpTicks_; }
    std::int64_t slTicks() const { return slTicks_; }
    const QString& priceText() const { return priceField_; }
    const QString& qtyText() const { return qtyField_; }
    const QString& takeProfitText() const { return tpField_; }
    const QString& stopLossText() const { return slField_; }
    const QString& trailText(TrailField field) const;
    const std::optional<QString>& formSymbol() const { return formSymbol_; }
    const std::optional<QString>& priceSymbol() const { return priceSymbol_; }
    bool atTouch() const { return atTouch_; }
    bool submitting() const { return submitting_; }
    std::optional<broker::OrderSide> openingSide() const { return openingSide_; }

    // --- Prices, read live from the desk ---
    const std::optional<market::SymbolInfo>& info() const;
    QString symbol() const;  // "—" without a contract
    double tick() const;
    int precision() const;
    double last() const;
    bool hasPrice() const;
    double bid() const;
    double ask() const;
    double spread() const { return ask() - bid(); }
    double marketPrice() const;
    double entryPrice() const;
    bool priceIsCurrent() const;
    std::optional<double> parseNumber(const QString& text) const;
    QString formatPrice(double value) const;
    // "{qty} {symbol} @ {price} {KIND}".
    QString summary() const;
    // The bot holds the symbol.
    bool locked() const;

    // --- Operations the view calls ---
    void setSide(broker::OrderSide side, PriceSource source, double price);
    void setOrderType(TicketOrderKind kind);
    void setAtTouch();
    void syncPriceToMarket();
    void typePrice(const QString& text);
    void setTakeProfitOn(bool on);
    void setStopLossOn(bool on);
    void setTrailOn(bool on);
    void setUnitsOpen(bool open);
    void setExitsOpen(bool open);
    // A count chosen from the list.
    void setTpTicks(std::int64_t ticks);
    void setSlTicks(std::int64_t ticks);
    // A bracket price typed; a number sets the count, the text stays as typed.
    void typeTakeProfit(const QString& text);
    void typeStopLoss(const QString& text);
    // The bracket field lost focus: it shows the price its count will send.
    void finishTakeProfit();
    void finishStopLoss();
    void typeQty(const QString& text);
    void setQty(std::int64_t qty);
    void stepQty(std::int64_t delta);
    void typeTrailField(TrailField field, const QString& text);
    void setTrailPlan(const broker::TrailPlan& plan);

    // Places the order (and arms the auto trail after it). One at a time.
    QCoro::Task<void> submit();
    void flatten(const QString& symbol);
    void reverse(const QString& symbol);

  signals:
    // An error the view shows as a toast.
    void report(const QString& message);

  private:
    // One state change: nested changes notify once, when the outermost ends.
    class StateChange {
      public:
        explicit StateChange(TicketModel& model) : model_(model) { ++model_.changeDepth_; }
        ~StateChange() { model_.endChange(); }
        StateChange(const StateChange&) = delete;
        StateChange& operator=(const StateChange&) = delete;

      private:
        TicketModel& model_;
    };
    class Live;

    void endChange();
    std::optional<QString> contractSymbol() const;
    void keepForm();
    void restoreForm();
    void seedPrice();
    void reseedIfStale();
    void reseedNow();
    void followTouch();
    void followNow();
    void applyOpeningSide();
    void chooseSide(broker::OrderSide side, PriceSource source, double price);
    void onAsk();
    void listenToAsks(TicketAsks* asks);
    double priceFromTicks(std::int64_t ticks, bool takeProfit) const;
    std::int64_t ticksFromPrice(double price) const;
    void rewriteBracketFields();
    void setTicksKeepingField(bool takeProfit, double price);
    void setTrailPlanFields(const broker::TrailPlan& plan);
    void onSharedQty();
    void onSharedTrailPlan();
    void onFormatter();
    QString fingerprint(const std::optional<double>& price) const;
    void finishSubmission(bool accepted);

    TicketPanel panel_;
    TicketOrderKind kind_ = TicketOrderKind::limit;
    broker::OrderSide side_ = broker::OrderSide::buy;
    PriceSource source_ = PriceSource::ask;
    bool unitsOpen_ = true;
    bool exitsOpen_ = true;
    bool takeProfitOn_ = false;
    bool stopLossOn_ = false;
    bool trailOn_ = false;
    broker::TrailPlan trailPlan_;
    broker::TrailPlan sharedTrailPlan_;
    std::int64_t qty_ = 1;
    std::int64_t tpTicks_ = 40;
    std::int64_t slTicks_ = 20;
    QString priceField_;
    QString qtyField_ = QStringLiteral("1");
    QString tpField_;
    QString slField_;
    QString trailStartField_;
    QString trailByField_;
    QString trailStepField_;
    QString trailMultipleField_;
    QString trailLengthField_;
    QString trailStartAtrField_;
    std::optional<QString> formSymbol_;
    std::optional<QString> priceSymbol_;
    bool atTouch_ = false;
    bool followPending_ = false;
    bool reseedPending_ = false;
    bool submitting_ = false;
    std::optional<broker::OrderSide> openingSide_;
    std::unique_ptr<Live> live_;
    // The number format the price fields are written in.
    const i18n::Fmt* fieldsFmt_ = nullptr;

    int changeDepth_ = 0;
    bool disposed_ = false;
    core::ListenerList<>::Handle qtyListener_;
    core::ListenerList<>::Handle trailListener_;
    core::ListenerList<>::Handle reseedListener_;
    core::ListenerList<>::Handle followListener_;
    core::ListenerList<>::Handle asksListener_;
    core::ListenerList<>::Handle fmtListener_;
    QPointer<TicketAsks> asks_;

    core::LifeToken life_;  // last: dies first
};

}  // namespace pm::app::terminal::trading
