#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "app/phone/card_rows.h"
#include "broker/broker_records.h"
#include "core/observable.h"

class QScrollArea;
class QVBoxLayout;
class QLabel;

namespace pm::app::strategy {
class BotMarks;
}
namespace pm::app::terminal {
class AccountFeed;
class SymbolDesk;
}  // namespace pm::app::terminal

namespace pm::app::phone {

class PortfolioButton;

// The fixed orange of exit warnings (ARGB).
inline constexpr std::uint32_t kExitWarningColour = 0xFFFFA000;

// What the Orders view lists and offers, read from one account state and the bot's marks.
struct OrdersView {
    std::vector<broker::WorkingOrder> listed;       // phoneOrders
    std::vector<broker::WorkingOrder> cancellable;  // neither legs nor managed, in list order
    QSet<QString> managed;                          // ids the bot placed or whose symbol it locks
    QSet<QString> excess;                           // ids of surplus exits
    std::vector<QString> warnings;                  // per position: the stop's, then the target's
    // An unmanaged bracket leg is listed: "Cancel all" leaves legs behind.
    bool legsStay = false;

    int managedCount() const { return static_cast<int>(managed.size()); }
};
OrdersView ordersView(const broker::AccountState& state, const strategy::BotMarks& marks);

// The cancel-all confirmation: the title and its lines joined by line breaks.
struct CancelAllTexts {
    QString title;
    QString content;
};
CancelAllTexts cancelAllTexts(const OrdersView& view);

// For a bracket leg, the first position of its symbol with a quantity; none otherwise.
std::optional<broker::Position> legPositionOf(const broker::AccountState& state,
                                              const broker::WorkingOrder& order);

// The Orders view of the Portfolio tab: a header with the working count and "Cancel all"
// (only with cancellable orders), the surplus-exit warnings and one card per listed order
// ("order:<id>"), rebuilt on every account frame. Cards are kept by id and replaced only when
// what they show changed.
class OrderCards : public CardList {
    Q_OBJECT

  public:
    OrderCards(terminal::SymbolDesk& desk, terminal::AccountFeed& feed, QWidget* parent = nullptr);
    ~OrderCards() override;

    const OrdersView& shown() const { return view_; }
    int warningCount() const;
    // The confirmation, then the cancel of the cancellable orders on yes.
    void confirmCancelAll();

  protected:
    void retranslate() override { rebuild(); }

  private:
    void rebuild();
    QWidget* makeCard(const broker::WorkingOrder& order, const broker::AccountState& state);
    QWidget* makeHeader();

    terminal::SymbolDesk& desk_;
    terminal::AccountFeed& feed_;
    OrdersView view_;
    core::ListenerList<>::Handle accountListener_;
};

}  // namespace pm::app::phone
