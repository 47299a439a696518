#pragma once

// What a chat controller needs around it in a test: a fake clock, a session that signs in no one
// until the test does, an identity with no handle, trader preferences that keep nothing, a
// preference store, an exchange caller that answers as the test says and the sign-out flag.

#include <memory>
#include <optional>

#include "../terminal/account_feed_fixture.h"
#include "api/client_auth_session_manager.h"
#include "app/auth/identity.h"
#include "app/settings/trader_prefs.h"
#include "core/clock.h"
#include "core/observable.h"
#include "platform/preferences_store.h"
#include "platform/secure_key_value_storage.h"

namespace pm::test {

struct ChatBasics {
    core::FakeClock clock;
    api::ClientAuthSessionManager session{std::make_shared<api::KeyValueClientAuthSuccessStorage>(
        std::make_shared<platform::InMemorySecureKeyValueStorage>(), QStringLiteral("k"))};
    app::auth::Identity identity{
        {.handle = []() -> QCoro::Task<api::TraderNameWire> { co_return api::TraderNameWire{}; },
         .session = session}};
    app::shell::TraderPrefs prefs{
        {.fetch = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
         .save = [](QString) -> QCoro::Task<void> { co_return; },
         .timers = clock}};
    platform::InMemoryPreferencesStore preferences;
    FakeExchangeCaller caller;
    core::Observable<bool> signingOut{false};
};

}  // namespace pm::test
