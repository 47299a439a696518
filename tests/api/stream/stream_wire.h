#pragma once

// The server's side of the live-stream protocol for tests: writes server frames field by field in
// the wire format, and reads the client's frames back into plain values. Written independently of
// the client's own records so the tests check the bytes, not our reading of them.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pm::test::wire {

// ---- Writing -------------------------------------------------------------------------------

class Writer {
  public:
    // Left out when 0, as the server writes non-optional numbers.
    Writer& varint(int field, std::int64_t value);
    Writer& varintAlways(int field, std::int64_t value);
    Writer& boolean(int field, bool value) { return value ? varint(field, 1) : *this; }
    Writer& float64(int field, double value);
    Writer& bytes(int field, const QByteArray& value);
    Writer& string(int field, const QString& value) { return bytes(field, value.toUtf8()); }
    Writer& message(int field, const Writer& value) { return bytes(field, value.data()); }
    // A raw tag and bytes, for malformed input.
    Writer& raw(const QByteArray& bytes);
    const QByteArray& data() const { return data_; }

  private:
    void putVarint(std::uint64_t value);
    QByteArray data_;
};

struct Bar {
    std::int64_t timeMs, open, high, low, close, volume;
};
struct Print {
    std::int64_t timeMs, price, qty;
    bool buy;
};
struct Level {
    std::int64_t price, size;
};
struct Quote {
    QString symbol;
    std::int64_t last, bid, ask, dayOpen;
};
struct Stats {
    std::int64_t high, low, volume;
};
struct SymbolState {
    std::int64_t last = 0, bid = 0, ask = 0;
    std::vector<Bar> bars;
    std::optional<Bar> bar;
    std::vector<Print> prints;
    std::vector<Level> bids, asks;
    std::optional<Stats> stats;
};
struct ChatItem {
    std::int64_t id;
    QString kind = QStringLiteral("message");
    QString text;
    std::int64_t atMs = 0;
};

Writer bar(const Bar& b);
Writer print(const Print& p);
Writer level(const Level& l);
Writer quote(const Quote& q);

// Whole server frames, as one binary message each.
QByteArray welcome(std::int64_t catalogEpoch = 0);
QByteArray pong();
// Reason numbers as the client maps them (see stream_frames.h).
QByteArray closing(int reason, const QString& message = {});
QByteArray subscribeRefused(const QString& channel, int reason);
QByteArray marketSnapshot(std::int64_t seq, std::int64_t epoch, const std::vector<Quote>& quotes);
QByteArray marketDelta(std::int64_t seq, std::int64_t epoch, const std::vector<Quote>& quotes,
                       const std::vector<QString>& removed = {});
QByteArray symbolSnapshot(const QString& symbol, std::int64_t seq, const SymbolState& state);
QByteArray symbolDelta(const QString& symbol, std::int64_t seq, const SymbolState& state);
QByteArray symbolDelisted(const QString& symbol, std::int64_t seq, std::int64_t price);
// An account snapshot; `accountBytes` is the encoded account state (empty: field left out).
QByteArray accountSnapshot(std::int64_t seq, const std::optional<QByteArray>& accountBytes);
QByteArray chat(std::int64_t seq, const QString& kind, const std::vector<ChatItem>& items,
                std::int64_t online = 0, std::optional<std::int64_t> deletedId = std::nullopt);

// ---- Reading the client's frames -----------------------------------------------------------

struct ClientFrame {
    enum class Kind { none, hello, subscribe, unsubscribe, refresh, ping };
    Kind kind = Kind::none;
    QString token;       // hello, refresh
    QString clientName;  // hello
    QString channel;     // subscribe, unsubscribe
    std::int64_t clientTimeMs = 0;
    bool clientNamePresent = false;
};

ClientFrame readClientFrame(const QByteArray& bytes);
// "hello", "sub:market", "unsub:market", "refresh:<token>", "ping": a compact log line per frame.
QString describe(const ClientFrame& frame);
std::vector<QString> describeAll(const QList<QByteArray>& frames);

}  // namespace pm::test::wire
