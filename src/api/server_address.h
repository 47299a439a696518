#pragma once

#include <QUrl>

#include "api/server_url.h"

namespace pm::api {

// The product's server. Its host is also what tells the production server apart from any other
// (a local or staging server keeps its own session).
inline QUrl productionServerUrl() {
    return QUrl(QString::fromLatin1(kProductionServerUrl));
}

// The server this build talks to: the build's PLOVERMINT_SERVER_URL, the production server
// unless the build was configured for another one.
inline QUrl serverUrl() {
    return QUrl(QString::fromLatin1(kConfiguredServerUrl));
}

}  // namespace pm::api
