/*
 * Joins the family lists into one name-sorted list and indexes the same study objects by id. Both
 * the list and the index are built once, on first use, and the index is filled from the list.
 * Running a study touches neither, since it works on the study passed in.
 */
#include "market/studies/study_registry.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "market/studies/study_families.h"

namespace pm::market {

namespace {

std::string lowerAscii(std::string text) {
    // Study names are ASCII; lower-casing byte by byte matches lower-casing code unit by unit.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

StudyList buildAllStudies() {
    StudyList all;
    for (const StudyList* family :
         {&maStudies(), &oscillatorStudies(), &channelStudies(), &trendStudies(), &volumeStudies(),
          &volatilityStudies(), &specialStudies()}) {
        all.insert(all.end(), family->begin(), family->end());
    }
    // Names differing only in case compare equal; stability keeps such studies in the family order
    // above.
    std::stable_sort(all.begin(), all.end(), [](const StudyPtr& a, const StudyPtr& b) {
        return lowerAscii(a->meta().name) < lowerAscii(b->meta().name);
    });
    return all;
}

}  // namespace

const StudyList& allStudies() {
    static const StudyList all = buildAllStudies();
    return all;
}

StudyPtr studyById(std::string_view id) {
    static const std::unordered_map<std::string, StudyPtr> byId = [] {
        std::unordered_map<std::string, StudyPtr> map;
        for (const StudyPtr& study : allStudies()) {
            // `emplace` keeps an existing entry, so of two studies sharing an id the earlier in
            // sorted order is found.
            map.emplace(study->meta().id, study);
        }
        return map;
    }();
    const auto it = byId.find(std::string(id));
    return it == byId.end() ? nullptr : it->second;
}

StudyOutput runStudy(const Study& study, const BarColumns& bars, const core::Json& savedInputs,
                     std::optional<int> visibleFrom, std::optional<int> visibleTo) {
    const StudyMeta& meta = study.meta();
    // The output returned here has no value arrays at all, rather than arrays of NaN as long as
    // the bars.
    if (meta.needs != StudyNeeds::bars) {
        return {};
    }
    return study.compute(bars, StudyArgs(meta, savedInputs, visibleFrom, visibleTo));
}

}  // namespace pm::market
