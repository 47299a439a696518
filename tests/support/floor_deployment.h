#pragma once

// Deployment settings that point every sign-in provider's pages at a local floor server (or at
// something in between), with the client ids the floor knows, as the run command's build has
// them.

#include <QString>
#include <QUrl>

#include "platform/deployment_settings.h"

namespace pm::test {

inline void pointAtFloor(platform::DeploymentSettings& settings, const QUrl& floor) {
    const QUrl site = floor.resolved(QUrl(QStringLiteral("/")));
    settings.serverUrl = floor;
    settings.webUrl = site;
    settings.gitHubUrl = site;
    settings.appleUrl = site;
    settings.googleAuthUrl = site.resolved(QUrl(QStringLiteral("/o/oauth2/v2/auth")));
    settings.googleTokenUrl = site.resolved(QUrl(QStringLiteral("/token")));
    settings.gitHubClientId = QStringLiteral("plovermint-local");
    settings.googleClientId = QStringLiteral("plovermint-local.apps.googleusercontent.com");
    settings.appleClientId = QStringLiteral("app.plovermint.local");
}

}  // namespace pm::test
