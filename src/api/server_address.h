#pragma once

#include <QString>
#include <QUrl>

namespace pm::api {

// The product's server. Its host is also what tells the production server apart from any other
// (a local or staging server keeps its own session).
QUrl productionServerUrl();

// "localhost" or a loopback address (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString& host);

// One rule for RPC and the live stream, so that the bearer token never travels in the clear to
// another machine: the encrypted scheme (`secureScheme`, "https" or "wss") anywhere, the plain
// one (`plainScheme`) only to a loopback host.
bool isAllowedServerUrl(const QUrl& url, QStringView secureScheme = u"https",
                        QStringView plainScheme = u"http");

// The server this build talks to: the build's PLOVERMINT_SERVER_URL, the production server
// unless the build was configured for another one. Defined in one file, so that configuring
// another address recompiles only that one.
QUrl serverUrl();

}  // namespace pm::api
