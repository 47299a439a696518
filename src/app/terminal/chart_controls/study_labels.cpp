/*
 * Finds a study's translated texts by its id and supplies a fallback when they are missing. The
 * label lookups all start at studyEntry. Without an entry, the names come from the registry's
 * metadata, a choice shows its raw value, and studyEntryText returns nothing so that its caller
 * can pick the fallback.
 */
#include "app/terminal/chart_controls/study_labels.h"

namespace pm::app::terminal::chart_controls {

namespace {

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

const i18n::OrderedTexts& sectionOf(const i18n::StudyTexts& entry, StudySection section) {
    switch (section) {
        case StudySection::inputs:
            return entry.inputs;
        case StudySection::plots:
            return entry.plots;
        case StudySection::bands:
            break;
    }
    return entry.bands;
}

}  // namespace

const i18n::StudyTexts* studyEntry(const i18n::StudyTextMap& texts, const market::StudyMeta& meta) {
    return texts.find(fromStd(meta.id));
}

QString studyName(const i18n::StudyTextMap& texts, const market::StudyMeta& meta) {
    const i18n::StudyTexts* entry = studyEntry(texts, meta);
    // An entry with an empty name counts as untranslated, so the registry's name is used.
    return entry && !entry->name.isEmpty() ? entry->name : fromStd(meta.name);
}

QString studyShort(const i18n::StudyTextMap& texts, const market::StudyMeta& meta) {
    const i18n::StudyTexts* entry = studyEntry(texts, meta);
    return entry && !entry->shortName.isEmpty() ? entry->shortName : fromStd(meta.shortName);
}

std::optional<QString> studyEntryText(const i18n::StudyTextMap& texts,
                                      const market::StudyMeta& meta, StudySection section,
                                      QStringView key) {
    const i18n::StudyTexts* entry = studyEntry(texts, meta);
    if (!entry)
        return std::nullopt;
    // Unlike the names above, a text that is present but empty is returned as it is.
    const QString* text = sectionOf(*entry, section).value(key);
    if (!text)
        return std::nullopt;
    return *text;
}

QString studyChoiceLabel(const i18n::StudyTextMap& texts, const market::StudyMeta& meta,
                         const market::StudyInput& input, const QString& value) {
    const i18n::StudyTexts* entry = studyEntry(texts, meta);
    if (!entry)
        return value;
    const QString inputKey = fromStd(input.key);
    for (const auto& [key, choices] : entry->choices) {
        if (key != inputKey)
            continue;
        // The first entry for the input decides: a value it lacks is returned raw, without looking
        // at later entries.
        const QString* text = choices.value(value);
        return text ? *text : value;
    }
    return value;
}

}  // namespace pm::app::terminal::chart_controls
