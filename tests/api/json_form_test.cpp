// JSON and text forms of generated records, and the lenient JSON readers.
#include <gtest/gtest.h>
#include <limits>

#include "api/runtime/pb_values.h"
#include "api_test_generated/records.h"
#include "core/json.h"

namespace pm::api::wire_test {
namespace {

// Runs the read and returns the message of a JsonFormatError, or "no error" when nothing is
// thrown. Other exception types pass through and fail the test. Comparing with "no error" checks
// just that the input is refused, while comparing with a message fixes its wording too.
std::string formatError(const std::function<void()>& read) {
    try {
        read();
    } catch (const core::JsonFormatError& error) {
        return error.what();
    }
    return "no error";
}

TEST(JsonForm, FieldsInNumberOrderOptionalOnlyWhenPresent) {
    Sample sample;
    sample.count = 5;
    sample.ratio = 2.0;
    sample.color = Color::green;
    sample.id = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    sample.at = pbDateTime(1735787045000);
    sample.tags = {QStringLiteral("a")};
    // z goes in before a, and the expected text keeps that order, so scores must not be sorted
    // when written.
    sample.scores.insertOrAssign(QStringLiteral("z"), 1.5);
    sample.scores.insertOrAssign(QStringLiteral("a"), 0.5);
    // toJson carries the secret in full, since the record has to be read back from it, while
    // toString keeps the key and replaces the value.
    sample.secretToken = QStringLiteral("hunter2");
    const std::string json = core::writeJson(sample.toJson());
    EXPECT_EQ(
        json,
        R"({"__className__":"wire_test.Sample","count":5,"ratio":2.0,"flag":false,"text":"",)"
        R"("data":[],"color":"green","inner":{"__className__":"Inner","name":"","price":0.0},)"
        R"("id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","at":"2025-01-02T03:04:05.000Z",)"
        R"("numbers":[],"names":[],"items":[],"scores":{"z":1.5,"a":0.5},"curves":{},)"
        R"("tags":["a"],"secretToken":"hunter2","reason":"unspecified"})");
    // The text form never shows a secret.
    EXPECT_EQ(sample.toString().indexOf(QStringLiteral("hunter2")), -1);
    EXPECT_NE(sample.toString().indexOf(QStringLiteral("\"secretToken\":\"<redacted>\"")), -1);

    // Optional fields left out of the JSON come back unset, which is what makes the two records
    // equal.
    const Sample back = Sample::fromJson(sample.toJson());
    EXPECT_EQ(back, sample);
}

TEST(JsonForm, TextFormNeverFailsOnNonFiniteNumbers) {
    Plain plain;
    // JSON has no number for infinity, so the text form writes it as a quoted word instead of
    // failing.
    EXPECT_EQ(Inner{.price = std::numeric_limits<double>::infinity()}.toString(),
              QStringLiteral(R"({"__className__":"Inner","name":"","price":"Infinity"})"));
    EXPECT_EQ(plain.toString(),
              QStringLiteral(R"({"count":0,"ratio":0.0,"flag":false,"text":"","data":[],)"
                             R"("numbers":[],"prices":[],"names":[]})"));
}

TEST(JsonForm, StrictReading) {
    // Returns a closure so that parsing and reading both run inside formatError, where a throw is
    // caught. It keeps just the pointer, which is fine for string literals.
    const auto read = [](const char* text) {
        return [text] { Sample::fromJson(core::parseJson(std::string_view(text))); };
    };
    EXPECT_EQ(formatError(read(R"({"count":5.0})")).find("count") != std::string::npos, true)
        << "5.0 is not an int";
    EXPECT_NE(formatError(read("[]")), "no error");
    // A complete, valid form. Each case below copies it and changes its own keys, so the result
    // can be traced to that change.
    const core::Json minimal = Sample{}.toJson();
    core::Json withNull = minimal;
    withNull["at"] = nullptr;
    withNull["maybeRatio"] = nullptr;
    EXPECT_FALSE(Sample::fromJson(withNull).at.has_value()) << "null reads as absent";
    core::Json missing = minimal;
    missing.erase("count");
    EXPECT_EQ(formatError([&] { Sample::fromJson(missing); }), "Missing key \"count\"");
    core::Json unknownEnum = minimal;
    // An unknown enum name is not an error: it reads as the unknown value, unlike a missing key,
    // which throws.
    unknownEnum["color"] = "purple";
    EXPECT_EQ(Sample::fromJson(unknownEnum).color, Color::unknown);
    core::Json intBool = minimal;
    intBool["flag"] = 1;
    EXPECT_TRUE(Sample::fromJson(intBool).flag);
}

TEST(JsonReaders, BoolUuidAndTime) {
    EXPECT_TRUE(jsonBool(core::Json(1)));
    EXPECT_FALSE(jsonBool(core::Json(0)));
    EXPECT_TRUE(jsonBool(core::Json(true)));
    // The two messages tell a number out of range from a value of the wrong type; the text "true"
    // is not converted.
    EXPECT_EQ(formatError([] { jsonBool(core::Json(2)); }), "Expected int to be 0 or 1, but got 2");
    EXPECT_EQ(formatError([] { jsonBool(core::Json("true")); }), "Expected a bool, got String");

    EXPECT_EQ(jsonDateTime(core::Json(0)), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    // Checked separately because QDateTime equality compares the moment, not the time zone it is
    // expressed in.
    EXPECT_EQ(jsonDateTime(core::Json(0)).timeSpec(), Qt::UTC);
    EXPECT_EQ(pbMillis(jsonDateTime(core::Json("2025-01-02T03:04:05.000Z"))), 1735787045000);
    EXPECT_NE(formatError([] { jsonDateTime(core::Json("yesterday")); }), "no error");
    // An unsigned number past the signed 64-bit range is refused, never wrapped to a negative time.
    EXPECT_EQ(pbMillis(jsonDateTime(core::parseJson("9223372036854775807"))),
              std::numeric_limits<int64_t>::max());
    // The first is one past the largest signed value and would wrap to the smallest one; the
    // second would wrap to -1.
    for (const char* text : {"9223372036854775808", "18446744073709551615"}) {
        EXPECT_NE(formatError([&] { jsonDateTime(core::parseJson(text)); }), "no error") << text;
    }

    const QUuid uuid = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    // Upper case hex digits are accepted and give the same value.
    EXPECT_EQ(jsonUuid(core::Json("6F9619FF-8B86-D011-B42D-00C04FC964FF")), uuid);
    core::Json bytes = core::Json::array();
    for (const char byte : uuid.toRfc4122()) {
        // Without the cast, a byte such as 0x8b would go in as -117 where char is signed, and not
        // as 139.
        bytes.push_back(static_cast<uint8_t>(byte));
    }
    EXPECT_EQ(jsonUuid(bytes), uuid);
    EXPECT_NE(formatError([] { jsonUuid(core::Json("not-a-uuid")); }), "no error");
    // The braced form is refused here, although QUuid's own parser takes it.
    EXPECT_NE(formatError([] { jsonUuid(core::Json("{6f9619ff-8b86-d011-b42d-00c04fc964ff}")); }),
              "no error");
}

}  // namespace
}  // namespace pm::api::wire_test
