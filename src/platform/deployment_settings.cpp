/*
 * Decides which service addresses are acceptable from the URL text alone, without a name lookup.
 * insecureEndpoint() runs the configured URLs through isAllowedEndpoint() until one fails, and
 * that asks isLoopbackHost() only about http.
 */
#include "platform/deployment_settings.h"

#include <QHostAddress>

namespace pm::platform {

bool isLoopbackHost(const QUrl& url) {
    const QString host = url.host();
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // A host name does not parse as an address and leaves this null, so "localhost" is the one
    // name that counts as local.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isAllowedEndpoint(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("https") ||
           (scheme == QStringLiteral("http") && isLoopbackHost(url));
}

QString DeploymentSettings::insecureEndpoint() const {
    const std::pair<const char*, const QUrl*> endpoints[] = {
        {"server", &serverUrl},
        {"web", &webUrl},
        {"github", &gitHubUrl},
        {"google auth", &googleAuthUrl},
        {"google token", &googleTokenUrl},
        {"apple", &appleUrl},
        {"avatar", &avatarUrl},
        {"analytics host", &analyticsHost},
        {"openrouter api", &openRouterApiUrl},
        {"openrouter web", &openRouterWebUrl},
    };
    for (const auto& [name, url] : endpoints) {
        // Empty URLs are skipped as not configured; the first bad one in table order is reported.
        if (!url->isEmpty() && !isAllowedEndpoint(*url)) {
            return QString::fromUtf8(name) + QStringLiteral(": ") + url->toString();
        }
    }
    return {};
}

}  // namespace pm::platform
