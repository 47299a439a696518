#pragma once

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/terminal/dock/dock_tree.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/ui/chart_area.h"
#include "core/observable.h"
#include "core/stream.h"

namespace pm::app::auth {
class Identity;
}

namespace pm::app::terminal {

class DockView;
class SearchKeyFilter;
class SymbolDesk;

using ui::QuickQtyPanel;

// Selects a symbol (the floor host: on the main desk, then the floor page with it).
using SymbolAction = std::function<void(const QString& symbol)>;

// Whether the focused widget is a text field or lies inside one: line and text edits, spin
// boxes and editable combo boxes.
bool isTextField(const QWidget* widget);

// The chart moves the keys make: the desk's chart controller unless a test records them.
struct ChartMoves {
    std::function<void(double dx)> panBy;
    std::function<void(double anchorX, double plotRight, double factor)> zoomAt;
};

// Views the workspace takes from its maker instead of its own: a panel by id (the shell gives
// the chat panel; null: the workspace's own, an empty placeholder for the chat and bot panels
// when none is given), the top and status bars
// (none: TopBar and FloorStatusBar), the symbol search (none: showSymbolSearch in watchlist
// mode) and the study settings (none: showIndicatorSettings).
struct WorkspaceParts {
    std::function<QWidget*(const QString& id)> panel;
    std::function<QWidget*()> topBar;
    std::function<QWidget*()> statusBar;
    // Opens the symbol search over the window in watchlist mode (adding and removing symbols).
    std::function<void(QWidget* context)> openSearch;
    std::function<void(QWidget* context, const QString& indicatorId)> openIndicatorSettings;
};

// The trading screen of the main window: the top bar, the docking area with its eight panels
// and the status bar. It lays the panels out in the default arrangement, restores it on
// request, follows the trader's strategy access with the bot panel, brings the ticket forward
// when the window's ticket is asked for, and turns keys into chart scrolling, chart zoom and
// the symbol search. Every hook does nothing while the workspace is not shown.
class Workspace : public QWidget {
    Q_OBJECT

  public:
    static constexpr double kPlotWidthBeforeLayout = 1200;
    static constexpr double kPanStep = 60;
    static constexpr double kZoomIn = 1.2;
    static constexpr double kZoomOut = 1 / 1.2;

    struct Inputs {
        SymbolDesk& desk;  // the chart side
        AccountFeed& feed;
        SymbolDesk& coordinator;  // the trading side
        SymbolAction onSymbol;
        DeskWindow* window = nullptr;
        // Whose strategy access shows the bot panel; none: no bot panel.
        auth::Identity* identity = nullptr;
        chat::ChatController* chat = nullptr;
        WorkspaceParts parts;
        // None: the desk's chart controller.
        ChartMoves chartMoves;
        // The row menus' open-in-new-window item; none: the item does nothing.
        OpenSymbolWindow openSymbolWindow;
    };

    explicit Workspace(Inputs inputs, QWidget* parent = nullptr);
    ~Workspace() override;

    dock::DockLayout& dock();
    DockView* dockView() const { return view_; }
    DeskWindow* deskWindow() const { return window_; }
    // Attaches to another desk window (the old one is detached first).
    void setWindow(DeskWindow* window);

    double plotWidth() const { return chartState_.plotWidth; }
    std::optional<QRectF> quickAnchor() const { return chartState_.quickAnchor; }
    const core::Observable<bool>& chartHover() const { return chartState_.hover; }
    ChartArea* chartArea() const { return chartArea_; }
    QuickQtyPanel* quickStrip() const;
    bool botFlag() const;

    // The hooks a desk window calls, public for the menus' tests; each says whether it acted
    // (a workspace that is not shown does nothing).
    bool searchSymbol();
    bool resetLayout();
    void showTicket();
    void syncBot();

    // Opens the quick-quantity strip under the legend's quantity chip (as its tap does).
    void openQuickStrip(const QRectF& anchor);
    void closeQuickStrip();

    // Handles a key as the workspace does: true when it acted.
    bool onKey(const QKeyEvent& event);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    bool shown() const;
    void attach(DeskWindow* window);
    // Puts this workspace's search on its desk window's hook.
    void takeSearch();
    void detach();
    void onIntent(const chart::ChartIntent& intent);
    void retitle();
    void zoom(double factor);
    dock::DockNode::Ptr freshDock();
    QWidget* makePanel(const dock::DockNode& item);
    QWidget* makeChartColumn();
    QWidget* makeWatchlist();
    QWidget* makeTopBar();
    QWidget* placeholder(const QString& id);

    Inputs inputs_;
    DeskWindow* window_ = nullptr;
    QPointer<DeskWindow> windowGuard_;
    std::unique_ptr<dock::DockLayout> dock_;
    DockView* view_ = nullptr;
    ChartAreaState chartState_{kPlotWidthBeforeLayout};
    QPointer<ChartArea> chartArea_;
    core::StreamSubscription intentSub_;
    core::ListenerList<>::Handle asksListener_;
    core::ListenerList<>::Handle identityListener_;
    core::ListenerList<>::Handle watchlistListener_;
    SearchKeyFilter* searchKey_ = nullptr;
    bool focusedOnce_ = false;
};

// The desktop trading page of the main window: the workspace over the floor host's desk, feed,
// select-symbol operation and main desk window.
class FloorPage : public QWidget {
    Q_OBJECT

  public:
    struct Inputs {
        // The floor host's services: its feed, chat and main desk window (whose desk the page
        // trades on).
        FloorServices services;
        SymbolAction onSymbol;
        // Whose strategy access shows the bot panel (the shell's); none: no bot panel.
        auth::Identity* identity = nullptr;
        // Views from elsewhere (see WorkspaceParts).
        WorkspaceParts parts;
    };

    explicit FloorPage(Inputs inputs, QWidget* parent = nullptr);
    ~FloorPage() override;

    const FloorServices& services() const { return services_; }
    Workspace* workspace() const { return workspace_; }

  private:
    FloorServices services_;
    Workspace* workspace_ = nullptr;
};

}  // namespace pm::app::terminal
