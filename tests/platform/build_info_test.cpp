#include "platform/build_info.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using pm::platform::BuildInfo;

TEST(BuildInfo, TheReleaseNameIsProductVersionAndCommit) {
    const BuildInfo info = BuildInfo::current();
    // The release the error reports, the package and the AppStream data carry.
    EXPECT_EQ(info.version, u"1.1.0");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{7,}$|^unknown$"))
                    .match(info.commit)
                    .hasMatch())
        << info.commit.toStdString();
    EXPECT_EQ(info.releaseName(),
              QStringLiteral("plovermint@") + info.version + u'+' + info.commit);
    const BuildInfo original{.version = "1.1.0", .buildNumber = 7, .commit = "c5bea6f"};
    EXPECT_EQ(original.releaseName(), u"plovermint@1.1.0+c5bea6f");
}
