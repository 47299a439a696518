// Push and e-mail settings and the handle verdict: the writing rules, copies, and JSON maps.
#include <gtest/gtest.h>

#include "api/generated/records.h"
#include "api/runtime/pb_writer.h"
#include "core/json.h"

using namespace pm::api;
using pm::core::writeJson;

// A plain switch that is off takes no bytes, as a reader fills in false anyway. The strategy
// switch is optional, so its false must be written to differ from absent.
TEST(PushSettingsRecords, SwitchesAreWrittenOnlyWhenOnAndStrategyWheneverPresent) {
    PushSettingsWire settings;
    EXPECT_TRUE(settings.writeToBuffer().isEmpty());
    // JSON follows another rule: the five plain switches appear even when false, and strategy is
    // missing while it has no value.
    EXPECT_EQ(writeJson(settings.toJson()),
              R"({"__className__":"PushSettingsWire","stops":false,"liquidation":false,)"
              R"("fills":false,"rank":false,"mentions":false})");
    settings.strategy = false;
    // 30 is the tag of field 6 and 00 its value, false.
    EXPECT_EQ(settings.writeToBuffer().toHex(), QByteArray("3000"));
    settings.mentions = true;
    // Field 5 (2801) comes before field 6 (3000) although it was set later: the output follows
    // field numbers.
    EXPECT_EQ(settings.writeToBuffer().toHex(), QByteArray("28013000"));

    const PushSetSettingsRequest request{.settings = PushSettingsWire{}};
    EXPECT_EQ(request.writeToBuffer().toHex(), QByteArray("0a00")) << "field 1 even when empty";
}

// For an optional field copyWith() has to tell three wishes apart: not mentioned keeps the old
// value, a value replaces it, and an empty optional clears it.
TEST(PushSettingsRecords, CopyWithKeepsSetsOrClearsStrategy) {
    const PushSettingsWire on{.stops = true, .strategy = true};
    EXPECT_EQ(on.copyWith({.fills = true}).strategy, std::optional<bool>(true));
    EXPECT_TRUE(on.copyWith({.fills = true}).stops);
    EXPECT_EQ(on.copyWith({.strategy = std::optional<bool>(false)}).strategy,
              std::optional<bool>(false));
    // Naming strategy with an empty optional is a change of its own; treating it like an omitted
    // field would keep the old true.
    EXPECT_FALSE(on.copyWith({.strategy = std::optional<bool>()}).strategy.has_value());
}

// Field 4 with length zero (2200) is what keeps an empty address apart from none. The round trip
// shows that the reader respects the difference too.
TEST(EmailSettingsRecords, AnEmptyAddressIsPresentAndWritten) {
    const EmailSettingsWire settings{.address = QString()};
    EXPECT_EQ(settings.writeToBuffer().toHex(), QByteArray("2200"));
    const EmailSettingsWire back = EmailSettingsWire::fromBuffer(settings.writeToBuffer());
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(back.address.has_value());
    EXPECT_TRUE(back.address->isEmpty());
    EXPECT_FALSE(EmailSettingsWire::fromBuffer(QByteArray()).toJson().contains("address"));
}

// A copy changes just the named field. The switch that was on and the address must survive, and
// the one that was off stays off.
TEST(EmailSettingsRecords, CopyWithKeepsTheRest) {
    const EmailSettingsWire settings{.weeklyDigest = true, .address = QStringLiteral("a@b.c")};
    const EmailSettingsWire copy = settings.copyWith({.dailyRecap = true});
    EXPECT_TRUE(copy.dailyRecap);
    EXPECT_TRUE(copy.weeklyDigest);
    EXPECT_FALSE(copy.productUpdates);
    EXPECT_EQ(copy.address, settings.address);
}

// Verdicts travel from 1 upwards, with taken as 4 and alreadyNamed as 6. An absent field, a 0 and
// a 7 match no verdict and read as available instead of throwing, so that answer does not prove
// that the server said so.
TEST(UsernameRecords, AnUnknownOrAbsentVerdictIsAvailable) {
    struct Case {
        const char* bytes;
        UsernameStatus expected;
    };
    for (const Case& c :
         {Case{"", UsernameStatus::available}, Case{"0800", UsernameStatus::available},
          Case{"0807", UsernameStatus::available}, Case{"0804", UsernameStatus::taken},
          Case{"0806", UsernameStatus::alreadyNamed}}) {
        EXPECT_EQ(UsernameCheckUsernameResponse::fromBuffer(QByteArray::fromHex(c.bytes)).value,
                  c.expected)
            << c.bytes;
    }
    EXPECT_EQ(writeJson(UsernameCheckUsernameResponse{.value = UsernameStatus::taken}.toJson()),
              R"({"value":"taken"})");
}

TEST(ListingRecords, AVerdictOfNotFoundAlone) {
    // 70 is the tag of field 14 as a varint (14 * 8 = 112, hex 70), and 01 is true.
    const ListingCheckWire verdict = ListingCheckWire::fromBuffer(QByteArray::fromHex("7001"));
    EXPECT_TRUE(verdict.notFound);
    EXPECT_FALSE(verdict.canListToday);
    EXPECT_FALSE(verdict.repo.has_value());
    // The rule list and canListToday are written even when empty or false, while absent optional
    // values such as repo get no key.
    EXPECT_EQ(writeJson(verdict.toJson()),
              R"({"__className__":"ListingCheckWire","rules":[],"canListToday":false,)"
              R"("notFound":true})");

    // A false that was sent (field 6, value 0) is present, unlike in the verdict above, and so
    // archived gets its JSON key.
    const ListingCheckWire archived = ListingCheckWire::fromBuffer(QByteArray::fromHex("3000"));
    EXPECT_EQ(archived.archived, std::optional<bool>(false));
    EXPECT_EQ(archived.toJson()["archived"], false);
}

// Rules are a plain list, not a map by code: each occurrence of field 9 adds an entry, even when
// its bytes equal those of the one before.
TEST(ListingRecords, RulesWithTheSameCodeBothStay) {
    PbWriter rule;
    rule.string(1, QStringLiteral("stars"));
    const QByteArray ruleBytes = std::move(rule).toBytes();
    PbWriter writer;
    writer.bytes(9, ruleBytes);
    writer.bytes(9, ruleBytes);
    EXPECT_EQ(ListingCheckWire::fromBuffer(std::move(writer).toBytes()).rules.size(), 2u);
}
