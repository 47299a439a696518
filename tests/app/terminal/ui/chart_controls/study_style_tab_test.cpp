/*
 * Opens the indicator settings dialog on its style tab, works the swatches, menus and fields
 * there, and checks both the widgets and the overrides stored with the study on the chart. A test
 * first adds a study under an instance id such as vol#1, then calls openStyle() with that id and
 * looks rows up by object name. Several checks compare a whole override, so they also prove that
 * an edit wrote nothing beyond the property it was for.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMenu>

#include "app/terminal/chart_controls/indicator_settings.h"
#include "app/terminal/ui/chart_controls/color_swatch_button.h"
#include "app/terminal/ui/chart_controls/indicator_settings_controls.h"
#include "indicator_settings_fixture.h"

namespace pm::app::terminal::ui {
namespace {

using chart::BandStyleOverride;
using chart::PlotStyleOverride;

class StyleTabTest : public IndicatorSettingsFixture {
  protected:
    // Opens the dialog on its style tab.
    void openStyle(const char* id) {
        // A failed ASSERT in a helper leaves only the helper, not the test, so the tests still
        // have to check the rows they look up.
        ASSERT_NE(open(id), nullptr);
        find<QTabWidget>(QStringLiteral("indicator-tabs"))->setCurrentIndex(1);
        QCoreApplication::processEvents();
    }
    StyleRow* row(const QString& name) const { return find<StyleRow>(name); }
    // Picks palette square `index` from the swatch's menu.
    void pick(ColorSwatchButton* swatch, int index) {
        ASSERT_NE(swatch, nullptr);
        QTest::mouseClick(swatch, Qt::LeftButton);
        // The menu is looked up after the click, not before: between uses the swatch may have
        // none.
        ASSERT_NE(swatch->menu(), nullptr);
        auto* palette = swatch->menu()->findChild<ColorPalette*>();
        ASSERT_NE(palette, nullptr);
        QTest::mouseClick(palette, Qt::LeftButton, {}, ColorPalette::squareRect(index).center());
    }
    std::optional<PlotStyleOverride> plotOverride(const char* id, const char* plot) const {
        // nullopt means that nothing is stored for the plot, which differs from a stored override
        // with no property set. The value is copied out, so later edits do not change it.
        const PlotStyleOverride* found = onChart(id)->plotStyles().find(plot);
        return found ? std::optional(*found) : std::nullopt;
    }
};

TEST_F(StyleTabTest, VolumeShowsTheThemesColoursAndAPickChangesOnlyTheUpColour) {
    add("vol", "vol#1");
    openStyle("vol#1");
    StyleRow* vol = row(QStringLiteral("style-plot-vol"));
    ASSERT_NE(vol, nullptr);
    ASSERT_NE(vol->swatch2(), nullptr);
    const chart::ChartTheme& theme = *chart->theme();
    EXPECT_EQ(vol->swatch()->colour(), theme.volumeUp);
    EXPECT_EQ(vol->swatch2()->colour(), theme.volumeDown);
    EXPECT_EQ(row(QStringLiteral("style-plot-ma"))->swatch2(), nullptr);
    EXPECT_EQ(vol->swatch()->toolTip(), QStringLiteral("Colour"));
    EXPECT_EQ(vol->swatch()->size(), QSize(28, 22));

    pick(vol->swatch(), 10);  // FFF23645
    // A palette square gives red, green and blue, while the alpha stays with the old colour: an up
    // colour of 0x40112233 would become 0x40F23645.
    const chart::Argb picked = (theme.volumeUp & 0xFF000000u) | 0x00F23645u;
    EXPECT_EQ(plotOverride("vol#1", "vol"), (PlotStyleOverride{.color = picked}));
    EXPECT_EQ(vol->swatch()->colour(), picked);
    EXPECT_EQ(vol->swatch2()->colour(), theme.volumeDown);
    QMenu* menu = vol->swatch()->menu();
    EXPECT_TRUE(menu == nullptr || !menu->isVisible()) << "the pick closes the menu";
}

TEST_F(StyleTabTest, AHalfTransparentPlotStaysHalfTransparent) {
    add("bbw", "bbw#1");
    openStyle("bbw#1");
    StyleRow* expansion = row(QStringLiteral("style-plot-expansion"));
    ASSERT_NE(expansion, nullptr);
    // The top byte is the alpha: 0x802962FF >> 24 is 0x80. The square picked below is opaque, yet
    // only its lower three bytes may reach the plot.
    EXPECT_EQ(expansion->swatch()->colour() >> 24, 0x80u);
    pick(expansion->swatch(), 16);  // FF2962FF
    EXPECT_EQ(plotOverride("bbw#1", "expansion")->color, 0x802962FFu);
}

TEST_F(StyleTabTest, HidingABandWritesOnlyItsVisibility) {
    add("rsi", "rsi#1");
    openStyle("rsi#1");
    const market::StudyBand& band = onChart("rsi#1")->meta().bands.front();
    StyleRow* bandRow = row(QStringLiteral("style-band-%1").arg(QString::fromStdString(band.key)));
    ASSERT_NE(bandRow, nullptr);
    EXPECT_TRUE(bandRow->checkBox()->isChecked());
    bandRow->checkBox()->click();
    const BandStyleOverride* written = onChart("rsi#1")->bandStyles().find(band.key);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(*written, (BandStyleOverride{.visible = false}));
    EXPECT_EQ(bandRow->swatch()->colour(), band.color);

    auto* level = find<QLineEdit>(
        QStringLiteral("style-band-%1-level").arg(QString::fromStdString(band.key)));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->width(), 72);
    enter(level, QStringLiteral("75"));
    // The second edit joins the first in one override: the level is added and the hidden state
    // kept.
    EXPECT_EQ(*onChart("rsi#1")->bandStyles().find(band.key),
              (BandStyleOverride{.value = 75.0, .visible = false}));
}

TEST_F(StyleTabTest, AStoredFractionIsOfferedAsASixthHeight) {
    add("vol", "vol#1", true, {.stripFraction = 0.2});
    openStyle("vol#1");
    QComboBox* placement = menu("style-placement");
    ASSERT_NE(placement, nullptr);
    EXPECT_EQ(placement->currentText(), QStringLiteral("On the chart"));
    QComboBox* height = menu("style-strip-height");
    ASSERT_NE(height, nullptr);
    EXPECT_TRUE(height->isVisibleTo(dialog()));
    ASSERT_EQ(height->count(), 6);
    // 20% is not one of the five standing choices, so it is added after them at index 5 and not
    // sorted in before the 25% at index 3.
    EXPECT_EQ(height->itemText(0), QStringLiteral("10%"));
    EXPECT_EQ(height->itemText(5), QStringLiteral("20%"));
    EXPECT_EQ(height->currentIndex(), 5);
    // A combo box emits activated() when the user picks an entry, so emitting it stands in for the
    // pick without opening the list.
    emit height->activated(3);
    EXPECT_DOUBLE_EQ(onChart("vol#1")->stripFraction(), 0.25);

    emit placement->activated(1);
    EXPECT_FALSE(onChart("vol#1")->strip());
    EXPECT_FALSE(height->isVisibleTo(dialog())) << "own pane has no strip height";
}

TEST_F(StyleTabTest, ChoosingTheCurrentWidthStillStoresIt) {
    add("bb", "bb#1");
    openStyle("bb#1");
    QComboBox* width = menu("style-plot-basis-width");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->itemText(0), QStringLiteral("1px"));
    EXPECT_EQ(width->currentIndex(), 0);
    // Entry 0 is already current, so currentIndexChanged() would not fire for it. activated() is
    // emitted for an unchanged entry too, which is how the width gets stored.
    emit width->activated(0);
    EXPECT_EQ(plotOverride("bb#1", "basis"), (PlotStyleOverride{.width = 1.0}));
    QComboBox* style = menu("style-plot-basis-style");
    ASSERT_EQ(style->count(), 7);
    EXPECT_EQ(style->itemText(2), QStringLiteral("Histogram"));
    emit style->activated(2);
    EXPECT_EQ(plotOverride("bb#1", "basis"),
              (PlotStyleOverride{.width = 1.0, .style = market::PlotStyle::histogram}));
}

TEST_F(StyleTabTest, NarrowRowsPutTheirMenusOnASecondLine) {
    struct Row {
        int windowWidth;
        bool twoLines;
        bool styleWraps;  // the style menu under the width menu
    };
    // The name row_ is needed because a variable called row would hide the fixture's row(), which
    // the loop body calls.
    for (const Row& row_ : {Row{1000, false, false}, Row{400, true, false}, Row{250, true, true}}) {
        window->resize(row_.windowWidth, 800);
        add("bb", "bb#1");
        openStyle("bb#1");
        StyleRow* basis = row(QStringLiteral("style-plot-basis"));
        ASSERT_NE(basis, nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(basis->twoLines(), row_.twoLines)
            << row_.windowWidth << " row " << basis->width();
        QComboBox* width = menu("style-plot-basis-width");
        const QPoint menuAt = width->mapTo(basis, QPoint(0, 0));
        const QPoint swatchAt = basis->swatch()->mapTo(basis, QPoint(0, 0));
        if (row_.twoLines) {
            EXPECT_GE(menuAt.y(), swatchAt.y() + basis->swatch()->height());
            EXPECT_EQ(menuAt.x(), StyleRow::kIndent);
            const QPoint styleAt = menu("style-plot-basis-style")->mapTo(basis, QPoint(0, 0));
            if (row_.styleWraps) {
                EXPECT_EQ(styleAt.x(), StyleRow::kIndent);
                EXPECT_EQ(styleAt.y(), menuAt.y() + width->height() + StyleRow::kWrapGap);
            } else {
                EXPECT_EQ(styleAt.y(), menuAt.y());
            }
            EXPECT_LE(styleAt.y() + width->height(), basis->height()) << "the row holds it";
        } else {
            EXPECT_GT(menuAt.x(), swatchAt.x());
        }
        // The dialog is closed and the study removed so that the next width starts with a new bb#1
        // and a newly laid out row.
        QTest::mouseClick(button("indicator-cancel"), Qt::LeftButton);
        finish();
        chart->removeIndicator(QStringLiteral("bb#1"));
    }
}

TEST_F(StyleTabTest, AStudyWithoutLineStylesSaysSo) {
    const market::Study* bare = nullptr;
    for (const auto& study : market::allStudies()) {
        // No study is named here: the first one that has neither plots nor bands and needs only
        // bars is taken, and the test skips when there is none.
        if (study->meta().plots.empty() && study->meta().bands.empty() &&
            study->meta().needs == market::StudyNeeds::bars) {
            bare = study.get();
            break;
        }
    }
    if (bare == nullptr) {
        GTEST_SKIP() << "every study has plots or bands";
    }
    add(bare->meta().id.c_str(), "bare#1");
    openStyle("bare#1");
    auto* none = find<QLabel>(QStringLiteral("style-none"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(),
              QStringLiteral("This indicator draws its own shapes and has no line styles."));
}

TEST_F(StyleTabTest, SwatchAndPalettePaintTheColoursTheyStandFor) {
    // The swatch is on the stack with window as its parent. It is destroyed first and takes itself
    // out of window's children, so window does not delete it again.
    ColorSwatchButton swatch(0x80F23645, window.get());
    QImage button(swatch.size(), QImage::Format_ARGB32_Premultiplied);
    button.fill(Qt::black);
    // DrawChildren without DrawWindowBackground leaves the widget's background out, so the black
    // fill shows through the half-transparent colour. Red 0xF2 is 242, and 242 * 128 / 255 is
    // about 121.
    swatch.render(&button, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor centre = button.pixelColor(14, 11);  // half of F23645 over black
    EXPECT_NEAR(centre.red(), 0xF2 / 2, 2);
    EXPECT_NEAR(centre.green(), 0x36 / 2, 2);
    EXPECT_NEAR(centre.blue(), 0x45 / 2, 2);

    ColorPalette palette(0x332962FF, window.get());  // square 16, alpha ignored
    EXPECT_EQ(palette.width(), ColorPalette::kWidth);
    QImage squares(palette.size(), QImage::Format_ARGB32);
    squares.fill(Qt::transparent);
    palette.render(&squares, QPoint(), QRegion(), QWidget::DrawChildren);
    const chart::ChartTheme& theme = *WindowContext::themeOf(window.get()).chart;
    // The current square is outlined in the strong text colour, or in the plain one if the theme
    // sets no strong one. The outline is looked for at the left edge, and square 15 must not have
    // it.
    const QColor strong = QColor::fromRgba(theme.textStrong.value_or(theme.text));
    const QRect current = ColorPalette::squareRect(16);
    const QRect other = ColorPalette::squareRect(15);
    EXPECT_EQ(squares.pixelColor(current.center()), QColor(0x2962FF));
    EXPECT_EQ(squares.pixelColor(current.left(), current.center().y()).rgb(), strong.rgb());
    EXPECT_NE(squares.pixelColor(other.left(), other.center().y()).rgb(), strong.rgb());
    // Square 10 opens the second row, 22 pixels down; square 16 above is the seventh in that row.
    EXPECT_EQ(ColorPalette::squareRect(10).topLeft(), QPoint(0, 22)) << "ten to a row";
}

}  // namespace
}  // namespace pm::app::terminal::ui
