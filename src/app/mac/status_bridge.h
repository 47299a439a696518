#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "app/terminal/floor_services.h"
#include "broker/broker_records.h"
#include "core/clock.h"
#include "core/observable.h"
#include "core/stream.h"
#include "market/market_records.h"
#include "platform/method_channel.h"

namespace pm::app {
struct HostApi;
}
namespace pm::app::i18n {
class Fmt;
class LocaleSettings;
class Translations;
}  // namespace pm::app::i18n

namespace pm::app::mac {

class MacWindows;

// Runs an action at most once per period: the first call at once, later calls inside the period
// collapse into one run at its end. The action reads the state of its own moment, so that run
// carries the newest state.
class Throttle {
  public:
    Throttle(std::chrono::milliseconds period, std::function<void()> action,
             core::TimerFactory& timers);

    void call();

  private:
    void tick();

    std::chrono::milliseconds period_;
    std::function<void()> action_;
    core::TimerFactory& timers_;
    core::Timer timer_;
    bool pending_ = false;
};

// The status menu's wording in the current language: "open", "newWindow", "quit", "equity",
// "positions" and "watchlist".
QVariantMap statusLabels(const i18n::Translations& t);

// The signed-in "update": the day's result as title with its trend, the equity, one row per open
// position and one per watched contract. Without an account state the texts are "—" and there
// are no position rows.
QVariantMap statusUpdate(
    const broker::AccountState* account, const i18n::Fmt& fmt, const QVariantMap& labels,
    const QHash<QString, terminal::WatchQuote>& quotes,
    const std::function<std::optional<double>(const broker::Position&)>& unrealized,
    const std::vector<market::SymbolInfo>& watched);
// The signed-out "update": the flag and the labels only.
QVariantMap signedOutStatus(const QVariantMap& labels);

// The app's side of the status channel: follows the floor services and sends the tray's content
// (at most once a second) and the unread-mention badge (at once) to the host; carries out the
// tray menu's commands. One per process, for its whole life. Main thread only.
class StatusBridge : public QObject {
    Q_OBJECT

  public:
    static inline const QString kChannel = QStringLiteral("plovermint/status");
    static constexpr std::chrono::seconds kPeriod{1};

    struct Options {
        platform::Messenger& messenger;
        core::Observable<terminal::FloorServices::Handle>& floor =
            terminal::FloorServices::current();
        // The process's when none.
        i18n::LocaleSettings* locales = nullptr;
        MacWindows* windows = nullptr;
        core::TimerFactory* timers = nullptr;
    };

    // Makes the process's bridge over the host's messenger; later calls do nothing.
    static void start(const HostApi& host);
    // The process's bridge, none before start.
    static StatusBridge* instance();

    // Answers the host's commands and follows the floor at once.
    explicit StatusBridge(Options options, QObject* parent = nullptr);
    ~StatusBridge() override;

  private:
    void onServices();
    void update();
    void badge();
    void invoke(const QString& method, const QVariantMap& arguments) const;
    platform::MethodReply onCall(const platform::MethodCall& call);
    MacWindows& windows() const;

    platform::MethodChannel channel_;
    core::Observable<terminal::FloorServices::Handle>& floor_;
    i18n::LocaleSettings& locales_;
    MacWindows* windows_;
    Throttle send_;
    terminal::FloorServices::Handle services_;
    core::ListenerList<>::Handle floorListener_;
    core::StreamSubscription localeSubscription_;
    std::vector<core::ListenerList<>::Handle> servicesListeners_;
};

}  // namespace pm::app::mac
