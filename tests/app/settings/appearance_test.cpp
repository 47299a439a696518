/*
 * Checks how the look settings settle between three sources: defaults, values stored on the
 * device, and the appearance section of a trader's server document. A fixture joins one Appearance
 * to a recording store and a TraderPrefs whose fetch and save are answered in memory, and counts
 * notifications. Data enters through load from the store or through follow from the document;
 * setters send it back to both. The tests depend on the order of load, follow and loadPrefs, since
 * that order decides which source wins. Tests over tables of rows build a new store and Appearance
 * per row, so that no row inherits another's state.
 */
#include "app/settings/appearance.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/settings/trader_prefs.h"
#include "core/clock.h"
#include "platform/preferences_store.h"
#include "support/log_capture.h"
#include "support/run_task.h"

namespace pm::app::shell {
namespace {

using core::Json;
using platform::PreferenceValue;
using test::runTask;

// The in-memory store that logs its writes and can be made to fail them.
class RecordingStore final : public platform::PreferencesStore {
  public:
    std::optional<PreferenceValue> get(const QString& key) const override {
        return values.get(key);
    }
    // Fails before it logs or stores, so a refused write leaves no trace in writes or values.
    // Tests seed their starting state through values instead, which skips both the log and the
    // failure switch.
    void set(const QString& key, const PreferenceValue& value) override {
        failIfAsked();
        writes.append(key);
        values.set(key, value);
    }
    // Removals can fail like writes but are not logged, so tests look for a removed key in values
    // rather than in writes.
    void remove(const QString& key) override {
        failIfAsked();
        values.remove(key);
    }
    QStringList keys() const override { return values.keys(); }

    // The placeholder makes a failed comparison show that no text was found, where an empty string
    // could be mistaken for a stored one.
    QString text(const QString& key) const { return values.getString(key).value_or("(none)"); }

    platform::InMemoryPreferencesStore values;
    QStringList writes;
    bool failWrites = false;

  private:
    void failIfAsked() const {
        if (failWrites) {
            throw std::runtime_error("disk full");
        }
    }
};

// Takes the text by value so that the coroutine frame holds its own copy, and a later change to
// the caller's variable cannot alter an answer under way.
QCoro::Task<std::optional<QString>> answerWith(std::optional<QString> text) {
    co_return text;
}

// The document is moved in and owned by the coroutine, but the list is only pointed to and must
// outlive the task.
QCoro::Task<void> recordSave(std::vector<QString>* saves, QString document) {
    saves->push_back(std::move(document));
    co_return;
}

// Compared as text, not as parsed JSON, so key order, spacing and the case of the colour digits
// are all part of the expectation.
const QString kDefaultBoot = QStringLiteral(
    R"({"mode":"dark","dark":{"bg":"#141415","fg":"#e6e4e4"},"light":{"bg":"#ffffff","fg":"#141415"}})");

class AppearanceTest : public ::testing::Test {
  protected:
    // Subscribes in the body, when every member is already built. Tests that care about one step
    // read notified before it and compare the difference.
    AppearanceTest() {
        listener = appearance.addListener([this] { ++notified; });
    }

    // Sets the answer first, because fetch reads serverDocument when it is called. With nullopt
    // the load must still end as loaded. The ASSERT returns only from this helper, so a failed
    // load is reported but the calling test goes on.
    void loadPrefs(std::optional<QString> document) {
        serverDocument = std::move(document);
        runTask(prefs.load().task());
        ASSERT_TRUE(prefs.isLoaded());
    }

    RecordingStore store;
    Appearance appearance{{.preferences = store}};
    // No test moves this clock forward, so a save that waits on a timer stays pending and one that
    // shows up in saves was made at once.
    core::FakeClock clock;
    std::optional<QString> serverDocument;
    std::vector<QString> saves;
    TraderPrefs prefs{{
        .fetch = [this] { return answerWith(serverDocument); },
        .save = [this](QString document) { return recordSave(&saves, std::move(document)); },
        .timers = clock,
    }};
    int notified = 0;
    // Declared last and so destroyed first, before the counter its callback increments and the
    // appearance it was obtained from.
    core::ListenerList<>::Handle listener;
};

TEST(TextSizes, ScalesNamesAndLabels) {
    const struct {
        TextSize size;
        double scale;
        const char* name;
        const char* label;
    } rows[] = {
        {TextSize::small, 0.9, "small", "Small"},
        {TextSize::standard, 1.0, "standard", "Standard"},
        {TextSize::large, 1.12, "large", "Large"},
        {TextSize::larger, 1.25, "larger", "Larger"},
    };
    for (const auto& row : rows) {
        // An exact comparison of doubles: the scale has to be the very value of the literal, not
        // one reached by arithmetic that rounds.
        EXPECT_EQ(textScale(row.size), row.scale);
        EXPECT_EQ(textSizeName(row.size), row.name);
        EXPECT_EQ(textSizeFromName(QString::fromLatin1(row.name)), row.size);
        EXPECT_EQ(textSizeLabel(row.size), row.label);
    }
    EXPECT_EQ(textSizeFromName(QStringLiteral("Large")), std::nullopt) << "names match exactly";
    EXPECT_EQ(themeModeFromName(QStringLiteral("system")), ThemeMode::system);
    EXPECT_EQ(themeModeFromName(QStringLiteral("auto")), std::nullopt);
}

TEST_F(AppearanceTest, AFirstStartGivesTheDefaultsAndWritesTheLaunchRecord) {
    store.values.setBool(Appearance::kBrandLogosKey, true);
    runTask(appearance.load());
    EXPECT_EQ(appearance.mode(), ThemeMode::dark);
    EXPECT_EQ(appearance.darkTheme(), "plovermint-dark");
    EXPECT_EQ(appearance.lightTheme(), "plovermint-light");
    EXPECT_EQ(appearance.fontId(), "figtree");
    EXPECT_EQ(appearance.textSize(), TextSize::large);
    // Defaults are not stored as if they were chosen: the five setting keys stay unwritten and
    // only the launch record is.
    EXPECT_EQ(store.writes, QStringList{"pm.boot"});
    EXPECT_EQ(store.text("pm.boot"), kDefaultBoot);
    EXPECT_FALSE(store.values.containsKey(Appearance::kBrandLogosKey));
    EXPECT_EQ(notified, 1);

    // An unchanged launch record is not written again.
    store.writes.clear();
    runTask(appearance.load());
    EXPECT_TRUE(store.writes.isEmpty());
}

// The old single look key is split into a theme for each brightness. It says nothing of mode, font
// or text size, so those take their defaults, yet all five keys are written out before the look
// key is gone. The list comparison also fixes the order, with the launch record last.
TEST_F(AppearanceTest, TheLegacyClassicLookIsMigratedToAllDeviceKeys) {
    store.values.setString(Appearance::kLegacyLookKey, QStringLiteral("classic"));
    runTask(appearance.load());
    EXPECT_EQ(appearance.darkTheme(), "classic-dark");
    EXPECT_EQ(appearance.lightTheme(), "classic-light");
    EXPECT_EQ(store.writes, (QStringList{"pm.themeMode", "pm.darkTheme", "pm.lightTheme", "pm.font",
                                         "pm.textSize", "pm.boot"}));
    EXPECT_EQ(store.text("pm.darkTheme"), "classic-dark");
    EXPECT_EQ(store.text("pm.textSize"), "large");
    // Alpha is dropped from the classic chrome text colours.
    EXPECT_EQ(
        store.text("pm.boot"),
        R"({"mode":"dark","dark":{"bg":"#0f0f0f","fg":"#ffffff"},"light":{"bg":"#ffffff","fg":"#000000"}})");
    EXPECT_FALSE(store.values.containsKey(Appearance::kLegacyLookKey));
}

TEST_F(AppearanceTest, StoredValuesFallBackWhenUnusable) {
    const struct {
        const char* what;
        // Each setting is judged by itself. A theme id must exist and match the brightness of its
        // slot: "classic-light" under pm.darkTheme gives "plovermint-dark". Kind counts too: 1.25
        // is the scale of larger, but sizes are stored by name, so it yields large. In the last
        // row the dark slot holds a light theme and falls back to the legacy "classic-dark", while
        // the light slot holds a usable id and keeps it despite the legacy look.
        std::vector<std::pair<QString, PreferenceValue>> stored;
        ThemeMode mode;
        const char* dark;
        const char* light;
        const char* font;
        TextSize size;
    } rows[] = {
        {"all set",
         {{"pm.themeMode", QStringLiteral("system")},
          {"pm.darkTheme", QStringLiteral("classic-dark")},
          {"pm.lightTheme", QStringLiteral("classic-light")},
          {"pm.font", QStringLiteral("inter")},
          {"pm.textSize", QStringLiteral("small")}},
         ThemeMode::system,
         "classic-dark",
         "classic-light",
         "inter",
         TextSize::small},
        {"themes of the wrong brightness",
         {{"pm.darkTheme", QStringLiteral("classic-light")},
          {"pm.lightTheme", QStringLiteral("plovermint-dark")}},
         ThemeMode::dark,
         "plovermint-dark",
         "plovermint-light",
         "figtree",
         TextSize::large},
        {"unknown names and ids",
         {{"pm.themeMode", QStringLiteral("Dark")},
          {"pm.darkTheme", QStringLiteral("dracula-x")},
          {"pm.textSize", QStringLiteral("huge")}},
         ThemeMode::dark,
         "plovermint-dark",
         "plovermint-light",
         "figtree",
         TextSize::large},
        {"values of another kind",
         {{"pm.themeMode", std::int64_t{2}},
          {"pm.font", true},
          {"pm.textSize", 1.25},
          {"pm.darkTheme", QStringList{"classic-dark"}}},
         ThemeMode::dark,
         "plovermint-dark",
         "plovermint-light",
         "figtree",
         TextSize::large},
        {"an unusable id falls back to the legacy pair",
         {{"pm.look", QStringLiteral("classic")},
          {"pm.darkTheme", QStringLiteral("plovermint-light")},
          {"pm.lightTheme", QStringLiteral("plovermint-light")}},
         ThemeMode::dark,
         "classic-dark",
         "plovermint-light",
         "figtree",
         TextSize::large},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        RecordingStore device;
        for (const auto& [key, value] : row.stored) {
            device.values.set(key, value);
        }
        // Built after the row's values are in place, since load is what reads them.
        Appearance loaded({.preferences = device});
        runTask(loaded.load());
        EXPECT_EQ(loaded.mode(), row.mode);
        EXPECT_EQ(loaded.darkTheme(), row.dark);
        EXPECT_EQ(loaded.lightTheme(), row.light);
        EXPECT_EQ(loaded.fontId(), row.font);
        EXPECT_EQ(loaded.textSize(), row.size);
    }
}

TEST_F(AppearanceTest, AFailingDeviceStoreDoesNotStopTheStartButReachesASetter) {
    test::LogCapture log;
    store.values.setString(Appearance::kLegacyLookKey, QStringLiteral("classic"));
    store.failWrites = true;
    runTask(appearance.load());
    EXPECT_EQ(appearance.darkTheme(), "classic-dark");
    EXPECT_EQ(notified, 1);
    // Every write throws here, so a single line means that the save is caught as a whole, not key
    // by key. The migrated look still applies in memory and listeners are still told.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().front(), "appearance: saving failed: disk full");

    // Unlike load, a setter lets the store's exception travel through its task to the caller, who
    // can then report that the choice was not kept.
    EXPECT_THROW(runTask(appearance.setMode(ThemeMode::light)), std::runtime_error);
}

TEST_F(AppearanceTest, SetThemeFollowsTheBrightnessOfTheTheme) {
    // Choosing a theme fills only the slot of its own brightness and turns a fixed mode to that
    // brightness: dark with "classic-light" becomes light, and the dark slot stays
    // "plovermint-dark". System mode is left alone, as it may show either slot.
    const struct {
        ThemeMode before;
        const char* id;
        ThemeMode after;
        const char* dark;
        const char* light;
    } rows[] = {
        {ThemeMode::dark, "classic-light", ThemeMode::light, "plovermint-dark", "classic-light"},
        {ThemeMode::system, "classic-light", ThemeMode::system, "plovermint-dark", "classic-light"},
        {ThemeMode::light, "classic-dark", ThemeMode::dark, "classic-dark", "plovermint-light"},
        {ThemeMode::dark, "classic-dark", ThemeMode::dark, "classic-dark", "plovermint-light"},
    };
    for (const auto& row : rows) {
        RecordingStore device;
        Appearance subject({.preferences = device});
        runTask(subject.setMode(row.before));
        // Starts a preview so that the check below has one to end.
        subject.previewTheme(QStringLiteral("plovermint-light"));
        runTask(subject.setTheme(QString::fromLatin1(row.id)));
        EXPECT_EQ(subject.mode(), row.after) << row.id;
        EXPECT_EQ(subject.darkTheme(), row.dark);
        EXPECT_EQ(subject.lightTheme(), row.light);
        EXPECT_EQ(subject.previewId(), std::nullopt) << "setting a theme ends the preview";
        EXPECT_EQ(device.text("pm.themeMode"), themeModeName(row.after));
    }

    // An unknown id is ignored without an exception: no notification and no write.
    runTask(appearance.setTheme(QStringLiteral("no-such-theme")));
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(store.writes.isEmpty());
}

TEST_F(AppearanceTest, SettersNotifyPutTheSectionAndSaveTheDeviceKeys) {
    loadPrefs(std::nullopt);
    appearance.follow(prefs);
    // Cleared after follow, so that only the writes of the two setters are counted.
    store.writes.clear();
    const int before = notified;
    runTask(appearance.setTextSize(TextSize::larger));
    runTask(appearance.setFontId(QStringLiteral("inter")));
    // One notification per setter, although each also puts a section into the document being
    // followed.
    EXPECT_EQ(notified, before + 2);
    // A setter puts the whole section, all five values, not just the one it changed.
    EXPECT_EQ(prefs.map(QStringLiteral("appearance")),
              core::parseJson(R"({"mode":"dark","darkTheme":"plovermint-dark",)"
                              R"("lightTheme":"plovermint-light","font":"inter",)"
                              R"("textSize":"larger"})"));
    // Two saves of six keys each. The launch record is written both times though it holds neither
    // font nor text size; the skipping of an unchanged record belongs to load.
    EXPECT_EQ(store.writes.size(), 12);
    EXPECT_EQ(store.text("pm.font"), "inter");
    EXPECT_EQ(store.text("pm.textSize"), "larger");
}

TEST_F(AppearanceTest, APreviewShowsAThemeWithoutSavingIt) {
    appearance.previewTheme(QStringLiteral("classic-light"));
    EXPECT_EQ(notified, 1);
    appearance.previewTheme(QStringLiteral("classic-light"));
    EXPECT_EQ(notified, 1) << "the same id twice notifies once";
    // A preview overrides what is shown, not what is chosen: a light theme previewed in dark mode
    // shows as light while the saved mode stays dark. Only the slot of its brightness is replaced.
    EXPECT_EQ(appearance.shownMode(), ThemeMode::light);
    EXPECT_EQ(appearance.mode(), ThemeMode::dark);
    EXPECT_EQ(appearance.themeIdFor(Brightness::light), "classic-light");
    EXPECT_EQ(appearance.themeIdFor(Brightness::dark), "plovermint-dark");
    EXPECT_EQ(appearance.launchRecord(), kDefaultBoot) << "the launch record keeps the saved ones";
    EXPECT_TRUE(store.writes.isEmpty());

    appearance.previewTheme(QStringLiteral("no-such-theme"));
    EXPECT_EQ(notified, 2) << "an unknown id ends the preview";
    EXPECT_EQ(appearance.previewId(), std::nullopt);
    // The preview is already over, so ending it again changes nothing and notifies nobody.
    appearance.previewTheme(std::nullopt);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(appearance.shownMode(), ThemeMode::dark);
    EXPECT_EQ(appearance.themeIdFor(Brightness::light), "plovermint-light");
}

TEST_F(AppearanceTest, NothingIsAdoptedBeforeTheDocumentLoads) {
    // Following an unloaded document must not seed it. Values set before a load are laid over the
    // server's, so seeding now could override what the trader had stored there.
    appearance.follow(prefs);
    EXPECT_TRUE(prefs.document().empty());
    EXPECT_EQ(notified, 0);
}

TEST_F(AppearanceTest, AnEmptyServerSectionIsSeededFromTheDevice) {
    store.values.setString(Appearance::kModeKey, QStringLiteral("light"));
    runTask(appearance.load());
    appearance.follow(prefs);
    const int before = notified;
    // An empty object counts as no section at all, so the device's "light" goes up to the document
    // instead of defaults coming down. The save is left waiting on the timer.
    loadPrefs(QStringLiteral(R"({"appearance":{},"chat":{"muted":[]}})"));
    EXPECT_EQ(prefs.map(QStringLiteral("appearance")),
              core::parseJson(R"({"mode":"light","darkTheme":"plovermint-dark",)"
                              R"("lightTheme":"plovermint-light","font":"figtree",)"
                              R"("textSize":"large"})"));
    EXPECT_EQ(notified, before) << "the device's values stay";
    EXPECT_TRUE(prefs.isSavePending());
}

TEST_F(AppearanceTest, TheServerSectionWinsAndItsLegacyLookIsRewritten) {
    runTask(appearance.load());
    appearance.follow(prefs);
    store.writes.clear();
    const int before = notified;
    loadPrefs(QStringLiteral(
        R"({"appearance":{"mode":"system","look":"classic","font":7,"textSize":"small"}})"));
    EXPECT_EQ(appearance.mode(), ThemeMode::system);
    EXPECT_EQ(appearance.darkTheme(), "classic-dark");
    EXPECT_EQ(appearance.lightTheme(), "classic-light");
    EXPECT_EQ(appearance.fontId(), "figtree") << "a font is taken only when it is a text";
    EXPECT_EQ(appearance.textSize(), TextSize::small);
    // Several values change in one adoption, but listeners hear of it once, after which the device
    // keys are saved as for a setter.
    EXPECT_EQ(notified, before + 1);
    EXPECT_EQ(store.text("pm.themeMode"), "system");
    EXPECT_EQ(store.writes.size(), 6) << "the device keys are saved";
    EXPECT_EQ(prefs.map(QStringLiteral("appearance")),
              core::parseJson(R"({"mode":"system","darkTheme":"classic-dark",)"
                              R"("lightTheme":"classic-light","font":"figtree",)"
                              R"("textSize":"small"})"))
        << "rewritten without \"look\"";

    // An "ink" look with no theme ids gives the plovermint pair.
    prefs.put(QStringLiteral("appearance"), core::parseJson(R"({"look":"ink"})"));
    EXPECT_EQ(appearance.darkTheme(), "plovermint-dark");
    EXPECT_EQ(appearance.lightTheme(), "plovermint-light");
    EXPECT_FALSE(prefs.map(QStringLiteral("appearance")).contains("look"));

    // A section equal to the values changes nothing.
    const int settled = notified;
    store.writes.clear();
    // The setter's section comes back through the followed document. Being equal to the current
    // values it is not adopted; otherwise there would be a second notification and a second round
    // of six writes.
    runTask(appearance.setMode(ThemeMode::dark));
    EXPECT_EQ(notified, settled + 1) << "only the setter's own notification";
    EXPECT_EQ(store.writes.size(), 6) << "only the setter's own device save";
}

TEST_F(AppearanceTest, ASetterWhileSignedOutWinsAtTheNextSignIn) {
    appearance.follow(prefs);
    runTask(appearance.setTheme(QStringLiteral("classic-dark")));
    EXPECT_FALSE(prefs.isLoaded());
    loadPrefs(QStringLiteral(
        R"({"appearance":{"mode":"light","darkTheme":"plovermint-dark"},"ticket":{}})"));
    // The choice made before the load beats the server's as a whole section: both the dark theme
    // and the mode differ from what the server sent.
    EXPECT_EQ(appearance.darkTheme(), "classic-dark");
    EXPECT_EQ(appearance.mode(), ThemeMode::dark);
    // Stops the test when nothing was saved, since the lines below index the list. They also show
    // that the full document is sent, with the unrelated "ticket" section intact.
    ASSERT_EQ(saves.size(), 1u) << "laid over the server's and saved at once";
    EXPECT_NE(saves[0].indexOf(R"("darkTheme":"classic-dark")"), -1);
    EXPECT_NE(saves[0].indexOf(R"("ticket":{})"), -1);
}

TEST_F(AppearanceTest, FollowingAnotherDocumentLeavesTheFirst) {
    loadPrefs(std::nullopt);
    appearance.follow(prefs);
    // Following the same document again must be harmless.
    appearance.follow(prefs);
    std::optional<QString> otherDocument = QStringLiteral(R"({"appearance":{"mode":"light"}})");
    TraderPrefs other{{.fetch = [&] { return answerWith(otherDocument); },
                       .save = [this](QString d) { return recordSave(&saves, std::move(d)); },
                       .timers = clock}};
    // Loaded before it is followed, so its section has to be adopted by follow itself and not by a
    // later load.
    runTask(other.load().task());
    appearance.follow(other);
    EXPECT_EQ(appearance.mode(), ThemeMode::light);
    EXPECT_EQ(appearance.followed(), &other);
    // A change to the first document must no longer arrive, or the mode would turn to system.
    prefs.put(QStringLiteral("appearance"), core::parseJson(R"({"mode":"system"})"));
    EXPECT_EQ(appearance.mode(), ThemeMode::light);
}

}  // namespace
}  // namespace pm::app::shell
