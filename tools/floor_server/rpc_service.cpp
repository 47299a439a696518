/*
 * Turns a decoded request into a reply: finds the route, checks the bearer token, runs the method
 * and maps what it throws to a status. Requests enter through handleLater(), which passes quick
 * ones to handle() and run() and gives backtests and replays to backtests_, whose callbacks answer
 * later. Both ways build the same scope from trader, method and idempotency key and share
 * remembered_, so a retry gets the first reply whichever way it came. Keyed backtests still
 * running are held in waiting_, where a retry joins the first request instead of starting another
 * run.
 */
#include "floor_server/rpc_service.h"

#include <QCryptographicHash>

#include "api/runtime/pb_error.h"
#include "floor_server/floor_errors.h"
#include "floor_server/floor_methods.h"
#include "floor_server/floor_strategy.h"
#include "floor_server/strategy_report.h"
#include "floor_server/strategy_templates.h"

namespace pm::floor {

namespace {

// How long a reply is kept for a retry with the same key.
constexpr std::int64_t kIdempotencyWindowMs = 24LL * 3600 * 1000;

RpcReply textReply(int status, const QString& text) {
    return RpcReply{status, "text/plain; charset=utf-8", text.toUtf8()};
}

}  // namespace

// Only these replies carry the protobuf envelope; the 401, 404 and 500 replies here are plain
// text. A request that does not decode has an empty code and payload, so its message is all the
// client gets.
RpcReply errorReply(int status, const QString& code, const QByteArray& payload,
                    const QString& message) {
    api::PbRpcError envelope;
    envelope.code = code;
    envelope.payload = payload;
    envelope.message = message;
    return RpcReply{status, "application/x-protobuf", envelope.writeToBuffer()};
}

RpcService::RpcService(FloorState& state, StreamServer& stream) : state_(state), stream_(stream) {}

// Uses find(), since operator[] would add an entry for a method that has not run, and this method
// is const. The key is "endpoint.method", such as "strategy.report", and has to match the one the
// counting lines build.
std::int64_t RpcService::runs(const QString& endpoint, const QString& method) const {
    const auto it = runs_.find(endpoint + u'.' + method);
    return it == runs_.end() ? 0 : it->second;
}

// The order matters: route, token, trader, then key. A remembered reply is looked up only after
// the token holds, so a retry whose token has lapsed gets 401 rather than the stored reply.
RpcReply RpcService::handle(const RpcRequest& request) {
    const api::ServerRoute* route = api::findServerRoute(request.endpoint, request.method);
    if (route == nullptr) {
        return textReply(404, QStringLiteral("No method %1.%2 on this server.")
                                  .arg(request.endpoint, request.method));
    }
    std::optional<Grant> grant;
    if (route->bearer && request.bearerToken) {
        Grant checked;
        if (state_.auth.check(*request.bearerToken, &checked) == TokenCheck::valid) {
            grant = checked;
        } else if (!request.endpoint.endsWith(u"Idp")) {
            // A token that no longer holds is refused, so that the client refreshes it; a login
            // needs none, so a stale one does not stand in the way of signing in again.
            return textReply(401, QStringLiteral("Unauthorized"));
        }
    }
    // A route may take a token without needing one: with no token sent, the check above is skipped
    // and the grant stays empty, so methods that need a trader are stopped here.
    if (FloorMethods::needsTrader(request.endpoint, request.method) && !grant) {
        return textReply(401, QStringLiteral("Unauthorized"));
    }
    // An empty key counts as no key; otherwise all clients sending one would share a single
    // remembered reply per trader and method.
    if (!route->change || !request.idempotencyKey || request.idempotencyKey->isEmpty()) {
        return run(request, *route, grant);
    }

    // The same key from the same trader for the same method gets the first reply, without the
    // work being done again; the same key with another request is a client fault.
    forgetStale();
    // For trader T, method strategy.backtest and key k1 this gives "T|strategy.backtest|k1";
    // without a grant the part before the first bar is empty. handleLater() builds the same
    // string, so a change to one has to be made to both.
    const QString scope = (grant ? grant->traderId.toString(QUuid::WithoutBraces) : QString()) +
                          u'|' + request.endpoint + u'.' + request.method + u'|' +
                          *request.idempotencyKey;
    // The digest stands in for the body: 32 bytes are kept per key, however large the request was.
    const QByteArray hash = QCryptographicHash::hash(request.body, QCryptographicHash::Sha256);
    if (const auto it = remembered_.find(scope); it != remembered_.end()) {
        if (it->second.requestHash != hash) {
            return errorReply(400, QStringLiteral("IdempotencyKeyReused"), {},
                              QStringLiteral("This idempotency key was used for another request."));
        }
        return it->second.reply;
    }
    RpcReply reply = run(request, *route, grant);
    // Only replies of work that ran are kept: a 401 is retried with the same key after a refresh.
    if (reply.status == 200 || reply.status == 400) {
        // A reply made at 1,000 ms expires at 86,401,000 ms. A replayed reply does not extend
        // that, as the lookup above returns without touching the entry.
        remembered_[scope] =
            Remembered{hash, reply, state_.clock.nowMilliseconds() + kIdempotencyWindowMs};
    }
    return reply;
}

// Refusals count as runs, because the method did its work and said no; requests that do not decode
// or are not served leave the count alone. Handlers are tried in order, so the general
// std::exception one has to stay last.
RpcReply RpcService::run(const RpcRequest& request, const api::ServerRoute& route,
                         const std::optional<Grant>& grant) {
    // Made afresh for each request, so one caller's grant cannot carry over to the next.
    FloorMethods methods(state_, stream_, grant);
    try {
        QByteArray body = route.invoke(methods, request.body);
        ++runs_[request.endpoint + u'.' + request.method];
        // Reached only when invoke() returned: a method that threw does not mark the state as
        // changed.
        if (route.change) {
            state_.changed();
        }
        return RpcReply{200, "application/x-protobuf", std::move(body)};
    } catch (const Refusal& refused) {
        ++runs_[request.endpoint + u'.' + request.method];
        return errorReply(400, refused.code, refused.payload, refused.message);
    } catch (const Unauthorized&) {
        return textReply(401, QStringLiteral("Unauthorized"));
    } catch (const api::MethodNotServed&) {
        return textReply(404, QStringLiteral("%1.%2 is not served by the local floor server yet.")
                                  .arg(request.endpoint, request.method));
    } catch (const api::PbFormatError& error) {
        return errorReply(
            400, {}, {},
            QStringLiteral("The request does not decode: ") + QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        return textReply(500, QStringLiteral("Internal error: ") + QString::fromUtf8(error.what()));
    }
}

// A method added here also needs its own branch in handleLater(), where whatever is neither
// "report" nor "templates" is run as a backtest.
bool RpcService::repliesLater(QStringView endpoint, QStringView method) {
    return endpoint == u"strategy" &&
           (method == u"backtest" || method == u"report" || method == u"templates");
}

// The report itself is made at once; only the replay goes to backtests_. Every path calls `done`
// once, and a replay that cannot run still leaves the trader the rest of the report, with
// replayRefusal saying why.
void RpcService::reportLater(const Trader& trader, const RpcRequest& request, Done done) {
    const auto reply = [](const api::StrategyReportWire& report) {
        return RpcReply{200, "application/x-protobuf", report.writeToBuffer()};
    };
    api::StrategyReportWire report;
    std::optional<ReplayJob> job;
    try {
        const auto asked = api::StrategyReportRequest::fromBuffer(request.body);
        ++runs_[request.endpoint + u'.' + request.method];
        report = strategyReport(state_, trader.id, asked.fromMs, asked.toMs);
        job = prepareReplay(state_, trader.id, asked.fromMs, asked.toMs);
    } catch (const api::PbFormatError& error) {
        done(errorReply(
            400, {}, {},
            QStringLiteral("The request does not decode: ") + QString::fromUtf8(error.what())));
        return;
    } catch (const std::exception& error) {
        done(textReply(500, QStringLiteral("Internal error: ") + QString::fromUtf8(error.what())));
        return;
    }
    if (!job) {
        done(reply(report));  // the bot did not run today: nothing to replay
        return;
    }
    if (backtests_.busy(trader.id) || backtests_.replaying(trader.id)) {
        report.replayRefusal = api::StrategyRefusal::busy;
        done(reply(report));
        return;
    }
    // The callback owns copies of the report and `done`, since this call has returned by the time
    // it runs; it is mutable because it fills in its copy of the report.
    backtests_.startReplay(
        std::make_shared<const ReplayJob>(std::move(*job)),
        [report, reply, done](const FloorBacktests::ReplayOutcome& outcome) mutable {
            if (const auto* replay = std::get_if<api::StrategyReplayWire>(&outcome)) {
                report.replay = *replay;
            } else {
                report.replayRefusal = std::get<api::StrategyRefusal>(outcome);
            }
            done(reply(report));
        });
}

// `done` may be called before this returns: quick methods, refusals and remembered replies are
// answered on the spot.
void RpcService::handleLater(const RpcRequest& request, Done done) {
    if (!repliesLater(request.endpoint, request.method)) {
        done(handle(request));
        return;
    }
    Grant grant;
    const Trader* trader = nullptr;
    if (request.bearerToken &&
        state_.auth.check(*request.bearerToken, &grant) == TokenCheck::valid) {
        trader = state_.auth.trader(grant.traderId);
    }
    // A valid token is not enough: the trader it names must also be found.
    if (trader == nullptr) {
        done(textReply(401, QStringLiteral("Unauthorized")));
        return;
    }
    if (request.method == u"report") {
        reportLater(*trader, request, std::move(done));
        return;
    }
    if (request.method == u"templates") {
        // The day's first look starts the samples on a worker; this reply has what ran before.
        try {
            if (std::optional<TemplateSamples> samples = prepareTemplateSamples(state_)) {
                // The callback holds the state and not this service, so the state has to live
                // until the reports arrive.
                FloorState* state = &state_;
                backtests_.startTemplateSamples(
                    std::make_shared<const TemplateSamples>(std::move(*samples)),
                    [state](const auto& reports) {
                        for (const auto& [id, report] : reports) {
                            state->strategy.setTemplateBacktest(id, report);
                        }
                    });
            }
        } catch (const std::exception&) {
            // A templates file that does not read: the reply below says so.
        }
        done(handle(request));
        return;
    }
    const bool keyed = request.idempotencyKey && !request.idempotencyKey->isEmpty();
    // Without a key a random scope keeps the request apart from all others, so `finish` can serve
    // both cases through waiting_.
    const QString scope = keyed ? grant.traderId.toString(QUuid::WithoutBraces) + u'|' +
                                      request.endpoint + u'.' + request.method + u'|' +
                                      *request.idempotencyKey
                                : QUuid::createUuid().toString();
    const QByteArray hash = QCryptographicHash::hash(request.body, QCryptographicHash::Sha256);
    if (keyed) {
        forgetStale();
        if (const auto it = remembered_.find(scope); it != remembered_.end()) {
            done(it->second.requestHash == hash
                     ? it->second.reply
                     : errorReply(400, QStringLiteral("IdempotencyKeyReused"), {},
                                  QStringLiteral("This idempotency key was used for another "
                                                 "request.")));
            return;
        }
        if (const auto it = waiting_.find(scope); it != waiting_.end()) {
            it->second.push_back(std::move(done));  // the first request's reply, when it comes
            return;
        }
    }
    // Registered before any work, as `finish` takes its callers from here, also for a refusal a
    // few lines below.
    waiting_[scope].push_back(std::move(done));
    // Whether the reply reached a caller: one that reached nobody is not kept for the key.
    const auto finish = [this, scope, hash, keyed](const RpcReply& reply) {
        // The list is moved out and its entry erased before anyone is called, so a caller that
        // sends another request from its callback does not alter the list being walked.
        const std::vector<Done> waiters = std::move(waiting_[scope]);
        waiting_.erase(scope);
        bool delivered = false;
        for (const Done& waiter : waiters) {
            // The call stands left of ||: the other way round, the first delivery would keep the
            // remaining waiters from being called.
            delivered = waiter(reply) || delivered;
        }
        if (keyed && delivered) {
            remembered_[scope] =
                Remembered{hash, reply, state_.clock.nowMilliseconds() + kIdempotencyWindowMs};
        }
        return delivered;
    };
    ++runs_[request.endpoint + u'.' + request.method];
    std::shared_ptr<const BacktestJob> job;
    try {
        if (backtests_.busy(trader->id)) {
            // Thrown rather than answered here, so that it takes the same way out through `finish`
            // as a refusal from prepareBacktest().
            throw refusal(strategyRefusal(api::StrategyRefusal::busy));
        }
        const bool available =
            state_.strategy.launch().launched || state_.traderIdentity.isListingAdmin(*trader);
        job = std::make_shared<const BacktestJob>(prepareBacktest(
            state_, *trader, api::StrategyBacktestRequest::fromBuffer(request.body), available));
    } catch (const Refusal& refused) {
        finish(errorReply(400, refused.code, refused.payload, refused.message));
        return;
    } catch (const api::PbFormatError& error) {
        finish(errorReply(
            400, {}, {},
            QStringLiteral("The request does not decode: ") + QString::fromUtf8(error.what())));
        return;
    }
    // A run counts toward the trader's hour once its reply reached them: one whose caller had
    // gone (the client gave up waiting) leaves the count as it was.
    const QUuid traderId = trader->id;
    // Identifies this run in the trader's list: with {1000, 5000} counted and 1000 here, an
    // undelivered reply leaves {5000}.
    const std::int64_t countedAtMs = job->countedAtMs;
    backtests_.start(job, [this, finish, traderId, countedAtMs](const BacktestResult& result) {
        state_.changed();  // the run counts toward the trader's hour, or no longer
        const bool delivered =
            finish(result.ok ? RpcReply{200, "application/x-protobuf", result.body}
                             : errorReply(400, QStringLiteral("StrategyRefusedException"),
                                          result.body, result.message));
        if (!delivered && state_.strategy.bots().contains(traderId)) {
            std::deque<std::int64_t>& counted = state_.strategy.bot(traderId).backtests;
            if (const auto it = std::find(counted.begin(), counted.end(), countedAtMs);
                it != counted.end()) {
                counted.erase(it);
            }
        }
    });
}

// Runs before each keyed lookup, so an expired reply is not found there; an entry goes at the very
// millisecond it expires.
void RpcService::forgetStale() {
    const std::int64_t now = state_.clock.nowMilliseconds();
    std::erase_if(remembered_, [now](const auto& entry) { return entry.second.expiresMs <= now; });
}

}  // namespace pm::floor
