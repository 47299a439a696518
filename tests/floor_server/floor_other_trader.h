#pragma once

// A second trader on the floor under test, with a client of its own: its own keychain, session
// and stream, signed in through the floor's auth store.

#include <memory>

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "floor_server/floor_server.h"
#include "floor_server/floor_state.h"
#include "platform/secure_key_value_storage.h"
#include "support/run_task.h"

namespace pm::test {

struct OtherTrader {
    OtherTrader(floor::FloorServer& server, const QString& name)
        : keychain(std::make_shared<platform::InMemorySecureKeyValueStorage>()),
          client(server.url().toString(), QStringLiteral("test/2")),
          manager(std::make_shared<api::KeyValueClientAuthSuccessStorage>(keychain,
                                                                          QStringLiteral("other")),
                  &server.clock()) {
        client.setAuthSessionManager(&manager);
        floor::Trader& trader =
            server.state().auth.traderFor("github", name, name + QStringLiteral("@github.local"));
        id = trader.id;
        runTask(manager.updateSignedInUser(server.state().auth.signIn(trader)));
    }
    ~OtherTrader() {
        client.socket().closeAll();
        client.setAuthSessionManager(nullptr);
        drainEvents();
    }

    std::shared_ptr<platform::InMemorySecureKeyValueStorage> keychain;
    api::Client client;
    api::ClientAuthSessionManager manager;
    QUuid id;
};

}  // namespace pm::test
