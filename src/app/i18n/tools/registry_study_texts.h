#pragma once

// The English study texts as the study registry builds them into the studies: every study's
// name, short name and the labels of its inputs, plots and bands, each choice value as its own
// label, and the labels of the price sources. The English table holds exactly these texts under
// the same dotted keys, in this order; the tool `i18n_study_texts` writes them out and the study
// text tests hold the table to them.

#include <string>
#include <string_view>
#include <vector>

#include "market/studies/study_registry.h"

namespace pm::app::i18n {

struct StudyTextLine {
    std::string key;  // the dotted key, "studies.rsi.inputs.length"
    std::string text;
};

// The texts of one study: name, short name, inputs, plots, bands, then the choices input by
// input.
inline void appendStudyTexts(const market::StudyMeta& meta, std::vector<StudyTextLine>& lines) {
    const std::string prefix = "studies." + meta.id + ".";
    lines.push_back({prefix + "name", meta.name});
    lines.push_back({prefix + "short", meta.shortName});
    for (const market::StudyInput& input : meta.inputs)
        lines.push_back({prefix + "inputs." + input.key, input.label});
    for (const market::StudyPlot& plot : meta.plots)
        lines.push_back({prefix + "plots." + plot.key, plot.label});
    for (const market::StudyBand& band : meta.bands)
        lines.push_back({prefix + "bands." + band.key, band.label});
    for (const market::StudyInput& input : meta.inputs) {
        if (input.kind != market::StudyInputKind::choice)
            continue;
        for (const std::string& value : input.choices)
            lines.push_back({prefix + "choices." + input.key + "." + value, value});
    }
}

// Every study of the registry in its order, then the price sources.
inline std::vector<StudyTextLine> registryStudyTexts() {
    std::vector<StudyTextLine> lines;
    for (const market::StudyPtr& study : market::allStudies())
        appendStudyTexts(study->meta(), lines);
    for (const market::StudySource source : market::kAllStudySources) {
        lines.push_back({"studies.sources." + std::string(market::sourceName(source)),
                         std::string(market::sourceLabel(source))});
    }
    return lines;
}

}  // namespace pm::app::i18n
