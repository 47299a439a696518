/*
 * Wraps another launcher so that http addresses on loopback reach the browser with a one-time
 * nonce and a keyed proof, by way of a hand-off page. Both open methods go through handed, which
 * lets vouched extend the address and then compares the two: a changed address is written to a
 * hand-off page, an unchanged one goes on to the inner launcher as it came.
 */
#include "platform/run_sign_in.h"

#include <QFile>
#include <QUrlQuery>

#include "core/log.h"
#include "core/run_proof.h"
#include "platform/deployment_settings.h"
#include "platform/google_sign_in.h"

namespace pm::platform {

// inner_ refers to the object in owned_, so owned_ must stay declared, and so initialised, before
// it.
RunSignInLauncher::RunSignInLauncher(std::unique_ptr<UrlLauncher> inner, QByteArray secret,
                                     core::RandomSource& random,
                                     std::optional<QString> handOffFolder)
    : owned_(std::move(inner)),
      inner_(*owned_),
      secret_(std::move(secret)),
      random_(random),
      handOff_(std::move(handOffFolder)) {}

RunSignInLauncher::RunSignInLauncher(UrlLauncher& inner, QByteArray secret,
                                     core::RandomSource& random,
                                     std::optional<QString> handOffFolder)
    : inner_(inner),
      secret_(std::move(secret)),
      random_(random),
      handOff_(std::move(handOffFolder)) {}

std::unique_ptr<UrlLauncher> RunSignInLauncher::fromEnvironment(
    std::unique_ptr<UrlLauncher> inner) {
    const QString path = qEnvironmentVariable(kSecretFileVariable);
    if (path.isEmpty()) {
        return inner;
    }
    QFile file(path);
    // Trimming keeps a final newline out of the key. A file that does not open and one with only
    // blanks both end as an empty secret.
    const QByteArray secret =
        file.open(QIODevice::ReadOnly) ? file.read(4096).trimmed() : QByteArray();
    if (secret.isEmpty()) {
        core::logNote(core::platformLog(),
                      QStringLiteral("run sign-in: the run's secret file does not read: ") + path);
        return inner;
    }
    return std::make_unique<RunSignInLauncher>(std::move(inner), secret);
}

QUrl RunSignInLauncher::vouched(const QUrl& url) const {
    if (url.scheme() != u"http" || !isLoopbackHost(url)) {
        return url;
    }
    const QString nonce = base64UrlNoPadding(random_.nextBytes(16));
    core::AddressParameters parameters = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    parameters.append({QLatin1String(core::kRunNonceField), nonce});
    // The digest takes the decoded path and parameters, nonce included; the proof itself cannot be
    // among them.
    const QString proof = core::runProofOf(secret_, url.path(QUrl::FullyDecoded), parameters);
    // Appended to the query as it is, which stays byte for byte what the flow made.
    const QString query = url.query(QUrl::FullyEncoded);
    QUrl out = url;
    // A query a=1 becomes a=1, the nonce, then the proof; an empty query gets no leading
    // ampersand.
    out.setQuery(query + (query.isEmpty() ? QString() : QStringLiteral("&")) +
                     QLatin1String(core::kRunNonceField) + u'=' + nonce + u'&' +
                     QLatin1String(core::kRunProofField) + u'=' + proof,
                 QUrl::StrictMode);
    return out;
}

std::optional<QUrl> RunSignInLauncher::handed(const QUrl& url) {
    const QUrl address = vouched(url);
    // A vouched address has gained a nonce, so equality means that vouched left it alone.
    if (address == url) {
        return url;
    }
    return handOff_.pageFor(address);
}

bool RunSignInLauncher::open(const QUrl& url) {
    const std::optional<QUrl> address = handed(url);
    return address && inner_.open(*address);
}

bool RunSignInLauncher::openWatched(const QUrl& url, LaunchFailed onFailed) {
    const std::optional<QUrl> address = handed(url);
    // Without a hand-off page onFailed is not called; the false is the only report.
    return address && inner_.openWatched(*address, std::move(onFailed));
}

}  // namespace pm::platform
