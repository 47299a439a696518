#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QString>

namespace pm::core {

// HMAC-SHA256 of `message` under `key`, base64url without padding (43 characters): a proof that
// whoever made it holds the key, which says nothing of the key itself.
inline QString keyedDigest(QByteArrayView key, QByteArrayView message) {
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message.toByteArray(), key.toByteArray(),
                                         QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Whether two secrets are equal, in a time that depends on their lengths only.
inline bool sameSecret(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

}  // namespace pm::core
