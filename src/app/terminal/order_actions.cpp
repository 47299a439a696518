// The order actions: the one wrapper every action passes through and the actions themselves.

#include "app/terminal/order_actions.h"

#include <QStringList>

#include <cmath>
#include <typeinfo>

#include "api/client_exceptions.h"
#include "api/generated/remote_errors.h"
#include "api/runtime/remote_error.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/refusal_texts.h"
#include "app/i18n/translations.h"
#include "app/terminal/account_feed.h"
#include "broker/exit_legs.h"
#include "core/detach.h"
#include "core/log.h"
#include "core/number_text.h"

namespace pm::app::terminal {

namespace {

const FloorAlert kRefusalAlert{
    .line = shell::VoiceLine::orderRejected, .text = std::nullopt, .kind = ToastKind::info};

const api::OrderRejectedException* rejectionOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const api::OrderRejectedException& rejection) {
        return &rejection;
    } catch (...) {
        return nullptr;
    }
}

// Errors that are neither the broker's, a refusal nor a client error are shown as a plain
// failure; the log keeps what they were.
void logUnexpected(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const broker::BrokerException&) {
    } catch (const api::RemoteError&) {
    } catch (const api::CorvaneClientException&) {
    } catch (const std::exception& other) {
        core::logDebug(QStringLiteral("feed: action failed: ") +
                       QString::fromUtf8(typeid(other).name()) + QStringLiteral(": ") +
                       QString::fromUtf8(other.what()));
    } catch (...) {
        core::logDebug(QStringLiteral("feed: action failed: unknown error"));
    }
}

QString priceKey(double price) {
    return QString::number(price, 'g', 17);
}

struct BracketsInForce {
    std::optional<double> takeProfit;
    std::optional<double> stopLoss;
    std::optional<broker::WorkingOrder> targetLeg;
    std::optional<broker::WorkingOrder> stopLeg;
};

BracketsInForce bracketsOf(const broker::Position& position, const broker::AccountState& state) {
    const broker::PositionExits exits = broker::exitsOf(position, state.orders);
    BracketsInForce out;
    out.targetLeg = exits.targetLeg;
    out.stopLeg = exits.stopLeg;
    out.takeProfit = exits.targetLeg ? std::optional(exits.targetLeg->price) : position.takeProfit;
    out.stopLoss = exits.stopLeg ? std::optional(exits.stopLeg->price) : position.stopLoss;
    return out;
}

// The order's id is not needed: the account stream brings the order.
QCoro::Task<void> placed(api::EndpointExchange& exchange, api::ExchangePlaceRequest request,
                         api::CallOptions call) {
    co_await exchange.place(std::move(request), std::move(call));
}

}  // namespace

OrderActions::OrderActions(AccountFeed& feed, core::LifeToken& life) : feed_(feed), life_(life) {}

// --- The wrapper --------------------------------------------------------------------------------

api::CallOptions OrderActions::callOptionsFor(const QString& fingerprint) {
    const auto now = feed_.services_.clock.monotonic();
    for (auto it = pendingKeys_.begin(); it != pendingKeys_.end();) {
        it = now - it->since >= kUnknownOutcomeKey ? pendingKeys_.erase(it) : std::next(it);
    }
    const auto found = pendingKeys_.constFind(fingerprint);
    if (found != pendingKeys_.constEnd()) {
        return api::CallOptions{.idempotencyKey = found->key};
    }
    return api::CallOptions{.idempotencyKey = feed_.services_.makeIdempotencyKey()};
}

void OrderActions::settled(const QString& fingerprint) {
    pendingKeys_.remove(fingerprint);
}

broker::BrokerException OrderActions::failed(const QString& fingerprint, const QString& key,
                                             std::exception_ptr error, const ActOptions& options) {
    if (const auto* rejection = rejectionOf(error);
        rejection != nullptr && rejection->code == api::OrderRejection::managedByStrategy) {
        const std::optional<QString> symbol =
            rejection->symbol ? rejection->symbol : options.symbol;
        if (symbol) {
            lockRefused(*symbol);
        }
    }
    logUnexpected(error);
    const bool unknown = outcomeUnknownOf(error);
    if (unknown) {
        // Asked again soon, the same action carries the same key, so the server answers the
        // first call instead of running a second one.
        pendingKeys_.insert(fingerprint, PendingKey{key, feed_.services_.clock.monotonic()});
    } else {
        pendingKeys_.remove(fingerprint);
    }
    broker::BrokerException failure(brokerReasonOf(error), unknown);
    if (onError) {
        onError(failure.message());
    }
    if (options.sayRefusal && !unknown) {
        feed_.publish(kRefusalAlert);
    }
    return failure;
}

void OrderActions::lockRefused(const QString& symbol) {
    if (!feed_.botMarks.value().locksAny()) {
        core::detach(feed_.readBotState(), QStringLiteral("feed: reading the bot failed: "));
    }
    feed_.botMarks.set(feed_.botMarks.value().lock(symbol));
}

// --- Actions ------------------------------------------------------------------------------------

QCoro::Task<void> OrderActions::place(QString fingerprint, trading::PlaceOutcome outcome,
                                      ActOptions options) {
    Action<void> send = [this, outcome = std::move(outcome)](api::CallOptions call) {
        if (const auto* refused = std::get_if<trading::PlaceRefusal>(&outcome)) {
            throw broker::BrokerException(refused->message);
        }
        return placed(feed_.exchange_, std::get<api::ExchangePlaceRequest>(outcome),
                      std::move(call));
    };
    co_await act<void>(std::move(fingerprint), std::move(send), std::move(options));
}

QCoro::Task<void> OrderActions::cancelOrder(QString id) {
    Action<void> cancel = [this, id](api::CallOptions options) {
        return feed_.exchange_.cancel(id, std::move(options));
    };
    co_await act<void>(QStringLiteral("cancel:") + id, std::move(cancel));
}

QCoro::Task<void> OrderActions::cancelOrders(std::vector<broker::WorkingOrder> orders) {
    if (orders.empty()) {
        co_return;
    }
    const core::LifeGuard guard = life_.guard();
    QStringList lines;
    for (const auto& order : orders) {
        try {
            co_await feed_.exchange_.cancel(order.id);
        } catch (...) {
            lines.push_back(i18n::t().floor.cancelFailedOne(
                {.order = order.id, .reason = brokerReasonOf(std::current_exception())}));
        }
        if (!guard) {
            co_return;
        }
    }
    if (lines.isEmpty()) {
        co_return;
    }
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const int total = static_cast<int>(orders.size());
    broker::BrokerException failure(
        i18n::t().floor.cancelFailed({.details = lines.join(QStringLiteral("; ")),
                                      .failed = fmt.number(static_cast<double>(lines.size()), 0),
                                      .n = total,
                                      .total = fmt.number(static_cast<double>(total), 0)}));
    if (onError) {
        onError(failure.message());
    }
    throw failure;
}

QCoro::Task<void> OrderActions::moveOrder(QString id, double price) {
    const auto state = feed_.account.value();
    if (!state) {
        co_return;
    }
    const auto found =
        std::find_if(state->orders.begin(), state->orders.end(),
                     [&](const broker::WorkingOrder& order) { return order.id == id; });
    if (found == state->orders.end()) {
        co_return;
    }
    const broker::WorkingOrder order = *found;
    const double target = feed_.quantize(order.symbol, price);
    if (target == order.price) {
        co_return;
    }
    const core::LifeGuard guard = life_.guard();
    Action<void> modify = [this, id, target](api::CallOptions options) {
        return feed_.exchange_.modify(id, target, std::move(options));
    };
    co_await act<void>(QStringLiteral("modify:") + id + u':' + priceKey(target), std::move(modify));
    if (guard) {
        feed_.publish(orderMovedAlert(order, feed_.quoteOf(order.symbol).decimals, target));
    }
}

QCoro::Task<void> OrderActions::moveBracket(QString symbol, chart::BracketKind kind, double price) {
    return moveBracket(std::move(symbol), kind, price, std::nullopt);
}

QCoro::Task<void> OrderActions::moveBracket(QString symbol, chart::BracketKind kind, double price,
                                            std::optional<OtherLeg> other) {
    const auto position = feed_.positionFor(symbol);
    const auto state = feed_.account.value();
    if (!position || !state) {
        co_return;
    }
    const BracketsInForce inForce = bracketsOf(*position, *state);
    const bool takeProfit = kind == chart::BracketKind::takeProfit;
    const std::optional<broker::WorkingOrder> leg =
        takeProfit ? inForce.targetLeg : inForce.stopLeg;
    const std::optional<double> before = takeProfit ? inForce.takeProfit : inForce.stopLoss;
    const double target = feed_.quantize(symbol, price);
    const core::LifeGuard guard = life_.guard();
    if (leg) {
        const QString legId = leg->id;
        Action<void> modify = [this, legId, target](api::CallOptions options) {
            return feed_.exchange_.modify(legId, target, std::move(options));
        };
        co_await act<void>(QStringLiteral("modify:") + legId + u':' + priceKey(target),
                           std::move(modify));
    } else {
        const std::optional<double> otherPrice =
            other ? other->price : (takeProfit ? inForce.stopLoss : inForce.takeProfit);
        api::ExchangeSetBracketsRequest request{
            .symbol = symbol,
            .takeProfit = takeProfit ? std::optional(target) : otherPrice,
            .stopLoss = takeProfit ? otherPrice : std::optional(target)};
        const QString fingerprint = QStringLiteral("brackets:") + request.toString();
        Action<void> setBrackets = [this, request](api::CallOptions options) {
            return feed_.exchange_.setBrackets(request, std::move(options));
        };
        co_await act<void>(fingerprint, std::move(setBrackets));
    }
    if (guard) {
        feed_.publish(bracketAlert(symbol, kind, feed_.quoteOf(symbol).decimals, target, before));
    }
}

QCoro::Task<void> OrderActions::removeBracket(QString symbol, chart::BracketKind kind) {
    return removeBracket(std::move(symbol), kind, std::nullopt);
}

QCoro::Task<void> OrderActions::removeBracket(QString symbol, chart::BracketKind kind,
                                              std::optional<OtherLeg> other) {
    const auto position = feed_.positionFor(symbol);
    const auto state = feed_.account.value();
    if (!position || !state) {
        co_return;
    }
    const BracketsInForce inForce = bracketsOf(*position, *state);
    const bool takeProfit = kind == chart::BracketKind::takeProfit;
    const std::optional<double> before = takeProfit ? inForce.takeProfit : inForce.stopLoss;
    if (!before) {
        co_return;
    }
    const std::optional<double> kept =
        other ? other->price : (takeProfit ? inForce.stopLoss : inForce.takeProfit);
    api::ExchangeSetBracketsRequest request{.symbol = symbol,
                                            .takeProfit = takeProfit ? std::nullopt : kept,
                                            .stopLoss = takeProfit ? kept : std::nullopt};
    const QString fingerprint = QStringLiteral("brackets:") + request.toString();
    const core::LifeGuard guard = life_.guard();
    Action<void> setBrackets = [this, request](api::CallOptions options) {
        return feed_.exchange_.setBrackets(request, std::move(options));
    };
    co_await act<void>(fingerprint, std::move(setBrackets));
    if (guard) {
        feed_.publish(
            bracketAlert(symbol, kind, feed_.quoteOf(symbol).decimals, std::nullopt, before));
    }
}

QCoro::Task<void> OrderActions::flatten(QString symbol) {
    const auto position = feed_.positionFor(symbol);
    if (!position || feed_.isClosing(symbol)) {
        co_return;
    }
    feed_.startClosing(*position);
    co_await flattenMarked(std::move(symbol));
}

QCoro::Task<void> OrderActions::flattenMarked(QString symbol) {
    const core::LifeGuard guard = life_.guard();
    try {
        Action<void> flattenCall = [this, symbol](api::CallOptions options) {
            return feed_.exchange_.flatten(symbol, std::move(options));
        };
        // Named, not a temporary inside the co_await (g++ 12 would destroy it twice).
        const ActOptions voiced{.sayRefusal = true, .symbol = symbol};
        co_await act<void>(QStringLiteral("flatten:") + symbol, std::move(flattenCall), voiced);
    } catch (const broker::BrokerException&) {
        if (guard) {
            feed_.endClosing(symbol);
        }
        throw;
    }
}

QCoro::Task<void> OrderActions::reverse(QString symbol) {
    const auto position = feed_.positionFor(symbol);
    if (!position || feed_.isClosing(symbol)) {
        co_return;
    }
    feed_.reversing_.insert(symbol);
    feed_.closingChanges.set(feed_.closingChanges.value() + 1);
    co_await reverseMarked(std::move(symbol));
}

QCoro::Task<void> OrderActions::reverseMarked(QString symbol) {
    const core::LifeGuard guard = life_.guard();
    std::exception_ptr failure;
    try {
        Action<void> reverseCall = [this, symbol](api::CallOptions options) {
            return feed_.exchange_.reverse(symbol, std::move(options));
        };
        const ActOptions voiced{.sayRefusal = true, .symbol = symbol};
        co_await act<void>(QStringLiteral("reverse:") + symbol, std::move(reverseCall), voiced);
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard && feed_.reversing_.remove(symbol)) {
        feed_.closingChanges.set(feed_.closingChanges.value() + 1);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> OrderActions::setTrail(QString symbol, std::optional<broker::TrailPlan> plan) {
    std::optional<QString> planText;
    if (plan) {
        if (const auto problem = plan->problem()) {
            broker::BrokerException refused(
                i18n::t().floor.trailRefused({.problem = i18n::trailProblemText(*problem)}));
            if (onError) {
                onError(refused.message());
            }
            throw refused;
        }
        planText = core::writeJsonQString(plan->toJson());
    }
    const core::LifeGuard guard = life_.guard();
    api::ExchangeSetTrailRequest request{.symbol = symbol, .plan = planText};
    Action<void> setTrailCall = [this, request](api::CallOptions options) {
        return feed_.exchange_.setTrail(request, std::move(options));
    };
    co_await act<void>(QStringLiteral("trail:") + symbol + u':' + planText.value_or(QString()),
                       std::move(setTrailCall));
    if (guard) {
        feed_.publish(trailAlert(symbol, plan.has_value()));
    }
}

QCoro::Task<void> OrderActions::pauseBot() {
    const core::LifeGuard guard = life_.guard();
    Action<api::StrategyStatusWire> pause = [this](api::CallOptions options) {
        return feed_.strategy_.pause(std::move(options));
    };
    const api::StrategyStatusWire status =
        co_await act<api::StrategyStatusWire>(QStringLiteral("pauseBot"), std::move(pause));
    if (guard && !feed_.disposed_) {
        feed_.botPaused.set(status.state == u"paused");
    }
}

}  // namespace pm::app::terminal
