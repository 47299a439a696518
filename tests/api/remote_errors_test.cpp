// The remote error records, their enums, the decoder table and the bad-request rule.
#include <gtest/gtest.h>

#include "api/client_exceptions.h"
#include "api/generated/records.h"
#include "api/generated/remote_errors.h"
#include "api/rpc_transport.h"
#include "core/json.h"
#include "wire_test_support.h"

namespace pm::api {
namespace {

using pm::api::test::hex;

// An exception of another type escapes and fails the test, so a plain call serves as the check
// that the type is right. The result is a copy and outlives the exception. Control cannot run off
// the end, as std::rethrow_exception does not return.
template <class E>
E rethrowAs(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const E& typed) {
        return typed;
    }
}

// A code matches with its module prefix or without it, in exact case. The prefix has to be the
// record's own: OrderRejectedException has none in its JSON form and is not found under
// corvane_auth_core. An unknown code gives null, which a caller has to check before calling the
// decoder.
TEST(RemoteErrors, TableHasTheTwentyFourCodes) {
    // A record added to the table or dropped from it changes this number.
    EXPECT_EQ(remoteErrorCodes().size(), 24u);
    EXPECT_NE(findRemoteErrorDecoder(QStringLiteral("corvane_auth_core.AuthUserBlockedException")),
              nullptr);
    EXPECT_NE(findRemoteErrorDecoder(QStringLiteral("AuthUserBlockedException")), nullptr);
    EXPECT_EQ(findRemoteErrorDecoder(QStringLiteral("authuserblockedexception")), nullptr);
    EXPECT_EQ(findRemoteErrorDecoder(QStringLiteral("corvane_auth_core.OrderRejectedException")),
              nullptr);
    EXPECT_EQ(findRemoteErrorDecoder(QStringLiteral("StoreBusy")), nullptr);
}

TEST(RemoteErrors, EachCodeDecodesToItsRecord) {
    // Calls the decoder straight away, so the code has to be in the table. The payload is empty,
    // and the decoder returns the exception as a pointer instead of throwing it.
    const auto decoded = [](const char* code) {
        return findRemoteErrorDecoder(QString::fromLatin1(code))(QByteArrayView());
    };
    // Bare and prefixed codes are mixed here, so both ways into the table are used.
    rethrowAs<AccountDeletedException>(decoded("AccountDeletedException"));
    rethrowAs<AuthUserNotFoundException>(decoded("AuthUserNotFoundException"));
    rethrowAs<GitHubAccessTokenVerificationException>(
        decoded("corvane_auth_idp.GitHubAccessTokenVerificationException"));
    rethrowAs<GoogleIdTokenVerificationException>(decoded("GoogleIdTokenVerificationException"));
    rethrowAs<ListingRefusedException>(decoded("ListingRefusedException"));
    rethrowAs<RefreshTokenInvalidSecretException>(decoded("RefreshTokenInvalidSecretException"));
    rethrowAs<RefreshTokenMalformedException>(
        decoded("corvane_auth_core.RefreshTokenMalformedException"));
    rethrowAs<RefreshTokenNotFoundException>(decoded("RefreshTokenNotFoundException"));
    rethrowAs<SignInWhileAuthenticatedException>(
        decoded("corvane_auth_core.SignInWhileAuthenticatedException"));
    rethrowAs<StrategyRefusedException>(decoded("StrategyRefusedException"));
    rethrowAs<UsernameRefusedException>(decoded("UsernameRefusedException"));
    // Records without fields skip whatever the payload holds.
    EXPECT_EQ(
        rethrowAs<AuthUserBlockedException>(findRemoteErrorDecoder(QStringLiteral(
                                                "AuthUserBlockedException"))(hex("08 01 12 01 61")))
            .toString(),
        QStringLiteral("AuthUserBlockedException()"));
}

TEST(RemoteErrors, FallbacksAndOptionalFields) {
    // The code is not optional and falls back to unknown; the other fields are optional and stay
    // absent.
    const OrderRejectedException empty = OrderRejectedException::fromBuffer(QByteArray());
    EXPECT_EQ(empty.code, OrderRejection::unknown);
    // The operands are optionals, so this tests presence, not value: a long_ holding false would
    // count as present.
    EXPECT_FALSE(empty.symbol || empty.kind || empty.long_ || empty.limit || empty.required ||
                 empty.equity || empty.trail);
    EXPECT_EQ(empty.toString(),
              QStringLiteral("OrderRejectedException(code: OrderRejection.unknown, symbol: null, "
                             "kind: null, long: null, limit: null, required: null, equity: null, "
                             "trail: null)"));

    // 08 0f is code 15, which reads as unknown. Field 8 (40) is still read after it, so an unknown
    // code does not stop the rest of the record.
    const OrderRejectedException odd = OrderRejectedException::fromBuffer(hex("08 0f 40 0b"));
    EXPECT_EQ(odd.code, OrderRejection::unknown);
    EXPECT_EQ(odd.trail, TrailProblemWire::invalidPlan);
    EXPECT_EQ(OrderRejectedException::fromBuffer(hex("40 01")).trail,
              TrailProblemWire::stepBelowTick);

    // Field by field: code 11, symbol "ABC", kind "limit", long true, field 6 = 100.0 and field 7
    // = 1.5. The last nine bytes are field 8 as a fixed64 (41). The trail is read from a varint
    // (40), so the wrong wire type is skipped and the trail stays absent.
    const OrderRejectedException full = OrderRejectedException::fromBuffer(
        hex("08 0b 12 03 41 42 43 1a 05 6c 69 6d 69 74 20 01"
            "31 00 00 00 00 00 00 59 40 39 00 00 00 00 00 00 f8 3f 41 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(full.toString(),
              QStringLiteral("OrderRejectedException(code: OrderRejection.insufficientMargin, "
                             "symbol: ABC, kind: limit, long: true, limit: null, required: 100.0, "
                             "equity: 1.5, trail: null)"));
    // The two forms treat absence differently: the text prints null, while the JSON leaves out
    // limit and trail. In the JSON the enum appears by its bare name, and a whole double keeps its
    // decimal, 100.0.
    EXPECT_EQ(
        core::writeJson(full.toJson()),
        R"({"__className__":"OrderRejectedException","code":"insufficientMargin","symbol":"ABC","kind":"limit","long":true,"required":100.0,"equity":1.5})");

    EXPECT_EQ(UsernameRefusedException::fromBuffer(hex("08 00")).status, UsernameStatus::available);
    EXPECT_EQ(UsernameRefusedException::fromBuffer(hex("08 06")).toString(),
              QStringLiteral("UsernameRefusedException(status: UsernameStatus.alreadyNamed)"));

    const ChatRefusedException chat = ChatRefusedException::fromBuffer(hex("08 01"));
    EXPECT_EQ(chat.code, ChatRefusal::length);
    EXPECT_FALSE(chat.maxLength.has_value());
    EXPECT_EQ(chat.toString(),
              QStringLiteral("ChatRefusedException(code: ChatRefusal.length, maxLength: null)"));
    // what() carries the same text as toString(), compared by content because it is a C string.
    EXPECT_STREQ(chat.what(), "ChatRefusedException(code: ChatRefusal.length, maxLength: null)");
    EXPECT_EQ(AccountDeletedException::fromBuffer(hex("0a 02 67 6f")).toString(),
              QStringLiteral("AccountDeletedException(message: go)"));
}

// The list sits in a wrapper record, field 2, so that absent and empty stay apart. No bytes give
// null in the text and no key in the JSON, while 12 00 gives an empty list and "errors":[].
TEST(RemoteErrors, StrategyRefusalErrorsList) {
    const StrategyRefusedException absent = StrategyRefusedException::fromBuffer(hex("08 01"));
    EXPECT_FALSE(absent.errors.has_value());
    EXPECT_FALSE(absent.toJson().contains("errors"));
    EXPECT_EQ(absent.toString(),
              QStringLiteral("StrategyRefusedException(code: StrategyRefusal.doesNotCheck, "
                             "errors: null, input: null, limit: null, retryAfterMs: null)"));

    const StrategyRefusedException empty = StrategyRefusedException::fromBuffer(hex("08 01 12 00"));
    ASSERT_TRUE(empty.errors.has_value());
    EXPECT_TRUE(empty.errors->empty());
    EXPECT_EQ(core::writeJson(empty.toJson()),
              R"({"__className__":"StrategyRefusedException","code":"doesNotCheck","errors":[]})");

    // One error {line 3, col 7, "bad"}, then input and limit.
    const StrategyRefusedException full = StrategyRefusedException::fromBuffer(
        hex("08 05 12 0b 0a 09 08 03 10 07 1a 03 62 61 64 1a 01 78 20 00 28 e8 07"));
    // The wrapper has 11 bytes (0b): tag and length of one record, then its 9 bytes, 08 03, 10 07
    // and 1a 03 62 61 64. After it come input "x", field 4 = 0 and field 5 = e8 07, which is 104 +
    // 7 * 128 = 1000.
    ASSERT_TRUE(full.errors.has_value());
    // Has to hold before front() is called, which is undefined on an empty vector.
    ASSERT_EQ(full.errors->size(), 1u);
    EXPECT_EQ(full.errors->front(),
              (StrategyErrorWire{.line = 3, .col = 7, .message = QStringLiteral("bad")}));
    EXPECT_EQ(full.limit, 0) << "an optional field sent as 0 is present";
    EXPECT_EQ(full.retryAfterMs, 1000);
    EXPECT_EQ(
        core::writeJson(full.toJson()),
        R"({"__className__":"StrategyRefusedException","code":"badSweep","errors":[{"__className__":"StrategyErrorWire","line":3,"col":7,"message":"bad"}],"input":"x","limit":0,"retryAfterMs":1000})");
    // In the text form the list is printed as its JSON, while the other fields keep the name:
    // value form.
    EXPECT_EQ(full.toString(),
              QStringLiteral("StrategyRefusedException(code: StrategyRefusal.badSweep, errors: "
                             "[{\"__className__\":\"StrategyErrorWire\",\"line\":3,\"col\":7,"
                             "\"message\":\"bad\"}], input: x, limit: 0, retryAfterMs: 1000)"));
}

// The class name includes the module prefix for a record that has one. The code of
// ListingRefusedException is written even at its fallback, as the field is not optional.
TEST(RemoteErrors, ClassNamesOfTheJsonForm) {
    EXPECT_EQ(AuthUserBlockedException{}.toJson().dump(),
              R"({"__className__":"corvane_auth_core.AuthUserBlockedException"})");
    EXPECT_EQ(GoogleIdTokenVerificationException{}.toJson().dump(),
              R"({"__className__":"corvane_auth_idp.GoogleIdTokenVerificationException"})");
    EXPECT_EQ(ListingRefusedException{}.toJson().dump(),
              R"({"__className__":"ListingRefusedException","code":"unknown"})");
}

TEST(BadRequestRule, FromTheBodyOfA400) {
    // Builds the body of a 400 reply: a PbRpcError whose payload holds the encoded record that the
    // code names.
    const auto body = [](const char* code, const char* message, QByteArray payload = {}) {
        return PbRpcError{.code = QString::fromLatin1(code),
                          .payload = std::move(payload),
                          .message = QString::fromLatin1(message)}
            .writeToBuffer();
    };
    // Without a code there is no record to decode, so the message is all that is passed on.
    const auto badRequest = rethrowAs<CorvaneClientBadRequest>(badRequestError(body("", "m")));
    EXPECT_EQ(badRequest.message(), QStringLiteral("m"));
    EXPECT_EQ(badRequest.toString(), QStringLiteral("CorvaneClientException: m, statusCode = 400"));
    // 0f has the invalid wire type 7, so the body cannot be read. This does not surface as a
    // format error: the result is still a bad request, with an empty message.
    EXPECT_EQ(rethrowAs<CorvaneClientBadRequest>(badRequestError(hex("0f"))).message(), QString());

    // The narrow handler stands first; behind a general handler that matched both types, a wrong
    // result would go unnoticed.
    try {
        std::rethrow_exception(badRequestError(body("Other", "")));
    } catch (const CorvaneClientBadRequest&) {
        ADD_FAILURE() << "an unknown code is not a bad request";
    } catch (const CorvaneClientException& unknown) {
        // The message in the body was empty, and the code appears in its place.
        EXPECT_EQ(unknown.message(), QStringLiteral("Other"));
        EXPECT_EQ(unknown.statusCode(), 400);
    }

    // A known code selects the decoder, and the record comes from the payload 08 04; the message
    // plays no part in it.
    const auto listing = rethrowAs<ListingRefusedException>(
        badRequestError(body("ListingRefusedException", "ignored", hex("08 04"))));
    EXPECT_EQ(listing.code, ListingRefusal::tickerTaken);
    // The payload ends right after its tag. Unlike an unreadable body, this throws from
    // badRequestError itself instead of coming back as an exception pointer, so a caller has to
    // expect both.
    EXPECT_THROW(badRequestError(body("ListingRefusedException", "", hex("08"))), PbFormatError);
}

}  // namespace
}  // namespace pm::api
