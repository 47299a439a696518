// The exchange endpoint's order and account methods: the bytes each request encodes to, the two
// flags it is sent with, and how each reply reads. Expected bytes are hand-encoded.
#include <gtest/gtest.h>

#include <QByteArray>

#include <deque>

#include "../wire_test_support.h"
#include "api/generated/endpoints.h"
#include "support/run_task.h"

namespace {

using namespace pm::api;
using pm::api::test::hex;
using pm::test::runTask;

// One call as the endpoint handed it over, with the encoded body and the two flags kept apart so
// that each can be checked.
struct SentCall {
    QString endpoint;
    QString method;
    QByteArray body;
    bool bearer;
    bool idempotency;
};

// Our own caller: records each call and answers with the next scripted reply body.
class RecordingCaller : public EndpointCaller {
  public:
    QCoro::Task<QByteArray> call(QString endpoint, QString method, QByteArray body, bool sendBearer,
                                 bool sendIdempotencyKey, CallOptions) override {
        // Recorded before the reply is chosen, so a call whose reply later fails to decode is
        // still listed.
        calls.push_back({endpoint, method, body, sendBearer, sendIdempotencyKey});
        QByteArray reply;
        // With no scripted reply left, the body stays empty. Tests rely on this both to ignore
        // replies and to check how an empty one is read.
        if (!replies.empty()) {
            reply = replies.front();
            replies.pop_front();
        }
        co_return reply;
    }

    std::vector<SentCall> calls;
    std::deque<QByteArray> replies;
};

TEST(ExchangeOrders, RequestsEncodeAsTheFieldRulesSay) {
    RecordingCaller caller;
    EndpointExchange exchange(caller);

    // Market order without brackets: fields 1 to 4 only. "CLD" "buy" "market" 2.
    runTask(exchange.place({.symbol = QStringLiteral("CLD"),
                            .side = QStringLiteral("buy"),
                            .kind = QStringLiteral("market"),
                            .qty = 2}));
    // Take-profit of 0 is present, so field 6 is written with eight zero bytes.
    runTask(exchange.place({.symbol = QStringLiteral("CLD"),
                            .side = QStringLiteral("sell"),
                            .kind = QStringLiteral("limit"),
                            .qty = 0,
                            .price = 1.5,
                            .takeProfit = 0.0}));
    // The zero here is a plain value, not an optional one, so it is left out and only the id is
    // encoded. Compare the take-profit of 0 above, which is written.
    runTask(exchange.modify(QStringLiteral("o1"), 0.0));
    runTask(exchange.setBrackets({.symbol = QStringLiteral("CLD")}));
    runTask(exchange.setTrail({.symbol = QStringLiteral("CLD")}));
    // Differs from the call before it only in that the plan is present, though empty. It must add
    // field 2 with length 0, the bytes 12 00, so that the two cases stay distinct on the wire.
    runTask(exchange.setTrail({.symbol = QStringLiteral("CLD"), .plan = QString()}));
    runTask(exchange.cancel(QStringLiteral("o1")));
    runTask(exchange.flatten(QStringLiteral("CLD")));
    runTask(exchange.reverse(QStringLiteral("CLD")));
    runTask(exchange.savePrefs(QStringLiteral("{}")));

    // In the order of the calls above. Each field starts with a tag of field number times 8 plus
    // wire type: 0a is field 1 with a length, 20 is field 4 as a varint, and 29 and 31 are fields
    // 5 and 6 as eight-byte values. So 0a 03 43 4c 44 reads as field 1, three bytes, "CLD".
    const std::vector<std::pair<const char*, QByteArray>> expected = {
        {"place", hex("0a03434c441203627579"
                      "1a066d61726b6574"
                      "2002")},
        // qty 0 is not written; price 1.5 = 0x3FF8000000000000 little-endian.
        {"place", hex("0a03434c44120473656c6c"
                      "1a056c696d6974"
                      "29000000000000f83f"
                      "310000000000000000")},
        {"modify", hex("0a026f31")},
        {"setBrackets", hex("0a03434c44")},
        {"setTrail", hex("0a03434c44")},
        {"setTrail", hex("0a03434c441200")},
        {"cancel", hex("0a026f31")},
        {"flatten", hex("0a03434c44")},
        {"reverse", hex("0a03434c44")},
        {"savePrefs", hex("0a027b7d")},
    };
    // Must stop the test on a mismatch, since the loop indexes the recorded calls by the length of
    // the expected list.
    ASSERT_EQ(caller.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const SentCall& call = caller.calls[i];
        EXPECT_EQ(call.endpoint, QStringLiteral("exchange"));
        EXPECT_EQ(call.method, QString::fromLatin1(expected[i].first));
        // Compared as hex so that a failure prints readable bytes, along with the method
        // concerned.
        EXPECT_EQ(call.body.toHex(), expected[i].second.toHex()) << expected[i].first;
        EXPECT_TRUE(call.bearer);
        EXPECT_TRUE(call.idempotency) << "order actions and savePrefs change the server";
    }
}

TEST(ExchangeOrders, ReadsSendNoIdempotencyKeyAndEmptyRepliesReadAsDefaults) {
    RecordingCaller caller;
    EndpointExchange exchange(caller);

    // No replies are scripted, so each call in this test gets an empty body. An order id is not
    // optional and therefore reads as an empty string.
    EXPECT_EQ(runTask(exchange.place({.symbol = QStringLiteral("CLD"),
                                      .side = QStringLiteral("buy"),
                                      .kind = QStringLiteral("market"),
                                      .qty = 1})),
              QString());
    EXPECT_EQ(runTask(exchange.prefs()), std::nullopt) << "an empty reply is absent, not empty";
    const TraderNameWire name = runTask(exchange.handle());
    EXPECT_FALSE(name.name.has_value());
    EXPECT_FALSE(name.imageUrl.has_value());
    // Joined with "or", so a single check fails if even one of the five flags is set.
    EXPECT_FALSE(name.github || name.apple || name.listingAdmin || name.strategyAvailable ||
                 name.hasStrategy);

    // Index 0 is the order, 1 the preferences and 2 the handle; the checks below depend on that
    // order.
    ASSERT_EQ(caller.calls.size(), 3u);
    EXPECT_EQ(caller.calls[1].method, QStringLiteral("prefs"));
    // A method without arguments sends no bytes at all.
    EXPECT_EQ(caller.calls[1].body, QByteArray());
    EXPECT_FALSE(caller.calls[1].idempotency);
    EXPECT_EQ(caller.calls[2].method, QStringLiteral("handle"));
    EXPECT_FALSE(caller.calls[2].idempotency);
    EXPECT_TRUE(caller.calls[2].bearer);
}

TEST(ExchangeOrders, RepliesCarryTheirValues) {
    RecordingCaller caller;
    EndpointExchange exchange(caller);
    // Used up from the front, so the order must match the calls below. In the handle reply, 0a 03
    // is a three-byte name, 10 01 sets field 2, 22 05 is a five-byte field 4, and 38 01 sets field
    // 7. The fields not sent keep their defaults.
    caller.replies = {
        hex("0a026f37"),  // place: "o7"
        hex("0a00"),      // prefs: present and empty
        hex("0a03616e6e1001"
            "2205682e706e67"
            "3801"),  // handle: "ann", github, imageUrl, hasStrategy
    };
    EXPECT_EQ(runTask(exchange.place({.symbol = QStringLiteral("CLD"),
                                      .side = QStringLiteral("buy"),
                                      .kind = QStringLiteral("market"),
                                      .qty = 1})),
              QStringLiteral("o7"));
    // Field 1 with length 0 reads as a present, empty string, whereas an empty reply reads as
    // absent.
    EXPECT_EQ(runTask(exchange.prefs()), std::optional<QString>(QString()));
    const TraderNameWire name = runTask(exchange.handle());
    EXPECT_EQ(name.name, std::optional<QString>(QStringLiteral("ann")));
    EXPECT_TRUE(name.github);
    EXPECT_FALSE(name.apple);
    EXPECT_EQ(name.imageUrl, std::optional<QString>(QStringLiteral("h.png")));
    EXPECT_TRUE(name.hasStrategy);
    // Comparing the dumped text also fixes the order of the keys and shows that flags which are
    // false are still written out.
    EXPECT_EQ(QString::fromStdString(name.toJson().dump()),
              QStringLiteral(R"({"__className__":"TraderNameWire","name":"ann","github":true,)"
                             R"("apple":false,"imageUrl":"h.png","listingAdmin":false,)"
                             R"("strategyAvailable":false,"hasStrategy":true})"));
}

TEST(ExchangeOrders, UndecodableReplyFailsTheCall) {
    RecordingCaller caller;
    EndpointExchange exchange(caller);
    // 0a 05 announces five bytes for field 1, and none follow.
    caller.replies = {hex("0a05")};  // a length running past the end
    // The failure has to reach whoever awaits the call, instead of a default value being returned.
    // The exception's type is left open.
    EXPECT_ANY_THROW(runTask(exchange.handle()));
}

}  // namespace
