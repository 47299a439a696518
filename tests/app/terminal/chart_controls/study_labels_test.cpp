/*
 * Checks how study texts are looked up in a translation map and what is shown when a text is
 * missing. One helper builds a study with fixed English texts and the other a map with one full
 * and one partial entry, joined only by the study id. Names and choice labels fall back to the
 * study's own data, while studyEntryText returns nullopt and leaves the fallback to its caller.
 */
#include <gtest/gtest.h>

#include "app/terminal/chart_controls/study_labels.h"

namespace pm::app::terminal::chart_controls {
namespace {

// Only the id varies, so any difference between the results comes from the map and not from the
// study.
market::StudyMeta meta(std::string id) {
    market::StudyMeta m;
    m.id = std::move(id);
    m.name = "Moving average";
    m.shortName = "MA";
    m.inputs = {market::StudyInput::choice("kind", "Kind", "simple", {"simple", "weighted"})};
    return m;
}

i18n::StudyTextMap texts() {
    i18n::StudyTextMap map;
    i18n::StudyTexts full;
    full.name = QStringLiteral("Gleitender Durchschnitt");
    full.shortName = QStringLiteral("GD");
    full.inputs.append(QStringLiteral("length"), QStringLiteral("Länge"));
    full.plots.append(QStringLiteral("ma"), QStringLiteral("Linie"));
    // Choice texts are nested: first the key of the input, then the value. "weighted" has no text
    // here, which makes its label fall back to the raw value.
    i18n::OrderedTexts kinds;
    kinds.append(QStringLiteral("simple"), QStringLiteral("einfach"));
    full.choices.emplace_back(QStringLiteral("kind"), kinds);
    map.studies.emplace_back(QStringLiteral("ma"), full);
    i18n::StudyTexts nameOnly;
    nameOnly.name = QStringLiteral("Nur Name");
    map.studies.emplace_back(QStringLiteral("named"), nameOnly);
    return map;
}

TEST(StudyLabels, LocalisedEntryWithFallbacks) {
    const i18n::StudyTextMap map = texts();
    const market::StudyMeta ma = meta("ma");
    EXPECT_EQ(studyName(map, ma), QStringLiteral("Gleitender Durchschnitt"));
    EXPECT_EQ(studyShort(map, ma), QStringLiteral("GD"));
    EXPECT_EQ(studyEntryText(map, ma, StudySection::inputs, u"length"), QStringLiteral("Länge"));
    EXPECT_EQ(studyEntryText(map, ma, StudySection::plots, u"ma"), QStringLiteral("Linie"));
    // The key "ma" exists among the plots only. Sections are searched separately, so the same key
    // finds nothing under bands.
    EXPECT_EQ(studyEntryText(map, ma, StudySection::bands, u"ma"), std::nullopt);
    EXPECT_EQ(studyEntryText(map, ma, StudySection::inputs, u"missing"), std::nullopt);
    EXPECT_EQ(studyChoiceLabel(map, ma, ma.inputs[0], QStringLiteral("simple")),
              QStringLiteral("einfach"));
    EXPECT_EQ(studyChoiceLabel(map, ma, ma.inputs[0], QStringLiteral("weighted")),
              QStringLiteral("weighted"));
}

TEST(StudyLabels, NoEntryOrPartialEntryFallsBackToRegistry) {
    const i18n::StudyTextMap map = texts();
    const market::StudyMeta unknown = meta("unknown");
    EXPECT_EQ(studyName(map, unknown), QStringLiteral("Moving average"));
    EXPECT_EQ(studyShort(map, unknown), QStringLiteral("MA"));
    EXPECT_EQ(studyEntryText(map, unknown, StudySection::inputs, u"length"), std::nullopt);
    // The fallback for a choice is its stored value "simple", as there is no English label to use.
    EXPECT_EQ(studyChoiceLabel(map, unknown, unknown.inputs[0], QStringLiteral("simple")),
              QStringLiteral("simple"));

    // A localised name never stands in for a missing short name.
    const market::StudyMeta named = meta("named");
    EXPECT_EQ(studyName(map, named), QStringLiteral("Nur Name"));
    EXPECT_EQ(studyShort(map, named), QStringLiteral("MA"));
    // This study has an entry, but one without choices, so the lookup has to cope with a gap at
    // each level and not just with a missing study.
    EXPECT_EQ(studyChoiceLabel(map, named, named.inputs[0], QStringLiteral("simple")),
              QStringLiteral("simple"));
}

}  // namespace
}  // namespace pm::app::terminal::chart_controls
