// The kept chat's form and files: the key, a whole chat written and read back, the thinned
// backtests, the trimmed history, the files' replacement and set-aside, and the chain's order.

#include "app/strategy/assistant/chat_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "kept_chat_fixture.h"
#include "support/log_capture.h"

namespace pm::app::strategy {
namespace chat_store_test {

using core::Json;
using test::awaitChatFiles;

// The names come back in the object's own iteration order, so comparing them with a list checks
// the order of the keys as well as which ones are there. A sorted object would give "entries"
// first and "v" last, and the check on a whole chat would fail.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// Gives null when the entry holds another type. The pointer returned shares ownership with the
// entry, so a change through it would show in the list too.
template <typename Entry>
std::shared_ptr<Entry> as(const StrategyChatEntry& entry) {
    const auto* one = std::get_if<std::shared_ptr<Entry>>(&entry);
    return one ? *one : nullptr;
}

// The cases vary one input at a time: the same user on two hosts, then two users on the same host.
// Each must change the key. A key has 32 hex digits, the first half of the 64 that a SHA-256
// digest takes.
TEST(StrategyChatKey, IsTheHeadOfTheSha256OfHostAndUser) {
    struct Case {
        QString host;
        QString user;
        QString key;
    };
    const Case cases[] = {
        {"https://api.plovermint.app/", "00000000-0000-4000-8000-00000000000a",
         "526e45e1207995899c04e3638750e27e"},
        {"http://127.0.0.1:8080/", "00000000-0000-4000-8000-00000000000a",
         "05289fb3119dab7c651a00a25dcb8d8a"},
        {"https://api.plovermint.app/", "00000000-0000-4000-8000-00000000000b",
         "edb9e02a32c0cb939f85c3613f3949b5"},
    };
    for (const Case& one : cases) {
        EXPECT_EQ(strategyChatKey(one.host, one.user), one.key) << one.host.toStdString();
    }
}

// The fixture supplies entries 0 to 5, and the two added here become 6 and 7. Those two are in
// states that cannot outlive the app, so they are expected back changed, while the others keep
// what the form stores of them.
TEST(KeptChatForm, AWholeChatReadsBackWithItsKeysInOrder) {
    auto entries = test::keptEntries();
    auto streaming = std::make_shared<StrategyAssistantEntry>(
        StrategyAssistantEntry{.text = "Half a reply", .streaming = true});
    entries.push_back(streaming);
    auto saving = std::make_shared<StrategyProposal>();
    saving->text = QStringLiteral("strategy \"Saving\"\n");
    // Both the state and the backtesting flag describe work in progress. Neither may be restored
    // as such, since nothing would be left running to finish it.
    saving->state = StrategyProposalState::saving;
    saving->backtesting = true;
    entries.push_back(saving);
    // One round has a cost and one has none, so that an unset cost is seen to be left out of the
    // JSON and not written as zero or null.
    const std::vector<OpenRouterUsage> rounds = {
        {.promptTokens = 10, .completionTokens = 2},
        {.promptTokens = 7, .completionTokens = 3, .cost = 0.25}};
    const QStringList notes = {QStringLiteral("The trader discarded your proposal.")};
    // The last argument is the text that becomes the cutOff of a reply still streaming when the
    // chat is written.
    const std::string text =
        encodeKeptChat(entries, test::keptHistory(), rounds, notes, QStringLiteral("Closed."));

    const Json json = core::parseJson(text);
    EXPECT_EQ(keysOf(json),
              (std::vector<std::string>{"v", "entries", "history", "rounds", "notes"}));
    EXPECT_EQ(json["v"], 1);
    EXPECT_EQ(json["rounds"],
              core::parseJson(R"([{"in":10,"out":2},{"in":7,"out":3,"cost":0.25}])"));
    EXPECT_EQ(keysOf(json["entries"][1]),
              (std::vector<std::string>{"type", "text", "cutOff", "rounds"}));
    // This list and the next one belong together: a tool line with its optional values set writes
    // them all, while the failed one has no tool, count, name or backtest key at all.
    EXPECT_EQ(keysOf(json["entries"][2]),
              (std::vector<std::string>{"type", "tool", "ok", "count", "name", "swept", "symbol",
                                        "period", "backtest"}));
    EXPECT_EQ(keysOf(json["entries"][3]), (std::vector<std::string>{"type", "ok", "swept"}));
    EXPECT_EQ(keysOf(json["entries"][4]),
              (std::vector<std::string>{"type", "base", "text", "note", "backtest", "failure",
                                        "state", "savedVersion"}));

    const KeptStrategyChat read = decodeKeptChat(QString::fromStdString(text));
    // Asserted, not just expected, because the checks below index into the read entries.
    ASSERT_EQ(read.entries.size(), entries.size());
    EXPECT_EQ(read.history, test::keptHistory());
    EXPECT_EQ(read.rounds, rounds);
    EXPECT_EQ(read.notes, notes);
    EXPECT_EQ(as<StrategyUserEntry>(read.entries[0])->text, "Hello");
    const auto cut = as<StrategyAssistantEntry>(read.entries[1]);
    EXPECT_EQ(cut->cutOff, QStringLiteral("Stopped."));
    EXPECT_EQ(cut->rounds, as<StrategyAssistantEntry>(entries[1])->rounds);

    // A tool line keeps the figures of its backtest, no curves and no sweep.
    const StrategyToolResult& tool = as<StrategyToolEntry>(read.entries[2])->result;
    // These references stay valid after the temporary pointer from as() is gone, because the entry
    // lists still own the entries.
    const StrategyToolResult& wrote = as<StrategyToolEntry>(entries[2])->result;
    EXPECT_EQ(tool.tool, StrategyTool::backtest);
    EXPECT_TRUE(tool.ok);
    EXPECT_EQ(tool.count, 3);
    EXPECT_EQ(tool.name, wrote.name);
    EXPECT_TRUE(tool.swept);
    EXPECT_EQ(tool.symbol, wrote.symbol);
    EXPECT_EQ(tool.period, wrote.period);
    // The key list above has neither content nor text for a tool line, so what the tool returned
    // to the model is not restored with the entry.
    EXPECT_TRUE(tool.content.isEmpty());
    EXPECT_FALSE(tool.text);
    ASSERT_TRUE(tool.backtest);
    EXPECT_TRUE(tool.backtest->equity.empty());
    EXPECT_TRUE(tool.backtest->hold.empty());
    EXPECT_TRUE(tool.backtest->sweep.empty());
    EXPECT_EQ(tool.backtest->earlier, wrote.backtest->earlier);
    EXPECT_EQ(tool.backtest->heldBack, wrote.backtest->heldBack);
    EXPECT_EQ(tool.backtest->killedAtMs, wrote.backtest->killedAtMs);
    EXPECT_TRUE(tool.backtest->simulated);
    const StrategyToolResult& failed = as<StrategyToolEntry>(read.entries[3])->result;
    EXPECT_FALSE(failed.tool);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.backtest);

    // A proposal keeps 200 points of each curve and its sweep.
    const auto proposal = as<StrategyProposal>(read.entries[4]);
    const auto original = as<StrategyProposal>(entries[4]);
    EXPECT_EQ(proposal->base, original->base);
    EXPECT_EQ(proposal->text, original->text);
    EXPECT_EQ(proposal->note, original->note);
    EXPECT_EQ(proposal->failure, original->failure);
    // A finished save keeps its state and version. Only a save still under way falls back to open,
    // as entry 7 shows.
    EXPECT_EQ(proposal->state, StrategyProposalState::saved);
    EXPECT_EQ(proposal->savedVersion, 4);
    ASSERT_TRUE(proposal->backtest);
    EXPECT_EQ(proposal->backtest->equity.size(), 200U);
    EXPECT_EQ(proposal->backtest->hold.size(), 200U);
    EXPECT_EQ(proposal->backtest->sweep, original->backtest->sweep);
    // The decoded report equals the original thinned with slimBacktest's default options, so
    // whatever thinning leaves alone must also survive the trip through JSON.
    EXPECT_EQ(*proposal->backtest, slimBacktest(*original->backtest));

    // The closing text goes only to a reply that was still streaming. This one had ended by itself
    // and stays without a cutOff.
    EXPECT_FALSE(as<StrategyAssistantEntry>(read.entries[5])->cutOff);
    // A reply cut short by the app's end, and a save that never came back.
    const auto closed = as<StrategyAssistantEntry>(read.entries[6]);
    EXPECT_EQ(closed->text, "Half a reply");
    EXPECT_FALSE(closed->streaming);
    EXPECT_EQ(closed->cutOff, QStringLiteral("Closed."));
    const auto reopened = as<StrategyProposal>(read.entries[7]);
    EXPECT_EQ(reopened->state, StrategyProposalState::open);
    EXPECT_FALSE(reopened->backtesting);
    // Checked in the JSON as well, which shows that the encoder already writes open and the
    // decoder does not have to correct it.
    EXPECT_EQ(json["entries"][7]["state"], "open");
}

TEST(KeptChatForm, EntriesThatDoNotDecodeNameTheirFault) {
    struct Case {
        const char* json;
        const char* fault;
    };
    // The fault is a fragment that the error's text must contain. It names the innermost culprit:
    // a round without its output count reports "out", not "rounds", and an unknown state reports
    // the value "lost" itself.
    const Case cases[] = {
        {R"({"type":"note","text":"x"})", "no entry of type note"},
        {R"({"text":"x"})", "type"},
        {R"({"type":"user"})", "text"},
        {R"({"type":"assistant","text":"x","rounds":[{"in":1}]})", "out"},
        {R"({"type":"tool","swept":true})", "ok"},
        {R"({"type":"tool","ok":true,"backtest":[1]})", "backtest"},
        {R"({"type":"proposal","base":"","text":"","note":""})", "state"},
        {R"({"type":"proposal","base":"","text":"","note":"","state":"lost"})", "lost"},
    };
    for (const Case& one : cases) {
        try {
            static_cast<void>(decodeEntry(core::parseJson(one.json)));
            // Reached only when decoding did not throw. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << one.json << " decoded";
        } catch (const core::JsonFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(one.fault), std::string::npos)
                << one.json << ": " << e.what();
        }
    }
}

TEST(KeptChatForm, AFileOfAnotherShapeDoesNotDecode) {
    // Each text departs from a valid chat in one way. The version must be the integer 1, so 1.0 is
    // refused although it is numerically equal, and a token count of 2.5 is refused, not rounded.
    const char* texts[] = {
        "not json",
        "[]",
        R"({"v":2,"entries":[],"history":[],"rounds":[],"notes":[]})",
        R"({"v":1.0,"entries":[],"history":[],"rounds":[],"notes":[]})",
        R"({"entries":[],"history":[],"rounds":[],"notes":[]})",
        R"({"v":1,"history":[],"rounds":[],"notes":[]})",
        R"({"v":1,"entries":[1],"history":[],"rounds":[],"notes":[]})",
        R"({"v":1,"entries":[],"history":["user"],"rounds":[],"notes":[]})",
        R"({"v":1,"entries":[],"history":[],"rounds":[{"in":1,"out":2.5}],"notes":[]})",
        R"({"v":1,"entries":[],"history":[],"rounds":[],"notes":[3]})",
    };
    for (const char* text : texts) {
        EXPECT_THROW(decodeKeptChat(QString::fromUtf8(text)), core::JsonFormatError) << text;
    }
    // EXPECT_THROW sees only the exception's type. The inner handler checks the message and
    // rethrows, so that the outer check still sees the exception.
    EXPECT_THROW(
        {
            try {
                decodeKeptChat(R"({"v":2,"entries":[],"history":[],"rounds":[],"notes":[]})");
            } catch (const core::JsonFormatError& e) {
                EXPECT_STREQ(e.what(), "version 2");
                throw;
            }
        },
        core::JsonFormatError);
}

TEST(SlimBacktest, ThinsCurvesByTheFormula) {
    struct Case {
        int length;
        int points;
        std::vector<std::size_t> kept;  // empty: all of them
    };
    // For 201 points thinned to 200, index i keeps round(i * 200 / 199). Index 99 gives 99.497, so
    // 99, and index 100 gives 100.503, so 101. Point 100 is therefore the one dropped.
    std::vector<std::size_t> all201;
    for (std::size_t i = 0; i < 201; ++i) {
        if (i != 100) {
            all201.push_back(i);
        }
    }
    // Index 0 maps to 0 and index 199 to 999, so both ends of the curve are kept whatever falls
    // out between them.
    std::vector<std::size_t> of1000;
    for (int i = 0; i < 200; ++i) {
        of1000.push_back(std::size_t(std::round(double(i) * 999.0 / 199.0)));
    }
    const Case cases[] = {{200, 200, {}}, {201, 200, all201}, {1000, 200, of1000}, {12, 200, {}}};
    for (const Case& one : cases) {
        const api::BacktestReportWire report = test::keptReport(one.length, 3);
        const api::BacktestReportWire slim = slimBacktest(report, {.points = one.points});
        // A curve no longer than the requested number of points must come back unchanged, so the
        // whole report is compared: 200 points at the limit, and 12 below it.
        if (one.kept.empty()) {
            EXPECT_EQ(slim, report) << one.length;
            continue;
        }
        ASSERT_EQ(slim.equity.size(), one.kept.size()) << one.length;
        for (std::size_t i = 0; i < one.kept.size(); ++i) {
            // Both curves are thinned at the same indices, so a point of one still lines up with
            // its counterpart in the other.
            EXPECT_EQ(slim.equity[i], report.equity[one.kept[i]]) << one.length << " at " << i;
            EXPECT_EQ(slim.hold[i], report.hold[one.kept[i]]) << one.length << " at " << i;
        }
        EXPECT_EQ(slim.sweep, report.sweep);
    }
    // The formula, not the loose "every fifth": index 25 keeps 126 (25 * 999 / 199 = 125.50...).
    EXPECT_EQ(of1000[24], 120U);
    EXPECT_EQ(of1000[25], 126U);
    EXPECT_EQ(of1000.back(), 999U);

    // Zero points is a case of its own: it empties the curves and also drops the sweep, which any
    // thinning above leaves whole. The other figures stay.
    const api::BacktestReportWire none = slimBacktest(test::keptReport(50, 3), {.points = 0});
    EXPECT_TRUE(none.equity.empty());
    EXPECT_TRUE(none.hold.empty());
    EXPECT_TRUE(none.sweep.empty());
    EXPECT_EQ(none.heldBack, test::keptReport(50, 3).heldBack);
}

// Builds one turn of two messages whose contents add up to exactly the given size, odd sizes
// included: 60,001 becomes 30,000 and 30,001.
Json turnOf(std::size_t size) {
    Json turn = Json::array();
    turn.push_back({{"role", "user"}, {"content", std::string(size / 2, 'u')}});
    turn.push_back({{"role", "assistant"}, {"content", std::string(size - size / 2, 'a')}});
    return turn;
}

TEST(TrimHistory, DropsTheOldestWholeTurnsAboveTheLimit) {
    struct Case {
        std::vector<std::size_t> turns;
        std::size_t dropped;  // whole turns from the start
    };
    // The limit is 120,000 and inclusive: two turns of 60,000 stay, and one unit more drops the
    // older. 100,000 + 30,000 + 10,000 loses its first turn and ends at 40,000. The newest turn is
    // kept even when it exceeds the limit alone, as 130,000 does.
    const Case cases[] = {
        {{100'000, 30'000, 10'000}, 1}, {{130'000}, 0},
        {{60'000, 60'000}, 0},          {{60'000, 60'001}, 1},
        {{200'000, 200'000, 5}, 2},
    };
    for (const Case& one : cases) {
        Json history = Json::array();
        for (const std::size_t size : one.turns) {
            // The temporary array lives until the loop ends, so its messages can be moved out
            // instead of copied.
            for (Json& message : turnOf(size)) {
                history.push_back(std::move(message));
            }
        }
        const Json trimmed = trimHistory(history);
        // A turn from turnOf is two messages, hence the factor of two. Cutting between them would
        // leave a reply without its question.
        EXPECT_EQ(trimmed, Json(history.begin() + std::ptrdiff_t(2 * one.dropped), history.end()))
            << one.turns.front();
    }
}

TEST(TrimHistory, CountsContentAndToolCallsInListAndMapNotation) {
    const Json calls = core::parseJson(
        R"({"role":"assistant","content":"ab","tool_calls":[{"id":"call_0","type":"function","function":{"name":"list_contracts","arguments":"{}"}}]})");
    // Keys and strings stand without quotes, and the arguments string is inserted as it is. The
    // role is not counted, so the size is this text plus the two characters of "ab".
    const QString notation = QStringLiteral(
        "[{id: call_0, type: function, function: {name: list_contracts, arguments: {}}}]");
    EXPECT_EQ(historyMessageSize(calls), std::size_t(2 + notation.size()));
    // UTF-16 units: "é" is one, "😀" two.
    EXPECT_EQ(historyMessageSize(core::parseJson(R"({"role":"user","content":"é😀"})")), 3U);
    // A message without content counts as zero, and its tool_call_id adds nothing.
    EXPECT_EQ(historyMessageSize(core::parseJson(R"({"role":"tool","tool_call_id":"c"})")), 0U);
}

// --- Files

class ChatFiles : public ::testing::Test {
  protected:
    // Runs before the fixture's members are destroyed, so the wait ends while the store and its
    // temporary folder still exist.
    void TearDown() override { awaitChatFiles(); }

    void write(const QString& text) { store.write(kKey, text); }
    // Reads the disk directly, so a check does not depend on the store's own reading.
    QString fileText() const {
        QFile file(store.fileOf(kKey));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }
    // Puts a folder with a file in it where the store expects a plain file. It cannot be opened as
    // a file, and a rename cannot replace it because it is not empty. The inner file later shows
    // where the folder ended up.
    void makeFolder(const QString& path) {
        ASSERT_TRUE(QDir().mkpath(path));
        QFile inside(path + QStringLiteral("/inside.txt"));
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write("kept");
    }

    static inline const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    // The declaration order matters: the folder's path is built from root, and the store from that
    // path. Two levels of the path do not exist yet, so the first write has to create them.
    QTemporaryDir root;
    QString folder = root.path() + QStringLiteral("/support/strategy_chat");
    test::CountingChatStore store{folder};
};

TEST_F(ChatFiles, AWriteMakesTheFolderAndReplacesTheFileWhole) {
    // A chat that was never written reads as an empty optional, not as an error.
    EXPECT_FALSE(store.read(kKey));
    write(QStringLiteral("first é"));
    EXPECT_EQ(store.read(kKey), QStringLiteral("first é"));
    write(QStringLiteral("second"));
    EXPECT_EQ(fileText(), "second");
    // Nothing but the chat's file may remain, so a temporary file left behind by a write would
    // fail here.
    EXPECT_EQ(store.namesOf(kKey), QStringList{kKey + ".json"});
}

TEST_F(ChatFiles, AFailedWriteLeavesTheOldFileWhole) {
    write(QStringLiteral("old"));
    // Blocks the temporary name that a write goes through before it replaces the real file. The
    // failure thus comes before the old text is touched.
    makeFolder(store.fileOf(kKey) + QStringLiteral(".tmp"));
    EXPECT_THROW(write(QStringLiteral("new")), std::runtime_error);
    EXPECT_EQ(fileText(), "old");
}

TEST_F(ChatFiles, AFileThatCannotBeReadIsSetAsideBeforeTheNextWrite) {
    makeFolder(store.fileOf(kKey));
    EXPECT_THROW(store.read(kKey), std::runtime_error);
    write(QStringLiteral("new"));
    EXPECT_EQ(fileText(), "new");
    // The name ending in ".json" sorts before the one with ".unreadable-", so the file set aside
    // is the second.
    const QStringList names = store.namesOf(kKey);
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(QRegularExpression("^" + kKey + R"(\.unreadable-\d{8}T\d{6}Z\.json$)")
                    .match(names[1])
                    .hasMatch())
        << names[1].toStdString();
    // The folder's content is found under the new name: setting aside moves what was there and
    // deletes nothing.
    EXPECT_TRUE(QFile::exists(folder + u'/' + names[1] + QStringLiteral("/inside.txt")));
}

TEST_F(ChatFiles, ASaveFailsWhenTheUnreadFileCannotBeSetAside) {
    makeFolder(store.fileOf(kKey));
    EXPECT_THROW(store.read(kKey), std::runtime_error);
    // The aside's name is taken this second: the file stays where it is, unwritten over.
    for (int second = 0; second < 3; ++second) {
        const QString taken = QDateTime::currentDateTimeUtc().addSecs(second).toString(
            QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        makeFolder(folder + u'/' + kKey + ".unreadable-" + taken + ".json");
    }
    EXPECT_THROW(write(QStringLiteral("new")), std::runtime_error);
    EXPECT_TRUE(QFile::exists(store.fileOf(kKey) + QStringLiteral("/inside.txt")));
}

TEST_F(ChatFiles, RemovingDeletesTheFileAndWhatWasSetAside) {
    write(QStringLiteral("one"));
    store.setAside(kKey);
    write(QStringLiteral("two"));
    const QString other = QStringLiteral("ffffffffffffffffffffffffffffffff");
    store.write(other, QStringLiteral("other"));
    // Makes sure that both the current file and the one set aside exist, since otherwise the empty
    // list after the removal would prove little.
    ASSERT_EQ(store.namesOf(kKey).size(), 2);
    store.remove(kKey);
    EXPECT_TRUE(store.namesOf(kKey).isEmpty());
    // The other chat lies in the same folder, so removal must go by the key and not clear the
    // folder.
    EXPECT_EQ(store.read(other), QStringLiteral("other"));
}

// The jobs refer to the fixture's files, so the test has to wait for the last one before it
// returns. The capture is set up before anything is queued, to catch what a failing job logs.
TEST_F(ChatFiles, TheChainRunsReadsWritesAndDeletionsInOrder) {
    const test::LogCapture log;
    auto& chain = ChatFileChain::instance();
    auto seen = std::make_shared<std::vector<std::optional<QString>>>();
    auto& files = store.files;
    const auto readInto = [&files, seen] { seen->push_back(files.read(kKey)); };
    chain.enqueue([&files] { files.write(kKey, QStringLiteral("one")); });
    chain.enqueue(readInto);
    chain.enqueue([&files] { files.remove(kKey); });
    chain.enqueue(readInto);
    // A job that throws must not stop the chain: the write and the read queued after it still have
    // to run, and the failure only shows up in the log.
    chain.enqueue([] { throw std::runtime_error("disk gone"); });
    chain.enqueue([&files] { files.write(kKey, QStringLiteral("two")); });
    const core::SharedTask<void> last = chain.enqueue(readInto);
    // The chain's end is the task queued last, so waiting for it also waits for all the jobs
    // before it.
    EXPECT_EQ(last, chain.end());
    test::runTask(last.task());
    // The empty read in the middle proves the order: it is only possible after the deletion and
    // before the second write.
    EXPECT_EQ(*seen, (std::vector<std::optional<QString>>{QStringLiteral("one"), std::nullopt,
                                                          QStringLiteral("two")}));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Bot chat not kept: disk gone")))
        << log.lines().join(u'\n').toStdString();
}

}  // namespace chat_store_test
}  // namespace pm::app::strategy
