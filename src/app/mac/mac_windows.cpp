#include "app/mac/mac_windows.h"

#include "app/terminal/floor_services.h"

namespace pm::app::mac {

MacWindows& MacWindows::instance() {
    static MacWindows windows;
    return windows;
}

terminal::DeskWindow* MacWindows::keyDeskWindow() const {
    const auto& services = terminal::FloorServices::current().value();
    return services ? services->window : nullptr;
}

}  // namespace pm::app::mac
