#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "api/generated/records.h"
#include "app/strategy/assistant/open_router_values.h"
#include "app/strategy/assistant/strategy_tools.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/life_token.h"
#include "core/observable.h"
#include "core/shared_task.h"

class QNetworkAccessManager;

namespace pm::app::strategy {

class OpenRouter;
class StrategyController;
class StrategyChatStore;
struct StrategyChatSignIn;

// What the trader typed, trimmed, without the notes sent with it.
struct StrategyUserEntry {
    QString text;
};

// The model's prose of one round.
struct StrategyAssistantEntry {
    QString text;
    bool streaming = false;               // its round still streams
    std::optional<QString> cutOff;        // why the reply stopped early
    std::vector<OpenRouterUsage> rounds;  // the turn's usage, on the turn's last such entry
};

// One tool call of the model.
struct StrategyToolEntry {
    StrategyToolResult result;
};

enum class StrategyProposalState { open, saving, saved, discarded };

// A strategy the model proposed, shown as a card the trader saves or discards.
struct StrategyProposal {
    QString base;  // the editor's draft when it was proposed
    QString text;
    QString note;  // the reply's first paragraph
    std::optional<api::BacktestReportWire> backtest;
    bool backtesting = false;
    std::optional<QString> failure;
    StrategyProposalState state = StrategyProposalState::open;
    std::optional<std::int64_t> savedVersion;
};

// Entries are shared so that views can key their rows on an entry's identity.
using StrategyChatEntry =
    std::variant<std::shared_ptr<StrategyUserEntry>, std::shared_ptr<StrategyAssistantEntry>,
                 std::shared_ptr<StrategyToolEntry>, std::shared_ptr<StrategyProposal>>;

// The assistant's chat about the trader's bot: what the view shows (entries), what the model is
// sent (the history after the system prompt), and one turn at a time from the trader's text to
// the model's answer. A turn is a loop of streamed completions in which the model may call the
// strategy tools; it ends in prose that may propose a strategy. Failures never leave `send`:
// they end in `error`, an entry's cut-off or a "Stopped." entry. Main thread only.
class StrategyChatSession : public core::ChangeNotifier {
    Q_OBJECT
  public:
    struct Dependencies {
        StrategyController& controller;
        OpenRouter& openRouter;
        core::Clock& clock;  // the tools' now, the view's 50 ms notifications and the saves
        StrategyChatStore* store = nullptr;          // the device's when none
        const StrategyChatSignIn* signIn = nullptr;  // the process's when none
    };

    static constexpr std::chrono::milliseconds kSaveDelay{1000};

    static constexpr int kMaxToolRounds = 10;
    static constexpr std::chrono::milliseconds kNotifyDelay{50};
    // How long a round's request may go without a byte from the gateway (its keep-alive
    // comments count) before the round ends as lost: a connection that died without a word would
    // keep the turn running.
    static constexpr std::chrono::seconds kStreamSilence{60};
    static inline const QString kAnswerNow = QStringLiteral(
        "This turn has used its tool steps or drafts. Answer the trader now, without tools: in a "
        "few lines, say what you tried and how each backtest did. Propose your best draft (one "
        "strategy block) only if it is worth running: positive over the held-back period and not "
        "stopped by the kill switch. Otherwise propose nothing and ask the trader how to go on.");
    static inline const QString kStoppedNote =
        QStringLiteral("The trader stopped your last reply.");
    static inline const QString kDiscardedNote =
        QStringLiteral("The trader discarded your proposal.");

    // The session of the controller, made on first use with the process's gateway and clock. It
    // ends with its controller.
    static StrategyChatSession& of(StrategyController& controller);
    // Every session alive, for the entry points that forget a user's chat.
    static const std::set<StrategyChatSession*>& live();

    explicit StrategyChatSession(Dependencies dependencies, QObject* parent = nullptr);
    ~StrategyChatSession() override;

    std::vector<StrategyChatEntry> entries() const { return entries_; }
    // The last entry is a reply that still streams.
    bool streaming() const;
    OpenRouterUsage total() const;
    bool running() const { return running_; }
    const std::optional<QString>& error() const { return error_; }
    const std::vector<OpenRouterUsage>& rounds() const { return rounds_; }
    const core::Json& history() const { return history_; }
    const QStringList& notes() const { return notes_; }
    StrategyController& controller() const { return controller_; }
    // The key of the trader whose chat is in memory; none before restore() and after that
    // trader's sign-out.
    const std::optional<QString>& key() const { return key_; }

    // Makes the chat in memory that of the signed-in user, read from the kept file once per
    // key; `send` awaits it.
    QCoro::Task<void> restore();
    // One turn; nothing for blank text or while a turn runs.
    QCoro::Task<void> send(QString text);
    // Stops the running turn at its next check; an open request or stream ends at once.
    void stop();
    // A new chat; nothing while a turn runs.
    void clear();
    // Saves an open proposal as a new bot version; a refusal leaves it open with its failure.
    QCoro::Task<void> save(std::shared_ptr<StrategyProposal> proposal);
    void discard(const std::shared_ptr<StrategyProposal>& proposal);

    // Empties the chat in memory (another user, a deleted chat). A running turn is stopped as by
    // stop() and adds nothing more: every turn checks the chat's generation after each await.
    void forget();
    // Every live session whose chat is that of `key` forgets it, loses its key and notifies.
    static void forgetKept(const QString& key);

  private:
    struct Round;
    struct RoundResult;
    using Drafts = std::map<QString, api::BacktestReportWire>;

    QCoro::Task<void> turn(std::uint64_t generation, std::size_t firstEntry);
    QCoro::Task<RoundResult> complete(bool answerNow, bool withTools);
    QCoro::Task<RoundResult> answerNow();
    QCoro::Task<void> runToolCalls(const core::Json& calls, Drafts& drafts,
                                   std::uint64_t generation);
    void answer(const QString& reply, const Drafts& drafts,
                const std::shared_ptr<StrategyAssistantEntry>& streamed);
    QCoro::Task<void> backtestProposal(std::shared_ptr<StrategyProposal> proposal);
    void failTurn(std::exception_ptr error);
    void settleUsage(std::size_t firstEntry);
    core::Json requestBody(bool answerNow, bool withTools, const std::optional<QString>& model);

    void onStreamData(Round& round);
    void onStreamFinished(Round& round);
    void watchSilence(const std::shared_ptr<Round>& round);
    void onStreamSilent(Round& round);
    void removeEntry(const std::shared_ptr<StrategyAssistantEntry>& entry);

    // The kept chat (chat_keeping.cpp).
    core::SharedTask<void> startRestore();
    QCoro::Task<void> readKept(QString key);
    void trim();
    void saveSoon();
    void saveNow();

    void notifyNow();
    void notifySoon();
    bool current(std::uint64_t generation, const core::LifeGuard& guard) const {
        return guard && generation == generation_;
    }

    StrategyController& controller_;
    OpenRouter& openRouter_;
    core::Clock& clock_;
    StrategyChatTools tools_;
    std::unique_ptr<QNetworkAccessManager> http_;

    std::vector<StrategyChatEntry> entries_;
    core::Json history_ = core::Json::array();
    QStringList notes_;
    bool running_ = false;
    bool stopping_ = false;
    std::optional<QString> error_;
    std::function<void()> abort_;
    std::vector<OpenRouterUsage> turnRounds_;
    std::vector<OpenRouterUsage> rounds_;
    core::Timer notifyTimer_;
    core::Timer saveTimer_;
    StrategyChatStore& store_;
    std::shared_ptr<const StrategyChatSignIn> signIn_;
    std::optional<QString> key_;
    std::optional<core::SharedTask<void>> restoring_;
    std::uint64_t generation_ = 0;  // one more each time the chat in memory is forgotten
    core::LifeToken life_;          // last
};

}  // namespace pm::app::strategy
