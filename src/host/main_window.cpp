#include "host/main_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include "host/placement.h"
#include "host/windows_channel.h"

namespace pm::host {

MainPaneoWindow::MainPaneoWindow(QSettings& settings, core::Clock& clock)
    : settings_(settings), clock_(clock) {
    setWindowTitle(QStringLiteral("plovermint"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainPaneoWindow::saveFrame);
}

void MainPaneoWindow::restoreFrame() {
    restoring_ = true;
    const QByteArray stored = settings_.value(kAutosaveName).toByteArray();
    if (stored.isEmpty() || !restoreGeometry(stored)) {
        applyFirstFrame();
    } else {
        // A screen that went away leaves the window nowhere: bring it onto the primary one.
        const auto screens = screenInfos();
        const QList<QScreen*> all = QGuiApplication::screens();
        const qsizetype primary = all.indexOf(QGuiApplication::primaryScreen());
        const QSizeF margins = QSizeF(frameGeometry().size() - geometry().size());
        const QRectF frame = QRectF(frameGeometry());
        const QRectF fitted = frameOnScreens(
            frame, screens, primary < 0 ? std::nullopt : std::optional<std::size_t>(primary),
            QSizeF(kMinimumWidth, kMinimumHeight) + margins);
        if (fitted != frame) {
            resize((fitted.size() - margins).toSize());
            if (windowPositionsApply()) {
                move(fitted.topLeft().toPoint());
            }
        }
    }
    restoring_ = false;
}

void MainPaneoWindow::applyFirstFrame() {
    const QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
    // Decorations are known only once the window is mapped; before, they count as none.
    const QMargins margins(geometry().left() - frameGeometry().left(),
                           geometry().top() - frameGeometry().top(),
                           frameGeometry().right() - geometry().right(),
                           frameGeometry().bottom() - geometry().bottom());
    const QRectF frame =
        firstMainFrame(target ? std::optional(QRectF(target->availableGeometry())) : std::nullopt,
                       QMarginsF(margins));
    firstFrameUndecorated_ = margins.isNull();
    resize(frame.size().toSize() -
           QSize(margins.left() + margins.right(), margins.top() + margins.bottom()));
    if (windowPositionsApply()) {
        move(frame.topLeft().toPoint());
    }
}

// A first frame as large as the screen, laid out without its title, would run off the bottom once
// the window manager adds it: it is laid out again, once, when the decorations are known.
void MainPaneoWindow::refitFirstFrame() {
    if (!firstFrameUndecorated_ || frameGeometry() == geometry()) {
        return;
    }
    applyFirstFrame();
}

void MainPaneoWindow::saveFrame() {
    saveTimer_.cancel();
    settings_.setValue(kAutosaveName, saveGeometry());
    settings_.sync();
}

void MainPaneoWindow::scheduleSave() {
    if (restoring_) {
        return;
    }
    saveTimer_ = clock_.singleShot(kSaveDelay, [this] { saveFrame(); });
}

void MainPaneoWindow::moveEvent(QMoveEvent* event) {
    HostView::moveEvent(event);
    refitFirstFrame();
    scheduleSave();
}

void MainPaneoWindow::resizeEvent(QResizeEvent* event) {
    HostView::resizeEvent(event);
    refitFirstFrame();
    scheduleSave();
}

}  // namespace pm::host
