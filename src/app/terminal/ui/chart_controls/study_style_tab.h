#pragma once

#include <QScrollArea>

#include <vector>

#include "app/i18n/translations.h"

class QLabel;
class QWidget;

namespace pm::app::terminal::chart_controls {
class IndicatorSettingsState;
}

namespace pm::app::terminal::ui {

class NumberField;
class StudyMenu;
class StyleRow;

// The look of a study in the settings dialog: the volume study's placement and strip height,
// one style row per plot (visibility, colours, width, drawing style) and per band
// (visibility, colour, level). Every control changes the dialog's state, which shows the
// change on the chart at once.
class StudyStyleTab : public QScrollArea {
    Q_OBJECT

  public:
    static constexpr int kSideMargin = 20;
    static constexpr int kLevelWidth = 72;
    static constexpr double kLevelLimit = 1e12;

    StudyStyleTab(chart_controls::IndicatorSettingsState& state, QWidget* parent = nullptr);

    // Sets every control from the state.
    void refresh();

  private:
    struct PlotRow {
        std::size_t plot = 0;  // index in the meta's plots
        StyleRow* row = nullptr;
        StudyMenu* width = nullptr;
        StudyMenu* style = nullptr;
    };
    struct BandRow {
        std::size_t band = 0;
        StyleRow* row = nullptr;
        NumberField* level = nullptr;
    };

    void buildPlacement(QWidget* content);
    void buildPlots(QWidget* content);
    void buildBands(QWidget* content);

    chart_controls::IndicatorSettingsState& state_;
    i18n::StudyTextMap texts_;
    StudyMenu* placement_ = nullptr;
    QWidget* heightRow_ = nullptr;
    StudyMenu* height_ = nullptr;
    std::vector<PlotRow> plots_;
    std::vector<BandRow> bands_;
};

}  // namespace pm::app::terminal::ui
