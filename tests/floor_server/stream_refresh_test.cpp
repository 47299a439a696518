// The stream's token rules on a raw socket: `refresh` replaces the hello's token, so the socket
// lives on past the first token's expiry and closes with tokenExpired only when the new one
// expires; a refresh with another trader's token closes it with tokenInvalid.
#include <QWebSocket>

#include "floor_fixture.h"

using namespace pm;
using namespace pm::api;
using pm::test::processEventsUntil;
using pm::test::runTask;

namespace {

// Speaks the protocol frame by frame on its own socket and takes only the address from the client.
// No session stands between, so nothing refreshes a token or reconnects unless a test does it.
class RawStream : public test::FloorTest {
  protected:
    // The handler is connected before the socket opens, so the first frame cannot be missed. Call
    // it once in a test: a second call would connect the handler again and record each frame
    // twice.
    void open() {
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray& b) {
            frames.push_back(PbServerFrame::fromBuffer(b));
        });
        socket.open(client.streamUrl());
        ASSERT_TRUE(
            processEventsUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    }
    void send(const PbClientFrame& frame) { socket.sendBinaryMessage(frame.writeToBuffer()); }
    void hello(const QString& token) {
        PbClientFrame frame;
        frame.hello = PbHello{.token = token, .clientName = "raw/1"};
        send(frame);
    }
    void refresh(const QString& token) {
        PbClientFrame frame;
        frame.refresh = PbRefresh{.token = token};
        send(frame);
    }
    // The server gives its reason in a frame, so it is looked up among those received. Empty means
    // no closing frame has come yet.
    std::optional<PbCloseReason> closing() const {
        for (const PbServerFrame& frame : frames) {
            if (frame.closing) {
                return frame.closing->reason;
            }
        }
        return std::nullopt;
    }

    QWebSocket socket;
    std::vector<PbServerFrame> frames;
};

TEST_F(RawStream, ARefreshedTokenKeepsTheSocketOpenUntilItExpiresItself) {
    const AuthSuccess first = signIn();
    server.steppedClock()->advance(std::chrono::seconds(200));
    // The second token is made at 200 s. The next advance brings the clock to 350 s, past the
    // first token's end but not the second's, and the last one to 501 s, past both.
    const AuthSuccess second = runTask(client.jwtRefresh.refreshAccessToken(*first.refreshToken));
    open();
    hello(first.token);
    ASSERT_TRUE(processEventsUntil([&] { return !frames.empty(); }));
    ASSERT_TRUE(frames.front().welcome.has_value());
    refresh(second.token);
    PbClientFrame subscribe;
    subscribe.subscribe = PbSubscribe{.channel = "market"};
    send(subscribe);
    // The two frames are the welcome and the answer to the subscription; an accepted refresh adds
    // none.
    ASSERT_TRUE(processEventsUntil([&] { return frames.size() == 2; }));

    // Past the first token's expiry: every step's delta arrives, and no closing among them.
    server.steppedClock()->advance(std::chrono::seconds(150));
    // 150 s in steps of 250 ms make 600 deltas on top of those two frames.
    ASSERT_TRUE(processEventsUntil([&] { return frames.size() >= 2 + 600; }));
    EXPECT_FALSE(closing().has_value());
    server.steppedClock()->advance(std::chrono::seconds(151));  // past the second token's
    ASSERT_TRUE(processEventsUntil([&] { return closing().has_value(); }));
    EXPECT_EQ(*closing(), PbCloseReason::tokenExpired);
}

TEST_F(RawStream, HelloAndRefreshTokensAreChecked) {
    open();
    hello("at.unknown");
    ASSERT_TRUE(processEventsUntil([&] { return closing().has_value(); }));
    EXPECT_EQ(*closing(), PbCloseReason::tokenInvalid);
}

TEST_F(RawStream, ARefreshWithAnotherTradersTokenEndsTheSocket) {
    const AuthSuccess ann = signIn();
    floor::Trader& bob = server.state().auth.traderFor("github", "bob", "bob@github.local");
    // Bob's token is a good one, so the refusal can only come from its belonging to another trader
    // than the hello's.
    const AuthSuccess bobs = server.state().auth.signIn(bob);
    open();
    hello(ann.token);
    ASSERT_TRUE(processEventsUntil([&] { return !frames.empty(); }));
    refresh(bobs.token);
    ASSERT_TRUE(processEventsUntil([&] { return closing().has_value(); }));
    EXPECT_EQ(*closing(), PbCloseReason::tokenInvalid);
}

TEST_F(RawStream, FramesBeforeHelloAreAProtocolError) {
    open();
    PbClientFrame subscribe;
    subscribe.subscribe = PbSubscribe{.channel = "market"};
    // The subscription is the first frame on the socket, with no hello before it.
    send(subscribe);
    ASSERT_TRUE(processEventsUntil([&] { return closing().has_value(); }));
    EXPECT_EQ(*closing(), PbCloseReason::protocolError);
}

}  // namespace
