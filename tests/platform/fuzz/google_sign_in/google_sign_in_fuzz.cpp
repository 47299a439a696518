// What comes back to the loopback Google sign-in: the browser's request to the receiver (fed in
// pieces) with Google's answer in its address, the token endpoint's reply and its ID token. Bad
// input fails with PlatformError, never otherwise.
//
// The first byte picks the reader: the receiver (the second byte gives the size of the pieces),
// the token reply (the second byte its status: 200 when even) or the ID token alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/google_sign_in_replies.h"
#include "platform/platform_error.h"
#include "support/fuzz_check.h"

namespace google_sign_in_fuzz {

namespace loopback = pm::platform::google_loopback;
using Kind = loopback::ReceivedRequest::Kind;

const QString kBase = QStringLiteral("http://127.0.0.1:9");
const QString kState = QStringLiteral("c3RhdGUtb2YtdGhlLWZ1eno");

void asRequest(qsizetype piece, const QByteArray& bytes) {
    QByteArray received;
    loopback::ReceivedRequest request;
    for (qsizetype at = 0; at < bytes.size() && request.kind == Kind::incomplete; at += piece) {
        received.append(bytes.mid(at, piece));
        request = loopback::readRequest(received);
    }
    if (request.kind != Kind::redirect) {
        return;
    }
    if (!request.target.startsWith('/')) {
        pm::test::fuzzCheckFailed("the redirect is a request for the receiver's own root");
    }
    try {
        static_cast<void>(
            loopback::codeOf(QUrl(kBase + QString::fromLatin1(request.target)), kState));
    } catch (const pm::platform::PlatformError&) {
    }
}

void asTokenReply(int status, const QByteArray& body) {
    const QStringList asked{QStringLiteral("openid"), QStringLiteral("email")};
    try {
        const pm::platform::GoogleGrant grant = loopback::grantOf(status, false, body, asked);
        if (status != 200 || grant.authorization.accessToken.isEmpty()) {
            pm::test::fuzzCheckFailed("only a whole reply with a token grants access");
        }
    } catch (const pm::platform::PlatformError&) {
    }
}

}  // namespace google_sign_in_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const QByteArray rest(reinterpret_cast<const char*>(data) + 2,
                          static_cast<qsizetype>(size - 2));
    switch (data[0] % 3) {
        case 0:
            google_sign_in_fuzz::asRequest(1 + data[1] % 64, rest);
            break;
        case 1:
            google_sign_in_fuzz::asTokenReply(data[1] % 2 == 0 ? 200 : 400 + data[1], rest);
            break;
        default:
            static_cast<void>(
                pm::platform::google_loopback::idTokenClaims(QString::fromUtf8(rest)));
            break;
    }
    return 0;
}
