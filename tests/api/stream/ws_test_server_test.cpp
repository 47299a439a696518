// The loopback WebSocket server that the stream tests script: it must record what a client sends
// and deliver what the test sends, in order, on the right connection.
#include <gtest/gtest.h>

#include <QWebSocket>

#include "support/ws_test_server.h"

namespace {

using pm::test::WsTestServer;

// The handler echoes each binary message with a "re:" prefix to the connection index it came in
// on, so one exchange checks both the server's record and its delivery. Handlers are set before
// the client opens, so no message can arrive ahead of them.
TEST(WsTestServer, RecordsAndAnswersFrameByFrame) {
    WsTestServer server;
    server.setBinaryHandler([](WsTestServer& s, int connection, const QByteArray& message) {
        s.sendBinary("re:" + message, connection);
    });

    QWebSocket client;
    QList<QByteArray> replies;
    QObject::connect(&client, &QWebSocket::binaryMessageReceived,
                     [&](const QByteArray& m) { replies.append(m); });
    client.open(server.url(QStringLiteral("/v2/stream")));
    // The server's view and the client's state change separately, so both are awaited before
    // anything is sent.
    ASSERT_TRUE(server.waitForConnections(1));
    ASSERT_TRUE(
        WsTestServer::waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_EQ(server.requestUrl(0).path(), QStringLiteral("/v2/stream"));

    client.sendBinaryMessage("a");
    client.sendBinaryMessage("b");
    client.sendTextMessage(QStringLiteral("t"));
    ASSERT_TRUE(server.waitForBinaryMessages(2));
    // Two recorded messages do not mean two delivered replies: the echoes still have to travel
    // back, which needs a wait of its own.
    ASSERT_TRUE(WsTestServer::waitUntil([&] { return replies.size() == 2; }));
    EXPECT_EQ(server.binaryMessages(0), (QList<QByteArray>{"a", "b"}));
    EXPECT_EQ(replies, (QList<QByteArray>{"re:a", "re:b"}));
    ASSERT_TRUE(WsTestServer::waitUntil([&] { return server.textMessages().size() == 1; }));

    server.close(0, QWebSocketProtocol::CloseCodeGoingAway);
    ASSERT_TRUE(WsTestServer::waitUntil(
        [&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    ASSERT_TRUE(server.waitForClosed(0));
    EXPECT_EQ(server.openConnectionCount(), 0);
}

TEST(WsTestServer, KeepsConnectionsApartAndCanDropThem) {
    WsTestServer server;
    QWebSocket first;
    QWebSocket second;
    first.open(server.url());
    // Waiting here before opening the second socket fixes the numbering: `first` is connection 0
    // and `second` is 1, as the checks below assume.
    ASSERT_TRUE(server.waitForConnections(1));
    second.open(server.url());
    ASSERT_TRUE(server.waitForConnections(2));
    ASSERT_TRUE(WsTestServer::waitUntil([&] {
        return first.state() == QAbstractSocket::ConnectedState &&
               second.state() == QAbstractSocket::ConnectedState;
    }));

    first.sendBinaryMessage("one");
    second.sendBinaryMessage("two");
    // Nothing orders messages across two sockets, so the wait is on the total and the contents are
    // compared per connection.
    ASSERT_TRUE(WsTestServer::waitUntil([&] { return server.allBinaryMessages().size() == 2; }));
    EXPECT_EQ(server.binaryMessages(0), QList<QByteArray>{"one"});
    EXPECT_EQ(server.binaryMessages(1), QList<QByteArray>{"two"});

    server.abort(1);
    ASSERT_TRUE(WsTestServer::waitUntil(
        [&] { return second.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(server.isOpen(0));
    EXPECT_FALSE(server.isOpen(1));
}

TEST(WsTestServer, RejectingClosesEveryNewConnection) {
    WsTestServer server;
    server.setRejectConnections(true);
    QWebSocket client;
    client.open(server.url());
    // A rejected connection still counts as connection 0, so its arrival and its closing can both
    // be awaited.
    ASSERT_TRUE(server.waitForConnections(1));
    ASSERT_TRUE(server.waitForClosed(0));
    EXPECT_EQ(server.openConnectionCount(), 0);
}

}  // namespace
