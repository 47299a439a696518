/*
 * Keeps chats as JSON files, one per trader key, and converts between a chat in memory and its
 * stored text. FileChatStore replaces a file in one step by way of a temporary one, and moves a
 * file it failed to read aside before writing in its place. ChatFileChain runs file work in order
 * on a worker thread and reports each job's end through the event loop. Encoding thins backtest
 * curves, and trimHistory() drops the oldest turns of a long history. Decoding throws on a form it
 * does not know instead of returning part of a chat.
 */
#include "app/strategy/assistant/chat_store.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "core/failures.h"
#include "core/log.h"
#include "platform/platform_services.h"

namespace pm::app::strategy {

namespace chat_store_detail {

// The reason comes from errno, so call this straight after the failing system call, before another
// call can change it. QFile keeps its own error text, which qtFileFailure() uses.
std::runtime_error fileFailure(const QString& what, const QString& path) {
    return std::runtime_error(QStringLiteral("%1 \"%2\": %3")
                                  .arg(what, path, QString::fromUtf8(std::strerror(errno)))
                                  .toStdString());
}

std::runtime_error qtFileFailure(const QString& what, const QFile& file) {
    return std::runtime_error(QStringLiteral("%1 \"%2\": %3")
                                  .arg(what, file.fileName(), file.errorString())
                                  .toStdString());
}

// Must match the names setAside() builds, or remove() would leave those copies behind. Keys from
// strategyChatKey() are hex digits and bring no wildcards of their own.
QString asideMask(const QString& key) {
    return key + QStringLiteral(".unreadable-*.json");
}

// mkpath also creates missing parents and succeeds when the folder is already there, so this can
// run before each write.
void makeFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("cannot create the folder \"" + folder.toStdString() + "\"");
    }
}

// isDir() follows links, hence the second test: a link to a folder is removed as a link, and the
// folder it points to keeps its contents.
void removePath(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        if (!QDir(path).removeRecursively()) {
            throw std::runtime_error("cannot delete \"" + path.toStdString() + "\"");
        }
        return;
    }
    if (!QFile::remove(path)) {
        throw std::runtime_error("cannot delete \"" + path.toStdString() + "\"");
    }
}

// exists() is false for a link whose target is gone; the second test counts such a link as
// present.
bool pathExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace chat_store_detail

// The newline keeps the two parts apart: "ab" with "c" and "a" with "bc" would be the same text if
// simply joined. The first 32 of the 64 hex digits, 128 bits, become the file name, so a change
// here would leave kept chats under names that are no longer looked up.
QString strategyChatKey(const QString& host, const QString& userId) {
    const QByteArray digest =
        QCryptographicHash::hash((host + u'\n' + userId).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(32));
}

// --- Files

FileChatStore::FileChatStore(std::function<QString()> directory)
    : directory_(std::move(directory)) {}

QString FileChatStore::fileOf(const QString& key) const {
    return directory_() + u'/' + key + QStringLiteral(".json");
}

// A missing file gives nullopt. One that is there but cannot be read throws and puts its key into
// unseen_, so that the next write() sets the file aside rather than replace text nobody has seen.
std::optional<QString> FileChatStore::read(const QString& key) {
    const QString path = fileOf(key);
    if (!chat_store_detail::pathExists(path)) {
        return std::nullopt;
    }
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
    }
    // readAll() has no failure result of its own: without the error check, a read broken off
    // midway would pass for the complete text.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        unseen_.insert(key);
        throw chat_store_detail::qtFileFailure(QStringLiteral("cannot read"), file);
    }
    return QString::fromUtf8(bytes);
}

// The text goes to a .tmp file, is flushed to disk and only then renamed over the real one, so the
// chat's file holds either the old text or the new and not a part of one.
void FileChatStore::write(const QString& key, const QString& text) {
    const QString path = fileOf(key);
    chat_store_detail::makeFolder(QFileInfo(path).path());
    // setAside() throws when it cannot move the file, which ends the write before anything is
    // replaced.
    if (unseen_.contains(key)) {
        setAside(key);
    }
    const QString temporary = path + QStringLiteral(".tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw chat_store_detail::qtFileFailure(QStringLiteral("cannot write"), file);
    }
    const QByteArray bytes = text.toUtf8();
    // flush() hands Qt's buffer to the system and must come before fsync, which covers only what
    // the system has already received.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        throw chat_store_detail::qtFileFailure(QStringLiteral("cannot write"), file);
    }
    if (::fsync(file.handle()) != 0) {
        throw chat_store_detail::fileFailure(QStringLiteral("cannot flush"), temporary);
    }
    file.close();
    // QFile::rename does not replace an existing file; POSIX rename does, in one step.
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(path).constData()) != 0) {
        throw chat_store_detail::fileFailure(QStringLiteral("cannot rename"), temporary);
    }
}

// Deletes the chat and the copies set aside under its key; a missing file is no failure. The key
// leaves unseen_ last, so a deletion that throws keeps the mark.
void FileChatStore::remove(const QString& key) {
    const QString path = fileOf(key);
    if (chat_store_detail::pathExists(path)) {
        chat_store_detail::removePath(path);
    }
    const QDir folder(QFileInfo(path).path());
    // The System filter makes the listing include links whose target is gone.
    for (const QString& name : folder.entryList(
             {chat_store_detail::asideMask(key)},
             QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        chat_store_detail::removePath(folder.filePath(name));
    }
    unseen_.erase(key);
}

// Renames the file to one with a UTC time stamp in its name. The mark in unseen_ goes only once
// the rename has succeeded, so after a failure the next write() tries again.
void FileChatStore::setAside(const QString& key) {
    const QString path = fileOf(key);
    // With no file there is nothing to protect, and the next write may go ahead.
    if (!chat_store_detail::pathExists(path)) {
        unseen_.erase(key);
        return;
    }
    // Until it is out of the way, no write may replace it.
    unseen_.insert(key);
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString aside = QFileInfo(path).path() + u'/' + key + QStringLiteral(".unreadable-") +
                          stamp + QStringLiteral(".json");
    // rename() would replace an existing copy. The stamp counts whole seconds, so a second file
    // set aside within the same second is refused instead of destroying the first.
    if (chat_store_detail::pathExists(aside)) {
        throw std::runtime_error("cannot set aside \"" + path.toStdString() + "\": \"" +
                                 aside.toStdString() + "\" exists");
    }
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) !=
        0) {
        throw chat_store_detail::fileFailure(QStringLiteral("cannot set aside"), path);
    }
    unseen_.erase(key);
}

// The folder is passed as a function and so looked up at each file access, not when the store is
// made.
std::unique_ptr<StrategyChatStore> deviceChatStore() {
    return std::make_unique<FileChatStore>([] {
        return platform::PlatformServices::instance().directories->applicationSupportDirectory() +
               QStringLiteral("/strategy_chat");
    });
}

StrategyChatStore& StrategyChatStore::device() {
    static const std::unique_ptr<StrategyChatStore> store = deviceChatStore();
    return *store;
}

// --- The chain

ChatFileChain& ChatFileChain::instance() {
    // The device's store is made first, so that it outlives the chain's last task.
    StrategyChatStore::device();
    static ChatFileChain chain;
    return chain;
}

// end_ starts out completed, so there is nothing to wait for before the first job. Jobs still
// queued when the application quits are finished by drain(); the destructor would drop them.
ChatFileChain::ChatFileChain() : worker_([this] { run(); }) {
    core::Completer<void> started;
    started.complete();
    end_ = started.future();
    if (auto* app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, &answers_, [this] { drain(); });
    }
}

// Jobs not yet started are dropped, while one in progress runs to its end before join() returns.
// The flag is set under the lock so that the worker cannot miss it between testing its condition
// and going to sleep.
ChatFileChain::~ChatFileChain() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

// The future completes once the job has run, whether it worked or failed, and is taken before the
// job moves into the queue. end_ is set outside the mutex, so calls belong on one thread.
core::SharedTask<void> ChatFileChain::enqueue(std::function<void()> work) {
    Job job{.work = std::move(work), .done = {}};
    end_ = job.done.future();
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return end_;
}

// An empty queue is not enough, because the job in hand has already left it; busy_ covers that
// one. On return the jobs have run, but their futures may still wait for the event loop to
// complete them.
void ChatFileChain::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void ChatFileChain::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping wins over queued work: the worker leaves even if jobs remain.
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // Set under the same lock that took the job out, so drain() cannot find the queue
            // empty and the worker idle in between.
            busy_ = true;
        }
        // The job runs without the lock, so enqueue() does not wait for the disk. An exception is
        // held here, since one leaving the thread's function would end the process.
        std::exception_ptr failure;
        try {
            job.work();
        } catch (...) {
            failure = std::current_exception();
        }
        // The future is completed on the thread of answers_, not on the worker, so code waiting
        // for it is not resumed among file work. A failure is only logged: the waiting side learns
        // that the job ended, not that it failed.
        QMetaObject::invokeMethod(
            &answers_,
            [done = job.done, failure]() mutable {
                if (failure) {
                    core::logDebug(QStringLiteral("Bot chat not kept: ") +
                                   core::errorMessage(failure));
                }
                done.tryComplete();
            },
            Qt::QueuedConnection);
        {
            const std::lock_guard lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
}

// --- The stored form

namespace chat_store_detail {

using core::Json;

std::string utf8(const QString& text) {
    return text.toStdString();
}

// An unset value leaves its key out instead of writing null.
void putOptional(Json& json, const char* key, const std::optional<QString>& value) {
    if (value) {
        json[key] = utf8(*value);
    }
}

// The cost is written only when known, which keeps an unknown cost apart from a cost of 0.
// roundOf() reads the same keys, so change both together.
Json roundsJson(const std::vector<OpenRouterUsage>& rounds) {
    Json list = Json::array();
    for (const OpenRouterUsage& usage : rounds) {
        Json round = Json::object();
        round["in"] = usage.promptTokens;
        round["out"] = usage.completionTokens;
        if (usage.cost) {
            round["cost"] = *usage.cost;
        }
        list.push_back(std::move(round));
    }
    return list;
}

OpenRouterUsage roundOf(const Json& json) {
    if (!json.is_object()) {
        throw core::JsonFormatError("round: expected an object");
    }
    return OpenRouterUsage{.promptTokens = core::readInt(json, "in"),
                           .completionTokens = core::readInt(json, "out"),
                           .cost = core::readOptionalDouble(json, "cost")};
}

std::vector<OpenRouterUsage> roundsOf(const Json& list) {
    std::vector<OpenRouterUsage> rounds;
    rounds.reserve(list.size());
    for (const Json& one : list) {
        rounds.push_back(roundOf(one));
    }
    return rounds;
}

// The switch has no default, so a compiler can warn when a new state is not handled. The return
// after it serves only a value outside the enumeration.
const char* stateName(StrategyProposalState state) {
    switch (state) {
        case StrategyProposalState::open:
        case StrategyProposalState::saving:  // a save cut short by the app's end never happened
            return "open";
        case StrategyProposalState::saved:
            return "saved";
        case StrategyProposalState::discarded:
            return "discarded";
    }
    return "open";
}

StrategyProposalState stateOf(const std::string& name) {
    if (name == "open") {
        return StrategyProposalState::open;
    }
    if (name == "saving") {
        return StrategyProposalState::saving;
    }
    if (name == "saved") {
        return StrategyProposalState::saved;
    }
    if (name == "discarded") {
        return StrategyProposalState::discarded;
    }
    // An unknown name is not taken as open: the exception passes through decodeKeptChat() and the
    // whole chat fails to decode.
    throw core::JsonFormatError("state: no proposal state " + name);
}

// A missing or null report means none; a value of any other kind than an object throws.
std::optional<api::BacktestReportWire> backtestOf(const Json& json) {
    const auto found = json.find("backtest");
    if (found == json.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_object()) {
        throw core::JsonFormatError("backtest: expected an object");
    }
    return api::BacktestReportWire::fromJson(*found);
}

Json userJson(const StrategyUserEntry& user) {
    Json json = Json::object();
    json["type"] = "user";
    json["text"] = utf8(user.text);
    return json;
}

// The streaming flag itself is not stored. A reply caught in mid-stream is written with
// closedMidReply as its cut-off, so it comes back as a finished reply that stopped early.
Json assistantJson(const StrategyAssistantEntry& reply, const QString& closedMidReply) {
    Json json = Json::object();
    json["type"] = "assistant";
    json["text"] = utf8(reply.text);
    putOptional(json, "cutOff", reply.streaming ? std::optional(closedMidReply) : reply.cutOff);
    if (!reply.rounds.empty()) {
        json["rounds"] = roundsJson(reply.rounds);
    }
    return json;
}

Json toolJson(const StrategyToolResult& result) {
    Json json = Json::object();
    json["type"] = "tool";
    if (result.tool) {
        json["tool"] = utf8(strategyToolId(*result.tool));
    }
    json["ok"] = result.ok;
    if (result.count) {
        json["count"] = *result.count;
    }
    putOptional(json, "name", result.name);
    json["swept"] = result.swept;
    putOptional(json, "symbol", result.symbol);
    putOptional(json, "period", result.period);
    if (result.backtest) {
        // With 0 points a tool call's report loses its curves and its sweep; a proposal's report
        // keeps the default number of points.
        json["backtest"] = slimBacktest(*result.backtest, {.points = 0}).toJson();
    }
    return json;
}

// `backtesting` is not stored: a card written while its backtest ran comes back without a report
// and not marked as running.
Json proposalJson(const StrategyProposal& proposal) {
    Json json = Json::object();
    json["type"] = "proposal";
    json["base"] = utf8(proposal.base);
    json["text"] = utf8(proposal.text);
    json["note"] = utf8(proposal.note);
    if (proposal.backtest) {
        json["backtest"] = slimBacktest(*proposal.backtest).toJson();
    }
    putOptional(json, "failure", proposal.failure);
    json["state"] = stateName(proposal.state);
    if (proposal.savedVersion) {
        json["savedVersion"] = *proposal.savedVersion;
    }
    return json;
}

StrategyChatEntry assistantOf(const Json& json) {
    auto reply = std::make_shared<StrategyAssistantEntry>();
    reply->text = core::readQString(json, "text");
    reply->cutOff = core::readOptionalQString(json, "cutOff");
    if (const auto found = json.find("rounds"); found != json.end() && !found->is_null()) {
        reply->rounds = roundsOf(core::readArray(json, "rounds"));
    }
    return reply;
}

StrategyChatEntry toolOf(const Json& json) {
    auto tool = std::make_shared<StrategyToolEntry>();
    StrategyToolResult& result = tool->result;
    if (const auto id = core::readOptionalQString(json, "tool")) {
        result.tool = strategyToolById(*id);
    }
    result.ok = core::readBool(json, "ok");
    result.count = core::readOptionalInt(json, "count");
    result.name = core::readOptionalQString(json, "name");
    // The only flag that may be missing; it then counts as false, whereas "ok" is required.
    result.swept = core::readOptionalBool(json, "swept").value_or(false);
    result.symbol = core::readOptionalQString(json, "symbol");
    result.period = core::readOptionalQString(json, "period");
    result.backtest = backtestOf(json);
    return tool;
}

StrategyChatEntry proposalOf(const Json& json) {
    auto proposal = std::make_shared<StrategyProposal>();
    proposal->base = core::readQString(json, "base");
    proposal->text = core::readQString(json, "text");
    proposal->note = core::readQString(json, "note");
    proposal->backtest = backtestOf(json);
    proposal->failure = core::readOptionalQString(json, "failure");
    proposal->state = stateOf(core::readString(json, "state"));
    proposal->savedVersion = core::readOptionalInt(json, "savedVersion");
    return proposal;
}

// Picks evenly spaced points and keeps the first and the last. From 6 points to 3, the places are
// 0, 2.5 and 5, which round to the indices 0, 3 and 5.
std::vector<api::EquityPointWire> thinCurve(const std::vector<api::EquityPointWire>& curve,
                                            int points) {
    if (points <= 0) {
        return {};
    }
    const std::size_t wanted = std::size_t(points);
    // A curve that is short enough is returned whole; no points are made up to reach the number.
    if (wanted >= curve.size()) {
        return curve;
    }
    // A single point needs its own case, as the formula below would divide by wanted - 1, which is
    // 0.
    if (wanted == 1) {
        return {curve.front()};
    }
    std::vector<api::EquityPointWire> thinned;
    thinned.reserve(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
        // std::round takes halves away from zero; computed in floating point as i * (n-1) / (p-1).
        const auto index =
            std::size_t(std::round(double(i) * double(curve.size() - 1) / double(wanted - 1)));
        thinned.push_back(curve[std::min(index, curve.size() - 1)]);
    }
    return thinned;
}

// UTF-16 code units of UTF-8 text: one per code point, two for those beyond the BMP.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes have the top bits 10 and are skipped, so each character counts at its
        // lead byte. From 0xF0 on, the lead byte starts a four-byte sequence, which takes two
        // units in UTF-16: "é" (C3 A9) gives 1, an emoji (F0 9F 98 80) gives 2.
        if ((byte & 0xC0U) != 0x80U) {
            units += byte >= 0xF0U ? 2 : 1;
        }
    }
    return units;
}

// The length of a value written in list-and-map notation: [a, b], {key: value}, nothing quoted.
std::size_t notationLength(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return utf16Length(value.get_ref<const std::string&>());
        case Json::value_t::array: {
            std::size_t length = 2;
            for (const Json& item : value) {
                length += notationLength(item);
            }
            // Two for the brackets and two for each ", " between items: ["ab", "c"] is measured as
            // [ab, c], so 2 + 3 + 2 = 7.
            return length + (value.empty() ? 0 : 2 * (value.size() - 1));
        }
        case Json::value_t::object: {
            std::size_t length = 2;
            for (const auto& [key, item] : value.items()) {
                // The 2 stands for ": " after the key: {"a": "b"} is measured as {a: b}, so 2 + 1
                // + 2 + 1 = 6.
                length += utf16Length(key) + 2 + notationLength(item);
            }
            return length + (value.empty() ? 0 : 2 * (value.size() - 1));
        }
        case Json::value_t::null:
            return 4;
        case Json::value_t::boolean:
            return value.get<bool>() ? 4 : 5;
        // Numbers count with the length of their JSON text.
        default:
            return core::writeJson(value).size();
    }
}

// trimHistory() cuts only before such a message. One whose role is missing or not a string does
// not count and stays with the turn before it.
bool isUserMessage(const Json& message) {
    const auto role = message.find("role");
    return role != message.end() && role->is_string() &&
           role->get_ref<const std::string&>() == "user";
}

}  // namespace chat_store_detail

// The variant holds shared pointers, so the type is taken from what they point to, and none may be
// null. The last branch takes whatever is left, today the proposal: a new kind of entry needs a
// branch of its own before it and a type name in decodeEntry().
core::Json encodeEntry(const StrategyChatEntry& entry, const QString& closedMidReply) {
    using namespace chat_store_detail;
    return std::visit(
        [&](const auto& kind) -> Json {
            using Kind = std::decay_t<decltype(*kind)>;
            if constexpr (std::is_same_v<Kind, StrategyUserEntry>) {
                return userJson(*kind);
            } else if constexpr (std::is_same_v<Kind, StrategyAssistantEntry>) {
                return assistantJson(*kind, closedMidReply);
            } else if constexpr (std::is_same_v<Kind, StrategyToolEntry>) {
                return toolJson(kind->result);
            } else {
                return proposalJson(*kind);
            }
        },
        entry);
}

// The inverse of encodeEntry(), chosen by the "type" text the encoders write. An unknown type
// throws instead of being skipped, so no chat comes back with a gap.
StrategyChatEntry decodeEntry(const core::Json& json) {
    using namespace chat_store_detail;
    const std::string type = core::readString(json, "type");
    if (type == "user") {
        return std::make_shared<StrategyUserEntry>(
            StrategyUserEntry{.text = core::readQString(json, "text")});
    }
    if (type == "assistant") {
        return assistantOf(json);
    }
    if (type == "tool") {
        return toolOf(json);
    }
    if (type == "proposal") {
        return proposalOf(json);
    }
    throw core::JsonFormatError("no entry of type " + type);
}

// Works on a copy and leaves the given report as it is. Both curves are thinned by the same rule,
// so curves of equal length keep the same indices and still line up point by point. Exactly 0
// points also empties the sweep; a negative number empties only the curves.
api::BacktestReportWire slimBacktest(const api::BacktestReportWire& report, SlimBacktest options) {
    api::BacktestReportWire::Changes changes;
    changes.equity = chat_store_detail::thinCurve(report.equity, options.points);
    changes.hold = chat_store_detail::thinCurve(report.hold, options.points);
    if (options.points == 0) {
        changes.sweep = std::vector<api::BacktestSweepWire>();
    }
    return report.copyWith(changes);
}

// Measures the content and the tool calls alone. The role, other fields and JSON punctuation
// around them count nothing, so the sum is a measure for trimming, not the size of the file.
std::size_t historyMessageSize(const core::Json& message) {
    using chat_store_detail::notationLength;
    if (!message.is_object()) {
        return 0;
    }
    std::size_t size = 0;
    if (const auto content = message.find("content");
        content != message.end() && !content->is_null()) {
        size += notationLength(*content);
    }
    if (const auto calls = message.find("tool_calls");
        calls != message.end() && !calls->is_null()) {
        size += notationLength(*calls);
    }
    return size;
}

// Drops whole turns from the front until the rest fits. Were the limit 100 and three turns 60, 50
// and 30 in size, the total of 140 would lose the first turn, and the remaining 80 would fit.
// Cutting only before a user message keeps tool results together with the calls they answer.
core::Json trimHistory(const core::Json& history) {
    std::vector<std::size_t> sizes;
    sizes.reserve(history.size());
    std::size_t total = 0;
    for (const core::Json& message : history) {
        sizes.push_back(historyMessageSize(message));
        total += sizes.back();
    }
    std::size_t start = 0;
    while (total > kKeptHistorySize) {
        std::size_t next = start + 1;
        while (next < history.size() && !chat_store_detail::isUserMessage(history[next])) {
            ++next;
        }
        // No later user message means that only the last turn is left; it stays whole even when it
        // is over the limit by itself.
        if (next >= history.size()) {
            break;
        }
        for (std::size_t i = start; i < next; ++i) {
            total -= sizes[i];
        }
        start = next;
    }
    if (start == 0) {
        return history;
    }
    return core::Json(history.begin() + std::ptrdiff_t(start), history.end());
}

// The outer object is put together by hand, so each part added must already be valid JSON text.
// Its keys and the version number are what decodeKeptChat() checks and reads: change them in both
// places.
std::string encodeKeptChat(const std::vector<StrategyChatEntry>& entries, const core::Json& history,
                           const std::vector<OpenRouterUsage>& rounds, const QStringList& notes,
                           const QString& closedMidReply) {
    using core::Json;
    Json entryList = Json::array();
    for (const StrategyChatEntry& entry : entries) {
        entryList.push_back(encodeEntry(entry, closedMidReply));
    }
    Json noteList = Json::array();
    for (const QString& note : notes) {
        noteList.push_back(note.toStdString());
    }
    // The history is written where it stands rather than copied into the document.
    std::string text = R"({"v":1,"entries":)";
    text += core::writeJson(entryList);
    text += R"(,"history":)";
    text += core::writeJson(history);
    text += R"(,"rounds":)";
    text += core::writeJson(chat_store_detail::roundsJson(rounds));
    text += R"(,"notes":)";
    text += core::writeJson(noteList);
    text += '}';
    return text;
}

// Gives the whole chat or throws: one malformed entry, message, round or note fails all of it, so
// a caller does not get a shortened chat that a later save would make permanent.
KeptStrategyChat decodeKeptChat(const QString& text) {
    const core::Json json = core::parseJson(text);
    if (!json.is_object()) {
        throw core::JsonFormatError("chat: expected an object");
    }
    const auto version = json.find("v");
    // The type is tested before the value is read, so "1" as text and 1.0 are refused like any
    // other version, and a missing one is reported as "none".
    if (version == json.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != 1) {
        throw core::JsonFormatError(
            "version " + (version == json.end() ? std::string("none") : core::writeJson(*version)));
    }
    KeptStrategyChat chat;
    for (const core::Json& entry : core::readArray(json, "entries")) {
        if (!entry.is_object()) {
            throw core::JsonFormatError("entries: expected objects");
        }
        chat.entries.push_back(decodeEntry(entry));
    }
    for (const core::Json& message : core::readArray(json, "history")) {
        // Messages are checked only for being objects; their fields are taken over as they stand.
        if (!message.is_object()) {
            throw core::JsonFormatError("history: expected objects");
        }
        chat.history.push_back(message);
    }
    chat.rounds = chat_store_detail::roundsOf(core::readArray(json, "rounds"));
    for (const core::Json& note : core::readArray(json, "notes")) {
        chat.notes << QString::fromStdString(core::asString(note, "notes"));
    }
    return chat;
}

}  // namespace pm::app::strategy
