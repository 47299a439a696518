#pragma once

// The window manager over a host of the test's own: the host's end of the windows channel makes a
// view for each window it opens and records every call; the floor is what the test says it is.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/host_api.h"
#include "app/mac/mac_windows.h"
#include "app/mac/view_registry.h"
#include "platform/method_channel.h"
#include "platform/preferences_store.h"
#include "support/run_task.h"

namespace pm::test {

class TestFloor final : public app::mac::FloorPresence {
  public:
    bool present() const override { return present_; }
    app::terminal::DeskWindow* mainDeskWindow() const override { return desk_; }
    std::optional<QString> activeSymbol() const override { return std::nullopt; }
    // Both values are set before the listeners run, so a listener that asks back sees the new pair
    // and not a mix.
    void set(bool present, app::terminal::DeskWindow* desk) {
        present_ = present;
        desk_ = desk;
        notifyListeners();
    }

  private:
    bool present_ = false;
    app::terminal::DeskWindow* desk_ = nullptr;
};

class WindowsHost {
  public:
    using Messenger = platform::Messenger;

    explicit WindowsHost(Messenger& messenger, app::mac::ViewRegistry& registry)
        : messenger_(messenger), registry_(registry) {
        // Registered before any window can be opened, so the main view takes id 0 and opened
        // windows count from 1.
        registry_.registerView(&mainView_);
        messenger_.setHandler(Messenger::Side::Host, app::mac::MacWindows::kChannel, &owner_,
                              [this](const platform::MethodCall& call) {
                                  // Recorded before it is answered, so calls the host does nothing
                                  // with, "close" among them, show up too. A "close" does not
                                  // unregister the view here; it lives as long as the host.
                                  calls.push_back(call);
                                  if (call.method == QLatin1String("open")) {
                                      views_.push_back(std::make_unique<QObject>());
                                      return platform::MethodReply::success(
                                          qint64(registry_.registerView(views_.back().get())));
                                  }
                                  return platform::MethodReply::success();
                              });
    }
    ~WindowsHost() {
        // The handler captures this, so it is taken off the channel before the host goes; the
        // messenger outlives it.
        messenger_.setHandler(Messenger::Side::Host, app::mac::MacWindows::kChannel, nullptr, {});
    }

    // A call from the host to the app, as "keyChanged" is.
    void send(const QString& method, const QVariantMap& arguments) {
        const platform::MethodChannel channel(messenger_, app::mac::MacWindows::kChannel,
                                              Messenger::Side::Host);
        runTask(channel.invoke(method, arguments));
    }
    void keyChanged(qint64 viewId) { send(QStringLiteral("keyChanged"), {{"viewId", viewId}}); }

    QStringList methods() const {
        QStringList list;
        for (const platform::MethodCall& call : calls) {
            list.append(call.method);
        }
        return list;
    }

    std::vector<platform::MethodCall> calls;

  private:
    Messenger& messenger_;
    app::mac::ViewRegistry& registry_;
    QObject owner_;
    QObject mainView_;
    std::vector<std::unique_ptr<QObject>> views_;
};

// The window manager, started over the test's host.
struct WindowsWorld {
    WindowsWorld() {
        // start() is run to its end and the events it posted are handled; the calls made so far
        // are then dropped, so a test sees just its own.
        runTask(windows.start(api));
        drainEvents();
        host.calls.clear();
    }

    // Members are built from the top down and destroyed from the bottom up: the manager goes
    // first, then the host, while the messenger and registry they use still exist.
    platform::Messenger messenger;
    app::mac::ViewRegistry registry;
    WindowsHost host{messenger, registry};
    platform::InMemoryPreferencesStore store;
    TestFloor floor;
    app::HostApi api{.messenger = messenger, .registry = registry};
    app::mac::MacWindows windows{{.preferences = store, .floor = floor}};
};

}  // namespace pm::test
