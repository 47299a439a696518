/*
 * Lets a study run straight on a bar series by handing the series' columns to the overload that
 * does the calculation.
 */
#include "market/bar_series.h"
#include "market/studies/study.h"

namespace pm::market {

BarColumns columnsOf(const BarSeries& series) {
    return {series.times(), series.opens(),  series.highs(),
            series.lows(),  series.closes(), series.volumes()};
}

StudyOutput Study::compute(const BarSeries& series, const StudyArgs& args) const {
    return compute(columnsOf(series), args);
}

}  // namespace pm::market
