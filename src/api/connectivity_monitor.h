#pragma once

#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

#include "core/observable.h"

namespace pm::core {
class Clock;
}

namespace pm::api {

// Kinds of active network connection, as the platform reports them.
enum class ConnectionKind { wifi, ethernet, mobile, vpn, bluetooth, satellite, other, none };

// Listeners told "online" (true) or "offline" (false). Listeners run in the order added, over
// a copy of the list taken first, so one may add or remove listeners while being told.
class ConnectivityMonitor {
  public:
    using Listener = std::function<void(bool online)>;
    using Handle = core::ListenerList<bool>::Handle;

    virtual ~ConnectivityMonitor() = default;

    // Removed when the handle is destroyed or reset.
    [[nodiscard]] Handle addListener(Listener listener) {
        return listeners_.add(std::move(listener));
    }
    void notifyListeners(bool online) const { listeners_.notify(online); }

  private:
    core::ListenerList<bool> listeners_;
};

// The monitor over the platform's connectivity events. A first "offline" that comes within one
// second of start-up is dropped: platforms report it before they have looked.
// A QObject only to own its platform connections; it has no signals, so no moc.
class AppConnectivityMonitor : public QObject, public ConnectivityMonitor {
  public:
    // Starts listening to the platform at once (when `listenToPlatform`; tests feed changes).
    explicit AppConnectivityMonitor(core::Clock& clock, bool listenToPlatform = true);
    AppConnectivityMonitor();

    // One change: the list of active kinds. A list equal to the previous one is ignored.
    void onConnectivityChanged(const QList<ConnectionKind>& kinds);

  private:
    void listenToPlatform();

    core::Clock& clock_;
    std::chrono::milliseconds createdAt_;
    bool firstEvent_ = true;
    std::optional<QList<ConnectionKind>> previous_;
};

}  // namespace pm::api
