#include "app/mac/mac_windows.h"

#include <gtest/gtest.h>

#include <deque>

#include "app/mac/view_registry.h"
#include "app/terminal/floor_services.h"
#include "support/log_capture.h"
#include "support/run_task.h"

namespace pm::app::mac {
namespace {

using platform::Messenger;
using platform::MethodCall;
using platform::MethodReply;
using test::drainEvents;
using test::runTask;

// Frames drawn by hand.
class FakeFrames final : public FrameScheduler {
  public:
    void afterNextFrame(std::function<void()> callback) override {
        pending.push_back(std::move(callback));
    }
    // Draws a frame: runs the callbacks waiting for it, then what they posted.
    void frame() {
        for (auto& callback : std::exchange(pending, {})) {
            callback();
        }
        for (int i = 0; i < 4; ++i) {
            drainEvents();
        }
    }
    std::vector<std::function<void()>> pending;
};

class FakeFloor final : public FloorPresence {
  public:
    bool present() const override { return present_; }
    terminal::DeskWindow* mainDeskWindow() const override { return desk; }
    std::optional<QString> activeSymbol() const override { return symbol; }
    void set(bool present) {
        present_ = present;
        notifyListeners();
    }
    void install(terminal::WindowIntents intents) override { installed = std::move(intents); }
    void withdraw(const void* owner) override {
        if (installed.owner == owner) {
            installed = {};
        }
    }
    bool present_ = false;
    terminal::DeskWindow* desk = nullptr;
    std::optional<QString> symbol;
    terminal::WindowIntents installed;
};

// Stands for a desk window: only its address is compared.
terminal::DeskWindow* fakeDesk(int& anchor) {
    return reinterpret_cast<terminal::DeskWindow*>(&anchor);
}

// The host's end of the windows channel: records every call, makes a view for each window it
// opens (or later, when told), and answers as configured.
class FakeHost {
  public:
    FakeHost(Messenger& messenger, ViewRegistry& registry)
        : messenger_(messenger), registry_(registry), main_(registry.registerView(&mainView_)) {
        install();
    }

    void install() {
        messenger_.setHandler(Messenger::Side::Host, MacWindows::kChannel, &owner_,
                              [this](const MethodCall& call) { return answer(call); });
    }
    void uninstall() {
        messenger_.setHandler(Messenger::Side::Host, MacWindows::kChannel, nullptr, {});
    }

    MethodReply answer(const MethodCall& call) {
        calls.push_back(call);
        if (call.method == "open") {
            if (onOpen) {
                onOpen(call);
            }
            const QString symbol = call.argumentMap().value("symbol").toString();
            if (refuse.contains(symbol)) {
                return MethodReply::error("unsupported", "This Paneo engine cannot add views.");
            }
            if (viewsLater) {
                return MethodReply::success(qint64(nextViewId_++));
            }
            views_.push_back(std::make_unique<QObject>());
            nextViewId_ = registry_.registerView(views_.back().get()) + 1;
            return MethodReply::success(qint64(nextViewId_ - 1));
        }
        return MethodReply::success();
    }

    // Makes the views of windows opened with `viewsLater` set.
    void registerPendingViews() {
        while (static_cast<std::int64_t>(views_.size()) + 1 < nextViewId_) {
            views_.push_back(std::make_unique<QObject>());
            registry_.registerView(views_.back().get());
        }
    }
    void destroyView(std::int64_t viewId) { views_[static_cast<std::size_t>(viewId - 1)].reset(); }

    // Calls from the host to the app; the reply of each.
    QVariant send(const QString& method, const QVariant& arguments) {
        const platform::MethodChannel channel(messenger_, MacWindows::kChannel,
                                              Messenger::Side::Host);
        const MethodReply reply = runTask(channel.invoke(method, arguments));
        EXPECT_EQ(reply.kind, MethodReply::Kind::Value) << method.toStdString();
        return reply.value;
    }

    QStringList methods() const {
        QStringList list;
        for (const MethodCall& call : calls) {
            list.append(call.method);
        }
        return list;
    }
    QVariantMap argumentsOf(int i) const {
        return calls.at(static_cast<std::size_t>(i)).argumentMap();
    }

    std::vector<MethodCall> calls;
    std::set<QString> refuse;
    bool viewsLater = false;
    std::function<void(const MethodCall&)> onOpen;

  private:
    Messenger& messenger_;
    ViewRegistry& registry_;
    QObject owner_;
    QObject mainView_;
    std::int64_t main_;
    std::int64_t nextViewId_ = 1;
    std::vector<std::unique_ptr<QObject>> views_;
};

QVariantMap viewIdArgs(qint64 viewId) {
    return {{"viewId", viewId}};
}

QVariantMap frameArgs(qint64 viewId, double x) {
    return {{"viewId", viewId},
            {"frame", QVariantMap{{"x", x}, {"y", 40.0}, {"w", 900.0}, {"h", 700.0}}},
            {"screen", QVariantMap{{"id", "2"}, {"name", "Studio Display"}}}};
}

struct World {
    World() : host(messenger, registry) {}

    void startWith(const char* stored = nullptr) {
        if (stored) {
            store.setString(WindowRecords::kKey, QString::fromUtf8(stored));
        }
        runTask(windows.start(api));
        drainEvents();
    }
    QString stored() const { return store.getString(WindowRecords::kKey).value_or("(none)"); }
    std::vector<std::int64_t> slotViews() {
        std::vector<std::int64_t> ids;
        for (const SlotPtr& slot : windows.windowSlots().value()) {
            ids.push_back(slot->viewId);
        }
        return ids;
    }

    Messenger messenger;
    ViewRegistry registry;
    FakeHost host;
    platform::InMemoryPreferencesStore store;
    FakeFloor floor;
    FakeFrames frames;
    HostApi api{.messenger = messenger, .registry = registry};
    MacWindows windows{{.preferences = store, .floor = floor, .frames = frames}};
};

const char* kThreeRecords =
    R"([{"id":1,"symbol":"AAA","frame":{"x":10.0,"y":20.0,"w":800.0,"h":600.0},)"
    R"("screen":{"id":"1","name":"Built-in"}},{"id":2,"symbol":"BBB"},)"
    R"({"id":3,"symbol":"CCC","screen":{"name":"Side"}}])";

TEST(MacWindows, StartTitlesTheMainWindowOnceAndReopensTheRecordsAfterAFrame) {
    World world;
    world.floor.present_ = true;
    world.startWith(kThreeRecords);
    EXPECT_TRUE(world.windows.started());
    EXPECT_EQ(world.host.methods(), QStringList{"setTitle"});
    EXPECT_EQ(world.host.argumentsOf(0),
              (QVariantMap{{"viewId", qint64(0)}, {"title", "PloverMint"}}));
    runTask(world.windows.start(world.api));
    EXPECT_EQ(world.host.calls.size(), 1u);

    world.frames.frame();
    ASSERT_EQ(world.host.methods(), (QStringList{"setTitle", "open", "open", "open"}));
    EXPECT_EQ(
        world.host.argumentsOf(1),
        (QVariantMap{{"symbol", "AAA"},
                     {"frame", QVariantMap{{"x", 10.0}, {"y", 20.0}, {"w", 800.0}, {"h", 600.0}}},
                     {"screen", QVariantMap{{"id", "1"}, {"name", "Built-in"}}}}));
    EXPECT_EQ(world.host.argumentsOf(2), (QVariantMap{{"symbol", "BBB"}}));
    EXPECT_EQ(world.host.argumentsOf(3),
              (QVariantMap{{"symbol", "CCC"}, {"screen", QVariantMap{{"name", "Side"}}}}));
    EXPECT_EQ(world.slotViews(), (std::vector<std::int64_t>{1, 2, 3}));
    const SlotPtr first = world.windows.windowSlots().value().front();
    EXPECT_EQ(first->recordId, 1);
    EXPECT_FALSE(first->searchOnOpen);
    EXPECT_EQ(first->view, world.registry.view(1));
    EXPECT_EQ(world.windows.symbolOf(*first), "AAA");
}

TEST(MacWindows, OnlyTheWindowsNotOpenAreRestoredAndOnlyTheNewestChangeActs) {
    World world;
    world.host.refuse = {"BBB"};
    world.floor.present_ = true;
    test::LogCapture log;
    world.startWith(kThreeRecords);
    world.frames.frame();
    EXPECT_EQ(world.slotViews(), (std::vector<std::int64_t>{1, 2}));  // AAA and CCC
    EXPECT_EQ(world.windows.records()->records().size(), 3u);  // a refused restore keeps its record
    EXPECT_EQ(log.lines(), QStringList{"plovermint/windows open: unsupported This Paneo engine "
                                       "cannot add views."});

    // Out and back in before a frame: the sign-out does nothing, the sign-in reopens only BBB.
    world.host.refuse.clear();
    world.host.calls.clear();
    world.floor.set(false);
    world.floor.set(true);
    world.frames.frame();
    EXPECT_EQ(world.host.methods(), QStringList{"open"});
    EXPECT_EQ(world.host.argumentsOf(0).value("symbol"), "BBB");
    EXPECT_EQ(world.slotViews(), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(MacWindows, ServicesGoingStopARestoreAndCloseALateWindow) {
    World world;
    world.floor.present_ = true;
    world.host.onOpen = [&](const MethodCall& call) {
        if (call.argumentMap().value("symbol") == "BBB") {
            world.floor.set(false);
        }
    };
    world.startWith(kThreeRecords);
    world.frames.frame();
    // AAA opened; BBB was answered after the services went: closed at once, no slot.
    EXPECT_EQ(world.host.methods(), (QStringList{"setTitle", "open", "open", "close"}));
    EXPECT_EQ(world.host.argumentsOf(3), viewIdArgs(2));
    EXPECT_EQ(world.slotViews(), (std::vector<std::int64_t>{1}));

    world.frames.frame();  // the sign-out's own frame: AAA's slot goes
    EXPECT_TRUE(world.slotViews().empty());
    EXPECT_EQ(world.host.calls.size(), 4u);
    world.frames.frame();  // one frame later the host closes it
    EXPECT_EQ(world.host.methods().last(), "close");
    EXPECT_EQ(world.host.calls.back().argumentMap(), viewIdArgs(1));
    EXPECT_EQ(world.windows.records()->records().size(), 3u);
}

TEST(MacWindows, SignOutClosesEveryWindowAndSignInReopensThemWhereTheyWere) {
    World world;
    world.startWith(R"([{"id":1,"symbol":"AAA"},{"id":2,"symbol":"BBB"}])");
    EXPECT_TRUE(world.frames.pending.empty());  // no services yet: nothing to do
    world.floor.set(true);
    world.frames.frame();
    ASSERT_EQ(world.slotViews(), (std::vector<std::int64_t>{1, 2}));
    world.host.send("frameChanged", frameArgs(1, 100));
    world.host.send("frameChanged", frameArgs(2, 300));

    world.floor.set(false);
    world.frames.frame();
    world.frames.frame();
    EXPECT_TRUE(world.slotViews().empty());
    world.host.calls.clear();
    world.floor.set(true);
    world.frames.frame();
    ASSERT_EQ(world.host.methods(), (QStringList{"open", "open"}));
    EXPECT_EQ(world.host.argumentsOf(0).value("frame").toMap().value("x"), 100.0);
    EXPECT_EQ(world.host.argumentsOf(1).value("frame").toMap().value("x"), 300.0);
    EXPECT_EQ(world.host.argumentsOf(1).value("screen"),
              (QVariantMap{{"id", "2"}, {"name", "Studio Display"}}));
    EXPECT_EQ(world.slotViews(), (std::vector<std::int64_t>{3, 4}));
}

TEST(MacWindows, OpenSymbolAddsARecordAndSearchesOnlyWithoutASymbol) {
    World world;
    world.floor.present_ = true;
    world.floor.symbol = "ABC";
    world.startWith();
    world.frames.frame();
    runTask(world.windows.openSymbol());
    runTask(world.windows.openSymbol(QStringLiteral("XYZ")));
    world.floor.symbol.reset();
    runTask(world.windows.openSymbol());
    EXPECT_EQ(world.stored(), R"([{"id":1,"symbol":"ABC"},{"id":2,"symbol":"XYZ"},)"
                              R"({"id":3,"symbol":"CLD"}])");
    const SlotList& open = world.windows.windowSlots().value();
    ASSERT_EQ(open.size(), 3u);
    EXPECT_TRUE(open[0]->searchOnOpen);
    EXPECT_FALSE(open[1]->searchOnOpen);
    EXPECT_TRUE(open[2]->searchOnOpen);
    EXPECT_EQ(world.host.argumentsOf(1), (QVariantMap{{"symbol", "ABC"}}));

    // A refused window leaves no record behind.
    world.host.refuse = {"BAD"};
    test::LogCapture log;
    runTask(world.windows.openSymbol(QStringLiteral("BAD")));
    EXPECT_EQ(world.windows.records()->records().size(), 3u);
    EXPECT_EQ(log.lines().size(), 1);
    // Without a host handler: silently nothing, and no record either.
    world.host.uninstall();
    runTask(world.windows.openSymbol(QStringLiteral("NOHOST")));
    EXPECT_EQ(world.windows.records()->records().size(), 3u);
    EXPECT_EQ(log.lines().size(), 1);
}

TEST(MacWindows, OpenSymbolWithoutServicesOnlyShowsTheMainWindow) {
    World world;
    runTask(world.windows.openSymbol(QStringLiteral("XYZ")));  // before start: no host yet
    EXPECT_TRUE(world.host.calls.empty());
    world.startWith();
    runTask(world.windows.openSymbol(QStringLiteral("XYZ")));  // signed out
    EXPECT_EQ(world.host.methods(), (QStringList{"setTitle", "showMain"}));
    EXPECT_EQ(world.host.argumentsOf(1), QVariantMap{});
    EXPECT_TRUE(world.windows.records()->records().empty());
    EXPECT_FALSE(world.store.containsKey(WindowRecords::kKey));
}

TEST(MacWindows, StartInstallsTheIntentsTheFloorsViewsUse) {
    World world;
    int mainAnchor = 0;
    world.floor.present_ = true;
    world.floor.desk = fakeDesk(mainAnchor);
    EXPECT_EQ(world.floor.installed.owner, nullptr);
    world.startWith();
    world.frames.frame();
    const terminal::WindowIntents intents = world.floor.installed;
    ASSERT_EQ(intents.owner, &world.windows);
    ASSERT_TRUE(intents.openSymbolWindow && intents.keyDeskWindow);

    runTask(intents.openSymbolWindow(QStringLiteral("XYZ")));
    EXPECT_EQ(world.host.methods(), (QStringList{"setTitle", "open"}));
    EXPECT_EQ(world.host.argumentsOf(1), (QVariantMap{{"symbol", "XYZ"}}));
    ASSERT_EQ(world.windows.windowSlots().value().size(), 1u);
    EXPECT_FALSE(world.windows.windowSlots().value().front()->searchOnOpen);

    EXPECT_EQ(intents.keyDeskWindow(), fakeDesk(mainAnchor));
    world.host.send("keyChanged", viewIdArgs(1));
    EXPECT_EQ(intents.keyDeskWindow(), nullptr) << "the key symbol window has no desk yet";
}

TEST(MacWindows, ThePublishedFloorLendsTheIntentsToEveryFloorUntilTheirOwnerTakesThemBack) {
    using terminal::FloorServices;
    FloorPresence& floor = FloorPresence::published();
    int owner = 0;
    int keyAnchor = 0;
    auto first = std::make_shared<const FloorServices>();
    FloorServices::current().set(first);
    EXPECT_EQ(first->keyDeskWindow(), nullptr) << "the main window's, which it has none of";
    floor.install({.owner = &owner, .openSymbolWindow = {}, .keyDeskWindow = [&] {
                       return fakeDesk(keyAnchor);
                   }});
    EXPECT_EQ(first->keyDeskWindow(), fakeDesk(keyAnchor));
    runTask(first->openSymbolWindow(QStringLiteral("XYZ")));  // no such intent: nothing

    auto second = std::make_shared<const FloorServices>();
    FloorServices::current().set(second);
    EXPECT_EQ(second->keyDeskWindow(), fakeDesk(keyAnchor));
    floor.withdraw(&keyAnchor);
    EXPECT_EQ(second->keyDeskWindow(), fakeDesk(keyAnchor)) << "only their owner withdraws them";
    floor.withdraw(&owner);
    EXPECT_EQ(second->keyDeskWindow(), nullptr);
    FloorServices::current().set(nullptr);
}

TEST(MacWindows, ALateOpenReplyAfterSignOutClosesTheWindowAndKeepsItsRecord) {
    World world;
    world.floor.present_ = true;
    world.startWith();
    world.frames.frame();
    world.host.onOpen = [&](const MethodCall&) { world.floor.set(false); };
    runTask(world.windows.openSymbol(QStringLiteral("XYZ")));
    EXPECT_EQ(world.host.methods().mid(1), (QStringList{"open", "close"}));
    EXPECT_TRUE(world.slotViews().empty());
    EXPECT_EQ(world.stored(), R"([{"id":1,"symbol":"XYZ"}])");
}

TEST(MacWindows, HostCallsMoveTheKeyWindowStoreFramesAndCloseWindows) {
    World world;
    int mainAnchor = 0;
    int deskAnchor = 0;
    world.floor.present_ = true;
    world.floor.desk = fakeDesk(mainAnchor);
    world.startWith(R"([{"id":4,"symbol":"AAA","interval":"15"},{"id":5,"symbol":"BBB"}])");
    world.frames.frame();
    SymbolWindowSlot& slot = *world.windows.windowSlots().value().front();
    int changes = 0;
    const auto listener = world.windows.changes().addListener([&] { ++changes; });

    EXPECT_EQ(world.windows.keyDeskWindow(), fakeDesk(mainAnchor));  // no key view yet
    EXPECT_TRUE(world.host.send("keyChanged", viewIdArgs(7)).isNull());
    EXPECT_EQ(world.windows.keyView().value(), 7);
    EXPECT_EQ(world.windows.keyDeskWindow(), nullptr);
    world.host.send("keyChanged", viewIdArgs(1));
    EXPECT_EQ(world.windows.keyDeskWindow(), nullptr);  // its desk is not there yet
    world.windows.attachDesk(slot, fakeDesk(deskAnchor));
    world.windows.attachDesk(slot, fakeDesk(deskAnchor));
    EXPECT_EQ(world.windows.deskEpoch().value(), 1);
    EXPECT_EQ(world.windows.keyDeskWindow(), fakeDesk(deskAnchor));
    world.host.send("keyChanged", viewIdArgs(0));
    EXPECT_EQ(world.windows.keyDeskWindow(), fakeDesk(mainAnchor));
    EXPECT_EQ(changes, 4);  // three key views and one desk

    world.host.send("frameChanged", frameArgs(1, 12.5));
    EXPECT_EQ(world.windows.records()->find(4)->frame,
              (WindowFrame{.x = 12.5, .y = 40, .w = 900, .h = 700}));
    // A frame that does not read keeps the stored one; the screen still changes.
    world.host.send("frameChanged", QVariantMap{{"viewId", qint64(1)},
                                                {"frame", QVariantMap{{"x", 1.0}}},
                                                {"screen", QVariantMap{{"id", "9"}}}});
    EXPECT_EQ(world.windows.records()->find(4)->frame->x, 12.5);
    EXPECT_EQ(world.windows.records()->find(4)->screen, (WindowScreen{.id = QStringLiteral("9")}));
    world.windows.saveSymbol(slot, "ZZZ");
    EXPECT_EQ(world.windows.symbolOf(slot), "ZZZ");
    EXPECT_EQ(world.windows.chartStoreOf(slot)->interval(),
              (market::Timeframe{market::IntervalUnit::minute, 15}));

    // The user closes the window: its record goes, and so does its slot.
    world.host.send("closed", viewIdArgs(1));
    EXPECT_EQ(world.slotViews(), (std::vector<std::int64_t>{2}));
    EXPECT_FALSE(world.windows.records()->find(4));
    const QString before = world.stored();
    world.host.send("frameChanged", frameArgs(1, 99));
    EXPECT_EQ(world.stored(), before);
    EXPECT_EQ(world.host.methods().count("close"), 0);  // the host closed it itself
}

TEST(MacWindows, MalformedHostCallsAreIgnored) {
    World world;
    world.floor.present_ = true;
    world.startWith(R"([{"id":1,"symbol":"AAA"}])");
    world.frames.frame();
    const QString before = world.stored();
    const QVariant calls[] = {QVariant(), QVariant(QVariantList{1}),
                              QVariant(QVariantMap{{"viewId", "1"}}),
                              QVariant(QVariantMap{{"viewId", 1.0}}), QVariant(QVariantMap{})};
    for (const QVariant& arguments : calls) {
        EXPECT_TRUE(world.host.send("keyChanged", arguments).isNull());
        world.host.send("closed", arguments);
    }
    EXPECT_FALSE(world.windows.keyView().value());
    EXPECT_EQ(world.slotViews(), (std::vector<std::int64_t>{1}));
    EXPECT_TRUE(world.host.send("somethingElse", viewIdArgs(1)).isNull());
    EXPECT_EQ(world.stored(), before);
}

TEST(MacWindows, ViewsArrivingAndGoingReachTheSlots) {
    World world;
    world.floor.present_ = true;
    world.host.viewsLater = true;
    world.startWith(R"([{"id":1,"symbol":"AAA"},{"id":2,"symbol":"BBB"}])");
    world.frames.frame();
    ASSERT_EQ(world.slotViews(), (std::vector<std::int64_t>{1, 2}));
    EXPECT_FALSE(world.windows.windowSlots().value()[0]->view);
    int published = 0;
    const auto listener = world.windows.windowSlots().addListener([&] { ++published; });
    world.host.registerPendingViews();  // two registrations, each publishes the slots
    EXPECT_EQ(published, 2);
    EXPECT_EQ(world.windows.windowSlots().value()[1]->view, world.registry.view(2));

    world.host.destroyView(1);
    EXPECT_EQ(world.slotViews(), (std::vector<std::int64_t>{2}));
    // Its mapping stays: a sign-out still asks the host to close it.
    world.floor.set(false);
    world.frames.frame();
    world.frames.frame();
    EXPECT_EQ(world.host.methods().count("close"), 2);
}

TEST(MacWindows, CloseFromTheAppKeepsTheRecordAndUnknownIdsDoNothing) {
    World world;
    world.floor.present_ = true;
    world.startWith(R"([{"id":1,"symbol":"AAA"}])");
    world.frames.frame();
    world.host.calls.clear();
    runTask(world.windows.close(42));
    EXPECT_TRUE(world.host.calls.empty());
    auto closing = world.windows.close(1);
    EXPECT_TRUE(world.slotViews().empty());
    EXPECT_TRUE(world.host.calls.empty());
    world.frames.frame();
    runTask(std::move(closing));
    EXPECT_EQ(world.host.methods(), QStringList{"close"});
    EXPECT_EQ(world.windows.records()->records().size(), 1u);
}

TEST(MacWindows, AHostErrorIsOneDebugLine) {
    World world;
    world.host.uninstall();
    world.messenger.setHandler(
        Messenger::Side::Host, MacWindows::kChannel, &world.registry, [](const MethodCall& call) {
            return call.method == "showMain"
                       ? MethodReply::error("boom", QString())
                       : MethodReply::error("bad_arguments", "setTitle got {}.");
        });
    test::LogCapture log;
    world.startWith();
    runTask(world.windows.showMain());
    EXPECT_EQ(log.lines(),
              (QStringList{"plovermint/windows setTitle: bad_arguments setTitle got {}.",
                           "plovermint/windows showMain: boom null"}));
}

}  // namespace
}  // namespace pm::app::mac
