#include "app/mac/ui/mac_app.h"

#include <QCoreApplication>
#include <QEvent>

#include <set>
#include <utility>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/mac/ui/host_view.h"
#include "app/mac/ui/symbol_window.h"
#include "app/mac/view_registry.h"
#include "app/settings/appearance.h"
#include "app/shell/ui/main_window_app.h"
#include "app/terminal/ui/window_context.h"
#include "platform/animation_setting.h"

namespace pm::app::mac {

MacApp::MacApp(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    if (services_.locales == nullptr) {
        services_.locales = &i18n::LocaleSettings::instance();
    }
    if (!services_.makeMainApp) {
        services_.makeMainApp = [](QWidget* parent) -> QWidget* {
            return new shell::MainWindowApp(shell::MainWindowApp::Services::fromProcess(), parent);
        };
    }
    if (!services_.makeSymbolApp) {
        services_.makeSymbolApp = [](const SlotPtr& slot, QWidget* parent) -> QWidget* {
            return new SymbolWindowApp(slot, SymbolWindowApp::Services::fromProcess(), parent);
        };
    }
    translations_ = std::make_unique<i18n::TranslationProvider>(*services_.locales);
    translationsListener_ = translations_->addListener([this] { retranslate(); });
}

MacApp::~MacApp() {
    slotsListener_.reset();
    translationsListener_.reset();
    for (auto& [viewId, placed] : symbolWindows_) {
        unplace(placed);
    }
}

MacWindows& MacApp::windows() const {
    return services_.windows != nullptr ? *services_.windows : MacWindows::instance();
}

void MacApp::show() {
    if (shown_) {
        return;
    }
    shown_ = true;
    if (auto* window =
            qobject_cast<HostView*>(services_.registry.view(ViewRegistry::kMainViewId))) {
        if (terminal::WindowContext::find(window) == nullptr) {
            terminal::WindowContext::install(window,
                                             {.appearance = &shell::Appearance::instance(),
                                              .styleWindow = false,
                                              .themeFade = &platform::AnimationSetting::desktop()});
        }
        main_.window = window;
        followDirection(*window);
        main_.app = services_.makeMainApp(window);
        window->setContent(main_.app);
        if (onWindowShown) {
            onWindowShown(*window, ViewRegistry::kMainViewId);
        }
    }
    slotsListener_ = windows().windowSlots().addListener([this] { sync(); });
    sync();
}

void MacApp::sync() {
    std::vector<std::int64_t> order;
    std::set<std::int64_t> kept;
    for (const SlotPtr& slot : windows().windowSlots().value()) {
        auto* window = qobject_cast<HostView*>(slot->view.data());
        if (window == nullptr) {
            continue;  // placed once the host reports its view
        }
        order.push_back(slot->viewId);
        kept.insert(slot->viewId);
        if (!symbolWindows_.contains(slot->viewId)) {
            place(slot->viewId, *window, services_.makeSymbolApp(slot, window));
        }
    }
    for (auto it = symbolWindows_.begin(); it != symbolWindows_.end();) {
        if (kept.contains(it->first)) {
            ++it;
        } else {
            unplace(it->second);
            it = symbolWindows_.erase(it);
        }
    }
    order_ = std::move(order);
}

void MacApp::place(std::int64_t viewId, HostView& window, QWidget* app) {
    symbolWindows_[viewId] = Placed{.window = &window, .app = app};
    followDirection(window);
    window.setContent(app);
    if (onWindowShown) {
        onWindowShown(window, viewId);
    }
}

void MacApp::unplace(Placed& placed) {
    if (placed.window && placed.window->content() == placed.app) {
        placed.window->setContent(nullptr);
    } else {
        delete placed.app.data();
    }
}

std::vector<std::int64_t> MacApp::placedViews() const {
    std::vector<std::int64_t> views;
    if (main_.app) {
        views.push_back(ViewRegistry::kMainViewId);
    }
    views.insert(views.end(), order_.begin(), order_.end());
    return views;
}

QWidget* MacApp::appOf(std::int64_t viewId) const {
    if (viewId == ViewRegistry::kMainViewId) {
        return main_.app;
    }
    const auto found = symbolWindows_.find(viewId);
    return found != symbolWindows_.end() ? found->second.app.data() : nullptr;
}

// A right-to-left language mirrors the whole window and what it opens; the views that stay left to
// right (charts, ladders, tapes) set that themselves.
void MacApp::followDirection(HostView& window) const {
    terminal::WindowContext::followDirection(
        window, i18n::Fmt::forLocale(services_.locales->currentLocale()).rtl());
}

void MacApp::retranslate() {
    // Every window's views read the texts again (a widget passes the event to its children).
    std::vector<QPointer<HostView>> windows;
    windows.push_back(main_.window);
    for (const auto& [viewId, placed] : symbolWindows_) {
        windows.emplace_back(placed.window);
    }
    for (const QPointer<HostView>& window : windows) {
        if (window) {
            followDirection(*window);
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(window.data(), &change);
        }
    }
}

}  // namespace pm::app::mac
