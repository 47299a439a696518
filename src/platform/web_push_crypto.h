#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <stdexcept>

// Web Push message encryption (RFC 8291, the "aes128gcm" content coding of RFC 8188) and the
// application server's identification (VAPID, RFC 8292), over OpenSSL. The program decrypts what
// its push distributor hands it; the floor server encrypts and signs what it sends.
namespace pm::platform::webpush {

// A message that does not decrypt, a key that does not read, a failure of the crypto library.
// The message never holds key material.
class WebPushError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kPublicKeySize = 65;   // an uncompressed P-256 point
inline constexpr int kPrivateKeySize = 32;  // the P-256 scalar
inline constexpr int kAuthSecretSize = 16;
inline constexpr int kSaltSize = 16;
inline constexpr int kRecordSize = 4096;

// A P-256 key pair. Copies share the key; the private half never leaves it except through
// privateKey(), for the keychain and the server's state file.
class KeyPair {
  public:
    static KeyPair generate();
    // From the 32-byte private scalar; throws WebPushError when it is not a valid key.
    static KeyPair fromPrivateKey(QByteArrayView privateKey);

    QByteArray publicKey() const;   // 65 bytes, uncompressed
    QByteArray privateKey() const;  // 32 bytes

    struct Impl;
    const Impl& impl() const { return *impl_; }

  private:
    explicit KeyPair(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

QByteArray randomBytes(int count);

// Base64url without padding, as Web Push and JWT write keys; decoding accepts padding and
// throws WebPushError on anything else.
QByteArray toBase64Url(QByteArrayView bytes);
QByteArray fromBase64Url(QByteArrayView text);

struct Subscription {
    QByteArray publicKey;   // the receiver's p256dh, 65 bytes
    QByteArray authSecret;  // 16 bytes
};

// Encrypts one push message as a single record. `sender` and `salt` are fresh for every message;
// the overload without them makes both. Throws WebPushError for a bad subscription key or a
// plaintext too large for one record.
QByteArray encrypt(QByteArrayView plaintext, const Subscription& to, const KeyPair& sender,
                   QByteArrayView salt);
QByteArray encrypt(QByteArrayView plaintext, const Subscription& to);
// Encrypts `record` as it is (the plaintext already followed by its delimiter and any padding)
// as the one record of a message whose header gives `recordSize`: encrypt() with the padding of
// RFC 8188 left to the caller. Throws WebPushError for a bad subscription key.
QByteArray sealRecord(QByteArrayView record, const Subscription& to, const KeyPair& sender,
                      QByteArrayView salt, quint32 recordSize);

// Decrypts a message sent to `receiver` with `authSecret`. Throws WebPushError when the header,
// the key, the tag or the padding is wrong.
QByteArray decrypt(QByteArrayView message, const KeyPair& receiver, QByteArrayView authSecret);

// The "Authorization" header value ("vapid t=<JWT>, k=<public key>") for a request to
// `endpoint`, signed with ES256, valid until `expiresAt` (seconds since the epoch).
QByteArray vapidAuthorization(const QUrl& endpoint, const KeyPair& key, const QString& subject,
                              std::int64_t expiresAt);

// What a push service checks of a VAPID header: the signature under the key it names, the
// audience (the endpoint's origin) and the expiry against `now` (seconds since the epoch).
// Gives the public key on success and throws WebPushError otherwise.
QByteArray verifyVapid(QByteArrayView authorization, const QUrl& endpoint, std::int64_t now);

}  // namespace pm::platform::webpush
