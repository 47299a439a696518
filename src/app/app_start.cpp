#include "app/app_start.h"

#include <QMainWindow>

namespace pm::app {

void startApp(QMainWindow& mainWindow) {
    mainWindow.setWindowTitle(QStringLiteral("PloverMint"));
}

}  // namespace pm::app
