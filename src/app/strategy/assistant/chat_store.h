#pragma once

// The assistant's chats kept on the device: one JSON file per server and trader, read, written
// and deleted through one ordered chain of file work on a worker thread.

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "api/generated/records.h"
#include "app/auth/assistant_chats.h"
#include "app/strategy/assistant/chat_session.h"
#include "core/json.h"
#include "core/observable.h"
#include "core/shared_task.h"

namespace pm::api {
class AuthInfoListenable;
class Client;
class ClientAuthSessionManager;
}  // namespace pm::api

namespace pm::app::strategy {

// The name of a trader's kept chat: the first 32 lower-case hex digits of the SHA-256 of the
// server's base address (ending in "/"), "\n" and the user id as UUID text without braces.
QString strategyChatKey(const QString& host, const QString& userId);

// The kept chats by key. Every operation runs on the file chain's thread, one at a time.
class StrategyChatStore {
  public:
    virtual ~StrategyChatStore() = default;
    // The kept text; none when there is no file. Throws when a file is there but cannot be read.
    virtual std::optional<QString> read(const QString& key) = 0;
    // Replaces the kept text whole.
    virtual void write(const QString& key, const QString& text) = 0;
    // Deletes the key's file and the files set aside for it.
    virtual void remove(const QString& key) = 0;
    // Moves the key's file out of the way, kept for the trader, so that a new chat can start.
    virtual void setAside(const QString& key) = 0;

    // The program's store, in the application-support folder.
    static StrategyChatStore& device();
};

// Files "<key>.json" in the folder that `directory` gives, asked again for every operation (it
// must be callable from the chain's thread). A write goes to "<key>.json.tmp", is flushed to the
// disk and then renamed over the old file, so the old chat stays whole until the new one is
// complete. A file set aside becomes "<key>.unreadable-<yyyyMMddTHHmmssZ>.json". A file that
// could not be read is never written over unseen: the next write sets it aside first, and fails
// when that fails.
class FileChatStore final : public StrategyChatStore {
  public:
    explicit FileChatStore(std::function<QString()> directory);

    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& text) override;
    void remove(const QString& key) override;
    void setAside(const QString& key) override;

    QString fileOf(const QString& key) const;

  private:
    std::function<QString()> directory_;
    std::set<QString> unseen_;  // keys whose file is still to be set aside before a write
};

// The device's store: "strategy_chat" in the platform's application-support folder.
std::unique_ptr<StrategyChatStore> deviceChatStore();

// The one ordered chain of chat file work, shared by every session and by the deletions: a
// worker thread runs the tasks in the order they were enqueued, and each task's completion is
// told on the thread that made the chain. A task that fails is logged as "Bot chat not kept: "
// and counts as finished; the chain goes on and its completions never fail.
class ChatFileChain {
  public:
    static ChatFileChain& instance();

    ChatFileChain();
    // Lets the running task end and drops the ones not started.
    ~ChatFileChain();
    ChatFileChain(const ChatFileChain&) = delete;
    ChatFileChain& operator=(const ChatFileChain&) = delete;

    // Runs `work` on the worker after everything enqueued before it; finishes after it ran.
    core::SharedTask<void> enqueue(std::function<void()> work);
    // Finishes once everything enqueued so far ran.
    core::SharedTask<void> end() const { return end_; }
    // Blocks until every task enqueued so far ran (at quit, so that the last save is written).
    void drain();

  private:
    struct Job {
        std::function<void()> work;
        core::Completer<void> done;
    };
    void run();

    QObject answers_;  // on the chain's own thread; the completions are posted to it
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    core::SharedTask<void> end_;
    std::thread worker_;  // last: starts once everything above exists
};

// The stored form of a chat, version 1.
struct KeptStrategyChat {
    std::vector<StrategyChatEntry> entries;
    core::Json history = core::Json::array();
    std::vector<OpenRouterUsage> rounds;
    QStringList notes;
};

// How many points of each curve a stored backtest keeps.
struct SlimBacktest {
    int points = 200;
};

// An entry as stored; a reply still streaming keeps `closedMidReply` as its cut-off note.
core::Json encodeEntry(const StrategyChatEntry& entry, const QString& closedMidReply);
// An entry read back; throws core::JsonFormatError for an unknown type or a missing field.
StrategyChatEntry decodeEntry(const core::Json& json);
// A copy whose curves keep `points` points (the first and the last among them) and whose sweep
// rows are kept only when points is not 0.
api::BacktestReportWire slimBacktest(const api::BacktestReportWire& report,
                                     SlimBacktest options = {});
// The history without its oldest whole turns while it is larger than kKeptHistorySize; the
// newest turn always stays.
core::Json trimHistory(const core::Json& history);
// The size trimHistory counts for one message, in UTF-16 units.
std::size_t historyMessageSize(const core::Json& message);

inline constexpr std::size_t kKeptEntries = 200;
inline constexpr std::size_t kKeptHistorySize = 120'000;

// The whole file's text and its reading; decodeKeptChat throws core::JsonFormatError for text
// that is not a readable version-1 chat.
std::string encodeKeptChat(const std::vector<StrategyChatEntry>& entries, const core::Json& history,
                           const std::vector<OpenRouterUsage>& rounds, const QStringList& notes,
                           const QString& closedMidReply);
KeptStrategyChat decodeKeptChat(const QString& text);

// Where the signed-in trader's chat belongs: the server's base address and the signed-in user
// id, read at every use, and the sign-in session whose changes the chats follow.
struct StrategyChatSignIn {
    std::function<QString()> host;
    std::function<std::optional<QString>()> userId;
    std::function<api::AuthInfoListenable&()> changes;

    // The process's client and sign-in session; the user is the floor chat's.
    static StrategyChatSignIn process();
    // A given client and its session manager.
    static StrategyChatSignIn of(api::Client& client, api::ClientAuthSessionManager& session);

    // The signed-in trader's chat key; none when nobody is signed in.
    std::optional<QString> key() const;
};

// The kept chats as signing out and deleting the account reach them.
class KeptStrategyChats final : public auth::AssistantChats {
  public:
    struct Dependencies {
        StrategyChatSignIn signIn = StrategyChatSignIn::process();
        StrategyChatStore* store = nullptr;  // the device's when none
    };
    // Over the process's sign-in and the device's store.
    KeptStrategyChats();
    explicit KeptStrategyChats(Dependencies dependencies);

    QCoro::Task<void> deleteSignedIn() override;
    QCoro::Task<void> deleteKept(QString serverHost, QUuid userId) override;
    void followAuth() override;

  private:
    void forgetOnSignOut(const std::optional<QString>& now);

    StrategyChatSignIn signIn_;
    StrategyChatStore& store_;
    QString host_;
    std::optional<QString> previous_;
    core::ListenerList<>::Handle following_;
};

}  // namespace pm::app::strategy
