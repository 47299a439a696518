#pragma once

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "api/endpoint_caller.h"
#include "app/terminal/trading/place_request.h"
#include "broker/broker_records.h"
#include "broker/trail_plan.h"
#include "chart/chart_intent.h"
#include "core/life_token.h"

namespace pm::app::terminal {

class AccountFeed;

// The translated reason of any failed call or local check.
QString brokerReasonOf(const std::exception_ptr& error);
// True when the server may have acted on the failed call: a time-out or a failed transport.
bool outcomeUnknownOf(const std::exception_ptr& error);

// How an action's failure is reported.
struct ActOptions {
    bool sayRefusal = false;        // say orderRejected for a definite refusal
    std::optional<QString> symbol;  // the symbol to lock when the bot manages it
};

// The only sender of the trader's order actions, one per account feed: runs each call with its
// idempotency key, keeps the key of a call whose outcome is unknown for a retry of the same
// action, and reports every failure once. The actions read and mark the feed's account (closing
// marks, bot locks) and announce their alerts through it. Main thread only.
class OrderActions {
  public:
    template <class T>
    using Action = std::function<QCoro::Task<T>(api::CallOptions)>;

    static constexpr std::chrono::minutes kUnknownOutcomeKey{2};

    // `life` is the feed's: renewed when the feed is disposed, so late answers touch nothing.
    OrderActions(AccountFeed& feed, core::LifeToken& life);
    OrderActions(const OrderActions&) = delete;
    OrderActions& operator=(const OrderActions&) = delete;

    // Where a failed action's reason goes, once: the floor host shows it as an error toast.
    std::function<void(const QString& message)> onError;

    // Every failure's reason goes once to onError and is rethrown as a BrokerException.
    // `fingerprint` names the action and its arguments: after an unknown outcome the same
    // fingerprint reuses the call's idempotency key for a while.
    template <class T>
    QCoro::Task<T> act(QString fingerprint, Action<T> action, ActOptions options);
    // Not a coroutine, so the default options are no temporary of the caller's co_await.
    template <class T>
    QCoro::Task<T> act(QString fingerprint, Action<T> action) {
        return act<T>(std::move(fingerprint), std::move(action), ActOptions{});
    }
    // Sends the place request, or fails with the refusal's reason as any failed call does.
    QCoro::Task<void> place(QString fingerprint, trading::PlaceOutcome outcome, ActOptions options);
    QCoro::Task<void> cancelOrder(QString id);
    QCoro::Task<void> cancelOrders(std::vector<broker::WorkingOrder> orders);
    QCoro::Task<void> moveOrder(QString id, double price);
    QCoro::Task<void> moveBracket(QString symbol, chart::BracketKind kind, double price);
    QCoro::Task<void> removeBracket(QString symbol, chart::BracketKind kind);
    // The other leg's price (none: no leg) that a "setBrackets" of the calls below carries
    // instead of the account's: a change of it was sent that the account does not show yet.
    struct OtherLeg {
        std::optional<double> price;
    };
    QCoro::Task<void> moveBracket(QString symbol, chart::BracketKind kind, double price,
                                  std::optional<OtherLeg> other);
    QCoro::Task<void> removeBracket(QString symbol, chart::BracketKind kind,
                                    std::optional<OtherLeg> other);
    QCoro::Task<void> flatten(QString symbol);
    QCoro::Task<void> reverse(QString symbol);
    QCoro::Task<void> setTrail(QString symbol, std::optional<broker::TrailPlan> plan);
    QCoro::Task<void> pauseBot();

  private:
    struct PendingKey {
        QString key;
        std::chrono::milliseconds since;
    };

    api::CallOptions callOptionsFor(const QString& fingerprint);
    void settled(const QString& fingerprint);
    broker::BrokerException failed(const QString& fingerprint, const QString& key,
                                   std::exception_ptr error, const ActOptions& options);
    void lockRefused(const QString& symbol);
    QCoro::Task<void> flattenMarked(QString symbol);
    QCoro::Task<void> reverseMarked(QString symbol);

    AccountFeed& feed_;
    core::LifeToken& life_;
    QHash<QString, PendingKey> pendingKeys_;
};

template <class T>
QCoro::Task<T> OrderActions::act(QString fingerprint, Action<T> action, ActOptions options) {
    const core::LifeGuard guard = life_.guard();
    const api::CallOptions call = callOptionsFor(fingerprint);
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await action(call);
            if (guard) {
                settled(fingerprint);
            }
            co_return;
        } else {
            T result = co_await action(call);
            if (guard) {
                settled(fingerprint);
            }
            co_return result;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) {
        // The feed is gone: nobody is left to show the error or keep the key.
        throw broker::BrokerException(brokerReasonOf(failure), outcomeUnknownOf(failure));
    }
    throw failed(fingerprint, call.idempotencyKey.value_or(QString()), failure, options);
}

}  // namespace pm::app::terminal
