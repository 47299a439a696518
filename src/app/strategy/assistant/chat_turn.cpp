// One turn of the strategy chat: the rounds of streamed completions, the model's tool calls and
// the failures that end a turn.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "app/i18n/locale_settings.h"
#include "app/strategy/assistant/chat_session.h"
#include "app/strategy/assistant/open_router.h"
#include "app/strategy/assistant/proposal_text.h"
#include "app/strategy/assistant/streamed_message.h"
#include "app/strategy/assistant/system_prompt.h"
#include "app/strategy/strategy_controller.h"
#include "core/event_loop.h"
#include "core/failures.h"
#include "core/log.h"
#include "core/shared_task.h"

namespace pm::app::strategy {

namespace chat_turn_detail {

// Ends a turn early: the trader's stop, or a reply cut off with a message.
class CutOff : public std::exception {
  public:
    // A stop carries no message: failTurn() looks at `stopped` first and then uses its own text.
    static CutOff stop() { return CutOff(std::nullopt, true); }
    static CutOff with(QString message) { return CutOff(std::move(message), false); }

    // A copy carrying `streamed`, or its own entry when none is given.
    CutOff withEntry(std::shared_ptr<StrategyAssistantEntry> streamed) const {
        // Works on a copy, since the caller holds the caught exception by const reference. With a
        // null `streamed`, the entry already carried stays.
        CutOff copy = *this;
        if (streamed) {
            copy.entry = std::move(streamed);
        }
        return copy;
    }
    const char* what() const noexcept override { return "the reply was cut off"; }

    // Set by with() and empty for a stop. failTurn() puts it on the entry as its cut-off note, or
    // into error_ when no entry was streamed.
    std::optional<QString> message;
    bool stopped = false;
    // The same object that entries_ holds, so a note written through it shows up in the chat.
    std::shared_ptr<StrategyAssistantEntry> entry;

  private:
    CutOff(std::optional<QString> text, bool stop) : message(std::move(text)), stopped(stop) {}
};

const auto& chatTexts() {
    return i18n::t().strategyChat;
}

// Returns the exception instead of throwing it, because its callers are signal and timer handlers.
// They hand it to the round's completer, and the co_await in complete() throws it.
std::exception_ptr connectionLost() {
    return std::make_exception_ptr(CutOff::with(chatTexts().connectionLost()));
}

// Cuts white space at the front only, so "\n\n Hi " becomes "Hi ". Text of nothing but white space
// becomes empty, which onStreamData() takes as nothing to show yet.
QString leadingSpaceCut(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace()) {
        ++start;
    }
    return text.mid(start);
}

// Rebuilds the streamed calls in the shape the completions API expects in an assistant message. A
// call that came without an id gets one from its index, so index 1 becomes "call_1".
// runToolCalls() copies that id into the tool message, which keeps question and result paired in
// the history.
core::Json toolCallsOf(const StreamedMessage& message) {
    core::Json calls = core::Json::array();
    for (const auto& [index, call] : message.calls()) {
        core::Json function = core::Json::object();
        function["name"] = call.name.toStdString();
        function["arguments"] = call.args.toStdString();
        core::Json one = core::Json::object();
        one["id"] = call.id.value_or(QStringLiteral("call_%1").arg(index)).toStdString();
        one["type"] = "function";
        one["function"] = std::move(function);
        calls.push_back(std::move(one));
    }
    return calls;
}

// A missing member and one that is not a string both give an empty string, so callers cannot tell
// the two apart.
QString textMember(const core::Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string()
               ? QString::fromStdString(found->get<std::string>())
               : QString();
}

}  // namespace chat_turn_detail

// The state of one streamed request. The signal handlers and abort_ share ownership of it, so it
// stays valid while any of them can still run. `done` ends the round once, and each handler that
// could end it checks `done` first.
struct StrategyChatSession::Round {
    QNetworkReply* reply = nullptr;
    SseDecoder decoder;
    StreamedMessage message;
    // Null until the reply has visible text, so a round of tool calls alone leaves no empty entry
    // in the chat.
    std::shared_ptr<StrategyAssistantEntry> entry;
    core::Completer<void> done;
    // The body of an answer with a status outside 200 to 299, gathered over several reads because
    // the error is parsed from the whole.
    QByteArray refusedBody;
    // The session's generation when the request was made. Once the session has moved on,
    // onStreamData() shows no more of this round's text.
    std::uint64_t generation = 0;
    core::Timer silence;  // ends the round when the gateway says nothing for kStreamSilence

    // The first outcome wins: a failure reported after the round has ended is ignored.
    void fail(std::exception_ptr error) { done.tryCompleteError(std::move(error)); }
};

struct StrategyChatSession::RoundResult {
    std::shared_ptr<StrategyAssistantEntry> entry;
    QString content;
    core::Json toolCalls = core::Json::array();
};

// Runs tool rounds until the model replies without calling a tool, then closes the turn. The
// session may end or move on during any co_await, so current() is checked after each wait before
// the session's state is touched.
QCoro::Task<void> StrategyChatSession::turn(std::uint64_t generation, std::size_t firstEntry) {
    using chat_turn_detail::CutOff;
    const core::LifeGuard guard = life_.guard();
    Drafts drafts;
    // The failure is kept and handled after the try block, so that a failed turn goes through the
    // same closing steps as a good one.
    std::exception_ptr failure;
    try {
        if (!controller_.templates()) {
            try {
                co_await controller_.loadTemplates();
            } catch (...) {
                // The prompt then lists no starters.
            }
            if (!current(generation, guard)) {
                co_return;
            }
        }
        bool answered = false;
        // Leaves unanswered in two ways: the rounds run out, or enough drafts were made. Both lead
        // to answerNow() below.
        for (int round = 0; round < kMaxToolRounds && !answered; ++round) {
            RoundResult result = co_await complete(false, true);
            if (!current(generation, guard)) {
                co_return;
            }
            // The assistant message goes into the history before its tools run, because the tool
            // messages must follow the message that asked for them.
            core::Json message = core::Json::object();
            message["role"] = "assistant";
            message["content"] = result.content.toStdString();
            if (!result.toolCalls.empty()) {
                message["tool_calls"] = result.toolCalls;
            }
            history_.push_back(std::move(message));
            if (result.toolCalls.empty()) {
                answer(result.content, drafts, result.entry);
                answered = true;
                break;
            }
            co_await runToolCalls(result.toolCalls, drafts, generation);
            if (!current(generation, guard)) {
                co_return;
            }
            // Thrown only after runToolCalls() has given every call a tool message, so the history
            // holds no call without a result.
            if (stopping_) {
                throw CutOff::stop();
            }
            // Counts distinct strategies, not runs: two backtests of the same canonical text fill
            // one place in `drafts`.
            if (drafts.size() >= std::size_t(kDraftsPerReply)) {
                break;
            }
        }
        if (!answered) {
            RoundResult last = co_await answerNow();
            if (!current(generation, guard)) {
                co_return;
            }
            // An empty last reply is not put into the history; the trader sees an error instead.
            if (!last.content.isEmpty()) {
                core::Json message = core::Json::object();
                message["role"] = "assistant";
                message["content"] = last.content.toStdString();
                history_.push_back(std::move(message));
                answer(last.content, drafts, last.entry);
            } else {
                error_ = chat_turn_detail::chatTexts().tooManySteps();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A turn that is out of date must not reach the lines below, where it would clear the flags of
    // the turn that replaced it.
    if (!current(generation, guard)) {
        co_return;
    }
    if (failure) {
        failTurn(failure);
    }
    // The flags are cleared before notifyNow(), so that listeners already find the turn finished.
    running_ = false;
    stopping_ = false;
    settleUsage(firstEntry);
    trim();
    notifyNow();
}

// Asks for a closing reply with the tools listed but forbidden. Only status 400 leads to the
// second try; other refusals and cut-offs go on to turn(). The second request stands after the
// handler because C++ allows no co_await inside a catch block.
QCoro::Task<StrategyChatSession::RoundResult> StrategyChatSession::answerNow() {
    try {
        co_return co_await complete(true, true);
    } catch (const OpenRouterException& e) {
        if (e.status() != 400) {
            throw;
        }
    }
    // A model that takes no "tool_choice" is asked once more without tools.
    co_return co_await complete(true, false);
}

// `calls` and `drafts` are references into the caller's frame, so the caller must await this task
// while both are alive, as turn() does. Each call gets one tool message, in the order of the
// calls, unless the session moves on meanwhile.
QCoro::Task<void> StrategyChatSession::runToolCalls(const core::Json& calls, Drafts& drafts,
                                                    std::uint64_t generation) {
    const core::LifeGuard guard = life_.guard();
    for (const core::Json& call : calls) {
        StrategyToolResult result;
        // After a stop the remaining calls are not run but still get a result. With three calls
        // and a stop during the first, the first keeps its own result and the other two get this
        // error.
        if (stopping_) {
            result.content = QStringLiteral("{\"error\": \"The trader stopped the reply.\"}");
        } else {
            // A call without the "function" wrapper is read as if it were the function object
            // itself.
            const core::Json& function = call.contains("function") ? call["function"] : call;
            const QString name = chat_turn_detail::textMember(function, "name");
            const QString arguments = chat_turn_detail::textMember(function, "arguments");
            result = co_await tools_.run(name, arguments);
            if (!current(generation, guard)) {
                co_return;
            }
        }
        // Once a stop is under way, a result without a tool gets no entry in the chat. Its tool
        // message is still added below.
        if (!(stopping_ && !result.tool)) {
            entries_.push_back(std::make_shared<StrategyToolEntry>(StrategyToolEntry{result}));
        }
        if (result.backtest && result.text) {
            const QString key = canonicalStrategy(*result.text);
            // A sweep only fills an empty place, while a plain run replaces what is there. Plain
            // then sweep keeps the plain run, sweep then plain ends with the plain run, and of two
            // sweeps the first stays.
            if (result.swept) {
                drafts.try_emplace(key, *result.backtest);  // a plain run of the text wins
            } else {
                drafts.insert_or_assign(key, *result.backtest);
            }
        }
        core::Json message = core::Json::object();
        message["role"] = "tool";
        message["tool_call_id"] = call.value("id", core::Json(nullptr));
        message["content"] = result.content.toStdString();
        history_.push_back(std::move(message));
        notifyNow();
    }
}

// The system prompt is built anew for each request, and neither it nor the closing kAnswerNow
// message is stored in history_. The history therefore holds only the conversation itself.
core::Json StrategyChatSession::requestBody(bool answerNow, bool withTools,
                                            const std::optional<QString>& model) {
    core::Json messages = core::Json::array();
    core::Json system = core::Json::object();
    system["role"] = "system";
    system["content"] = strategySystemPrompt(controller_).toStdString();
    messages.push_back(std::move(system));
    for (const core::Json& message : history_) {
        messages.push_back(message);
    }
    if (answerNow) {
        core::Json last = core::Json::object();
        last["role"] = "system";
        last["content"] = kAnswerNow.toStdString();
        messages.push_back(std::move(last));
    }
    core::Json body = core::Json::object();
    body["model"] = model ? core::Json(model->toStdString()) : core::Json(nullptr);
    body["messages"] = std::move(messages);
    if (withTools) {
        body["tools"] = strategyChatTools();
        // Sent only along with the tools. complete(true, true) lists them and forbids their use;
        // complete(true, false) sends neither member.
        if (answerNow) {
            body["tool_choice"] = "none";
        }
    }
    body["stream"] = true;
    return body;
}

// Turns the signals of one streaming request into something to await. It returns the whole reply,
// or throws a CutOff for a stop or a broken reply and an OpenRouterException for a refusal or no
// answer.
QCoro::Task<StrategyChatSession::RoundResult> StrategyChatSession::complete(bool answerNow,
                                                                            bool withTools) {
    using chat_turn_detail::CutOff;
    const core::LifeGuard guard = life_.guard();
    const std::uint64_t generation = generation_;
    std::optional<QString> model = openRouter_.model();
    if (!model) {
        co_await openRouter_.loadModels();
        // This only unwinds the coroutine: turn() makes the same check and drops the exception
        // without showing a stop.
        if (!current(generation, guard)) {
            throw CutOff::stop();
        }
        model = openRouter_.model();
    }
    // A stop may have come while the models were loading, when this round had not yet set abort_.
    // Without this check the request would still go out.
    if (stopping_) {
        throw CutOff::stop();
    }
    const QByteArray body =
        QByteArray::fromStdString(core::writeJson(requestBody(answerNow, withTools, model)));
    const QNetworkRequest request =
        openRouter_.request(QStringLiteral("chat/completions"), openRouter_.headers(true));
    // Kept from before the wait, since the key may be changed while the reply streams. A 401 must
    // count against the key that was sent.
    const std::optional<QString> sentKey = openRouter_.key();

    auto round = std::make_shared<Round>();
    round->generation = generation;
    round->reply = http_->post(request, body);
    QNetworkReply* const reply = round->reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, round] { watchSilence(round); });
    connect(reply, &QNetworkReply::readyRead, this, [this, round] {
        watchSilence(round);
        onStreamData(*round);
    });
    connect(reply, &QNetworkReply::finished, this, [this, round] { onStreamFinished(*round); });
    // Starts the clock before anything has arrived, so a gateway that never answers is caught too.
    watchSilence(round);
    abort_ = [this, round] {
        // abort() emits finished at once: let go of the reply first, fail the round later.
        QObject::disconnect(round->reply, nullptr, this, nullptr);
        round->reply->abort();
        // Failing the round through the event loop keeps complete() from resuming, and clearing
        // abort_, while this very function is still running.
        core::postToEventLoop([round] { round->fail(std::make_exception_ptr(CutOff::stop())); });
    };

    std::exception_ptr failure;
    try {
        co_await round->done.future();
    } catch (...) {
        failure = std::current_exception();
    }
    round->silence.cancel();
    // Stands before the check below so that an outdated round gives up its reply as well. The
    // deletion is deferred because the round may have ended inside one of the reply's own signals.
    reply->deleteLater();
    if (!current(generation, guard)) {
        throw CutOff::stop();
    }
    // Cleared only by a round that is still current, so that an old one cannot take away the abort
    // of its successor. It also drops the session's hold on the round.
    abort_ = nullptr;
    if (round->entry) {
        round->entry->streaming = false;
    }
    // Rethrowing is how the kind of a stored exception is found out. Nothing is settled here:
    // `failure` stays set and is thrown further down.
    if (failure && sentKey) {
        try {
            std::rethrow_exception(failure);
        } catch (const OpenRouterException& refused) {
            // The settings show the key as refused too, not as connected.
            if (refused.status() == 401) {
                openRouter_.noteKeyRefused(*sentKey);
            }
        } catch (...) {
        }
    }
    // Recorded before the failure is thrown, so a round that was cut off still counts if its usage
    // had arrived.
    if (round->message.usage()) {
        turnRounds_.push_back(*round->message.usage());
    }
    notifyNow();
    if (failure) {
        try {
            // Only a CutOff is caught, to attach the partly streamed entry that failTurn() marks.
            // Other exceptions pass through unchanged.
            std::rethrow_exception(failure);
        } catch (const CutOff& cut) {
            throw cut.withEntry(round->entry);
        }
    }
    RoundResult result;
    result.entry = round->entry;
    result.content = round->message.content().trimmed();
    result.toolCalls = chat_turn_detail::toolCallsOf(round->message);
    co_return result;
}

// Feeds newly arrived bytes into the message and shows the text so far. onStreamFinished() calls
// it as well, for bytes still unread at the end, and must then check whether it ended the round.
void StrategyChatSession::onStreamData(Round& round) {
    using chat_turn_detail::CutOff;
    if (round.done.isCompleted()) {
        return;
    }
    const int status = round.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = round.reply->readAll();
    if (status < 200 || status > 299) {
        round.refusedBody += bytes;
        return;
    }
    // The order matters: abort() emits finished at once, and a reply still connected would let
    // onStreamFinished() end the round with its own error before this one is set.
    auto cancel = [&](std::exception_ptr error) {
        QObject::disconnect(round.reply, nullptr, this, nullptr);
        round.reply->abort();
        round.fail(std::move(error));
    };
    QStringList payloads;
    try {
        payloads = round.decoder.feed(bytes);
    } catch (...) {
        core::logFailure(QStringLiteral("Bot chat stream failed: "), std::current_exception());
        cancel(chat_turn_detail::connectionLost());
        return;
    }
    bool added = false;
    for (const QString& payload : payloads) {
        try {
            // add() stands on the left so that it runs for every payload. The other way round, the
            // first one that added something would make the rest be skipped.
            added = round.message.add(payload) || added;
        } catch (const ChatStreamException& e) {
            cancel(std::make_exception_ptr(CutOff::with(
                chat_turn_detail::chatTexts().openRouter.refused({.reason = e.message()}))));
            return;
        }
    }
    if (!added || round.generation != generation_) {
        return;
    }
    const QString text = chat_turn_detail::leadingSpaceCut(round.message.content());
    if (text.isEmpty()) {
        return;
    }
    // The entry appears with the first visible text. From then on its text is replaced whole, not
    // appended to.
    if (!round.entry) {
        round.entry = std::make_shared<StrategyAssistantEntry>();
        round.entry->streaming = true;
        entries_.push_back(round.entry);
    }
    round.entry->text = text;
    notifySoon();
}

// Decides how the round ended, in order: no answer at all, a refusal, a broken connection, a
// damaged last event, and last whether the stream announced its own end.
void StrategyChatSession::onStreamFinished(Round& round) {
    using chat_turn_detail::CutOff;
    if (round.done.isCompleted()) {
        return;
    }
    QNetworkReply& reply = *round.reply;
    const QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP answer ever arrived, so this is a failure to reach the gateway and
    // not a refusal.
    if (!statusAttribute.isValid()) {
        if (stopping_) {
            round.fail(std::make_exception_ptr(CutOff::stop()));
            return;
        }
        core::logDebug(QStringLiteral("OpenRouter unreachable: ") + reply.errorString());
        round.fail(std::make_exception_ptr(
            OpenRouterException(chat_turn_detail::chatTexts().openRouter.unreachable())));
        return;
    }
    const int status = statusAttribute.toInt();
    if (status < 200 || status > 299) {
        const QByteArray body = round.refusedBody + reply.readAll();
        const auto& texts = chat_turn_detail::chatTexts();
        const QString message =
            status == 401 ? texts.keyRevoked()
            : status == 402
                ? texts.creditsOut()
                : texts.openRouter.refused({.reason = OpenRouter::errorOf(status, body)});
        // The status travels with the exception: answerNow() looks for 400 and complete() for 401.
        round.fail(std::make_exception_ptr(OpenRouterException(message, status)));
        return;
    }
    // Read before the network error is looked at, so that text which arrived just before a break
    // still reaches the entry.
    if (reply.bytesAvailable() > 0) {
        onStreamData(round);
        if (round.done.isCompleted()) {
            return;
        }
    }
    if (reply.error() != QNetworkReply::NoError) {
        core::logDebug(QStringLiteral("Bot chat stream failed: ") + reply.errorString());
        round.fail(chat_turn_detail::connectionLost());
        return;
    }
    try {
        for (const QString& payload : round.decoder.finish()) {
            round.message.add(payload);
        }
    } catch (const ChatStreamException& e) {
        // The last event is what was pending when the body ended. Before an end of the stream
        // (no "[DONE]", no finish reason) a body that stops inside an event was cut, however
        // cleanly its connection closed; after one it is a damaged chunk of the gateway's.
        if (!round.message.done() && !round.message.finishReason()) {
            round.fail(chat_turn_detail::connectionLost());
        } else {
            round.fail(std::make_exception_ptr(CutOff::with(
                chat_turn_detail::chatTexts().openRouter.refused({.reason = e.message()}))));
        }
        return;
    } catch (...) {
        core::logFailure(QStringLiteral("Bot chat stream failed: "), std::current_exception());
        round.fail(chat_turn_detail::connectionLost());
        return;
    }
    // A connection that closed without an error does not prove the reply whole. Without "[DONE]"
    // or a finish reason it is treated as cut off.
    if (round.message.done() || round.message.finishReason()) {
        round.done.tryComplete();
    } else {
        round.fail(chat_turn_detail::connectionLost());
    }
}

// Called at the start, on headers and on data, and each call sets a new timer. The limit thus
// applies to one gap: a reply may take much longer than kStreamSilence in all as long as something
// keeps arriving.
void StrategyChatSession::watchSilence(const std::shared_ptr<Round>& round) {
    if (round->done.isCompleted()) {
        return;
    }
    // Weak: the round's own timer must not keep it, and the session may end first.
    round->silence = clock_.singleShot(
        kStreamSilence, [this, guard = life_.guard(), watched = std::weak_ptr<Round>(round)] {
            const std::shared_ptr<Round> silent = watched.lock();
            if (guard && silent) {
                onStreamSilent(*silent);
            }
        });
}

void StrategyChatSession::onStreamSilent(Round& round) {
    if (round.done.isCompleted() || stopping_) {
        return;  // a stop under way ends the round as stopped
    }
    // Whether the gateway answered at all: a reply cut off mid-stream keeps what came.
    const bool answered =
        round.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    core::logDebug(QStringLiteral("Bot chat stream silent for %1 s: %2")
                       .arg(kStreamSilence.count())
                       .arg(answered ? QStringLiteral("the connection is taken for lost")
                                     : QStringLiteral("the gateway did not answer")));
    // Disconnected first, since abort() would otherwise run onStreamFinished() and end the round
    // with a different error.
    QObject::disconnect(round.reply, nullptr, this, nullptr);
    round.reply->abort();
    // After an answer had begun this is a cut-off, so the text received stays in the chat with a
    // note. With no answer it becomes a plain error of the turn.
    round.fail(answered ? chat_turn_detail::connectionLost()
                        : std::make_exception_ptr(OpenRouterException(
                              chat_turn_detail::chatTexts().openRouter.tookTooLong())));
}

// Turns the failure into what the trader sees: a note on the reply if there is one to mark,
// otherwise error_. turn() calls it only while the session is still current.
void StrategyChatSession::failTurn(std::exception_ptr error) {
    using chat_turn_detail::CutOff;
    const auto& texts = chat_turn_detail::chatTexts();
    try {
        std::rethrow_exception(error);
    } catch (const CutOff& cut) {
        if (cut.stopped) {
            if (cut.entry) {
                cut.entry->cutOff = texts.stopped();
            } else {
                // Stopped before any text came: an entry without text is added to carry the note,
                // so that the stop is visible in the chat.
                StrategyAssistantEntry stopped;
                stopped.cutOff = texts.stopped();
                entries_.push_back(std::make_shared<StrategyAssistantEntry>(std::move(stopped)));
            }
            notes_ << kStoppedNote;
        } else if (cut.entry) {
            cut.entry->cutOff = cut.message;
        } else {
            error_ = cut.message;
        }
    } catch (const OpenRouterException& e) {
        error_ = e.message();
    } catch (...) {
        // For anything unexpected the details go to the log and the trader gets a general message.
        core::logFailure(QStringLiteral("Bot chat failed: "), std::current_exception());
        error_ = texts.failed();
    }
}

}  // namespace pm::app::strategy
