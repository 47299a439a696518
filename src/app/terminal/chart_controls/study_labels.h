#pragma once

#include <QString>
#include <QStringView>
#include <optional>

#include "app/i18n/translations.h"
#include "market/studies/study.h"

namespace pm::app::terminal::chart_controls {

// A study's texts in the trader's language, falling back to the registry's English texts.
// Pure lookups over the study texts of a translation tree (Translations::studies()).

// The entry of the study, or null.
const i18n::StudyTexts* studyEntry(const i18n::StudyTextMap& texts, const market::StudyMeta& meta);
QString studyName(const i18n::StudyTextMap& texts, const market::StudyMeta& meta);
QString studyShort(const i18n::StudyTextMap& texts, const market::StudyMeta& meta);

// Which labels of an entry a lookup reads.
enum class StudySection { inputs, plots, bands };

// The text of `key` in that section of the study's entry, or nothing; callers fall back to
// the registry's label.
std::optional<QString> studyEntryText(const i18n::StudyTextMap& texts,
                                      const market::StudyMeta& meta, StudySection section,
                                      QStringView key);
// The text of a choice value of an input, else the value itself.
QString studyChoiceLabel(const i18n::StudyTextMap& texts, const market::StudyMeta& meta,
                         const market::StudyInput& input, const QString& value);

}  // namespace pm::app::terminal::chart_controls
