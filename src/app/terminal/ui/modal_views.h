#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QWidget>

#include "app/terminal/ui/overlay_host.h"

class QDialog;

namespace pm::app::terminal {

// Black at 55 % over a window while a dialog is up.
class DialogBarrier final : public QWidget {
  public:
    DialogBarrier(QWidget* parent, const QString& name);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// Opens `dialog` (window modal) over a DialogBarrier of the window of `context`, and completes
// when the dialog finished or was destroyed; the barrier goes with it. The dialog is deleted
// later; `barrierName` names the barrier for tests.
QCoro::Task<void> showOverBarrier(QWidget* context, QDialog* dialog, QString barrierName);

// Opens `dialog` over the window of `context` and completes when the dialog finished or was
// destroyed; the dialog is deleted later. Meanwhile the window below takes no input: the window's
// barrier dims it (one already up, a sheet's, stays as it is) and a press anywhere in it closes the
// dialog as Cancel does (`QDialog::reject`, which a dialog may refuse while it is busy). Other
// windows and their dialogs are left alone: a press in one never closes this dialog. Without a
// window below, the dialog is an ordinary modal one.
QCoro::Task<void> showClosingOnAPressOutside(QWidget* context, QDialog* dialog);

// Shows `view` (taken over) as the bottom sheet of `overlays` and completes when the sheet
// closed or the view was destroyed.
QCoro::Task<void> showAsSheet(OverlayHost& overlays, QWidget* view,
                              OverlayHost::SheetOptions options);

}  // namespace pm::app::terminal
