#include "market/studies/incremental.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace pm::market::incremental {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The first bar to compute: `from` when the previous line can be resumed, else 0.
std::ptrdiff_t resumeStart(std::ptrdiff_t n, const std::vector<double>& line, int from) {
    if (line.empty() || from < 1) {
        return 0;
    }
    return std::min({static_cast<std::ptrdiff_t>(from), std::ssize(line), n});
}

// Makes `line` n long. Kept in place when it already is; otherwise the bars before `start` keep
// their previous values and the rest starts at 0. Returns whether it stayed in place.
bool prepare(std::vector<double>& line, std::ptrdiff_t n, std::ptrdiff_t start) {
    if (std::ssize(line) == n) {
        return true;
    }
    line.resize(n);
    std::fill(line.begin() + start, line.end(), 0.0);
    return false;
}

}  // namespace

bool sma(std::span<const double> closes, int length, std::vector<double>& line, int from) {
    const std::ptrdiff_t n = std::ssize(closes);
    const std::ptrdiff_t s = resumeStart(n, line, from);
    const bool inPlace = prepare(line, n, s);
    if (length <= 0) {
        return inPlace;
    }
    double sum = 0;
    for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(s - length, 0); i < s; ++i) {
        sum += closes[i];
    }
    for (std::ptrdiff_t i = s; i < n; ++i) {
        sum += closes[i];
        if (i >= length) {
            sum -= closes[i - length];
        }
        line[i] = i < length - 1 ? kNaN : sum / length;
    }
    return inPlace;
}

bool ema(std::span<const double> closes, int length, std::vector<double>& line, int from) {
    const std::ptrdiff_t n = std::ssize(closes);
    std::ptrdiff_t s = resumeStart(n, line, from);
    const bool inPlace = prepare(line, n, s);
    if (length <= 0 || n == 0) {
        return inPlace;
    }
    const double alpha = 2.0 / (length + 1.0);
    double average;
    if (s > 0) {
        average = line[s - 1];
    } else {
        average = closes[0];
        line[0] = average;
        s = 1;
    }
    for (std::ptrdiff_t i = s; i < n; ++i) {
        average = closes[i] * alpha + average * (1 - alpha);
        line[i] = average;
    }
    return inPlace;
}

bool rsi(std::span<const double> closes, RsiCarry& carry, int length, std::vector<double>& line,
         int from) {
    const std::ptrdiff_t n = std::ssize(closes);
    std::ptrdiff_t s = resumeStart(n, line, from);
    if (s != static_cast<std::ptrdiff_t>(carry.lastIndex) + 1) {
        s = 0;  // the carry belongs to another state: start over
    }
    const bool inPlace = prepare(line, n, s);
    if (s == 0) {
        std::fill(line.begin(), line.end(), kNaN);
    }
    if (length < 1 || n < static_cast<std::ptrdiff_t>(length) + 1) {
        carry.lastIndex = -1;
        return inPlace;
    }
    double gain = s > 0 ? carry.gain : 0.0;
    double loss = s > 0 ? carry.loss : 0.0;
    for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(s, 1); i < n; ++i) {
        const double move = closes[i] - closes[i - 1];
        const double up = std::max(move, 0.0);
        const double down = std::max(-move, 0.0);
        if (i <= length) {
            gain += up;
            loss += down;
        } else {
            gain = gain - gain / length + up;
            loss = loss - loss / length + down;
        }
        if (i >= length) {
            const double averageLoss = loss / length;
            line[i] =
                averageLoss == 0 ? 100.0 : 100.0 - 100.0 / ((gain / length) / averageLoss + 1);
        }
        if (i == n - 2) {
            carry = {static_cast<int>(i), gain, loss};
        }
    }
    return inPlace;
}

}  // namespace pm::market::incremental
