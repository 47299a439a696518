#include <QApplication>
#include <QMainWindow>

#include "app/app_start.h"
#include "app/instance_gate.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plovermint"));
    QApplication::setOrganizationName(QStringLiteral("Plovermint"));
    QApplication::setDesktopFileName(QStringLiteral("plovermint"));

    const QStringList arguments = QApplication::arguments().mid(1);
    if (pm::app::handOffToRunningInstance(arguments)) {
        return 0;
    }

    QMainWindow mainWindow;
    mainWindow.resize(1280, 800);
    pm::app::startApp(mainWindow);
    pm::app::becomeRunningInstance(mainWindow, arguments);
    mainWindow.show();
    return QApplication::exec();
}
