#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "app/terminal/dock/dock_tree.h"

class QSplitter;
class QStackedWidget;
class QToolButton;

namespace pm::app::terminal {

// How the docking area is drawn: dividers, tab bars, the selected tab and the drop preview.
struct DockLook {
    static constexpr int kHandle = 4;
    static constexpr int kBarHeight = 30;
    static constexpr int kIconSize = 14;
    static constexpr int kIconGap = 6;
    static constexpr int kButtonGlyph = 13;
    static constexpr double kPreviewOpacity = 0.35;

    QColor border;      // dividers and the tab bar's bottom line
    QColor accent;      // a divider while dragged, the selected tab's top line, the drop preview
    QColor raised;      // a hovered tab
    QColor panel;       // the selected tab and panel content
    QColor bar;         // the tab bar
    QColor textSoft;    // unselected tabs
    QColor textStrong;  // the selected tab
    QFont title;        // 11 px semi-bold

    static DockLook of(const TerminalTheme& theme);
};

namespace dock_detail {
class DockArea;
class DockHeader;
}  // namespace dock_detail

// Shows a docking layout: rows and columns as nested splitters, each panel or tab group as an
// area with a tab bar over its content. Panel widgets are made once per dock item (by its
// serial) and moved between areas when the tree changes, so a dragged or hidden panel keeps its
// state; a new item (a reset) gets a new widget. Tabs and single panels can be dragged onto an
// area's edge, into a tab group or onto another panel; areas and tabs can be maximised and
// restored. No panel can be closed.
class DockView : public QWidget {
    Q_OBJECT

  public:
    // Makes the widget of an item; called once per item.
    using PanelFactory = std::function<QWidget*(const dock::DockNode& item)>;
    static constexpr const char* kMimeType = "application/x-plovermint-dock-item";

    DockView(dock::DockLayout& layout, PanelFactory factory, QWidget* parent = nullptr);
    ~DockView() override;

    dock::DockLayout& dockLayout() const { return layout_; }
    const DockLook& look() const { return look_; }

    // The panel widget of the item with that id, or null.
    QWidget* panel(const QString& id) const;
    // The area showing the item (its tab group or its own), or null.
    QWidget* areaOf(const QString& id) const;
    // The tab bar over the item's area, or null.
    dock_detail::DockHeader* headerOf(const QString& id) const;
    // The splitters of the current tree, outermost first.
    std::vector<QSplitter*> splitters() const;

    // Rebuilds the widgets from the layout (done on every notification).
    void rebuild();
    // The tabs read their panels' names from the layout again (another language); nothing is
    // rebuilt.
    void retitle();

  private:
    friend class dock_detail::DockArea;
    friend class dock_detail::DockHeader;

    QWidget* build(dock::DockNode& node, QWidget* parent);
    QWidget* buildSplit(dock::DockNode& node, QWidget* parent);
    QWidget* panelFor(const dock::DockNode& item);
    void restyle();
    void releaseRetired();
    // The area (group or lone panel) the panel of that id shows in, or null.
    dock::DockNode* areaNodeOf(const QString& id) const;

    dock::DockLayout& layout_;
    PanelFactory factory_;
    DockLook look_;
    QWidget* shelf_;  // holds panels between rebuilds
    QPointer<QWidget> content_;
    std::map<std::uint64_t, QPointer<QWidget>> panels_;
    std::map<std::uint64_t, QPointer<dock_detail::DockArea>> areas_;
    std::vector<QPointer<QSplitter>> splitters_;
    // While a drag runs its source (a header of the old widgets) must outlive the drop: the
    // widgets a rebuild replaces wait here until the drag is over.
    bool dragging_ = false;
    std::vector<QPointer<QWidget>> retired_;
    core::ListenerList<>::Handle layoutListener_;
};

namespace dock_detail {

// Where a drag over an area would put the dragged panel.
struct DropZone {
    enum class Kind { none, edge, into } kind = Kind::none;
    dock::DockEdge edge = dock::DockEdge::left;
    int index = 0;  // into: the tab index
    QRect preview;  // in the area's coordinates
};

// The zone of a point in an area `size` big whose tab bar is `barHeight` tall: over the bar,
// into the group before the tab under the point (`tabRights`: each tab's end, from the bar's start
// edge); in the content, within a quarter of a side, onto that edge (the nearest wins); else into
// the group after its last tab.
DropZone dropZoneAt(QPoint point, QSize size, int barHeight, const std::vector<int>& tabRights);

// The tab bar of an area: one tab per panel (a single panel shows its one tab as its title), a
// button that maximises or restores the area. Click selects, double-click maximises the tab's
// panel, a drag takes the tab away.
class DockHeader : public QWidget {
    Q_OBJECT

  public:
    DockHeader(DockView& view, const dock::DockNode& area, QWidget* parent);

    int count() const { return static_cast<int>(tabs_.size()); }
    QString title(int index) const;
    QRect tabRect(int index) const;
    // The title as painted: whole where the tab fits its bar, cut with an ellipsis where it
    // runs under the maximise button.
    QString shownTitle(int index) const;
    int selected() const;
    QToolButton* maximiseButton() const { return maximise_; }
    std::vector<int> tabRights() const;
    int tabAt(QPoint point) const;
    // Reads the tabs' titles from the layout again.
    void retitle();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Tab {
        QString id;
        QString title;
        std::optional<char32_t> icon;
    };
    void layoutTabs();
    void startDrag(int index);
    QRect roomForTabs() const;
    QRect titleRect(int index) const;

    dock::DockNode* node() const;

    DockView& view_;
    QString anchor_;  // the area's first panel: nodes may go while this widget waits to go
    std::vector<Tab> tabs_;
    std::vector<QRect> rects_;
    int padding_ = 12;   // each side of a tab's icon and title
    bool icons_ = true;  // whether the tabs show their icons
    QToolButton* maximise_;
    int hovered_ = -1;
    int pressed_ = -1;
    QPoint pressAt_;
};

// One panel or tab group on screen: its header over its content, and a drop target.
class DockArea : public QWidget {
    Q_OBJECT

  public:
    DockArea(DockView& view, const dock::DockNode& area, QWidget* parent);

    DockHeader* header() const { return header_; }
    QStackedWidget* stack() const { return stack_; }
    // The area in the layout now: the group or panel of its first panel; null once gone.
    dock::DockNode* node() const;
    // The zone a drag at `point` is over (none while no drag is over the area).
    const DropZone& dropZone() const { return zone_; }
    // The least size the layout gives the area; its panels may need more, which it then takes.
    void setLeast(QSize least);
    QSize minimumSizeHint() const override;

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    DropZone zoneAt(QPoint point) const;
    void showZone(const DropZone& zone);

    DockView& view_;
    QSize least_;
    QString anchor_;
    DockHeader* header_;
    QStackedWidget* stack_;
    QWidget* preview_;
    DropZone zone_;
};

}  // namespace dock_detail

}  // namespace pm::app::terminal
