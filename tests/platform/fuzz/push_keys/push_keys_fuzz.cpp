// The push registration the keychain keeps (a JSON text): it reads as a whole registration or as
// none, never crashes; one that reads is written again as the program writes it and must read
// back the same.
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/unified_push_messaging.h"
#include "support/fuzz_check.h"

namespace push_keys_fuzz {

namespace webpush = pm::platform::webpush;

QString written(const pm::platform::StoredPushKeys& stored) {
    const QJsonObject object{
        {"instance", stored.instance},
        {"privateKey", QString::fromLatin1(webpush::toBase64Url(stored.keys.privateKey()))},
        {"auth", QString::fromLatin1(webpush::toBase64Url(stored.authSecret))},
        {"endpoint", stored.endpoint},
    };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace push_keys_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto stored = pm::platform::readStoredPushKeys(text);
    if (!stored) {
        return 0;
    }
    const auto again = pm::platform::readStoredPushKeys(push_keys_fuzz::written(*stored));
    if (!again || again->instance != stored->instance ||
        again->keys.publicKey() != stored->keys.publicKey() ||
        again->authSecret != stored->authSecret || again->endpoint != stored->endpoint) {
        pm::test::fuzzCheckFailed("the keys the program writes read back the same");
    }
    return 0;
}
