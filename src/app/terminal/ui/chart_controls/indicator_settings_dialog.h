#pragma once

#include <QDialog>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

#include "chart/study_indicator.h"

#include <qcoro/qcorotask.h>

class QBoxLayout;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace pm::chart {
class ChartController;
}

namespace pm::app::terminal::chart_controls {
class IndicatorSettingsState;
}

namespace pm::app::terminal::ui {

class ElidedLabel;
class StudyStyleTab;

// The settings dialog of one study indicator: the inputs tab and the style tab over one state.
// OK ("indicator-ok") accepts; Cancel, the close button and Escape reject. The dialog only
// edits the chart through its state; putting the unedited indicator back is the caller's.
class IndicatorSettingsDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaxWidth = 460;
    static constexpr int kMaxHeight = 620;
    static constexpr int kInset = 24;
    static constexpr int kCompactInset = 12;
    static constexpr int kControlWidth = 170;
    static constexpr int kTitleSize = 18;
    static constexpr int kTextSize = 13;

    IndicatorSettingsDialog(chart::ChartController* controller, chart::StudyIndicatorPtr unedited,
                            QWidget* parent = nullptr);
    ~IndicatorSettingsDialog() override;

    chart_controls::IndicatorSettingsState& state() const { return *state_; }
    // Where the dialog goes over a window: at most 460 x 620 (its height as its content asks),
    // `inset` from the window's edges, centred.
    static QRect placement(const QRect& window, int contentHeight, bool compact);
    // Sizes and centres the dialog over its parent window.
    void place();
    // Whether Cancel and OK stand one under the other, the row being too narrow for them.
    bool buttonsStacked() const;

  signals:
    // Once, when the dialog closes or is destroyed before it did: whether it was accepted.
    void closedWith(bool accepted);

  public slots:
    void done(int result) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* buildInputs();
    void arrangeButtons();
    QWidget* inputControl(const market::StudyInput& input, QWidget* parent);
    void refresh();
    void refreshTexts();

    chart_controls::IndicatorSettingsState* state_;
    ElidedLabel* title_ = nullptr;
    QPushButton* close_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    StudyStyleTab* style_ = nullptr;
    QPushButton* defaults_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* ok_ = nullptr;
    QBoxLayout* endButtons_ = nullptr;
    QLabel* noInputs_ = nullptr;
    // Sets each input control from the state.
    std::vector<std::function<void()>> inputRefreshers_;
    bool reported_ = false;
};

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
