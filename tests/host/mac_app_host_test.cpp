// The root view over the host's real windows channel, offscreen, with symbol windows on the local
// floor server: opening from the main desk, a user close, sign-out and sign-in.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "../app/terminal/desk_floor_fixture.h"
#include "app/mac/mac_windows.h"
#include "app/mac/ui/mac_app.h"
#include "app/mac/ui/symbol_window.h"
#include "app/mac/view_registry.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/symbol_search.h"
#include "host/main_window.h"
#include "host/windows_channel.h"

namespace pm::test {
namespace {

using app::mac::MacWindows;
using app::terminal::FloorServices;

// Keeps queued callbacks until a test calls frame(), so the test decides when deferred window work
// happens. The fixture hands this one scheduler to both MacWindows and the symbol windows.
class Frames final : public app::mac::FrameScheduler {
  public:
    void afterNextFrame(std::function<void()> callback) override {
        pending.push_back(std::move(callback));
    }
    void frame() {
        // Taking the list out first means a callback that schedules more work adds to a fresh
        // list: that work waits for the following frame, and the vector being looped over does not
        // change.
        for (auto& callback : std::exchange(pending, {})) {
            callback();
        }
        // Ordinary event processing can leave deleteLater() requests pending, so they are sent
        // explicitly. It takes several rounds because a deletion may post further events.
        for (int i = 0; i < 6; ++i) {
            drainEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    std::vector<std::function<void()>> pending;
};

// Wires the root view, the windows channel and MacWindows over the local floor, with a plain
// widget as the main app. Sign-in and sign-out are played by setting and clearing the current
// FloorServices.
class RootOnTheHost : public DeskOnTheFloor {
  protected:
    RootOnTheHost() : DeskOnTheFloor(floorOptionsWith("ABC")) {}

    void SetUp() override {
        DeskOnTheFloor::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it is checked
        // before anything here builds on the desk.
        if (HasFatalFailure()) {
            return;
        }
        settings = std::make_unique<QSettings>(directory.filePath("s.ini"), QSettings::IniFormat);
        mainWindow = std::make_unique<host::MainPaneoWindow>(*settings);
        registry.registerView(mainWindow.get());
        channel = std::make_unique<host::WindowsChannel>(host::WindowsChannel::Options{
            .messenger = messenger, .registry = registry, .mainWindow = *mainWindow});
        windows = std::make_unique<MacWindows>(MacWindows::Options{
            .preferences = store, .floor = app::mac::FloorPresence::published(), .frames = frames});
        MacWindows::setInstance(windows.get());
        root = std::make_unique<app::mac::MacApp>(app::mac::MacApp::Services{
            .registry = registry,
            .windows = windows.get(),
            .locales = nullptr,
            .makeMainApp = [](QWidget* parent) { return new QWidget(parent); },
            .makeSymbolApp = [this](const app::mac::SlotPtr& slot, QWidget* parent) -> QWidget* {
                return new app::mac::SymbolWindowApp(slot, {.window = symbolServices()}, parent);
            }});
        runTask(windows->start({.messenger = messenger, .registry = registry}));
        root->show();
        mainDesk = std::make_unique<app::terminal::DeskWindow>(*desk);
    }
    // Signs out first and runs two frames while root, channel and windows still exist, so that
    // symbol windows can close through them. The published services also hold a raw pointer to
    // mainDesk, so they must go before it does; mainDesk in turn goes before the base tears down
    // the desk it was made from.
    void TearDown() override {
        FloorServices::current().set(nullptr);
        frames.frame();
        frames.frame();
        root.reset();
        channel.reset();
        // The instance is a raw pointer to the object that windows owns, so it is cleared before
        // that object is destroyed.
        MacWindows::setInstance(nullptr);
        windows.reset();
        mainWindow.reset();
        mainDesk.reset();
        drainEvents();
        DeskOnTheFloor::TearDown();
    }

    app::mac::SymbolWindow::Services symbolServices() {
        return {.windows = windows.get(),
                .floor = nullptr,
                .frames = &frames,
                .makeDesk = [this](app::terminal::AccountFeed& accountFeed, const QString& symbol,
                                   app::terminal::DeskChartStore* chartStore) {
                    return makeDesk(accountFeed, symbol, chartStore);
                }};
    }

    // Plays a sign-in. The feed and desk window are passed as raw pointers and stay owned by the
    // fixture.
    void publishFloor() {
        FloorServices::current().set(std::make_shared<const FloorServices>(
            FloorServices{.feed = feed.get(), .chat = nullptr, .window = mainDesk.get()}));
        frames.frame();
    }

    // Null when the channel has no window for the id, or when that window holds no SymbolWindow
    // yet.
    app::mac::SymbolWindow* symbolWindow(std::int64_t viewId) const {
        QWidget* window = channel->symbolWindow(viewId);
        return window ? window->findChild<app::mac::SymbolWindow*>() : nullptr;
    }

    // Declared before settings, whose ini file lies in it: members are destroyed in reverse order,
    // so the directory is still there when the settings write for the last time.
    QTemporaryDir directory;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<host::MainPaneoWindow> mainWindow;
    platform::Messenger messenger;
    app::mac::ViewRegistry registry;
    std::unique_ptr<host::WindowsChannel> channel;
    platform::InMemoryPreferencesStore store;
    Frames frames;
    std::unique_ptr<MacWindows> windows;
    std::unique_ptr<app::mac::MacApp> root;
    std::unique_ptr<app::terminal::DeskWindow> mainDesk;
};

TEST_F(RootOnTheHost, OpenCloseSignOutAndSignIn) {
    runTask(desk->selectSymbol("ABC"));
    // The desk must have reached ABC before the floor is published, because openSymbol() without
    // an argument opens the main desk's symbol.
    ASSERT_TRUE(stepUntil([&] { return desk->activeSymbol.value() == "ABC"; }));
    publishFloor();

    // New Symbol Window on the main desk at ABC: a window titled for ABC, with the search.
    runTask(windows->openSymbol());
    frames.frame();
    ASSERT_EQ(channel->symbolViewIds().size(), 1u);
    const std::int64_t first = channel->symbolViewIds().front();
    EXPECT_EQ(root->placedViews(), (std::vector<std::int64_t>{0, first}));
    app::mac::SymbolWindow* window = symbolWindow(first);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(stepUntil([&] { return window->desk()->activeSymbol.value() == "ABC"; }));
    drainEvents();
    EXPECT_EQ(channel->symbolWindow(first)->windowTitle(), "ABC — PloverMint");
    EXPECT_NE(channel->symbolWindow(first)->findChild<app::terminal::SymbolSearchDialog*>(),
              nullptr);

    // The user closes it: its record goes.
    channel->symbolWindow(first)->close();
    frames.frame();
    EXPECT_TRUE(windows->records()->records().empty());
    EXPECT_EQ(root->placedViews(), (std::vector<std::int64_t>{0}));

    // Two more; sign-out closes both and keeps their records.
    runTask(windows->openSymbol(QString("GLD")));
    runTask(windows->openSymbol(QString("SLV")));
    frames.frame();
    ASSERT_EQ(channel->symbolViewIds().size(), 2u);
    EXPECT_EQ(root->placedViews().size(), 3u);
    FloorServices::current().set(nullptr);
    // Right after sign-out the host window is still found but its desk is gone; the window itself
    // goes during the two frames that follow.
    EXPECT_EQ(symbolWindow(channel->symbolViewIds()[0])->desk(), nullptr) << "closed at once";
    frames.frame();
    frames.frame();
    EXPECT_TRUE(channel->symbolViewIds().empty());
    EXPECT_EQ(root->placedViews(), (std::vector<std::int64_t>{0}));
    // Unlike the user's close above, which left no records, a sign-out keeps both, and the next
    // sign-in reopens from them.
    EXPECT_EQ(windows->records()->records().size(), 2u);

    // Sign-in reopens both, each on its own symbol, in the root again.
    publishFloor();
    frames.frame();
    // The ids are read afresh, since the views from before sign-out are gone. The records' order
    // carries over: GLD first, then SLV.
    const auto reopened = channel->symbolViewIds();
    ASSERT_EQ(reopened.size(), 2u);
    EXPECT_EQ(root->placedViews(), (std::vector<std::int64_t>{0, reopened[0], reopened[1]}));
    ASSERT_TRUE(stepUntil([&] {
        // Checked for null on each pass, as a window may exist before its content or desk does.
        auto* a = symbolWindow(reopened[0]);
        auto* b = symbolWindow(reopened[1]);
        return a && b && a->desk() && b->desk() && a->desk()->activeSymbol.value() == "GLD" &&
               b->desk()->activeSymbol.value() == "SLV";
    }));
}

}  // namespace
}  // namespace pm::test
