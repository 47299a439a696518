/*
 * Holds the chat of each strategy controller in memory and carries out what the trader does with
 * it: sending text, stopping, clearing, saving or discarding a proposal. A message goes both into
 * entries_, which the view shows, and into history_, which the model is sent, and then turn()
 * takes over; answer() splits a reply into prose and a proposal card. notes_ collects what the
 * trader did between messages and goes out with the next one. Coroutines that touch the session
 * after an await first check a life guard, and generation_ tells them whether the chat they began
 * in was forgotten meanwhile.
 */
#include "app/strategy/assistant/chat_session.h"

#include <QNetworkAccessManager>
#include <QPointer>

#include <algorithm>

#include "app/strategy/assistant/chat_store.h"
#include "app/strategy/assistant/open_router.h"
#include "app/strategy/assistant/proposal_text.h"
#include "app/strategy/strategy_controller.h"
#include "core/detach.h"

namespace pm::app::strategy {

namespace chat_session_detail {

// The constructor adds to this set and the destructor takes out, so a pointer found in it belongs
// to a session whose destructor has not finished.
std::set<StrategyChatSession*>& liveSessions() {
    static std::set<StrategyChatSession*> sessions;
    return sessions;
}

}  // namespace chat_session_detail

StrategyChatSession& StrategyChatSession::of(StrategyController& controller) {
    // Keyed by weak pointers: a session belongs to its controller and ends with it.
    static std::vector<std::pair<QPointer<StrategyController>, QPointer<StrategyChatSession>>>
        sessions;
    // Pairs with a dead half go first: the loop below dereferences the session without a check,
    // and the list would otherwise grow with each controller.
    std::erase_if(sessions,
                  [](const auto& entry) { return entry.first.isNull() || entry.second.isNull(); });
    for (const auto& [owner, session] : sessions) {
        if (owner.data() == &controller) {
            return *session;
        }
    }
    // The controller is also the QObject parent and so deletes the session; the list only watches
    // it.
    auto* session = new StrategyChatSession(Dependencies{.controller = controller,
                                                         .openRouter = OpenRouter::instance(),
                                                         .clock = core::Clock::system()},
                                            &controller);
    sessions.emplace_back(&controller, session);
    return *session;
}

const std::set<StrategyChatSession*>& StrategyChatSession::live() {
    return chat_session_detail::liveSessions();
}

// Without a store or sign-in of its own the session takes the device's and the process's. The
// tools' lambda binds to the clock object itself, not to the parameter that dies with this call,
// so the clock must outlive the session, as must the controller, gateway and store held by
// reference.
StrategyChatSession::StrategyChatSession(Dependencies dependencies, QObject* parent)
    : core::ChangeNotifier(parent),
      controller_(dependencies.controller),
      openRouter_(dependencies.openRouter),
      clock_(dependencies.clock),
      tools_(dependencies.controller,
             [&clock = dependencies.clock] { return clock.nowMilliseconds(); }),
      http_(std::make_unique<QNetworkAccessManager>()),
      store_(dependencies.store != nullptr ? *dependencies.store : StrategyChatStore::device()),
      signIn_(std::make_shared<const StrategyChatSignIn>(
          dependencies.signIn != nullptr ? *dependencies.signIn : StrategyChatSignIn::process())) {
    chat_session_detail::liveSessions().insert(this);
}

StrategyChatSession::~StrategyChatSession() {
    // A chat whose controller goes is written at once and leaves the live set, so that no two
    // sessions ever write one chat.
    if (saveTimer_.isActive()) {
        saveTimer_.cancel();
        saveNow();
    }
    chat_session_detail::liveSessions().erase(this);
}

bool StrategyChatSession::streaming() const {
    if (entries_.empty()) {
        return false;
    }
    // An entry of another kind gives a null pointer here, so a chat that ends in a user message,
    // tool call or proposal is not streaming.
    const auto* reply = std::get_if<std::shared_ptr<StrategyAssistantEntry>>(&entries_.back());
    return reply && (*reply)->streaming;
}

OpenRouterUsage StrategyChatSession::total() const {
    return OpenRouterUsage::sum(rounds_);
}

QCoro::Task<void> StrategyChatSession::send(QString text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || running_) {
        co_return;
    }
    const core::LifeGuard guard = life_.guard();
    co_await restore();
    // During the restore the session may have ended, or another send() waiting for the same
    // restore may have started its turn; this text is then dropped.
    if (!guard || running_) {
        co_return;
    }
    // Each note becomes a bracketed line before the text: after a discard, "Try again" is sent as
    // "[The trader discarded your proposal.]", a newline and "Try again". The entry shown holds
    // the typed text alone.
    QStringList lines;
    for (const QString& note : notes_) {
        lines << u'[' + note + u']';
    }
    lines << trimmed;
    notes_.clear();
    entries_.push_back(std::make_shared<StrategyUserEntry>(StrategyUserEntry{.text = trimmed}));
    core::Json message = core::Json::object();
    message["role"] = "user";
    message["content"] = lines.join(u'\n').toStdString();
    history_.push_back(std::move(message));
    // Taken just after the user's entry went in, so settleUsage() cannot put this turn's usage on
    // an earlier turn's reply.
    const std::size_t firstEntry = entries_.size();
    turnRounds_.clear();
    running_ = true;
    error_.reset();
    notifyNow();
    co_await turn(generation_, firstEntry);
}

// running_ stays true here, so send() and clear() keep refusing until the turn itself has ended.
void StrategyChatSession::stop() {
    if (!running_ || stopping_) {
        return;
    }
    stopping_ = true;
    if (abort_) {
        abort_();
    }
    notifyNow();
}

void StrategyChatSession::forget() {
    if (running_) {
        // The turn ends as by stop() and, seeing a new generation, adds nothing more.
        stopping_ = true;
        if (abort_) {
            abort_();
        }
    }
    // With the number raised, current() is false for the old turn. That is why running_ can fall
    // at once and a new turn may start while the old one still unwinds.
    ++generation_;
    abort_ = nullptr;
    running_ = false;
    stopping_ = false;
    saveTimer_.cancel();
    entries_.clear();
    history_ = core::Json::array();
    rounds_.clear();
    turnRounds_.clear();
    notes_.clear();
    error_.reset();
    restoring_.reset();
}

void StrategyChatSession::clear() {
    if (running_) {
        return;
    }
    forget();
    // The chat deleted here is not read back.
    core::Completer<void> restored;
    restored.complete();
    restoring_ = restored.future();
    if (key_) {
        // The removal queues behind writes already in the chain, so an earlier save cannot bring
        // the file back. The key is copied because key_ may change before the job runs on the
        // worker thread.
        ChatFileChain::instance().enqueue([&store = store_, key = *key_] { store.remove(key); });
    }
    notifyNow();
}

// The state goes from open to saving before the first await, so a second call for the same card
// returns at once.
QCoro::Task<void> StrategyChatSession::save(std::shared_ptr<StrategyProposal> proposal) {
    if (!proposal || proposal->state != StrategyProposalState::open) {
        co_return;
    }
    const core::LifeGuard guard = life_.guard();
    const std::uint64_t generation = generation_;
    proposal->state = StrategyProposalState::saving;
    proposal->failure.reset();
    notifyNow();
    // The text goes to the controller before the save, and a refusal does not take it back.
    controller_.edit(proposal->text);
    // The card's backtest ran on this text: saved, it stays the Backtest tab's current one.
    if (proposal->backtest) {
        controller_.keepBacktest(proposal->text, *proposal->backtest);
    }
    StrategySaveOptions options;
    options.text = proposal->text;
    // A reply that was only a strategy block has no note: the version then carries none.
    const std::optional<QString> note =
        proposal->note.isEmpty() ? std::nullopt : std::optional<QString>(proposal->note);
    std::optional<api::StrategyVersionWire> saved;
    std::exception_ptr failure;
    try {
        saved = co_await controller_.save(note, options);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) {
        co_return;
    }
    // An empty result counts as a refusal even when nothing was thrown. The card returns to open,
    // the one state from which it can be saved again.
    if (saved) {
        proposal->state = StrategyProposalState::saved;
        proposal->savedVersion = saved->version;
        // A chat forgotten meanwhile (another trader) gets no note about this one's proposal.
        if (generation == generation_) {
            notes_ << QStringLiteral("The trader saved your proposal as version %1.")
                          .arg(saved->version);
        }
    } else {
        proposal->state = StrategyProposalState::open;
        proposal->failure = refusalText(failure);
    }
    notifyNow();
}

void StrategyChatSession::discard(const std::shared_ptr<StrategyProposal>& proposal) {
    if (!proposal || proposal->state != StrategyProposalState::open) {
        return;
    }
    proposal->state = StrategyProposalState::discarded;
    notes_ << kDiscardedNote;
    notifyNow();
}

// `streamed` is the entry that already showed this reply, or null. It ends up with the prose
// alone, or is removed when the reply was only a strategy block, so no empty reply stays in the
// chat.
void StrategyChatSession::answer(const QString& reply, const Drafts& drafts,
                                 const std::shared_ptr<StrategyAssistantEntry>& streamed) {
    const SplitProposal split = splitProposal(reply);
    if (streamed) {
        if (split.prose.isEmpty()) {
            removeEntry(streamed);
        } else {
            streamed->text = split.prose;
        }
    } else if (!split.prose.isEmpty()) {
        entries_.push_back(
            std::make_shared<StrategyAssistantEntry>(StrategyAssistantEntry{.text = split.prose}));
    }
    if (!split.strategy) {
        return;
    }
    const QString canonical = canonicalStrategy(*split.strategy);
    if (canonical == canonicalStrategy(controller_.text())) {
        return;  // the model proposed the draft itself
    }
    auto proposal = std::make_shared<StrategyProposal>();
    proposal->base = controller_.text();
    proposal->text = *split.strategy;
    proposal->note = noteOf(split.prose);
    // Drafts are keyed by canonical text, so a report made for the same strategy during the turn
    // is reused. Otherwise the card appears first and its backtest follows.
    if (const auto found = drafts.find(canonical); found != drafts.end()) {
        proposal->backtest = found->second;
    }
    entries_.push_back(proposal);
    if (!proposal->backtest) {
        core::detach(backtestProposal(proposal), QStringLiteral("Bot chat failed: "));
    }
}

// The pointer is taken by value because the caller does not wait: the coroutine itself keeps the
// card alive. A failed backtest leaves the state alone, so the card can still be saved.
QCoro::Task<void> StrategyChatSession::backtestProposal(
    std::shared_ptr<StrategyProposal> proposal) {
    const core::LifeGuard guard = life_.guard();
    proposal->backtesting = true;
    notifyNow();
    std::exception_ptr failure;
    try {
        const QString text = proposal->text;
        proposal->backtest = co_await controller_.runBacktest(text);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) {
        co_return;
    }
    if (failure) {
        proposal->failure = refusalText(failure);
    }
    proposal->backtesting = false;
    notifyNow();
}

void StrategyChatSession::settleUsage(std::size_t firstEntry) {
    if (turnRounds_.empty()) {
        return;
    }
    rounds_.insert(rounds_.end(), turnRounds_.begin(), turnRounds_.end());
    std::shared_ptr<StrategyAssistantEntry> receiver;
    // Searches backwards for the turn's last reply. With firstEntry 3 and a reply at 3, a tool
    // call at 4, a reply at 5 and a proposal at 6, it passes 6 and stops at 5. A turn without a
    // reply gets an empty one to carry the usage.
    for (std::size_t i = entries_.size(); i > firstEntry && !receiver; --i) {
        if (const auto* reply =
                std::get_if<std::shared_ptr<StrategyAssistantEntry>>(&entries_[i - 1])) {
            receiver = *reply;
        }
    }
    if (!receiver) {
        receiver = std::make_shared<StrategyAssistantEntry>();
        entries_.push_back(receiver);
    }
    // The exchange empties turnRounds_, so a second call returns early and counts nothing twice.
    receiver->rounds = std::exchange(turnRounds_, {});
    core::detach(openRouter_.refreshSpend(), QStringLiteral("OpenRouter spend not read: "));
}

// Compares pointers, not text: another reply with the same words stays.
void StrategyChatSession::removeEntry(const std::shared_ptr<StrategyAssistantEntry>& entry) {
    std::erase_if(entries_, [&](const StrategyChatEntry& one) {
        const auto* reply = std::get_if<std::shared_ptr<StrategyAssistantEntry>>(&one);
        return reply && *reply == entry;
    });
}

// A delayed notification still waiting is dropped, as this one covers it. An empty chat schedules
// no save, so clear() does not write again the file it has just removed.
void StrategyChatSession::notifyNow() {
    notifyTimer_.cancel();
    notifyListeners();
    if (!entries_.empty()) {
        saveSoon();
    }
}

// The first change starts the timer and later ones join it without pushing it back: changes at 0,
// 20 and 40 ms give one notification at about 50 ms.
void StrategyChatSession::notifySoon() {
    if (notifyTimer_.isActive()) {
        return;
    }
    notifyTimer_ = clock_.singleShot(kNotifyDelay, [this] { notifyNow(); });
}

}  // namespace pm::app::strategy
