/*
 * Checks how the main window chooses its frame at start and how it remembers it. A window takes
 * its settings and clock from outside, so a second window on the same settings stands for the next
 * start of the program. restoreFrame() reads the stored frame, and falls back to a first size when
 * there is none or it cannot be read.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include "core/clock.h"
#include "host/main_window.h"

using namespace pm::host;
using namespace std::chrono_literals;

namespace {

// The member order matters: settings opens a file inside directory, so directory is built first
// and destroyed last.
struct Stored {
    Stored() : settings(directory.filePath(QStringLiteral("s.ini")), QSettings::IniFormat) {}
    QTemporaryDir directory;
    QSettings settings;
    pm::core::FakeClock clock;
};

QRect available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

}  // namespace

TEST(MainWindow, FirstStartFillsTheScreenUpTo1440By900AndCentres) {
    Stored stored;
    MainPaneoWindow window(stored.settings, stored.clock);
    window.restoreFrame();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("plovermint"));
    EXPECT_EQ(window.minimumSize(), QSize(360, 600));
    const QRect screen = available();
    const QSize expected(std::min(screen.width(), 1440), std::min(screen.height(), 900));
    EXPECT_EQ(window.size(), expected);
    EXPECT_EQ(window.geometry().center(), screen.center());
}

TEST(MainWindow, OpensWhereItWasLeft) {
    Stored stored;
    {
        MainPaneoWindow window(stored.settings, stored.clock);
        window.restoreFrame();
        window.show();
        window.setGeometry(20, 30, 500, 600);
        // The fake clock stands still between show() and setGeometry(), so the delay runs from one
        // instant: nothing is stored a millisecond before its end, and the frame is there at the
        // end.
        stored.clock.advance(MainPaneoWindow::kSaveDelay - 1ms);
        EXPECT_FALSE(stored.settings.contains(MainPaneoWindow::kAutosaveName)) << "debounced";
        stored.clock.advance(1ms);
        EXPECT_TRUE(stored.settings.contains(MainPaneoWindow::kAutosaveName));
    }
    MainPaneoWindow again(stored.settings, stored.clock);
    again.restoreFrame();
    EXPECT_EQ(again.geometry(), QRect(20, 30, 500, 600));
}

TEST(MainWindow, DataThatDoesNotRestoreGivesTheFirstSize) {
    Stored stored;
    stored.settings.setValue(MainPaneoWindow::kAutosaveName, QByteArray("not a geometry"));
    MainPaneoWindow window(stored.settings, stored.clock);
    window.restoreFrame();
    const QRect screen = available();
    EXPECT_EQ(window.size(), QSize(std::min(screen.width(), 1440), std::min(screen.height(), 900)));
}

TEST(MainWindow, AFrameOffEveryScreenComesBackOntoThePrimary) {
    Stored stored;
    {
        MainPaneoWindow window(stored.settings, stored.clock);
        window.setGeometry(9000, 7000, 500, 600);
        // Saves directly, without waiting out the delay. The position is far off the screen, but
        // the size is valid and must survive the move back.
        window.saveFrame();
    }
    MainPaneoWindow window(stored.settings, stored.clock);
    window.restoreFrame();
    EXPECT_TRUE(available().intersects(window.frameGeometry())) << window.frameGeometry().x();
    EXPECT_EQ(window.size(), QSize(500, 600));
}
