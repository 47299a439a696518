// The window manager of the app over the host's real windows channel, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include "app/mac/mac_windows.h"
#include "app/mac/view_registry.h"
#include "core/clock.h"
#include "host/main_window.h"
#include "host/windows_channel.h"
#include "platform/preferences_store.h"
#include "support/run_task.h"

using namespace pm;
using namespace std::chrono_literals;
using app::mac::MacWindows;
using app::mac::WindowRecords;

namespace {

// DeferredDelete events are sent by hand because processEvents() leaves them queued while no event
// loop is running. The rounds repeat because a handled event can post another, and a deletion can
// set off more work.
void settle() {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Holds back what is asked for after the next frame until a test calls frame(), so a test can look
// at the state between two frames.
class HandFrames final : public app::mac::FrameScheduler {
  public:
    void afterNextFrame(std::function<void()> callback) override {
        pending.push_back(std::move(callback));
    }
    void frame() {
        // The list is emptied before its callbacks run. One that asks for another frame then goes
        // into the fresh list, waits for the next frame() and does not disturb this loop.
        for (auto& callback : std::exchange(pending, {})) {
            callback();
        }
        settle();
    }
    std::vector<std::function<void()>> pending;
};

class Floor final : public app::mac::FloorPresence {
  public:
    bool present() const override { return present_; }
    app::terminal::DeskWindow* mainDeskWindow() const override { return nullptr; }
    std::optional<QString> activeSymbol() const override { return std::nullopt; }
    void set(bool present) {
        present_ = present;
        notifyListeners();
    }
    bool present_ = false;
};

struct Desktop {
    Desktop()
        : settings(directory.filePath(QStringLiteral("s.ini")), QSettings::IniFormat),
          mainWindow(settings, clock) {
        registry.registerView(&mainWindow);
        channel = std::make_unique<host::WindowsChannel>(
            host::WindowsChannel::Options{.messenger = messenger,
                                          .registry = registry,
                                          .mainWindow = mainWindow,
                                          .clock = clock});
    }

    // A record that has no frame yet gives a default frame instead of being skipped, so index i
    // here is record i.
    std::vector<app::mac::WindowFrame> storedFrames() const {
        std::vector<app::mac::WindowFrame> frames;
        for (const auto& record : windows.records()->records()) {
            frames.push_back(record.frame.value_or(app::mac::WindowFrame{}));
        }
        return frames;
    }

    // Declaration order matters: the path of settings comes from directory, and windows is built
    // from store, floor and frames. Destruction runs backwards, so windows goes first, and channel
    // goes before the main window, registry and messenger it was given.
    QTemporaryDir directory;
    core::FakeClock clock;
    QSettings settings;
    platform::Messenger messenger;
    app::mac::ViewRegistry registry;
    host::MainPaneoWindow mainWindow;
    std::unique_ptr<host::WindowsChannel> channel;
    platform::InMemoryPreferencesStore store;
    Floor floor;
    HandFrames frames;
    MacWindows windows{{.preferences = store, .floor = floor, .frames = frames}};
};

TEST(SymbolWindowsOnTheHost, AUserCloseForgetsAWindowAndSignInReopensTheOthers) {
    Desktop desktop;
    test::runTask(
        desktop.windows.start({.messenger = desktop.messenger, .registry = desktop.registry}));
    EXPECT_EQ(desktop.mainWindow.windowTitle(), "PloverMint");
    desktop.floor.set(true);
    desktop.frames.frame();
    for (const char* symbol : {"AAA", "BBB", "CCC"}) {
        test::runTask(desktop.windows.openSymbol(QString::fromLatin1(symbol)));
    }
    settle();
    ASSERT_EQ(desktop.channel->symbolViewIds(), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(desktop.windows.windowSlots().value().size(), 3u);
    EXPECT_EQ(desktop.windows.windowSlots().value()[0]->view, desktop.channel->symbolWindow(1));

    // The host reports where each window lies; the records keep it.
    desktop.clock.advance(300ms);
    settle();
    // Taken by value now, since the reopened windows are measured against it after sign-out. Entry
    // 2 belongs to CCC and goes unused there.
    const auto frames = desktop.storedFrames();
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& frame : frames) {
        EXPECT_GT(frame.w, 0);
    }

    // The user closes CCC: its record is gone for good.
    desktop.channel->symbolWindow(3)->close();
    settle();
    EXPECT_EQ(desktop.windows.records()->records().size(), 2u);
    EXPECT_EQ(desktop.windows.windowSlots().value().size(), 2u);

    // Sign-out: the views leave first, the windows a frame later; the records stay.
    desktop.floor.set(false);
    desktop.frames.frame();
    EXPECT_TRUE(desktop.windows.windowSlots().value().empty());
    EXPECT_EQ(desktop.channel->symbolViewIds().size(), 2u);
    // frame() runs just what was pending when it began, so closing the windows takes this second
    // call.
    desktop.frames.frame();
    EXPECT_TRUE(desktop.channel->symbolViewIds().empty());
    EXPECT_EQ(desktop.windows.records()->records().size(), 2u);

    // Sign-in: both come back, in their order and of their sizes.
    desktop.floor.set(true);
    desktop.frames.frame();
    settle();
    // The ids are read again because reopened windows need not get 1 and 2 back. Entry i still
    // pairs with frames[i]: AAA with frames[0], BBB with frames[1].
    const auto reopened = desktop.channel->symbolViewIds();
    ASSERT_EQ(reopened.size(), 2u);
    for (std::size_t i = 0; i < reopened.size(); ++i) {
        const QWidget* window = desktop.channel->symbolWindow(reopened[i]);
        ASSERT_NE(window, nullptr);
        // The main window is hidden, so its decorations say nothing: the window's own, known
        // once shown, give it its stored outer size.
        EXPECT_EQ(window->frameGeometry().width(), frames[i].w);
        EXPECT_EQ(window->frameGeometry().height(), frames[i].h);
    }
    EXPECT_EQ(desktop.windows.windowSlots().value().size(), 2u);
}

}  // namespace
