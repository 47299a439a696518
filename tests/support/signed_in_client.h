#pragma once

// A real API client and sign-in session against the loopback HTTP server, with the "exchange"
// preference calls answered from a document the server keeps: prefs gives it, savePrefs
// replaces it and is recorded with the bearer token it carried.

#include <QUuid>

#include <chrono>
#include <optional>
#include <vector>

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "api/generated/records.h"
#include "platform/secure_key_value_storage.h"
#include "support/http_test_server.h"
#include "support/run_task.h"

namespace pm::test {

inline const QUuid kTraderA =
    QUuid::fromString(QStringLiteral("{00000000-0000-4000-8000-00000000000a}"));
inline const QUuid kTraderB =
    QUuid::fromString(QStringLiteral("{00000000-0000-4000-8000-00000000000b}"));

class SignedInClient {
  public:
    struct Save {
        QString document;
        QByteArray authorization;
    };

    SignedInClient()
        : client(server.url().toString(), QStringLiteral("test/1")),
          session(std::make_shared<api::KeyValueClientAuthSuccessStorage>(
              std::make_shared<platform::InMemorySecureKeyValueStorage>(), QStringLiteral("k"))) {
        client.setAuthSessionManager(&session);
        server.route("/rpc/exchange/prefs", [this](const HttpRequest&) {
            HttpReply reply =
                prefsReply
                    ? *prefsReply
                    : HttpReply::ok(api::ExchangePrefsResponse{.value = stored}.writeToBuffer());
            reply.delay = prefsDelay;
            return reply;
        });
        server.route("/rpc/exchange/savePrefs", [this](const HttpRequest& request) {
            const QString document = api::ExchangeSavePrefsRequest::fromBuffer(request.body).doc;
            saves.push_back({document, request.header("authorization")});
            if (failSaves) {
                return HttpReply::withStatus(500, "Internal Server Error");
            }
            stored = document;
            HttpReply reply = HttpReply::ok();
            reply.delay = saveDelay;
            return reply;
        });
    }
    ~SignedInClient() { client.setAuthSessionManager(nullptr); }
    SignedInClient(const SignedInClient&) = delete;
    SignedInClient& operator=(const SignedInClient&) = delete;

    void signIn(const QUuid& user, const QString& token = QStringLiteral("tok")) {
        runTask(session.updateSignedInUser(api::AuthSuccess{
            .authStrategy = QStringLiteral("google"), .token = token, .authUserId = user}));
    }
    void signOut() { runTask(session.updateSignedInUser(std::nullopt)); }

    // Turns the event loop until `count` saves arrived; false after the timeout.
    bool waitForSaves(std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return processEventsUntil([&] { return saves.size() >= count; }, timeout);
    }
    // Turns the event loop for a while, so that a request that should not come would arrive.
    static void idle(std::chrono::milliseconds span = std::chrono::milliseconds(100)) {
        processEventsUntil([] { return false; }, span);
    }

    HttpTestServer server;
    api::Client client;
    api::ClientAuthSessionManager session;

    std::optional<QString> stored;        // the server's document
    std::optional<HttpReply> prefsReply;  // replaces the prefs answer when set
    std::chrono::milliseconds prefsDelay{0};
    std::chrono::milliseconds saveDelay{0};
    bool failSaves = false;
    std::vector<Save> saves;
};

}  // namespace pm::test
