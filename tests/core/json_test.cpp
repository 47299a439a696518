#include <gtest/gtest.h>

#include <limits>

#include "core/json.h"

using namespace pm::core;

TEST(Json, RoundTripKeepsKeyOrderAndNumberKinds) {
    const std::string text =
        R"({"zeta":1,"alpha":2.0,"mid":{"b":[1,2.5,"x"],"a":null},"t":true,"s":"é\n"})";
    const Json document = parseJson(text);
    EXPECT_EQ(writeJson(document), text);
    EXPECT_TRUE(document["zeta"].is_number_integer());
    EXPECT_TRUE(document["alpha"].is_number_float());
}

TEST(Json, WritesDoublesInTheirShortestForm) {
    Json document = Json::object();
    document["whole"] = 100.0;
    document["large"] = 1e21;
    document["small"] = 1e-7;
    document["int"] = 5;
    document["negZero"] = -0.0;
    EXPECT_EQ(writeJson(document),
              R"({"whole":100.0,"large":1e+21,"small":1e-7,"int":5,"negZero":-0.0})");
    EXPECT_THROW(writeJson(Json(std::numeric_limits<double>::quiet_NaN())), JsonFormatError);
    EXPECT_THROW(writeJson(Json::array({std::numeric_limits<double>::infinity()})),
                 JsonFormatError);
}

TEST(Json, StrictReadersRejectWrongTypes) {
    const Json document = parseJson(R"({"i":5,"f":5.0,"s":"5","b":false,"n":null,"o":{},"a":[],
        "big":18446744073709551615})");
    EXPECT_EQ(readInt(document, "i"), 5);
    EXPECT_THROW(readInt(document, "f"), JsonFormatError);
    EXPECT_THROW(readInt(document, "s"), JsonFormatError);
    EXPECT_THROW(readInt(document, "big"), JsonFormatError);
    EXPECT_DOUBLE_EQ(readDouble(document, "i"), 5.0);
    EXPECT_DOUBLE_EQ(readDouble(document, "f"), 5.0);
    EXPECT_THROW(readDouble(document, "s"), JsonFormatError);
    EXPECT_EQ(readString(document, "s"), "5");
    EXPECT_THROW(readString(document, "i"), JsonFormatError);
    EXPECT_FALSE(readBool(document, "b"));
    EXPECT_THROW(readBool(document, "i"), JsonFormatError);
    EXPECT_TRUE(readObject(document, "o").is_object());
    EXPECT_THROW(readObject(document, "a"), JsonFormatError);
    EXPECT_TRUE(readArray(document, "a").is_array());
    EXPECT_THROW(readInt(document, "missing"), JsonFormatError);
    EXPECT_THROW(readInt(document, "n"), JsonFormatError);
    EXPECT_EQ(readOptionalInt(document, "missing"), std::nullopt);
    EXPECT_EQ(readOptionalInt(document, "n"), std::nullopt);
    EXPECT_THROW(readOptionalInt(document, "f"), JsonFormatError);
    EXPECT_EQ(readOptionalQString(document, "s"), QStringLiteral("5"));
    EXPECT_THROW(readInt(Json::array(), "i"), JsonFormatError);
}

TEST(Json, ErrorsNameTheKey) {
    const Json document = parseJson(R"({"count":5.0})");
    try {
        readInt(document, "count");
        FAIL() << "expected a JsonFormatError";
    } catch (const JsonFormatError& error) {
        EXPECT_NE(std::string(error.what()).find("\"count\""), std::string::npos) << error.what();
    }
}

TEST(Json, MalformedTextThrows) {
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "nul", "\xff"}) {
        EXPECT_THROW(parseJson(std::string_view(text)), JsonFormatError) << text;
    }
}

TEST(Json, NestingDeeperThanTheLimitIsRefusedNotOverflowed) {
    const auto nested = [](int depth, char open, char close) {
        return std::string(static_cast<std::size_t>(depth), open) +
               std::string(static_cast<std::size_t>(depth), close);
    };
    EXPECT_EQ(writeJson(parseJson(nested(kMaxJsonDepth, '[', ']'))),
              nested(kMaxJsonDepth, '[', ']'));
    for (const std::string& text :
         {nested(kMaxJsonDepth + 1, '[', ']'), nested(20000, '[', ']'),
          std::string(20000, '[') + "1",
          std::string("{\"a\":") + nested(kMaxJsonDepth, '[', ']') + "}"}) {
        try {
            parseJson(text);
            ADD_FAILURE() << "accepted " << text.size() << " bytes";
        } catch (const JsonFormatError& error) {
            EXPECT_NE(std::string(error.what()).find("nested deeper"), std::string::npos);
        }
    }
    // Brackets inside strings are text, not nesting.
    const std::string deepText =
        "[\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"]";
    EXPECT_EQ(parseJson(deepText)[0].get<std::string>().size(), 201u);

    // A document built in code is refused by the writer in the same way.
    Json deep = Json::array();
    for (int i = 0; i < kMaxJsonDepth; ++i) {
        deep = Json::array({std::move(deep)});
    }
    EXPECT_THROW(writeJson(deep), JsonFormatError);
    EXPECT_EQ(writeJson(deep[0]).size(), static_cast<std::size_t>(2 * kMaxJsonDepth));
}
