#include <gtest/gtest.h>

#include "platform/deployment_settings.h"

using namespace pm::platform;

TEST(DeploymentSettings, EndpointsAreHttpsUnlessOnThisMachine) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://accounts.google.com/o/oauth2/v2/auth", true},
        {"http://127.0.0.1:8080/token", true},
        {"http://127.1.2.3/", true},
        {"http://[::1]:9000/", true},
        {"http://localhost:9000/", true},
        {"http://example.com/", false},
        {"http://127.0.0.1.example.com/", false},
        {"ftp://127.0.0.1/", false},
        {"https:///nohost", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isAllowedEndpoint(QUrl(QString::fromUtf8(c.url))), c.allowed) << c.url;
    }
}

TEST(DeploymentSettings, BuiltValuesAreSecureAndCarryNoCommittedSecrets) {
    const DeploymentSettings& settings = DeploymentSettings::built();
    EXPECT_EQ(settings.insecureEndpoint(), QString());
    EXPECT_TRUE(settings.serverUrl.isValid());
    EXPECT_FALSE(settings.releaseChannel.isEmpty());

    DeploymentSettings changed = settings;
    changed.analyticsHost = QUrl(QStringLiteral("http://eu.example.com"));
    EXPECT_EQ(changed.insecureEndpoint(), QStringLiteral("analytics host: http://eu.example.com"));

    // The AI gateway's addresses carry the trader's key and codes: the same rule holds.
    EXPECT_TRUE(settings.openRouterApiUrl.path().endsWith(QStringLiteral("/api/v1/")));
    EXPECT_FALSE(settings.openRouterWebUrl.isEmpty());
    for (const auto& [field, name] : {std::pair{&DeploymentSettings::openRouterApiUrl, "openrouter api"},
                                      std::pair{&DeploymentSettings::openRouterWebUrl, "openrouter web"}}) {
        DeploymentSettings gateway = settings;
        gateway.*field = QUrl(QStringLiteral("http://openrouter.example/api/v1/"));
        EXPECT_EQ(gateway.insecureEndpoint(),
                  QString::fromUtf8(name) + QStringLiteral(": http://openrouter.example/api/v1/"));
        gateway.*field = QUrl(QStringLiteral("http://127.0.0.1:8743/api/v1/"));
        EXPECT_EQ(gateway.insecureEndpoint(), QString());
    }
}
