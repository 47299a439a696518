/*
 * Encrypts, decrypts and signs Web Push messages with OpenSSL's P-256, HMAC, AES-GCM and ECDSA
 * calls. Sending runs from encrypt() through sealRecord(), which agrees on a secret with ecdh(),
 * turns it into a key and nonce in contentKeys() and writes header and ciphertext. decrypt() reads
 * that same layout back and derives the same keys from the other half of each pair.
 * vapidAuthorization() and verifyVapid() are a second pair, joined by originOf() and the two
 * signature converters. Failures leave as WebPushError, so OpenSSL objects sit in owning pointers
 * that release them during unwinding.
 */
#include "platform/web_push_crypto.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

namespace pm::platform::webpush {

// Sole owner of the OpenSSL key. KeyPair copies share one Impl through a shared_ptr, so the key is
// freed once, with the last copy. Copying an Impl itself would free the key twice. The key may
// still be null if creation fails, which EVP_PKEY_free accepts.
struct KeyPair::Impl {
    EVP_PKEY* key = nullptr;
    ~Impl() { EVP_PKEY_free(key); }
};

namespace web_push_crypto {

// Deleters for unique_ptr, one for each OpenSSL type, because fail() throws from the middle of
// functions that hold several of these objects.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
// BN_clear_free wipes the number before releasing it, because these hold private scalars.
struct BnFree {
    void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
struct ParamBldFree {
    void operator()(OSSL_PARAM_BLD* bld) const { OSSL_PARAM_BLD_free(bld); }
};
struct ParamFree {
    void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
struct SigFree {
    void operator()(ECDSA_SIG* sig) const { ECDSA_SIG_free(sig); }
};
struct GroupFree {
    void operator()(EC_GROUP* group) const { EC_GROUP_free(group); }
};
struct PointFree {
    void operator()(EC_POINT* point) const { EC_POINT_free(point); }
};

using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// Marked noreturn, so callers may use a checked value right after the test without another branch.
[[noreturn]] void fail(const char* what) {
    throw WebPushError(what);
}

// OpenSSL reports failure as 0 or as a negative number, so anything but 1 counts as failure.
void check(int result, const char* what) {
    if (result != 1) {
        fail(what);
    }
}

const unsigned char* bytes(QByteArrayView view) {
    return reinterpret_cast<const unsigned char*>(view.data());
}

// The writable overload, picked for a non-const QByteArray. Its data() detaches, so writing does
// not reach other arrays that share the buffer; const arrays go to the view overload above.
unsigned char* bytes(QByteArray& array) {
    return reinterpret_cast<unsigned char*>(array.data());
}

// An EC key from OSSL_PARAMs of group, public point and (optionally) private scalar.
Pkey keyFrom(QByteArrayView publicKey, const BIGNUM* privateKey) {
    // The builder refers to the pushed point and scalar until OSSL_PARAM_BLD_to_param() copies
    // them, so both must stay alive up to that call.
    std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> build(OSSL_PARAM_BLD_new());
    if (!build ||
        OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) !=
            1 ||
        OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, publicKey.data(),
                                         static_cast<size_t>(publicKey.size())) != 1 ||
        (privateKey != nullptr &&
         OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, privateKey) != 1)) {
        fail("webpush: key parameters");
    }
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(build.get()));
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key,
                          privateKey != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                          params.get()) != 1) {
        fail("webpush: not a P-256 key");
    }
    // Takes ownership before the next check, so a rejected point does not leak the key.
    Pkey owned(key);
    // fromdata takes the point as given: check that it is on the curve.
    PkeyCtx checker(EVP_PKEY_CTX_new_from_pkey(nullptr, owned.get(), nullptr));
    if (!checker || EVP_PKEY_public_check(checker.get()) != 1) {
        fail("webpush: not a P-256 key");
    }
    return owned;
}

// The gate for public keys that come from outside: a subscription, a message header or a VAPID
// header. The leading 4 marks an uncompressed point, followed by 32 bytes each of x and y (1 + 32
// + 32 = 65). The size test comes first, so an empty view is never indexed.
Pkey publicKeyFrom(QByteArrayView publicKey) {
    if (publicKey.size() != kPublicKeySize || publicKey[0] != '\x04') {
        fail("webpush: a public key is 65 bytes, uncompressed");
    }
    return keyFrom(publicKey, nullptr);
}

QByteArray encodedPublicKey(EVP_PKEY* key) {
    unsigned char* out = nullptr;
    // OpenSSL allocates the buffer, which has to be released with OPENSSL_free. On failure the
    // size is 0, the result is empty and the length test below throws.
    const size_t size = EVP_PKEY_get1_encoded_public_key(key, &out);
    QByteArray result(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    OPENSSL_free(out);
    if (result.size() != kPublicKeySize) {
        fail("webpush: public key encoding");
    }
    return result;
}

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data) {
    QByteArray out(32, '\0');
    unsigned int size = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes(data),
             static_cast<size_t>(data.size()), bytes(out), &size) == nullptr ||
        size != 32) {
        fail("webpush: HMAC");
    }
    return out;
}

// HKDF with SHA-256 (RFC 5869) for outputs of at most one block, as Web Push uses it.
QByteArray hkdf(QByteArrayView salt, QByteArrayView ikm, QByteArrayView info, int length) {
    const QByteArray prk = hmacSha256(salt, ikm);
    QByteArray block(info.data(), info.size());
    block.append('\x01');
    return hmacSha256(prk, block).left(length);
}

// The shared secret of one side's private key and the other side's public key. Both sides get the
// same bytes, which lets decrypt() rebuild what sealRecord() derived.
QByteArray ecdh(const KeyPair& own, EVP_PKEY* peer) {
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own.impl().key, nullptr));
    size_t size = 0;
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer(ctx.get(), peer) != 1 ||
        EVP_PKEY_derive(ctx.get(), nullptr, &size) != 1) {
        fail("webpush: key agreement");
    }
    QByteArray secret(static_cast<qsizetype>(size), '\0');
    check(EVP_PKEY_derive(ctx.get(), bytes(secret), &size), "webpush: key agreement");
    secret.resize(static_cast<qsizetype>(size));
    return secret;
}

struct ContentKeys {
    QByteArray cek;    // 16 bytes
    QByteArray nonce;  // 12 bytes
};

// The content encryption key and nonce of RFC 8291 section 3.4.
ContentKeys contentKeys(QByteArrayView ecdhSecret, QByteArrayView authSecret,
                        QByteArrayView receiverPublic, QByteArrayView senderPublic,
                        QByteArrayView salt) {
    QByteArray keyInfo("WebPush: info");
    keyInfo.append('\0').append(receiverPublic.data(), receiverPublic.size());
    keyInfo.append(senderPublic.data(), senderPublic.size());
    const QByteArray ikm = hkdf(authSecret, ecdhSecret, keyInfo, 32);
    return ContentKeys{
        .cek = hkdf(salt, ikm, QByteArrayLiteral("Content-Encoding: aes128gcm\0"), 16),
        .nonce = hkdf(salt, ikm, QByteArrayLiteral("Content-Encoding: nonce\0"), 12),
    };
}

// Runs AES-128-GCM in either direction. Encrypting ignores `tag` and returns the ciphertext with a
// new 16-byte tag at its end. Decrypting needs the tag apart from the ciphertext, exactly 16
// bytes, and returns the plaintext.
QByteArray aesGcm(bool encrypting, const ContentKeys& keys, QByteArrayView input,
                  QByteArrayView tag) {
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    // The nonce length is not set because GCM's default is 12 bytes, the length contentKeys()
    // produces.
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, bytes(keys.cek),
                                  bytes(keys.nonce), encrypting ? 1 : 0) != 1) {
        fail("webpush: cipher");
    }
    // GCM output is as long as its input; the extra 16 bytes are room for the tag when encrypting.
    QByteArray out(input.size() + 16, '\0');
    int written = 0;
    check(EVP_CipherUpdate(ctx.get(), bytes(out), &written, bytes(input),
                           static_cast<int>(input.size())),
          "webpush: cipher");
    // The expected tag must be in place before EVP_CipherFinal_ex, which compares it.
    if (!encrypting) {
        check(
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, const_cast<char*>(tag.data())),
            "webpush: cipher");
    }
    int last = 0;
    // When decrypting, this is where a wrong key, a changed ciphertext or a wrong tag shows. The
    // bytes already in `out` are unauthenticated until then, so they must not be used before this
    // call succeeds.
    if (EVP_CipherFinal_ex(ctx.get(), bytes(out) + written, &last) != 1) {
        fail("webpush: the message does not decrypt");
    }
    written += last;
    if (encrypting) {
        check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, bytes(out) + written),
              "webpush: cipher");
        written += 16;
    }
    out.resize(written);
    return out;
}

// Most significant byte first: 4096 (0x1000) becomes 00 00 10 00. decrypt() reads it back in the
// same order.
QByteArray bigEndian32(quint32 value) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((value >> (8 * (3 - i))) & 0xff);
    }
    return out;
}

QByteArray jsonPart(const QJsonObject& object) {
    return toBase64Url(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Leaves scheme, host and any explicit port. The signer and the verifier both build the audience
// here, so the two strings can be compared directly.
QString originOf(const QUrl& url) {
    return url
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                  QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

// ES256 signatures are r || s, 32 bytes each; OpenSSL gives and takes DER.
QByteArray derToRaw(QByteArrayView der) {
    // d2i_ECDSA_SIG advances the pointer it is given, so it gets a local one.
    const unsigned char* cursor = bytes(der);
    std::unique_ptr<ECDSA_SIG, SigFree> sig(
        d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size())));
    if (!sig) {
        fail("webpush: signature");
    }
    QByteArray raw(64, '\0');
    // DER drops leading zero bytes, so r or s can be shorter than 32 bytes; padding on the left
    // keeps s starting at offset 32.
    if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), bytes(raw), 32) != 32 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), bytes(raw) + 32, 32) != 32) {
        fail("webpush: signature");
    }
    return raw;
}

QByteArray rawToDer(QByteArrayView raw) {
    if (raw.size() != 64) {
        fail("webpush: an ES256 signature is 64 bytes");
    }
    std::unique_ptr<ECDSA_SIG, SigFree> sig(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(bytes(raw), 32, nullptr);
    BIGNUM* s = BN_bin2bn(bytes(raw) + 32, 32, nullptr);
    // ECDSA_SIG_set0 takes over r and s when it succeeds, and from then on `sig` frees them. On
    // the failure path they still belong to this function, hence the two BN_free calls, which
    // accept null.
    if (!sig || r == nullptr || s == nullptr || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        fail("webpush: signature");
    }
    unsigned char* out = nullptr;
    const int size = i2d_ECDSA_SIG(sig.get(), &out);
    QByteArray der(reinterpret_cast<const char*>(out), size);
    OPENSSL_free(out);
    return der;
}

}  // namespace web_push_crypto

using namespace web_push_crypto;

KeyPair KeyPair::generate() {
    // Made before the key, so the new key has an owner from the moment it exists.
    auto impl = std::make_shared<Impl>();
    impl->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (impl->key == nullptr) {
        fail("webpush: key generation");
    }
    return KeyPair(std::move(impl));
}

KeyPair KeyPair::fromPrivateKey(QByteArrayView privateKey) {
    if (privateKey.size() != kPrivateKeySize) {
        fail("webpush: a private key is 32 bytes");
    }
    std::unique_ptr<BIGNUM, BnFree> scalar(
        BN_bin2bn(bytes(privateKey), static_cast<int>(privateKey.size()), nullptr));
    std::unique_ptr<EC_GROUP, GroupFree> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    // A valid scalar lies between 1 and the group order minus 1. Zero would give the point at
    // infinity, which has no 65-byte encoding.
    if (!scalar || !group || BN_is_zero(scalar.get()) ||
        BN_cmp(scalar.get(), EC_GROUP_get0_order(group.get())) >= 0) {
        fail("webpush: not a P-256 private key");
    }
    std::unique_ptr<EC_POINT, PointFree> point(EC_POINT_new(group.get()));
    QByteArray publicKey(kPublicKeySize, '\0');
    if (!point ||
        EC_POINT_mul(group.get(), point.get(), scalar.get(), nullptr, nullptr, nullptr) != 1 ||
        EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED,
                           bytes(publicKey), kPublicKeySize, nullptr) != kPublicKeySize) {
        fail("webpush: not a P-256 private key");
    }
    auto impl = std::make_shared<Impl>();
    impl->key = keyFrom(publicKey, scalar.get()).release();
    return KeyPair(std::move(impl));
}

QByteArray KeyPair::publicKey() const {
    return encodedPublicKey(impl_->key);
}

QByteArray KeyPair::privateKey() const {
    BIGNUM* raw = nullptr;
    // Allocates a new BIGNUM because `raw` is null; the owner below wipes and frees it.
    check(EVP_PKEY_get_bn_param(impl_->key, OSSL_PKEY_PARAM_PRIV_KEY, &raw),
          "webpush: no private key");
    std::unique_ptr<BIGNUM, BnFree> scalar(raw);
    QByteArray out(kPrivateKeySize, '\0');
    // Pads on the left, so a scalar with leading zero bytes still gives the 32 bytes that
    // fromPrivateKey() requires.
    if (BN_bn2binpad(scalar.get(), bytes(out), kPrivateKeySize) != kPrivateKeySize) {
        fail("webpush: no private key");
    }
    return out;
}

QByteArray randomBytes(int count) {
    QByteArray out(count, '\0');
    check(RAND_bytes(bytes(out), count), "webpush: no random bytes");
    return out;
}

// Without the trailing "=" signs a 65-byte public key becomes 87 characters and a 32-byte value
// 43.
QByteArray toBase64Url(QByteArrayView data) {
    return QByteArray(data.data(), data.size())
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray fromBase64Url(QByteArrayView text) {
    // By default Qt skips characters outside the alphabet; the abort flag turns them into an error
    // instead.
    auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(text.data(), text.size()),
        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        fail("webpush: not base64url");
    }
    return *decoded;
}

QByteArray encrypt(QByteArrayView plaintext, const Subscription& to, const KeyPair& sender,
                   QByteArrayView salt) {
    if (salt.size() != kSaltSize || to.authSecret.size() != kAuthSecretSize) {
        fail("webpush: a salt and an auth secret are 16 bytes");
    }
    // One record: the plaintext, the last-record delimiter and the 16-byte tag.
    if (plaintext.size() + 1 + 16 > kRecordSize) {
        fail("webpush: the message is too large for one record");
    }
    QByteArray record(plaintext.data(), plaintext.size());
    record.append('\x02');
    return sealRecord(record, to, sender, salt, kRecordSize);
}

QByteArray sealRecord(QByteArrayView record, const Subscription& to, const KeyPair& sender,
                      QByteArrayView salt, quint32 recordSize) {
    if (salt.size() != kSaltSize || to.authSecret.size() != kAuthSecretSize) {
        fail("webpush: a salt and an auth secret are 16 bytes");
    }
    const Pkey receiver = publicKeyFrom(to.publicKey);
    const QByteArray senderPublic = sender.publicKey();
    const ContentKeys keys =
        contentKeys(ecdh(sender, receiver.get()), to.authSecret, to.publicKey, senderPublic, salt);
    // The header is 16 bytes of salt, 4 of record size, 1 of key length and 65 of sender key, 86
    // in all, then the ciphertext and its tag. An empty plaintext still has its delimiter, so its
    // message is 86 + 1 + 16 = 103 bytes.
    QByteArray message(salt.data(), salt.size());
    message.append(bigEndian32(recordSize));
    message.append(static_cast<char>(kPublicKeySize));
    message.append(senderPublic);
    message.append(aesGcm(true, keys, record, {}));
    return message;
}

QByteArray encrypt(QByteArrayView plaintext, const Subscription& to) {
    // A new key pair and salt for each call give each message its own key and nonce. Repeating
    // both for the same subscription would reuse a GCM nonce under one key, which breaks its
    // secrecy and authentication.
    return encrypt(plaintext, to, KeyPair::generate(), randomBytes(kSaltSize));
}

QByteArray decrypt(QByteArrayView message, const KeyPair& receiver, QByteArrayView authSecret) {
    constexpr qsizetype kHeader = kSaltSize + 4 + 1;
    // The fixed 21 bytes (16 + 4 + 1) must be present before the fields below are read.
    if (message.size() < kHeader || authSecret.size() != kAuthSecretSize) {
        fail("webpush: the message is too short");
    }
    const QByteArrayView salt = message.first(kSaltSize);
    quint32 recordSize = 0;
    for (int i = 0; i < 4; ++i) {
        recordSize = (recordSize << 8) | static_cast<unsigned char>(message[kSaltSize + i]);
    }
    const int idLength = static_cast<unsigned char>(message[kSaltSize + 4]);
    // The 17 is the least a body can hold, one delimiter byte and the 16-byte tag. This also keeps
    // the slices below within the message.
    if (idLength != kPublicKeySize || message.size() < kHeader + idLength + 17) {
        fail("webpush: the header names no sender key");
    }
    const QByteArrayView senderPublic = message.sliced(kHeader, idLength);
    const QByteArrayView body = message.sliced(kHeader + idLength);
    // A push message is a single record.
    if (recordSize < 18 || static_cast<quint64>(body.size()) > recordSize) {
        fail("webpush: the message is not one record");
    }
    const Pkey sender = publicKeyFrom(senderPublic);
    const QByteArray receiverPublic = receiver.publicKey();
    const ContentKeys keys =
        contentKeys(ecdh(receiver, sender.get()), authSecret, receiverPublic, senderPublic, salt);
    QByteArray plain = aesGcm(false, keys, body.first(body.size() - 16), body.last(16));
    // Padding: zeros after the delimiter, which is 2 for the last record.
    qsizetype end = plain.size();
    // Scans back from the end: "hi" 02 00 00 has 5 bytes, the scan stops with `end` at 3, and
    // cutting at 2 leaves "hi". Zeros that belong to the plaintext survive, because the delimiter
    // after them stops the scan.
    while (end > 0 && plain[end - 1] == '\0') {
        --end;
    }
    if (end == 0 || plain[end - 1] != '\x02') {
        fail("webpush: the record's padding is wrong");
    }
    plain.truncate(end - 1);
    return plain;
}

QByteArray vapidAuthorization(const QUrl& endpoint, const KeyPair& key, const QString& subject,
                              std::int64_t expiresAt) {
    const QByteArray header = jsonPart(QJsonObject{{"typ", "JWT"}, {"alg", "ES256"}});
    const QByteArray claims = jsonPart(QJsonObject{
        {"aud", originOf(endpoint)}, {"exp", static_cast<qint64>(expiresAt)}, {"sub", subject}});
    // The signature covers the base64url text of both parts with the dot between them, not the
    // JSON itself, so these exact bytes must go into the token.
    const QByteArray signingInput = header + '.' + claims;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    size_t size = 0;
    if (!ctx ||
        EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.impl().key) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &size, bytes(signingInput),
                       static_cast<size_t>(signingInput.size())) != 1) {
        fail("webpush: signing");
    }
    QByteArray der(static_cast<qsizetype>(size), '\0');
    check(EVP_DigestSign(ctx.get(), bytes(der), &size, bytes(signingInput),
                         static_cast<size_t>(signingInput.size())),
          "webpush: signing");
    der.resize(static_cast<qsizetype>(size));
    return "vapid t=" + signingInput + '.' + toBase64Url(derToRaw(der)) +
           ", k=" + toBase64Url(key.publicKey());
}

QByteArray verifyVapid(QByteArrayView authorization, const QUrl& endpoint, std::int64_t now) {
    const QByteArray text(authorization.data(), authorization.size());
    if (!text.startsWith("vapid ")) {
        fail("webpush: not a VAPID authorization");
    }
    QByteArray token;
    QByteArray publicKey;
    // Accepts t and k in either order with spaces around them, and skips other parts. A missing t
    // leaves an empty token, which fails the three-piece test; a missing k leaves an empty key,
    // which publicKeyFrom() rejects.
    for (const QByteArray& part : text.mid(6).split(',')) {
        const QByteArray item = part.trimmed();
        if (item.startsWith("t=")) {
            token = item.mid(2);
        } else if (item.startsWith("k=")) {
            publicKey = fromBase64Url(item.mid(2));
        }
    }
    const QList<QByteArray> pieces = token.split('.');
    if (pieces.size() != 3) {
        fail("webpush: the VAPID token is not a JWT");
    }
    const Pkey key = publicKeyFrom(publicKey);
    const QByteArray der = rawToDer(fromBase64Url(pieces[2]));
    const QByteArray signingInput = pieces[0] + '.' + pieces[1];
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestVerify(ctx.get(), bytes(der), static_cast<size_t>(der.size()),
                         bytes(signingInput), static_cast<size_t>(signingInput.size())) != 1) {
        fail("webpush: the VAPID signature does not verify");
    }
    // Claims are read after the signature has verified. Text that is not a JSON object gives an
    // empty object, so `aud` reads as "" and `exp` as 0.
    const QJsonObject claims = QJsonDocument::fromJson(fromBase64Url(pieces[1])).object();
    if (claims.value(QStringLiteral("aud")).toString() != originOf(endpoint)) {
        fail("webpush: the VAPID token is for another push service");
    }
    const auto expiry = static_cast<std::int64_t>(claims.value(QStringLiteral("exp")).toDouble());
    // RFC 8292: no more than 24 hours ahead.
    if (expiry <= now || expiry > now + 24 * 3600) {
        fail("webpush: the VAPID token has expired or lives too long");
    }
    return publicKey;
}

}  // namespace pm::platform::webpush
