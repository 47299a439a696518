/*
 * Builds a workspace on a test desk, drives it with key events, dock layout calls and the desk
 * window's hooks, and checks what it shows and calls back. The fixture creates the desk window and
 * a host window first; make() then puts a workspace in that host, with callbacks that record into
 * searches, moves and symbols. Tests read those records, the dock layout (the model) and the dock
 * view (the widgets showing it). The trader's identity is handed over as a plain pointer inside
 * make(), so a test that needs one calls useIdentity() before make().
 */
#include "app/terminal/ui/workspace.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>

#include <memory>
#include <vector>

#include "../desk_floor_fixture.h"
#include "app/auth/identity.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/book_panel.h"
#include "app/terminal/ui/chart_controls/chart_bar.h"
#include "app/terminal/ui/chart_controls/chart_range_bar.h"
#include "app/terminal/ui/dock/dock_view.h"
#include "app/terminal/ui/quick_qty_panel.h"
#include "app/terminal/ui/quote_panel.h"
#include "app/terminal/ui/status_bar.h"
#include "app/terminal/ui/tables/bottom_pane.h"
#include "app/terminal/ui/ticket/ticket_panel.h"
#include "app/terminal/ui/watchlist_panel.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/workspace_dock.h"
#include "support/run_task.h"

namespace pm::test {
namespace {

using app::terminal::DeskWindow;
using app::terminal::Workspace;
namespace panel_ids = app::terminal::panel_ids;

// One recorded chart call. A pan fills only a, so b and c stay 0. Equality compares the doubles
// exactly, so an expected value must be computed just as the workspace computes it, down to the
// last digit.
struct Move {
    QString kind;  // "pan" or "zoom"
    double a = 0;
    double b = 0;
    double c = 0;
    friend bool operator==(const Move&, const Move&) = default;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Move. A failed comparison then prints pan(60, 0, 0) instead of raw bytes.
void PrintTo(const Move& m, std::ostream* os) {
    *os << m.kind.toStdString() << "(" << m.a << ", " << m.b << ", " << m.c << ")";
}

// The wire is taken by value so that the coroutine frame holds its own copy and does not depend on
// the caller's temporary.
QCoro::Task<api::TraderNameWire> answerWith(api::TraderNameWire wire) {
    co_return wire;
}

class WorkspaceTest : public DeskOnTheFloor {
  protected:
    // The base runs first because the desk window is built from *desk.
    void SetUp() override {
        DeskOnTheFloor::SetUp();
        deskWindow = std::make_unique<DeskWindow>(*desk);
        window = std::make_unique<QWidget>();
        app::terminal::WindowContext::install(window.get(), {.styleWindow = false});
        window->resize(1400, 900);
    }
    void TearDown() override {
        // The order matters. Deleting the host window deletes the workspace, its child, while the
        // desk window and identity it points to still exist. The base goes last, since the desk
        // and feed were handed over by reference.
        window.reset();
        deskWindow.reset();
        identity.reset();
        DeskOnTheFloor::TearDown();
    }

    // Creates the workspace as a child of the host window, which owns it. With show false the
    // window stays hidden, as it is before a first layout. With ownWatchlist true the workspace
    // makes its real watchlist, and field stays null.
    Workspace& make(bool show = true, bool ownWatchlist = false) {
        workspace = new Workspace(
            Workspace::Inputs{
                .desk = *desk,
                .feed = *feed,
                .coordinator = *desk,
                .onSymbol = [this](const QString& s) { symbols.push_back(s); },
                .window = deskWindow.get(),
                .identity = identity.get(),
                .chat = nullptr,
                .parts = {.panel = [this, ownWatchlist](const QString& id) -> QWidget* {
                              // A null result leaves the panel to the workspace. Only the
                              // watchlist is replaced, by a plain widget with a text field that
                              // tests can focus and type into.
                              if (ownWatchlist || id != panel_ids::watchlist) {
                                  return nullptr;
                              }
                              auto* panel = new QWidget;
                              field = new QLineEdit(panel);
                              field->setObjectName("watch-field");
                              return panel;
                          },
                          .topBar = {},
                          .statusBar = {},
                          .openSearch = [this](QWidget*) { ++searches; },
                          .openIndicatorSettings = {}},
                .chartMoves = {.panBy =
                                   [this](double dx) {
                                       moves.push_back({"pan", dx});
                                   },
                               .zoomAt =
                                   [this](double x, double right, double f) {
                                       moves.push_back({"zoom", x, right, f});
                                   }},
            },
            window.get());
        // The fixture gives the host window no layout, so the workspace gets its size by hand. A
        // test that resizes the window later must resize the workspace too.
        workspace->resize(window->size());
        if (show) {
            window->show();
            // Showing posts further events. Processing them here gives the panels their sizes
            // before a test reads them.
            QCoreApplication::processEvents();
        }
        return *workspace;
    }

    // Reads workspace, so it can be called only after make().
    app::terminal::dock::DockLayout& layout() { return workspace->dock(); }

    // The trader's strategy access as `access` says at each load.
    void useIdentity(bool access) {
        // The handle below reads this member at each load instead of capturing the value, so a
        // later reload can give a different answer from the same Identity.
        strategyAccess = access;
        identity = std::make_unique<app::auth::Identity>(app::auth::Identity::Dependencies{
            .handle =
                [this] {
                    return answerWith(api::TraderNameWire{.strategyAvailable = strategyAccess});
                },
            .session = manager});
        runTask(identity->ensureLoaded());
    }
    void reloadIdentity(bool access) {
        // Keeps the Identity object and changes only its answer. The workspace holds a pointer to
        // that object, so replacing it would leave the pointer dangling.
        strategyAccess = access;
        runTask(identity->reload());
    }

    bool strategyAccess = false;
    std::unique_ptr<app::auth::Identity> identity;
    std::unique_ptr<DeskWindow> deskWindow;
    std::unique_ptr<QWidget> window;
    // Owned by the host window through Qt's parent link. A test that deletes the workspace itself
    // sets this back to null.
    Workspace* workspace = nullptr;
    // Null until the watchlist factory in make() runs, then the text field it made last.
    QLineEdit* field = nullptr;
    std::vector<QString> symbols;
    std::vector<Move> moves;
    int searches = 0;
};

TEST_F(WorkspaceTest, TheSearchKeyWinsOverAFocusedTextField) {
    make();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    field->setText("abc");
    // With the cursor at the start, a line edit's own Ctrl+K, which deletes to the end of the
    // line, would empty the field. With the cursor at the end, "abc" would survive either way and
    // the check below would prove nothing.
    field->setCursorPosition(0);

    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(field->text(), "abc") << "the field's own Ctrl+K did not run";
    // On macOS Qt reports the Command key as ControlModifier and the Control key as MetaModifier,
    // so both have to open the search.
    QTest::keyClick(field, Qt::Key_K, Qt::MetaModifier);
    EXPECT_EQ(searches, 2);
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(searches, 2) << "Option held";
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(searches, 3);

    // Held down: the first press opens it, the repeats do not.
    QTest::keyPress(field, Qt::Key_K, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i) {
        // The last argument marks the event as an auto-repeat. QTest::keyPress sends an ordinary
        // press, so the repeats are built by hand. One press and three repeats move the count from
        // 3 to 4.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, QString(), true);
        QCoreApplication::sendEvent(field, &repeat);
    }
    QTest::keyRelease(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(searches, 4);
    EXPECT_TRUE(moves.empty());

    // Not shown: the hooks do nothing, and say so.
    window->hide();
    // The callbacks are still set while the window is hidden. They run and return false, which
    // tells the caller that nothing was done.
    EXPECT_FALSE(deskWindow->onSearch.run());
    EXPECT_FALSE(deskWindow->onResetLayout.run());
    EXPECT_EQ(searches, 4);
}

TEST_F(WorkspaceTest, ArrowsPanAndZoomAtTheMiddleOfThePlot) {
    Workspace& w = make(false);
    // Before the chart area's first layout the plot is taken as 1200 wide.
    EXPECT_EQ(w.plotWidth(), 1200);
    // The window is hidden, so the event goes straight to onKey() without passing through focus
    // handling.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    EXPECT_TRUE(w.onKey(up));
    ASSERT_EQ(moves.size(), 1u);
    // The zoom is centred on half the plot, 1200 / 2 = 600, with the plot's right edge at 1200 and
    // a factor of 1.2.
    EXPECT_EQ(moves[0], (Move{"zoom", 600, 1200, 1.2}));
    moves.clear();

    window->show();
    QCoreApplication::processEvents();
    ASSERT_NE(w.chartArea(), nullptr);
    // The plot is the chart area without the price axis, so the middle used for zooming is the
    // middle of the candles' space, not of the whole widget.
    const double plot = w.chartArea()->width() - desk->chart().theme()->priceAxisWidth;
    EXPECT_EQ(w.plotWidth(), plot);
    // Takes the focus to the workspace itself, so that no text field claims the keys in the cases
    // below.
    w.setFocus();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::optional<Move> move;
    };
    // Left moves by +60 and Right by -60. Down and Minus use 1 / 1.2 = 0.8333333333333334, so one
    // step out undoes one step in. Shift does not stop a key, while the cases with Ctrl, Meta or
    // Alt expect no move.
    const std::vector<Case> cases = {
        {Qt::Key_Left, Qt::NoModifier, Move{"pan", 60}},
        {Qt::Key_Right, Qt::NoModifier, Move{"pan", -60}},
        {Qt::Key_Up, Qt::NoModifier, Move{"zoom", plot / 2, plot, 1.2}},
        {Qt::Key_Equal, Qt::NoModifier, Move{"zoom", plot / 2, plot, 1.2}},
        {Qt::Key_Down, Qt::NoModifier, Move{"zoom", plot / 2, plot, 0.8333333333333334}},
        {Qt::Key_Minus, Qt::NoModifier, Move{"zoom", plot / 2, plot, 0.8333333333333334}},
        {Qt::Key_Left, Qt::ShiftModifier, Move{"pan", 60}},
        {Qt::Key_Left, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Up, Qt::MetaModifier, std::nullopt},
        {Qt::Key_Down, Qt::AltModifier, std::nullopt},
        {Qt::Key_A, Qt::NoModifier, std::nullopt},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that a size of exactly 1 also catches a key that is handled
        // twice.
        moves.clear();
        QTest::keyClick(&w, c.key, c.mods);
        if (c.move) {
            ASSERT_EQ(moves.size(), 1u) << c.key;
            EXPECT_EQ(moves[0], *c.move) << c.key;
        } else {
            EXPECT_TRUE(moves.empty()) << c.key;
        }
    }

    // A focused text field keeps its keys: even those it does not use itself.
    field->setFocus();
    moves.clear();
    // A single-line field ignores Up and Down, and Qt then offers the event to its parents.
    // Without the check for a focused text field these keys would reach the workspace and zoom the
    // chart.
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Equal}) {
        QTest::keyClick(field, key);
    }
    EXPECT_TRUE(moves.empty());
}

TEST_F(WorkspaceTest, EachPanelGetsItsViewBetweenTheTopAndStatusBars) {
    // The second argument asks for the workspace's real watchlist, whose type is checked next.
    Workspace& w = make(true, true);
    auto* view = w.dockView();
    EXPECT_NE(qobject_cast<app::terminal::WatchlistPanel*>(view->panel(panel_ids::watchlist)),
              nullptr);
    EXPECT_NE(view->panel(panel_ids::chart)->findChild<app::terminal::ui::ChartBar*>(), nullptr);
    EXPECT_NE(view->panel(panel_ids::chart)->findChild<app::terminal::ui::ChartRangeBar*>(),
              nullptr);
    EXPECT_NE(qobject_cast<app::terminal::BottomPane*>(view->panel(panel_ids::account)), nullptr);
    auto* ticket = qobject_cast<app::terminal::ui::TicketPanel*>(view->panel(panel_ids::ticket));
    ASSERT_NE(ticket, nullptr);
    EXPECT_EQ(ticket->model().fit(), app::terminal::trading::TicketFit::docked);
    EXPECT_NE(qobject_cast<app::terminal::BookPanel*>(view->panel(panel_ids::book)), nullptr);
    EXPECT_NE(qobject_cast<app::terminal::QuotePanel*>(view->panel(panel_ids::quote)), nullptr);
    // Chat waits for its own area: an empty panel with its id, title and icon, no text.
    QWidget* chat = view->panel(panel_ids::chat);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->objectName(), "placeholder:chat");
    EXPECT_TRUE(chat->children().isEmpty());
    EXPECT_EQ(view->headerOf(panel_ids::chat)->title(0), "Chat");

    EXPECT_NE(w.findChild<app::terminal::TopBar*>(), nullptr);
    EXPECT_NE(w.findChild<app::terminal::FloorStatusBar*>(), nullptr);
    // y() is relative to a widget's parent, so these comparisons mean something only while the
    // bars and the dock view share one parent.
    EXPECT_LT(w.findChild<app::terminal::TopBar*>()->y(), view->y());
    EXPECT_GT(w.findChild<app::terminal::FloorStatusBar*>()->y(), view->y());
}

TEST_F(WorkspaceTest, TheTextFieldTestCoversFieldsAndTheirChildren) {
    QWidget root;
    auto* line = new QLineEdit(&root);
    auto* text = new QTextEdit(&root);
    auto* spin = new QSpinBox(&root);
    auto* editable = new QComboBox(&root);
    editable->setEditable(true);
    auto* fixed = new QComboBox(&root);
    auto* plain = new QWidget(&root);
    EXPECT_TRUE(app::terminal::isTextField(line));
    // A text edit's visible surface is its viewport, a child widget, so the answer has to take the
    // parent into account. The same goes for the line edits inside the spin box and the editable
    // combo box below.
    EXPECT_TRUE(app::terminal::isTextField(text->viewport()));
    EXPECT_TRUE(app::terminal::isTextField(spin));
    EXPECT_TRUE(app::terminal::isTextField(spin->findChild<QLineEdit*>()));
    EXPECT_TRUE(app::terminal::isTextField(editable));
    EXPECT_TRUE(app::terminal::isTextField(editable->lineEdit()));
    // A combo box that is not editable has no line edit and takes no typed text, so it does not
    // count as a field.
    EXPECT_FALSE(app::terminal::isTextField(fixed));
    EXPECT_FALSE(app::terminal::isTextField(plain));
    // Null is a valid argument, as Qt reports a null focus widget when nothing has the focus.
    EXPECT_FALSE(app::terminal::isTextField(nullptr));
}

TEST_F(WorkspaceTest, TheQuickStripSitsUnderTheChipClampedToTheArea) {
    struct Case {
        QRectF chip;
        int width;
        QPoint at;
    };
    // The first chip's centre is at 140 + 20 / 2 = 150 and the strip starts 100 to the left of it,
    // at 50. Its top is 6 below the chip: 10 + 14 + 6 = 30. The left limit is 4 and the right
    // limit is the width less 204. At width 150 the right limit would be -54, so the left limit
    // wins.
    const std::vector<Case> cases = {
        {{140, 10, 20, 14}, 300, {50, 30}},  // centred under the chip
        {{0, 10, 20, 14}, 300, {4, 30}},     // clamped left
        {{280, 10, 20, 14}, 300, {96, 30}},  // clamped right: 300 - 204
        {{60, 10, 20, 14}, 150, {4, 30}},    // narrower than the strip
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::terminal::quickStripPlace(c.chip, c.width), c.at) << c.chip.x();
    }

    Workspace& w = make();
    // A chip at 2000 lies beyond the 1400 wide window, so the strip must end up at the right
    // limit.
    w.openQuickStrip(QRectF(2000, 10, 20, 14));
    auto* strip = w.quickStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->x(), w.chartArea()->width() - 204);
    EXPECT_EQ(strip->y(), 30);

    // A tap elsewhere on the chart only closes the strip.
    auto* catcher = w.chartArea()->catcher();
    ASSERT_NE(catcher, nullptr);
    QTest::mouseClick(catcher, Qt::LeftButton, {}, QPoint(5, 200));
    // The strip and its anchor are gone as soon as the click returns. The catcher is checked only
    // after events are processed, as it may outlive its own click handling.
    EXPECT_EQ(w.quickStrip(), nullptr);
    EXPECT_FALSE(w.quickAnchor());
    QCoreApplication::processEvents();
    EXPECT_EQ(w.chartArea()->catcher(), nullptr);
}

TEST_F(WorkspaceTest, ATicketRequestRestoresTheLayoutAndShowsTheTicket) {
    Workspace& w = make();
    auto& l = layout();
    l.setSelected(l.findItem(panel_ids::book)->parent(), 1);
    // A maximised chart keeps the ticket out of sight, so the request has to restore the layout
    // before the ticket can show.
    l.maximise(l.findItem(panel_ids::chart));
    ASSERT_NE(l.maximised(), nullptr);

    deskWindow->asks()->ask(broker::OrderSide::sell);
    EXPECT_EQ(l.maximised(), nullptr);
    auto* group = l.findItem(panel_ids::ticket)->parent();
    EXPECT_EQ(group->selectedItem()->id(), panel_ids::ticket);
    auto* header = w.dockView()->headerOf(panel_ids::ticket);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->selected(), 0);

    // A maximised ticket stays maximised.
    l.maximise(l.findItem(panel_ids::ticket));
    deskWindow->asks()->ask(broker::OrderSide::buy);
    EXPECT_EQ(l.maximised(), l.findItem(panel_ids::ticket));

    // Without a ticket panel nothing happens.
    l.restore();
    // The item is removed after the restore, so the request finds neither a ticket nor a maximised
    // panel. It must not bring the ticket back.
    l.remove(panel_ids::ticket);
    deskWindow->asks()->ask(broker::OrderSide::buy);
    EXPECT_EQ(l.findItem(panel_ids::ticket), nullptr);
}

TEST_F(WorkspaceTest, TheBotPanelFollowsTheTradersStrategyAccess) {
    // Called before make(), which passes on the identity pointer as it is at that moment.
    useIdentity(false);
    Workspace& w = make();
    auto& l = layout();
    // Looks up the group again on each call, since a reset replaces the layout tree. The ids are
    // joined in tab order, as in "chat bot".
    auto chatGroup = [&] {
        QStringList ids;
        for (const auto* item : l.findItem(panel_ids::chat)->parent()->items()) {
            ids << item->id();
        }
        return ids.join(' ');
    };
    ASSERT_TRUE(l.findItem(panel_ids::chat)->parent()->isTabs());
    EXPECT_EQ(chatGroup(), "chat") << "no access: chat alone in its group";

    reloadIdentity(true);
    EXPECT_EQ(chatGroup(), "chat bot");
    ASSERT_NE(w.dockView()->panel(panel_ids::bot), nullptr);
    EXPECT_EQ(w.dockView()->panel(panel_ids::bot)->objectName(), "placeholder:bot");
    // Chat and bot share one header, so the bot's title is at index 1.
    EXPECT_EQ(w.dockView()->headerOf(panel_ids::bot)->title(1), "Bot");

    reloadIdentity(false);
    EXPECT_EQ(l.findItem(panel_ids::bot), nullptr);

    // A reset takes the access of the moment.
    reloadIdentity(true);
    // Takes the bot out by hand while access stays true, so only the reset can bring it back.
    l.remove(panel_ids::bot);
    ASSERT_TRUE(deskWindow->onResetLayout.run());
    EXPECT_EQ(chatGroup(), "chat bot");

    // Hidden, the workspace leaves the layout alone.
    window->hide();
    // Access is now false, yet the bot item stays, because a hidden workspace does not act on the
    // change.
    reloadIdentity(false);
    EXPECT_NE(l.findItem(panel_ids::bot), nullptr);
}

TEST_F(WorkspaceTest, AResetRebuildsTheDefaultWithNewPanels) {
    Workspace& w = make();
    auto& l = layout();
    QWidget* book = w.dockView()->panel(panel_ids::book);
    ASSERT_NE(book, nullptr);
    l.moveToEdge(panel_ids::book, l.findItem(panel_ids::chart),
                 app::terminal::dock::DockEdge::left);
    EXPECT_EQ(w.dockView()->panel(panel_ids::book), book) << "moved, the same widget";

    ASSERT_TRUE(deskWindow->onResetLayout.run());
    // Built only for comparison. The second argument is false because this test sets up no
    // identity, so no bot panel is expected.
    const auto fresh = app::terminal::defaultDock(app::terminal::workspaceItem, false);
    EXPECT_EQ(l.root()->items().size(), fresh->items().size());
    EXPECT_EQ(l.findItem(panel_ids::book)->parent()->isTabs(), true);
    QCoreApplication::processEvents();
    const QPointer<QWidget> fresher = w.dockView()->panel(panel_ids::book);
    EXPECT_NE(fresher, nullptr);
    // The old panel may be deleted by now, so book serves only as an address to compare and must
    // not be dereferenced.
    EXPECT_NE(fresher.data(), book) << "a reset makes every panel anew";
}

TEST_F(WorkspaceTest, PanelsKeepTheirStateWhenMovedOrHidden) {
    Workspace& w = make();
    auto& l = layout();
    field->setText("kept");
    QWidget* watchlist = w.dockView()->panel(panel_ids::watchlist);

    // Dragged into the ticket's group, then hidden behind another tab.
    l.moveInto(panel_ids::watchlist, l.findItem(panel_ids::ticket)->parent(), 1);
    EXPECT_EQ(w.dockView()->panel(panel_ids::watchlist), watchlist);
    l.setSelected(l.findItem(panel_ids::ticket)->parent(), 0);
    // setSelected() changes the layout model. notify() then lets the view take the change in,
    // before visibility is read.
    l.notify();
    EXPECT_FALSE(watchlist->isVisible());
    l.setSelected(l.findItem(panel_ids::ticket)->parent(), 1);
    l.notify();
    EXPECT_TRUE(watchlist->isVisible());
    EXPECT_EQ(field->text(), "kept");

    // Maximised and restored.
    l.maximise(l.findItem(panel_ids::chart));
    EXPECT_FALSE(watchlist->isVisible());
    l.restore();
    EXPECT_EQ(w.dockView()->panel(panel_ids::watchlist), watchlist);
    EXPECT_EQ(field->text(), "kept");
}

TEST_F(WorkspaceTest, ALanguageSwitchRetitlesEveryTab) {
    Workspace& w = make();
    auto& l = layout();
    // The tabs change their titles where they are: no area, splitter or panel is made again.
    const QPointer<QWidget> area = w.dockView()->areaOf(panel_ids::account);
    const QPointer<QWidget> header = w.dockView()->headerOf(panel_ids::account);
    const QPointer<QWidget> panel = w.dockView()->panel(panel_ids::account);
    const std::vector<QSplitter*> splitters = w.dockView()->splitters();
    runTask(app::i18n::LocaleSettings::instance().setLocale(app::i18n::AppLocale::de));
    // The event is sent to the workspace by hand to trigger the new titles. sendEvent() does not
    // take ownership, so the same event on the stack serves again for the switch back.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&w, &change);
    drainEvents();
    EXPECT_EQ(w.dockView()->areaOf(panel_ids::account), area.data());
    EXPECT_EQ(w.dockView()->headerOf(panel_ids::account), header.data());
    EXPECT_EQ(w.dockView()->panel(panel_ids::account), panel.data());
    EXPECT_EQ(w.dockView()->splitters(), splitters);
    for (const QString& id : app::terminal::workspacePanelIds()) {
        // Not every known panel is in the layout. The bot, for one, is absent without strategy
        // access, and such ids are skipped.
        if (const auto* item = l.findItem(id)) {
            EXPECT_EQ(item->item().name, app::terminal::panelEntryOf(id).title) << id.toStdString();
        }
    }
    EXPECT_EQ(w.dockView()->headerOf(panel_ids::account)->title(0),
              app::terminal::panelEntryOf(panel_ids::account).title);
    // Shows that the German title really differs. If both languages said "Account", the
    // comparisons above would pass without any retitling.
    EXPECT_NE(app::terminal::panelEntryOf(panel_ids::account).title, "Account");
    // The locale settings are one instance for the whole process, so English is put back for the
    // tests that follow. The checks above are EXPECTs, and a failed one still lets the run reach
    // this line.
    runTask(app::i18n::LocaleSettings::instance().setLocale(app::i18n::AppLocale::en));
    QCoreApplication::sendEvent(&w, &change);
    EXPECT_EQ(w.dockView()->headerOf(panel_ids::account)->title(0), "Account");
}

TEST_F(WorkspaceTest, DetachingLeavesAnotherViewsCallbacks) {
    auto* w = &make();
    EXPECT_TRUE(deskWindow->onSearch.isSet());
    EXPECT_TRUE(deskWindow->onResetLayout.isSet());
    int windowSearches = 0;
    const int symbolWindow = 0;
    // The address of symbolWindow serves as the owner's key, and its value plays no part. Setting
    // the hook again replaces the workspace's callback with this one.
    deskWindow->onSearch.set(&symbolWindow, [&] { return ++windowSearches > 0; });
    // Deleting a child takes it off its parent's list, so the host window does not delete it again
    // in TearDown(). On its way out the workspace clears only the hooks it still owns: onSearch
    // keeps the newer callback, while onResetLayout becomes unset.
    delete w;
    workspace = nullptr;
    EXPECT_TRUE(deskWindow->onSearch.run());
    EXPECT_EQ(windowSearches, 1);
    EXPECT_FALSE(deskWindow->onResetLayout.isSet()) << "its own callback went with it";
    deskWindow->asks()->ask(broker::OrderSide::buy);  // nobody listens any more
}

TEST_F(WorkspaceTest, MinimalSizesHoldInTheRenderedSplitters) {
    Workspace& w = make();
    window->resize(900, 600);
    w.resize(window->size());
    QCoreApplication::processEvents();
    const auto& l = layout();
    for (const QString& id : {panel_ids::watchlist, panel_ids::chart}) {
        QWidget* area = w.dockView()->areaOf(id);
        ASSERT_NE(area, nullptr);
        // These two panels are sized along the width, so minimalSize is compared with the width.
        // The account panel is checked by its height instead.
        EXPECT_GE(area->width(), l.findItem(id)->item().minimalSize) << id.toStdString();
    }
    EXPECT_GE(w.dockView()->areaOf(panel_ids::account)->height(), 150);
    // 900 points leave room for every minimal width: nothing runs past the end.
    for (const QString& id : {panel_ids::watchlist, panel_ids::chart, panel_ids::ticket}) {
        QWidget* area = w.dockView()->areaOf(id);
        const QRect r(area->mapTo(w.dockView(), QPoint(0, 0)), area->size());
        // QRect::right() is left + width - 1. An area that ends exactly at the edge of a 900 wide
        // view has right() at 899, hence the - 1.
        EXPECT_LE(r.right(), w.dockView()->width() - 1) << id.toStdString();
    }
    for (QSplitter* splitter : w.dockView()->splitters()) {
        EXPECT_EQ(splitter->handleWidth(), 4);
        // A collapsible child could be dragged down to nothing, past its minimal size.
        EXPECT_FALSE(splitter->childrenCollapsible());
    }
}

}  // namespace
}  // namespace pm::test
