#pragma once

#include <QString>
#include <QUrl>

namespace pm::platform {

// Where this deployment's services live and how the program identifies itself to them. The
// values come from the build's configuration (cache options), not from the source: client ids
// and keys are empty unless the release was configured with them, and an empty DSN or key turns
// the matching service off.
struct DeploymentSettings {
    QUrl serverUrl;       // floor server base
    QUrl webUrl;          // product web site (legal pages, versions feed, Apple callback page)
    QUrl gitHubUrl;       // GitHub OAuth base: <base>/login/oauth/authorize
    QUrl googleAuthUrl;   // Google's authorization endpoint
    QUrl googleTokenUrl;  // Google's token endpoint
    QUrl appleUrl;        // Apple sign-in base: <base>/auth/authorize
    QUrl avatarUrl;       // avatar host of the code-hosting service
    QString gitHubClientId;
    QString googleClientId;
    QString googleClientSecret;  // an installed app's secret; it protects nothing (RFC 8252 8.5)
    QString appleClientId;
    QString errorDsn;      // empty: no error reports
    QString analyticsKey;  // empty: no analytics
    QUrl analyticsHost;
    QString releaseChannel;  // this build's entry in the versions feed
    QUrl openRouterApiUrl;   // the AI gateway's API base, path "/api/v1/"
    QUrl openRouterWebUrl;   // the AI gateway's web site: /auth, /settings/keys, /privacy

    // The values this program was built with.
    static const DeploymentSettings& built();

    // The first endpoint that is neither https nor on loopback, as "<field>: <address>"; empty
    // when all are acceptable.
    QString insecureEndpoint() const;
};

// Whether a service may be reached at `url`: https anywhere, http only on this machine
// (127.0.0.0/8, ::1, "localhost"). Tokens and codes travel to these addresses.
bool isAllowedEndpoint(const QUrl& url);

// Whether the host of `url` is on this machine.
bool isLoopbackHost(const QUrl& url);

}  // namespace pm::platform
