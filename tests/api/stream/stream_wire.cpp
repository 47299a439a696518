/*
 * Writes server frames and reads client frames in the protobuf wire format by hand, so that tests
 * can work with the session's actual bytes. Each public builder fills a payload Writer and passes
 * it to frame(), which adds channel and sequence number and puts the payload under the field
 * number that tells its kind. In the other direction readClientFrame walks the bytes with a
 * Reader, one readMessage nested in another, and describe turns the result into a short text to
 * compare. Zero numbers are left out, as proto3 does with defaults, except where a builder asks
 * for them to be written. A truncated varint or length-delimited field throws std::runtime_error.
 */
#include "stream_wire.h"

#include <cstring>
#include <stdexcept>

namespace pm::test::wire {

// Writes seven bits at a time, lowest first, with the top bit set on each byte but the last. For
// 300 this gives 0xAC (the low bits 0x2C plus 0x80) and then 0x02. Zero still takes one byte.
void Writer::putVarint(std::uint64_t value) {
    while (value >= 0x80) {
        data_.append(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    data_.append(static_cast<char>(value));
}

// A zero is skipped, since a proto3 reader takes a missing number as 0. Use varintAlways for an
// optional field, where a written 0 and a missing field differ.
Writer& Writer::varint(int field, std::int64_t value) {
    return value == 0 ? *this : varintAlways(field, value);
}

Writer& Writer::varintAlways(int field, std::int64_t value) {
    // The tag is the field number shifted by three plus the wire type, which is 0 for a varint.
    putVarint(static_cast<std::uint64_t>(field) << 3);
    // A negative value becomes a large unsigned one here and takes ten bytes, as protobuf encodes
    // a negative int64.
    putVarint(static_cast<std::uint64_t>(value));
    return *this;
}

Writer& Writer::float64(int field, double value) {
    putVarint((static_cast<std::uint64_t>(field) << 3) | 1);
    char bytes[8];
    // Copies the bytes in the machine's own order; the wire format is little-endian, so this
    // relies on a little-endian host.
    std::memcpy(bytes, &value, 8);
    data_.append(bytes, 8);
    return *this;
}

// The length counts bytes, not characters. An empty value is still written, as a tag and a length
// of 0, so callers that want the field absent must skip the call.
Writer& Writer::bytes(int field, const QByteArray& value) {
    putVarint((static_cast<std::uint64_t>(field) << 3) | 2);
    putVarint(static_cast<std::uint64_t>(value.size()));
    data_.append(value);
    return *this;
}

// Adds no tag and no length, so the caller is responsible for what the bytes mean at this place.
Writer& Writer::raw(const QByteArray& bytes) {
    data_.append(bytes);
    return *this;
}

Writer bar(const Bar& b) {
    Writer w;
    w.varint(1, b.timeMs).varint(2, b.open).varint(3, b.high).varint(4, b.low);
    w.varint(5, b.close).varint(6, b.volume);
    return w;
}

Writer print(const Print& p) {
    Writer w;
    w.varint(1, p.timeMs).varint(2, p.price).varint(3, p.qty).boolean(4, p.buy);
    return w;
}

Writer level(const Level& l) {
    Writer w;
    w.varint(1, l.price).varint(2, l.size);
    return w;
}

Writer quote(const Quote& q) {
    Writer w;
    w.string(1, q.symbol).varint(2, q.last).varint(3, q.bid).varint(4, q.ask).varint(5, q.dayOpen);
    return w;
}

namespace {

// The common envelope. Frames about the connection itself pass no channel and sequence 0, and both
// then stay out of the bytes: a welcome consists of field 10 alone. A market snapshot has channel,
// sequence and field 20.
QByteArray frame(const QString& channel, std::int64_t seq, int field, const Writer& payload) {
    Writer w;
    if (!channel.isEmpty()) {
        w.string(1, channel);
    }
    w.varint(2, seq);
    w.message(field, payload);
    return w.data();
}

// Serves snapshots and deltas alike. An unset bar or stats writes no field at all, which differs
// from one that is present and holds zeros.
Writer symbolState(const QString& symbol, const SymbolState& s) {
    Writer w;
    w.string(1, symbol).varint(2, s.last).varint(3, s.bid).varint(4, s.ask);
    // A repeated message field is one tagged entry for each element, so the order of the vector is
    // the order on the wire.
    for (const Bar& b : s.bars) {
        w.message(5, bar(b));
    }
    if (s.bar) {
        w.message(6, bar(*s.bar));
    }
    for (const Print& p : s.prints) {
        w.message(7, print(p));
    }
    for (const Level& l : s.bids) {
        w.message(8, level(l));
    }
    for (const Level& l : s.asks) {
        w.message(9, level(l));
    }
    if (s.stats) {
        Writer stats;
        stats.varint(1, 77).varint(2, s.stats->high).varint(3, s.stats->low);
        stats.varint(4, s.stats->volume);
        w.message(10, stats);
    }
    return w;
}

}  // namespace

QByteArray welcome(std::int64_t catalogEpoch) {
    Writer payload;
    payload.string(1, QStringLiteral("server-1")).varint(2, catalogEpoch);
    return frame({}, 0, 10, payload);
}

QByteArray pong() {
    Writer payload;
    payload.varint(1, 12345);
    return frame({}, 0, 11, payload);
}

QByteArray closing(int reason, const QString& message) {
    Writer payload;
    payload.varint(1, reason);
    // Leaving the field out lets a test check which text the session uses when the server gives
    // none.
    if (!message.isEmpty()) {
        payload.string(2, message);
    }
    return frame({}, 0, 12, payload);
}

QByteArray subscribeRefused(const QString& channel, int reason) {
    Writer payload;
    payload.string(1, channel).varint(2, reason);
    return frame({}, 0, 13, payload);
}

QByteArray marketSnapshot(std::int64_t seq, std::int64_t epoch, const std::vector<Quote>& quotes) {
    Writer payload;
    payload.varint(1, epoch);
    for (const Quote& q : quotes) {
        payload.message(2, quote(q));
    }
    return frame(QStringLiteral("market"), seq, 20, payload);
}

QByteArray marketDelta(std::int64_t seq, std::int64_t epoch, const std::vector<Quote>& quotes,
                       const std::vector<QString>& removed) {
    Writer payload;
    payload.varint(1, epoch);
    for (const Quote& q : quotes) {
        payload.message(2, quote(q));
    }
    // Removed symbols travel by name in a repeated field of their own, next to the changed quotes.
    for (const QString& symbol : removed) {
        payload.string(3, symbol);
    }
    return frame(QStringLiteral("market"), seq, 21, payload);
}

QByteArray symbolSnapshot(const QString& symbol, std::int64_t seq, const SymbolState& state) {
    return frame(QStringLiteral("symbol/") + symbol, seq, 30, symbolState(symbol, state));
}

// Has the same body as a snapshot; only field number 31 instead of 30 tells the session that this
// is a delta.
QByteArray symbolDelta(const QString& symbol, std::int64_t seq, const SymbolState& state) {
    return frame(QStringLiteral("symbol/") + symbol, seq, 31, symbolState(symbol, state));
}

QByteArray symbolDelisted(const QString& symbol, std::int64_t seq, std::int64_t price) {
    Writer payload;
    payload.string(1, symbol).varint(2, price);
    return frame(QStringLiteral("symbol/") + symbol, seq, 32, payload);
}

QByteArray accountSnapshot(std::int64_t seq, const std::optional<QByteArray>& accountBytes) {
    Writer payload;
    payload.varint(1, 9);
    // No value leaves the account out, while an empty byte array writes a present but empty
    // account.
    if (accountBytes) {
        payload.bytes(2, *accountBytes);
    }
    return frame(QStringLiteral("account"), seq, 40, payload);
}

// Nests three levels: each item goes into field 2 of the chat frame, the chat frame into field 1
// of the payload, and the payload into the envelope.
QByteArray chat(std::int64_t seq, const QString& kind, const std::vector<ChatItem>& items,
                std::int64_t online, std::optional<std::int64_t> deletedId) {
    Writer chatFrame;
    chatFrame.string(1, kind);
    for (const ChatItem& item : items) {
        Writer w;
        w.varint(1, item.id).string(2, item.kind);
        if (!item.text.isEmpty()) {
            w.string(6, item.text);
        }
        w.varint(14, item.atMs);
        chatFrame.message(2, w);
    }
    if (deletedId) {
        chatFrame.varintAlways(3, *deletedId);  // optional: written even when 0
    }
    chatFrame.varint(4, online);
    Writer payload;
    payload.message(1, chatFrame);
    return frame(QStringLiteral("chat"), seq, 50, payload);
}

// ---- Reading -------------------------------------------------------------------------------

namespace {

// Keeps a reference, so the bytes must outlive the reader. The position is that of the next unread
// byte and only moves forward.
struct Reader {
    const QByteArray& data;
    int pos = 0;

    bool atEnd() const { return pos >= data.size(); }

    std::uint64_t varint() {
        std::uint64_t value = 0;
        // The shift goes from 0 to 63 in steps of 7, so at most ten bytes are read, enough for 64
        // bits. For 0xAC 0x02 the sum is 44 + (2 << 7) = 300.
        for (int shift = 0; shift < 64; shift += 7) {
            if (atEnd()) {
                throw std::runtime_error("test wire: truncated varint");
            }
            const auto byte = static_cast<std::uint8_t>(data[pos++]);
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        throw std::runtime_error("test wire: varint too long");
    }

    QByteArray lengthDelimited() {
        const auto length = static_cast<int>(varint());
        if (length < 0 || pos + length > data.size()) {
            throw std::runtime_error("test wire: truncated field");
        }
        // A copy, so a nested message can be read from position 0 without touching this reader.
        QByteArray out = data.mid(pos, length);
        pos += length;
        return out;
    }

    // Steps over a value nobody asked for, by its wire type: 0 is a varint, 1 has eight bytes, 2
    // carries its length, 5 has four bytes. Other types, such as the old group markers, throw.
    void skip(int wireType) {
        switch (wireType) {
            case 0:
                varint();
                break;
            case 1:
                pos += 8;
                break;
            case 2:
                lengthDelimited();
                break;
            case 5:
                pos += 4;
                break;
            default:
                throw std::runtime_error("test wire: bad wire type");
        }
    }
};

// The handler must return true only when it has consumed the value, and must leave the reader
// where it was when it returns false. Otherwise the next tag would be read from the wrong place.
template <typename Handler>
void readMessage(const QByteArray& bytes, Handler handler) {
    Reader reader{bytes};
    while (!reader.atEnd()) {
        const std::uint64_t tag = reader.varint();
        // Undoes the tag: 0x12 gives field 2 and wire type 2.
        const int field = static_cast<int>(tag >> 3);
        const int wireType = static_cast<int>(tag & 7);
        if (!handler(reader, field, wireType)) {
            reader.skip(wireType);
        }
    }
}

}  // namespace

ClientFrame readClientFrame(const QByteArray& bytes) {
    ClientFrame out;
    readMessage(bytes, [&](Reader& r, int field, int wireType) {
        // Client messages are fields 1 to 5, each length-delimited; the rest is skipped and leaves
        // the kind as it was.
        if (wireType != 2 || field < 1 || field > 5) {
            return false;
        }
        const QByteArray payload = r.lengthDelimited();
        // The field number becomes the kind directly, so the values of Kind have to match the
        // field numbers.
        out.kind = static_cast<ClientFrame::Kind>(field);
        readMessage(payload, [&](Reader& p, int inner, int innerType) {
            // The ping time is the one varint read here, so it is tested before the line below
            // sends the other non-text fields to skip().
            if (field == 5 && inner == 1 && innerType == 0) {
                out.clientTimeMs = static_cast<std::int64_t>(p.varint());
                return true;
            }
            if (innerType != 2) {
                return false;
            }
            // The value is consumed before its field is known, so the handler returns true even if
            // none of the branches below wants the text.
            const QString text = QString::fromUtf8(p.lengthDelimited());
            if (field == 1 && inner == 1) {
                out.token = text;
            } else if (field == 1 && inner == 2) {
                out.clientName = text;
                // Tells a name that was sent empty from one that was not sent at all.
                out.clientNamePresent = true;
            } else if ((field == 2 || field == 3) && inner == 1) {
                out.channel = text;
            } else if (field == 4 && inner == 1) {
                out.token = text;
            }
            return true;
        });
        return true;
    });
    return out;
}

QString describe(const ClientFrame& frame) {
    switch (frame.kind) {
        case ClientFrame::Kind::hello:
            return QStringLiteral("hello");
        case ClientFrame::Kind::subscribe:
            return QStringLiteral("sub:") + frame.channel;
        case ClientFrame::Kind::unsubscribe:
            return QStringLiteral("unsub:") + frame.channel;
        case ClientFrame::Kind::refresh:
            return QStringLiteral("refresh:") + frame.token;
        case ClientFrame::Kind::ping:
            return QStringLiteral("ping");
        case ClientFrame::Kind::none:
            break;
    }
    // A frame of no known kind still yields an entry, so it shows up in a comparison of the sent
    // frames instead of going unnoticed.
    return QStringLiteral("?");
}

std::vector<QString> describeAll(const QList<QByteArray>& frames) {
    std::vector<QString> out;
    for (const QByteArray& bytes : frames) {
        out.push_back(describe(readClientFrame(bytes)));
    }
    return out;
}

}  // namespace pm::test::wire
