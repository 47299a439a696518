/*
 * Checks how the chart's list of indicators is saved as JSON in a trader's preferences and brought
 * back. The first tests call restoreIndicators on JSON alone; the others join a chart controller,
 * TraderPrefs and the floor server's document of the signed-in trader. A load passes the stored
 * list through TraderPrefs to IndicatorLayout, which rebuilds the controller's indicators; later
 * changes go back into the chart section and reach the server on a flush. The order matters: sign
 * in before storing or loading, and create the preferences before the layout. Events are drained
 * after a change so that queued work is done before the checks.
 */
#include "app/terminal/chart_controls/indicator_layout.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include "app/settings/trader_prefs.h"
#include "app/terminal/chart_controls/study_picker.h"
#include "chart/chart_controller.h"
#include "chart/study_indicator.h"
#include "floor_server/floor_fixture.h"
#include "market/studies/study_registry.h"

namespace pm::test {
namespace {

using namespace std::chrono_literals;
using app::shell::TraderPrefs;
using app::terminal::chart_controls::addStudy;
using app::terminal::chart_controls::IndicatorLayout;
using app::terminal::chart_controls::indicatorLayoutJson;
using app::terminal::chart_controls::restoreIndicators;
using core::Json;

// Keeps the order of the list, so comparisons check the order of indicators as well as their ids.
std::vector<QString> idsOf(const std::vector<std::shared_ptr<chart::Indicator>>& list) {
    std::vector<QString> ids;
    for (const auto& indicator : list) {
        ids.push_back(indicator->id());
    }
    return ids;
}

// The saved form of a study indicator with default inputs.
Json studyEntry(const char* study, const char* uid) {
    // Takes the JSON from a real indicator, so the expected lists follow the default inputs
    // without spelling them out.
    return chart::StudyIndicator(market::studyById(study), false, QString::fromLatin1(uid))
        .params();
}

TEST(RestoreIndicatorsTest, EntriesThatCannotBeBuiltAreLeftOutAndIdsStayUnique) {
    struct Case {
        const char* what;
        const char* stored;
        std::vector<QString> ids;
    };
    // A field of the wrong type, such as hidden as "yes", a period as "20" or a colour as "red",
    // drops the whole entry instead of falling back to a default. The period 9.8 is read as 9, so
    // that entry repeats ema(9) and is left out, while rsi(9) has another id and stays.
    const Case cases[] = {
        {"no uid gives #1, a second #2",
         R"([{"type":"study","study":"rsi"},{"type":"study","study":"rsi"}])",
         {"rsi#1", "rsi#2"}},
        {"a taken uid gets the next free one",
         R"([{"type":"study","study":"rsi","uid":"rsi#1"},
             {"type":"study","study":"rsi","uid":"rsi#1"}])",
         {"rsi#1", "rsi#2"}},
        {"an unknown study between two good ones",
         R"([{"type":"sma","period":20},{"type":"study","study":"nope","uid":"nope#1"},
             {"type":"study","study":"vol","uid":"vol#1"}])",
         {"sma(20)", "vol#1"}},
        {"hidden must be a bool", R"([{"type":"study","study":"rsi","hidden":"yes"}])", {}},
        {"a second average of the same period",
         R"([{"type":"ema","period":9},
             {"type":"ema","period":9.8},{"type":"rsi","period":9}])",
         {"ema(9)", "rsi(9)"}},
        {"types that build nothing",
         R"([7,null,{"type":"macd"},{"type":5},{"period":3},
             {"type":"sma"},{"type":"sma","period":"20"},{"type":"study","study":"rsi",
             "inputs":{"length":14},"plots":{"rsi":{"color":"red"}}}])",
         {}},
        {"not a list", R"({"type":"sma","period":20})", {}},
    };
    for (const Case& c : cases) {
        std::vector<QString> ids;
        // Stored text can hold anything, so bad entries must be skipped without an exception.
        ASSERT_NO_THROW(ids = idsOf(restoreIndicators(core::parseJson(c.stored)))) << c.what;
        EXPECT_EQ(ids, c.ids) << c.what;
    }
}

TEST(RestoreIndicatorsTest, TheLayoutJsonReadsBackToTheSameText) {
    // The uid rsi#3 is free and must be kept, although no rsi#1 or rsi#2 exists.
    const Json stored =
        Json::array({studyEntry("vol", "vol#1"), core::parseJson(R"({"type":"sma","period":20})"),
                     core::parseJson(R"({"type":"study","study":"rsi","uid":"rsi#3",
             "inputs":{"length":21,"source":"hl2"},"plots":{"rsi":{"color":4294063685}},
             "hidden":true})")});
    const auto restored = restoreIndicators(stored);
    ASSERT_EQ(restored.size(), 3u);
    EXPECT_TRUE(restored[2]->hidden());
    // Comparing the text also checks the order of keys and the way numbers are written.
    EXPECT_EQ(indicatorLayoutJson(restored).dump(), stored.dump());
    // An empty chart is saved as an empty array and not as null, which would read as no stored
    // list.
    EXPECT_EQ(indicatorLayoutJson({}), Json::array());
}

// The layout over TraderPrefs reading and writing the floor server's preferences document of
// the signed-in trader.
class IndicatorLayoutTest : public FloorTest {
  protected:
    IndicatorLayoutTest() {
        // The chart starts with the volume study, and the history is cleared so that adding it
        // does not count as a step to undo.
        controller.addIndicator(chart::StudyIndicator::volume());
        controller.clearHistory();
    }
    // Taken down in reverse of their making: the layout uses the preferences, and the listener is
    // registered on them.
    ~IndicatorLayoutTest() override {
        layout.reset();
        prefsListener.reset();
        prefs.reset();
    }

    // Signs in through the GitHub flow as the named trader.
    void signInAs(const QString& trader) {
        const QString verifier = QStringLiteral("v").repeated(43);
        // The page a browser ends on hands the app's address on.
        const FetchReply done =
            fetch(http, gitHubAuthorizePage(
                            server.url(), {.verifier = verifier, .state = "s1", .trader = trader}));
        // The code comes from the address the page redirects to, and it is exchanged with the same
        // verifier that the page was opened with.
        const api::AuthSuccess success = gitHubLogin(queryValue(done.refresh, "code"), verifier);
        runTask(manager.updateSignedInUser(success));
        drainEvents();
    }
    // Stores the trader's document on the server.
    void store(const Json& document) {
        // Goes straight to the server, past TraderPrefs, and lands with whoever is signed in at
        // that moment.
        runTask(client.exchange.savePrefs(QString::fromStdString(document.dump())));
    }
    // The signed-in trader's document as the server holds it.
    Json serverDocument() {
        const std::optional<QString> text = runTask(client.exchange.prefs());
        return text ? core::parseJson(*text) : Json();
    }
    // Fetching and saving use the real server, but the timers run on a fake clock that these tests
    // do not advance. A delayed save therefore stays pending until upload() flushes it.
    void makePrefs() {
        prefs = std::make_unique<TraderPrefs>(TraderPrefs::Dependencies{
            .fetch = [this] { return client.exchange.prefs(); },
            .save =
                [this](QString document) { return client.exchange.savePrefs(std::move(document)); },
            .timers = prefsClock,
            .session = &manager,
        });
        // Counts the notifications, which lets a test show that a step wrote nothing.
        prefsListener = prefs->addListener([this] { ++notified; });
    }
    void load() {
        runTask(prefs->load().task());
        drainEvents();
    }
    void makeLayout() {
        layout = std::make_unique<IndicatorLayout>(controller, *prefs);
        drainEvents();
    }
    // Reads the local preferences and not the server. Null means that no list is stored, which
    // differs from a stored empty list.
    Json stored() const {
        const Json chart = prefs->map(IndicatorLayout::kSection);
        const auto it = chart.find("indicators");
        return it == chart.end() ? Json() : *it;
    }
    // Stands for an edit by the trader: one more rsi study, with the events drained so that a
    // layout can store the new list.
    void change() {
        addStudy(controller, market::studyById("rsi"));
        drainEvents();
    }
    // Sends the document to the server now and waits for it.
    void upload() {
        // Also checks that there is something to send, so it does not suit a test where nothing
        // changed.
        EXPECT_TRUE(prefs->isSavePending());
        runTask(prefs->flush());
    }

    core::FakeClock prefsClock;
    chart::ChartController controller;
    std::unique_ptr<TraderPrefs> prefs;
    core::ListenerList<>::Handle prefsListener;
    std::unique_ptr<IndicatorLayout> layout;
    int notified = 0;
};

TEST_F(IndicatorLayoutTest, LoadedAtCreationRestoresAtOnceLeavesNoHistoryAndRewritesNothing) {
    signInAs("alice");
    // Has no volume study, so the restore must replace what the chart shows and not add to it.
    const Json list =
        Json::array({studyEntry("rsi", "rsi#1"), core::parseJson(R"({"type":"sma","period":20})")});
    store({{"chart", {{"style", {{"type", "line"}}}, {"indicators", list}}}});
    makePrefs();
    load();
    change();  // before the layout: nobody stores it
    // Makes sure there is history to lose; otherwise the empty stack after the restore would prove
    // nothing.
    ASSERT_FALSE(controller.undoStack().empty());

    const int before = notified;
    // Built without makeLayout(), which drains events, to show that the restore happens inside the
    // constructor.
    layout = std::make_unique<IndicatorLayout>(controller, *prefs);
    EXPECT_TRUE(layout->restored());
    EXPECT_EQ(idsOf(controller.indicators()), (std::vector<QString>{"rsi#1", "sma(20)"}));
    EXPECT_TRUE(controller.undoStack().empty());
    drainEvents();
    EXPECT_EQ(notified, before) << "an equal list writes nothing";
    EXPECT_FALSE(prefs->isSavePending());
}

TEST_F(IndicatorLayoutTest, WithoutAStoredListTheVolumeStaysAndTheNextChangeIsStored) {
    signInAs("alice");
    store({{"chart", {{"style", {{"type", "line"}}}}}});
    makePrefs();
    load();
    controller.moveIndicator("vol#1", 1);  // an entry of history the restore must leave alone
    const auto history = controller.undoStack().size();
    makeLayout();
    EXPECT_EQ(idsOf(controller.indicators()), (std::vector<QString>{"vol#1"}));
    EXPECT_EQ(controller.undoStack().size(), history);
    // With no stored list, merely creating the layout must not write the default volume into the
    // preferences.
    EXPECT_TRUE(stored().is_null()) << "nothing changed, nothing stored";

    change();
    // The whole list is stored, the volume that was there from the start included, not just the
    // study that was added.
    EXPECT_EQ(stored(), Json::array({studyEntry("vol", "vol#1"), studyEntry("rsi", "rsi#1")}));
    upload();
    const Json chart = serverDocument()["chart"];
    EXPECT_EQ(chart.dump(), Json({{"style", {{"type", "line"}}},
                                  {"indicators", Json::array({studyEntry("vol", "vol#1"),
                                                              studyEntry("rsi", "rsi#1")})}})
                                .dump())
        << "the style key is kept, in its place";
}

TEST_F(IndicatorLayoutTest, AnEmptyListRemovesEverythingAndAListThatIsNoListNothing) {
    // An empty array is a real choice by the trader and clears the chart. A string in its place is
    // no list, so the volume stays.
    for (const Json& value : {Json::array(), Json("vol")}) {
        SCOPED_TRACE(value.dump());
        signInAs("alice");
        store({{"chart", {{"indicators", value}}}});
        makePrefs();
        load();
        makeLayout();
        EXPECT_EQ(controller.indicators().empty(), value.is_array());
        // Takes the objects down in the fixture's order, so that the next pass loads the new
        // document from the start.
        layout.reset();
        prefsListener.reset();
        prefs.reset();
        // Puts the volume back for the next pass, which expects something on the chart to survive.
        if (controller.indicators().empty())
            controller.addIndicator(chart::StudyIndicator::volume());
    }
}

TEST_F(IndicatorLayoutTest, ABadEntryIsDroppedAndTheNextSaveWritesTheListWithoutIt) {
    signInAs("alice");
    const Json bad = core::parseJson(R"({"type":"study","study":"nope","uid":"nope#1"})");
    store({{"chart",
            {{"indicators",
              Json::array({studyEntry("rsi", "rsi#1"), bad, studyEntry("vol", "vol#1")})}}}});
    makePrefs();
    load();
    makeLayout();
    EXPECT_EQ(idsOf(controller.indicators()), (std::vector<QString>{"rsi#1", "vol#1"}));
    // The restored list differs from the stored one, so it is written back without waiting for an
    // edit.
    EXPECT_EQ(stored(), Json::array({studyEntry("rsi", "rsi#1"), studyEntry("vol", "vol#1")}))
        << "the save after the restore rewrites the list";
    upload();
    EXPECT_EQ(serverDocument()["chart"]["indicators"].size(), 2u);
}

TEST_F(IndicatorLayoutTest, ASignOutAndAnotherTraderRestoresThatTradersList) {
    // Bob signs in first just to have a document, because store() writes for the signed-in trader.
    signInAs("bob");
    store({{"chart", {{"indicators", Json::array({studyEntry("macd", "macd#1")})}}}});
    signInAs("alice");
    store({{"chart", {{"indicators", Json::array({studyEntry("rsi", "rsi#1")})}}}});
    makePrefs();
    load();
    makeLayout();
    ASSERT_EQ(idsOf(controller.indicators()), (std::vector<QString>{"rsi#1"}));

    // Signing out unloads the preferences and resets the layout, so edits made in between cannot
    // end up in the next trader's document.
    runTask(manager.updateSignedInUser(std::nullopt));
    drainEvents();
    EXPECT_FALSE(prefs->isLoaded());
    EXPECT_FALSE(layout->restored());
    change();  // signed out: not stored anywhere
    EXPECT_TRUE(stored().is_null());

    signInAs("bob");
    // The same layout restores a second time: it follows the preferences and need not be created
    // anew for another trader.
    load();
    EXPECT_TRUE(layout->restored());
    // Alice's study and the one added while signed out are both gone.
    EXPECT_EQ(idsOf(controller.indicators()), (std::vector<QString>{"macd#1"}));
    drainEvents();
    EXPECT_FALSE(prefs->isSavePending()) << "the restored list equals the stored one";
    EXPECT_EQ(serverDocument()["chart"]["indicators"], Json::array({studyEntry("macd", "macd#1")}));
}

TEST_F(IndicatorLayoutTest, AChangeWhileLoadingIsNotSavedAndTheRestoreReplacesIt) {
    signInAs("alice");
    store({{"chart", {{"indicators", Json::array({studyEntry("rsi", "rsi#1")})}}}});
    makePrefs();
    // Created before the load, so there is nothing to restore yet and the chart keeps its volume.
    makeLayout();
    EXPECT_FALSE(layout->restored());
    controller.removeIndicator("vol#1");
    addStudy(controller, market::studyById("macd"));
    drainEvents();
    // Storing now would replace the trader's saved list with the contents of a chart that has not
    // been restored.
    EXPECT_TRUE(stored().is_null());
    load();
    EXPECT_EQ(idsOf(controller.indicators()), (std::vector<QString>{"rsi#1"}));
    // The edits made while loading leave the history too, so undo cannot bring them back over the
    // restored list.
    EXPECT_TRUE(controller.undoStack().empty());

    // Once disposed, the layout no longer follows the controller: the chart gains a second rsi,
    // while the stored list keeps one.
    layout->dispose();
    change();
    EXPECT_EQ(stored(), Json::array({studyEntry("rsi", "rsi#1")})) << "disposed: not stored";
}

}  // namespace
}  // namespace pm::test
