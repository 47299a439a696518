#pragma once

#include <QRectF>

#include <vector>

namespace pm::app::screens {

// A squarified treemap: one rectangle per weight, in the order of `weights`, together filling
// `area` with areas proportional to the weights (fractional coordinates, no rounding).
// A weight that is not a positive finite number counts 0; when all count 0 they count 1 each.
// An area of no width or height gives one empty rectangle per weight.
std::vector<QRectF> squarify(const std::vector<double>& weights, const QRectF& area);

// The weight of one tile given the total turnover of the map: its turnover, but at least 1 % of
// the total, so a contract with little trading still shows; 1 for every tile when the total is
// not above 0.
double tileWeight(double turnover, double totalTurnover);

}  // namespace pm::app::screens
