// The reader's and writer's fast paths against the straightforward ones on a few hundred random
// values and records, so that a fast path cannot drift from the wire rules: varints of every
// length with and without room behind them, texts of every kind through the ASCII path and the
// decoder, and records written in one pass and by a sizing pass first.
#include <gtest/gtest.h>

#include <QStringDecoder>

#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "api/generated/records.h"
#include "api/runtime/pb_reader.h"
#include "api/runtime/pb_values.h"
#include "api/runtime/pb_writer.h"
#include "api_test_generated/records.h"

namespace pm::api {
namespace {

using Random = std::mt19937_64;

// ---- straightforward references ---------------------------------------------------------

QByteArray referenceVarint(uint64_t value) {
    QByteArray out;
    do {
        const auto low = static_cast<char>(value & 0x7f);
        value >>= 7;
        out.append(value != 0 ? static_cast<char>(low | 0x80) : low);
    } while (value != 0);
    return out;
}

QString referenceText(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// The sized writer: a sizing pass first, then every nested length written before its record.
template <class Record>
QByteArray sizedBytes(const Record& record) {
    PbSizer sizer;
    const qsizetype total = record.byteSize(sizer);
    PbWriter writer(total, std::move(sizer).takeLengths());
    record.writeTo(writer);
    EXPECT_EQ(writer.size(), total);
    return std::move(writer).toBytes();
}

// ---- random values ------------------------------------------------------------------------

uint64_t randomVarintValue(Random& random) {
    const int bits = static_cast<int>(random() % 65);  // every length from 1 to 10 bytes
    return bits == 0 ? 0 : random() >> (64 - bits);
}

// UTF-8 pieces: ASCII (most of it), two-, three- and four-byte characters, a byte-order mark,
// and malformed bytes (a lone continuation, a cut sequence, an overlong form, 0xFF).
QByteArray randomUtf8(Random& random, bool wellFormed) {
    static const char* const pieces[] = {
        "a", "Z", "0", "-", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF"};
    static const char* const malformed[] = {"\x80", "\xE2\x82", "\xC0\xAF", "\xFF", "\xED\xA0\x80"};
    const int length = static_cast<int>(random() % 4 == 0 ? random() % 200 : random() % 24);
    const bool ascii = random() % 2 == 0;
    QByteArray out;
    for (int i = 0; i < length; ++i) {
        if (ascii || random() % 3 != 0) {
            out.append(static_cast<char>(0x20 + random() % 95));
        } else if (!wellFormed && random() % 4 == 0) {
            out.append(malformed[random() % std::size(malformed)]);
        } else {
            out.append(pieces[random() % std::size(pieces)]);
        }
    }
    return out;
}

QString randomText(Random& random) {
    return QString::fromUtf8(randomUtf8(random, true));
}

double randomDouble(Random& random) {
    switch (random() % 4) {
        case 0:
            return 0.0;
        case 1:
            return static_cast<double>(static_cast<int64_t>(random() % 2001) - 1000) / 8;
        default:
            return std::uniform_real_distribution<double>(-1e9, 1e9)(random);
    }
}

int64_t randomInt(Random& random) {
    const auto value = static_cast<int64_t>(randomVarintValue(random));
    return random() % 5 == 0 ? -value : value;
}

// ---- varints ------------------------------------------------------------------------------

TEST(PbFastPaths, VarintsOfEveryLengthReadAsTheReferenceWrites) {
    Random random(11);
    for (int i = 0; i < 600; ++i) {
        const uint64_t value = randomVarintValue(random);
        const QByteArray encoded = referenceVarint(value);
        // At the very end of the input (the checked path) and with room behind (the fast one).
        for (const QByteArray& input : {encoded, encoded + QByteArray(12, '\x01')}) {
            PbReader reader(input);
            EXPECT_EQ(reader.readVarint64(), value) << value;
            EXPECT_EQ(reader.atEnd(), input.size() == encoded.size());
        }
        PbWriter writer;
        writer.varint(value);
        EXPECT_EQ(writer.toBytes(), encoded);
        EXPECT_EQ(PbSizer::varintSize(value), encoded.size());
        // Cut short, it is malformed wherever it stands.
        if (encoded.size() > 1) {
            const QByteArray shortened = encoded.left(encoded.size() - 1);
            PbReader cut(shortened);
            EXPECT_THROW(cut.readVarint64(), PbFormatError);
        }
    }
}

TEST(PbFastPaths, VarintsLeaveTheReaderAfterTheirLastByte) {
    for (const uint64_t value : {0ull, 127ull, 128ull, 16383ull, 16384ull, ~0ull}) {
        const QByteArray input = referenceVarint(value) + referenceVarint(5) + QByteArray(10, 0);
        PbReader reader(input);
        EXPECT_EQ(reader.readVarint64(), value);
        EXPECT_EQ(reader.readVarint64(), 5u);
    }
    // Eleven bytes with the continuation bit are malformed, with or without room behind.
    const QByteArray tooLong = QByteArray(10, '\x80') + QByteArray(1, '\x01');
    for (const QByteArray& input : {tooLong, tooLong + QByteArray(10, 0)}) {
        PbReader reader(input);
        EXPECT_THROW(reader.readVarint64(), PbFormatError);
    }
}

// ---- texts --------------------------------------------------------------------------------

TEST(PbFastPaths, TextsReadAsTheDecoderReadsThem) {
    Random random(12);
    for (int i = 0; i < 800; ++i) {
        const QByteArray bytes = randomUtf8(random, false);
        const QString expected = referenceText(bytes);
        EXPECT_EQ(pbDecodeUtf8(bytes), expected) << bytes.toHex().toStdString();
        // Read twice (a short text the second time comes from the reader's table of recent texts).
        EXPECT_EQ(pbDecodeUtf8(bytes), expected) << bytes.toHex().toStdString();
    }
}

TEST(PbFastPaths, RepeatedShortTextsAreIndependentValues) {
    QString first = pbDecodeUtf8("buy");
    const QString second = pbDecodeUtf8("buy");
    first[0] = u'g';
    EXPECT_EQ(first, QStringLiteral("guy"));
    EXPECT_EQ(second, QStringLiteral("buy"));
    EXPECT_EQ(pbDecodeUtf8("buy"), QStringLiteral("buy"));
    // Texts that fall into one slot of the table replace each other and stay right.
    for (int i = 0; i < 5000; ++i) {
        const QByteArray symbol = "S" + QByteArray::number(i);
        ASSERT_EQ(pbDecodeUtf8(symbol), QString::fromLatin1(symbol));
    }
    EXPECT_EQ(pbDecodeUtf8(QByteArrayView()), QString());
}

TEST(PbFastPaths, PooledTextsOfEveryLengthStayRightAsThePoolGrows) {
    // Lengths around every load width and past the pooled limit, texts that differ only in
    // their middle, and a few non-ASCII ones; kept texts are checked again once the pool's
    // index has grown many times over.
    Random random(15);
    std::vector<std::pair<QByteArray, QString>> kept;
    const QByteArray base(40, 'k');
    for (int i = 0; i < 20000; ++i) {
        const auto n = static_cast<qsizetype>(1 + random() % 40);
        QByteArray bytes = base.left(n);
        bytes[static_cast<qsizetype>(random() % static_cast<std::uint64_t>(n))] =
            static_cast<char>(0x21 + random() % 94);
        if (random() % 10 == 0) {
            bytes.append("\xC3\xA9");
        }
        const QString text = pbDecodeUtf8(bytes);
        ASSERT_EQ(text, referenceText(bytes)) << bytes.toStdString();
        if (i % 7 == 0) {
            kept.emplace_back(bytes, text);
        }
    }
    for (const auto& [bytes, text] : kept) {
        ASSERT_EQ(text, referenceText(bytes)) << bytes.toStdString();
    }
}

TEST(PbFastPaths, PooledTextsOutliveTheThreadThatReadThem) {
    QString fromThread;
    std::thread reader([&] { fromThread = pbDecodeUtf8("SYM-ON-A-THREAD"); });
    reader.join();
    EXPECT_EQ(fromThread, QStringLiteral("SYM-ON-A-THREAD"));
    EXPECT_EQ(pbDecodeUtf8("SYM-ON-A-THREAD"), fromThread);
}

// ---- records ------------------------------------------------------------------------------

wire_test::Inner randomInner(Random& random) {
    return {.name = random() % 3 ? randomText(random) : QString(), .price = randomDouble(random)};
}

wire_test::Sample randomSample(Random& random) {
    using namespace wire_test;
    Sample s;
    s.count = randomInt(random);
    s.ratio = randomDouble(random);
    s.flag = random() % 2 == 0;
    s.text = randomText(random);
    s.data = randomUtf8(random, false);
    s.color = static_cast<Color>(random() % 3);
    s.inner = randomInner(random);
    s.id = random() % 2 ? QUuid::createUuid() : QUuid();
    if (random() % 2) {
        s.at = pbDateTime(randomInt(random) % 4'000'000'000'000);
    }
    for (int i = 0, n = static_cast<int>(random() % 6); i < n; ++i) {
        s.numbers.push_back(randomInt(random));
        s.names.push_back(randomText(random));
        s.items.push_back(randomInner(random));
    }
    if (random() % 2) {
        s.maybeRatio = randomDouble(random);
    }
    if (random() % 2) {
        s.maybeItems = std::vector<Inner>(random() % 4, randomInner(random));
    }
    // Maps read back in key order, so they are built in that order to compare equal.
    std::vector<QString> keys;
    for (int i = 0, n = static_cast<int>(random() % 4); i < n; ++i) {
        keys.push_back(randomText(random));
        s.tags.push_back(QStringLiteral("t%1").arg(i));
    }
    for (const QString& key : pbSortedKeys(keys)) {
        s.scores.insertOrAssign(key, randomDouble(random));
        s.curves.insertOrAssign(key, std::vector<double>(random() % 4, randomDouble(random)));
    }
    s.secretToken = randomText(random);
    s.reason = random() % 2 ? Reason::evicted : Reason::unspecified;
    if (random() % 2) {
        s.maybeColor = Color::green;
    }
    if (random() % 2) {
        s.long_ = random() % 2 == 0;
    }
    if (random() % 2) {
        s.maybeInner = randomInner(random);
    }
    return s;
}

TEST(PbFastPaths, RandomRecordsOfEveryFieldKindMatchTheSizedWriterAndReadBack) {
    Random random(13);
    for (int i = 0; i < 300; ++i) {
        const wire_test::Sample sample = randomSample(random);
        const QByteArray bytes = sample.writeToBuffer();
        ASSERT_EQ(bytes, sizedBytes(sample)) << i;
        PbSizer sizer;
        EXPECT_EQ(sample.byteSize(sizer), bytes.size());
        EXPECT_EQ(wire_test::Sample::fromBuffer(bytes), sample) << i;
    }
}

PbServerFrame randomSymbolFrame(Random& random) {
    PbSymbolSnapshot s{
        .last = randomInt(random), .bid = randomInt(random), .ask = randomInt(random)};
    for (int i = 0, n = static_cast<int>(random() % 40); i < n; ++i) {
        s.bars.push_back({.timeMs = randomInt(random),
                          .open = randomInt(random),
                          .high = randomInt(random),
                          .low = randomInt(random),
                          .close = randomInt(random),
                          .volume = randomInt(random)});
        s.prints.push_back({.timeMs = randomInt(random),
                            .price = randomInt(random),
                            .qty = randomInt(random),
                            .buy = random() % 2 == 0});
        s.bids.push_back({.price = randomInt(random), .size = randomInt(random)});
    }
    if (random() % 2) {
        s.bar = PbBar{.timeMs = randomInt(random), .close = randomInt(random)};
    }
    if (random() % 2) {
        s.stats = PbDayStats{.high = randomInt(random), .volume = randomInt(random)};
    }
    return {.channel = randomText(random), .seq = randomInt(random), .symbolSnapshot = s};
}

PbServerFrame randomAccountFrame(Random& random) {
    AccountStateWire a{.cash = randomDouble(random), .tradesVersion = randomInt(random)};
    for (int i = 0, n = static_cast<int>(random() % 12); i < n; ++i) {
        PositionWire p{.symbol = randomText(random), .netQty = randomDouble(random)};
        if (random() % 2) {
            // Long plans put the trail record past 127 bytes.
            p.trail = TrailStatusWire{.plan = QString(static_cast<int>(random() % 300), u'x'),
                                      .phase = randomText(random),
                                      .stop = randomDouble(random)};
            p.legs = std::vector<BracketLegWire>{{.orderId = randomText(random), .qty = 2}};
        }
        if (random() % 3 == 0) {
            p.tag = randomText(random);
        }
        a.positions.push_back(std::move(p));
        a.orders.push_back(
            {.id = randomText(random),
             .symbol = randomText(random),
             .side = random() % 2 ? QStringLiteral("buy") : QStringLiteral("sell"),
             .qty = randomDouble(random),
             .price = random() % 2 ? std::optional<double>(randomDouble(random)) : std::nullopt});
    }
    if (random() % 2) {
        a.liquidation = LiquidationWire{.atMs = randomInt(random), .symbols = {randomText(random)}};
    }
    return {.channel = QStringLiteral("account"),
            .accountSnapshot = PbAccountSnapshot{.account = a}};
}

// Quotes: a text, then a run of scalars the writer puts in one stretch (zeros left out).
PbServerFrame randomMarketFrame(Random& random) {
    PbMarketSnapshot s{.epoch = randomInt(random)};
    for (int i = 0, n = static_cast<int>(random() % 40); i < n; ++i) {
        s.quotes.push_back({.symbol = randomText(random),
                            .last = random() % 4 ? randomInt(random) : 0,
                            .bid = randomInt(random),
                            .ask = random() % 4 ? randomInt(random) : 0,
                            .dayOpen = randomInt(random)});
    }
    return {.channel = QStringLiteral("market"), .marketSnapshot = s};
}

TEST(PbFastPaths, RandomFramesMatchTheSizedWriterAndReadBack) {
    Random random(14);
    for (int i = 0; i < 450; ++i) {
        const PbServerFrame frame = i % 3 == 0   ? randomSymbolFrame(random)
                                    : i % 3 == 1 ? randomAccountFrame(random)
                                                 : randomMarketFrame(random);
        const QByteArray bytes = frame.writeToBuffer();
        ASSERT_EQ(bytes, sizedBytes(frame)) << i;
        EXPECT_EQ(PbServerFrame::fromBuffer(bytes), frame) << i;
    }
}

}  // namespace
}  // namespace pm::api
