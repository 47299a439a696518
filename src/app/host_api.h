#pragma once

namespace pm::platform {
class Messenger;
}

namespace pm::app {
namespace mac {
class ViewRegistry;
}

// What the host program gives the app's entry point: the messenger of the window and status
// channels, and the views of its windows (the main window's is registered first, as 0).
struct HostApi {
    platform::Messenger& messenger;
    mac::ViewRegistry& registry;
};

}  // namespace pm::app
