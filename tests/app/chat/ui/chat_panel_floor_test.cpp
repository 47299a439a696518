// The chat panel over the local floor with a second trader: the snapshot fills the list, the
// other's mention counts once, muting hides and recounts, a delete removes the row on the
// "deleted" frame, reports answer in the snack bar, suggestions come from "handles", the server's
// refusals reach the composer and the controller, a shared fill posts a "buy" row, and mentions
// are marked seen only while the panel's window is key and the application is in front.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "../../terminal/account_feed_fixture.h"
#include "api/client_exceptions.h"
#include "app/auth/identity.h"
#include "app/chat/chat_controller.h"
#include "app/chat/ui/chat_panel.h"
#include "app/settings/trader_prefs.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "floor_server/floor_fixture.h"
#include "floor_server/floor_other_trader.h"
#include "platform/app_lifecycle.h"

namespace chat_panel_floor_test {

using namespace pm;
using app::chat::ChatController;
using app::chat::ChatPanel;
using app::chat::ChatRow;
using pm::test::processEventsUntil;
using pm::test::runTask;

// Runs the real controller and panel for ann against the local floor, with bob as a second client.
// Tests act through either client or the widgets, then wait for the floor's frames to change the
// rows. The application starts hidden, so mentions stay unread until a test brings it to the
// front.
class ChatOnTheFloor : public test::FloorTest {
  protected:
    ChatOnTheFloor() {
        signIn();  // ann's GitHub handle is her floor name
        identity.named(QStringLiteral("ann"));
        // Gives bob a name on the floor, which the handle suggestions look up.
        runTask(bob.client.username.claimUsername("bob"));
        lifecycle.set(platform::LifecycleState::hidden);  // nothing is marked seen yet
    }
    // The window owns the panel, and the panel refers to the chat, so the window goes first. The
    // events left over are then run while the other members still exist.
    ~ChatOnTheFloor() override {
        delete window;
        chat.dispose();
        test::drainEvents();
    }

    void open() {
        chat.start();
        window = new QWidget;
        // Installed before the panel is built, because snack bars are looked up through this
        // window's context.
        app::terminal::WindowContext::install(window);
        window->resize(420, 640);
        auto* box = new QVBoxLayout(window);
        // View id 0 stands for this window, so keyView 7 means that another window is key. While
        // keyView is unset, bringing the application to the front is enough to mark mentions seen,
        // as the first test shows.
        panel =
            new ChatPanel({.chat = chat,
                           .onSymbol = [this](const QString& s) { symbols.push_back(s); },
                           .touch = false,
                           .catalog = &parts.catalog,
                           .lifecycle = &lifecycle,
                           .keyView = &keyView,
                           .isWindowOf = [](std::int64_t id, const QWidget*) { return id == 0; },
                           .timers = nullptr,
                           .openTrader = {}},
                          window);
        box->addWidget(panel);
        window->show();
    }
    bool until(const std::function<bool()>& done) { return stepUntil(done); }
    // Finds a row by its exact text, or gives null when the panel shows none. The pointer is good
    // only while the row exists: muting and deleting remove rows, so look the row up again
    // afterwards.
    ChatRow* rowWith(const QString& text) const {
        for (const auto& [id, row] : panel->rows()) {
            if (row->item().text == text) {
                return row;
            }
        }
        return nullptr;
    }
    // The text of the snack bar now showing in this window, or nothing when there is none, which
    // lets a test poll it with until().
    std::optional<QString> snack() const {
        const auto* bar =
            app::terminal::currentSnackBar(app::terminal::WindowContext::of(window).overlays());
        return bar ? std::optional(bar->text()) : std::nullopt;
    }
    QString me() const { return manager.current()->authUserId.toString(QUuid::WithoutBraces); }

    test::OtherTrader bob{server, "bob"};
    test::FloorFeedParts parts{client, server.clock().nowMilliseconds()};
    // The fetched handle is empty; the name "ann" comes from the constructor's call to named().
    app::auth::Identity identity{
        {.handle = []() -> QCoro::Task<api::TraderNameWire> { co_return api::TraderNameWire{}; },
         .session = manager}};
    app::shell::TraderPrefs prefs{
        {.fetch = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
         .save = [](QString) -> QCoro::Task<void> { co_return; }}};
    platform::InMemoryPreferencesStore preferences;
    core::Observable<bool> signingOut{false};
    // Declared after the identity, preferences and sign-out flag it is built from, so they are
    // constructed before it and destroyed after it. Keep that order.
    ChatController chat{ChatController::servicesOf(client, prefs, identity, preferences,
                                                   {.signingOut = &signingOut, .session = &manager},
                                                   core::Clock::system())};
    // The panel is given pointers to this and to keyView. Both are declared after the chat, but
    // the destructor deletes the panel before any member goes.
    platform::FakeAppLifecycle lifecycle;
    core::Observable<std::optional<std::int64_t>> keyView;
    QWidget* window = nullptr;
    ChatPanel* panel = nullptr;
    std::vector<QString> symbols;
};

TEST_F(ChatOnTheFloor, TheRoomFillsThePanelCountsMentionsAndFollowsMutesAndDeletes) {
    // Sent before the panel opens, so this message comes with the room's first contents; the two
    // below arrive while the panel is already listening.
    runTask(bob.client.chat.send("good morning"));
    open();
    ASSERT_TRUE(until([&] { return rowWith("good morning") != nullptr; }));
    EXPECT_TRUE(chat.connected());
    const auto* online = panel->findChild<QLabel*>("chat-online");
    EXPECT_TRUE(online->text().endsWith(QStringLiteral("online")));

    runTask(bob.client.chat.send("@ann hi"));
    runTask(client.chat.send("@ann note to self"));
    ASSERT_TRUE(until([&] { return rowWith("@ann note to self") && rowWith("@ann hi"); }));
    // Unread stays at 0 until the stored seen time has been read, so checking the count earlier
    // could fail for that reason alone.
    ASSERT_TRUE(until([&] { return chat.seenMs().has_value(); }));
    test::drainEvents();
    EXPECT_TRUE(panel->atBottom()) << "the list opens at its newest item";
    EXPECT_EQ(chat.unread.value(), 1) << "the other's mention, not my own";

    ChatRow* hers = rowWith("@ann hi");
    // The row may be gone after this call, so hers is not used again and the checks below search
    // by text.
    hers->choose(ChatRow::MenuChoice::mute, false);
    EXPECT_EQ(rowWith("@ann hi"), nullptr) << "muted messages leave at once";
    EXPECT_EQ(chat.unread.value(), 0);
    chat.unmute(bob.id.toString(QUuid::WithoutBraces));
    ASSERT_NE(rowWith("@ann hi"), nullptr);
    EXPECT_EQ(chat.unread.value(), 1);

    // Unlike a mute, which acts locally and is checked at once, a delete has to go to the floor
    // and back before the row leaves.
    rowWith("@ann note to self")->choose(ChatRow::MenuChoice::deleteItem, false);
    ASSERT_TRUE(until([&] { return rowWith("@ann note to self") == nullptr; }));

    // Coming to the front marks the mention seen.
    lifecycle.set(platform::LifecycleState::resumed);
    ASSERT_TRUE(until([&] { return chat.unread.value() == 0; }));
}

// Through the row's own menu, opened from its more button: muting the writer takes the row,
// with its button and menu, away once the menu has closed, never while the menu is still
// handling the choice.
TEST_F(ChatOnTheFloor, MutingFromTheRowsOwnMenuTakesTheRowAwayOnceTheMenuClosed) {
    runTask(bob.client.chat.send("@ann hi"));
    open();
    ASSERT_TRUE(until([&] { return rowWith("@ann hi") != nullptr; }));
    // A QPointer turns null when its object is destroyed, which is how the end of the test can
    // tell that the row is really gone and not just hidden.
    const QPointer<ChatRow> hers = rowWith("@ann hi");
    bool chosen = false;
    // Queued before the click, because the click does not return until the menu has closed. The
    // timer fires inside the menu's own event loop and makes the choice from there.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failed assertion here leaves the lambda, not the test. The check of chosen after the
        // click is what then stops the test.
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text().startsWith(QStringLiteral("Mute"))) {
                menu->setActiveAction(action);
                chosen = true;
            }
        }
        // Return triggers the action made active above, so the choice takes the same path as a
        // trader using the keyboard.
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(hers->moreButton(), Qt::LeftButton);
    ASSERT_TRUE(chosen);
    // The row is removed only after the menu has finished with the choice, so the pending events
    // must run before the checks.
    test::drainEvents();
    EXPECT_TRUE(hers.isNull());
    EXPECT_EQ(rowWith("@ann hi"), nullptr);
    EXPECT_TRUE(chat.muted().contains(bob.id.toString(QUuid::WithoutBraces)));
}

TEST_F(ChatOnTheFloor, MentionsAreNotMarkedSeenWhileAnotherWindowIsKey) {
    runTask(bob.client.chat.send("@ann look"));
    // Set before the window opens, so that there is no moment in which the application is in front
    // and this window could pass for the key one.
    keyView.set(7);
    lifecycle.set(platform::LifecycleState::resumed);
    open();
    ASSERT_TRUE(until([&] { return rowWith("@ann look") && chat.seenMs().has_value(); }));
    // The condition is never true, so events run for the full 300 milliseconds. That gives a wrong
    // marking time to happen; checking at once would prove little.
    processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(chat.unread.value(), 1);
    // Nothing but the key window changes here, so it alone must be enough to mark the waiting
    // mention seen.
    keyView.set(0);
    ASSERT_TRUE(until([&] { return chat.unread.value() == 0; }));
}

TEST_F(ChatOnTheFloor, ReportsAndRefusalsAnswerInTheSnackBarAndTheComposer) {
    const api::ChatItemWire hers = runTask(bob.client.chat.send("report me"));
    open();
    ASSERT_TRUE(until([&] { return rowWith("report me") != nullptr; }));
    rowWith("report me")->choose(ChatRow::MenuChoice::report, false);
    ASSERT_TRUE(
        until([&] { return snack() == QStringLiteral("Reported. Thanks for flagging it."); }));

    const api::ChatItemWire gone = runTask(bob.client.chat.send("gone soon"));
    // A row whose menu was opened before the writer deleted the message.
    std::vector<QString> snacks;
    // This row stands outside the panel and has its own snack callback. The "deleted" frame
    // therefore cannot take it away, and its answer lands in snacks instead of the window's snack
    // bar.
    ChatRow opened(gone, chat, {.snack = [&](const QString& text) { snacks.push_back(text); }});
    runTask(bob.client.chat.delete_(gone.id));
    opened.choose(ChatRow::MenuChoice::report, false);
    ASSERT_TRUE(until([&] { return !snacks.empty(); }));
    EXPECT_EQ(snacks, std::vector<QString>{"No such message."});

    try {
        // One character over the limit of 500. The floor's refusal reaches the caller as a typed
        // exception that carries both the reason and the limit.
        runTask(chat.send(QString(501, u'x')));
        ADD_FAILURE() << "a 501-character message went through";
    } catch (const api::ChatRefusedException& refusal) {
        EXPECT_EQ(refusal.code, api::ChatRefusal::length);
        EXPECT_EQ(refusal.maxLength, 500);
    }

    // Five messages in quick succession go through. The sixth is typed into the composer, so that
    // its refusal appears in the panel's error label.
    for (int i = 0; i < 5; ++i) {
        runTask(chat.send(QStringLiteral("line %1").arg(i)));
    }
    auto* input = panel->findChild<QPlainTextEdit*>("chat-input");
    input->setFocus();
    QTest::keyClicks(input, "one too many");
    QTest::mouseClick(panel->findChild<QToolButton*>("chat-send"), Qt::LeftButton);
    auto* error = panel->findChild<QLabel*>("chat-error");
    ASSERT_TRUE(until([&] { return !error->isHidden(); }));
    EXPECT_EQ(error->text(), QStringLiteral("Too many messages: wait a few seconds."));
    // A refused message must not clear the input, or the trader would have to type it again.
    EXPECT_EQ(input->toPlainText(), QStringLiteral("one too many")) << "the text stays";
}

TEST_F(ChatOnTheFloor, SuggestionsComeFromTheServersHandles) {
    open();
    ASSERT_TRUE(until([&] { return chat.connected(); }));
    auto* input = panel->findChild<QPlainTextEdit*>("chat-input");
    input->setFocus();
    QTest::keyClicks(input, "hi @bo");
    // Suggestions need an answer from the floor, so this waits for up to five seconds rather than
    // checking straight after the typing.
    ASSERT_TRUE(processEventsUntil(
        [&] { return panel->findChild<QToolButton*>("chat-suggestion-bob") != nullptr; },
        std::chrono::seconds(5)));
    QTest::mouseClick(panel->findChild<QToolButton*>("chat-suggestion-bob"), Qt::LeftButton);
    EXPECT_EQ(input->toPlainText(), QStringLiteral("hi @bob "));
    // Accepting the suggestion replaces "@bo" with "@bob " and leaves the cursor behind the added
    // space: "hi @bob " is 8 characters long.
    EXPECT_EQ(input->textCursor().position(), 8);
    ASSERT_TRUE(processEventsUntil([&] { return panel->composer().suggestions().empty(); }));
}

TEST_F(ChatOnTheFloor, ASharedFillPostsABuyRow) {
    open();
    // The flag has no value until the floor's setting has been read, so the test waits for it
    // before changing it.
    ASSERT_TRUE(until([&] { return chat.shareTrades().has_value(); }));
    // Sharing must be on before the order is placed, since it is the fill that posts the row.
    runTask(chat.setShareTrades(true));
    runTask(client.exchange.place(
        api::ExchangePlaceRequest{.symbol = "CLD", .side = "buy", .kind = "market", .qty = 1}));
    // Matches on kind and writer together, so that another trader's event or an ordinary message
    // by ann cannot satisfy the check.
    ASSERT_TRUE(until([&] {
        return std::ranges::any_of(panel->rows(), [&](const auto& entry) {
            return entry.second->item().kind == u"buy" && entry.second->item().userId == me();
        });
    }));
}

}  // namespace chat_panel_floor_test
