#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "app/host_api.h"
#include "app/mac/view_registry.h"
#include "host/launcher_badge.h"
#include "host/status_item_controller.h"
#include "host/windows_channel.h"
#include "platform/method_channel.h"

namespace pm::host {

class MainPaneoWindow;

// The host: one per process. It wires the main window once: the platform services and both
// channel servers, before the app's entry point runs, so that the app's first calls find the
// handlers.
class PaneoHost : public QObject {
    Q_OBJECT
  public:
    static PaneoHost& shared();

    struct Wiring {
        bool withTray = true;
        bool canOpen = true;  // whether symbol windows can be added
    };

    // Registers the main window as view 0 and installs the channels; a second call does nothing.
    void attachMainWindow(MainPaneoWindow& window, Wiring wiring);
    // Once attached, and before the app sent anything: the signed-out tray menu.
    void showInitialStatus();

    // Brings up the main window (a second launch, a sign-in back from the browser, the tray's
    // open command), with the desktop's activation token of that action when there is one.
    void showMain(const QString& activationToken = {});

    // What the app's entry point is given.
    app::HostApi api() { return {.messenger = messenger_, .registry = registry_}; }
    platform::Messenger& messenger() { return messenger_; }
    app::mac::ViewRegistry& registry() { return registry_; }
    WindowsChannel* windows() const { return windows_.get(); }
    StatusItemController* status() const { return status_.get(); }

  private:
    PaneoHost() = default;

    platform::Messenger messenger_;
    app::mac::ViewRegistry registry_;
    LauncherBadge badge_;
    std::unique_ptr<WindowsChannel> windows_;
    std::unique_ptr<StatusItemController> status_;
};

}  // namespace pm::host
