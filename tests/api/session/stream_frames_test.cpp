// The live stream's frames: golden bytes of what the client writes, and how server frames read
// (one payload wins, unknown fields skipped, truncation fails the whole frame).
#include <gtest/gtest.h>

#include "../wire_test_support.h"
#include "api/generated/records.h"
#include "api/runtime/pb_error.h"
#include "api/stream/stream_frames.h"

using namespace pm::api;
using pm::api::test::bytes;

TEST(StreamFrames, ClientFramesHaveTheirGoldenBytes) {
    PbClientFrame hello;
    hello.hello = PbHello{.token = QStringLiteral("tk"), .clientName = QStringLiteral("m/1")};
    EXPECT_EQ(hello.writeToBuffer(),
              bytes({0x0a, 0x09, 0x0a, 0x02, 't', 'k', 0x12, 0x03, 'm', '/', '1'}));

    // An empty client name is left out.
    PbClientFrame anonymous;
    anonymous.hello = PbHello{.token = QStringLiteral("tk")};
    EXPECT_EQ(anonymous.writeToBuffer(), bytes({0x0a, 0x04, 0x0a, 0x02, 't', 'k'}));

    PbClientFrame subscribe;
    subscribe.subscribe = PbSubscribe{.channel = QStringLiteral("market")};
    EXPECT_EQ(subscribe.writeToBuffer(),
              bytes({0x12, 0x08, 0x0a, 0x06, 'm', 'a', 'r', 'k', 'e', 't'}));

    PbClientFrame unsubscribe;
    unsubscribe.unsubscribe = PbUnsubscribe{.channel = QStringLiteral("chat")};
    EXPECT_EQ(unsubscribe.writeToBuffer(), bytes({0x1a, 0x06, 0x0a, 0x04, 'c', 'h', 'a', 't'}));

    PbClientFrame refresh;
    refresh.refresh = PbRefresh{.token = QStringLiteral("n")};
    EXPECT_EQ(refresh.writeToBuffer(), bytes({0x22, 0x03, 0x0a, 0x01, 'n'}));

    // A clock before the epoch: a negative varint of ten bytes.
    PbClientFrame ping;
    ping.ping = PbPing{.clientTimeMs = -1};
    EXPECT_EQ(ping.writeToBuffer(), bytes({0x2a, 0x0b, 0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                           0xff, 0xff, 0xff, 0x01}));

    // A ping at time 0 is an empty payload, still written.
    PbClientFrame zeroPing;
    zeroPing.ping = PbPing{};
    EXPECT_EQ(zeroPing.writeToBuffer(), bytes({0x2a, 0x00}));
}

TEST(StreamFrames, TheLastPayloadOnTheWireWins) {
    // marketSnapshot (20) with epoch 7, then symbolDelta (31) with last 5.
    const QByteArray wire = bytes({0x0a, 0x03, 's', '/', 'X', 0x10, 0x04, 0xa2, 0x01, 0x02, 0x08,
                                   0x07, 0xfa, 0x01, 0x02, 0x10, 0x05});
    const PbServerFrame frame = PbServerFrame::fromBuffer(wire);
    EXPECT_EQ(frame.channel, QStringLiteral("s/X"));
    EXPECT_EQ(frame.seq, 4);
    EXPECT_FALSE(frame.marketSnapshot.has_value());
    ASSERT_TRUE(frame.symbolDelta.has_value());
    EXPECT_EQ(frame.symbolDelta->last, 5);
    EXPECT_TRUE(frame.hasPayload());

    // The same two in the other order keep the snapshot.
    const QByteArray reversed = bytes({0xfa, 0x01, 0x02, 0x10, 0x05, 0xa2, 0x01, 0x02, 0x08, 0x07});
    const PbServerFrame other = PbServerFrame::fromBuffer(reversed);
    EXPECT_FALSE(other.symbolDelta.has_value());
    ASSERT_TRUE(other.marketSnapshot.has_value());
    EXPECT_EQ(other.marketSnapshot->epoch, 7);

    // A repeated member replaces, never merges: the second welcome has no epoch.
    const PbServerFrame twice =
        PbServerFrame::fromBuffer(bytes({0x52, 0x02, 0x10, 0x09, 0x52, 0x00}));
    ASSERT_TRUE(twice.welcome.has_value());
    EXPECT_EQ(twice.welcome->catalogEpoch, 0);

    EXPECT_FALSE(PbServerFrame::fromBuffer(QByteArray()).hasPayload());
}

TEST(StreamFrames, UnknownAndDiscardedFieldsAreSkipped) {
    // Field 3 (varint), an unknown field 99 of wire type 5, and a welcome whose field 1 is text.
    const QByteArray wire =
        bytes({0x18, 0x2a, 0x9d, 0x06, 1, 2, 3, 4, 0x52, 0x05, 0x0a, 0x01, 'x', 0x10, 0x0b});
    const PbServerFrame frame = PbServerFrame::fromBuffer(wire);
    ASSERT_TRUE(frame.welcome.has_value());
    EXPECT_EQ(frame.welcome->catalogEpoch, 11);
    EXPECT_EQ(frame.seq, 0);
}

TEST(StreamFrames, ReasonsReadByTheirOwnNumbers) {
    struct Case {
        QByteArray closing;
        PbCloseReason reason;
    };
    const Case cases[] = {
        {bytes({}), PbCloseReason::unspecified},
        {bytes({0x08, 0x01}), PbCloseReason::tokenExpired},
        {bytes({0x08, 0x03}), PbCloseReason::accountDeleted},
        {bytes({0x08, 0x06}), PbCloseReason::protocolError},
        {bytes({0x08, 0x07}), PbCloseReason::unspecified},
        {bytes({0x08, 0xff, 0xff, 0xff, 0xff, 0x0f}), PbCloseReason::unspecified},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PbClosing::fromBuffer(c.closing).reason, c.reason)
            << c.closing.toHex().toStdString();
    }
    const PbSubscribeRefused refused =
        PbSubscribeRefused::fromBuffer(bytes({0x0a, 0x01, 'a', 0x10, 0x09}));
    EXPECT_EQ(refused.reason, PbSubscribeRefusal::unspecified);
    EXPECT_EQ(enumName(PbSubscribeRefusal::unknownSymbol), std::string_view("unknownSymbol"));
    EXPECT_EQ(enumText(PbCloseReason::tooSlow), QStringLiteral("PbCloseReason.tooSlow"));
}

TEST(StreamFrames, AnAccountSnapshotTellsAnAbsentAccountFromAnEmptyOne) {
    struct Case {
        const char* what;
        QByteArray frame;
        bool present;
        double cash;
    };
    const Case cases[] = {
        // Field 1 only (kept by the server, not by the client).
        {"absent", bytes({0xc2, 0x02, 0x02, 0x08, 0x05}), false, 0},
        {"empty", bytes({0xc2, 0x02, 0x04, 0x08, 0x05, 0x12, 0x00}), true, 0},
        {"cash 2", bytes({0xc2, 0x02, 0x0b, 0x12, 0x09, 0x09, 0, 0, 0, 0, 0, 0, 0, 0x40}), true,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PbServerFrame frame = PbServerFrame::fromBuffer(c.frame);
        ASSERT_TRUE(frame.accountSnapshot.has_value());
        const PbAccountSnapshot& snapshot = *frame.accountSnapshot;
        EXPECT_EQ(snapshot.account.has_value(), c.present);
        // Whoever needs an account gets the one of all defaults for an absent one.
        const AccountStateWire account = accountOfSnapshot(snapshot);
        EXPECT_EQ(account.cash, c.cash);
        EXPECT_FALSE(account.liquidation.has_value());
        // Written back, the snapshot keeps the difference (field 1 is not kept).
        const QByteArray field2 = c.present ? c.frame.mid(c.frame.indexOf('\x12')) : QByteArray();
        EXPECT_EQ(snapshot.writeToBuffer().toHex(), field2.toHex());
    }
    EXPECT_EQ(accountOfSnapshot(PbAccountSnapshot{}), AccountStateWire{});
}

TEST(StreamFrames, SymbolSnapshotReadsItsLists) {
    PbSymbolSnapshot snapshot;
    snapshot.last = 101;
    snapshot.bars = {
        PbBar{.timeMs = 60000, .open = 1, .high = 3, .low = 1, .close = 2, .volume = 9}};
    snapshot.bar = PbBar{.timeMs = 120000};
    snapshot.prints = {PbPrint{.timeMs = 5, .price = 101, .qty = 2, .buy = true}};
    snapshot.bids = {PbLevel{.price = 100, .size = 4}, PbLevel{.price = 99, .size = 0}};
    snapshot.stats = PbDayStats{.high = 110, .low = 90, .volume = 1000};
    PbServerFrame frame;
    frame.channel = QStringLiteral("symbol/CLD");
    frame.symbolSnapshot = snapshot;
    const PbServerFrame back = PbServerFrame::fromBuffer(frame.writeToBuffer());
    EXPECT_EQ(back, frame);
    EXPECT_EQ(back.symbolSnapshot->bids.size(), 2u);
}

TEST(StreamFrames, TruncatedFramesFailWhole) {
    const QByteArray cases[] = {
        bytes({0x0a, 0x05, 'a'}),               // channel runs past the end
        bytes({0xa2, 0x01, 0x04, 0x08, 0x07}),  // snapshot length past the end
        bytes({0xa2, 0x01, 0x02, 0x12, 0x05}),  // a quote inside runs past its record
        bytes({0x10}),                          // varint cut off
        bytes({0x00, 0x01}),                    // zero tag
        // Lengths whose low 32 bits would fit what remains: 2^32 + 1 and 2^63.
        bytes({0x0a, 0x81, 0x80, 0x80, 0x80, 0x10, 0x41}),
        bytes({0x0a, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x52, 0x00}),
    };
    for (const QByteArray& wire : cases) {
        EXPECT_THROW(PbServerFrame::fromBuffer(wire), PbFormatError) << wire.toHex().toStdString();
    }
}

TEST(StreamFrames, ALeadingByteOrderMarkIsPartOfTheChannel) {
    const PbServerFrame frame =
        PbServerFrame::fromBuffer(bytes({0x0a, 0x06, 0xef, 0xbb, 0xbf, 'a', 'b', 'c'}));
    EXPECT_EQ(frame.channel, QChar(0xFEFF) + QStringLiteral("abc"));
    EXPECT_EQ(PbServerFrame::fromBuffer(frame.writeToBuffer()).channel, frame.channel);
}

TEST(StreamFrames, ChatFramesArriveInsideTheirPayload) {
    ChatFrameWire chat;
    chat.kind = QStringLiteral("deleted");
    chat.deletedId = 0;
    chat.online = 3;
    PbServerFrame frame;
    frame.channel = QStringLiteral("chat");
    frame.seq = 2;
    frame.chat = PbChatFrame{.frame = chat};
    const PbServerFrame back = PbServerFrame::fromBuffer(frame.writeToBuffer());
    ASSERT_TRUE(back.chat && back.chat->frame);
    EXPECT_EQ(back.chat->frame->deletedId, std::optional<int64_t>(0));
    EXPECT_EQ(back.chat->frame->online, 3);
}
