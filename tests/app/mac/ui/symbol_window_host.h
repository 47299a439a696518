#pragma once

// The host's end of the windows channel as the app's tests need it: a HostView per opened
// window, registered as its view; "close" destroys it; titles and calls are kept.

#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/mac/mac_windows.h"
#include "app/mac/ui/host_view.h"
#include "app/mac/view_registry.h"
#include "platform/method_channel.h"
#include "support/run_task.h"

namespace pm::test {

class HandFrames final : public app::mac::FrameScheduler {
  public:
    void afterNextFrame(std::function<void()> callback) override {
        pending.push_back(std::move(callback));
    }
    // Draws a frame: runs the callbacks waiting for it, then what they posted.
    void frame() {
        for (auto& callback : std::exchange(pending, {})) {
            callback();
        }
        for (int i = 0; i < 4; ++i) {
            drainEvents();
        }
    }
    std::vector<std::function<void()>> pending;
};

class HostWindows {
  public:
    using Messenger = platform::Messenger;

    HostWindows(Messenger& messenger, app::mac::ViewRegistry& registry)
        : messenger_(messenger), registry_(registry) {
        registry_.registerView(&main);
        messenger_.setHandler(Messenger::Side::Host, app::mac::MacWindows::kChannel, &owner_,
                              [this](const platform::MethodCall& call) { return answer(call); });
    }
    ~HostWindows() {
        messenger_.setHandler(Messenger::Side::Host, app::mac::MacWindows::kChannel, nullptr, {});
    }

    platform::MethodReply answer(const platform::MethodCall& call) {
        const QVariantMap arguments = call.argumentMap();
        methods.append(call.method);
        const std::int64_t viewId = arguments.value("viewId").toLongLong();
        if (call.method == "open") {
            if (!lateIds.empty()) {
                // The engine reports this window's view later (reportView).
                const qint64 id = lateIds.front();
                lateIds.erase(lateIds.begin());
                return platform::MethodReply::success(id);
            }
            auto window = std::make_unique<app::mac::HostView>();
            window->resize(1100, 720);
            const std::int64_t id = registry_.registerView(window.get());
            if (show) {
                window->show();
            }
            windows[id] = std::move(window);
            return platform::MethodReply::success(qint64(id));
        }
        if (call.method == "close") {
            registry_.unregisterView(viewId);
            windows.erase(viewId);
        } else if (call.method == "setTitle") {
            titles[viewId] = arguments.value("title").toString();
        }
        return platform::MethodReply::success();
    }

    // The view of a window opened with a late id: the next id of the registry.
    std::int64_t reportView() {
        auto window = std::make_unique<app::mac::HostView>();
        const std::int64_t id = registry_.registerView(window.get());
        windows[id] = std::move(window);
        return id;
    }

    // The user closes a window: it goes and the app is told.
    void userClose(std::int64_t viewId) {
        registry_.unregisterView(viewId);
        windows.erase(viewId);
        const platform::MethodChannel channel(messenger_, app::mac::MacWindows::kChannel,
                                              Messenger::Side::Host);
        channel.send("closed", QVariantMap{{"viewId", qint64(viewId)}});
        drainEvents();
    }

    app::mac::HostView* window(std::int64_t viewId) const {
        const auto found = windows.find(viewId);
        return found != windows.end() ? found->second.get() : nullptr;
    }

    app::mac::HostView main;
    std::map<std::int64_t, std::unique_ptr<app::mac::HostView>> windows;
    std::map<std::int64_t, QString> titles;
    QStringList methods;
    bool show = true;
    // Replies to the next "open" calls whose views come later.
    std::vector<qint64> lateIds;

  private:
    Messenger& messenger_;
    app::mac::ViewRegistry& registry_;
    QObject owner_;
};

}  // namespace pm::test
