// A push message from the bus: it decrypts to this device's key or fails with WebPushError, and
// whatever it decrypts to (or the bytes themselves, read as the notification's JSON) reads as a
// notification or as none, never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/unified_push_messaging.h"
#include "platform/web_push_crypto.h"

namespace webpush = pm::platform::webpush;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The receiver of RFC 8291's example, so that its message in the corpus decrypts.
    static const webpush::KeyPair receiver = webpush::KeyPair::fromPrivateKey(
        webpush::fromBase64Url("q1dXpw3UpT5VOmu_cf_v6ih07Aems3njxI-JWgLcM94"));
    static const QByteArray auth = webpush::fromBase64Url("BTBZMqHH6r4Tts7J_aSIgg");
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QByteArray plain = webpush::decrypt(bytes, receiver, auth);
        if (plain.size() >= bytes.size()) {
            std::abort();  // a message is always longer than what it carries
        }
        (void)pm::platform::readPushPayload(plain);
    } catch (const webpush::WebPushError&) {
    }
    if (const auto payload = pm::platform::readPushPayload(bytes)) {
        const QString body = pm::platform::notificationBodyText(payload->body);
        if (body.contains(QLatin1Char('<')) || body.contains(QLatin1Char('>'))) {
            std::abort();  // a body is never markup
        }
    }
    return 0;
}
