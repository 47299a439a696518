#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/mac/menu_state.h"
#include "app/terminal/floor_services.h"
#include "core/observable.h"
#include "core/stream.h"
#include "market/timeframe.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace pm::app::i18n {
class LocaleSettings;
}

namespace pm::app::mac {

class MacWindows;

// The application's menus: PloverMint, Trade, View, Window and Help. Each action is made once
// and shared by the menu bar of every window; its trading and view commands act on the key
// window's desk as it is when the item is chosen. Enabled states follow the menu state, which is
// read again whenever the floor, the key window, the account, the closing marks or the key desk
// change, and applied only when it differs. Labels follow the language. Main thread only.
class MacMenus : public QObject {
    Q_OBJECT

  public:
    // Object names of the actions, for tests and accessibility tools.
    static inline const QString kAbout = QStringLiteral("mac-menu-about");
    static inline const QString kSettings = QStringLiteral("mac-menu-settings");
    static inline const QString kQuit = QStringLiteral("mac-menu-quit");
    static inline const QString kBuy = QStringLiteral("mac-menu-buy");
    static inline const QString kSell = QStringLiteral("mac-menu-sell");
    static inline const QString kClosePosition = QStringLiteral("mac-menu-close-position");
    static inline const QString kCancelOrders = QStringLiteral("mac-menu-cancel-orders");
    static inline const QString kSymbolSearch = QStringLiteral("mac-menu-symbol-search");
    // Followed by the interval's code ("mac-menu-interval-15", "mac-menu-interval-1D").
    static inline const QString kIntervalPrefix = QStringLiteral("mac-menu-interval-");
    static inline const QString kResetLayout = QStringLiteral("mac-menu-reset-layout");
    static inline const QString kNewSymbolWindow = QStringLiteral("mac-menu-new-symbol-window");
    static inline const QString kHelp = QStringLiteral("mac-menu-help");
    static inline const QString kTitle = QStringLiteral("PloverMint");

    struct Services {
        // The process's when none.
        MacWindows* windows = nullptr;
        core::Observable<terminal::FloorServices::Handle>* floor = nullptr;
        i18n::LocaleSettings* locales = nullptr;
        // The main window's navigation; none: Settings only brings the main window up.
        std::function<void(const QString& address)> navigate;
        // The about page in the browser; the web site's when none.
        std::function<void()> openAbout;
        // Ends the program; the application's quit when none.
        std::function<void()> quit;
    };

    // The intervals of the View menu, Ctrl+1 to Ctrl+6 in this order.
    static const std::vector<market::Timeframe>& intervals();

    explicit MacMenus(Services services, QObject* parent = nullptr);
    ~MacMenus() override;

    // Gives the window a menu bar over the shared actions: the host view's or main window's
    // menu bar, else the top of the window's layout. The bar goes with the window; a second
    // call for the same window replaces its bar.
    QMenuBar* install(QWidget* window, std::int64_t viewId);
    // The bar installed for the view, none when it went.
    QMenuBar* barOf(std::int64_t viewId) const;

    QAction* action(const QString& name) const;
    const std::optional<MenuState>& state() const { return state_; }

  private:
    struct Bar {
        QPointer<QMenuBar> bar;
        std::int64_t viewId = 0;
    };

    QAction* make(const QString& name, std::function<void()> run);
    void makeActions();
    void follow();
    void watch(terminal::FloorServices::Handle services, terminal::DeskWindow* desk);
    void check();
    void retranslate();
    void retitle(QMenuBar& bar) const;

    void showSettings();
    void ticket(bool buy);
    void closePosition();
    void cancelOrders();
    void symbolSearch();
    void interval(const market::Timeframe& interval);
    void resetLayout();
    void newSymbolWindow();

    MacWindows& windows() const;

    Services services_;
    core::Observable<terminal::FloorServices::Handle>& floor_;
    i18n::LocaleSettings& locales_;
    terminal::FloorServices::Handle watched_;
    QPointer<terminal::DeskWindow> desk_;
    std::optional<MenuState> state_;
    std::vector<QAction*> intervalActions_;
    std::vector<Bar> bars_;
    core::ListenerList<>::Handle floorListener_;
    core::ListenerList<>::Handle windowsListener_;
    std::vector<core::ListenerList<>::Handle> feedListeners_;
    core::ListenerList<>::Handle deskListener_;
    core::StreamSubscription localeSubscription_;
};

}  // namespace pm::app::mac
