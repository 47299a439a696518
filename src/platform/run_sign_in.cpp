#include "platform/run_sign_in.h"

#include <QFile>
#include <QUrlQuery>

#include "core/keyed_digest.h"
#include "core/log.h"
#include "platform/deployment_settings.h"

namespace pm::platform {

RunSignInLauncher::RunSignInLauncher(std::unique_ptr<UrlLauncher> inner, QByteArray secret)
    : owned_(std::move(inner)), inner_(*owned_), secret_(std::move(secret)) {}

RunSignInLauncher::RunSignInLauncher(UrlLauncher& inner, QByteArray secret)
    : inner_(inner), secret_(std::move(secret)) {}

std::unique_ptr<UrlLauncher> RunSignInLauncher::fromEnvironment(
    std::unique_ptr<UrlLauncher> inner) {
    const QString path = qEnvironmentVariable(kSecretFileVariable);
    if (path.isEmpty()) {
        return inner;
    }
    QFile file(path);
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
    const QUrlQuery query(url);
    QString subject = query.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded);
    if (subject.isEmpty()) {
        subject = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    }
    if (subject.isEmpty()) {
        return url;
    }
    // Appended to the query as it is, which stays byte for byte what the flow made.
    QUrl out = url;
    out.setQuery(url.query(QUrl::FullyEncoded) + QStringLiteral("&run_proof=") +
                     core::keyedDigest(secret_, subject.toUtf8()),
                 QUrl::StrictMode);
    return out;
}

bool RunSignInLauncher::open(const QUrl& url) {
    return inner_.open(vouched(url));
}

bool RunSignInLauncher::openWatched(const QUrl& url, LaunchFailed onFailed) {
    return inner_.openWatched(vouched(url), std::move(onFailed));
}

}  // namespace pm::platform
