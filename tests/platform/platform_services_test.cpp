/*
 * Exercises the swap of the shared PlatformServices for fakes, the connectivity monitors and the
 * parsing of the build number. A ScopedPlatformServices object makes its own services the ones
 * that instance() returns. The connectivity tests go through isOnline, which turns a set of
 * connection kinds into one answer.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QNetworkInformation>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "platform/platform_services.h"

using namespace pm::platform;

TEST(PlatformServices, FakesReplaceTheInstanceWhileInstalled) {
    QTemporaryDir directory;
    {
        // The fakes stand in for the length of this block, so the services reference below must
        // not be used past it.
        ScopedPlatformServices scoped(PlatformServices::createFakes(directory.path() + "/support"));
        PlatformServices& services = PlatformServices::instance();
        EXPECT_EQ(&services, &scoped.services());
        services.preferences->setInt(QStringLiteral("pm.x"), 1);
        EXPECT_EQ(services.preferences->getInt(QStringLiteral("pm.x")), 1);
        EXPECT_EQ(services.directories->applicationSupportDirectory(),
                  directory.path() + "/support");
        EXPECT_TRUE(QDir(directory.path() + "/support").exists());
        EXPECT_TRUE(services.urlLauncher->open(QUrl(QStringLiteral("https://example.com"))));
        // The fake launcher notes the address it was given; the cast relies on createFakes having
        // installed that type.
        EXPECT_EQ(static_cast<FakeUrlLauncher&>(*services.urlLauncher).opened.size(), 1);
        EXPECT_TRUE(services.webAuth && services.googleSignIn && services.lifecycle &&
                    services.deviceLocales && services.push && services.makeClipPlayer &&
                    services.errorReporter && services.analytics && services.assets &&
                    services.fonts);
        EXPECT_NE(dynamic_cast<FakeClipPlayer*>(services.makeClipPlayer().get()), nullptr);
    }
}

TEST(ConnectivityMonitor, ReportsDistinctChangesAndOnlineState) {
    FakeConnectivityMonitor monitor({pm::platform::ConnectionKind::Wifi});
    QSignalSpy spy(&monitor, &pm::platform::ConnectivityMonitor::changed);
    monitor.report({pm::platform::ConnectionKind::Wifi});
    monitor.report({pm::platform::ConnectionKind::None});
    monitor.report({pm::platform::ConnectionKind::None});
    monitor.report({pm::platform::ConnectionKind::Ethernet, pm::platform::ConnectionKind::Vpn});
    // Four reports give two signals: the first Wifi equals the starting state, and the second None
    // repeats the one before.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_FALSE(isOnline(spy.at(0).at(0).value<ConnectionKinds>()));
    EXPECT_TRUE(isOnline(monitor.current()));
}

TEST(ConnectivityMonitor, QtMonitorCountsUnknownAsOnline) {
    QtConnectivityMonitor monitor;
    ASSERT_FALSE(monitor.current().isEmpty());
    // CI machines have no backend or no network manager: never "offline" for lack of knowledge.
    if (QNetworkInformation::instance() == nullptr ||
        QNetworkInformation::instance()->reachability() ==
            QNetworkInformation::Reachability::Unknown) {
        EXPECT_TRUE(isOnline(monitor.current()));
    }
}

TEST(BuildInfo, ParsesTheBuildNumber) {
    EXPECT_EQ(BuildInfo::parseBuildNumber(QStringLiteral("42")), 42);
    // Build numbers start at 1 and must be whole decimal text; 9999999999 is digits alone but
    // exceeds a 32-bit int.
    for (const char* bad : {"", "0", "-3", "4.2", "12a", "9999999999"}) {
        EXPECT_EQ(BuildInfo::parseBuildNumber(QString::fromLatin1(bad)), std::nullopt) << bad;
    }
    // Both sides go through the same parser, so a test build given an unusable number expects
    // nullopt here.
    EXPECT_EQ(BuildInfo::current().buildNumber,
              BuildInfo::parseBuildNumber(QStringLiteral(PLOVERMINT_TEST_BUILD_NUMBER)));
    EXPECT_FALSE(BuildInfo::current().version.isEmpty());
}
