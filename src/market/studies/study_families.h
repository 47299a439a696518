#pragma once

// The family lists of the study library. Each is defined in its family's own .cpp file, built
// once at first use, in the family's display order; the registry joins them.

#include "market/studies/study.h"

namespace pm::market {

const StudyList& maStudies();          // moving averages (ma_studies.cpp)
const StudyList& oscillatorStudies();  // oscillators (oscillator_studies.cpp)
const StudyList& channelStudies();     // channels (channel_studies.cpp)
const StudyList& trendStudies();       // trend (trend_studies.cpp)
const StudyList& volumeStudies();      // volume (volume_studies.cpp)
const StudyList& volatilityStudies();  // volatility (volatility_studies.cpp)
const StudyList& specialStudies();     // shapes, pivots, profiles (extra_studies.cpp)

}  // namespace pm::market
