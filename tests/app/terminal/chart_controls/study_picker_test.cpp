/*
 * Checks the study picker: which studies it offers, how search and keyboard movement work, and
 * what adding a study does to the chart. The rule tests use the shared study registry and a small
 * map of localised texts, without any chart. The fixture tests add studies to a ChartController
 * and then read its indicators, undo stack and edit depth. An add may also push another study out
 * of view, and ChartEditGroup keeps such changes together as one undo entry.
 */
#include "app/terminal/chart_controls/study_picker.h"

#include "app/terminal/chart_controls/chart_edit_group.h"
#include "app/terminal/chart_controls/study_labels.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "chart/chart_controller.h"
#include "chart/study_indicator.h"
#include "core/clock.h"
#include "market/studies/study_registry.h"

namespace pm::app::terminal::chart_controls {
namespace {

using chart::StudyIndicator;

// Gives the registry ids, such as "rsi", in list order. The overload below gives the ids on the
// chart, such as "rsi#1", which tell several copies of a study apart.
std::vector<QString> idsOf(const std::vector<market::StudyPtr>& list) {
    std::vector<QString> ids;
    for (const auto& study : list) {
        ids.push_back(QString::fromStdString(study->meta().id));
    }
    return ids;
}

std::vector<QString> idsOf(const std::vector<std::shared_ptr<chart::Indicator>>& list) {
    std::vector<QString> ids;
    for (const auto& indicator : list) {
        ids.push_back(indicator->id());
    }
    return ids;
}

bool contains(const std::vector<QString>& ids, const char* id) {
    return std::find(ids.begin(), ids.end(), QString::fromLatin1(id)) != ids.end();
}

// Localised texts of two studies: RSI under a name that shares nothing with its English one.
i18n::StudyTextMap localised() {
    i18n::StudyTextMap map;
    i18n::StudyTexts rsi;
    rsi.name = QStringLiteral("Relative Stärke");
    rsi.shortName = QStringLiteral("RSt");
    map.studies.emplace_back(QStringLiteral("rsi"), rsi);
    i18n::StudyTexts macd;
    macd.name = QStringLiteral("Äpfel-Indikator");
    macd.shortName = QStringLiteral("ÄI");
    map.studies.emplace_back(QStringLiteral("macd"), macd);
    return map;
}

class StudyPickerTest : public ::testing::Test {
  protected:
    // The destructor body runs before the members are destroyed, so the controller is disposed of
    // while the clock still exists.
    ~StudyPickerTest() override { controller.dispose(); }
    core::FakeClock clock;
    chart::ChartController controller{clock};
};

TEST(StudyPickerRules, OfferedStudiesNeedOnlyBarsAndKeepTheRegistryOrder) {
    const auto& offered = chartableStudies();
    EXPECT_FALSE(offered.empty());
    EXPECT_LT(offered.size(), market::allStudies().size()) << "some need more than bars";
    // Position in the offered list. It moves only when a registry study needs nothing but bars, so
    // the loop proves both the selection and the order, and the final comparison proves that
    // nothing extra is offered.
    std::size_t at = 0;
    for (const auto& study : market::allStudies()) {
        if (study->meta().needs != market::StudyNeeds::bars)
            continue;
        ASSERT_LT(at, offered.size());
        EXPECT_EQ(offered[at++], study);
    }
    EXPECT_EQ(at, offered.size());
    // Compares addresses, not contents: callers can hold the reference, since each call returns
    // the same list.
    EXPECT_EQ(&chartableStudies(), &offered) << "built once";
}

TEST(StudyPickerRules, SearchByLocalisedAndEnglishNamesAndById) {
    const i18n::StudyTextMap texts = localised();
    struct Case {
        const char* query;
        const char* found;
        bool expected;
    };
    const Case cases[] = {
        {"strength", "rsi", true},  // the English name only
        {"STÄRKE", "rsi", true},    // capitals, localised
        {"  rst ", "rsi", true},    // localised short, trimmed
        {"relative", "rsi", true}, {"äpfel", "macd", true},
        {"macd", "macd", true},  // the English name, shown as the localised one
        {"zzzz", "rsi", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contains(idsOf(matchingStudies(texts, QString::fromUtf8(c.query))), c.found),
                  c.expected)
            << c.query;
    }
    EXPECT_TRUE(matchingStudies(texts, QStringLiteral("zzzz")).empty());

    // Every study is found by its id, also where no name holds it.
    int idOnly = 0;
    for (const auto& study : chartableStudies()) {
        const auto& meta = study->meta();
        const QString id = QString::fromStdString(meta.id);
        // Counts studies whose id appears in neither English name. At least one must exist, or the
        // loop would pass even if the search ignored ids.
        idOnly += !QString::fromStdString(meta.name).toLower().contains(id) &&
                  !QString::fromStdString(meta.shortName).toLower().contains(id);
        EXPECT_TRUE(contains(idsOf(matchingStudies(texts, id)), meta.id.c_str())) << meta.id;
    }
    EXPECT_GT(idOnly, 0);
}

TEST(StudyPickerRules, AnEmptyQueryGivesEveryStudySortedByLocalisedNameInCodeUnits) {
    const i18n::StudyTextMap texts = localised();
    // Blanks are trimmed first, so this counts as an empty query and filters nothing.
    const auto all = matchingStudies(texts, QStringLiteral("   "));
    ASSERT_EQ(all.size(), chartableStudies().size());
    for (std::size_t i = 1; i < all.size(); ++i) {
        const QString a = studyName(texts, all[i - 1]->meta()).toLower();
        const QString b = studyName(texts, all[i]->meta()).toLower();
        // Checks each neighbouring pair in lower case by plain code units, not by the rules of a
        // language. Equal names are allowed.
        EXPECT_LE(QString::compare(a, b, Qt::CaseSensitive), 0)
            << a.toStdString() << " / " << b.toStdString();
    }
    // "ä" (U+00E4) sorts after every ASCII letter; "relative stärke" lands among the r's.
    EXPECT_EQ(all.back()->meta().id, "macd");
    const auto ids = idsOf(all);
    const auto rsi = std::find(ids.begin(), ids.end(), QStringLiteral("rsi"));
    ASSERT_NE(rsi, ids.end());
    EXPECT_TRUE(studyName(texts, all[rsi - ids.begin() - 1]->meta()).toLower() <=
                QStringLiteral("relative stärke"));
}

TEST(StudyPickerRules, HighlightStepsStopAtBothEndsAndScrollJumpsOnlyWhenNeeded) {
    EXPECT_EQ(steppedHighlight(0, -1, 5), 0);
    EXPECT_EQ(steppedHighlight(4, +1, 5), 4);
    EXPECT_EQ(steppedHighlight(2, +1, 5), 3);
    // The step gives 8, which is beyond the last row, and is limited to 4. Such an old highlight
    // can remain when a new search shortens the list.
    EXPECT_EQ(steppedHighlight(9, -1, 5), 4) << "clamped into the rows";
    // With no rows there is no valid index, so the result is empty and not 0.
    EXPECT_EQ(steppedHighlight(0, +1, 0), std::nullopt);

    // The offset changes by the least amount that shows the whole row. Row 3 spans 96 to 128, so
    // its lower edge needs 128 - 100 = 28. Row 1 starts at 32, above an offset of 40, so the view
    // moves up to 32. Row 2 at offset 40 spans 64 to 96, inside 40 to 140, and needs no scroll.
    struct Case {
        int highlight;
        double offset;
        std::optional<double> expected;
    };
    // Rows of 32 in a view of 100.
    const Case cases[] = {
        {0, 0, std::nullopt},  {2, 0, std::nullopt}, {3, 0, 28.0},  {1, 40, 32.0},
        {2, 40, std::nullopt}, {4, 40, 60.0},        {5, 40, 92.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scrollToShow(c.highlight, 32, c.offset, 100), c.expected)
            << c.highlight << " at " << c.offset;
    }
}

TEST_F(StudyPickerTest, NamesAndBadgesCountShownStudiesOnly) {
    const i18n::StudyTextMap texts = localised();
    // A built-in indicator is not a registry study: it keeps its own name "SMA 20" and gets no
    // badge.
    controller.addIndicator(std::make_shared<chart::SmaIndicator>(20));
    auto first = addStudy(controller, market::studyById("rsi"));
    auto second = addStudy(controller, market::studyById("rsi"));
    controller.setIndicatorHidden(second->id(), true);
    EXPECT_EQ(indicatorName(texts, *first), QStringLiteral("RSt"));
    EXPECT_EQ(indicatorName(texts, *controller.indicators().front()), QStringLiteral("SMA 20"));
    auto counts = studyBadgeCounts(controller);
    EXPECT_EQ(counts, (std::map<QString, int>{{"rsi", 2}})) << "hidden counts, built-ins not";

    // Two RSI panes now compete for one place, so the count drops from 2 to 1.
    controller.setMaxPaneStudies(1);
    counts = studyBadgeCounts(controller);
    EXPECT_EQ(counts, (std::map<QString, int>{{"rsi", 1}})) << "a pane study out of view not";
}

TEST_F(StudyPickerTest, AddsTakeTheFirstFreeUidOverEveryId) {
    const auto rsi = market::studyById("rsi");
    // The built-in has the id "rsi(14)", which does not clash with "rsi#1", so numbering still
    // starts at 1.
    controller.addIndicator(std::make_shared<chart::RsiIndicator>(14));
    EXPECT_EQ(addStudy(controller, rsi)->uid(), QStringLiteral("rsi#1"));
    auto added = addStudy(controller, rsi);
    EXPECT_EQ(added->uid(), QStringLiteral("rsi#2"));
    EXPECT_FALSE(added->strip());
    EXPECT_TRUE(added->plotStyles().empty());
    // One entry for the built-in and one for each of the two studies.
    EXPECT_EQ(controller.undoStack().size(), 3u);
    controller.removeIndicator(QStringLiteral("rsi#1"));
    // The lowest free number is used again, but the new study goes to the end of the list, so the
    // order is #2 before #1.
    EXPECT_EQ(addStudy(controller, rsi)->uid(), QStringLiteral("rsi#1"));
    EXPECT_EQ(idsOf(controller.indicators()), (std::vector<QString>{"rsi(14)", "rsi#2", "rsi#1"}));

    // The volume study can sit in the strip, but a new one gets its own pane.
    EXPECT_EQ(addStudy(controller, market::studyById("vol"))->placement(),
              chart::IndicatorPlacement::subpane);
}

TEST_F(StudyPickerTest, WithAPaneLimitTheStudyPushedOutOfViewGoesInTheSameEntry) {
    controller.setMaxPaneStudies(1);
    addStudy(controller, market::studyById("rsi"));
    // Taken after the first add, so that the comparison below measures the second add alone.
    const auto before = controller.undoStack().size();
    const auto macd = addStudy(controller, market::studyById("macd"));
    EXPECT_EQ(idsOf(controller.indicators()), (std::vector<QString>{"macd#1"}));
    // An ASSERT, as the next lines read the last entry. Adding MACD also removes RSI, yet the
    // stack grows by one, and that entry is described as the add of MACD.
    ASSERT_EQ(controller.undoStack().size(), before + 1);
    const auto& entry = *controller.undoStack().back();
    EXPECT_EQ(entry.edit.kind, chart::ChartEditKind::addIndicator);
    EXPECT_EQ(entry.edit.indicator->id(), macd->id());
    EXPECT_EQ(controller.editDepth(), 0);

    // An overlay pushes nothing out.
    addStudy(controller, market::studyById("sma"));
    // The limit of 1 counts studies with their own pane only, so MACD stays when the moving
    // average is drawn over the price.
    EXPECT_EQ(idsOf(controller.indicators()), (std::vector<QString>{"macd#1", "sma#1"}));
}

TEST_F(StudyPickerTest, TheEditGroupIsClosedWhenItsScopeFails) {
    try {
        // The exception leaves this block, and unwinding runs the group's destructor, which brings
        // the depth back from 1 to 0. The indicator added before the throw is not rolled back: it
        // remains as one undo entry.
        ChartEditGroup group(controller, {.kind = chart::ChartEditKind::addIndicator});
        controller.addIndicator(std::make_shared<chart::SmaIndicator>(5));
        EXPECT_EQ(controller.editDepth(), 1);
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(controller.editDepth(), 0);
    EXPECT_EQ(controller.undoStack().size(), 1u);

    // A controller gone before the guard is left alone.
    auto gone = std::make_unique<chart::ChartController>(clock);
    {
        // The group outlives the controller here, since its destructor runs only at the closing
        // brace after the reset. It must notice that the controller is gone and not call it;
        // reaching the line below is the whole check.
        ChartEditGroup group(*gone, {.kind = chart::ChartEditKind::addIndicator});
        gone.reset();
    }
    SUCCEED();
}

}  // namespace
}  // namespace pm::app::terminal::chart_controls
