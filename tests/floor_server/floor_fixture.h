#pragma once

// The local floor server in the test process, on a free loopback port and its stepped clock, and
// the project's own client against it: RPC transport, sign-in session, stream session and hub.

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <functional>
#include <memory>

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "api/generated/records.h"
#include "api/stream/legacy_stream_hub.h"
#include "api/stream/stream_session.h"
#include "floor_server/floor_server.h"
#include "floor_server/floor_state.h"
#include "floor_server/identity_providers.h"
#include "floor_server/rpc_service.h"
#include "floor_test_http.h"
#include "floor_trader.h"
#include "platform/secure_key_value_storage.h"
#include "support/run_task.h"

namespace pm::test {

// A book of the stream session that keeps every frame it is given.
class RecordingBook : public api::StreamBook {
  public:
    void onFrame(const api::PbServerFrame& frame) override { frames.push_back(frame); }
    void endedBySession(std::exception_ptr e) override {
        ended = true;
        error = e;
    }
    int snapshots() const;
    std::vector<api::PbServerFrame> frames;
    bool ended = false;
    std::exception_ptr error;
};

inline int RecordingBook::snapshots() const {
    return static_cast<int>(std::count_if(frames.begin(), frames.end(), [](const auto& f) {
        return f.symbolSnapshot || f.marketSnapshot || f.accountSnapshot;
    }));
}

class FloorTest : public ::testing::Test {
  protected:
    explicit FloorTest(floor::FloorOptions options = floorOptions())
        : server(std::move(options)),
          keychain(std::make_shared<platform::InMemorySecureKeyValueStorage>()),
          client(server.url().toString(), QStringLiteral("test/1")),
          // The session shares the floor's clock, so that its expiry rules see the floor's time.
          manager(std::make_shared<api::KeyValueClientAuthSuccessStorage>(
                      keychain, *api::authStorageKeyFor(server.url())),
                  &server.clock()) {
        client.setAuthSessionManager(&manager);
    }
    ~FloorTest() override { letClientGo(client); }

    // Steps the floor's clock in market steps, letting frames reach the client between them.
    void step(int steps = 1) {
        for (int i = 0; i < steps; ++i) {
            server.steppedClock()->advance(std::chrono::milliseconds(floor::FloorMarket::kStepMs));
            drainEvents();
        }
    }

    // Steps the floor until `done` holds. The client's stream hub passes frames on at its own
    // cadence in real time, so each step waits a little of it (at most 10 s in all), and what
    // the last steps sent still gets the time a busy machine takes to bring it.
    bool stepUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 400; ++i) {
            step(1);
            if (processEventsUntil(done, std::chrono::milliseconds(25))) {
                return true;
            }
        }
        return processEventsUntil(done, std::chrono::seconds(10));
    }

    // The GitHub authorize page as the app opens it; gives the redirect it answers with.
    FetchReply authorizeGitHub(const QString& verifier, const QString& state,
                               const QString& clientId = QStringLiteral("plovermint-local")) {
        return fetch(
            http, gitHubAuthorizePage(
                      server.url(), {.verifier = verifier, .state = state, .clientId = clientId}));
    }

    static QString queryValue(const QString& location, const QString& key) {
        return QUrlQuery(QUrl(location)).queryItemValue(key, QUrl::FullyDecoded);
    }

    api::AuthSuccess gitHubLogin(const QString& code, const QString& verifier) {
        return runTask(client.gitHubIdp.login(api::GitHubIdpLoginRequest{
            .code = code, .codeVerifier = verifier, .redirectUri = "plovermint://auth"}));
    }

    // Signs in through the GitHub flow and makes the result the session.
    api::AuthSuccess signIn() {
        const QString verifier = QStringLiteral("v").repeated(43);
        const FetchReply redirect = authorizeGitHub(verifier, QStringLiteral("s1"));
        api::AuthSuccess success = gitHubLogin(queryValue(redirect.location, "code"), verifier);
        runTask(manager.updateSignedInUser(success));
        return success;
    }

    floor::FloorServer server;
    QNetworkAccessManager http;
    std::shared_ptr<platform::InMemorySecureKeyValueStorage> keychain;
    api::Client client;
    api::ClientAuthSessionManager manager;
};

}  // namespace pm::test
