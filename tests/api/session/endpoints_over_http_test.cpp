// The sign-in, status, account, catalog and chat endpoint methods as they reach a loopback
// server: route, body, bearer token and idempotency key, and how their replies read.
#include <gtest/gtest.h>

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "core/clock.h"
#include "platform/secure_key_value_storage.h"
#include "support/http_test_server.h"
#include "support/run_task.h"

using namespace pm::api;
using pm::test::HttpReply;
using pm::test::HttpRequest;
using pm::test::HttpTestServer;
using pm::test::runTask;

namespace {

// Wires a Client to a loopback server and signs it in, so a test sees the request as it arrives.
// Member order matters: the constructor reads server.url() to build client and hands &clock to
// manager, so server and clock must be declared ahead of them.
class EndpointsOverHttp : public ::testing::Test {
  protected:
    EndpointsOverHttp()
        : client(server.url().toString(), QStringLiteral("test/1")),
          manager(std::make_shared<KeyValueClientAuthSuccessStorage>(
                      std::make_shared<pm::platform::InMemorySecureKeyValueStorage>(),
                      QStringLiteral("k")),
                  &clock) {
        // The client gets the manager's address before the sign-in is stored. The token saved here
        // is what the tests later expect as "Bearer tok".
        client.setAuthSessionManager(&manager);
        runTask(manager.updateSignedInUser(
            AuthSuccess{.authStrategy = QStringLiteral("g"), .token = QStringLiteral("tok")}));
    }
    // Members are destroyed in reverse order, so manager goes before client. Detaching it first
    // keeps the client from holding a pointer to a dead manager.
    ~EndpointsOverHttp() override { client.setAuthSessionManager(nullptr); }

    // Expects exactly one request to the path and returns a reference to last_. The next call
    // overwrites last_, so a test must finish with one returned reference before calling this
    // again. With no request it gives a default HttpRequest, and the checks go on without reading
    // the front of an empty list.
    const HttpRequest& only(const QByteArray& path) {
        const auto requests = server.requestsTo(path);
        EXPECT_EQ(requests.size(), 1) << path.toStdString();
        last_ = requests.isEmpty() ? HttpRequest{} : requests.front();
        return last_;
    }

    pm::core::FakeClock clock;
    HttpTestServer server;
    Client client;
    ClientAuthSessionManager manager;
    // Keeps the request alive after the local list in only() is gone.
    HttpRequest last_;
};

}  // namespace

TEST_F(EndpointsOverHttp, SignInCallsSendTheirFields) {
    const AuthSuccess reply{.authStrategy = QStringLiteral("github"),
                            .token = QStringLiteral("new"),
                            .scopeNames = {QStringLiteral("s")}};
    server.route("/rpc/gitHubIdp/login", HttpReply::ok(reply.writeToBuffer()));
    server.route("/rpc/appleIdp/login", HttpReply::ok(reply.writeToBuffer()));
    server.route("/rpc/googleIdp/login", HttpReply::ok(reply.writeToBuffer()));

    EXPECT_EQ(runTask(client.gitHubIdp.login(
                  {.code = QStringLiteral("c"), .codeVerifier = QStringLiteral("v")})),
              reply);
    const HttpRequest& github = only("/rpc/gitHubIdp/login");
    // Each field is a tag, a length and its text: 0x1a is field 3 and 0x11 is 17, the length of
    // the redirect text, which the caller did not pass. The literal is split because "c" is a hex
    // digit and would otherwise join the \x01 escape.
    EXPECT_EQ(github.body, QByteArray("\x0a\x01"
                                      "c"
                                      "\x12\x01"
                                      "v"
                                      "\x1a\x11"
                                      "plovermint://auth"));
    EXPECT_EQ(github.header("authorization"), "Bearer tok");
    EXPECT_TRUE(github.hasHeader("idempotency-key"));
    EXPECT_EQ(github.header("content-type"), "application/x-protobuf");

    EXPECT_EQ(runTask(client.appleIdp.login({.identityToken = QStringLiteral("id"),
                                             .authorizationCode = QStringLiteral("code"),
                                             .isNativeApplePlatformSignIn = false})),
              reply);
    // The body ends after the code: a false isNativeApplePlatformSignIn takes no bytes.
    EXPECT_EQ(only("/rpc/appleIdp/login").body, QByteArray("\x0a\x02"
                                                           "id"
                                                           "\x12\x04"
                                                           "code"));

    EXPECT_EQ(runTask(client.googleIdp.login(
                  {.idToken = QStringLiteral("id"), .accessToken = QString()})),
              reply);
    // The null access token is still written, as field 2 with length 0. The explicit size 6 is
    // needed because the constructor would otherwise stop at the zero byte and drop it.
    EXPECT_EQ(only("/rpc/googleIdp/login").body, QByteArray("\x0a\x02"
                                                            "id"
                                                            "\x12\x00",
                                                            6));
}

TEST_F(EndpointsOverHttp, StatusAndAccountCalls) {
    server.route("/rpc/corvane_auth_core.status/isSignedIn", HttpReply::ok());
    // This body and the next are not valid protobuf. Neither call has a result to read, so both
    // must still complete.
    server.route("/rpc/corvane_auth_core.status/signOutDevice", HttpReply::ok("whatever"));
    server.route("/rpc/account/deleteMyAccount", HttpReply::ok("\xff\xff"));

    // The empty reply reads as false, the default of the response's value.
    EXPECT_FALSE(runTask(client.modules.auth.status.isSignedIn()));
    const HttpRequest& isSignedIn = only("/rpc/corvane_auth_core.status/isSignedIn");
    EXPECT_TRUE(isSignedIn.body.isEmpty());
    EXPECT_FALSE(isSignedIn.hasHeader("idempotency-key"));
    EXPECT_EQ(isSignedIn.header("authorization"), "Bearer tok");

    runTask(client.modules.auth.status.signOutDevice());
    EXPECT_TRUE(only("/rpc/corvane_auth_core.status/signOutDevice").hasHeader("idempotency-key"));
    runTask(client.account.deleteMyAccount());
    EXPECT_TRUE(only("/rpc/account/deleteMyAccount").hasHeader("idempotency-key"));
}

TEST_F(EndpointsOverHttp, CatalogAndChatCalls) {
    const CatalogWire catalog{
        .epoch = 3,
        .categories = {CategoryWire{.code = QStringLiteral("c"), .name = QStringLiteral("C")}}};
    server.route("/rpc/catalog/get", HttpReply::ok(catalog.writeToBuffer()));
    server.route("/rpc/chat/setShareTrades", HttpReply::ok());
    // One string of two bytes in field 1. The split keeps "a" and "b" out of the \x02 escape.
    server.route("/rpc/chat/handles", HttpReply::ok(QByteArray("\x0a\x02"
                                                               "ab")));
    server.route("/rpc/chat/send", HttpReply::ok());
    server.route("/rpc/chat/delete", HttpReply::ok());

    EXPECT_EQ(runTask(client.catalog.get(QString())), catalog);
    const HttpRequest& get = only("/rpc/catalog/get");
    EXPECT_TRUE(get.body.isEmpty());
    EXPECT_FALSE(get.hasHeader("idempotency-key"));

    runTask(client.chat.setShareTrades(false));
    const HttpRequest& share = only("/rpc/chat/setShareTrades");
    // False is the default, so it travels as an empty body; the idempotency key is still sent.
    EXPECT_TRUE(share.body.isEmpty());
    EXPECT_TRUE(share.hasHeader("idempotency-key"));

    EXPECT_EQ(runTask(client.chat.handles(QString())), std::vector<QString>{QStringLiteral("ab")});
    EXPECT_TRUE(only("/rpc/chat/handles").body.isEmpty());

    // An empty reply gives a default item: id 0 and no text, not the text just sent.
    const ChatItemWire sent = runTask(client.chat.send(QStringLiteral("hi")));
    EXPECT_EQ(sent.id, 0);
    EXPECT_FALSE(sent.text.has_value());
    EXPECT_EQ(only("/rpc/chat/send").body, QByteArray("\x0a\x02"
                                                      "hi"));

    runTask(client.chat.delete_(7));
    EXPECT_EQ(only("/rpc/chat/delete").body, QByteArray("\x08\x07"));
}
