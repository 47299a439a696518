// The endpoints' stream methods through a whole client: the stream URL from the base URL, the
// token and client name in the hello, listening takes the channels, cancelling releases them,
// and closing the client's streams ends them without an error.
#include <gtest/gtest.h>

#include "api/auth_session.h"
#include "api/client.h"
#include "api/client_exceptions.h"
#include "api/stream/legacy_stream_hub.h"
#include "api/stream/stream_session.h"
#include "core/errors.h"
#include "stream_wire.h"
#include "support/http_test_server.h"
#include "support/run_task.h"
#include "support/ws_test_server.h"

namespace {

using namespace pm::api;
namespace wire = pm::test::wire;
using pm::test::processEventsUntil;
using pm::test::WsTestServer;

// Stands for a signed-in user whose token never changes, so the token in the hello can be compared
// with a fixed text. Refreshing reports success at once and the client that attaches itself is
// ignored, which keeps session handling out of these tests.
class FixedSession : public AuthSession {
  public:
    QCoro::Task<std::optional<QString>> accessToken() override {
        co_return std::optional<QString>(QStringLiteral("tok-1"));
    }
    QCoro::Task<RefreshResult> refresh(bool) override { co_return RefreshResult::success; }
    bool hasSession() const override { return true; }
    void attachHost(Client*) override {}
};

class ClientStreamsTest : public ::testing::Test {
  protected:
    ClientStreamsTest() {
        // Answers a hello with a welcome on the same connection it came in on. Other client frames
        // get no reply, so what the tests see after the welcome is driven by the client alone.
        server.setBinaryHandler([](WsTestServer& s, int connection, const QByteArray& bytes) {
            if (wire::readClientFrame(bytes).kind == wire::ClientFrame::Kind::hello) {
                s.sendBinary(wire::welcome(1), connection);
            }
        });
    }

    // Searches the text form of the binary messages received so far. A line that has been seen
    // once stays found, so this shows that a frame was sent, but not how often or in what order.
    bool hasSent(const QString& line) const {
        const auto all = wire::describeAll(server.binaryMessages());
        return std::find(all.begin(), all.end(), line) != all.end();
    }

    // Being a fixture member, the server is destroyed after the locals of the test body, so it
    // outlives each client that connects to it.
    WsTestServer server;
};

TEST_F(ClientStreamsTest, FloorTakesItsChannelsAndCancellingReleasesThem) {
    Client client(QStringLiteral("http://127.0.0.1:%1/api").arg(server.port()),
                  QStringLiteral("macos-dmg/3"));
    // The stream URL keeps the base path: http becomes ws, and "/api" is extended to
    // "/api/v2/stream" rather than replaced.
    EXPECT_EQ(client.streamUrl().toString(),
              QStringLiteral("ws://127.0.0.1:%1/api/v2/stream").arg(server.port()));
    FixedSession session;
    client.setAuthSessionManager(&session);

    std::vector<MarketFrameWire> frames;
    auto sub = client.exchange.floor(QStringLiteral("CLD")).listen([&](const MarketFrameWire& f) {
        frames.push_back(f);
    });
    // Stops the test on a timeout, because the lines below read the first connection and the first
    // message, which exist only once the client has connected and spoken.
    ASSERT_TRUE(processEventsUntil([&] { return hasSent("sub:market"); }));
    EXPECT_EQ(server.requestUrl(0).path(), QStringLiteral("/api/v2/stream"));
    const auto hello = wire::readClientFrame(server.binaryMessages().front());
    EXPECT_EQ(hello.token, QStringLiteral("tok-1"));
    EXPECT_EQ(hello.clientName, QStringLiteral("macos-dmg/3"));
    // Not waited for separately: the symbol channel has to have been requested by the time the
    // market channel is seen.
    EXPECT_TRUE(hasSent("sub:symbol/CLD"));

    sub.cancel();
    ASSERT_TRUE(processEventsUntil([&] { return hasSent("unsub:market"); }));
    EXPECT_TRUE(hasSent("unsub:symbol/CLD"));
    // The server sent nothing but the welcome, so a frame here would have been made up on the
    // client's side.
    EXPECT_TRUE(frames.empty());
}

TEST_F(ClientStreamsTest, ClosingTheStreamsEndsThemWithoutAnError) {
    // The test server gives a ws address while the client takes an http base URL, so the scheme is
    // swapped.
    Client client(server.url().toString().replace(QStringLiteral("ws:"), QStringLiteral("http:")),
                  QStringLiteral("c"));
    FixedSession session;
    client.setAuthSessionManager(&session);
    bool done = false;
    bool failed = false;
    auto sub =
        client.chat.room().listen([](const ChatFrameWire&) {},
                                  [&](std::exception_ptr) { failed = true; }, [&] { done = true; });
    // Waits for the subscription so that closing acts on a running stream and not on one that is
    // still being opened.
    ASSERT_TRUE(processEventsUntil([&] { return hasSent("sub:chat"); }));
    pm::test::runTask(client.closeStreams());
    // The end of the stream may be reported after the closing task has finished, so it is awaited
    // separately. The error flag is read only after that.
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_FALSE(failed);
    ASSERT_TRUE(server.waitForClosed(0));
}

TEST_F(ClientStreamsTest, WithoutASessionTheAccountStreamEndsUnauthorized) {
    // The account stream asks for the catalog at once: answer it, so that no call is left
    // in flight when the test ends.
    pm::test::HttpTestServer http;
    http.route("/rpc/catalog/get", pm::test::HttpReply::ok());
    // No session manager is set on this client, which is the condition under test.
    Client client(http.url().toString(), QStringLiteral("c"));
    QString error;
    bool done = false;
    auto sub = client.exchange.account().listen([](const AccountFrameWire&) {},
                                                [&](std::exception_ptr e) {
                                                    try {
                                                        // Rethrowing is how the concrete type is recovered
                                                        // from the exception pointer. Any other type is
                                                        // noted as "other", so it fails the comparison below
                                                        // instead of escaping from the callback.
                                                        std::rethrow_exception(e);
                                                    } catch (const CorvaneClientUnauthorized& u) {
                                                        // Message and status are joined, so one comparison
                                                        // with "Unauthorized/401" checks both.
                                                        error = u.message() + QStringLiteral("/") +
                                                                QString::number(u.statusCode());
                                                    } catch (...) {
                                                        error = QStringLiteral("other");
                                                    }
                                                },
                                                [&] { done = true; });
    // A stream that fails still reports its end, after which the error text is in place.
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(error, QStringLiteral("Unauthorized/401"));
    EXPECT_TRUE(http.waitForRequests(1));
    // Having received the request is not enough: the client must also have taken in the reply
    // before it and the server go out of scope.
    EXPECT_TRUE(processEventsUntil([&] { return client.streams().ticksLoaded(); }));
}

// Implements nothing beyond the plain call, so it has no stream hub to offer an endpoint.
class PlainCaller : public EndpointCaller {
  public:
    QCoro::Task<QByteArray> call(QString, QString, QByteArray, bool, bool, CallOptions) override {
        co_return QByteArray();
    }
};

TEST(EndpointStreams, ACallerWithoutAHubIsAStateError) {
    PlainCaller caller;
    EndpointExchange exchange(caller);
    // The error comes from asking for the stream, before anyone listens to it. The cast discards
    // the result, which is of no interest here.
    EXPECT_THROW((void)exchange.floor(QStringLiteral("CLD")), pm::core::StateError);
}

}  // namespace
