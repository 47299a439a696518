#pragma once

// The one place where the chart finds studies: every family joined into one list sorted by
// name, and the lookup by id. `runStudy` is the contract by which a caller runs one.

#include <optional>
#include <string_view>

#include "market/studies/study.h"

namespace pm::market {

// All 107 studies, sorted by their lower-cased names compared code unit by code unit.
const StudyList& allStudies();

// The study with this id, or null.
StudyPtr studyById(std::string_view id);

// Runs a study as the chart does: a study that needs data from outside the series (a second
// symbol, market breadth) is not computed and gives an empty output; any other gets its inputs
// resolved from the saved ones (defaults fill the gaps) and computes every bar afresh.
// Input readers may throw StudyArgError for a saved value of the wrong type.
StudyOutput runStudy(const Study& study, const BarColumns& bars, const core::Json& savedInputs,
                     std::optional<int> visibleFrom = std::nullopt,
                     std::optional<int> visibleTo = std::nullopt);

}  // namespace pm::market
