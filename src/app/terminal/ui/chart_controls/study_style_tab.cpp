#include "app/terminal/ui/chart_controls/study_style_tab.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/terminal/chart_controls/indicator_settings.h"
#include "app/terminal/chart_controls/study_labels.h"
#include "app/terminal/ui/chart_controls/color_swatch_button.h"
#include "app/terminal/ui/chart_controls/indicator_settings_controls.h"
#include "app/terminal/ui/wrapped_label.h"
#include "chart/chart_controller.h"
#include "chart/chart_theme.h"

namespace pm::app::terminal::ui {

using chart_controls::IndicatorSettingsState;
using chart_controls::StudySection;

namespace {

constexpr int kTextSize = 13;
constexpr int kPlacementGap = 6;
constexpr int kAfterPlacement = 10;
constexpr int kBandGap = 8;

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

QString plotStyleLabel(market::PlotStyle style) {
    const auto& styles = i18n::t().chart.indicators.plotStyles;
    switch (style) {
        case market::PlotStyle::line:
            return styles.line();
        case market::PlotStyle::stepLine:
            return styles.stepLine();
        case market::PlotStyle::histogram:
            return styles.histogram();
        case market::PlotStyle::columns:
            return styles.columns();
        case market::PlotStyle::circles:
            return styles.circles();
        case market::PlotStyle::cross:
            return styles.cross();
        case market::PlotStyle::area:
            break;
    }
    return styles.area();
}

std::vector<StudyMenu::Entry> widthEntries() {
    std::vector<StudyMenu::Entry> entries;
    for (const int width : chart_controls::kPlotWidths) {
        entries.push_back(
            {.value = width, .label = i18n::t().chart.indicators.widthPx({.n = width})});
    }
    return entries;
}

std::vector<StudyMenu::Entry> styleEntries() {
    std::vector<StudyMenu::Entry> entries;
    for (const market::PlotStyle style : chart_controls::kPlotStyles) {
        entries.push_back({.value = static_cast<int>(style), .label = plotStyleLabel(style)});
    }
    return entries;
}

std::vector<StudyMenu::Entry> heightEntries(double current) {
    std::vector<StudyMenu::Entry> entries;
    for (const double fraction : chart_controls::stripHeightChoices(current)) {
        entries.push_back({.value = fraction,
                           .label = i18n::Fmt::current().percent(fraction * 100, {.decimals = 0})});
    }
    return entries;
}

QLabel* textLabel(const QString& text, QWidget* parent) {
    auto* label = new WrappedLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(kTextSize);
    label->setFont(font);
    return label;
}

// A label with a drop-down at its end.
QWidget* menuRow(const QString& label, StudyMenu* menu, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(textLabel(label, row), 1);
    menu->setParent(row);
    line->addWidget(menu);
    return row;
}

}  // namespace

StudyStyleTab::StudyStyleTab(IndicatorSettingsState& state, QWidget* parent)
    : QScrollArea(parent), state_(state), texts_(i18n::t().studies()) {
    setObjectName(QStringLiteral("indicator-style-tab"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kSideMargin, 12, kSideMargin, 12);
    column->setSpacing(0);
    const market::StudyMeta& meta = state_.meta();
    if (chart::StudyIndicator::canStrip(*state_.unedited()->study())) {
        buildPlacement(content);
    }
    buildPlots(content);
    buildBands(content);
    if (meta.plots.empty() && meta.bands.empty()) {
        auto* none = textLabel(i18n::t().chart.indicators.noLineStyles(), content);
        none->setObjectName(QStringLiteral("style-none"));
        none->setWordWrap(true);
        none->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(none);
    }
    column->addStretch(1);
    setWidget(content);
    // QScrollArea::setWidget turns the content's background fill on: the dialog's panel shows.
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    refresh();
}

void StudyStyleTab::buildPlacement(QWidget* content) {
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    const auto& texts = i18n::t().chart.indicators;
    placement_ = new StudyMenu;
    placement_->setObjectName(QStringLiteral("style-placement"));
    placement_->setEntries(
        {{.value = true, .label = texts.onTheChart()}, {.value = false, .label = texts.ownPane()}},
        state_.draft().strip);
    placement_->onPicked = [this](const core::Json& value) { state_.setStrip(value.get<bool>()); };
    column->addWidget(menuRow(texts.placement(), placement_, content));
    height_ = new StudyMenu;
    height_->setObjectName(QStringLiteral("style-strip-height"));
    height_->onPicked = [this](const core::Json& value) {
        state_.setStripFraction(value.get<double>());
    };
    heightRow_ = menuRow(texts.height(), height_, content);
    heightRow_->setContentsMargins(0, kPlacementGap, 0, 0);
    column->addWidget(heightRow_);
    column->addSpacing(kAfterPlacement);
}

void StudyStyleTab::buildPlots(QWidget* content) {
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    const market::StudyMeta& meta = state_.meta();
    const chart::ChartThemePtr theme = state_.controller() ? state_.controller()->theme() : nullptr;
    for (std::size_t i = 0; i < meta.plots.size(); ++i) {
        const market::StudyPlot& plot = meta.plots[i];
        const std::string key = plot.key;
        PlotRow entry{.plot = i};
        entry.width = new StudyMenu;
        entry.width->setObjectName(QStringLiteral("style-plot-%1-width").arg(fromStd(key)));
        entry.width->onPicked = [this, key](const core::Json& value) {
            state_.setPlot(key, {.width = value.get<double>()});
        };
        entry.style = new StudyMenu;
        entry.style->setObjectName(QStringLiteral("style-plot-%1-style").arg(fromStd(key)));
        entry.style->onPicked = [this, key](const core::Json& value) {
            state_.setPlot(key, {.style = static_cast<market::PlotStyle>(value.get<int>())});
        };
        const bool twoColours = theme && state_.shownColors(plot, *theme).second.has_value();
        const QString label =
            chart_controls::studyEntryText(texts_, meta, StudySection::plots, fromStd(key))
                .value_or(fromStd(plot.label));
        entry.row = new StyleRow(
            {.label = label,
             .onVisible = [this, key](bool visible) { state_.setPlot(key, {.visible = visible}); },
             .onColour = [this,
                          key](chart::Argb colour) { state_.setPlot(key, {.color = colour}); },
             .onColour2 = [this,
                           key](chart::Argb colour) { state_.setPlot(key, {.color2 = colour}); },
             .hasColour2 = twoColours,
             .trailing = {entry.width, entry.style}},
            content);
        entry.row->setObjectName(QStringLiteral("style-plot-%1").arg(fromStd(key)));
        column->addWidget(entry.row);
        plots_.push_back(entry);
    }
}

void StudyStyleTab::buildBands(QWidget* content) {
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    const market::StudyMeta& meta = state_.meta();
    if (meta.bands.empty()) {
        return;
    }
    column->addSpacing(kBandGap);
    for (std::size_t i = 0; i < meta.bands.size(); ++i) {
        const market::StudyBand& band = meta.bands[i];
        const std::string key = band.key;
        BandRow entry{.band = i};
        entry.level = new NumberField({.decimals = true, .min = -kLevelLimit, .max = kLevelLimit},
                                      state_.bandValue(band));
        entry.level->setObjectName(QStringLiteral("style-band-%1-level").arg(fromStd(key)));
        entry.level->setFixedWidth(kLevelWidth);
        entry.level->onCommit = [this, key](double value) {
            state_.setBand(key, {.value = value});
        };
        const QString label =
            chart_controls::studyEntryText(texts_, meta, StudySection::bands, fromStd(key))
                .value_or(fromStd(band.label));
        entry.row = new StyleRow(
            {.label = label,
             .onVisible = [this, key](bool visible) { state_.setBand(key, {.visible = visible}); },
             .onColour = [this,
                          key](chart::Argb colour) { state_.setBand(key, {.color = colour}); },
             .trailing = {entry.level}},
            content);
        entry.row->setObjectName(QStringLiteral("style-band-%1").arg(fromStd(key)));
        column->addWidget(entry.row);
        bands_.push_back(entry);
    }
}

void StudyStyleTab::refresh() {
    const IndicatorSettingsState::Draft& draft = state_.draft();
    if (placement_) {
        placement_->setCurrentValue(draft.strip);
        heightRow_->setVisible(draft.strip);
        height_->setEntries(heightEntries(draft.stripFraction), draft.stripFraction);
    }
    const market::StudyMeta& meta = state_.meta();
    const chart::ChartThemePtr theme = state_.controller() ? state_.controller()->theme() : nullptr;
    for (const PlotRow& entry : plots_) {
        const market::StudyPlot& plot = meta.plots[entry.plot];
        const IndicatorSettingsState::ShownColors colours =
            theme ? state_.shownColors(plot, *theme)
                  : IndicatorSettingsState::ShownColors{.first = entry.row->swatch()->colour()};
        entry.row->setShown(state_.plotVisible(plot), colours.first, colours.second);
        entry.width->setEntries(widthEntries(), state_.plotWidth(plot));
        entry.style->setEntries(styleEntries(), static_cast<int>(state_.plotStyle(plot)));
    }
    for (const BandRow& entry : bands_) {
        const market::StudyBand& band = meta.bands[entry.band];
        entry.row->setShown(state_.bandVisible(band), state_.bandColour(band), std::nullopt);
        entry.level->setValue(state_.bandValue(band));
    }
}

}  // namespace pm::app::terminal::ui
