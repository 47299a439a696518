#pragma once

// A device's side of Web Push for the floor's push tests: its key pair, auth secret and the
// registration that names its endpoint, and the decryption of what reached its push service.

#include <QJsonDocument>
#include <QJsonObject>

#include "api/generated/records.h"
#include "platform/web_push_crypto.h"

namespace pm::test {

struct PushDevice {
    platform::webpush::KeyPair keys = platform::webpush::KeyPair::generate();
    QByteArray auth = platform::webpush::randomBytes(platform::webpush::kAuthSecretSize);

    api::PushRegisterRequest request(const QString& endpoint, const QString& language) const {
        return api::PushRegisterRequest{
            .token = endpoint,
            .platform = "linux",
            .language = language,
            .p256dh = QString::fromLatin1(platform::webpush::toBase64Url(keys.publicKey())),
            .auth = QString::fromLatin1(platform::webpush::toBase64Url(auth))};
    }
    QJsonObject open(const QByteArray& message) const {
        return QJsonDocument::fromJson(platform::webpush::decrypt(message, keys, auth)).object();
    }
};

}  // namespace pm::test
