#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/i18n/translations.h"
#include "market/studies/study.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace pm::chart {
class ChartController;
}

namespace pm::app::terminal::ui {

class OnChartRow;
class StudyResultRow;

// Opens the settings dialog of one study indicator over the context's window and completes
// when it has closed.
using IndicatorSettingsOpener = std::function<QCoro::Task<void>(
    QWidget* context, chart::ChartController& controller, QString uid)>;
// The picker's settings buttons open the study settings dialog (showIndicatorSettings); tests
// put another opener here, and an empty one brings the dialog back.
void setIndicatorSettingsOpener(IndicatorSettingsOpener opener);
const IndicatorSettingsOpener& indicatorSettingsOpener();

// The study picker: the studies on the chart with their settings and remove buttons, and the
// searchable list of the studies that can be added. It stays open after every add, remove and
// settings edit and shows the chart afresh each time. Closes (rejected) when the chart's
// controller goes.
class IndicatorPickerDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaxWidth = 640;
    static constexpr int kMaxHeight = 600;
    static constexpr int kWindowMargin = 24;
    static constexpr int kRowHeight = 32;
    static constexpr int kCompactRowHeight = 44;

    IndicatorPickerDialog(chart::ChartController& controller, QWidget* parent);
    ~IndicatorPickerDialog() override;

    int rowHeight() const { return rowHeight_; }
    int highlight() const { return highlight_; }
    // The studies the search shows, in their order.
    const std::vector<market::StudyPtr>& results() const { return results_; }

    // Reads the chart again: the on-chart rows, the badges and the results.
    void refresh();
    // Moves the highlight by -1 or +1, keeping the row in view.
    void moveHighlight(int step);
    // Adds the result at the highlight (clamped); nothing without results.
    void addHighlighted();
    // Places the dialog within its window: at most kMaxWidth x kMaxHeight, kWindowMargin from
    // the window's edges, centred.
    void placeInWindow();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void buildOnChartRows();
    void buildResults();
    void setHighlight(int index);
    void addStudyAt(int index);
    void removeIndicator(const QString& id);
    void openSettings(const QString& uid);
    QCoro::Task<void> runSettings(QString uid);
    void applyTexts();
    QLabel* makeCaption(QWidget* parent);

    QPointer<chart::ChartController> controller_;
    int rowHeight_ = kRowHeight;
    i18n::StudyTextMap texts_;

    QLabel* title_ = nullptr;
    QToolButton* close_ = nullptr;
    QWidget* onChartSection_ = nullptr;
    QLabel* onChartCaption_ = nullptr;
    QWidget* onChartList_ = nullptr;
    QVBoxLayout* onChartLayout_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* resultsCaption_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* resultList_ = nullptr;
    QVBoxLayout* resultLayout_ = nullptr;
    QLabel* noMatch_ = nullptr;

    std::map<QString, OnChartRow*> onChartRows_;
    std::map<QString, StudyResultRow*> resultRows_;  // by study id, made once
    std::vector<market::StudyPtr> results_;
    int highlight_ = 0;
};

// Opens the picker for the chart over the context's window, over the window's modal barrier,
// and completes when it has closed.
QCoro::Task<void> showIndicatorPicker(QWidget* context, chart::ChartController& controller);

}  // namespace pm::app::terminal::ui
