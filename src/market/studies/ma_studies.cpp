#include "market/studies/study_families.h"

namespace pm::market {

const StudyList& maStudies() {
    static const StudyList list;
    return list;
}

}  // namespace pm::market
