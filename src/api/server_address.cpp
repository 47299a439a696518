/*
 * Builds the server addresses from constants and decides which URLs may be used, first by scheme
 * and then by host.
 */
#include "api/server_address.h"

#include <QHostAddress>

#include "api/server_url.h"

namespace pm::api {

QUrl productionServerUrl() {
    return QUrl(QString::fromLatin1(kProductionServerUrl));
}

QUrl serverUrl() {
    return QUrl(QString::fromLatin1(kConfiguredServerUrl));
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // Text that is no IP address gives a null address, so other host names are refused without a
    // DNS lookup.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isAllowedServerUrl(const QUrl& url, QStringView secureScheme, QStringView plainScheme) {
    const QString scheme = url.scheme().toLower();
    if (scheme == secureScheme) {
        return true;
    }
    return scheme == plainScheme && isLoopbackHost(url.host());
}

}  // namespace pm::api
