/*
 * Drives the state behind the floor, which publishes its feed, desk, chat and window as the
 * current services while it lives and withdraws them on dispose. Most tests hand it a surface of
 * recording callbacks, so toasts, push offers and window activations land in vectors, and frame
 * callbacks wait for runFrames. Push taps go from the pending slot through such a frame to the
 * router, or to a phone shell when one is registered. The last two tests mount the real view and
 * read toasts from window overlays.
 */
#include "app/shell/floor_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "app/shell/ui/floor_host_view.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "broker/broker_records.h"
#include "shell_floor_fixture.h"

namespace pm::app::shell {
namespace {

using test::drainEvents;
using test::processEventsUntil;
using test::runTask;

using terminal::FloorAlert;
using terminal::FloorServices;
using terminal::ToastKind;

struct Toast {
    QString text;
    ToastKind kind;
};

class FloorHostTest : public test::ShellOnTheFloor {
  protected:
    // Each callback writes to this fixture, so a host built on it must be gone before the fixture
    // is. Frame callbacks are stored and not run, which lets a test stop between a tap and its
    // opening.
    FloorHostState::Surface surface() {
        return {
            .toast =
                [this](const QString& text, ToastKind kind) {
                    toasts.push_back({text, kind});
                },
            .askForPush = [this](const FloorAlert& alert) { offers.push_back(alert); },
            .afterFrame =
                [this](std::function<void()> callback) { frames.push_back(std::move(callback)); },
            // Where the router stood when the window came forward: before the target opened.
            .bringForward =
                [this](const QString& token) {
                    broughtForward.push_back({token, router.path()});
                },
        };
    }
    std::unique_ptr<FloorHostState> host(std::optional<QString> symbol = std::nullopt) {
        return std::make_unique<FloorHostState>(services(), std::move(symbol), surface());
    }
    platform::FakePushMessaging& fakePush() {
        return static_cast<platform::FakePushMessaging&>(*fakes->push);
    }
    void runFrames() {
        // The list is taken out before the first call, so a callback that asks for another frame
        // lands in the emptied list and waits for the next run. Looping over frames itself would
        // let the vector grow under the loop.
        for (auto callbacks = std::exchange(frames, {}); auto& callback : callbacks) {
            callback();
        }
    }

    std::vector<Toast> toasts;
    std::vector<FloorAlert> offers;
    std::vector<std::function<void()>> frames;
    std::vector<std::pair<QString, QString>> broughtForward;  // token, path at that moment
};

TEST_F(FloorHostTest, TheMainDeskStartsOnTheAddressSymbolAndLaterOnesSwitchTheSameDesk) {
    {
        // The first host ends with this block, so it is gone before the second publishes. Without
        // an address symbol its desk is asked to start on CLD.
        auto plain = host();
        EXPECT_EQ(desksAsked.back(), QStringLiteral("CLD"));
    }
    auto state = host(QStringLiteral("XYZ"));
    EXPECT_EQ(desksAsked.back(), QStringLiteral("XYZ"));
    const std::size_t made = desks.size();
    ASSERT_TRUE(stepUntil([&] { return !state->feed().contracts().empty(); }));
    state->setSymbol(QStringLiteral("GLD"));
    ASSERT_TRUE(
        stepUntil([&] { return state->desk().activeSymbol.value() == QStringLiteral("GLD"); }));
    EXPECT_EQ(desks.size(), made) << "a later symbol switches the desk it has";
    EXPECT_EQ(router.path(), QStringLiteral("/floor")) << "no navigation for an address's symbol";

    // setSymbol changed just the desk, whereas this goes through the address as well: the router
    // carries SLV and the desk follows.
    state->selectSymbol(QStringLiteral("SLV"));
    EXPECT_EQ(router.path(), QStringLiteral("/floor"));
    EXPECT_EQ(router.symbol(), QStringLiteral("SLV"));
    ASSERT_TRUE(
        stepUntil([&] { return state->desk().activeSymbol.value() == QStringLiteral("SLV"); }));
    EXPECT_EQ(desks.size(), made);
}

TEST_F(FloorHostTest, PublishesWhileItLivesAndDisposesEverythingAfterSignOut) {
    auto state = host();
    const auto& published = FloorServices::current().value();
    ASSERT_TRUE(published);
    EXPECT_EQ(published->feed, &state->feed());
    EXPECT_EQ(published->chat, &state->chat());
    EXPECT_EQ(published->window, &state->window());
    EXPECT_EQ(&published->window->desk(), &state->desk());
    EXPECT_TRUE(state->chat().started());
    EXPECT_NE(state->indicatorLayout(), nullptr);

    // Sign-out takes the shell away, and with it the host.
    runTask(manager.updateSignedInUser(std::nullopt));
    EXPECT_EQ(router.path(), QStringLiteral("/"));
    // Dispose ends the parts without destroying them: the host object stays until the test
    // returns, so its feed, desk, window and chat can still be asked whether they are disposed.
    state->dispose();
    EXPECT_FALSE(FloorServices::current().value());
    EXPECT_TRUE(state->feed().disposed());
    EXPECT_TRUE(state->desk().disposed());
    EXPECT_TRUE(state->window().disposed());
    EXPECT_TRUE(state->chat().disposed());
    EXPECT_FALSE(state->mounted());
}

TEST_F(FloorHostTest, AlertsBecomeToastsVoiceLinesAndPushOffersAndLateOnesAreDropped) {
    auto state = host();
    const FloorAlert fill{.line = VoiceLine::buyFilled,
                          .text = QStringLiteral("bought 2 CLD"),
                          .kind = ToastKind::success};
    const FloorAlert quiet{.line = VoiceLine::orderPlaced, .text = std::nullopt};
    state->onAlert(fill);
    state->onAlert(quiet);
    ASSERT_EQ(toasts.size(), 1u) << "a textless alert shows no toast";
    EXPECT_EQ(toasts[0].text, QStringLiteral("bought 2 CLD"));
    EXPECT_EQ(toasts[0].kind, ToastKind::success);
    EXPECT_EQ(said, (std::vector{VoiceLine::buyFilled, VoiceLine::orderPlaced}))
        << "a textless alert still speaks";
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0], fill);

    // A broker's refusal is shown in its own words. The plain runtime error gets the general
    // sentence instead, so "socket closed" does not reach the trader.
    state->toastError(terminal::brokerReasonOf(
        std::make_exception_ptr(broker::BrokerException(QStringLiteral("No room")))));
    state->toastError(
        terminal::brokerReasonOf(std::make_exception_ptr(std::runtime_error("socket closed"))));
    ASSERT_EQ(toasts.size(), 3u);
    EXPECT_EQ(toasts[1].text, QStringLiteral("No room"));
    EXPECT_EQ(toasts[1].kind, ToastKind::error);
    EXPECT_EQ(toasts[2].text, QStringLiteral("The exchange could not take that request"));

    // The feed's own error callback reaches the same toasts.
    ASSERT_TRUE(state->feed().orders().onError);
    state->feed().orders().onError(QStringLiteral("x"));
    EXPECT_EQ(toasts.size(), 4u);

    state->dispose();
    state->onAlert(fill);
    state->toastError(QStringLiteral("late"));
    EXPECT_EQ(toasts.size(), 4u);
    EXPECT_EQ(said.size(), 2u);
    EXPECT_EQ(offers.size(), 2u);
}

TEST_F(FloorHostTest, AnEarlyTapOpensOnceAfterTheNextFrame) {
    // The tap is set before a host exists, so the host has to look at the slot when it is made as
    // well as follow later changes to it.
    push.pendingTap().set(
        push::PushTarget{.symbol = std::nullopt, .to = push::PushDestination::ranks});
    auto state = host();
    EXPECT_EQ(router.path(), QStringLiteral("/floor")) << "nothing before the frame";
    ASSERT_EQ(frames.size(), 1u);
    runFrames();
    EXPECT_EQ(router.path(), QStringLiteral("/leaderboard"));
    EXPECT_FALSE(push.pendingTap().value()) << "the tap was taken";
    runFrames();
    EXPECT_TRUE(frames.empty()) << "opened once";
    ASSERT_EQ(broughtForward.size(), 1u);
    EXPECT_EQ(broughtForward[0], std::pair(QString(), QStringLiteral("/floor")))
        << "the window comes forward before the target opens";

    // A later tap while the host lives, clicked with the desktop's activation token.
    runTask(push.start());
    fakePush().tap({{"kind", "mention"}}, QStringLiteral("token-of-the-click"));
    // The tap has to travel through the event loop to the pending slot before there is a frame
    // callback to run, hence this order.
    drainEvents();
    runFrames();
    EXPECT_EQ(router.path(), QStringLiteral("/floor"));
    ASSERT_EQ(broughtForward.size(), 2u);
    EXPECT_EQ(broughtForward[1].first, QStringLiteral("token-of-the-click"));
    EXPECT_TRUE(push.takeActivationToken().isEmpty()) << "the token goes with its one tap";

    // A strategy tap without bots opens the floor.
    router.go(QStringLiteral("/journal"));
    push.pendingTap().set(
        push::PushTarget{.symbol = std::nullopt, .to = push::PushDestination::strategy});
    runFrames();
    EXPECT_EQ(router.path(), QStringLiteral("/floor"));

    // Gone before its frame: the tap stays for the next host.
    push.pendingTap().set(
        push::PushTarget{.symbol = QStringLiteral("GLD"), .to = push::PushDestination::chart});
    // The frame callback is already queued when the host is disposed. Running it must not take the
    // tap, or the next host would find none.
    state->dispose();
    runFrames();
    EXPECT_TRUE(push.pendingTap().value());
}

// Logs what the host asks of a phone shell, in order, each call as a short string. openChart logs
// the symbol itself, so a chart tap for GLD reads "GLD".
class RecordingPhone final : public push::PhoneShellActions {
  public:
    void showTab(push::PhoneTab tab) override {
        calls.push_back(tab == push::PhoneTab::home ? "home" : "tab");
    }
    void showMore(push::MoreSection) override { calls.push_back("more"); }
    void openChat() override { calls.push_back("chat"); }
    void openChart(const QString& symbol) override { calls.push_back(symbol.toStdString()); }
    // A QCoro task runs at once up to its first suspension, so the call is logged even if the
    // caller does not await it.
    QCoro::Task<void> openTicket(broker::OrderSide side) override {
        calls.push_back(side == broker::OrderSide::buy ? "ticket buy" : "ticket sell");
        co_return;
    }
    std::vector<std::string> calls;
};

TEST_F(FloorHostTest, NarrowWindowsOpenTapsThroughThePhoneShell) {
    auto state = host();
    RecordingPhone phone;
    // Once a phone shell is registered, taps go to it instead of the router: a chart tap calls
    // openChart and a ranks tap calls showMore.
    state->setPhoneShell(&phone);
    push.pendingTap().set(
        push::PushTarget{.symbol = QStringLiteral("GLD"), .to = push::PushDestination::chart});
    runFrames();
    push.pendingTap().set(
        push::PushTarget{.symbol = std::nullopt, .to = push::PushDestination::ranks});
    runFrames();
    EXPECT_EQ(phone.calls, (std::vector<std::string>{"GLD", "more"}));
    EXPECT_EQ(router.path(), QStringLiteral("/floor")) << "the phone shell does not navigate";

    RecordingPhone other;
    // A clear names the shell it is for. If a new shell registers before an older one is torn
    // down, the older one's late clear must not remove the newer.
    state->clearPhoneShell(&other);
    EXPECT_EQ(state->phoneShell(), &phone) << "only the registered shell clears itself";
    state->clearPhoneShell(&phone);
    EXPECT_EQ(state->phoneShell(), nullptr);
}

TEST_F(FloorHostTest, TicketAsksBringTheFloorForward) {
    auto state = host();
    router.go(QStringLiteral("/heatmap"));
    // The ask carries a side but no symbol, so the test waits until the desk has an active one.
    // The desk starts on CLD, and that ends up in the address.
    ASSERT_TRUE(stepUntil([&] { return state->desk().activeSymbol.value().has_value(); }));
    state->window().asks()->ask(broker::OrderSide::buy);
    EXPECT_EQ(router.path(), QStringLiteral("/floor"));
    EXPECT_EQ(router.symbol(), QStringLiteral("CLD"));
}

TEST_F(FloorHostTest, TicketAsksOpenTheTicketSheetWhileThePhoneShellIsShown) {
    auto state = host();
    RecordingPhone phone;
    state->setPhoneShell(&phone);
    router.go(QStringLiteral("/heatmap"));
    state->window().asks()->ask(broker::OrderSide::sell);
    state->window().asks()->ask(broker::OrderSide::buy);
    EXPECT_EQ(phone.calls, (std::vector<std::string>{"ticket sell", "ticket buy"}));
    EXPECT_EQ(router.path(), QStringLiteral("/heatmap")) << "the sheet opens where the trader is";
    // The phone is declared after the host and so is destroyed first; without this the host would
    // be left with a pointer to a dead object.
    state->clearPhoneShell(&phone);
}

TEST_F(FloorHostTest, TheViewIsFoundFromBelowAndShowsToastsInItsWindow) {
    QWidget window;
    window.resize(1000, 700);
    terminal::WindowContext::install(&window, {.styleWindow = false});
    auto* child = new QLabel(QStringLiteral("content"));
    auto* view = new FloorHost(
        services(), std::nullopt, child,
        {.askForPush = [](QWidget*, const FloorAlert&) {}, .appearance = &appearance}, &window);
    EXPECT_EQ(&FloorHost::of(child), &view->state());
    QWidget outside;
    EXPECT_THROW(
        {
            try {
                // EXPECT_THROW looks at the type alone, so the message is checked in an inner
                // catch, which throws the same exception on to it.
                FloorHost::of(&outside);
            } catch (const std::logic_error& e) {
                EXPECT_STREQ(e.what(), "No FloorHost above this widget.");
                throw;
            }
        },
        std::logic_error);
    view->state().onAlert(
        {.line = VoiceLine::sellFilled, .text = QStringLiteral("sold"), .kind = ToastKind::info});
    terminal::Toast* toast = terminal::WindowContext::of(&window).overlays().currentToast();
    ASSERT_NE(toast, nullptr);
    // The view shows the text with a capital first letter; the state passes it on as given, as the
    // recorded "bought 2 CLD" shows.
    EXPECT_EQ(toast->text(), QStringLiteral("Sold"));
    delete view;
    EXPECT_FALSE(FloorServices::current().value());
}

TEST_F(FloorHostTest, ToastsGoToTheKeyDeskWindowTheWindowManagerNames) {
    QWidget window;
    window.resize(1000, 700);
    terminal::WindowContext::install(&window, {.styleWindow = false});
    QWidget symbolWindow;
    symbolWindow.resize(800, 600);
    terminal::WindowContext::install(&symbolWindow, {.styleWindow = false});
    auto* view = new FloorHost(
        services(), std::nullopt, new QLabel(QStringLiteral("content")),
        {.askForPush = [](QWidget*, const FloorAlert&) {}, .appearance = &appearance}, &window);
    terminal::DeskWindow keyed(view->state().desk());
    keyed.toastContext = &symbolWindow;
    // The lambda below captures this pointer by reference, so setting it to null later changes the
    // answer without installing the callback again.
    terminal::DeskWindow* key = &keyed;
    *view->state().floorServices().windows = {
        .owner = this, .openSymbolWindow = {}, .keyDeskWindow = [&key] { return key; }};
    auto toastIn = [](QWidget& shown) {
        terminal::Toast* toast = terminal::WindowContext::of(&shown).overlays().currentToast();
        return toast != nullptr ? toast->text() : QString();
    };

    view->state().onAlert(
        {.line = VoiceLine::sellFilled, .text = QStringLiteral("sold"), .kind = ToastKind::info});
    EXPECT_EQ(toastIn(symbolWindow), QStringLiteral("Sold"));
    EXPECT_EQ(toastIn(window), QString());

    key = nullptr;  // a key symbol window without its desk yet
    view->state().onAlert(
        {.line = VoiceLine::buyFilled, .text = QStringLiteral("bought"), .kind = ToastKind::info});
    EXPECT_EQ(toastIn(window), QStringLiteral("Bought"));
    // The locals would be destroyed before the window and its child view, so deleting the view
    // here keeps the captured pointer and the keyed desk window valid for as long as the view
    // lives.
    delete view;
}

}  // namespace
}  // namespace pm::app::shell
