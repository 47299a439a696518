// The reason texts and session rules shared by the account feed and the symbol desks.

#include <typeinfo>

#include "api/client_auth_session_manager.h"
#include "api/client_exceptions.h"
#include "api/generated/remote_errors.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/refusal_texts.h"
#include "app/i18n/translations.h"
#include "app/terminal/account_feed.h"
#include "core/detach.h"
#include "core/errors.h"

namespace pm::app::terminal {

namespace {

template <class E>
const E* errorAs(const std::exception_ptr& error) {
    if (!error) {
        return nullptr;
    }
    try {
        std::rethrow_exception(error);
    } catch (const E& typed) {
        return &typed;  // the exception object lives as long as `error`
    } catch (...) {
        return nullptr;
    }
}

// Exactly an unauthorised reply, not a subclass of it.
bool isExactlyUnauthorized(const std::exception_ptr& error) {
    const auto* unauthorized = errorAs<api::CorvaneClientUnauthorized>(error);
    return unauthorized != nullptr &&
           typeid(*unauthorized) == typeid(api::CorvaneClientUnauthorized);
}

}  // namespace

bool feedSignedOut(const SignInState& state) {
    if (state.signingOut != nullptr && state.signingOut->value()) {
        return true;
    }
    return state.session == nullptr || !state.session->hasSession();
}

bool feedSessionOver(const std::exception_ptr& error, const SignInState& state) {
    if (feedSignedOut(state)) {
        return true;
    }
    if (!isExactlyUnauthorized(error) && errorAs<api::AccountDeletedException>(error) == nullptr) {
        return false;
    }
    // Signed in until now: end the session here too.
    core::detach(state.session->updateSignedInUser(std::nullopt),
                 QStringLiteral("feed: signing out failed: "));
    return true;
}

QString feedEndReason(const std::exception_ptr& error) {
    const auto& floor = i18n::t().floor;
    return errorAs<api::AccountDeletedException>(error) != nullptr ? floor.accountDeleted()
                                                                   : floor.sessionEnded();
}

QString feedLostReason(const std::exception_ptr& error) {
    const auto& floor = i18n::t().floor;
    if (!error) {
        return floor.feedClosed();
    }
    const auto* client = errorAs<api::CorvaneClientException>(error);
    if (client == nullptr) {
        return floor.connectionLost();
    }
    return floor.connectionLostWhy({.message = client->message()});
}

QString brokerReasonOf(const std::exception_ptr& error) {
    const auto& floor = i18n::t().floor;
    if (const auto* broker = errorAs<broker::BrokerException>(error)) {
        return broker->message();
    }
    if (const auto* rejection = errorAs<api::OrderRejectedException>(error)) {
        return i18n::orderRejectionText(*rejection);
    }
    // A time-out of the transport is a client exception too; it reads as one here first.
    if (errorAs<api::CorvaneClientTimeout>(error) != nullptr ||
        errorAs<core::TimeoutError>(error) != nullptr) {
        return floor.timedOut();
    }
    // A call that never reached the server (refused, reset, no route) carries the transport's
    // own words, which are no sentence for a trader: it reads as any other failed request.
    if (const auto* client = errorAs<api::CorvaneClientException>(error);
        client != nullptr && client->statusCode() != -1) {
        return client->message();
    }
    return floor.requestFailed();
}

bool outcomeUnknownOf(const std::exception_ptr& error) {
    if (const auto* broker = errorAs<broker::BrokerException>(error)) {
        return broker->outcomeUnknown();
    }
    if (errorAs<core::TimeoutError>(error) != nullptr) {
        return true;
    }
    const auto* client = errorAs<api::CorvaneClientException>(error);
    return client != nullptr && client->statusCode() == -1;
}

}  // namespace pm::app::terminal
