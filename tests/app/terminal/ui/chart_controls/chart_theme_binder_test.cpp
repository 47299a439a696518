/*
 * Checks that the binder keeps a chart controller's theme, layout limits and artwork in step with
 * the text size, language, window width and chosen contract. The binder compares a key of its
 * inputs and installs a theme only when that key changes, so the tests count installs and drawings
 * as well as reading the result. Events are sent to the child widget by hand, as the window isn't
 * shown. The art tests add a catalog, a symbol and assets; their pictures are drawn through posted
 * events, so drawn() must run before they can be read.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/settings/appearance.h"
#include "app/terminal/ui/chart_controls/chart_theme_binder.h"
#include "chart/chart_controller.h"
#include "core/clock.h"
#include "core/random.h"
#include "platform/asset_bundle.h"
#include "platform/preferences_store.h"
#include "support/run_task.h"

namespace pm::app::terminal::ui {
namespace {

using test::runTask;

class ChartThemeBinderTest : public ::testing::Test {
  protected:
    ChartThemeBinderTest() {
        window.resize(1200, 600);
        child = new QWidget(&window);
    }
    // The binder goes first, as it works on the controller that is disposed next. The formatter
    // and the locale are shared by the whole process, so English is put back for the tests that
    // follow.
    ~ChartThemeBinderTest() override {
        delete binder;
        controller.dispose();
        i18n::Fmt::setCurrent(i18n::Fmt::forLocale(i18n::AppLocale::en));
        runTask(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en));
    }
    // Binds without a catalog, symbol or assets, so these tests cover the theme and layout alone.
    ChartThemeBinder& bind() {
        binder = new ChartThemeBinder(
            {.controller = &controller, .widget = child, .appearance = &appearance});
        return *binder;
    }

    platform::InMemoryPreferencesStore store;
    shell::Appearance appearance{{.preferences = store}};
    core::FakeClock clock;
    chart::ChartController controller{clock};
    QWidget window;
    QWidget* child = nullptr;
    ChartThemeBinder* binder = nullptr;
};

TEST_F(ChartThemeBinderTest, InstallsOnceForAnUnchangedKeyAndFollowsTheLanguage) {
    auto& b = bind();
    // Construction installs the first theme by itself, without a call to apply().
    EXPECT_EQ(b.installs(), 1);
    EXPECT_EQ(controller.theme()->format->group, QStringLiteral(","));
    const chart::ChartThemePtr first = controller.theme();
    b.apply();
    EXPECT_EQ(b.installs(), 1);
    EXPECT_EQ(controller.theme(), first) << "an unchanged key installs no theme";

    // The formatter and the locale are changed before the event goes out, so the binder already
    // finds German separators when it reacts. The count of 2 also shows that these steps together
    // lead to a single new theme.
    i18n::Fmt::setCurrent(i18n::Fmt::forLocale(i18n::AppLocale::de));
    runTask(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::de));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(child, &change);
    EXPECT_EQ(b.installs(), 2);
    EXPECT_EQ(controller.theme()->format->group, QStringLiteral("."));
    EXPECT_EQ(controller.theme()->format->decimal, QStringLiteral(","));
}

TEST_F(ChartThemeBinderTest, TextSizeRebuildsAndCompactLimitsTheLayout) {
    auto& b = bind();
    const double title = controller.theme()->legendTitleSize;
    // No event is sent here: the binder has to notice the new size from the Appearance itself.
    runTask(appearance.setTextSize(shell::TextSize::larger));
    EXPECT_EQ(b.installs(), 2);
    EXPECT_GT(controller.theme()->legendTitleSize, title);
    EXPECT_TRUE(controller.showTradeChips());
    EXPECT_EQ(controller.maxPaneStudies(), std::nullopt);

    // Compact depends on the width of the window and not on the child's, whose size doesn't
    // change. The event carries equal old and new sizes and serves just to make the binder look
    // again.
    window.resize(700, 600);
    QResizeEvent resize(child->size(), child->size());
    QCoreApplication::sendEvent(child, &resize);
    EXPECT_FALSE(controller.showTradeChips());
    EXPECT_EQ(controller.maxPaneStudies(), 1);
    EXPECT_EQ(b.installs(), 3) << "the compact text scale is 1.1 times larger";

    // Growing back must lift both limits, so compact is not a one-way switch.
    window.resize(1200, 600);
    QCoreApplication::sendEvent(child, &resize);
    EXPECT_TRUE(controller.showTradeChips());
    EXPECT_EQ(controller.maxPaneStudies(), std::nullopt);
}

// The chart art of the binder: the contract's glyph as the legend icon and the logo.
class ChartThemeBinderArtTest : public ChartThemeBinderTest {
  protected:
    // The logo is drawn in currentColor so that its tint can be compared with the theme. NOG is a
    // copy of ABC without a glyph, so the glyph is the difference that matters between the two.
    // Everything is in place before a binder is created.
    ChartThemeBinderArtTest() {
        assets.files.insert(chart_controls::ChartArt::kLogoAsset,
                            "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 10'>"
                            "<rect width='20' height='10' fill='currentColor'/></svg>");
        api::ContractWire glyphed;
        glyphed.symbol = QStringLiteral("ABC");
        glyphed.tickSize = 0.01;
        glyphed.glyph = QStringLiteral(
            "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
            "<rect width='10' height='10' fill='#00ff00'/></svg>");
        api::ContractWire plain = glyphed;
        plain.symbol = QStringLiteral("NOG");
        plain.glyph.reset();
        api::CatalogWire wire;
        wire.contracts = {glyphed, plain};
        catalog.replace(wire);
    }
    ~ChartThemeBinderArtTest() override {
        delete binder;  // before the catalog and symbol it listens to
        // Null turns the base destructor's own delete into a no-op.
        binder = nullptr;
    }
    ChartThemeBinder& bindArt() {
        binder = new ChartThemeBinder({.controller = &controller,
                                       .widget = child,
                                       .appearance = &appearance,
                                       .catalog = &catalog,
                                       .symbol = &symbol,
                                       .assets = &assets});
        return *binder;
    }
    // Delivers the queued drawing. Leaving it out keeps a drawing in flight, which the deletion
    // test relies on.
    static void drawn() { QCoreApplication::sendPostedEvents(); }
    // The icon's edge is 0.85 of the legend title, rounded: a title of 13 gives 11.05, so 11. It
    // reads the current theme, so the expected size moves with the text size.
    int iconEdge() const {
        return static_cast<int>(std::lround(0.85 * controller.theme()->legendTitleSize));
    }

    // Declared before the catalog, which takes a reference to it: members are initialised in this
    // order and destroyed in reverse.
    std::unique_ptr<core::RandomSource> random = core::RandomSource::fixed({1u});
    // The fetch yields an empty catalog; the contracts come from the constructor's replace().
    ContractCatalog catalog{
        {.fetch = [](QString) -> QCoro::Task<api::CatalogWire> { co_return {}; },
         .languageTag = [] { return QStringLiteral("en"); },
         .preferences = store,
         .clock = clock,
         .random = *random}};
    core::Observable<std::optional<QString>> symbol{QStringLiteral("ABC")};
    platform::InMemoryAssetBundle assets;
};

TEST_F(ChartThemeBinderArtTest, ShowsTheGlyphAndLogoAndFollowsTextSizeAndSymbol) {
    auto& b = bindArt();
    drawn();
    ASSERT_TRUE(controller.legendIcon());
    EXPECT_EQ(controller.legendIcon()->size(), QSize(iconEdge(), iconEdge()));
    ASSERT_TRUE(controller.watermark());
    // The logo's 20 by 10 view box keeps its 2:1 shape at 26 by 13.
    EXPECT_EQ(controller.watermark()->size(), QSize(26, 13));
    const chart::ChartTheme& theme = *controller.theme();
    // The rectangle fills the whole logo, so a pixel in the middle holds pure ink with no blended
    // edge. It is compared with the strong text colour, or the plain one if the theme has none,
    // within 3 steps a channel to allow for rounding.
    const QColor ink = controller.watermark()->pixelColor(13, 6);
    const QColor tint = QColor::fromRgba(theme.textStrong.value_or(theme.text));
    EXPECT_NEAR(ink.red(), tint.red(), 3);
    EXPECT_NEAR(ink.green(), tint.green(), 3);
    EXPECT_NEAR(ink.blue(), tint.blue(), 3);
    EXPECT_NEAR(ink.alpha(), tint.alpha(), 3);

    b.apply();
    drawn();
    EXPECT_EQ(b.art().iconDrawings(), 1) << "an unchanged key redraws nothing";
    EXPECT_EQ(b.art().watermarkDrawings(), 1);

    const int small = iconEdge();
    runTask(appearance.setTextSize(shell::TextSize::larger));
    drawn();
    // Asserted first, since the size check below would prove nothing if the title had not grown.
    ASSERT_GT(iconEdge(), small);
    ASSERT_TRUE(controller.legendIcon());
    EXPECT_EQ(controller.legendIcon()->size(), QSize(iconEdge(), iconEdge()))
        << "the icon follows the scaled legend title";

    symbol.set(QStringLiteral("NOG"));
    drawn();
    EXPECT_FALSE(controller.legendIcon()) << "a contract without glyph clears the icon";
    symbol.set(std::nullopt);
    // Read without drawn(): having no symbol clears the icon at once, with no drawing to wait for.
    EXPECT_FALSE(controller.legendIcon());
    // Lower case on purpose: the contract is stored as ABC and must still be found.
    symbol.set(QStringLiteral("abc"));
    drawn();
    EXPECT_TRUE(controller.legendIcon());
}

TEST_F(ChartThemeBinderArtTest, DeletingTheBinderInFlightSetsNothing) {
    bindArt();
    // Deleted while its first drawings are still queued. Running the queue afterwards must neither
    // reach the deleted binder nor set an icon or watermark.
    delete binder;
    binder = nullptr;
    drawn();
    EXPECT_FALSE(controller.legendIcon());
    EXPECT_FALSE(controller.watermark());
}

}  // namespace
}  // namespace pm::app::terminal::ui
