#include "model_server/model_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <stdexcept>

#include "model_server/completion_request.h"
#include "model_server/completion_stream.h"
#include "model_server/responder.h"
#include "tool_support/server_guard.h"

namespace pm::models {

namespace {

HttpReply textReply(int status, const QString& text) {
    return HttpReply{.status = status, .body = text.toUtf8() + '\n'};
}

// The largest body each route needs: a completion's messages and tools, a key exchange, the
// forms of the pages; nothing else takes one.
qsizetype bodyLimitOf(const HttpRequest& head) {
    // Control actions take their arguments from the query, so their POSTs get 0 here like any path
    // not named below.
    if (head.method != "POST") {
        return 0;
    }
    if (head.path == "/api/v1/chat/completions") {
        return 4 * 1024 * 1024;
    }
    if (head.path == "/api/v1/auth/keys" || head.path == "/auth") {
        return 16 * 1024;
    }
    return head.path == "/settings/keys" ? 4 * 1024 : 0;
}

}  // namespace

// The status goes out twice, as the HTTP status and as the body's code: errorReply(404, "x") has
// the body {"error":{"code":404,"message":"x"}}.
HttpReply errorReply(int status, const QString& message) {
    return jsonReply(QJsonObject{{"error", QJsonObject{{"code", status}, {"message", message}}}},
                     status);
}

HttpReply jsonReply(const QJsonObject& object, int status) {
    return HttpReply{.status = status,
                     .contentType = "application/json",
                     .body = QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

// Members are initialised in the order the class declares them, and several read earlier ones:
// clock_ needs stepped_, accounts_ needs options_ and clock_, and the parameter is empty once
// moved, so the rest must read options_. Reordering the declarations would hand out unset values.
// clock_ points either into stepped_ or at the system clock, so it must not be used after stepped_
// is gone.
ModelServer::ModelServer(ModelOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      stepped_(options_.steppedClock
                   ? std::make_unique<core::FakeClock>(options_.startTimeMs != 0
                                                           ? options_.startTimeMs
                                                           : QDateTime::currentMSecsSinceEpoch())
                   : nullptr),
      clock_(stepped_ ? stepped_.get() : &core::Clock::system()),
      catalog_(options_.dataDir),
      templates_(loadTemplates(options_.dataDir)),
      accounts_(options_, *clock_),
      answers_(options_.runSecret),
      listener_(options_.limits,
                {.screen = [this](const HttpRequest& head) { return screen(head); },
                 .handle = [this](HttpConnection& c, const HttpRequest& r) { handle(c, r); }},
                options_.writeBytes) {
    // Listening comes before the state file is touched, so a start that fails on a taken port
    // neither reads nor sets aside that file. The throw leaves the constructor, so the destructor
    // does not run and no save follows.
    if (!listener_.listen(options_.port)) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options_.port) +
                                 ": " + listener_.errorString().toStdString());
    }
    if (!options_.stateFile.isEmpty()) {
        // The listeners are attached only after the restore, so that what loading changes, the
        // clear() of a failed load included, does not count as a change to save. saves_ must exist
        // before them, as they use it unchecked.
        restoreState();
        saves_ = std::make_unique<tools::StateSaves>(
            *clock_, std::chrono::seconds(options_.stateSaveSeconds),
            [this] { return saveState(); });
        accounts_.setChangeListener([this] { saves_->changed(); });
        answers_.setChangeListener([this] { saves_->changed(); });
    }
}

ModelServer::~ModelServer() {
    // The listeners hold `this` and reach into saves_, so they go first, before members are
    // destroyed. A shutdown() made earlier by the owner is not repeated.
    accounts_.setChangeListener({});
    answers_.setChangeListener({});
    if (!stopped_) {
        shutdown();
    }
}

// Returns true when there is nothing to save (no state file), otherwise the outcome of the last
// save. stopped_ is set before saving, so the destructor does not try again even after a failure;
// a caller who cares must look at the result.
bool ModelServer::shutdown() {
    stopped_ = true;
    return !saves_ || saves_->saveNow();
}

void ModelServer::restoreState() {
    stateFile_ = std::make_unique<tools::StateFile>(options_.stateFile, kStateFormat);
    // Before the account, which then is the last that may refuse its value. (A file of an
    // earlier server has no answers: it starts with none.)
    stateFile_->add(QStringLiteral("answers"), answers_);
    stateFile_->add(QStringLiteral("accounts"), accounts_);
    // Every outcome but setAside ends the restore quietly; only a file that was set aside is
    // reported and leads to the clearing below.
    const tools::StateFile::LoadResult loaded = stateFile_->load(clock_->nowMilliseconds());
    if (loaded.outcome != tools::StateFile::Loaded::setAside) {
        return;
    }
    setAsideAs_ = loaded.setAsideAs;
    std::fprintf(stderr,
                 "plovermint-models: the state file %s does not read (%s); it was set aside as "
                 "%s and the server starts empty\n",
                 qPrintable(stateFile_->path()), qPrintable(loaded.reason),
                 qPrintable(loaded.setAsideAs));
    // A section that refuses its value takes nothing of it, and the account is the last: the
    // answers restored before it go too, so that the server starts empty.
    answers_.clear();
}

// The callback that StateSaves runs. A failure is printed and returned as false, not thrown, so
// the server goes on with its account in memory.
bool ModelServer::saveState() {
    if (!stateFile_) {
        return false;
    }
    QString error;
    if (!stateFile_->save(clock_->nowMilliseconds(), &error)) {
        std::fprintf(stderr, "plovermint-models: cannot save the state file %s: %s\n",
                     qPrintable(stateFile_->path()), qPrintable(error));
        return false;
    }
    return true;
}

// Built from port() and not from options_.port, which is 0 when a free port was asked for.
QUrl ModelServer::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port()));
}

// The checks run from the widest to the narrowest: foreign requests, then the control secret, then
// the forms of the pages. The first that objects supplies the refusal; a request that passes them
// all gets the body limit of its route. Reading /control/state needs the secret too, as the check
// does not look at the method.
HttpConnection::Screening ModelServer::screen(const HttpRequest& head) const {
    if (std::optional<HttpReply> foreign = tools::refuseForeign(head, port())) {
        return {.refusal = std::move(foreign)};
    }
    if (head.path.startsWith("/control/")) {
        if (std::optional<HttpReply> closed = tools::refuseControl(head, options_.runSecret)) {
            return {.refusal = std::move(closed)};
        }
    }
    // A page's form is answered only when the page itself posted it (or a script with the
    // run's secret): a page of another site can send the trader's browser here as well.
    const bool pageForm =
        head.method == "POST" && (head.path == "/auth" || head.path.startsWith("/settings/"));
    // Either proof is enough. A GET of /auth is not held to this, since the app opens that address
    // from outside the page.
    if (pageForm && !tools::fromOwnPage(head, port()) &&
        !tools::carriesSecret(head, options_.runSecret)) {
        return {.refusal = textReply(403, QStringLiteral("This page's forms are answered only "
                                                         "when the page itself sends them."))};
    }
    return {.bodyLimit = bodyLimitOf(head)};
}

// An empty reply after route() means that a stream has taken over the connection, so nothing may
// be sent or finished here. Such a request is logged as 200 when the stream starts, whatever fault
// later ends it. An exception becomes a 500 with its message as the text.
void ModelServer::handle(HttpConnection& connection, const HttpRequest& request) {
    std::optional<HttpReply> reply;
    try {
        reply = route(connection, request);
    } catch (const std::exception& error) {
        reply = textReply(500, QString::fromUtf8(error.what()));
    }
    // Method, path and status only: queries, headers and bodies carry keys and codes.
    const QByteArray line =
        request.method + ' ' + request.path + ' ' + QByteArray::number(reply ? reply->status : 200);
    if (logSink_) {
        logSink_(line);
    } else {
        std::printf("%s\n", line.constData());
        // When stdout is a pipe or a file it is buffered in blocks; the flush lets a reader see
        // each line at once.
        std::fflush(stdout);
    }
    if (reply) {
        connection.sendReply(*reply);
        connection.finish();
    }
}

std::optional<HttpReply> ModelServer::route(HttpConnection& connection,
                                            const HttpRequest& request) {
    const QString path = QString::fromUtf8(request.path);
    if (path.startsWith(u"/api/v1/")) {
        // The prefix is 8 characters long, so "/api/v1/chat/completions" is passed on as
        // "chat/completions".
        return api(connection, request, path.mid(8));
    }
    if (path == u"/auth") {
        return authPage(request);
    }
    if (path == u"/settings/keys") {
        return keysPage(request);
    }
    if (path == u"/privacy") {
        return privacyPage();
    }
    if (path.startsWith(u"/control/")) {
        // "/control/" is 9 characters long: "/control/advance" gives "advance". screen() tests the
        // same prefix for the secret, so the two must change together.
        return control(path.mid(9), request);
    }
    if (path == u"/") {
        return textReply(200, QStringLiteral("Plovermint local model server. The API is under "
                                             "/api/v1/; pages: /auth, /settings/keys, /privacy."));
    }
    return textReply(404, QStringLiteral("Not found"));
}

// Listing models and exchanging a code need no key, as a client does both before it has one. For
// the rest the order decides the answer: an unknown route is 404, a wrong method 405, and only
// then a missing or unknown key 401. A POST to "models" falls through to the 404.
std::optional<HttpReply> ModelServer::api(HttpConnection& connection, const HttpRequest& request,
                                          const QString& path) {
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    if (path == u"models" && get) {
        const QString wanted = request.query.queryItemValue(QStringLiteral("supported_parameters"),
                                                            QUrl::FullyDecoded);
        // The parameter is a comma-separated list; empty parts are dropped, so "tools,,seed" asks
        // for two and a missing parameter gives an empty list.
        return jsonReply(
            QJsonObject{{"data", catalog_.filtered(wanted.split(u',', Qt::SkipEmptyParts))}});
    }
    if (path == u"auth/keys" && post) {
        return exchangeKey(request);
    }
    const bool known = path == u"key" || path == u"credits" || path == u"chat/completions";
    if (!known) {
        return errorReply(404, QStringLiteral("No such route: ") + path);
    }
    // True when exactly one side holds: a POST to "key" (false, true) and a GET of
    // "chat/completions" (true, false) are both refused.
    if ((path == u"chat/completions") != post) {
        return errorReply(405, QStringLiteral("Wrong method for ") + path);
    }
    const std::optional<QString> key = request.bearer();
    if (!key || !accounts_.knows(*key)) {
        return errorReply(401, QStringLiteral("No auth credentials found"));
    }
    if (path == u"key") {
        return jsonReply(QJsonObject{{"data", accounts_.keyData(*key)}});
    }
    if (path == u"credits") {
        return jsonReply(QJsonObject{{"data", accounts_.creditsData()}});
    }
    return completion(connection, request);
}

// A body that is not an object yields empty fields and is refused as 400 along with missing ones.
// A well-formed body that the account rejects is 403, with one message for a wrong code and a
// wrong verifier.
HttpReply ModelServer::exchangeKey(const HttpRequest& request) {
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    const QJsonObject fields = body.object();
    // S256 only: with any other method the challenge, which the address shows, would be a
    // verifier itself.
    if (!body.isObject() || !fields.value("code").isString() ||
        !fields.value("code_verifier").isString() ||
        fields.value("code_challenge_method").toString() != u"S256") {
        return errorReply(400, QStringLiteral("The body is {\"code\", \"code_verifier\", "
                                              "\"code_challenge_method\": \"S256\"}."));
    }
    const std::optional<QString> key = accounts_.exchange(fields.value("code").toString(),
                                                          fields.value("code_verifier").toString());
    if (!key) {
        return errorReply(403, QStringLiteral("Invalid code or code_verifier"));
    }
    return jsonReply(QJsonObject{{"key", *key}, {"user_id", "user_local"}});
}

// The order of the checks sets what a refusal costs. A malformed request (400) or a spent key
// (402) returns before takeCompletion(), so it does not use up the rate limit, and an armed fault
// stays armed through these and a 429. api() has already checked the bearer key, which is why it
// is dereferenced unchecked.
std::optional<HttpReply> ModelServer::completion(HttpConnection& connection,
                                                 const HttpRequest& request) {
    const QString key = *request.bearer();
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    if (!body.isObject()) {
        return errorReply(400, QStringLiteral("The body is not a JSON object."));
    }
    const QJsonObject fields = body.object();
    const CheckedCompletion checked = checkCompletion(fields, catalog_);
    if (checked.error) {
        return errorReply(400, *checked.error);
    }
    if (accounts_.spent(key)) {
        return errorReply(402, QStringLiteral("Insufficient credits. Add more using "
                                              "/control/credits or raise the key's limit."));
    }
    // A value is the wait to report, in seconds as Retry-After has it; no value means the
    // completion may go on.
    if (const std::optional<int> wait = accounts_.takeCompletion(key)) {
        HttpReply reply = errorReply(
            429, QStringLiteral("Rate limit exceeded: %1 a minute").arg(options_.rateLimit));
        reply.headers.append({"Retry-After", QByteArray::number(*wait)});
        return reply;
    }
    // An armed fault replaces the configured ones whole, without merging: with noDone configured
    // and a cut armed, the next completion is only cut. It is used up here, even when it refuses
    // with a status, and the one after gets options_.faults again.
    const CompletionFaults faults = nextFaults_.value_or(options_.faults);
    nextFaults_.reset();
    if (faults.status != 0) {
        return errorReply(faults.status, QStringLiteral("Provider returned error"));
    }

    // Counts only completions that get this far, and numbers their ids: the first is gen-local-1,
    // with call ids starting call_1_.
    ++completions_;
    const ReplyPlan plan = planReply(fields, templates_);
    const QJsonObject& model = *checked.model;
    CompletionUsage usage{.promptTokens = tokensOf(checked.promptCharacters),
                          .completionTokens = tokensOf(completionCharacters(plan))};
    // Prices are per token: 200 prompt tokens at 0.000001 and 50 completion tokens at 0.000002
    // cost 0.0002 + 0.0001 = 0.0003 dollars. The whole reply is planned beforehand, so the cost is
    // known before the first event.
    usage.cost = usage.promptTokens * ModelCatalog::price(model, QStringLiteral("prompt")) +
                 usage.completionTokens * ModelCatalog::price(model, QStringLiteral("completion"));
    // The model ran: its cost counts whether or not the client reads the whole stream.
    accounts_.charge(key, usage.cost);
    const StreamShape shape{
        .generationId = QStringLiteral("gen-local-%1").arg(completions_),
        .model = model.value("id").toString(),
        .createdSeconds = clock_->nowMilliseconds() / 1000,
        .chunkChars = options_.chunkChars,
        .callIdPrefix = QStringLiteral("call_%1_").arg(completions_),
    };
    // The events go out over time on the server's clock, after this function has returned, so the
    // stream lives on the heap. With a stepped clock the intervals between chunks pass only as
    // /control/advance moves it.
    auto* stream = new CompletionStream(
        connection, completionPayloads(plan, shape, usage), errorPayload(shape, faults.errorCode),
        faults, options_.lineEnding, options_.chunkIntervalMs, *clock_, &connection);
    stream->start();
    return std::nullopt;
}

HttpReply ModelServer::control(const QString& action, const HttpRequest& request) {
    // Answered for any method, as it changes nothing; the actions below must be POST. The keys are
    // given as a count.
    if (action == u"state") {
        return jsonReply(QJsonObject{
            {"nowMs", static_cast<qint64>(clock_->nowMilliseconds())},
            {"steppedClock", stepped_ != nullptr},
            {"keys", static_cast<int>(accounts_.keys().size())},
            {"completions", completions_},
            {"totalCredits", accounts_.totalCredits()},
            {"totalUsage", accounts_.totalUsage()},
            {"faultArmed", nextFaults_.has_value()},
        });
    }
    if (request.method != "POST") {
        return textReply(405, QStringLiteral("Control actions are POST."));
    }
    const auto value = [&](const char* name) {
        return request.query.queryItemValue(QString::fromLatin1(name));
    };
    if (action == u"advance") {
        bool ok = false;
        const qlonglong ms = value("ms").toLongLong(&ok);
        if (!stepped_) {
            return textReply(409, QStringLiteral("The server runs on the real clock."));
        }
        // A missing or unreadable ms leaves ok false. The limit is 34,560,000,000 ms, more than 32
        // bits hold, hence the LL. Negative steps are refused, so this clock never runs backwards
        // here.
        if (!ok || ms < 0 || ms > 400LL * 24 * 3600 * 1000) {
            return textReply(400, QStringLiteral("advance takes ms=0 to 400 days."));
        }
        stepped_->advance(std::chrono::milliseconds(ms));
        return textReply(200, QString::number(clock_->nowMilliseconds()));
    }
    if (action == u"credits") {
        bool ok = false;
        const double add = value("add").toDouble(&ok);
        if (!ok || !(add > -1e9 && add < 1e9)) {
            return textReply(400, QStringLiteral("credits takes add=<dollars>."));
        }
        accounts_.addCredits(add);
        return textReply(200, QString::number(accounts_.totalCredits()));
    }
    if (action == u"fault") {
        std::optional<CompletionFaults> armed = parseFault(request.query);
        if (!armed) {
            return textReply(
                400, QStringLiteral("fault takes kind=cut|stall|bad-json|error|no-done|status "
                                    "with after=N, code=C or status=S."));
        }
        // Holds one fault for the next completion that reaches it; arming again before then
        // replaces it.
        nextFaults_ = *armed;
        return textReply(200, QStringLiteral("armed"));
    }
    return textReply(404, QStringLiteral("No control action ") + action);
}

}  // namespace pm::models
