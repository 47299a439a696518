#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "app/phone/card_rows.h"
#include "broker/broker_records.h"
#include "broker/exit_legs.h"
#include "core/observable.h"

class QScrollArea;
class QVBoxLayout;

namespace pm::app::terminal {
class AccountFeed;
class SymbolDesk;
}  // namespace pm::app::terminal

namespace pm::app::phone {

struct PriceGrid;

// The colour a Trail button takes.
enum class TrailTone { plain, armed, trailing, paused };

// What one position card shows and offers, from its position, exits and marks.
struct PositionCardView {
    bool isLong = true;
    QString side;               // "Long 3"
    std::optional<double> pnl;  // unrealised, none when unknown
    std::optional<double> pnlPercent;
    QString average;
    QString last;        // "—" without a mark
    QString takeProfit;  // the target leg's price, else the position's value, else "—"
    QString stopLoss;
    bool hasStop = false;
    bool locked = false;  // the bot locks the symbol
    bool botHolds = false;
    bool closing = false;
    bool trailEnabled = false;  // a stop or a status
    bool trailOn = false;       // a status
    TrailTone trailTone = TrailTone::plain;
    QString trailLine;
};

struct PositionCardInput {
    broker::Position position;
    broker::PositionExits exits;
    std::optional<double> mark;
    std::optional<double> pnl;
    std::optional<double> pnlPercent;
    std::optional<broker::TrailStatus> trail;
    bool locked = false;
    bool botHolds = false;
    bool closing = false;
};
PositionCardView positionCardView(const PositionCardInput& input, const PriceGrid& grid);

// The Positions view of the Portfolio tab: one card per open position ("position:<symbol>"),
// kept by symbol and refreshed in place on every account frame, market tick, closing mark or
// trail change.
class PositionCards : public CardList {
    Q_OBJECT

  public:
    PositionCards(terminal::SymbolDesk& desk, terminal::AccountFeed& feed,
                  QWidget* parent = nullptr);
    ~PositionCards() override;

    // The plan editor for the symbol's trail (the running plan, else the trader's).
    void editTrail(const QString& symbol);

  protected:
    void retranslate() override { rebuild(); }

  private:
    void rebuild();
    QWidget* makeCard(const broker::Position& position, const PositionCardView& view);
    PositionCardInput inputFor(const broker::Position& position,
                               const broker::AccountState& state) const;

    terminal::SymbolDesk& desk_;
    terminal::AccountFeed& feed_;
    std::vector<core::ListenerList<>::Handle> listeners_;
};

// The signature of a card's view: equal signatures show the same card.
QString positionCardSignature(const PositionCardView& view);

}  // namespace pm::app::phone
