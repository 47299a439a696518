// How a start came about, and what a start the trader did not ask for does with the main window.
#include "host/program.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/build_info.h"

namespace pm::host {
namespace {

TEST(Program, AStartByTheBusWaitsInTheBackgroundUnlessSomethingBroughtTheWindowUp) {
    EXPECT_TRUE(StartRequest::of({QStringLiteral("--push-activation")}).byPush);
    EXPECT_FALSE(StartRequest::of({}).byPush);
    EXPECT_FALSE(StartRequest::of({QStringLiteral("plovermint://auth?code=1")}).byPush);
    const struct {
        bool visible;
        bool tray;
        BackgroundShow show;
    } cases[] = {
        {false, true, BackgroundShow::hidden},
        {false, false, BackgroundShow::minimised},
        {true, true, BackgroundShow::keep},   // a tapped notification brought it up
        {true, false, BackgroundShow::keep},  // and it is not minimised again
    };
    for (const auto& c : cases) {
        EXPECT_EQ(backgroundShow(c.visible, c.tray), c.show) << c.visible << c.tray;
    }
}

QString configured(const QString& pattern) {
    const QDir folder(QStringLiteral(PM_TEST_PACKAGING_DIR));
    const QStringList found = folder.entryList({pattern}, QDir::Files);
    if (found.size() != 1) {
        ADD_FAILURE() << "no single " << pattern.toStdString() << " in " << PM_TEST_PACKAGING_DIR;
        return {};
    }
    QFile file(folder.filePath(found.front()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// The desktop shows the program by the name its windows and menus use, and the AppStream data
// carries the release the program reports.
TEST(Program, TheDesktopEntriesAndAppStreamDataNameTheProgramAndItsRelease) {
    EXPECT_TRUE(configured(QStringLiteral("plovermint.desktop")).contains(u"\nName=PloverMint\n"));
    EXPECT_TRUE(configured(QStringLiteral("plovermint-dev.desktop"))
                    .contains(u"\nName=PloverMint (build tree)\n"));
    const QString appStream = configured(QStringLiteral("*.metainfo.xml"));
    EXPECT_TRUE(appStream.contains(u"<name>PloverMint</name>"));
    EXPECT_TRUE(appStream.contains(QStringLiteral("<release version=\"") +
                                   platform::BuildInfo::current().version + QLatin1Char('"')));
}

}  // namespace
}  // namespace pm::host
