#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <optional>

#include "app/push/phone_types.h"
#include "broker/broker_records.h"
#include "platform/push_messaging.h"

namespace pm::app::push {

using platform::PushData;

enum class PushDestination { chart, ranks, chat, strategy };

// Where a tapped notification leads.
struct PushTarget {
    std::optional<QString> symbol;
    PushDestination to = PushDestination::chart;
    friend bool operator==(const PushTarget&, const PushTarget&) = default;
};

// The target of a notification's data ("kind", and "symbol" for the chart kinds), or none: an
// unknown or missing kind, or a chart kind without a symbol.
std::optional<PushTarget> pushTargetOf(const PushData& data);

// How a layout opens push targets: the desktop shell navigates, the phone shell switches tabs.
class PushOpener {
  public:
    virtual ~PushOpener() = default;
    virtual void openFloor() = 0;
    virtual void openStrategy() = 0;
    virtual void openChat() = 0;
    virtual void openRanks() = 0;
    virtual void openChart(const QString& symbol) = 0;
};

// What opening a bot notification needs of the strategy bots.
struct StrategyLink {
    // Whether the trader has bots at all (strategy available, or a strategy of their own).
    std::function<bool()> hasAccess;
    // Selects the bot page's "today" tab before the page is shown.
    std::function<void()> showToday;

    // The signed-in trader's identity and the hook the bot page installs.
    static StrategyLink app();
};

// The bot page's controller installs the selection of its "today" tab here; none until it does.
void setShowStrategyToday(std::function<void()> showToday);

// Opens the target through the opener. A bot notification for a trader without bots opens the
// floor instead; a chart target without symbol opens nothing.
void openPushTarget(const PushTarget& target, PushOpener& opener,
                    const StrategyLink& strategy = StrategyLink::app());

using phone::MoreSection;
using phone::PhoneTab;

// What the phone shell does for a push target; the phone shell's state implements it.
class PhoneShellActions {
  public:
    virtual ~PhoneShellActions() = default;
    // Switches to the tab; nothing when it is shown.
    virtual void showTab(PhoneTab tab) = 0;
    // Switches to the More tab with that page.
    virtual void showMore(MoreSection section) = 0;
    // The trade tab with its chat view.
    virtual void openChat() = 0;
    // Selects the symbol on the floor and switches to the trade tab.
    virtual void openChart(const QString& symbol) = 0;
    // The order ticket on that side as a sheet; completes when the sheet has closed.
    virtual QCoro::Task<void> openTicket(broker::OrderSide side) = 0;
};

class PhonePushOpener final : public PushOpener {
  public:
    explicit PhonePushOpener(PhoneShellActions& shell) : shell_(shell) {}

    void openFloor() override { shell_.showTab(PhoneTab::home); }
    void openStrategy() override { shell_.showMore(MoreSection::bot); }
    void openChat() override { shell_.openChat(); }
    void openRanks() override { shell_.showMore(MoreSection::ranks); }
    void openChart(const QString& symbol) override { shell_.openChart(symbol); }

  private:
    PhoneShellActions& shell_;
};

}  // namespace pm::app::push
