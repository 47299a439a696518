// The session's kept chat against the local floor and model servers, with files in a temporary
// folder: restoring, the one-second save, files that are set aside or cannot be read, the order
// of the file work, trimming, and what signing out and another trader's sign-in do.

#include <gtest/gtest.h>

#include <QFile>

#include <future>

#include "app/i18n/locale_settings.h"
#include "app/strategy/assistant/chat_store.h"
#include "chat_fixture.h"
#include "kept_chat_fixture.h"
#include "support/log_capture.h"

namespace pm::app::strategy {
namespace chat_keeping_test {

using core::Json;
using test::awaitChatFiles;
using test::runTask;
using namespace std::chrono_literals;

// Holds the file chain at a task of its own until released, so that work queues up behind it.
class ChainGate {
  public:
    // The queued task waits on the future, and what is enqueued later stays behind it. share()
    // makes the captured future copyable, so the task can be copied too.
    ChainGate() {
        ChatFileChain::instance().enqueue(
            [opened = opened_.get_future().share()] { opened.wait(); });
    }
    // Opens the gate at the end of the scope, also when a failed assertion leaves the test early;
    // otherwise the chain would stay blocked and TearDown() would wait on it.
    ~ChainGate() { release(); }
    void release() {
        // Setting a promise twice throws, and the destructor calls this again after an explicit
        // release.
        if (!released_) {
            released_ = true;
            opened_.set_value();
        }
    }

  private:
    std::promise<void> opened_;
    bool released_ = false;
};

// Adds a second session, chat, that has a store and a sign-in; the inherited session has neither.
// The tests here work on chat, and on chats, which deletes kept files.
class KeptChat : public test::ChatOnTheFloor {
  protected:
    explicit KeptChat(models::ModelOptions options = test::modelOptions())
        : ChatOnTheFloor(std::move(options)) {}

    // The base comes first, because the kept session needs its router.
    void SetUp() override {
        ChatOnTheFloor::SetUp();
        chat = makeKeptSession();
    }
    // Both users of the store go first, then the queued file work is waited for while the store
    // and its folder still exist. The base drops the controller last, as chat refers to it.
    void TearDown() override {
        chat.reset();
        chats.reset();
        awaitChatFiles();
        ChatOnTheFloor::TearDown();
    }

    // Can be called again within a test to stand for a fresh start of the app: a new session with
    // nothing in memory, on the same files. It holds plain pointers to the fixture's store and
    // sign-in.
    std::unique_ptr<StrategyChatSession> makeKeptSession() {
        return std::make_unique<StrategyChatSession>(
            StrategyChatSession::Dependencies{.controller = *controller,
                                              .openRouter = *router,
                                              .clock = clock,
                                              .store = &store,
                                              .signIn = &signedIn});
    }

    // A chat is kept per server host and trader, so two traders on one host get different files.
    QString keyOf(const QUuid& user) const {
        return strategyChatKey(client.host(), user.toString(QUuid::WithoutBraces));
    }
    // Needs somebody signed in, since it dereferences the current sign-in.
    QString myKey() const { return keyOf(manager.current()->authUserId); }

    // Writes through store.files and not through the counting store itself, so preparing a file
    // leaves the counts at zero.
    void keep(const QString& key, const std::vector<StrategyChatEntry>& entries,
              const Json& history = test::keptHistory()) {
        store.files.write(key, QString::fromStdString(encodeKeptChat(entries, history, {}, {},
                                                                     QStringLiteral("Closed."))));
    }
    // Puts down the text as it is, for content the encoder would not produce. The folder is made
    // here because nothing may have been written yet.
    void keepText(const QString& key, const QString& text) {
        QFile file(store.fileOf(key));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    // Waits for queued work first, so it sees the file after the saves and deletions asked for so
    // far. Gives nullopt where there is no file.
    std::optional<KeptStrategyChat> kept(const QString& key) {
        awaitChatFiles();
        const std::optional<QString> text = store.files.read(key);
        return text ? std::optional(decodeKeptChat(*text)) : std::nullopt;
    }
    void restore() { runTask(chat->restore(), 10s); }
    void say(const QString& text) { runTask(chat->send(text), 60s); }
    // Past the save delay, and the write done.
    void saved() {
        // The time has to move first: it fires the save timer, which queues the write that the
        // next line waits for.
        clock.advance(StrategyChatSession::kSaveDelay);
        awaitChatFiles();
    }
    // Like entriesOf(), but over the kept session instead of the inherited one.
    std::vector<std::shared_ptr<StrategyProposal>> proposals() const {
        std::vector<std::shared_ptr<StrategyProposal>> out;
        for (const auto& entry : chat->entries()) {
            if (const auto* one = std::get_if<std::shared_ptr<StrategyProposal>>(&entry)) {
                out.push_back(*one);
            }
        }
        return out;
    }
    // Makes three entries: the user's text at index 0 and the proposals A and B at 1 and 2. Tests
    // rely on these positions when they look into a decoded file.
    static std::vector<StrategyChatEntry> twoProposals() {
        std::vector<StrategyChatEntry> entries;
        entries.push_back(std::make_shared<StrategyUserEntry>(StrategyUserEntry{.text = "Two"}));
        for (const char* name : {"A", "B"}) {
            auto proposal = std::make_shared<StrategyProposal>();
            proposal->text = QStringLiteral("strategy \"%1\"\n").arg(name);
            entries.push_back(proposal);
        }
        return entries;
    }
    // A folder with something in it stands where a file is expected, which makes opening that path
    // as a file fail. The inner file shows later whether the folder survived.
    void makeFolder(const QString& path) {
        ASSERT_TRUE(QDir().mkpath(path));
        QFile inside(path + QStringLiteral("/inside.txt"));
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write("kept");
    }

    // Declared first, because the folder and the store take their paths from it, and so removed
    // after them. The folder itself does not exist until something makes it.
    QTemporaryDir root;
    QString folder = root.path() + QStringLiteral("/strategy_chat");
    test::CountingChatStore store{folder};
    StrategyChatSignIn signedIn = StrategyChatSignIn::of(client, manager);
    std::unique_ptr<StrategyChatSession> chat;
    // Shares the store with chat but has a sign-in object of its own.
    std::unique_ptr<KeptStrategyChats> chats =
        std::make_unique<KeptStrategyChats>(KeptStrategyChats::Dependencies{
            .signIn = StrategyChatSignIn::of(client, manager), .store = &store});
};

TEST_F(KeptChat, RestoreReadsOnceAndChangesWithinASecondMakeOneWrite) {
    keep(myKey(), twoProposals());
    int notified = 0;
    const auto listening = chat->addListener([&] { ++notified; });
    restore();
    restore();
    // The second restore neither read the file nor notified the listener again.
    EXPECT_EQ(store.reads, 1);
    EXPECT_EQ(chat->key(), myKey());
    ASSERT_EQ(proposals().size(), 2U);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(chat->history(), test::keptHistory());
    // What was read is not written back.
    clock.advance(3s);
    awaitChatFiles();
    EXPECT_EQ(store.writes, 0);

    // The second is counted from the first change and not restarted by the next: changes at 0 and
    // 500 ms give no write at 999 ms and one at 1000 ms.
    chat->discard(proposals()[0]);
    clock.advance(500ms);
    chat->discard(proposals()[1]);
    clock.advance(499ms);
    awaitChatFiles();
    EXPECT_EQ(store.writes, 0);
    clock.advance(1ms);
    awaitChatFiles();
    EXPECT_EQ(store.writes, 1);
    clock.advance(3s);
    awaitChatFiles();
    EXPECT_EQ(store.writes, 1);
    const auto file = kept(myKey());
    ASSERT_TRUE(file);
    // Index 2 is proposal B, discarded half a second after the timer started: the write takes the
    // chat as it is when the timer fires.
    const auto second = std::get<std::shared_ptr<StrategyProposal>>(file->entries[2]);
    EXPECT_EQ(second->state, StrategyProposalState::discarded);
    // One note for each discarded proposal.
    EXPECT_EQ(file->notes.size(), 2);
}

TEST_F(KeptChat, NobodySignedInReadsNothing) {
    // Takes the sign-in away after the session was made, so restore() has no trader to build a key
    // from.
    runTask(manager.updateSignedInUser(std::nullopt));
    restore();
    EXPECT_FALSE(chat->key());
    EXPECT_EQ(store.reads, 0);
}

TEST_F(KeptChat, AStreamingReplyIsKeptWithTheClosedNoteInTheLanguageOfTheSave) {
    restore();
    say(QStringLiteral("Hello there"));
    ASSERT_FALSE(chat->entries().empty());
    auto& locales = i18n::LocaleSettings::instance();
    // Changed after the turn but before the save, so a German note shows that the text is chosen
    // when the file is written.
    runTask(locales.setLocale(i18n::AppLocale::de), 20s);
    // The reply of a turn cut short by the app's end: as it stands when the timer fires.
    std::shared_ptr<StrategyAssistantEntry> reply;
    // Runs through to the end, so the last reply is the one taken.
    for (const auto& entry : chat->entries()) {
        if (const auto* one = std::get_if<std::shared_ptr<StrategyAssistantEntry>>(&entry)) {
            reply = *one;
        }
    }
    ASSERT_TRUE(reply);
    // Set by hand on the entry the session itself holds, so the finished reply looks like one that
    // is still arriving.
    reply->streaming = true;
    saved();
    // Back to English before the file is read: the note is expected to stay German, because it is
    // stored as text. The setting belongs to a shared instance and would otherwise carry over to
    // later tests.
    runTask(locales.setLocale(i18n::AppLocale::en));
    reply->streaming = false;
    const auto file = kept(myKey());
    ASSERT_TRUE(file);
    std::shared_ptr<StrategyAssistantEntry> closed;
    for (const auto& entry : file->entries) {
        if (const auto* one = std::get_if<std::shared_ptr<StrategyAssistantEntry>>(&entry)) {
            closed = *one;
        }
    }
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->cutOff,
              QStringLiteral("Die App wurde geschlossen, bevor diese Antwort fertig war."));
    // A reply read from a file has no turn behind it any more, so it must not come back as
    // streaming.
    EXPECT_FALSE(closed->streaming);
}

TEST_F(KeptChat, AFileThatDoesNotDecodeIsSetAsideAndTheChatStartsEmpty) {
    const QString user = R"({"type":"user","text":"hi"})";
    const QString rest = R"(,"history":[],"rounds":[],"notes":[]})";
    // Each text breaks one thing: another format version, an unknown entry type, a user entry
    // without text, the history, rounds and notes missing, and JSON that ends too early.
    const QString cases[] = {
        R"({"v":2,"entries":[)" + user + "]" + rest,
        R"({"v":1,"entries":[{"type":"note","text":"x"}])" + rest,
        R"({"v":1,"entries":[{"type":"user"}])" + rest,
        R"({"v":1,"entries":[)" + user + "]}",
        R"({"v":1,"entries":[)" + user,
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        // A session reads its chat once, so each case needs a new one.
        chat = makeKeptSession();
        // Has to clear what the previous case set aside as well, because exactly one name is
        // expected below.
        store.files.remove(myKey());
        keepText(myKey(), text);
        const test::LogCapture log;
        restore();
        awaitChatFiles();
        EXPECT_TRUE(chat->entries().empty());
        EXPECT_TRUE(log.lines().filter("Bot chat unreadable, starting afresh: ").size() == 1)
            << log.lines().join(u'\n').toStdString();
        const QStringList names = store.namesOf(myKey());
        ASSERT_EQ(names.size(), 1);
        // The file is renamed and not rewritten: the name keeps the chat's key in front, and the
        // content is compared with the text put down.
        EXPECT_TRUE(names[0].startsWith(myKey() + ".unreadable-")) << names[0].toStdString();
        QFile aside(folder + u'/' + names[0]);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(aside.readAll()), text);
    }
    // A new chat gets a file of its own beside the one set aside.
    say(QStringLiteral("Hello again"));
    saved();
    // The one set aside by the last case, and the new chat's own.
    EXPECT_EQ(store.namesOf(myKey()).size(), 2);
    EXPECT_TRUE(kept(myKey()));
}

TEST_F(KeptChat, AFileThatCannotBeReadIsNeverWrittenOverUnseen) {
    // The chat's path is now a folder, so the read fails outright, unlike a file that opens but
    // does not decode.
    makeFolder(store.fileOf(myKey()));
    const test::LogCapture log;
    restore();
    EXPECT_TRUE(chat->entries().empty());
    EXPECT_FALSE(log.lines().filter("Bot chat not kept: ").isEmpty());
    say(QStringLiteral("Hello"));
    saved();
    const QStringList names = store.namesOf(myKey());
    ASSERT_EQ(names.size(), 2);
    // The second name is the folder moved out of the way, with its content still in it; the chat's
    // own path is free for the new file.
    EXPECT_TRUE(QFile::exists(folder + u'/' + names[1] + "/inside.txt")) << names[1].toStdString();
    const auto file = kept(myKey());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->entries.size(), chat->entries().size());
}

TEST_F(KeptChat, AFailedWriteLeavesTheOldFileWhole) {
    keep(myKey(), twoProposals());
    restore();
    // Blocks the temporary name that a save writes to before it replaces the real file, so the
    // save fails before the old file is touched.
    makeFolder(store.fileOf(myKey()) + ".tmp");
    const test::LogCapture log;
    chat->discard(proposals()[0]);
    saved();
    EXPECT_FALSE(log.lines().filter("Bot chat not kept: ").isEmpty());
    const auto file = kept(myKey());
    ASSERT_TRUE(file);
    // In memory proposal A is discarded already, while the file still has it open.
    EXPECT_EQ(std::get<std::shared_ptr<StrategyProposal>>(file->entries[1])->state,
              StrategyProposalState::open);
    // The next change tries again.
    QDir(store.fileOf(myKey()) + ".tmp").removeRecursively();
    chat->discard(proposals()[1]);
    saved();
    // The failed attempt is counted too.
    EXPECT_EQ(store.writes, 2);
    // The second change was to B, yet A is now discarded on disk as well: a save writes the whole
    // chat, so it also brings in what the failed one lost.
    EXPECT_EQ(std::get<std::shared_ptr<StrategyProposal>>(kept(myKey())->entries[1])->state,
              StrategyProposalState::discarded);
}

TEST_F(KeptChat, ASaveThenADeletionThenASaveRunInThatOrder) {
    keep(myKey(), twoProposals());
    restore();
    // Closed before the first change, so the save, the deletion and the second save all queue up
    // and their order can be seen.
    ChainGate gate;
    chat->discard(proposals()[0]);
    clock.advance(StrategyChatSession::kSaveDelay);
    chat->clear();
    say(QStringLiteral("A new start"));
    clock.advance(StrategyChatSession::kSaveDelay);
    // Shows that the gate holds; otherwise the order below would prove nothing.
    EXPECT_EQ(store.writes + store.removals, 0);
    gate.release();
    const auto file = kept(myKey());
    EXPECT_EQ(store.writes, 2);
    EXPECT_EQ(store.removals, 1);
    ASSERT_TRUE(file);
    ASSERT_FALSE(file->entries.empty());
    // A deletion that ran last would leave no file, and the first save running last would leave
    // one that begins with "Two".
    EXPECT_EQ(std::get<std::shared_ptr<StrategyUserEntry>>(file->entries[0])->text, "A new start");
}

TEST_F(KeptChat, AfterClearTheChatOpensEmpty) {
    keep(myKey(), twoProposals());
    restore();
    ASSERT_FALSE(chat->entries().empty());
    chat->clear();
    awaitChatFiles();
    restore();
    EXPECT_TRUE(chat->entries().empty());
    // The restore after clearing did not go to the file again.
    EXPECT_EQ(store.reads, 1);
    EXPECT_TRUE(store.namesOf(myKey()).isEmpty());
    // A new session has nothing in memory, so it shows that the chat is gone from the disk as
    // well.
    chat = makeKeptSession();
    restore();
    EXPECT_TRUE(chat->entries().empty());
}

TEST_F(KeptChat, ATurnEndsWithTheNewest200EntriesAndATrimmedHistory) {
    std::vector<StrategyChatEntry> entries;
    // Four more than a turn leaves, so that some of the old entries have to go.
    for (int i = 0; i < 204; ++i) {
        entries.push_back(std::make_shared<StrategyUserEntry>(
            StrategyUserEntry{.text = QStringLiteral("old %1").arg(i)}));
    }
    Json history = Json::array();
    // Two exchanges with very long questions, the first much the longer, so that trimming has to
    // drop the first and can keep the second.
    history.push_back({{"role", "user"}, {"content", std::string(100'000, 'a')}});
    history.push_back({{"role", "assistant"}, {"content", "first answer"}});
    history.push_back({{"role", "user"}, {"content", std::string(30'000, 'b')}});
    history.push_back({{"role", "assistant"}, {"content", "second answer"}});
    keep(myKey(), entries, history);
    restore();
    // Restoring does not trim; that happens when a turn ends.
    ASSERT_EQ(chat->entries().size(), 204U);
    say(QStringLiteral("One more"));
    const auto now = chat->entries();
    ASSERT_EQ(now.size(), kKeptEntries);
    // The oldest went: what is left of the old ones is their newest run.
    const auto oldKept = std::count_if(now.begin(), now.end(), [](const StrategyChatEntry& one) {
        const auto* user = std::get_if<std::shared_ptr<StrategyUserEntry>>(&one);
        return user && (*user)->text.startsWith("old ");
    });
    // The old entries left must be the last ones. If the turn adds two entries, 198 old ones stay,
    // and the first of them is "old 6", as 204 - 198 = 6.
    EXPECT_EQ(std::get<std::shared_ptr<StrategyUserEntry>>(now.front())->text,
              QStringLiteral("old %1").arg(204 - oldKept));
    // The history is cut before a user message, so it does not begin with an answer whose question
    // is gone.
    EXPECT_EQ(chat->history()[0]["content"], std::string(30'000, 'b'));
}

// Replies one chunk per 20 ms of the model server's clock, which stands still unless moved: a
// turn runs until the test lets it go on.
class KeptChatWithHeldReplies : public KeptChat {
  protected:
    // Static, because it is called for the base constructor's argument, before the object exists.
    static models::ModelOptions heldReplies() {
        models::ModelOptions options = test::modelOptions();
        options.chunkIntervalMs = 20;
        options.chunkChars = 12;
        return options;
    }
    KeptChatWithHeldReplies() : KeptChat(heldReplies()) {}
};

TEST_F(KeptChatWithHeldReplies, AReadThatFinishesWhileATurnRunsIsDropped) {
    keep(myKey(), twoProposals());
    // Both tasks are declared outside the block, because they are started behind the gate and
    // finished after it has opened.
    std::optional<QCoro::Task<void>> late;
    std::optional<QCoro::Task<void>> turn;
    {
        ChainGate gate;
        late = chat->restore();
        chat->clear();  // a new chat while the kept one is still being read: no read to wait for
        turn = chat->send(QStringLiteral("A new start"));
        // The turn has to be running before the block ends, because leaving it opens the gate and
        // lets the read go on.
        ASSERT_TRUE(test::processEventsUntil([&] { return chat->running(); }));
    }
    runTask(std::move(*late), 10s);
    awaitChatFiles();
    // If the turn had ended by now, the test would not show what happens to a read that finishes
    // during one.
    EXPECT_TRUE(chat->running()) << "the read finished while the turn ran";
    const auto entries = chat->entries();
    ASSERT_FALSE(entries.empty());
    const auto* first = std::get_if<std::shared_ptr<StrategyUserEntry>>(&entries.front());
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)->text, "A new start");
    EXPECT_TRUE(proposals().empty()) << "nothing of the kept chat";
    EXPECT_EQ(chat->key(), myKey());

    // The model server's clock stands still, so the turn would not end by itself and the wait
    // below would run out of time.
    chat->stop();
    runTask(std::move(*turn), 20s);
    EXPECT_TRUE(proposals().empty());
    EXPECT_EQ(store.reads, 1);
}

TEST_F(KeptChat, SigningOutDeletesTheFileAndWhatWasSetAside) {
    keep(myKey(), twoProposals());
    // A folder with a file in it, so the deletion has to remove whole folders and not just plain
    // files.
    makeFolder(folder + u'/' + myKey() + ".unreadable-20260101T000000Z.json");
    chats->followAuth();
    restore();
    ASSERT_FALSE(chat->entries().empty());
    int notified = 0;
    const auto listening = chat->addListener([&] { ++notified; });
    // Called while the trader is still signed in, as the sign-in tells whose chat to delete. The
    // open session is emptied and loses its key along with the file.
    runTask(chats->deleteSignedIn(), 10s);
    EXPECT_TRUE(store.namesOf(myKey()).isEmpty());
    EXPECT_TRUE(chat->entries().empty());
    EXPECT_FALSE(chat->key());
    EXPECT_GE(notified, 1);
    EXPECT_TRUE(runTask(manager.signOutDevice(), 10s));
    EXPECT_FALSE(manager.current());
    runTask(chats->deleteSignedIn());  // nobody signed in: nothing
    // Signing in again and restoring must not bring the old chat back.
    signIn();
    restore();
    EXPECT_TRUE(chat->entries().empty());
}

TEST_F(KeptChat, DeletingAnAccountDeletesOnlyThatTradersChat) {
    keep(myKey(), twoProposals());
    // An account other than the signed-in one, with a kept chat of its own under the same host.
    const QUuid deleted = QUuid::createUuid();
    keep(keyOf(deleted), twoProposals());
    restore();
    runTask(chats->deleteKept(client.host(), deleted), 10s);
    EXPECT_TRUE(store.namesOf(keyOf(deleted)).isEmpty());
    EXPECT_TRUE(kept(myKey()));
    EXPECT_EQ(chat->key(), myKey());
    EXPECT_EQ(chat->entries().size(), 3U);
    // The same call with the signed-in trader's id also empties the open chat, although
    // followAuth() was not called in this test.
    runTask(chats->deleteKept(client.host(), manager.current()->authUserId), 10s);
    EXPECT_TRUE(store.namesOf(myKey()).isEmpty());
    EXPECT_TRUE(chat->entries().empty());
    EXPECT_FALSE(chat->key());
}

TEST_F(KeptChat, AnotherTradersSignInKeepsTheFirstFileAndShowsTheSecondsChat) {
    const QString first = myKey();
    keep(first, twoProposals());
    floor::Trader& other =
        server.state().auth.traderFor("github", "second", QStringLiteral("second@github.local"));
    std::vector<StrategyChatEntry> theirs;
    theirs.push_back(std::make_shared<StrategyUserEntry>(StrategyUserEntry{.text = "Theirs"}));
    keep(keyOf(other.id), theirs);
    // From here on, changes of the sign-in are followed.
    chats->followAuth();
    restore();
    ASSERT_EQ(chat->entries().size(), 3U);

    // A read still queued when the trader changes is dropped.
    chat = makeKeptSession();
    std::optional<QCoro::Task<void>> late;
    {
        // Keeps the read of the first trader's file queued until the second trader is signed in.
        ChainGate gate;
        late = chat->restore();
        runTask(manager.updateSignedInUser(server.state().auth.signIn(other)));
        // The key is dropped with the change itself, before the old read has finished; the next
        // restore sets the new one.
        EXPECT_FALSE(chat->key());
    }
    runTask(std::move(*late), 10s);
    EXPECT_TRUE(chat->entries().empty());

    restore();
    EXPECT_EQ(chat->key(), keyOf(other.id));
    ASSERT_EQ(chat->entries().size(), 1U);
    EXPECT_EQ(std::get<std::shared_ptr<StrategyUserEntry>>(chat->entries()[0])->text, "Theirs");
    // Changing traders is not signing out through deleteSignedIn(), so the first trader's file
    // stays for the next sign-in.
    EXPECT_TRUE(kept(first));
}

}  // namespace chat_keeping_test
}  // namespace pm::app::strategy
