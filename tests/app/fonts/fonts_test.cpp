/*
 * Checks how interface fonts are listed, loaded and chosen, using the built font files and real
 * widgets. A FontLoader reads a font's files through an asset bundle and registers them; the
 * fixture's bundle can withhold files and counts reads, so tests can see loads being shared,
 * failing and being tried again. A FontChoice links the loader and the setting row to wherever the
 * font id is stored. The picker tests then follow a choice from a click on a row back to the
 * caller, as a dialog in a wide window and as a sheet in a compact one.
 */
#include "app/fonts/fonts.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>

#include "app/fonts/ui/font_picker.h"
#include "app/fonts/ui/font_setting.h"
#include "app/i18n/fmt.h"
#include "app/settings/appearance.h"
#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "platform/asset_bundle.h"
#include "platform/font_registrar.h"
#include "platform/preferences_store.h"
#include "support/run_task.h"

namespace pm::app::fonts {
namespace {

using test::runTask;

// The directory is a path fixed when the tests are built. The bundle is made on the first call and
// shared by the tests after that.
const platform::DirectoryAssetBundle& builtAssets() {
    static const platform::DirectoryAssetBundle assets(QStringLiteral(PLOVERMINT_BUILT_ASSETS));
    return assets;
}

// The built assets, with some files taken away and every read counted.
class CountingAssets final : public platform::AssetBundle {
  public:
    // Counts before it looks at missing, so a failed read is counted as well. The entries are
    // prefixes: a folder takes a whole font away, while a longer path such as "Manrope-600" takes
    // a single weight.
    QByteArray read(const QString& path) const override {
        ++reads;
        for (const QString& prefix : missing) {
            if (path.startsWith(prefix)) {
                throw platform::AssetError("missing " + path.toStdString());
            }
        }
        return builtAssets().read(path);
    }
    // Neither counted nor affected by missing, which both concern read() alone.
    std::optional<QString> localFile(const QString& path) const override {
        return builtAssets().localFile(path);
    }
    QStringList missing;
    // Mutable because read() is const in the interface.
    mutable int reads = 0;
};

// The loader is new for each test, so no font that needs a file counts as loaded at the start,
// while the registrar really adds fonts to the application.
struct FontFixture : ::testing::Test {
    CountingAssets assets;
    platform::ApplicationFontRegistrar registrar;
    FontLoader loader{{.assets = assets, .registrar = registrar}};
};

// A font id kept in memory, as the appearance keeps it.
class StoredChoice : public core::ChangeNotifier {
  public:
    QString id = QStringLiteral("figtree");
    int sets = 0;
    // The functions go back to this object when called, so the choice shows the current id rather
    // than a copy taken here.
    FontChoice choice() {
        return FontChoice{
            .fontId = [this] { return id; },
            .setFontId = [this](QString next) { return set(std::move(next)); },
            .changes = this,
        };
    }
    // Stores the id first and then notifies, since listeners ask for the id as soon as they hear
    // of a change.
    void change(QString next) {
        id = std::move(next);
        notifyListeners();
    }

  private:
    QCoro::Task<void> set(QString next) {
        ++sets;
        change(std::move(next));
        co_return;
    }
};

TEST(UiFonts, TheListInOrderAndUnknownIds) {
    QStringList ids;
    for (const UiFont& font : uiFonts()) {
        ids.append(font.id);
    }
    EXPECT_EQ(ids, QStringList({"work-sans", "plus-jakarta-sans", "inter", "geist", "ibm-plex-sans",
                                "manrope", "dm-sans", "figtree", "instrument-sans"}));
    EXPECT_EQ(uiFontFor(u"ibm-plex-sans").family, u"IBMPlexSans");
    EXPECT_EQ(uiFontFor(u"dm-sans").label, u"DM Sans");
    // An unknown or empty id falls back to Work Sans, so a stale saved value still gives a usable
    // font.
    EXPECT_EQ(uiFontFor(u"comic-sans").id, u"work-sans");
    EXPECT_EQ(fontFamilyFor(u""), u"WorkSans");
    EXPECT_FALSE(uiFontFor(u"plus-jakarta-sans").asset);
    platform::InMemoryAssetBundle none;
    platform::FakeFontRegistrar registrar;
    const FontLoader loader({.assets = none, .registrar = registrar});
    // The bundle is empty, so nothing can have been loaded. The unknown id passes because it
    // stands for Work Sans, which needs no file here, and Plus Jakarta Sans passes because it has
    // no asset; figtree has one and must wait for it.
    EXPECT_TRUE(loader.isLoaded(u"comic-sans"));
    EXPECT_TRUE(loader.isLoaded(u"plus-jakarta-sans"));
    EXPECT_FALSE(loader.isLoaded(u"figtree"));
}

TEST(UiFonts, TheSampleReadsAsATickerPriceAndChange) {
    // The expected text is wrapped by ltr() as the sample is, which keeps the figures in order
    // inside a right-to-left interface. The German check shows that the decimal sign follows the
    // locale.
    EXPECT_EQ(fontSample(i18n::Fmt::forLocale(i18n::AppLocale::en)),
              i18n::Fmt::forLocale(i18n::AppLocale::en).ltr("CLD 151.75 +2.30 (+1.54%)"));
    EXPECT_TRUE(fontSample(i18n::Fmt::forLocale(i18n::AppLocale::de)).contains(u"151,75"));
}

TEST_F(FontFixture, EveryAssetFontDrawsUnderItsFamilyOnceLoaded) {
    for (const UiFont& font : uiFonts()) {
        if (!font.asset) {
            continue;
        }
        EXPECT_FALSE(loader.isLoaded(font.id));
        runTask(loader.ensureLoaded(font.id).task());
        EXPECT_TRUE(loader.isLoaded(font.id));
        // QFontInfo reports the font Qt really uses. Had the registration failed, or the file
        // carried another family name, a substitute's name would appear here.
        EXPECT_EQ(QFontInfo(QFont(font.family)).family(), font.family);
    }
    // A loaded font is a finished task: awaiting it does not wait for the event loop.
    EXPECT_TRUE(loader.ensureLoaded(u"inter").isFinished());
}

// Qt shapes Devanagari with a family only when its layout tables name the script: Hindi texts in
// any interface font keep the family (its figures and punctuation) and take their letters from a
// font that has them, without the text engine's warning that the family lacks the script.
TEST_F(FontFixture, HindiTextInEveryInterfaceFontShapesWithoutAWarning) {
    // A message handler is a plain function pointer, so the lambda cannot capture and needs a
    // static list. The list outlives the test, hence the clear() before use.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg) {
                warnings.append(text);
            }
        });
    for (const UiFont& font : uiFonts()) {
        if (!font.asset) {
            continue;
        }
        runTask(loader.ensureLoaded(font.id).task());
        QFont face(font.family);
        face.setPixelSize(17);  // a size no other test lays out, so that Qt loads it here
        const QFontMetricsF metrics(face);
        // Measuring the width makes Qt shape the text, which is when the warning would be given;
        // nothing has to be drawn.
        EXPECT_GT(metrics.horizontalAdvance(QString::fromUtf8("हिन्दी · साइन इन 12:30")), 0)
            << font.family.toStdString();
    }
    // Put back before the result is checked, so that later messages go to the usual handler again.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(FontFixture, TwoEarlyCallsShareOneLoad) {
    const core::SharedTask<void> first = loader.ensureLoaded(u"geist");
    const core::SharedTask<void> second = loader.ensureLoaded(u"geist");
    // The second call gets the same task and not a second load. Two separate loads would have read
    // eight files where the check below expects four.
    EXPECT_TRUE(first == second);
    EXPECT_FALSE(first.isFinished());
    EXPECT_TRUE(loader.isLoading(u"geist"));
    runTask(second.task());
    EXPECT_EQ(assets.reads, 4);  // its four weights, read once
    EXPECT_FALSE(loader.isLoading(u"geist"));
}

TEST_F(FontFixture, AFailedLoadIsForgottenAndTheNextCallTriesAgain) {
    // One weight is missing and the others are there: a font that is partly read does not count as
    // loaded.
    assets.missing = {"fonts/ui/manrope/Manrope-600"};
    EXPECT_THROW(runTask(loader.ensureLoaded(u"manrope").task()), platform::AssetError);
    EXPECT_FALSE(loader.isLoaded(u"manrope"));
    EXPECT_FALSE(loader.isLoading(u"manrope"));
    assets.missing.clear();
    const core::SharedTask<void> again = loader.ensureLoaded(u"manrope");
    // An unfinished task shows that a new load has begun. If the failed one had been kept, it
    // would be finished already and throw the old error again.
    EXPECT_FALSE(again.isFinished());
    runTask(again.task());
    EXPECT_TRUE(loader.isLoaded(u"manrope"));
}

TEST_F(FontFixture, TheSavedFontLoadsAndEveryNewChoiceStartsItsLoad) {
    StoredChoice stored;
    stored.id = "dm-sans";
    assets.missing = {"fonts/ui/geist/"};
    // Waits for the saved font and then goes on listening to the choice, so the changes below
    // start their loads without another call.
    runTask(loader.loadSaved(stored.choice()));
    EXPECT_TRUE(loader.isLoaded(u"dm-sans"));
    stored.change("instrument-sans");
    EXPECT_TRUE(loader.isLoading(u"instrument-sans"));
    stored.change("geist");  // fails; ignored
    // Waits for both to end. The failure of geist stays inside the loader, and the load of
    // instrument-sans, still running when geist was chosen, goes on undisturbed.
    EXPECT_TRUE(test::processEventsUntil(
        [&] { return loader.isLoaded(u"instrument-sans") && !loader.isLoading(u"geist"); }));
    EXPECT_FALSE(loader.isLoaded(u"geist"));
}

TEST_F(FontFixture, TheSavedFontFollowsTheAppearance) {
    platform::InMemoryPreferencesStore preferences;
    preferences.setString(shell::Appearance::kFontKey, "ibm-plex-sans");
    shell::Appearance appearance({.preferences = preferences});
    runTask(appearance.load());
    runTask(loader.loadSaved(FontChoice::of(appearance)));
    EXPECT_TRUE(loader.isLoaded(u"ibm-plex-sans"));
    // Saving through the appearance is enough to start the load, as its notification reaches the
    // loader by way of FontChoice.
    runTask(appearance.setFontId("figtree"));
    EXPECT_TRUE(loader.isLoading(u"figtree"));
    EXPECT_TRUE(test::processEventsUntil([&] { return loader.isLoaded(u"figtree"); }));
}

// The setting row over a real appearance, with a picker that answers at once.
struct SettingFixture : FontFixture {
    platform::InMemoryPreferencesStore preferences;
    shell::Appearance appearance{{.preferences = preferences}};
    std::optional<QString> answer;
    int pickerOpened = 0;
    // Comes after appearance, which it refers to: the members are built in this order.
    FontSetting setting{FontChoice::of(appearance), &loader};

    // Not in a constructor, because a fatal assertion returns from its function and needs one that
    // can return.
    void SetUp() override {
        runTask(appearance.load());
        // Replaces the real picker, so that choose() runs without a dialog and takes whatever
        // answer holds at that moment.
        setting.setPicker([this](QWidget*, QString) { return pick(); });
        setting.resize(400, FontSetting::kHeight);
        setting.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&setting));
    }
    QCoro::Task<std::optional<QString>> pick() {
        ++pickerOpened;
        co_return std::optional<QString>(answer);  // a copy: QCoro moves a returned member
    }
};

// Nothing was saved, so the appearance is on its default, figtree. Neither choosing it again nor
// dismissing the picker may read a file.
TEST_F(SettingFixture, PickingTheCurrentFontLoadsNothing) {
    answer = "figtree";
    runTask(setting.choose());
    answer = std::nullopt;  // dismissed
    runTask(setting.choose());
    EXPECT_EQ(pickerOpened, 2);
    EXPECT_EQ(assets.reads, 0);
    EXPECT_FALSE(loader.isLoading(u"figtree"));
    EXPECT_EQ(appearance.fontId(), u"figtree");
}

TEST_F(SettingFixture, AMissingFileShowsTheMessageAndKeepsTheFont) {
    QSignalSpy failed(&setting, &FontSetting::loadFailed);
    assets.missing = {"fonts/ui/inter/"};
    answer = "inter";
    runTask(setting.choose());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.front().front().toString(), u"Couldn't load Inter.");
    // The id is stored after the load has succeeded. Storing it first would leave the trader with
    // a saved font that cannot be drawn.
    EXPECT_EQ(appearance.fontId(), u"figtree");
    EXPECT_EQ(setting.currentLabel(), u"Figtree");

    assets.missing.clear();
    // The click takes the same path as choose(), but nobody holds its task, so the test waits for
    // the outcome in the event loop. answer is still "inter", and this time its files are there.
    QTest::mouseClick(&setting, Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return appearance.fontId() == u"inter"; }));
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(preferences.getString(shell::Appearance::kFontKey), u"inter");
    EXPECT_EQ(setting.currentLabel(), u"Inter");
    EXPECT_TRUE(setting.drawsCurrentInOwnFace());
}

TEST_F(FontFixture, ThePickerListsTheNineChecksTheCurrentAndRepaintsARowOnItsLoad) {
    QWidget window;
    window.resize(1000, 800);
    window.show();
    FontPickerDialog dialog(&window, "manrope", loader,
                            FontPickerStyle::fromPalette(window.palette()));
    dialog.show();
    ASSERT_EQ(dialog.rows().size(), 9u);
    EXPECT_EQ(dialog.rows().front()->text(), u"Work Sans");
    for (FontPickerRow* row : dialog.rows()) {
        // Compares both ways: the manrope row must be checked and each other row must not be.
        EXPECT_EQ(row->isChecked(), row->uiFont().id == u"manrope")
            << row->uiFont().id.toStdString();
    }
    EXPECT_LE(dialog.panel()->width(), FontPickerDialog::kMaxWidth);
    EXPECT_LE(dialog.panel()->height(), FontPickerDialog::kMaxHeight);
    // Opening started every missing load; each row takes its face when its load ends.
    FontPickerRow* inter = dialog.row("inter");
    EXPECT_TRUE(loader.isLoading(u"inter"));
    EXPECT_FALSE(inter->drawsOwnFace());
    EXPECT_TRUE(test::processEventsUntil([&] { return inter->drawsOwnFace(); }));
    // Work Sans needs no load, so its row does not have to wait for one.
    EXPECT_TRUE(dialog.row("work-sans")->drawsOwnFace());

    // The dialog is the panel alone, centred over the window, on its surface colour: nothing of
    // it is see-through but its rounded corners, which a window without a compositor shows black.
    EXPECT_EQ(dialog.panel()->geometry(), dialog.rect());
    // Both centres are taken in screen coordinates. Each may be off by a rounded half pixel, so a
    // small distance is allowed.
    const QPoint off = dialog.geometry().center() - window.mapToGlobal(window.rect().center());
    EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y();  // halves rounded down
    const QImage shot = dialog.grab().toImage();
    // Twelve pixels in from each edge lies past the rounded corners, so these points must be fully
    // opaque.
    const QRect inside = dialog.rect().adjusted(12, 12, -12, -12);
    for (const QPoint at :
         {inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight()}) {
        EXPECT_EQ(shot.pixelColor(at).alpha(), 255) << at.x() << "," << at.y();
    }

    QTest::mouseClick(dialog.row("dm-sans"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.picked(), u"dm-sans");
}

TEST_F(FontFixture, ShowFontPickerAnswersNoneWhenDismissed) {
    QWidget window;
    window.resize(800, 700);
    window.show();
    // The task runs up to its first wait as soon as it is called, so the dialog can be looked up
    // right away. It ends once the picker is closed.
    QCoro::Task<std::optional<QString>> shown =
        showFontPicker(&window, "figtree", {.loader = &loader});
    auto* dialog = window.findChild<FontPickerDialog*>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(3, 3));  // on the window, beside it
    // The task can be moved but not copied. No value is the answer to a click outside, which
    // callers must tell apart from choosing the current font.
    EXPECT_EQ(runTask(std::move(shown)), std::nullopt);
}

TEST_F(FontFixture, InAWindowThePickerWearsItsThemeAndACompactOneShowsABottomSheet) {
    core::FakeClock clock;
    QWidget window;
    window.resize(1000, 800);
    // With a context installed the picker takes its colours from the window's theme and its form
    // from the window's width. The tests above had neither and got the plain dialog.
    terminal::WindowContext& context =
        terminal::WindowContext::install(&window, {.timers = &clock});
    window.show();
    const terminal::TerminalTheme& theme = context.theme();
    const FontPickerStyle style = FontPickerStyle::of(&window);
    EXPECT_EQ(style.surface, terminal::argb(theme.panel()));
    EXPECT_EQ(style.background, terminal::argb(theme.chart->background));
    EXPECT_EQ(style.highlight, terminal::argb(theme.chrome.highlight));
    EXPECT_EQ(style.radius, theme.radii().lg);

    // Wide: the dialog, its panel on the chart panel colour.
    QCoro::Task<std::optional<QString>> wide =
        showFontPicker(&window, "figtree", {.loader = &loader});
    auto* dialog = window.findChild<FontPickerDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(context.overlays().sheet(), nullptr);
    // The window's own barrier dims it, black at 55 %: a layer of the window, which needs no
    // compositor to show the window through it.
    ASSERT_TRUE(context.overlays().barrierShown());
    QWidget* barrier = context.overlays().widgetIn(terminal::OverlayHost::Layer::barrier);
    ASSERT_NE(barrier, nullptr);
    EXPECT_EQ(barrier->window(), &window);
    const QColor dim = barrier->grab().toImage().pixelColor(5, 5);
    // 255 * 0.55 is 140.25, so the alpha is 140. The barrier is grabbed on its own, so the window
    // behind it does not mix into the colour.
    EXPECT_EQ(dim.alpha(), qRound(255 * 0.55));
    EXPECT_EQ(dim.red(), 0);
    const QImage shot = dialog->grab().toImage();
    EXPECT_EQ(shot.pixelColor(dialog->panel()->geometry().topLeft() + QPoint(6, 6)), style.surface);
    QTest::mouseClick(dialog->row("inter"), Qt::LeftButton);
    EXPECT_EQ(runTask(std::move(wide)), u"inter");
    // Lets the clean-up that follows the answer run before the barrier is checked.
    test::drainEvents();
    EXPECT_FALSE(context.overlays().barrierShown());  // it went with the dialog

    // Compact: a sheet along the bottom on the chart background, no taller than 85 % of the
    // window; a row closes it with its font.
    window.resize(390, 600);
    ASSERT_TRUE(context.isCompact());
    QCoro::Task<std::optional<QString>> compact =
        showFontPicker(&window, "figtree", {.loader = &loader});
    auto* sheet = qobject_cast<FontPickerSheet*>(context.overlays().sheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(window.findChildren<FontPickerDialog*>().empty());
    EXPECT_TRUE(context.overlays().barrierShown());
    EXPECT_EQ(sheet->geometry().bottom(), window.rect().bottom());
    EXPECT_EQ(sheet->width(), window.width());
    // The sheet's limit is a share of the window's height, 85 % of 600 being 510, while the
    // dialog's limit above is in pixels. The nine rows fill the sheet up to that limit.
    EXPECT_EQ(sheet->height(), static_cast<int>(600 * FontPickerSheet::kMaxHeight));
    EXPECT_NE(sheet->findChild<QWidget*>("font-picker-handle"), nullptr);
    ASSERT_EQ(sheet->rows().size(), 9u);
    EXPECT_TRUE(sheet->row("figtree")->isChecked());
    QImage shown(sheet->size(), QImage::Format_ARGB32);
    sheet->render(&shown);
    EXPECT_EQ(QColor(shown.pixel(4, 4)), style.background) << "on the chart background";
    QTest::mouseClick(sheet->row("manrope"), Qt::LeftButton);
    EXPECT_EQ(runTask(std::move(compact)), u"manrope");
    test::drainEvents();
    EXPECT_EQ(context.overlays().sheet(), nullptr);
    EXPECT_FALSE(context.overlays().barrierShown());
}

}  // namespace
}  // namespace pm::app::fonts
