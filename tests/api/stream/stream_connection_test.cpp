// The WebSocket connection of the live stream, against our loopback server.
#include <gtest/gtest.h>

#include "api/stream/stream_connection.h"
#include "support/run_task.h"
#include "support/ws_test_server.h"

namespace {

using pm::api::isAllowedStreamUrl;
using pm::api::StreamConnection;
using pm::api::webSocketConnector;
using pm::test::runTask;
using pm::test::WsTestServer;

TEST(StreamConnection, CarriesBinaryMessagesUntilTheCloseAndIgnoresText) {
    WsTestServer server;
    auto connection = runTask(webSocketConnector(server.url(QStringLiteral("/v2/stream"))));
    ASSERT_TRUE(connection);
    // The client's side can be ready before the server has registered the connection, so both are
    // awaited.
    ASSERT_TRUE(server.waitForConnections(1));

    QList<QByteArray> received;
    // A counter and not a flag, so that a second end report would show.
    int done = 0;
    std::optional<QString> doneError;
    connection->listen(StreamConnection::Listener{
        .onMessage = [&](const QByteArray& m) { received.append(m); },
        .onDone =
            [&](std::optional<QString> e) {
                ++done;
                doneError = e;
            },
    });
    connection->send("hi");
    ASSERT_TRUE(server.waitForBinaryMessages(1));
    EXPECT_EQ(server.binaryMessages().front(), QByteArray("hi"));

    // Sent ahead of the binary messages. Messages on one socket arrive in order, so once "two" is
    // in, the text has been passed over, and the exact list below proves it was not delivered.
    server.sendText(QStringLiteral("ignored"));
    server.sendBinary("one");
    server.sendBinary("two");
    ASSERT_TRUE(WsTestServer::waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (QList<QByteArray>{"one", "two"}));

    server.close();
    ASSERT_TRUE(WsTestServer::waitUntil([&] { return done > 0; }));
    // Gives a repeated end report the chance to arrive before the count is checked.
    pm::test::drainEvents();
    EXPECT_EQ(done, 1);
    // Closing an already closed socket is not an error.
    connection->close();
    // Sending after the close must be harmless; the test passes by getting through this without an
    // exception.
    connection->send("late");
}

TEST(StreamConnection, CancelledListenerHearsNothingMore) {
    WsTestServer server;
    auto connection = runTask(webSocketConnector(server.url()));
    ASSERT_TRUE(server.waitForConnections(1));
    int calls = 0;
    // Both callbacks raise the same counter, so zero at the end rules out messages and end reports
    // alike.
    connection->listen({.onMessage = [&](const QByteArray&) { ++calls; },
                        .onDone = [&](std::optional<QString>) { ++calls; }});
    // Cancelled before the server sends anything, so both the message and the loss of the
    // connection fall after it.
    connection->cancelListen();
    server.sendBinary("x");
    server.abort();
    pm::test::processEventsUntil([&] { return !server.isOpen(0); });
    // The server's side is closed by now, but events for the client may still be queued. They are
    // run so that a stray callback would be counted.
    pm::test::drainEvents();
    EXPECT_EQ(calls, 0);
}

TEST(StreamConnection, FailsWhenNothingListens) {
    quint16 port = 0;
    {
        // Lives only for this block: it supplies a port number that was just in use and has no
        // listener once the server is destroyed.
        WsTestServer gone;
        port = gone.port();
    }
    QUrl url(QStringLiteral("ws://127.0.0.1/"));
    url.setPort(port);
    // The failed connection comes out of the awaited task as an exception, not as a null
    // connection.
    EXPECT_THROW(runTask(webSocketConnector(url, 2000)), std::runtime_error);
}

TEST(StreamConnection, PlainSocketsOnlyToLoopbackHosts) {
    EXPECT_TRUE(isAllowedStreamUrl(QUrl(QStringLiteral("wss://play.example.com/v2/stream"))));
    EXPECT_TRUE(isAllowedStreamUrl(QUrl(QStringLiteral("ws://127.0.0.1:8080/v2/stream"))));
    EXPECT_TRUE(isAllowedStreamUrl(QUrl(QStringLiteral("ws://localhost/v2/stream"))));
    EXPECT_TRUE(isAllowedStreamUrl(QUrl(QStringLiteral("ws://[::1]/v2/stream"))));
    EXPECT_FALSE(isAllowedStreamUrl(QUrl(QStringLiteral("ws://play.example.com/v2/stream"))));
    EXPECT_FALSE(isAllowedStreamUrl(QUrl(QStringLiteral("ws://10.0.0.1/v2/stream"))));
    EXPECT_FALSE(isAllowedStreamUrl(QUrl(QStringLiteral("http://127.0.0.1/v2/stream"))));
    EXPECT_THROW(runTask(webSocketConnector(QUrl(QStringLiteral("ws://play.example.com/")))),
                 std::runtime_error);
}

}  // namespace
