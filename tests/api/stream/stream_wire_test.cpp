// The tests' own server-side writer and client-frame reader must agree with the wire format
// byte for byte; these hand-encoded frames pin them down.
#include <gtest/gtest.h>

#include "stream_wire.h"

namespace pm::test::wire {

TEST(StreamWire, WritesFieldsAsTheWireFormatSays) {
    // Field 2 varint 300: tag 0x10, then 0xAC 0x02.
    EXPECT_EQ(Writer().varint(2, 300).data(), QByteArray::fromHex("10ac02"));
    // Zero is left out unless asked for.
    EXPECT_EQ(Writer().varint(2, 0).data(), QByteArray());
    EXPECT_EQ(Writer().varintAlways(3, 0).data(), QByteArray::fromHex("1800"));
    // A negative number takes ten bytes.
    EXPECT_EQ(Writer().varint(1, -1).data(), QByteArray::fromHex("08ffffffffffffffffff01"));
    EXPECT_EQ(Writer().string(1, QStringLiteral("ab")).data(), QByteArray::fromHex("0a026162"));
    // A welcome: field 10 (tag 0x52) holding field 1 "server-1" and field 2 epoch 7.
    EXPECT_EQ(welcome(7), QByteArray::fromHex("520c0a087365727665722d311007"));
}

TEST(StreamWire, ReadsClientFrames) {
    // hello{token "t", clientName "c"}: field 1 (0x0a) of 6 bytes.
    const ClientFrame hello =
        readClientFrame(QByteArray::fromHex("0a060a01741201"
                                            "63"));
    EXPECT_EQ(hello.kind, ClientFrame::Kind::hello);
    EXPECT_EQ(hello.token, QStringLiteral("t"));
    EXPECT_EQ(hello.clientName, QStringLiteral("c"));
    // subscribe{channel "market"}: field 2 (0x12).
    EXPECT_EQ(describe(readClientFrame(QByteArray::fromHex("12080a066d61726b6574"))),
              QStringLiteral("sub:market"));
    // ping{clientTimeMs 5}: field 5 (0x2a).
    const ClientFrame ping = readClientFrame(QByteArray::fromHex("2a020805"));
    EXPECT_EQ(ping.kind, ClientFrame::Kind::ping);
    EXPECT_EQ(ping.clientTimeMs, 5);
}

}  // namespace pm::test::wire
