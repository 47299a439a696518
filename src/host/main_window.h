#pragma once

#include <QPointer>

#include "app/mac/ui/host_view.h"
#include "core/clock.h"

class QSettings;

namespace pm::host {

// The main window (view 0). It opens where the trader left it: its geometry is kept under
// "plovermint", saved shortly after each move or resize and at quit; a first start, or stored
// data that does not restore, gives the first size centred on the screen.
class MainPaneoWindow : public app::mac::HostView {
    Q_OBJECT
  public:
    static constexpr int kMinimumWidth = 360;  // below 840 the app shows its phone layout
    static constexpr int kMinimumHeight = 600;
    static constexpr std::chrono::milliseconds kSaveDelay{500};
    inline static const QString kAutosaveName = QStringLiteral("plovermint");

    MainPaneoWindow(QSettings& settings, core::Clock& clock = core::Clock::system());

    // Geometry from the settings, else the first size; call before showing.
    void restoreFrame();
    void saveFrame();

  protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void applyFirstFrame();
    void refitFirstFrame();
    void scheduleSave();

    QSettings& settings_;
    core::Clock& clock_;
    core::Timer saveTimer_;
    bool restoring_ = false;
    // The first frame was laid out before the window manager said how large its decorations are.
    bool firstFrameUndecorated_ = false;
};

}  // namespace pm::host
