// The floor chat room over a room stream the test feeds frame by frame, a fake clock, a
// recording caller and an in-memory preference store: the cap on item frames, duplicates,
// deletions, online counts, muting, unread mentions and the seen time, the resubscription rules,
// dispose, the share flag's restore and the retried send's idempotency key.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/client_exceptions.h"
#include "app/auth/identity.h"
#include "app/chat/chat_controller.h"
#include "app/chat/mentions.h"
#include "app/settings/trader_prefs.h"
#include "chat_basics.h"
#include "support/github_sign_in.h"

namespace chat_controller_test {

using namespace pm;
using app::chat::ChatController;
using pm::test::runTask;

// Builds one room item. The id also sets the time unless atMs is given: chatItem(2) is dated 1002,
// so later ids are later items. The handle is the user id without its first two characters, which
// turns "u-bob" into "bob".
api::ChatItemWire chatItem(std::int64_t id, QString kind = QStringLiteral("message"),
                           QString user = QStringLiteral("u-bob"), QString text = {},
                           std::int64_t atMs = 0) {
    api::ChatItemWire item;
    item.id = id;
    item.kind = std::move(kind);
    item.userId = std::move(user);
    item.handle = item.userId.mid(2);
    // An empty text leaves the field unset, so the item has no text at all rather than an empty
    // one.
    if (!text.isEmpty()) {
        item.text = std::move(text);
    }
    item.atMs = atMs == 0 ? 1000 + id : atMs;
    return item;
}

// Builds a frame of the given kind. The deleted id is not set here; a "deleted" frame gets it from
// the test.
api::ChatFrameWire chatFrame(QString kind, std::vector<api::ChatItemWire> items = {},
                             std::int64_t online = 3) {
    api::ChatFrameWire frame;
    frame.kind = std::move(kind);
    frame.items = std::move(items);
    frame.online = online;
    return frame;
}

// Signs the trader in as ann and hands the controller the fakes it inherits from ChatBasics. A
// test calls start(), feeds frames and reads the controller back, with time moving only through
// the fake clock.
class ChatRoom : public ::testing::Test, protected test::ChatBasics {
  protected:
    const QUuid kMe = QUuid::fromString(QStringLiteral("{00000000-0000-4000-8000-0000000000aa}"));

    // The sign-in, the name and the share reply must be in place before start(): unread counting
    // needs to know who the trader is and what they are called, and the share flag is expected to
    // be true straight after the start.
    ChatRoom() {
        runTask(session.updateSignedInUser(
            pm::test::dayLongGithubSignIn(clock.nowMilliseconds(), kMe)));
        identity.named(QStringLiteral("ann"));
        caller.replies.insert(QStringLiteral("chat/shareTrades"), [](const QByteArray&) {
            return api::ChatShareTradesResponse{.value = true}.writeToBuffer();
        });
    }
    // The controller goes first, while the streams and services it refers to still exist. Settling
    // afterwards lets work already queued on the clock finish before those are destroyed too.
    ~ChatRoom() override {
        chat.reset();
        clock.settle();
    }

    // Replaces any controller from an earlier call, so a reference returned before is no longer
    // valid. The old one is destroyed after the new one is built but before the new one starts.
    ChatController& start() {
        chat = std::make_unique<ChatController>(ChatController::Services{
            .room =
                [this] {
                    // Each subscription gets a stream of its own, so rooms.size() counts the
                    // subscriptions made and rooms.back() is the latest one. The resubscription
                    // tests rest on this count.
                    rooms.push_back(std::make_unique<core::StreamController<api::ChatFrameWire>>());
                    return rooms.back()->stream();
                },
            .connection = connection.stream(),
            .caller = caller,
            .prefs = prefs,
            .identity = identity,
            .preferences = preferences,
            .signIn = {.signingOut = &signingOut, .session = &session},
            .clock = clock});
        chat->start();
        // Lets the subscription and the start-up reads, such as the seen time and the share flag,
        // complete before the test looks at the controller.
        clock.settle();
        return *chat;
    }
    // Delivers a frame on the latest subscription and settles the clock, so the caller can check
    // the result on its next line.
    void feed(api::ChatFrameWire frame) {
        rooms.back()->add(std::move(frame));
        clock.settle();
    }
    // Written without braces, the form in which the tests compare user ids on items, so an item
    // from me() counts as the trader's own.
    QString me() const { return kMe.toString(QUuid::WithoutBraces); }

    // Broadcast, because every start() takes this stream again; the drop test does so once per
    // case on the same controller.
    core::StreamController<bool> connection{{.broadcast = true}};
    // Held by pointer so that a stream stays at its address while the vector grows on a
    // resubscription.
    std::vector<std::unique_ptr<core::StreamController<api::ChatFrameWire>>> rooms;
    std::unique_ptr<ChatController> chat;
};

TEST_F(ChatRoom, FramesKeepTheRoomAsTheChannelSaysWithTheCapOnItemFramesOnly) {
    ChatController& room = start();
    EXPECT_FALSE(room.connected());
    EXPECT_EQ(room.online(), 0);

    // 250 items is deliberately more than the 200 that an item frame leaves, so the snapshot shows
    // that it is not trimmed.
    std::vector<api::ChatItemWire> many;
    for (int i = 1; i <= 250; ++i) {
        many.push_back(chatItem(i));
    }
    int notified = 0;
    auto listening = room.addListener([&] { ++notified; });
    feed(chatFrame("snapshot", many, 7));
    EXPECT_TRUE(room.connected());
    EXPECT_EQ(room.online(), 7);
    EXPECT_EQ(room.items().size(), 250u) << "a snapshot is kept whole";

    // 250 held items and a new one make 251; trimming to 200 drops the oldest 51, ids 1 to 51, so
    // the first one left is 52.
    feed(chatFrame("item", {chatItem(251)}, 8));
    ASSERT_EQ(room.items().size(), 200u);
    EXPECT_EQ(room.items().front().id, 52);
    EXPECT_EQ(room.items().back().id, 251);

    // Counts from here to show that a frame full of duplicates still notifies once, because its
    // online count may have changed.
    const int before = notified;
    feed(chatFrame("item", {chatItem(251), chatItem(250)}, 0));
    EXPECT_EQ(room.items().size(), 200u) << "items held already add nothing";
    EXPECT_EQ(room.online(), 0) << "an item frame carrying 0 online sets 0";
    EXPECT_EQ(notified, before + 1);

    api::ChatFrameWire unknown = chatFrame("deleted", {}, 4);
    unknown.deletedId = 9999;
    feed(unknown);
    EXPECT_EQ(room.items().size(), 200u);
    EXPECT_EQ(notified, before + 2) << "an unknown deleted id still notifies";
    EXPECT_EQ(room.online(), 4);

    // The same kind of frame with an id the room holds: 251 was the newest item, so 250 becomes
    // the last.
    api::ChatFrameWire deleted = chatFrame("deleted", {}, 4);
    deleted.deletedId = 251;
    feed(deleted);
    EXPECT_EQ(room.items().back().id, 250);
}

TEST_F(ChatRoom, MutedTradersMessagesLeaveTheRoomAndTheCountButTheirEventsStay) {
    ChatController& room = start();
    prefs.put(QStringLiteral("chat"), core::Json{{"theme", "x"}, {"muted", 5}});
    EXPECT_TRUE(room.mutedHandles().empty()) << "a muted value that is no object reads as empty";
    // Two mentions count: item 1, and item 3 although it is written in capitals and followed by a
    // comma. Item 2 is a "buy" event and carries no text.
    feed(chatFrame("snapshot",
                   {chatItem(1, "message", "u-bob", "hi @ann"), chatItem(2, "buy", "u-bob"),
                    chatItem(3, "message", "u-cat", "@ANN, look")}));
    EXPECT_EQ(room.unread.value(), 2);

    // The mute is stored in the "chat" section of the preferences under the user id, with the
    // handle as its value. It is merged into the section, so "theme" survives.
    room.mute(QStringLiteral("u-bob"), QStringLiteral("bob"));
    const core::Json section = prefs.map(QStringLiteral("chat"));
    EXPECT_EQ(section.value("theme", ""), "x") << "the section's other keys stay";
    EXPECT_EQ(section["muted"], (core::Json{{"u-bob", "bob"}}));
    // Bob's message 1 goes, but his "buy" event 2 stays beside cat's message 3. The unread count
    // falls to the one mention by cat.
    ASSERT_EQ(room.items().size(), 2u);
    EXPECT_EQ(room.items()[0].kind, QStringLiteral("buy"));
    EXPECT_EQ(room.unread.value(), 1);

    prefs.put(QStringLiteral("chat"), core::Json{{"muted", {{"u-bob", "bob"}, {"u-x", 3}}}});
    EXPECT_EQ(room.mutedHandles().size(), 1u) << "entries that are not texts are skipped";
    // The muted message comes back without a new frame, so muting filters what is shown and must
    // not discard the items held.
    room.unmute(QStringLiteral("u-bob"));
    EXPECT_EQ(room.items().size(), 3u);
    EXPECT_EQ(room.unread.value(), 2);
}

TEST_F(ChatRoom, UnreadCountsOthersMentionsAfterTheSeenTimeOnceItIsRead) {
    // The stored time equals that of item 2, which puts one mention before it, one exactly on it
    // and two after it.
    preferences.setInt(ChatController::kSeenKey, 1002);
    ChatController& room = start();
    rooms.back()->add(chatFrame("snapshot", {chatItem(1, "message", "u-bob", "@ann early"),
                                             chatItem(2, "message", "u-bob", "@ann at seen"),
                                             chatItem(3, "message", "u-bob", "@ann later"),
                                             chatItem(4, "message", me(), "@ann myself")}));
    clock.settle();
    EXPECT_EQ(room.seenMs(), 1002);
    EXPECT_EQ(room.unread.value(), 1) << "only the one after the seen time, not my own";

    runTask(room.markMentionsSeen());
    // The seen time moves to the newest item, 1004, even though that is the trader's own message
    // and not a mention that was counted.
    EXPECT_EQ(room.seenMs(), 1004);
    EXPECT_EQ(room.unread.value(), 0);
    EXPECT_EQ(preferences.getInt(ChatController::kSeenKey), 1004);
}

TEST_F(ChatRoom, MarkingMentionsSeenInAnEmptyRoomStoresNow) {
    // An old value is stored first, so the test can tell a write of the present time from a value
    // merely left alone.
    preferences.setInt(ChatController::kSeenKey, 5);
    chat = nullptr;
    ChatController& room = start();
    runTask(room.markMentionsSeen());
    EXPECT_EQ(room.seenMs(), clock.nowMilliseconds());
    EXPECT_EQ(preferences.getInt(ChatController::kSeenKey), clock.nowMilliseconds());
}

TEST_F(ChatRoom, UnreadStaysZeroUntilTheSeenTimeHasBeenRead) {
    start();
    // The read has completed by now; a fresh controller whose read has not run yet:
    ChatController early(
        ChatController::Services{.room = [this] { return rooms.back()->stream(); },
                                 .connection = {},
                                 .caller = caller,
                                 .prefs = prefs,
                                 .identity = identity,
                                 .preferences = preferences,
                                 .signIn = {.signingOut = &signingOut, .session = &session},
                                 .clock = clock});
    // Added before early.start(), since the room callback takes rooms.back() when it is called.
    // Without it the second controller would be given the stream the first one already listens to.
    rooms.push_back(std::make_unique<core::StreamController<api::ChatFrameWire>>());
    rooms.back()->add(chatFrame("snapshot", {chatItem(1, "message", "u-bob", "@ann hi")}));
    early.start();
    // The clock has not been settled since the start, so the stored time is still unread and the
    // count must not guess from a missing one.
    EXPECT_EQ(early.unread.value(), 0);
    EXPECT_FALSE(early.seenMs().has_value());
    clock.settle();
    // With nothing stored the completed read gives 0, not an unset value. Item 1 is dated 1001,
    // later than 0, so its mention now counts.
    EXPECT_EQ(early.seenMs(), 0);
    EXPECT_EQ(early.unread.value(), 1);
    early.dispose();
}

// One way for the room stream to stop, and whether the controller should subscribe again.
// signedOut sets the sign-out flag just before the drop.
struct DropCase {
    const char* name;
    std::function<std::exception_ptr()> error;  // none: the stream ends
    bool signedOut;
    bool resubscribes;
};

TEST_F(ChatRoom, ADropResubscribesAfterThreeSecondsOnlyWhileSignedInAndNotAfterTheEnd) {
    const std::vector<DropCase> cases = {
        {"end", {}, false, true},
        {"client failure",
         [] { return std::make_exception_ptr(api::CorvaneClientException("boom", 500)); }, false,
         true},
        {"unauthorized", [] { return std::make_exception_ptr(api::CorvaneClientUnauthorized()); },
         false, false},
        {"account deleted", [] { return std::make_exception_ptr(api::AccountDeletedException()); },
         false, false},
        {"signing out", {}, true, false},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the count again, so that in each case one stream means the first subscription and
        // two mean a retry.
        rooms.clear();
        signingOut.set(false);
        ChatController& room = start();
        feed(chatFrame("snapshot"));
        ASSERT_TRUE(room.connected());
        // Set after the snapshot has connected the room, so the flag meets the drop itself and not
        // the first subscription.
        signingOut.set(c.signedOut);
        if (c.error) {
            rooms.back()->addError(c.error());
        } else {
            rooms.back()->close();
        }
        clock.settle();
        EXPECT_FALSE(room.connected());
        // Stops one millisecond short of three seconds, then takes that last one. A retry that
        // came early would fail the first check, and a late one the second.
        clock.advance(std::chrono::milliseconds(2999));
        EXPECT_EQ(rooms.size(), 1u);
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(rooms.size(), c.resubscribes ? 2u : 1u);
    }
}

TEST_F(ChatRoom, DisposeWithARetryPendingEndsEverythingAndALostConnectionClearsConnected) {
    ChatController& room = start();
    feed(chatFrame("snapshot"));
    connection.add(true);
    clock.settle();
    EXPECT_TRUE(room.connected());
    // The lost connection clears the connected flag without touching the room stream, which is why
    // the next frame on that same stream sets it again.
    connection.add(false);
    clock.settle();
    EXPECT_FALSE(room.connected()) << "the live connection went";
    EXPECT_EQ(rooms.size(), 1u) << "the room subscription stays";
    feed(chatFrame("online", {}, 9));
    EXPECT_TRUE(room.connected());

    // The end of the stream leaves a retry waiting for three seconds. Dispose comes before it is
    // due, and the five seconds that follow would expose one that was not cancelled.
    rooms.back()->close();
    clock.settle();
    room.dispose();
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(rooms.size(), 1u) << "no retry after dispose";
    EXPECT_EQ(room.online(), 9);
}

TEST_F(ChatRoom, AFailedShareSaveRestoresTheFlagAndPassesTheFailureOn) {
    ChatController& room = start();
    EXPECT_EQ(room.shareTrades(), true);
    // Replaces the share reply with a failure. The return type is spelled out because a lambda
    // that only throws would otherwise be deduced to return void.
    caller.replies.insert(
        QStringLiteral("chat/setShareTrades"),
        [](const QByteArray&) -> QByteArray { throw api::CorvaneClientException("refused", 500); });
    std::vector<std::optional<bool>> seen;
    auto listening = room.addListener([&] { seen.push_back(room.shareTrades()); });
    EXPECT_THROW(runTask(room.setShareTrades(false)), api::CorvaneClientException);
    EXPECT_EQ(room.shareTrades(), true);
    // Two notifications: the new value shown at once, before the answer, then the old one put back
    // when the save fails.
    EXPECT_EQ(seen, (std::vector<std::optional<bool>>{false, true}));
}

TEST_F(ChatRoom, ASendWithoutAnAnswerLendsItsKeyToTheSameTextSentAgain) {
    ChatController& room = start();
    bool timeOut = true;
    // Reads timeOut by reference, so the test can switch from no answer to an answer between sends
    // without replacing the reply.
    caller.replies.insert(QStringLiteral("chat/send"), [&](const QByteArray&) -> QByteArray {
        if (timeOut) {
            throw api::CorvaneClientTimeout("no answer");
        }
        return chatItem(1).writeToBuffer();
    });
    std::vector<std::string> keys;
    const auto lastKey = [&] {
        // A call made without a key is recorded as empty text, which the check on the first key
        // below would catch.
        keys.push_back(caller.calls.back().options.idempotencyKey.value_or("").toStdString());
    };
    // The spaces matter: " hi " and the later "hi" must count as the same text for the key to be
    // used again.
    EXPECT_THROW(runTask(room.send(QStringLiteral(" hi "))), api::CorvaneClientTimeout);
    lastKey();
    timeOut = false;
    runTask(room.send(QStringLiteral("hi")));
    lastKey();
    // The second send was answered, so this one is a new message even though its text is the same,
    // and needs a new key.
    runTask(room.send(QStringLiteral("hi")));
    lastKey();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_FALSE(keys[0].empty());
    EXPECT_EQ(keys[0], keys[1]);
    EXPECT_NE(keys[1], keys[2]) << "a settled send keeps its key to itself";
}

TEST_F(ChatRoom, NewMessagesMentioningTheTraderAreTold) {
    ChatController& room = start();
    std::vector<std::int64_t> told;
    core::StreamSubscription mentions =
        room.mentionsOfMe().listen([&](const api::ChatItemWire& item) { told.push_back(item.id); });
    // A mention in a snapshot is history and is not told, although it may count as unread. Of the
    // item frame below, 2 qualifies, 3 is the trader's own and 4 names no one.
    feed(chatFrame("snapshot", {chatItem(1, "message", "u-bob", "@ann old")}));
    feed(chatFrame("item", {chatItem(2, "message", "u-bob", "@ann new"),
                            chatItem(3, "message", me(), "@ann me"),
                            chatItem(4, "message", "u-bob", "no one")}));
    EXPECT_EQ(told, std::vector<std::int64_t>{2});
}

// --- Mention rules
// ---------------------------------------------------------------------------------

TEST(ChatMentions, TheMentionPatternFindsHandlesAsTheRoomWritesThem) {
    struct Case {
        const char* text;
        const char* handle;
        bool mentioned;
    };
    // Case is ignored on both sides. The @ may open the text or follow a space or a bracket, but
    // not a letter, a dot, a hyphen or another @. After the handle a dot or comma ends it, while a
    // hyphen or underscore makes it a longer name. Two characters are too few, and a leading
    // underscore does not match.
    const std::vector<Case> cases = {
        {"hi @ann", "ann", true},       {"hi @ANN", "ann", true}, {"hi @Ann", "ANN", true},
        {"mail a@ann.c", "ann", false}, {"x.@ann", "ann", false}, {"@@ann", "ann", false},
        {"-@ann", "ann", false},        {"@an", "an", false},     {"@abc", "abc", true},
        {"@ann.", "ann", true},         {"@ann,", "ann", true},   {"(@ann)", "ann", true},
        {"@ann-b", "ann", false},       {"@ann_b", "ann", false}, {"@ann-b", "ann-b", true},
        {"@_ann", "_ann", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::chat::mentions(QString::fromUtf8(c.text), QString::fromUtf8(c.handle)),
                  c.mentioned)
            << c.text << " / " << c.handle;
    }
    // The longest handle that matches has 39 characters, so both sides of that limit are tried.
    const QString forty = QStringLiteral("a").repeated(40);
    const QString thirtyNine = QStringLiteral("a").repeated(39);
    EXPECT_FALSE(app::chat::mentions(u'@' + forty, forty));
    EXPECT_TRUE(app::chat::mentions(u'@' + thirtyNine, thirtyNine));
}

TEST(ChatMentions, UnreadMentionsCountOnlyOthersMessagesAfterTheSeenTime) {
    const std::vector<api::ChatItemWire> items = {
        chatItem(1, "message", "u-bob", "@ann", 10), chatItem(2, "message", "u-bob", "@ann", 11),
        chatItem(3, "message", "me", "@ann", 12), chatItem(4, "buy", "u-bob", "@ann", 13),
        chatItem(5, "message", "u-bob", "", 14)};
    // With the seen time at 10, item 1 is not later and drops out; 3 is the trader's own, 4 is no
    // message and 5 has no text. That leaves item 2. At 9, item 1 counts as well.
    EXPECT_EQ(app::chat::unreadMentions(items, QStringLiteral("ann"), QStringLiteral("me"), 10), 1);
    EXPECT_EQ(app::chat::unreadMentions(items, QStringLiteral("ann"), QStringLiteral("me"), 9), 2);
    // Without a handle there is nothing to look for, and an empty handle is treated like an unset
    // one.
    EXPECT_EQ(app::chat::unreadMentions(items, std::nullopt, QStringLiteral("me"), 0), 0);
    EXPECT_EQ(app::chat::unreadMentions(items, QString(), QStringLiteral("me"), 0), 0);
}

}  // namespace chat_controller_test
