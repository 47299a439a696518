// A push message from the bus: it decrypts to this device's key or fails with WebPushError, and
// whatever it decrypts to (or the bytes themselves, read as the notification's JSON) reads as a
// notification or as none, never crashes.
//
// The first byte picks how the rest is read. Even: the rest is the message as the distributor
// hands it over (and, besides, the notification's JSON). Odd: the rest is a record the harness
// encrypts with its own sender key before it is decrypted, so that what follows the tag (the
// record size, the delimiter and padding, the notification's JSON) is reached by any input:
//   bytes 0-3  the record size the header gives (big-endian)
//   bytes 4-5  how many zeros of padding follow the delimiter (big-endian, below 4096)
//   byte  6    the delimiter (2 for the last record)
//   byte  7    the length of the key id the header gives (65 names the sender's key)
//   the rest   the plaintext
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/unified_push_messaging.h"
#include "platform/web_push_crypto.h"
#include "support/fuzz_check.h"

namespace webpush = pm::platform::webpush;

namespace web_push_fuzz {

struct Keys {
    // The receiver of RFC 8291's example, so that its message in the corpus decrypts.
    webpush::KeyPair receiver = webpush::KeyPair::fromPrivateKey(
        webpush::fromBase64Url("q1dXpw3UpT5VOmu_cf_v6ih07Aems3njxI-JWgLcM94"));
    QByteArray auth = webpush::fromBase64Url("BTBZMqHH6r4Tts7J_aSIgg");
    // The sender and salt of that example.
    webpush::KeyPair sender = webpush::KeyPair::fromPrivateKey(
        webpush::fromBase64Url("yfWPiYE-n46HLnH0KqZOF1fJJU3MYrct3AELtAQ-oRw"));
    QByteArray salt = webpush::fromBase64Url("DGv6ra1nlYgDCS1FRnbzlw");
};

const Keys& keys() {
    static const Keys k;
    return k;
}

void readPayload(const QByteArray& json) {
    if (const auto payload = pm::platform::readPushPayload(json)) {
        const QString body = pm::platform::notificationBodyText(payload->body);
        if (body.contains(QLatin1Char('<')) || body.contains(QLatin1Char('>'))) {
            pm::test::fuzzCheckFailed("a notification body is never markup");
        }
    }
}

// The message as handed over.
void asMessage(const QByteArray& bytes) {
    try {
        const QByteArray plain = webpush::decrypt(bytes, keys().receiver, keys().auth);
        if (plain.size() >= bytes.size()) {
            pm::test::fuzzCheckFailed("a message is always longer than what it carries");
        }
        readPayload(plain);
    } catch (const webpush::WebPushError&) {
    }
    readPayload(bytes);
}

quint32 bigEndian(const uint8_t* data, int count) {
    quint32 value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | data[i];
    }
    return value;
}

// A record the harness encrypts: the decryption gives back the plaintext exactly when the header
// is sound and the delimiter says last record, and fails when either is wrong.
void asRecord(const uint8_t* data, size_t size) {
    constexpr size_t kFields = 8;
    if (size < kFields) {
        return;
    }
    const quint32 recordSize = bigEndian(data, 4);
    const auto padding = static_cast<qsizetype>(bigEndian(data + 4, 2) % webpush::kRecordSize);
    const auto delimiter = static_cast<char>(data[6]);
    const int idLength = data[7];
    const QByteArray plaintext(reinterpret_cast<const char*>(data) + kFields,
                               static_cast<qsizetype>(size - kFields));
    QByteArray record = plaintext;
    record.append(delimiter);
    record.append(QByteArray(padding, '\0'));
    const webpush::Subscription to{.publicKey = keys().receiver.publicKey(),
                                   .authSecret = keys().auth};
    QByteArray message = webpush::sealRecord(record, to, keys().sender, keys().salt, recordSize);
    // The header as sealed names the sender's 65-byte key; another length keeps that many bytes
    // of it (zeros past its end).
    constexpr qsizetype kIdAt = webpush::kSaltSize + 4;
    if (idLength != webpush::kPublicKeySize) {
        QByteArray id = keys().sender.publicKey();
        id.resize(idLength, '\0');
        message = message.first(kIdAt) + static_cast<char>(idLength) + id +
                  message.sliced(kIdAt + 1 + webpush::kPublicKeySize);
    }
    const qsizetype body = record.size() + 16;
    const bool soundHeader = idLength == webpush::kPublicKeySize && recordSize >= 18 &&
                             static_cast<quint64>(body) <= recordSize;
    try {
        const QByteArray plain = webpush::decrypt(message, keys().receiver, keys().auth);
        if (!soundHeader || (delimiter != '\0' && delimiter != '\x02') ||
            (delimiter == '\x02' && plain != plaintext)) {
            pm::test::fuzzCheckFailed(
                "only a sound header and delimiter decrypt, to the plaintext sent");
        }
        readPayload(plain);
    } catch (const webpush::WebPushError&) {
        if (soundHeader && delimiter == '\x02') {
            pm::test::fuzzCheckFailed("a sound last record decrypts");
        }
    }
}

}  // namespace web_push_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    if (data[0] % 2 == 0) {
        web_push_fuzz::asMessage(
            QByteArray(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1)));
    } else {
        web_push_fuzz::asRecord(data + 1, size - 1);
    }
    return 0;
}
