#pragma once

#include <QPointer>

#include "chart/chart_controller.h"
#include "chart/chart_edit.h"

namespace pm::app::terminal::chart_controls {

// One open edit group of a chart, closed when the guard goes, on every path out of a scope
// (failures included). A controller that is gone by then is left alone.
class ChartEditGroup {
  public:
    ChartEditGroup(chart::ChartController& controller, const chart::ChartEdit& edit)
        : controller_(&controller) {
        controller.beginEdit(edit);
    }
    ~ChartEditGroup() { close(); }
    ChartEditGroup(const ChartEditGroup&) = delete;
    ChartEditGroup& operator=(const ChartEditGroup&) = delete;

    // Closes the group now; later calls do nothing.
    void close() {
        if (open_ && controller_)
            controller_->endEdit();
        open_ = false;
    }

  private:
    QPointer<chart::ChartController> controller_;
    bool open_ = true;
};

}  // namespace pm::app::terminal::chart_controls
