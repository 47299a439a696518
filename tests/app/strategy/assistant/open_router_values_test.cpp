/*
 * Checks the value types and text helpers for OpenRouter: money and token counts as text per
 * locale, the adding and reading of usage, the reading of a model entry and the reading of a key's
 * spend. Each test passes literals through one parser or formatter and compares what comes out,
 * with no state shared between tests. Parsers answer unsuitable input in two ways, with an empty
 * optional for a record that cannot be used and with an exception for certain fields of the wrong
 * type, and the tests pin which case gets which.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

#include "app/i18n/fmt.h"
#include "app/strategy/assistant/open_router_values.h"
#include "core/errors.h"

namespace open_router_values_test {

using pm::app::i18n::AppLocale;
using pm::app::i18n::Fmt;
using pm::app::strategy::OpenRouterModel;
using pm::app::strategy::OpenRouterSpend;
using pm::app::strategy::OpenRouterUsage;
using pm::app::strategy::tokensText;
using pm::app::strategy::usdText;

// Malformed text does not fail here: fromJson gives a null document and object() an empty object,
// so a typo in a literal shows up as missing fields.
QJsonObject objectOf(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

TEST(UsdText, RoundsToTheDigitsThatMatter) {
    const Fmt& en = Fmt::forLocale(AppLocale::en);
    // A positive amount under 0.001 reads as "less than", while NaN and anything below zero fall
    // back to $0. Two decimals are the minimum, so 0.5 gives $0.50, but small amounts keep more
    // digits, as 0.0123 does.
    const std::vector<std::pair<double, QString>> cases{
        {0, "$0"},
        {-3, "$0"},
        {0.0004, "<$0.001"},
        {0.001, "$0.001"},
        {0.5, "$0.50"},
        {0.0123, "$0.0123"},
        {0.012, "$0.012"},
        {12.345, "$12.35"},
        {1.5, "$1.50"},
        {0.123, "$0.123"},
        {0.1, "$0.10"},
        {1234.5, "$1,234.50"},
        {std::numeric_limits<double>::quiet_NaN(), "$0"},
        {std::numeric_limits<double>::infinity(), "$∞"},
        {-std::numeric_limits<double>::infinity(), "$0"},
    };
    for (const auto& [amount, text] : cases) {
        EXPECT_EQ(usdText(en, amount), text) << amount;
    }
}

TEST(UsdText, FollowsTheLocale) {
    EXPECT_EQ(usdText(Fmt::forLocale(AppLocale::de), 0.5), "$0,50");
    EXPECT_EQ(usdText(Fmt::forLocale(AppLocale::de), 0.0004), "<$0,001");
    // U+2066 and U+2069 open and close a left-to-right isolate, which keeps the sign and digits in
    // order inside right-to-left text. The digits themselves are not compared.
    const QString rtl = usdText(Fmt::forLocale(AppLocale::ar), 12.345);
    EXPECT_TRUE(rtl.startsWith(QChar(0x2066))) << rtl.toStdString();
    EXPECT_TRUE(rtl.endsWith(QChar(0x2069)));
    EXPECT_TRUE(rtl.contains(u'$'));
}

TEST(TokensText, GroupsTheCount) {
    EXPECT_EQ(tokensText(Fmt::forLocale(AppLocale::en), 1234567), "1,234,567");
    EXPECT_EQ(tokensText(Fmt::forLocale(AppLocale::de), 1234567), "1.234.567");
    EXPECT_EQ(tokensText(Fmt::forLocale(AppLocale::en), 0), "0");
}

TEST(OpenRouterUsage, AddsTokensAndCostsThatAreKnown) {
    // Each row holds two operands and their sum. A missing cost counts as unknown, not as zero:
    // the sum has no cost only when both lack one, so 0.01 plus unknown stays 0.01.
    const std::vector<std::tuple<OpenRouterUsage, OpenRouterUsage, OpenRouterUsage>> cases{
        {{10, 5, std::nullopt}, {1, 2, std::nullopt}, {11, 7, std::nullopt}},
        {{10, 5, 0.01}, {1, 2, std::nullopt}, {11, 7, 0.01}},
        {{0, 0, std::nullopt}, {1, 2, 0.5}, {1, 2, 0.5}},
        {{1, 1, 0.25}, {1, 1, 0.5}, {2, 2, 0.75}},
    };
    for (const auto& [a, b, sum] : cases) {
        EXPECT_EQ(a + b, sum);
        const std::vector<OpenRouterUsage> both{a, b};
        EXPECT_EQ(OpenRouterUsage::sum(both), sum);
    }
    EXPECT_EQ(OpenRouterUsage::sum({}), OpenRouterUsage::zero);
}

TEST(OpenRouterUsage, ReadsNumbersAndSaturatesCountsOutOfRange) {
    // A fractional count is cut, not rounded, so 12.9 becomes 12, and an absent count becomes 0.
    EXPECT_EQ(OpenRouterUsage::fromJson(objectOf(R"({"prompt_tokens":12.9,"cost":0.1})")),
              (OpenRouterUsage{12, 0, 0.1}));
    EXPECT_EQ(OpenRouterUsage::fromJson(objectOf(R"({"prompt_tokens":null})")),
              OpenRouterUsage::zero);
    // Converting a double beyond the integer's range is undefined in C++, so the reader has to
    // clamp first. The checks ask only for a huge value with the right sign.
    const OpenRouterUsage huge = OpenRouterUsage::fromJson(
        objectOf(R"({"prompt_tokens":1e300,"completion_tokens":-1e300})"));
    EXPECT_GT(huge.promptTokens, 1'000'000'000'000'000'000);
    EXPECT_LT(huge.completionTokens, -1'000'000'000'000'000'000);
    EXPECT_THROW(OpenRouterUsage::fromJson(objectOf(R"({"cost":"0.1"})")), pm::core::FormatError);
}

TEST(OpenRouterModel, ReadsToolModelsWithPricesPerMillion) {
    // Prices come per token, as a string or a number, and are kept per million: 0.000003 times
    // 1,000,000 is 3.
    const auto model = OpenRouterModel::fromJson(objectOf(
        R"({"id":"anthropic/claude-sonnet-4","name":"Anthropic: Claude Sonnet 4",
            "supported_parameters":["tools"],"pricing":{"prompt":"0.000003","completion":0.000015}})"));
    ASSERT_TRUE(model);
    EXPECT_DOUBLE_EQ(*model->promptPrice, 3.0);
    EXPECT_DOUBLE_EQ(*model->completionPrice, 15.0);
    EXPECT_EQ(model->shortName(), "Claude Sonnet 4");
    EXPECT_EQ(model->provider(), "Anthropic");

    // A missing name falls back to the id. A price that is no number, or is absent, stays empty
    // without rejecting the model.
    const auto unnamed = OpenRouterModel::fromJson(
        objectOf(R"({"id":"x/y","supported_parameters":["tools"],"pricing":{"prompt":"free"}})"));
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->name, "x/y");
    EXPECT_EQ(unnamed->provider(), "x");
    EXPECT_FALSE(unnamed->promptPrice);
    EXPECT_FALSE(unnamed->completionPrice);

    EXPECT_FALSE(OpenRouterModel::fromJson(
        objectOf(R"({"id":"a/b","supported_parameters":["tool_choice"]})")));
    EXPECT_FALSE(
        OpenRouterModel::fromJson(objectOf(R"({"id":7,"supported_parameters":["tools"]})")));
    EXPECT_FALSE(OpenRouterModel::fromJson(objectOf(R"({"id":"a/b"})")));
    EXPECT_THROW(OpenRouterModel::fromJson(
                     objectOf(R"({"id":"a/b","name":5,"supported_parameters":["tools"]})")),
                 pm::app::strategy::OpenRouterException);

    // The columns are id, name, short name and provider. The name splits at its first colon, so
    // "A: B: C" gives "B: C" and "A". With nothing before the colon the name stays whole and the
    // provider is the id up to its slash.
    const std::vector<std::tuple<QString, QString, QString, QString>> names{
        {"a/b", "OpenAI: GPT-5", "GPT-5", "OpenAI"},
        {"a/b", ":odd", ":odd", "a"},
        {"plain", "Plain", "Plain", "plain"},
        {"a/b", "A: B: C", "B: C", "A"},
    };
    for (const auto& [id, name, shortName, provider] : names) {
        const OpenRouterModel m{.id = id, .name = name};
        EXPECT_EQ(m.shortName(), shortName) << name.toStdString();
        EXPECT_EQ(m.provider(), provider) << name.toStdString();
    }
}

TEST(OpenRouterSpend, ReadsTheKeyRecord) {
    EXPECT_FALSE(OpenRouterSpend::fromKey(objectOf(R"({"usage_daily":1})")));
    EXPECT_FALSE(OpenRouterSpend::fromKey(objectOf(R"({"usage":null})")));
    const auto spend = OpenRouterSpend::fromKey(objectOf(
        R"({"usage":5,"usage_daily":1,"usage_weekly":null,"usage_monthly":3,
            "limit":10,"limit_remaining":5,"limit_reset":"daily"})"));
    ASSERT_TRUE(spend);
    // The null weekly figure reads as 0, and the total of 5 comes fourth, after the three periods.
    // Credit is not part of this record and is added through withCredit.
    EXPECT_EQ(*spend, (OpenRouterSpend{1, 0, 3, 5, 10, 5, QString("daily"), std::nullopt}));
    EXPECT_EQ(spend->withCredit(2.5).credit, 2.5);
    EXPECT_THROW(OpenRouterSpend::fromKey(objectOf(R"({"usage":"5"})")), pm::core::FormatError);
    EXPECT_THROW(OpenRouterSpend::fromKey(objectOf(R"({"usage":5,"limit":"x"})")),
                 pm::core::FormatError);
}

}  // namespace open_router_values_test
