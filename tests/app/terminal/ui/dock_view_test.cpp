/*
 * Builds dock layouts as node trees, shows them in a DockView and checks what clicks, drops,
 * resizes and theme changes do to the tree and to the widgets. make() sets up layout, window and
 * view in that order, since the view works on the layout and lives in the window. Tests then act
 * on headers and areas looked up by panel id, let pending events run, and compare the tree with
 * what is on screen. The counts in made show whether a panel's widget was created once and then
 * reused. The drop zone test needs no widgets and works on plain numbers.
 */
#include "app/terminal/ui/dock/dock_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal {
namespace {

using dock::DockEdge;
using dock::DockLayout;
using dock::DockNode;
using dock_detail::DockArea;
using dock_detail::DropZone;

// The title is the id in capitals, which is why the header of c is expected to read C.
DockNode::Ptr item(const QString& id, std::optional<double> weight = std::nullopt,
                   double minimal = 0) {
    return DockNode::item({.id = id, .name = id.toUpper(), .icon = 57530, .minimalSize = minimal},
                          weight);
}

// The nodes are forwarded in argument order, so temporary pointers are moved into the vector; a
// braced initialiser list would copy them.
template <typename... Nodes>
std::vector<DockNode::Ptr> list(Nodes&&... n) {
    std::vector<DockNode::Ptr> out;
    (out.push_back(std::forward<Nodes>(n)), ...);
    return out;
}

// row(a 0.3, col(tabs[b c] 0.6, d 0.4) 0.7)
DockNode::Ptr sample() {
    // a and d carry minimal sizes of 200 and 150, which MinimalSizesHoldInTheSplitters relies on.
    // The tab group is given no weight of its own.
    return DockNode::row(
        list(item("a", 0.3, 200),
             DockNode::column(list(DockNode::tabs(list(item("b"), item("c"))), item("d", 0.4, 150)),
                              0.7)));
}

class DockViewTest : public ::testing::Test {
  protected:
    DockView& make(DockNode::Ptr root = sample()) {
        layout = std::make_unique<DockLayout>(std::move(root));
        window = std::make_unique<QWidget>();
        WindowContext::install(window.get(), {.styleWindow = false});
        window->resize(800, 600);
        view = new DockView(
            *layout,
            [this](const DockNode& node) {
                // Counts how often the view asks for a panel's widget, so that a test can tell a
                // moved widget from a new one.
                ++made[node.id()];
                auto* label = new QLabel(node.id());
                return label;
            },
            window.get());
        // The view is put into no layout of the window, so a test that resizes the window has to
        // resize the view as well.
        view->resize(800, 600);
        window->show();
        QCoreApplication::processEvents();
        return *view;
    }

    // Plays a drag that enters the area and is let go at the same point, with no move in between.
    // sendEvent() delivers at once, so the mime data can live on the stack.
    void drop(const QString& id, DockArea* area, QPoint at) {
        QMimeData mime;
        mime.setData(DockView::kMimeType, id.toUtf8());
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &enter);
        QDropEvent dropped(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &dropped);
        QCoreApplication::processEvents();
    }

    // Declared before window and so destroyed after it: at teardown the view, a child of window,
    // is gone before the layout it refers to.
    std::unique_ptr<DockLayout> layout;
    std::unique_ptr<QWidget> window;
    DockView* view = nullptr;
    std::map<QString, int> made;
};

TEST_F(DockViewTest, RendersTheTreeAsSplittersAndTabs) {
    DockView& v = make();
    const auto splitters = v.splitters();
    ASSERT_EQ(splitters.size(), 2u);
    EXPECT_EQ(splitters[0]->orientation(), Qt::Horizontal);
    EXPECT_EQ(splitters[1]->orientation(), Qt::Vertical);
    EXPECT_EQ(splitters[0]->handleWidth(), DockLook::kHandle);
    // The weights become the splitter's shares (within a pixel or so of rounding).
    const QList<int> sizes = splitters[0]->sizes();
    EXPECT_NEAR(double(sizes[0]) / (sizes[0] + sizes[1]), 0.3, 0.01);

    auto* header = v.headerOf("b");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header, v.headerOf("c")) << "one bar for the group";
    EXPECT_EQ(header->count(), 2);
    EXPECT_EQ(header->title(1), "C");
    EXPECT_EQ(v.headerOf("a")->count(), 1) << "a single panel shows its title as one tab";
    auto* area = qobject_cast<DockArea*>(v.areaOf("b"));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->stack()->count(), 2);
    EXPECT_EQ(area->stack()->currentWidget(), v.panel("b"));
    EXPECT_TRUE(v.panel("b")->isVisible());
    EXPECT_FALSE(v.panel("c")->isVisible());
    EXPECT_EQ(header->findChildren<QToolButton*>().size(), 1u) << "a maximise button, no close";

    // The selected tab lies on the panel colour with the accent along its top.
    const QImage image = header->grab().toImage();
    const QRect shown = header->tabRect(0);
    const DockLook& look = v.look();
    // The accent covers pixel rows 0 and 1 of the bar. In row 0 the unselected tab shows the plain
    // bar colour instead.
    EXPECT_EQ(image.pixelColor(shown.center().x(), 0), look.accent);
    EXPECT_EQ(image.pixelColor(shown.center().x(), 1), look.accent);
    EXPECT_EQ(image.pixelColor(shown.left() + 2, shown.bottom() - 2), look.panel);
    EXPECT_EQ(image.pixelColor(header->tabRect(1).left() + 2, 0), look.bar);
    EXPECT_EQ(image.pixelColor(header->width() / 2, header->height() - 1), look.border);
}

TEST_F(DockViewTest, ClicksSelectTabsAndTheButtonMaximisesAndRestores) {
    DockView& v = make();
    auto* header = v.headerOf("b");
    QTest::mouseClick(header, Qt::LeftButton, {}, header->tabRect(1).center());
    QCoreApplication::processEvents();
    // The selection is kept in the layout, on the group that is b's parent, and the visible panel
    // has to agree with it.
    EXPECT_EQ(layout->findItem("b")->parent()->selected(), 1);
    EXPECT_TRUE(v.panel("c")->isVisible());
    EXPECT_FALSE(v.panel("b")->isVisible());

    QTest::mouseClick(v.headerOf("d")->maximiseButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(layout->maximised(), layout->findItem("d"));
    EXPECT_TRUE(v.panel("d")->isVisible());
    EXPECT_FALSE(v.panel("a")->isVisible());
    // One panel fills the view, so there is nothing to split. The others are only out of sight: a
    // is back after the restore.
    EXPECT_TRUE(v.splitters().empty());
    auto* restore = v.headerOf("d")->maximiseButton();
    EXPECT_EQ(restore->objectName(), "dock-restore");
    QTest::mouseClick(restore, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(layout->maximised(), nullptr);
    EXPECT_TRUE(v.panel("a")->isVisible());

    // A double click on a tab maximises that panel alone.
    header = v.headerOf("b");
    QTest::mouseDClick(header, Qt::LeftButton, {}, header->tabRect(0).center());
    QCoreApplication::processEvents();
    // b itself is maximised, not the group it shares with c.
    EXPECT_EQ(layout->maximised(), layout->findItem("b"));
    for (const auto& [id, count] : made) {
        EXPECT_EQ(count, 1) << "made once: " << id.toStdString();
    }
}

TEST_F(DockViewTest, DropsMoveThePanelAndKeepItsWidget) {
    DockView& v = make();
    QWidget* c = v.panel("c");
    auto* areaA = qobject_cast<DockArea*>(v.areaOf("a"));
    ASSERT_NE(areaA, nullptr);
    // Onto a's right edge: beside it in the row.
    drop("c", areaA, QPoint(areaA->width() - 5, areaA->height() / 2));
    // The row had two children, a and the column. c now stands between them at index 1.
    EXPECT_EQ(layout->root()->childCount(), 3);
    EXPECT_EQ(layout->root()->child(1)->id(), "c");
    EXPECT_EQ(v.panel("c"), c);
    EXPECT_TRUE(c->isVisible());

    // Into d's middle: the two become a group, c shown.
    auto* areaD = qobject_cast<DockArea*>(v.areaOf("d"));
    // The middle of an area joins the panel to the one already there, where an edge would split.
    // areaD is looked up after the first drop, as that changed the tree.
    drop("c", areaD, QPoint(areaD->width() / 2, areaD->height() / 2));
    DockNode* group = layout->findItem("c")->parent();
    ASSERT_TRUE(group->isTabs());
    EXPECT_EQ(group->selectedItem()->id(), "c");
    EXPECT_EQ(v.panel("c"), c);
    for (const auto& [id, count] : made) {
        EXPECT_EQ(count, 1) << "made once: " << id.toStdString();
    }
}

TEST_F(DockViewTest, MinimalSizesHoldInTheSplitters) {
    DockView& v = make();
    window->resize(300, 300);
    view->resize(300, 300);
    QCoreApplication::processEvents();
    // At 300 pixels a share of 0.3 would give a only about 90, so the splitter has to hold it at
    // 200. d stands in a column, so its minimal size counts as a height.
    EXPECT_GE(v.areaOf("a")->width(), 200);
    EXPECT_GE(v.areaOf("a")->minimumSizeHint().width(), 200);
    EXPECT_GE(v.areaOf("d")->minimumSizeHint().height(), 150);
}

// A view made inside a page that joins its window later (as the workspace is) draws in that
// window's theme once shown, and follows the window's theme changes from then on.
TEST_F(DockViewTest, APageThatJoinsItsWindowLaterTakesTheWindowsTheme) {
    // make() is not used here, as it installs the window context before the view exists. This page
    // has no window around it when its view is made.
    layout = std::make_unique<DockLayout>(sample());
    auto page = std::make_unique<QWidget>();
    view = new DockView(
        *layout, [](const DockNode& node) { return new QLabel(node.id()); }, page.get());
    window = std::make_unique<QWidget>();
    WindowContext& context = WindowContext::install(window.get(), {.styleWindow = false});
    context.setTheme(TerminalTheme::builtInLight());
    page->setParent(window.get());
    page->resize(800, 600);
    view->resize(800, 600);
    window->resize(800, 600);
    window->show();
    QCoreApplication::processEvents();
    const auto barColour = [&] {
        // Looked up on each call, so the colour comes from the header in use at that moment.
        // ASSERT_NE would not compile here, since the lambda returns a value.
        auto* header = view->headerOf(QStringLiteral("a"));
        EXPECT_NE(header, nullptr);
        // Past the tabs, at mid-height: the bar itself.
        return header->grab().toImage().pixelColor(header->width() - 60, header->height() / 2);
    };
    EXPECT_EQ(barColour(), DockLook::of(TerminalTheme::builtInLight()).bar);
    context.setTheme(TerminalTheme::builtInDark());
    QCoreApplication::processEvents();
    EXPECT_EQ(barColour(), DockLook::of(TerminalTheme::builtInDark()).bar);
    window.reset();  // the page and the view with it
    // window has owned the page since setParent() and has just deleted it, so release() gives up
    // the pointer without a second delete.
    page.release();
    view = nullptr;
}

// A title is painted whole wherever its tab fits, whatever rounding its width took; a bar too
// short gives up the tab's padding and icon first, and cuts the title with an ellipsis only
// where it still runs out before the maximise button.
TEST_F(DockViewTest, TitlesThatFitArePaintedWhole) {
    const QStringList titles = {"Watchlist", "Chart",     "Account", "Ticket",  "Book",
                                "Quote",     "Positions", "Chat",    "Heatmap", "Order book"};
    for (const QString& title : titles) {
        DockView& v = make(DockNode::item({.id = "p", .name = title, .icon = 57530}));
        auto* header = v.headerOf("p");
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->shownTitle(0).toStdString(), title.toStdString());
        // The tab's width at 800 pixels is the starting point. What the header asks for beyond it
        // is kept as button, and what the window has beyond the header as margins, so a window
        // width can be worked out from a tab width.
        const int natural = header->tabRect(0).width();
        const int button = header->sizeHint().width() - natural;
        const int margins = window->width() - header->width();
        // Without its icon and with the least padding the title still fits.
        const int tight = natural - 2 * (12 - 5) - DockLook::kIconSize - DockLook::kIconGap;
        window->resize(tight + button + margins + 2, 600);
        view->resize(window->size());
        QCoreApplication::processEvents();
        EXPECT_EQ(header->shownTitle(0).toStdString(), title.toStdString())
            << "at " << header->width();
        // Half of that width cannot hold the title, so what is shown must end in an ellipsis or be
        // empty.
        window->resize(tight / 2 + button + margins, 600);
        view->resize(window->size());
        QCoreApplication::processEvents();
        const QString cut = header->shownTitle(0);
        EXPECT_TRUE(cut.endsWith(QChar(0x2026)) || cut.isEmpty()) << cut.toStdString();
    }
}

// Right to left the tab bar runs from the right edge with the maximise button at the left,
// and drops follow the mirrored area: the visual right edge is the start edge.
TEST_F(DockViewTest, RightToLeftTheBarAndTheDropsAreMirrored) {
    layout = std::make_unique<DockLayout>(sample());
    window = std::make_unique<QWidget>();
    window->setLayoutDirection(Qt::RightToLeft);
    WindowContext::install(window.get(), {.styleWindow = false});
    view = new DockView(
        *layout, [](const DockNode& node) { return new QLabel(node.id()); }, window.get());
    view->resize(800, 600);
    window->resize(800, 600);
    window->show();
    QCoreApplication::processEvents();
    auto* header = view->headerOf(QStringLiteral("b"));
    ASSERT_NE(header, nullptr);
    // QRect::right() is left + width - 1, so this equality means that the first tab touches the
    // bar's right edge.
    EXPECT_EQ(header->tabRect(0).right(), header->width() - 1);
    EXPECT_LT(header->tabRect(1).right(), header->tabRect(0).left());
    EXPECT_LT(header->maximiseButton()->geometry().right(), header->width() / 2);
    // Tabs too wide for the bar stop short of the button: no title pixel under it.
    view->resize(120, 600);
    window->resize(120, 600);
    QCoreApplication::processEvents();
    const QRect button = header->maximiseButton()->geometry();
    // Without the overflow no title could reach the button, and the pixel check below would prove
    // nothing.
    ASSERT_LT(header->tabRect(1).left(), button.right()) << "the tabs overflow";
    const QImage bar = header->grab().toImage();
    const QColor fill = view->look().bar;
    // Looks at up to three pixel columns just right of the button. The bottom row is left out,
    // since the bar draws its border there.
    for (int x = button.right() + 1; x < std::min(bar.width(), button.right() + 4); ++x) {
        for (int y = 0; y < bar.height() - 1; ++y) {
            EXPECT_EQ(bar.pixelColor(x, y), fill) << x << "," << y;
        }
    }
    view->resize(800, 600);
    window->resize(800, 600);
    QCoreApplication::processEvents();
    // A click on the first tab's place selects it.
    QTest::mouseClick(header, Qt::LeftButton, {}, header->tabRect(1).center());
    QCoreApplication::processEvents();
    // tabRect(1) belongs to c, the second tab, which here lies to the left of b.
    EXPECT_EQ(layout->findItem("b")->parent()->selected(), 1);

    auto* area = static_cast<DockArea*>(view->areaOf(QStringLiteral("a")));
    QMimeData mime;
    mime.setData(DockView::kMimeType, QByteArray("d"));
    // Right to left the row's first child stands rightmost, so a drop near a's right edge puts d
    // before a.
    const QPoint nearRight(area->width() - 5, area->height() / 2);
    QDragEnterEvent enter(nearRight, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &enter);
    QDropEvent dropped(nearRight, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &dropped);
    QCoreApplication::processEvents();
    // d went to a's start edge: shown right of a.
    const QPoint dAt = view->panel(QStringLiteral("d"))->mapTo(window.get(), QPoint(0, 0));
    const QPoint aAt = view->panel(QStringLiteral("a"))->mapTo(window.get(), QPoint(0, 0));
    EXPECT_GT(dAt.x(), aAt.x());
}

TEST(DropZoneTest, EdgesTabsAndTheMiddle) {
    const QSize size(400, 330);  // content 400 x 300 under a 30 px bar
    const std::vector<int> tabs = {80, 170};
    struct Case {
        QPoint at;
        DropZone::Kind kind;
        DockEdge edge;
        int index;
    };
    // The edge points lie 10 pixels inside the content, which runs from y = 30 to 330: 40 is near
    // its top and 320 near its bottom. On the bar the expected index is the number of entries in
    // tabs that x has passed: 20 gives 0, 100 gives 1 and 300 gives 2. The middle of the content
    // appends after both tabs, at index 2.
    const std::vector<Case> cases = {
        {{10, 180}, DropZone::Kind::edge, DockEdge::left, 0},
        {{390, 180}, DropZone::Kind::edge, DockEdge::right, 0},
        {{200, 40}, DropZone::Kind::edge, DockEdge::top, 0},
        {{200, 320}, DropZone::Kind::edge, DockEdge::bottom, 0},
        {{200, 180}, DropZone::Kind::into, DockEdge::left, 2},
        {{20, 10}, DropZone::Kind::into, DockEdge::left, 0},   // before the first tab
        {{100, 10}, DropZone::Kind::into, DockEdge::left, 1},  // past the first's middle
        {{300, 10}, DropZone::Kind::into, DockEdge::left, 2},  // after the last
        {{500, 10}, DropZone::Kind::none, DockEdge::left, 0},  // outside
    };
    for (const auto& c : cases) {
        const DropZone zone = dock_detail::dropZoneAt(c.at, size, 30, tabs);
        EXPECT_EQ(zone.kind, c.kind) << c.at.x() << "," << c.at.y();
        // edge and index are compared only for the kind that uses them; elsewhere the table holds
        // filler values.
        if (zone.kind == DropZone::Kind::edge) {
            EXPECT_EQ(zone.edge, c.edge) << c.at.x() << "," << c.at.y();
        }
        if (zone.kind == DropZone::Kind::into) {
            EXPECT_EQ(zone.index, c.index) << c.at.x() << "," << c.at.y();
        }
    }
    // The preview of a left drop is the left half of the content, 200 of 400 pixels wide, starting
    // below the bar.
    EXPECT_EQ(dock_detail::dropZoneAt({10, 180}, size, 30, tabs).preview, QRect(0, 30, 200, 300));
}

}  // namespace
}  // namespace pm::app::terminal
