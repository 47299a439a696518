// A post to the distributor's HTTP side, as a push service (or anyone on the machine) sends it:
// it is answered with a status and handed on only when it is a message the distributor takes: a
// POST to a registered endpoint with a TTL, the aes128gcm coding, at most 4096 bytes and, when it
// has an Authorization header, a VAPID token that verifies for this distributor and has not
// expired nor lives more than a day.
//
// The first byte's bits choose the method (POST), the path (the registered endpoint, else the
// input's), the TTL and coding headers, an Authorization header and whether the harness signs
// it; the second byte is the signed token's lifetime (in steps of 1,000 seconds either side of
// now). The rest, split at zero bytes: the path, the Authorization header (or the audience the
// harness signs for: the distributor when empty), the subject, the body.
#include <QDBusConnection>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/web_push_crypto.h"
#include "push_distributor/push_distributor.h"
#include "support/fuzz_check.h"

namespace push_post_fuzz {

namespace webpush = pm::platform::webpush;
using pm::tools::PushDistributor;
using pm::tools::PushPost;

constexpr std::int64_t kNow = 1'767'607'230;
const QString kService = QStringLiteral("org.example.PushApp");
const QString kToken = QStringLiteral("fuzz");

struct Distributor {
    Distributor()
        : distributor(PushDistributor::Options{
              // A connection that never connects: the connector is told nothing.
              .bus = QDBusConnection(QStringLiteral("push_post_fuzz")),
              .name = QStringLiteral("fuzz"),
              .port = 0,
              .now = [] { return kNow; }}) {
        QString reason;
        distributor.Register(kService, kToken, QString(), reason);
        endpoint = distributor.endpointOf(kService, kToken).value_or(QUrl());
    }
    PushDistributor distributor;
    QUrl endpoint;
    webpush::KeyPair key = webpush::KeyPair::fromPrivateKey(
        webpush::fromBase64Url("yfWPiYE-n46HLnH0KqZOF1fJJU3MYrct3AELtAQ-oRw"));
};

Distributor& distributor() {
    static Distributor* const made = new Distributor;
    return *made;
}

}  // namespace push_post_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace push_post_fuzz;
    if (size < 2) {
        return 0;
    }
    Distributor& d = distributor();
    const uint8_t flags = data[0];
    const std::int64_t lifetime = (static_cast<std::int64_t>(data[1]) - 128) * 1000;
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data) + 2, static_cast<qsizetype>(size - 2))
            .split('\0');
    const bool known = (flags & 2) != 0;
    PushPost post{.post = (flags & 1) != 0,
                  .path = known ? d.endpoint.path() : QString::fromUtf8(parts[0]),
                  .headers = {},
                  .body = parts.value(3)};
    if ((flags & 4) != 0) {
        post.headers.append(qMakePair(QByteArray("TTL"), QByteArray("60")));
    }
    if ((flags & 8) != 0) {
        post.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray(" aes128gcm")));
    }
    const bool authorized = (flags & 16) != 0;
    const bool signedHere = authorized && (flags & 32) != 0;
    const bool forUs = parts.value(1).isEmpty();
    if (signedHere) {
        const QUrl audience = forUs ? d.distributor.baseUrl() : QUrl(QString::fromUtf8(parts[1]));
        post.headers.append(
            qMakePair(QByteArray("Authorization"),
                      webpush::vapidAuthorization(
                          audience, d.key, QString::fromUtf8(parts.value(2)), kNow + lifetime)));
    } else if (authorized) {
        post.headers.append(qMakePair(QByteArray("authorization"), parts.value(1)));
    }
    QByteArray why;
    const int status = d.distributor.post(post, &why);
    const bool wellFormed =
        post.post && known && (flags & 12) == 12 && post.body.size() <= webpush::kRecordSize;
    if (status == 201 && !wellFormed) {
        pm::test::fuzzCheckFailed("only a sound message goes on");
    }
    if (signedHere && forUs && wellFormed &&
        (status == 201) != (lifetime > 0 && lifetime <= 24 * 3600)) {
        pm::test::fuzzCheckFailed(
            "a token for this distributor counts while it lives, at most a day");
    }
    return 0;
}
