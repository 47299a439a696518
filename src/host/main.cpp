#include <QApplication>
#include <QMainWindow>

#include "app/app_start.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plovermint"));
    QApplication::setOrganizationName(QStringLiteral("Plovermint"));

    QMainWindow mainWindow;
    mainWindow.resize(1280, 800);
    pm::app::startApp(mainWindow);
    mainWindow.show();
    return QApplication::exec();
}
