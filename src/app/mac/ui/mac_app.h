#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/mac/mac_windows.h"
#include "core/observable.h"

namespace pm::app::i18n {
class LocaleSettings;
class TranslationProvider;
}  // namespace pm::app::i18n

namespace pm::app::mac {

class HostView;
class ViewRegistry;

// The root of the app's windows: the main window app in the main window's view (0), and a
// symbol window app in the view of each symbol window whose slot has one, in slot order. A
// window enters when its slot gets its view and leaves (its app disposed) when the slot is
// dropped. One translation provider covers them all: a language change reaches every window.
class MacApp : public QObject {
    Q_OBJECT

  public:
    struct Services {
        ViewRegistry& registry;
        // None: the process-wide manager.
        MacWindows* windows = nullptr;
        // None: the process-wide language.
        i18n::LocaleSettings* locales = nullptr;
        // The main window's app; none: MainWindowApp over the process's services.
        std::function<QWidget*(QWidget* parent)> makeMainApp;
        // A symbol window's app; none: SymbolWindowApp over the process's services.
        std::function<QWidget*(const SlotPtr& slot, QWidget* parent)> makeSymbolApp;
    };

    explicit MacApp(Services services, QObject* parent = nullptr);
    ~MacApp() override;

    // Called with each window the app fills, right after its app is placed: the main window
    // (view 0) once, then every symbol window as it enters. Where the menu bar joins each
    // window (HostView::setMenuBar). Set before show().
    std::function<void(HostView& window, std::int64_t viewId)> onWindowShown;

    // Fills the main window's view and follows the slots from now on; once.
    void show();

    // The views filled, in order: 0 first, then the symbol windows in slot order.
    std::vector<std::int64_t> placedViews() const;
    // The app placed in a view, or null.
    QWidget* appOf(std::int64_t viewId) const;
    i18n::TranslationProvider& translations() const { return *translations_; }

  private:
    struct Placed {
        QPointer<HostView> window;
        QPointer<QWidget> app;
    };

    MacWindows& windows() const;
    void sync();
    void place(std::int64_t viewId, HostView& window, QWidget* app);
    void unplace(Placed& placed);
    void retranslate();
    void followDirection(HostView& window) const;

    Services services_;
    std::unique_ptr<i18n::TranslationProvider> translations_;
    bool shown_ = false;
    Placed main_;
    std::map<std::int64_t, Placed> symbolWindows_;
    std::vector<std::int64_t> order_;
    core::ListenerList<>::Handle slotsListener_;
    core::ListenerList<>::Handle translationsListener_;
};

}  // namespace pm::app::mac
