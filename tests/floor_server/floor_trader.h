#pragma once

// A trader's terminal against one floor address: the project's client with a keychain of its
// own, so that a session kept there outlives the floor's restarts.

#include <QNetworkAccessManager>
#include <QUrl>
#include <chrono>
#include <memory>

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "api/stream/legacy_stream_hub.h"
#include "api/stream/stream_session.h"
#include "platform/secure_key_value_storage.h"
#include "support/run_task.h"

namespace pm::test {

// Lets `client` go quietly: a welcome after a reconnect makes the hub load the catalog again, so
// that call ends first (its coroutine would wait for ever on a destroyed network manager), then
// the sockets close and the session manager leaves.
inline void letClientGo(api::Client& client) {
    processEventsUntil(
        [&] {
            return client.streams().catalogLoadsStarted() == 0 || client.streams().ticksLoaded();
        },
        std::chrono::seconds(2));
    client.socket().closeAll();
    client.setAuthSessionManager(nullptr);
    drainEvents();
}

struct FloorTrader {
    explicit FloorTrader(const QUrl& url)
        : keychain(std::make_shared<platform::InMemorySecureKeyValueStorage>()),
          client(url.toString(), QStringLiteral("test/1")),
          manager(std::make_shared<api::KeyValueClientAuthSuccessStorage>(
              keychain, *api::authStorageKeyFor(url))) {
        client.setAuthSessionManager(&manager);
    }
    ~FloorTrader() { letClientGo(client); }
    FloorTrader(const FloorTrader&) = delete;
    FloorTrader& operator=(const FloorTrader&) = delete;

    QNetworkAccessManager http;
    std::shared_ptr<platform::InMemorySecureKeyValueStorage> keychain;
    api::Client client;
    api::ClientAuthSessionManager manager;
};

}  // namespace pm::test
