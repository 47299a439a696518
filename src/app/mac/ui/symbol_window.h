#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/mac/mac_windows.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/ui/chart_area.h"
#include "chart/chart_intent.h"
#include "core/observable.h"
#include "core/stream.h"

namespace pm::platform {
class AnimationSetting;
class UrlLauncher;
}  // namespace pm::platform
namespace pm::app::i18n {
class LocaleSettings;
}
namespace pm::app::shell {
class Appearance;
class AppLookBuilder;
class AppLookFrame;
class UpdateGate;
}  // namespace pm::app::shell
namespace pm::app::terminal {
class AccountFeed;
class DeskChartStore;
class SearchKeyFilter;
class SymbolDesk;
class WindowContext;
namespace ui {
class ChartThemeBinder;
}
}  // namespace pm::app::terminal

namespace pm::app::mac {

// One contract in a window of its own: chart with its toolbar and range bar, that contract's
// positions and working orders, the ticket and the book, on its own symbol desk over the main
// floor's account feed. The interval, chart style and symbol are kept in the window's record.
// Without floor services it draws nothing: built so, it closes itself after its first frame;
// when they go, its desk is closed at once.
class SymbolWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr double kPlotWidthBeforeLayout = 800;
    static constexpr int kHeaderHeight = 40;
    static constexpr int kStripHeight = 168;
    static constexpr int kSideWidth = 300;
    static constexpr int kBookHeight = 260;

    using MakeDesk = std::function<std::unique_ptr<terminal::SymbolDesk>(
        terminal::AccountFeed& feed, const QString& symbol, terminal::DeskChartStore* store)>;

    struct Services {
        // None: the process-wide manager.
        MacWindows* windows = nullptr;
        // None: the published floor services.
        core::Observable<terminal::FloorServices::Handle>* floor = nullptr;
        // None: the event loop's.
        FrameScheduler* frames = nullptr;
        // None: a desk on the process's sign-in, clock and random source.
        MakeDesk makeDesk;
    };

    SymbolWindow(SlotPtr slot, Services services, QWidget* parent = nullptr);
    ~SymbolWindow() override;

    const SlotPtr& slot() const { return slot_; }
    terminal::SymbolDesk* desk() const { return desk_.get(); }
    terminal::DeskWindow* deskWindow() const { return deskWindow_.get(); }
    terminal::ChartArea* chartArea() const { return chartArea_; }
    double plotWidth() const { return chartState_.plotWidth; }
    const core::Observable<bool>& hover() const { return chartState_.hover; }
    // The positions and orders tables of the active symbol (none without one).
    QWidget* strip() const { return strip_; }

    // Opens the symbol search over this window; the chosen symbol becomes the desk's. False
    // when the window has no desk to search for.
    bool searchSymbol();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    const terminal::FloorServices* floorServices() const;
    MacWindows& windows() const;
    void makeDesk(const terminal::FloorServices& services);
    void build(terminal::AccountFeed& feed);
    QWidget* makeHeader(terminal::AccountFeed& feed);
    QWidget* makeChartColumn();
    QWidget* makeSide();
    void rebuildStrip();
    void restyle();
    void afterFirstFrame(terminal::DeskWindow* made);
    void onServices();
    void onSymbol();
    void onIntent(const chart::ChartIntent& intent);
    void closeDesk();

    SlotPtr slot_;
    Services services_;
    FrameScheduler& frames_;
    std::unique_ptr<terminal::DeskChartStore> store_;
    std::unique_ptr<terminal::SymbolDesk> desk_;
    std::unique_ptr<terminal::DeskWindow> deskWindow_;
    std::unique_ptr<terminal::ui::ChartThemeBinder> binder_;
    terminal::ChartAreaState chartState_{kPlotWidthBeforeLayout};
    core::StreamSubscription intents_;
    core::ListenerList<>::Handle symbolListener_;
    core::ListenerList<>::Handle servicesListener_;
    terminal::SearchKeyFilter* searchKey_ = nullptr;
    QPointer<terminal::WindowContext> context_;
    QPointer<QWidget> content_;
    QPointer<QWidget> header_;
    QPointer<QWidget> side_;
    QPointer<QWidget> stripHolder_;
    QPointer<QWidget> strip_;
    QPointer<terminal::ChartArea> chartArea_;
    std::optional<QString> stripSymbol_;
};

// The app of one symbol window: the look's frame (formatter, text scale, update gate) around
// the slot's symbol window, in the window's own context (theme and overlay host) and styled
// from the same themes as the main window. No router.
class SymbolWindowApp : public QWidget {
    Q_OBJECT

  public:
    struct Services {
        shell::Appearance* appearance = nullptr;
        i18n::LocaleSettings* locales = nullptr;
        shell::UpdateGate* gate = nullptr;
        platform::UrlLauncher* launcher = nullptr;
        SymbolWindow::Services window;
        // What lets theme changes fade in; none: the desktop's animation setting.
        const platform::AnimationSetting* animations = nullptr;

        // The process-wide appearance, language, update gate and launcher.
        static Services fromProcess();
    };

    SymbolWindowApp(SlotPtr slot, Services services, QWidget* parent = nullptr);
    ~SymbolWindowApp() override;

    SymbolWindow* symbolWindow() const { return window_; }
    shell::AppLookFrame* frame() const { return frame_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void bindWindow();
    void applyWindowStyle();

    Services services_;
    std::unique_ptr<shell::AppLookBuilder> looks_;
    shell::AppLookFrame* frame_ = nullptr;
    SymbolWindow* window_ = nullptr;
    core::ListenerList<>::Handle lookListener_;
    QMetaObject::Connection themeConnection_;
};

}  // namespace pm::app::mac
