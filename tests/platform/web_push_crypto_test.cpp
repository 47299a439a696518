#include <gtest/gtest.h>

#include "platform/web_push_crypto.h"

namespace web_push_crypto_test {

using namespace pm::platform::webpush;

// The worked example of RFC 8291, appendix A.
struct Rfc8291 {
    static QByteArray raw(const char* text) { return fromBase64Url(QByteArray(text)); }
    const QByteArray plaintext = "When I grow up, I want to be a watermelon";
    const QByteArray uaPrivate = raw("q1dXpw3UpT5VOmu_cf_v6ih07Aems3njxI-JWgLcM94");
    const QByteArray uaPublic = raw(
        "BCVxsr7N_eNgVRqvHtD0zTZsEc6-VV-JvLexhqUzORcxaOzi6-AYWXvTBHm4bjyPjs7Vd8pZGH6SRpkNtoIAiw4");
    const QByteArray auth = raw("BTBZMqHH6r4Tts7J_aSIgg");
    const QByteArray asPrivate = raw("yfWPiYE-n46HLnH0KqZOF1fJJU3MYrct3AELtAQ-oRw");
    const QByteArray asPublic = raw(
        "BP4z9KsN6nGRTbVYI_c7VJSPQTBtkgcy27mlmlMoZIIgDll6e3vCYLocInmYWAmS6TlzAC8wEqKK6PBru3jl7A8");
    const QByteArray salt = raw("DGv6ra1nlYgDCS1FRnbzlw");
    const QByteArray message =
        raw("DGv6ra1nlYgDCS1FRnbzlwAAEABBBP4z9KsN6nGRTbVYI_"
            "c7VJSPQTBtkgcy27mlmlMoZIIgDll6e3vCYLocInmYWAmS"
            "6TlzAC8wEqKK6PBru3jl7A_"
            "yl95bQpu6cVPTpK4Mqgkf1CXztLVBSt2Ks3oZwbuwXPXLWyouBWLVWGNWQexSgSxsj_Qu"
            "lcy4a-fN");
};

TEST(WebPushCrypto, EncryptsTheRfcExampleByteForByte) {
    const Rfc8291 rfc;
    const KeyPair sender = KeyPair::fromPrivateKey(rfc.asPrivate);
    EXPECT_EQ(sender.publicKey(), rfc.asPublic);
    EXPECT_EQ(KeyPair::fromPrivateKey(rfc.uaPrivate).publicKey(), rfc.uaPublic);
    const QByteArray sent =
        encrypt(rfc.plaintext, Subscription{.publicKey = rfc.uaPublic, .authSecret = rfc.auth},
                sender, rfc.salt);
    EXPECT_EQ(toBase64Url(sent), toBase64Url(rfc.message));
}

TEST(WebPushCrypto, DecryptsTheRfcExample) {
    const Rfc8291 rfc;
    EXPECT_EQ(decrypt(rfc.message, KeyPair::fromPrivateKey(rfc.uaPrivate), rfc.auth),
              rfc.plaintext);
}

TEST(WebPushCrypto, FreshKeysRoundTripAndEveryMessageDiffers) {
    const KeyPair receiver = KeyPair::generate();
    const QByteArray auth = randomBytes(kAuthSecretSize);
    const Subscription to{.publicKey = receiver.publicKey(), .authSecret = auth};
    const QByteArray text = R"({"title":"CLD buy filled","body":"Bought 3 at 101.5"})";
    const QByteArray first = encrypt(text, to);
    const QByteArray second = encrypt(text, to);
    EXPECT_NE(first, second);
    EXPECT_EQ(decrypt(first, receiver, auth), text);
    EXPECT_EQ(decrypt(second, receiver, auth), text);
    // The private half reads back into the same key.
    EXPECT_EQ(KeyPair::fromPrivateKey(receiver.privateKey()).publicKey(), receiver.publicKey());
}

TEST(WebPushCrypto, RefusesWhatDoesNotDecrypt) {
    const Rfc8291 rfc;
    const KeyPair receiver = KeyPair::fromPrivateKey(rfc.uaPrivate);
    QByteArray flipped = rfc.message;
    flipped[flipped.size() - 20] = static_cast<char>(flipped[flipped.size() - 20] ^ 1);
    QByteArray wrongAuth = rfc.auth;
    wrongAuth[0] = static_cast<char>(wrongAuth[0] ^ 1);
    QByteArray badKey = rfc.message;
    badKey[30] = static_cast<char>(badKey[30] ^ 0x55);  // inside the sender's point
    const struct {
        const char* what;
        QByteArray message;
        QByteArray auth;
    } cases[] = {
        {"a changed byte", flipped, rfc.auth},
        {"another auth secret", rfc.message, wrongAuth},
        {"a cut message", rfc.message.left(90), rfc.auth},
        {"no header", QByteArray(10, 'x'), rfc.auth},
        {"a sender key off the curve", badKey, rfc.auth},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(decrypt(c.message, receiver, c.auth), WebPushError) << c.what;
    }
    EXPECT_THROW(KeyPair::fromPrivateKey(QByteArray(32, '\0')), WebPushError);
    EXPECT_THROW(KeyPair::fromPrivateKey(QByteArray(31, '\1')), WebPushError);
    EXPECT_THROW(encrypt(QByteArray(kRecordSize, 'x'),
                         Subscription{.publicKey = rfc.uaPublic, .authSecret = rfc.auth}),
                 WebPushError);
    EXPECT_THROW(fromBase64Url("not base64!"), WebPushError);
}

TEST(WebPushCrypto, VapidHeadersVerifyForTheirOriginAndTimeOnly) {
    const KeyPair key = KeyPair::generate();
    const QUrl endpoint(QStringLiteral("https://push.example:8443/up/abc?x=1"));
    const std::int64_t now = 1'800'000'000;
    const QByteArray header = vapidAuthorization(
        endpoint, key, QStringLiteral("mailto:floor@example.invalid"), now + 3600);
    ASSERT_TRUE(header.startsWith("vapid t="));
    EXPECT_EQ(verifyVapid(header, endpoint, now), key.publicKey());
    EXPECT_EQ(verifyVapid(header, QUrl(QStringLiteral("https://push.example:8443/other")), now),
              key.publicKey());
    EXPECT_THROW(verifyVapid(header, QUrl(QStringLiteral("https://elsewhere.example/up")), now),
                 WebPushError);
    EXPECT_THROW(verifyVapid(header, endpoint, now + 7200), WebPushError);
    QByteArray forged = header;
    forged.replace(", k=" + toBase64Url(key.publicKey()),
                   ", k=" + toBase64Url(KeyPair::generate().publicKey()));
    EXPECT_THROW(verifyVapid(forged, endpoint, now), WebPushError);
}

}  // namespace web_push_crypto_test
