#pragma once

#include <QUrl>

namespace pm::api {

// The product's server: the base URL the program talks to. Its host is also what tells the
// production server apart from any other (a local or staging server keeps its own session).
inline constexpr char kProductionServerUrl[] = "https://api.plovermint.app/";

inline QUrl productionServerUrl() {
    return QUrl(QString::fromLatin1(kProductionServerUrl));
}

}  // namespace pm::api
