// The coded-stream reader and writer and the field rules, against bytes worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "api/runtime/pb_reader.h"
#include "api/runtime/pb_values.h"
#include "api/runtime/pb_writer.h"
#include "api_test_generated/records.h"
#include "wire_test_support.h"

namespace pm::api::wire_test {
namespace {

using pm::api::test::hex;
using pm::api::test::hexOf;

// Compared in full with what() of the error, so the line breaks and the closing newline count. The
// reader gives this text when a length or a fixed-width value reaches past the input; a varint cut
// short has its own text.
const char* const kTruncated =
    "While parsing a protocol message, the input ended unexpectedly\n"
    "in the middle of a field. This could either mean that the input\n"
    "has been truncated or that an embedded message misreported its\n"
    "own length.\n";

// Turns the outcome of a read into text, so that a table of cases can compare it. An input that
// reads without an error gives "no error", which equals none of the expected texts. Only
// PbFormatError is caught: another exception type leaves the function and fails the test.
std::string readError(const QByteArray& bytes) {
    try {
        Plain::fromBuffer(bytes);
    } catch (const PbFormatError& error) {
        return error.what();
    }
    return "no error";
}

// A tag is a varint of field number * 8 + wire type: 22 is field 4, length-delimited, and 0b opens
// group 1. The texts also pin the order of the checks: 07 has field number 0 and wire type 7, and
// the zero field is what gets reported.
TEST(PbWire, MalformedInputsFailWithTheirTexts) {
    struct Case {
        const char* name;
        const char* bytes;
        std::string error;
    };
    // Lengths above 2^32 - 1 guard against cutting a length to 32 bits. In 22 81 80 80 80 10 61
    // the low bits are 1 and one byte follows, so a cut length would fit and the field would read
    // as "a". A group still open when the input ends is reported as a missing end tag, not as
    // truncation. Ten varint bytes carry 70 bits, enough for 64, so an eleventh is malformed.
    const Case cases[] = {
        {"string runs past the end", "22 05 61", kTruncated},
        {"record runs past the end", "0a 0a 08 01", kTruncated},
        {"double cut short", "11 00 00 00", kTruncated},
        {"unknown fixed32 cut short", "fd 01 00 00", kTruncated},
        {"tag zero", "00", "Protocol message contained an invalid tag (zero)."},
        {"field zero wire type 7", "07", "Protocol message contained an invalid tag (zero)."},
        {"wire type 6", "0e 00", "Protocol message tag had invalid wire type."},
        {"wire type 7", "0f 00", "Protocol message tag had invalid wire type."},
        {"eleven-byte varint", "08 ff ff ff ff ff ff ff ff ff ff 01",
         "CodedBufferReader encountered a malformed varint."},
        {"varint cut off", "08 80", "CodedBufferReader encountered a malformed varint."},
        {"tag cut off", "80", "CodedBufferReader encountered a malformed varint."},
        {"length 2^32 - 1", "22 ff ff ff ff 0f", kTruncated},
        {"length 2^31", "22 80 80 80 80 08 61", kTruncated},
        {"length 2^32 + 1 whose low bits fit", "22 81 80 80 80 10 61", kTruncated},
        {"length 2^63", "22 80 80 80 80 80 80 80 80 01 18 01", kTruncated},
        {"skipped field of length 2^32 + 1", "fa 01 81 80 80 80 10 61", kTruncated},
        {"packed run of length 2^32 + 8", "32 88 80 80 80 10 01", kTruncated},
        {"group without its end", "0b 08 01",
         "Protocol message end-group tag did not match expected tag."},
        {"group closed by another field", "0b 08 01 14",
         "Protocol message end-group tag did not match expected tag."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readError(hex(c.bytes)), c.error) << c.name;
    }
}

// The tags of field 31 take two bytes: 31 * 8 + 0 = 248, as a varint f8 01. A group is skipped by
// reading its content up to the matching end tag, fc 01 here; the inner 0c closes only the nested
// group 1. By contrast, an end tag of the wrong number inside an open group is an error.
TEST(PbWire, SkipsUnknownFieldsGroupsAndWrongWireTypes) {
    // Unknown fields of every wire type, a group with nested content, a lone end-group, and
    // the known string field 4 sent as a varint: all skipped, the rest read.
    const QByteArray bytes =
        hex("f8 01 05"                       // field 31 varint
            "f9 01 00 00 00 00 00 00 00 00"  // field 31 fixed64
            "fa 01 02 aa bb"                 // field 31 length-delimited
            "fd 01 01 02 03 04"              // field 31 fixed32
            "fb 01 08 01 0b 10 02 0c fc 01"  // group 31 holding a varint and a nested group 1
            "0c"                             // a lone end-group
            "20 07"                          // field 4 (string) as a varint
            "08 2a");                        // count = 42
    // Field 1 comes last in the input: its tag 08 is found only if each skip before it consumed
    // exactly its own bytes.
    const Plain plain = Plain::fromBuffer(bytes);
    EXPECT_EQ(plain.count, 42);
    // The varint sent under field 4 is dropped because of its wire type, not converted to text.
    EXPECT_TRUE(plain.text.isEmpty());
}

TEST(PbWire, DefaultsEncodeToNothingAndReadBackFromNothing) {
    EXPECT_TRUE(Plain{}.writeToBuffer().isEmpty());
    EXPECT_EQ(Plain::fromBuffer(QByteArray()), Plain{});
    // Enums and non-optional records are always written: color = unknown (3), inner as an
    // empty record, reason = unspecified (its own number 0).
    EXPECT_EQ(hexOf(Sample{}.writeToBuffer()), "30 03 3a 00 98 01 00");
    // The bytes written for a default Sample are 30 03 (field 6 = 3), 3a 00 (field 7, length 0)
    // and 98 01 00 (field 19 = 0). The reader needs none of them: absent fields take the same
    // values, so empty input gives an equal record.
    EXPECT_EQ(Sample::fromBuffer(QByteArray()), Sample{});
}

// The record is reset between steps, as a field left over from the step before would change the
// bytes. The last input, 18 80 01, is the number 128: its low seven bits are zero, so a reader
// that looked only at the first byte's payload would read false.
TEST(PbWire, ScalarEncodings) {
    Plain plain;
    plain.count = -1;  // two's complement: ten bytes
    // Tag 08, then 64 bits in groups of seven: nine ff bytes carry 63 bits and the final 01
    // carries the sign bit.
    EXPECT_EQ(hexOf(plain.writeToBuffer()), "08 ff ff ff ff ff ff ff ff ff 01");
    EXPECT_EQ(Plain::fromBuffer(plain.writeToBuffer()).count, -1);

    plain = Plain{};
    plain.ratio = -0.0;
    EXPECT_TRUE(plain.writeToBuffer().isEmpty()) << "negative zero is a default";
    plain.ratio = std::numeric_limits<double>::quiet_NaN();
    // One tag byte and the eight bytes of the double.
    EXPECT_EQ(plain.writeToBuffer().size(), 9) << "NaN is written";
    // NaN compares unequal to itself, so an equality check could not prove the round trip.
    EXPECT_TRUE(std::isnan(Plain::fromBuffer(plain.writeToBuffer()).ratio));

    plain = Plain{};
    plain.ratio = 1.5;
    plain.flag = true;
    plain.text = QStringLiteral("a");
    // A double is sent little-endian: 1.5 is 3ff8000000000000 in hex and ends in f8 3f on the
    // wire. Then come field 3 = 1 and field 4 with length 1 and the byte 61.
    EXPECT_EQ(hexOf(plain.writeToBuffer()), "11 00 00 00 00 00 00 f8 3f 18 01 22 01 61");

    // Any non-zero varint reads as true.
    EXPECT_TRUE(Plain::fromBuffer(hex("18 80 01")).flag);
}

// For an optional field presence decides whether it is written, and the value plays no part. Here
// 69 is field 13 with eight zero bytes and a8 01 00 is field 21 = 0, while the optionals checked
// as absent below leave no bytes.
TEST(PbWire, OptionalFieldsAreWrittenWhenPresentEvenIfZero) {
    Sample sample;
    sample.maybeRatio = 0.0;
    sample.long_ = false;
    const QByteArray bytes = sample.writeToBuffer();
    EXPECT_EQ(hexOf(bytes), "30 03 3a 00 69 00 00 00 00 00 00 00 00 98 01 00 a8 01 00");
    const Sample back = Sample::fromBuffer(bytes);
    // Stops the test before an empty optional could be dereferenced.
    ASSERT_TRUE(back.maybeRatio.has_value());
    EXPECT_EQ(*back.maybeRatio, 0.0);
    // Compared as an optional, so that an absent value cannot pass for a present false.
    EXPECT_EQ(back.long_, std::optional<bool>(false));
    EXPECT_FALSE(back.at.has_value());
    EXPECT_FALSE(back.maybeColor.has_value());
}

TEST(PbWire, EnumsReadUnknownNumbersAsTheFallback) {
    struct Case {
        const char* bytes;
        Color color;
    };
    // Field 6 is the color. Numbers without a color of their own, here 0, 4 and -1, read as
    // unknown, whose real number is 3. The number is cut to 32 bits first, so 2^32 + 1 becomes 1
    // and reads as red; lengths, by contrast, are not cut.
    const Case cases[] = {
        {"30 01", Color::red},
        {"30 02", Color::green},
        {"30 03", Color::unknown},
        {"30 00", Color::unknown},
        {"30 04", Color::unknown},
        {"30 ff ff ff ff ff ff ff ff ff 01", Color::unknown},
        {"30 81 80 80 80 10", Color::red},  // 2^32 + 1: read as a 32-bit value
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sample::fromBuffer(hex(c.bytes)).color, c.color) << c.bytes;
    }
    // Five characters are the first two bytes; the always-written inner and reason follow them.
    EXPECT_EQ(hexOf(Sample{.color = Color::red}.writeToBuffer()).substr(0, 5), "30 01");
    // Own wire numbers: the first value with the number wins; others read as the fallback.
    EXPECT_EQ(Sample::fromBuffer(hex("98 01 04")).reason, Reason::evicted);
    // Two values share the number 1: it reads as shutdown, yet moved is written as 1 too. A record
    // sent with moved therefore comes back with shutdown.
    EXPECT_EQ(Sample::fromBuffer(hex("98 01 01")).reason, Reason::shutdown);
    EXPECT_EQ(Sample::fromBuffer(hex("98 01 02")).reason, Reason::unspecified);
    EXPECT_EQ(enumToWire(Reason::moved), 1);
    EXPECT_EQ(enumText(Color::green), QStringLiteral("Color.green"));
}

// The wire type chooses the form of each occurrence: 30 is field 6 as one varint, 32 is field 6 as
// a length and a run of varints. Both append to the same list in input order, so 30 01 32 02 02 03
// gives 1, 2, 3.
TEST(PbWire, RepeatedNumbersReadSeparateAndPacked) {
    const std::vector<int64_t> expected{1, 2, 3};
    EXPECT_EQ(Plain::fromBuffer(hex("30 01 30 02 30 03")).numbers, expected);
    EXPECT_EQ(Plain::fromBuffer(hex("32 03 01 02 03")).numbers, expected);
    EXPECT_EQ(Plain::fromBuffer(hex("30 01 32 02 02 03")).numbers, expected);
    EXPECT_EQ(Plain::fromBuffer(hex("32 01 01 30 02 32 01 03")).numbers, expected);
    Plain plain;
    plain.numbers = expected;
    // The writer uses one form only, a tag for each element, whichever form was read.
    EXPECT_EQ(hexOf(plain.writeToBuffer()), "30 01 30 02 30 03");
    // A packed run of doubles has no separators: 16 bytes (10 in hex) are two values of eight.
    EXPECT_EQ(
        Plain::fromBuffer(hex("3a 10 00 00 00 00 00 00 f0 3f 00 00 00 00 00 00 00 40")).prices,
        (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(readError(hex("32 02 01")), kTruncated) << "packed run longer than the input";
    // The byte 81 has its continuation bit set, but the run of length 1 ends there. A varint has
    // to end inside its run.
    EXPECT_EQ(readError(hex("32 01 81")), "CodedBufferReader encountered a malformed varint.")
        << "varint cut off by the end of its packed run";
}

TEST(PbWire, StringsAreUtf8WithMalformedBytesReplaced) {
    // ff occurs in no UTF-8 sequence. It becomes one U+FFFD, and the read goes on without an
    // error.
    EXPECT_EQ(Plain::fromBuffer(hex("22 01 ff")).text, QString(QChar(0xFFFD)));
    // e2 82 are the first two bytes of a three-byte character. The replacement counts bytes, two
    // characters here, not one for the whole broken sequence.
    EXPECT_EQ(Plain::fromBuffer(hex("22 02 e2 82")).text, QString(2, QChar(0xFFFD)))
        << "a sequence cut short by the end of the field";
    // A byte-order mark is a character like any other, first or not.
    EXPECT_EQ(Plain::fromBuffer(hex("22 06 ef bb bf 61 62 63")).text,
              QChar(0xFEFF) + QStringLiteral("abc"));
    EXPECT_EQ(Plain::fromBuffer(hex("22 06 ef bb bf ef bb bf")).text, QString(2, QChar(0xFEFF)));
    // Field 8 is a list of strings, and its elements follow the same rule.
    EXPECT_EQ(Plain::fromBuffer(hex("42 03 ef bb bf")).names,
              std::vector<QString>{QString(QChar(0xFEFF))});
    Plain plain;
    plain.text = QString::fromUtf16(u"\u00e9\u20ac\U0001F600");
    // The three characters take 2 + 3 + 4 = 9 bytes. The last one is a surrogate pair in the
    // QString and has to be joined to one code point first; encoding the halves on their own would
    // give other bytes.
    EXPECT_EQ(hexOf(plain.writeToBuffer()), "22 09 c3 a9 e2 82 ac f0 9f 98 80");
    EXPECT_EQ(Plain::fromBuffer(plain.writeToBuffer()).text, plain.text);
    // A lone surrogate cannot be UTF-8: it travels as U+FFFD.
    plain.text = QString(QChar(0xD800));
    EXPECT_EQ(hexOf(plain.writeToBuffer()), "22 03 ef bf bd");
    // Long texts and records take a multi-byte length.
    plain.text = QString(200, u'x');
    // 200 is c8 01 as a varint (72 + 1 * 128), so the whole takes 1 tag byte, 2 length bytes and
    // 200 bytes of text: 203.
    const QByteArray bytes = plain.writeToBuffer();
    EXPECT_EQ(hexOf(bytes.left(3)), "22 c8 01");
    EXPECT_EQ(bytes.size(), 203);
    EXPECT_EQ(Plain::fromBuffer(bytes).text, plain.text);
}

TEST(PbWire, NestedRecordsReplaceNeverMerge) {
    Sample sample;
    // The length of the record needs two bytes as well: 303 bytes for the name and 9 for the price
    // make 312, or b8 02.
    sample.inner = Inner{.name = QString(300, u'n'), .price = 2.5};
    // The element equal to the default still has to be sent, as a record of length 0, or the list
    // would come back shorter.
    sample.items = {Inner{.name = QStringLiteral("a")}, Inner{.price = 1.0}, Inner{}};
    const Sample back = Sample::fromBuffer(sample.writeToBuffer());
    EXPECT_EQ(back.inner, sample.inner);
    EXPECT_EQ(back.items, sample.items);
    // Inner {name "a"} then Inner {price 2.0}: only the second is kept.
    const Sample replaced =
        Sample::fromBuffer(hex("3a 03 0a 01 61 3a 09 11 00 00 00 00 00 00 00 40"));
    // A merging reader would have kept the name "a" of the first occurrence next to the price of
    // the second.
    EXPECT_EQ(replaced.inner, (Inner{.name = QString(), .price = 2.0}));
}

// A repeated field cannot tell an empty list from an absent one, so the list sits in a record of
// its own under field 14 (72). Present and empty is 72 00; absent is no bytes at all. In 72 05 0a
// 03 0a 01 61 the wrapper of 5 bytes holds one Inner of 3 bytes, named "a".
TEST(PbWire, OptionalListWrapper) {
    Sample sample;
    sample.maybeItems = std::vector<Inner>{};
    EXPECT_EQ(hexOf(sample.writeToBuffer()), "30 03 3a 00 72 00 98 01 00");
    EXPECT_EQ(Sample::fromBuffer(hex("72 00")).maybeItems, std::vector<Inner>{});
    EXPECT_FALSE(Sample::fromBuffer(QByteArray()).maybeItems.has_value());
    // A second wrapper replaces the list of the first.
    const Sample twice = Sample::fromBuffer(hex("72 05 0a 03 0a 01 61 72 05 0a 03 0a 01 62"));
    ASSERT_TRUE(twice.maybeItems.has_value());
    EXPECT_EQ(*twice.maybeItems, (std::vector<Inner>{Inner{.name = QStringLiteral("b")}}));
}

// UTF-16 stores U+10000 as d800 dc00, which sorts below ffff unit by unit. The writer goes by code
// point, so U+FFFF comes first; the order of insertion plays no part.
TEST(PbWire, MapsInCodePointOrder) {
    Counts counts;
    counts.byKey.insertOrAssign(QStringLiteral("b"), 1);
    counts.byKey.insertOrAssign(QStringLiteral("a"), 1);
    counts.byKey.insertOrAssign(QString::fromUtf16(u"\U00010000"), 1);
    counts.byKey.insertOrAssign(QString::fromUtf16(u"\uffff"), 1);
    // Each entry is a record of key (field 1) and value (field 2): 0a 05 opens 5 bytes, 0a 01 61
    // is "a" and 10 01 is 1.
    EXPECT_EQ(hexOf(counts.writeToBuffer()),
              "0a 05 0a 01 61 10 01 "
              "0a 05 0a 01 62 10 01 "
              "0a 07 0a 03 ef bf bf 10 01 "
              "0a 08 0a 04 f0 90 80 80 10 01");
    // Reading keeps the order of the input; a later entry replaces an earlier value in place.
    const Counts back =
        Counts::fromBuffer(hex("0a 05 0a 01 62 10 01 0a 03 0a 01 61 0a 05 0a 01 62 10 07"));
    EXPECT_EQ(back.byKey.keys(), (std::vector<QString>{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(back.byKey.at(QStringLiteral("b")), 7);
    // The entry of "a" was sent without a value, which reads as 0.
    EXPECT_EQ(back.byKey.at(QStringLiteral("a")), 0);
}

TEST(PbWire, MapOfListsWrapsAndPacksDoubles) {
    Sample sample;
    sample.curves.insertOrAssign(QString(), {});
    // This entry takes 15 bytes (0f): 3 for the key, 2 for the tag and length of the wrapper, 2
    // for those of the packed run and 8 for the double.
    sample.curves.insertOrAssign(QStringLiteral("k"), {1.5});
    const QByteArray bytes = sample.writeToBuffer();
    // Field 16: an empty entry, then key "k" with a wrapper holding one packed run.
    EXPECT_EQ(
        hexOf(bytes),
        "30 03 3a 00 82 01 00 82 01 0f 0a 01 6b 12 0a 0a 08 00 00 00 00 00 00 f8 3f 98 01 00");
    const Sample back = Sample::fromBuffer(bytes);
    EXPECT_EQ(back.curves, sample.curves);
}

TEST(PbWire, NegativeZeroIsReadWithItsSignAndWrittenWhereAValueIsWrittenAnyway) {
    // A -0.0 reads back as -0.0 everywhere. A plain double or map value of either sign of 0 is a
    // default and is not written; an optional double, and every element of a list (one field
    // per element, or packed in a map's list), is written as it is, its sign bit with it.
    struct Case {
        const char* what;
        const char* in;
        // Null where the input is expected back byte for byte.
        const char* out;
        double (*read)(const Sample&);
    };
    // A missing optional cannot pass for a zero here, as value_or(1) would give 1. In the map case
    // the entry shrinks from 12 bytes (0c) to the 3 of its key, because the value is dropped on
    // writing.
    const Case cases[] = {
        {"double", "11 00 00 00 00 00 00 00 80 30 03 3a 00 98 01 00", "30 03 3a 00 98 01 00",
         [](const Sample& s) { return s.ratio; }},
        {"optional double", "30 03 3a 00 69 00 00 00 00 00 00 00 80 98 01 00", nullptr,
         [](const Sample& s) { return s.maybeRatio.value_or(1); }},
        {"map value", "30 03 3a 00 7a 0c 0a 01 73 11 00 00 00 00 00 00 00 80 98 01 00",
         "30 03 3a 00 7a 03 0a 01 73 98 01 00",
         [](const Sample& s) { return s.scores.at(QStringLiteral("s")); }},
        {"packed list in a map",
         "30 03 3a 00 82 01 0f 0a 01 63 12 0a 0a 08 00 00 00 00 00 00 00 80 98 01 00", nullptr,
         [](const Sample& s) { return s.curves.at(QStringLiteral("c")).at(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Sample sample = Sample::fromBuffer(hex(c.in));
        const double zero = c.read(sample);
        EXPECT_EQ(zero, 0);
        // -0.0 == 0 holds, so the comparison with 0 cannot see the sign; the sign bit has to be
        // checked by itself.
        EXPECT_TRUE(std::signbit(zero));
        EXPECT_EQ(hexOf(sample.writeToBuffer()), c.out ? c.out : c.in);
    }
    // A list of doubles, read one per field or packed, is written one per field.
    for (const char* in : {"39 00 00 00 00 00 00 00 80 39 00 00 00 00 00 00 f0 3f",
                           "3a 10 00 00 00 00 00 00 00 80 00 00 00 00 00 00 f0 3f"}) {
        const Plain plain = Plain::fromBuffer(hex(in));
        ASSERT_EQ(plain.prices.size(), 2u);
        EXPECT_TRUE(std::signbit(plain.prices[0]));
        EXPECT_EQ(hexOf(plain.writeToBuffer()),
                  "39 00 00 00 00 00 00 00 80 39 00 00 00 00 00 00 f0 3f");
    }
}

// 8a 01 is the tag of field 17, a set kept as a list: "b", "a", "b" gives "b", "a". The order is
// that of first arrival, not a sorted one.
TEST(PbWire, SetsDropRepeatsKeepingTheFirst) {
    const Sample sample = Sample::fromBuffer(hex("8a 01 01 62 8a 01 01 61 8a 01 01 62"));
    EXPECT_EQ(sample.tags, (std::vector<QString>{QStringLiteral("b"), QStringLiteral("a")}));
}

TEST(PbWire, UuidAndTime) {
    Sample sample;
    // Given in upper case, while the bytes hold the 36 characters of the lower-case text form,
    // without braces.
    sample.id = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    // Milliseconds since 1970 in UTC; the ISO text below is the same instant.
    sample.at = pbDateTime(1735787045000);
    const QByteArray bytes = sample.writeToBuffer();
    EXPECT_NE(bytes.indexOf("6f9619ff-8b86-d011-b42d-00c04fc964ff"), -1);
    const Sample back = Sample::fromBuffer(bytes);
    EXPECT_EQ(back.id, sample.id);
    EXPECT_EQ(back.at, sample.at);
    EXPECT_EQ(isoTimeText(*back.at), QStringLiteral("2025-01-02T03:04:05.000Z"));
    EXPECT_TRUE(pbUuid(QString()).isNull());
    EXPECT_EQ(uuidText(pbUuid(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"))),
              QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
}

TEST(PbWire, FullRecordRoundTrips) {
    Sample sample;
    sample.count = 1234567890123;
    sample.ratio = -3.25;
    sample.flag = true;
    sample.text = QStringLiteral("text");
    // The explicit length keeps the zero byte from ending the literal. ff is not valid UTF-8, so
    // the field survives only if it is treated as raw bytes.
    sample.data = QByteArray("\x00\x01\xff", 3);
    sample.color = Color::green;
    sample.inner = Inner{.name = QStringLiteral("in"), .price = 0.5};
    sample.id = QUuid::createUuid();
    // Five milliseconds before 1970, so that a negative time is covered.
    sample.at = pbDateTime(-5);
    sample.numbers = {0, -7, 1LL << 40};
    // The empty elements in the lists and the present optionals at their defaults would be lost if
    // the rule for plain fields, which drops defaults, were applied to them.
    sample.names = {QString(), QStringLiteral("x")};
    sample.items = {Inner{}, Inner{.name = QStringLiteral("y")}};
    sample.maybeRatio = 0.0;
    sample.maybeItems = std::vector<Inner>{Inner{.price = 9.0}};
    sample.scores.insertOrAssign(QStringLiteral("s"), 2.0);
    sample.curves.insertOrAssign(QStringLiteral("c"), {1.0, 2.0, 3.0});
    sample.tags = {QStringLiteral("t1"), QStringLiteral("t2")};
    sample.secretToken = QStringLiteral("hunter2");
    sample.reason = Reason::evicted;
    sample.maybeColor = Color::red;
    sample.long_ = true;
    sample.maybeInner = Inner{};
    EXPECT_EQ(Sample::fromBuffer(sample.writeToBuffer()), sample);
}

// The sign of the result gives the order, and a text sorts before a longer one that begins with
// it. pbSortedKeys returns its keys in this order, which is also the order of map entries on the
// wire.
TEST(PbWire, CodePointOrder) {
    const QString bmpHigh = QString::fromUtf16(u"\uffff");
    const QString astral = QString::fromUtf16(u"\U00010000");
    EXPECT_LT(compareCodePoints(u"a", u"b"), 0);
    EXPECT_LT(compareCodePoints(u"a", u"ab"), 0);
    EXPECT_EQ(compareCodePoints(u"same", u"same"), 0);
    EXPECT_LT(compareCodePoints(bmpHigh, astral), 0) << "UTF-16 order would say the opposite";
    EXPECT_GT(compareCodePoints(QString(QChar(0xDC00)), bmpHigh), -0x10000);
    EXPECT_EQ(pbSortedKeys({QStringLiteral("b"), astral, bmpHigh, QStringLiteral("a")}),
              (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b"), bmpHigh, astral}));
}

}  // namespace
}  // namespace pm::api::wire_test
