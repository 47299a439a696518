#pragma once

// The shape studies kept in files of their own; extra_studies.cpp lists them.

#include "market/studies/study.h"

namespace pm::market {

StudyPtr makePivotPointsStudy();
StudyPtr makeVolumeProfileFixedStudy();
StudyPtr makeVolumeProfileVisibleStudy();

}  // namespace pm::market
