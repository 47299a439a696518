#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace pm::chart {
class ChartController;
}

namespace pm::app::terminal::ui {

// Edits one study indicator of a chart in a dialog over the window of `context`: every change
// shows on the chart at once, OK keeps it and any other close (Cancel, the close button,
// Escape, the barrier) puts the unedited indicator back. The whole opening is one edit group of
// the controller, so it leaves at most one history entry. Nothing happens for an id that names
// no study indicator (the built-in averages have no settings). Completes when the dialog has
// closed and its result is applied; when the controller goes while the dialog is open, the
// dialog closes as Cancel and the gone controller is not touched.
QCoro::Task<void> showIndicatorSettings(QWidget* context, chart::ChartController* controller,
                                        QString indicatorId);

}  // namespace pm::app::terminal::ui
