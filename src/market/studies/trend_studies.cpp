#include "market/studies/study_families.h"

namespace pm::market {

// Not written yet: an empty family keeps the registry whole meanwhile.
const StudyList& trendStudies() {
    static const StudyList list;
    return list;
}

}  // namespace pm::market
