// Account, frame, catalog, chat and sign-in records: what their wire form reads as, what their
// JSON forms hold, and how strictly the stored forms read back.
#include <gtest/gtest.h>

#include <limits>

#include "../wire_test_support.h"
#include "api/generated/records.h"
#include "api/runtime/pb_error.h"
#include "api/runtime/pb_writer.h"
#include "core/json.h"

using namespace pm::api;
using pm::api::test::bytes;
using pm::api::test::Keys;
using pm::api::test::keysOf;
using pm::core::Json;
using pm::core::JsonFormatError;
using pm::core::parseJson;
using pm::core::writeJson;

// --- Account state ----------------------------------------------------------------------------

TEST(AccountRecords, EmptyBytesGiveTheDefaultAccount) {
    // No bytes at all is a valid message: numbers read as zero, lists as empty, and an optional
    // such as liquidation as absent.
    const AccountStateWire account = AccountStateWire::fromBuffer(QByteArray());
    EXPECT_EQ(account.cash, 0.0);
    EXPECT_EQ(account.tradesVersion, 0);
    EXPECT_TRUE(account.positions.empty());
    EXPECT_FALSE(account.liquidation.has_value());
    // Comparing whole text also fixes the key order and number style: a double zero prints as 0.0,
    // the integer tradesVersion as 0. The absent liquidation has no key.
    EXPECT_EQ(writeJson(account.toJson()),
              R"({"__className__":"AccountStateWire","cash":0.0,"equity":0.0,"marginUsed":0.0,)"
              R"("dayRealized":0.0,"dayFees":0.0,"positions":[],"orders":[],"tradesVersion":0})");
}

TEST(AccountRecords, OptionalFieldsKeepZeroApartFromAbsent) {
    PbWriter writer;
    writer.string(1, QStringLiteral("CLD"));
    // A zero is written on purpose, since its presence on the wire is what sets takeProfit apart
    // from stopLoss, which is never written.
    writer.float64(6, 0.0);
    writer.bytes(9, QByteArray());  // an empty wrapper: a present, empty list
    const PositionWire position = PositionWire::fromBuffer(std::move(writer).toBytes());
    EXPECT_EQ(position.takeProfit, std::optional<double>(0.0));
    EXPECT_FALSE(position.stopLoss.has_value());
    ASSERT_TRUE(position.legs.has_value());
    EXPECT_TRUE(position.legs->empty());
    EXPECT_FALSE(position.lots.has_value());
    // The JSON form must keep the same distinction: a present zero or empty list has its key, and
    // an absent field has no key rather than a null.
    const Json json = position.toJson();
    EXPECT_EQ(json.at("takeProfit"), Json(0.0));
    EXPECT_EQ(json.at("legs"), Json::array());
    EXPECT_FALSE(json.contains("lots"));
    EXPECT_FALSE(json.contains("stopLoss"));
    EXPECT_FALSE(json.contains("tag"));
}

TEST(AccountRecords, ASecondLotsWrapperReplacesTheFirst) {
    PositionLotWire first{.openedAtMs = 1, .entryPrice = 2.5, .qty = 1};
    PositionLotWire second{.openedAtMs = 7, .entryPrice = 3.5, .qty = -2};
    PbWriter writer;
    // Field 11 is a wrapper message whose field 1 repeats per lot. Writing the wrapper twice shows
    // that the later one wins whole; ordinary protobuf merging would join the two lists and give
    // two lots.
    writer.nested(11, [&](PbWriter& w) { w.message(1, first); });
    writer.nested(11, [&](PbWriter& w) { w.message(1, second); });
    const PositionWire position = PositionWire::fromBuffer(std::move(writer).toBytes());
    ASSERT_TRUE(position.lots.has_value());
    ASSERT_EQ(position.lots->size(), 1u);
    EXPECT_EQ(position.lots->front(), second);
}

// Wire numbers pick a refusal by position in OrderRejection, and a number with no entry falls back
// to unknown instead of failing the read.
TEST(AccountRecords, TrailRefusalReadsByPositionWithItsFallback) {
    struct Case {
        int wire;
        OrderRejection expected;
    };
    // 0 and 15 take the fallback, while 1 and 13 must land on their own names. Inserting or
    // reordering enum entries would shift these and break the match.
    for (const Case c :
         {Case{0, OrderRejection::unknown}, Case{15, OrderRejection::unknown},
          Case{13, OrderRejection::managedByStrategy}, Case{1, OrderRejection::unknownSymbol}}) {
        PbWriter writer;
        writer.enumValue(6, c.wire);
        EXPECT_EQ(TrailStatusWire::fromBuffer(std::move(writer).toBytes()).refusal, c.expected)
            << c.wire;
    }
}

TEST(AccountRecords, TrailStatusJsonIsStableText) {
    // With no optional set, only the class name and the two plain texts are written.
    const TrailStatusWire plain{.plan = QStringLiteral("{}"), .phase = QStringLiteral("armed")};
    EXPECT_EQ(keysOf(plain.toJson()), (Keys{"__className__", "plan", "phase"}));

    TrailStatusWire full = plain;
    full.stop = 101.5;
    // A refusal goes into JSON by name, not by its wire number.
    full.refusal = OrderRejection::insufficientMargin;
    // A false here must still be written, since absent and false differ. The member has a trailing
    // underscore because long is a C++ keyword; its JSON key is plain "long".
    full.long_ = false;
    EXPECT_EQ(writeJson(full.toJson()),
              R"({"__className__":"TrailStatusWire","plan":"{}","phase":"armed","stop":101.5,)"
              R"("refusal":"insufficientMargin","long":false})");
    // Equal statuses, built apart, give equal texts.
    TrailStatusWire again = TrailStatusWire::fromBuffer(full.writeToBuffer());
    EXPECT_EQ(writeJson(again.toJson()), writeJson(full.toJson()));
}

TEST(AccountRecords, WorkingOrderWithoutPriceHasNoPriceKey) {
    // Only the id and kind are on the wire. The symbol, side and quantity still get keys with
    // default values, but the optional price gets none.
    PbWriter writer;
    writer.string(1, QStringLiteral("o1"));
    writer.string(4, QStringLiteral("limit"));
    const WorkingOrderWire order = WorkingOrderWire::fromBuffer(std::move(writer).toBytes());
    EXPECT_FALSE(order.price.has_value());
    EXPECT_EQ(keysOf(order.toJson()),
              (Keys{"__className__", "id", "symbol", "side", "kind", "qty"}));
}

// --- Frames ------------------------------------------------------------------------------------

TEST(FrameRecords, HeartbeatJsonLeavesOutWhatIsAbsent) {
    // The book, prints and dayVolume are left unset and must not appear in the text, while bars
    // and quotes are plain lists and print as [] when empty.
    MarketFrameWire heartbeat{.symbol = QStringLiteral("CLD"),
                              .kind = QStringLiteral("heartbeat"),
                              .last = 1.5,
                              .bid = 1.25,
                              .ask = 1.75,
                              .timeMs = 9,
                              .catalogEpoch = 3};
    EXPECT_EQ(writeJson(heartbeat.toJson()),
              R"({"__className__":"MarketFrameWire","symbol":"CLD","kind":"heartbeat","last":1.5,)"
              R"("bid":1.25,"ask":1.75,"bars":[],"quotes":[],"timeMs":9,"catalogEpoch":3})");
    // For this record the text form is exactly the JSON text, so a change to the JSON also changes
    // what toString() gives.
    EXPECT_EQ(heartbeat.toString(), QString::fromStdString(writeJson(heartbeat.toJson())));

    // The unset catalogEpoch is a plain number, so it prints as 0 instead of being left out.
    AccountFrameWire account{.kind = QStringLiteral("heartbeat"), .timeMs = 4};
    EXPECT_EQ(writeJson(account.toJson()),
              R"({"__className__":"AccountFrameWire","kind":"heartbeat","timeMs":4,"quotes":[],)"
              R"("catalogEpoch":0})");
}

TEST(FrameRecords, UpdateJsonNestsItsRecords) {
    MarketFrameWire update{.symbol = QStringLiteral("X"), .kind = QStringLiteral("update")};
    update.bars = {MinuteBarWire{.symbol = QStringLiteral("X"),
                                 .timeMs = 60000,
                                 .open = 1.0,
                                 .high = 2.0,
                                 .low = 0.5,
                                 .close = 1.5,
                                 .volume = 3}};
    update.book = BookWire{.bidPrices = {1.0}, .bidSizes = {2}, .askPrices = {}, .askSizes = {}};
    // An empty list and a zero are set deliberately: both count as present, so their keys must
    // show up below, unlike in the heartbeat.
    update.prints = std::vector<PrintWire>{};
    update.dayVolume = 0;
    const Json json = update.toJson();
    EXPECT_EQ(keysOf(json),
              (Keys{"__className__", "symbol", "kind", "last", "bid", "ask", "bars", "quotes",
                    "timeMs", "book", "prints", "dayVolume", "catalogEpoch"}));
    // Prices are doubles and sizes integers, hence 1.0 beside 2. Empty sides of the book stay as
    // [].
    EXPECT_EQ(writeJson(json.at("book")),
              R"({"__className__":"BookWire","bidPrices":[1.0],"bidSizes":[2],"askPrices":[],)"
              R"("askSizes":[]})");
    // Nested records carry their own class name, not just the outermost one.
    EXPECT_EQ(json.at("bars").at(0).at("__className__"), "MinuteBarWire");
    EXPECT_EQ(json.at("prints"), Json::array());
}

TEST(FrameRecords, MinuteBarReadsLittleEndianPrices) {
    // open = 1.0: 00 00 00 00 00 00 f0 3f.
    const QByteArray wire =
        bytes({0x0a, 0x01, 'X', 0x10, 0x3c, 0x19, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0x38, 0x05});
    // After the symbol, 0x10 is field 2 as a varint, 0x3c = 60. 0x19 is field 3 with eight fixed
    // bytes, lowest byte first, and 0x38 is field 7 with the value 5. Reading the eight bytes in
    // the wrong order would not give 1.0.
    const MinuteBarWire bar = MinuteBarWire::fromBuffer(wire);
    EXPECT_EQ(bar.symbol, QStringLiteral("X"));
    EXPECT_EQ(bar.timeMs, 60);
    EXPECT_EQ(bar.open, 1.0);
    EXPECT_EQ(bar.volume, 5);
}

// --- Catalog ---------------------------------------------------------------------------------

namespace {

// A contract with its optional fields set, for round trips. The name and glyph are not ASCII,
// graduatedAtMs is a present zero, and glyphColor is 4279312947, too large for a signed 32-bit
// integer, so a narrower type would lose it.
ContractWire fullContract() {
    return ContractWire{.symbol = QStringLiteral("OCTO"),
                        .name = QStringLiteral("Octo ☃"),
                        .category = QStringLiteral("dev"),
                        .tickSize = 0.01,
                        .feePerSide = 0.5,
                        .initialMargin = 100,
                        .positionLimit = 50,
                        .iconUrl = QStringLiteral("https://x/i.png"),
                        .repo = QStringLiteral("octo/cat"),
                        .listedBy = QStringLiteral("ann"),
                        .listedAtMs = 1700000000000,
                        .source = QStringLiteral("scout"),
                        .starsGained7d = 12,
                        .graduatedAtMs = 0,
                        .glyph = QStringLiteral("◆"),
                        .glyphColor = 0xff112233,
                        .creditName = QStringLiteral("Data"),
                        .creditUrl = QStringLiteral("https://d")};
}

// The smallest stored contract that reads: the required keys and no optional ones. Each call
// parses afresh, so a test may alter its copy. The tickSize is written as the integer 1 on
// purpose, though the field is a double.
Json storedContract() {
    return parseJson(
        R"({"__className__":"ContractWire","symbol":"A","name":"A","category":"c","tickSize":1,)"
        R"("feePerSide":0.5,"initialMargin":2,"positionLimit":5,"source":""})");
}

}  // namespace

TEST(CatalogRecords, EmptyReplyIsTheEmptyCatalog) {
    // A catalog with nothing in it takes no bytes on the wire, so an empty reply must read as one
    // with epoch 0 and three empty lists.
    const CatalogWire catalog = CatalogWire::fromBuffer(QByteArray());
    EXPECT_EQ(writeJson(catalog.toJson()),
              R"({"__className__":"CatalogWire","epoch":0,"contracts":[],"categories":[],)"
              R"("rivalries":[]})");
}

TEST(CatalogRecords, AContractOfSevenFieldsHasNineKeys) {
    PbWriter writer;
    writer.string(1, QStringLiteral("A"));
    writer.string(2, QStringLiteral("Alpha"));
    writer.string(3, QStringLiteral("c"));
    writer.float64(4, 0.25);
    writer.float64(5, 1);
    writer.float64(6, 10);
    writer.int64(7, 20);
    const ContractWire contract = ContractWire::fromBuffer(std::move(writer).toBytes());
    // The source was never written, yet it is a plain field: it reads as empty text and keeps its
    // JSON key. With the class name, that makes nine keys from seven wire fields.
    EXPECT_EQ(contract.source, QString());
    // Tests presence, not value: an optional holding zero would count as true here.
    EXPECT_FALSE(contract.iconUrl || contract.glyphColor || contract.listedAtMs);
    EXPECT_EQ(keysOf(contract.toJson()),
              (Keys{"__className__", "symbol", "name", "category", "tickSize", "feePerSide",
                    "initialMargin", "positionLimit", "source"}));
}

TEST(CatalogRecords, ZeroGlyphColorIsPresent) {
    PbWriter writer;
    // Field 16 is the only one written, and its value is zero. Treating zero as unset would lose a
    // colour that was really sent.
    writer.int64(16, 0);
    const ContractWire contract = ContractWire::fromBuffer(std::move(writer).toBytes());
    EXPECT_EQ(contract.glyphColor, std::optional<int64_t>(0));
    EXPECT_EQ(contract.toJson().at("glyphColor"), Json(0));
}

TEST(CatalogRecords, JsonRoundTripKeepsEveryField) {
    // Pairs a contract without optionals with the full one, so the round trip covers both absent
    // and present fields.
    const ContractWire bare = ContractWire::fromJson(storedContract());
    const CatalogWire catalog{
        .epoch = 42,
        .contracts = {fullContract(), bare},
        .categories = {CategoryWire{.code = QStringLiteral("dev"), .name = QStringLiteral("Dev")}},
        .rivalries = {RivalryWire{.id = QStringLiteral("r"),
                                  .name = QStringLiteral("R"),
                                  .symbols = {QStringLiteral("A"), QStringLiteral("OCTO")}}}};
    // Goes through text rather than just the Json object, so number formatting, escaping and
    // parsing are tested along with the record's own conversion.
    const std::string text = writeJson(catalog.toJson());
    EXPECT_EQ(CatalogWire::fromJson(parseJson(text)), catalog);
    // And the wire form reads back the same.
    EXPECT_EQ(CatalogWire::fromBuffer(catalog.writeToBuffer()), catalog);
    EXPECT_EQ(keysOf(fullContract().toJson()),
              (Keys{"__className__", "symbol", "name", "category", "tickSize", "feePerSide",
                    "initialMargin", "positionLimit", "iconUrl", "repo", "listedBy", "listedAtMs",
                    "source", "starsGained7d", "graduatedAtMs", "glyph", "glyphColor", "creditName",
                    "creditUrl"}));
}

TEST(CatalogRecords, StoredJsonReadsStrictly) {
    // An integer is accepted where a double is expected: the stored 1 reads as 1.0. The reverse is
    // refused below.
    EXPECT_EQ(ContractWire::fromJson(storedContract()).tickSize, 1.0);

    // Each change must fail the whole read.
    const std::vector<std::pair<std::string, Json>> breaking = {
        {"positionLimit", Json(5.0)}, {"positionLimit", Json("5")}, {"source", Json(nullptr)},
        {"symbol", Json(1)},          {"tickSize", Json("1")},      {"listedAtMs", Json(1.5)},
        {"iconUrl", Json(3)},         {"glyphColor", Json(true)},
    };
    for (const auto& [key, value] : breaking) {
        // A fresh copy each time keeps one bad value from hiding whether the next one fails by
        // itself.
        Json json = storedContract();
        json[key] = value;
        EXPECT_THROW(ContractWire::fromJson(json), JsonFormatError) << key << " " << value;
    }
    Json withoutSource = storedContract();
    // A required key may not be missing either, even though the wire form reads a missing source
    // as empty text.
    withoutSource.erase("source");
    EXPECT_THROW(ContractWire::fromJson(withoutSource), JsonFormatError);

    // Optional keys may be null; "__className__" is neither needed nor checked; unknown keys
    // are ignored.
    Json lenient = storedContract();
    // The three changes are made together, and the read must accept them all at once; the null
    // repo then reads as absent.
    lenient["repo"] = nullptr;
    lenient["__className__"] = "Other";
    lenient["future"] = 1;
    EXPECT_FALSE(ContractWire::fromJson(lenient).repo.has_value());

    // The baseline for the broken texts below: it has no class names at any level and still reads.
    const Json catalog =
        parseJson(R"({"epoch":1,"contracts":[],"categories":[],"rivalries":[{"id":"r","name":"n",)"
                  R"("symbols":["A"]}]})");
    EXPECT_EQ(CatalogWire::fromJson(catalog).rivalries.size(), 1u);
    // In turn: an epoch that is a double, a contract that is not an object, a number among the
    // symbols, a missing list, and an array in place of the object. A fault deep inside one
    // rivalry fails the whole catalog rather than skipping that entry.
    for (
        const char* broken : {
            R"({"epoch":1.0,"contracts":[],"categories":[],"rivalries":[]})",
            R"({"epoch":1,"contracts":[1],"categories":[],"rivalries":[]})",
            R"({"epoch":1,"contracts":[],"categories":[],"rivalries":[{"id":"r","name":"n","symbols":[1]}]})",
            R"({"epoch":1,"contracts":[],"categories":[]})",
            R"([])",
        }) {
        EXPECT_THROW(CatalogWire::fromJson(parseJson(broken)), JsonFormatError) << broken;
    }
}

TEST(CatalogRecords, RequestLeavesOutAnEmptyLanguage) {
    // An empty language writes nothing, while "en" writes tag 0x0a, length 2 and its two letters.
    EXPECT_EQ(CatalogGetRequest{}.writeToBuffer(), QByteArray());
    EXPECT_EQ(CatalogGetRequest{.language = QStringLiteral("en")}.writeToBuffer(),
              bytes({0x0a, 0x02, 'e', 'n'}));
    EXPECT_EQ(writeJson(CatalogGetRequest{.language = QStringLiteral("en")}.toJson()),
              R"({"language":"en"})");
}

// --- Chat ------------------------------------------------------------------------------------

TEST(ChatRecords, EmptyItemHasItsEightKeys) {
    // Eight counts the class name. Plain fields appear even when empty, and optional ones such as
    // the text stay out.
    const ChatItemWire item = ChatItemWire::fromBuffer(QByteArray());
    EXPECT_EQ(keysOf(item.toJson()), (Keys{"__className__", "id", "kind", "userId", "handle",
                                           "github", "atMs", "strategy"}));
}

TEST(ChatRecords, PresentFalseAndZeroAreKept) {
    // 0x50 is field 10 as a varint, followed by the value 0. The field is on the wire, so it must
    // read as a present false and keep its JSON key.
    const ChatItemWire shortItem = ChatItemWire::fromBuffer(bytes({0x50, 0x00}));
    EXPECT_EQ(shortItem.long_, std::optional<bool>(false));
    EXPECT_EQ(shortItem.toJson().at("long"), Json(false));

    // 0x18 is field 3 as a varint. Id 0 counts as a deletion notice here, while the frame after
    // it, which holds only its kind, has no deleted id at all.
    const ChatFrameWire deleted = ChatFrameWire::fromBuffer(bytes({0x18, 0x00}));
    EXPECT_EQ(deleted.deletedId, std::optional<int64_t>(0));
    const ChatFrameWire none = ChatFrameWire::fromBuffer(bytes({0x0a, 0x01, 'x'}));
    EXPECT_FALSE(none.deletedId.has_value());
    // The online count is a plain number, so absent reads as 0 and its key stays in the JSON.
    EXPECT_EQ(none.online, 0);
    EXPECT_EQ(keysOf(none.toJson()), (Keys{"__className__", "kind", "items", "online"}));
}

TEST(ChatRecords, RequestsLeaveOutTheirDefaults) {
    EXPECT_EQ(ChatSetShareTradesRequest{.share = false}.writeToBuffer(), QByteArray());
    EXPECT_EQ(ChatSetShareTradesRequest{.share = true}.writeToBuffer(), bytes({0x08, 0x01}));
    EXPECT_EQ(ChatShareTradesRequest{}.writeToBuffer(), QByteArray());
    EXPECT_EQ(ChatHandlesRequest{}.writeToBuffer(), QByteArray());
    // An id of 0 writes nothing, so on the wire it cannot be told from an unset id.
    EXPECT_EQ(ChatDeleteRequest{.id = 0}.writeToBuffer(), QByteArray());
    // 300 needs two varint bytes, low seven bits first: 300 = 2 * 128 + 44, so 44 with the
    // continuation bit gives 0xac, then 0x02.
    EXPECT_EQ(ChatReportRequest{.id = 300}.writeToBuffer(), bytes({0x08, 0xac, 0x02}));
    EXPECT_EQ(writeJson(ChatShareTradesRequest{}.toJson()), "{}");
    // Responses follow the same defaults when read: no bytes give an empty list and false.
    EXPECT_TRUE(ChatHandlesResponse::fromBuffer(QByteArray()).value.empty());
    EXPECT_FALSE(ChatShareTradesResponse::fromBuffer(QByteArray()).value);
    // A list is the same tag repeated once per entry, and the order on the wire is kept.
    EXPECT_EQ(ChatHandlesResponse::fromBuffer(bytes({0x0a, 0x01, 'a', 0x0a, 0x01, 'b'})).value,
              (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
}

// --- Sign-in ---------------------------------------------------------------------------------

namespace {

// The sample session for the tests below. Its expiry is 2025-01-02T03:04:05 UTC in milliseconds,
// and its scopes are not in alphabetical order, so a reader that sorted them would fail the
// comparisons.
AuthSuccess session() {
    return AuthSuccess{.authStrategy = QStringLiteral("google"),
                       .token = QStringLiteral("access"),
                       .tokenExpiresAt = pbDateTime(1735787045000),
                       .refreshToken = QStringLiteral("refresh"),
                       .authUserId = QUuid(QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0")),
                       .scopeNames = {QStringLiteral("trader"), QStringLiteral("admin")}};
}

}  // namespace

TEST(AuthRecords, SessionJsonIsTheKeychainForm) {
    // Sessions already stored depend on this text, so key names, date form and UUID spelling are
    // pinned exactly. The class name has a module prefix, unlike the records above.
    EXPECT_EQ(writeJson(session().toJson()),
              R"({"__className__":"corvane_auth_core.AuthSuccess","authStrategy":"google",)"
              R"("token":"access","tokenExpiresAt":"2025-01-02T03:04:05.000Z",)"
              R"("refreshToken":"refresh","authUserId":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",)"
              R"("scopeNames":["trader","admin"]})");
    EXPECT_EQ(AuthSuccess::fromJson(session().toJson()), session());
    // Its text form never shows the tokens.
    EXPECT_FALSE(session().toString().contains(QStringLiteral("access")));
    // The closing quote makes this look for the token's value; plain "refresh" would also match a
    // refreshToken key.
    EXPECT_FALSE(session().toString().contains(QStringLiteral("refresh\"")));

    AuthSuccess bare = session();
    // Absent optionals must be left out of the JSON, not written as null, and the shorter record
    // must still read back equal.
    bare.tokenExpiresAt.reset();
    bare.refreshToken.reset();
    const Json json = bare.toJson();
    EXPECT_FALSE(json.contains("tokenExpiresAt"));
    EXPECT_FALSE(json.contains("refreshToken"));
    EXPECT_EQ(AuthSuccess::fromJson(json), bare);
}

TEST(AuthRecords, SessionJsonReadsItsOwnRules) {
    const Json lenient = parseJson(
        R"({"authStrategy":"g","token":"t","tokenExpiresAt":0,"refreshToken":null,)"
        R"("authUserId":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","scopeNames":["a","a","b"]})");
    // Reading accepts more than writing produces: an expiry given as a number of milliseconds, a
    // null refresh token, an upper-case UUID and repeated scopes. The results are normalised, so
    // "a","a","b" becomes "a","b".
    const AuthSuccess read = AuthSuccess::fromJson(lenient);
    EXPECT_EQ(read.tokenExpiresAt, pbDateTime(0));
    EXPECT_FALSE(read.refreshToken.has_value());
    EXPECT_EQ(read.authUserId, QUuid(QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0")));
    EXPECT_EQ(read.scopeNames, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));

    // In turn: no strategy, a token that is a number, no user id, an id that is not a UUID, and a
    // scope that is a number. None of these falls back to a default as the wire form does.
    for (
        const char* broken : {
            R"({"token":"t","authUserId":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0","scopeNames":[]})",
            R"({"authStrategy":"g","token":1,"authUserId":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0","scopeNames":[]})",
            R"({"authStrategy":"g","token":"t","scopeNames":[]})",
            R"({"authStrategy":"g","token":"t","authUserId":"nope","scopeNames":[]})",
            R"({"authStrategy":"g","token":"t","authUserId":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0","scopeNames":[1]})",
        }) {
        EXPECT_THROW(AuthSuccess::fromJson(parseJson(broken)), JsonFormatError) << broken;
    }
}

// An expiry is a signed 64-bit count of milliseconds on the wire, so a server can send years far
// outside 0000 to 9999. Such a session must still be readable after it is stored.
TEST(AuthRecords, SessionJsonReadsBackEveryExpiryTheWireCarries) {
    struct Case {
        int64_t ms;
        const char* text;
    };
    // The values sit on the edges of the text form. One millisecond after the end of 9999 the year
    // gains a sign and at least six digits, as it does one millisecond before year 0000. The last
    // two are the largest and smallest 64-bit values.
    const Case cases[] = {
        {1735787045000, "2025-01-02T03:04:05.000Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {253402300799999, "9999-12-31T23:59:59.999Z"},
        {253402300800000, "+010000-01-01T00:00:00.000Z"},
        {299999999999999, "+011476-08-15T05:19:59.999Z"},
        {-62167219200000, "0000-01-01T00:00:00.000Z"},
        {-62167219200001, "-000001-12-31T23:59:59.999Z"},
        {std::numeric_limits<int64_t>::max(), "+292278994-08-17T07:12:55.807Z"},
        {std::numeric_limits<int64_t>::min(), "-292275055-05-16T16:47:04.192Z"},
    };
    for (const Case& c : cases) {
        AuthSuccess stored = session();
        stored.tokenExpiresAt = pbDateTime(c.ms);
        const Json json = stored.toJson();
        EXPECT_EQ(json["tokenExpiresAt"], c.text) << c.ms;
        // Reading from the written text checks that the signed years survive being stored, not
        // only that they print as expected.
        const AuthSuccess back = AuthSuccess::fromJson(parseJson(writeJson(json)));
        // Stops here on failure, because the next line dereferences the optional.
        ASSERT_TRUE(back.tokenExpiresAt.has_value());
        EXPECT_EQ(pbMillis(*back.tokenExpiresAt), c.ms) << c.text;
        EXPECT_EQ(back, stored) << c.text;
    }
    // Other ISO-8601 forms still read as before; a date that does not exist does not.
    const auto expiry = [](const char* text) {
        Json json = session().toJson();
        json["tokenExpiresAt"] = text;
        return pbMillis(*AuthSuccess::fromJson(json).tokenExpiresAt);
    };
    // 04:04:05 at one hour ahead is 03:04:05 UTC, the same instant as the sample session.
    EXPECT_EQ(expiry("2025-01-02T04:04:05.000+01:00"), 1735787045000);
    // A single fraction digit means tenths of a second: .5 adds 500 milliseconds.
    EXPECT_EQ(expiry("2025-01-02T03:04:05.5Z"), 1735787045500);
    EXPECT_THROW(expiry("2025-02-30T00:00:00.000Z"), JsonFormatError);
    // One millisecond past the largest 64-bit value must be refused, not wrapped round to a
    // negative time.
    EXPECT_THROW(expiry("+292278994-08-17T07:12:55.808Z"), JsonFormatError) << "past 64 bits";
}

TEST(AuthRecords, ManyScopesDropTheirRepeatsInOrder) {
    // 20,000 scopes, each twice, interleaved: the set keeps each once, in first-seen order.
    PbWriter writer;
    writer.string(1, QStringLiteral("g"));
    std::vector<QString> expected;
    for (int i = 0; i < 20000; ++i) {
        expected.push_back(QStringLiteral("scope%1").arg(i));
    }
    // i / 2 is never above i, so the second write always repeats a scope already seen: i = 5
    // writes scope5, then scope2. First-seen order therefore stays scope0, scope1 and so on, which
    // is the expected list.
    for (int i = 0; i < 20000; ++i) {
        writer.string(6, expected[static_cast<std::size_t>(i)]);
        writer.string(6, expected[static_cast<std::size_t>(i / 2)]);
    }
    const AuthSuccess read = AuthSuccess::fromBuffer(std::move(writer).toBytes());
    EXPECT_EQ(read.scopeNames, expected);
    Json json = read.toJson();
    // The JSON reader has to drop repeats as well, so one is added by hand; the record's own JSON
    // would contain none.
    json["scopeNames"].push_back("scope0");
    EXPECT_EQ(AuthSuccess::fromJson(json).scopeNames, expected);
}

TEST(AuthRecords, WireFormDropsRepeatedScopes) {
    PbWriter writer;
    writer.string(1, QStringLiteral("g"));
    writer.string(2, QStringLiteral("t"));
    writer.int64(3, 1000);
    // The UUID travels as text, here in upper case, and must equal the lower-case spelling below
    // because QUuid compares values, not letters.
    writer.string(5, QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
    writer.string(6, QStringLiteral("x"));
    // The same scope in two entries must leave one, as in the JSON reader.
    writer.string(6, QStringLiteral("x"));
    const AuthSuccess read = AuthSuccess::fromBuffer(std::move(writer).toBytes());
    EXPECT_EQ(read.scopeNames, std::vector<QString>{QStringLiteral("x")});
    // The wire's 1000 is milliseconds since 1970, so one second past it. Field 4 was not written,
    // so the refresh token is absent, not empty.
    EXPECT_EQ(read.tokenExpiresAt, pbDateTime(1000));
    EXPECT_FALSE(read.refreshToken.has_value());
    EXPECT_EQ(read.authUserId, QUuid(QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0")));
}

TEST(AuthRecords, RequestsWriteTheirAlwaysAndFixedFields) {
    // An empty token is still written, as tag 0x0a and length 0, unlike the chat requests, whose
    // default values take no bytes. The access token in the next check behaves the same way.
    EXPECT_EQ(JwtRefreshRefreshAccessTokenRequest{}.writeToBuffer(), bytes({0x0a, 0x00}));
    EXPECT_EQ(GoogleIdpLoginRequest{.idToken = QStringLiteral("i")}.writeToBuffer(),
              bytes({0x0a, 0x01, 'i', 0x12, 0x00}));
    // A fixed field is always written; the endpoint method puts the fixed value in it.
    EXPECT_EQ(GitHubIdpLoginRequest{}.writeToBuffer(), bytes({0x1a, 0x00}));
    // With only the redirect set, the code and verifier take no bytes. The result is tag 0x1a,
    // length 0x11 = 17, and the text.
    const QByteArray github =
        GitHubIdpLoginRequest{.redirectUri = QStringLiteral("plovermint://auth")}.writeToBuffer();
    EXPECT_EQ(github, QByteArray("\x1a\x11plovermint://auth"));
    // Guards against the reader filling in the fixed address for a missing field, which would hide
    // that it was never sent.
    EXPECT_TRUE(GitHubIdpLoginRequest::fromBuffer(QByteArray()).redirectUri.isEmpty())
        << "a request read without the field holds the default, not the fixed value";
    AppleIdpLoginRequest apple{.identityToken = QStringLiteral("a"),
                               .authorizationCode = QStringLiteral("b")};
    // The native sign-in flag was not set, so no third field follows the two texts.
    EXPECT_EQ(apple.writeToBuffer(), bytes({0x0a, 0x01, 'a', 0x12, 0x01, 'b'}));
    // A request without fields has an empty body and the JSON {} with no class name, and an empty
    // status reply reads as not signed in.
    EXPECT_EQ(StatusIsSignedInRequest{}.writeToBuffer(), QByteArray());
    EXPECT_EQ(writeJson(StatusSignOutDeviceRequest{}.toJson()), "{}");
    EXPECT_FALSE(StatusIsSignedInResponse::fromBuffer(QByteArray()).value);
}
