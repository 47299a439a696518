#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace pm::market {
class BarSeries;
}

namespace pm::chart {

// One column of bars thinner than a pixel.
struct DeciColumn {
    double low;
    double high;
    double open;
    double close;
};

// Bars narrower than a pixel folded into columns, cached across frames: appending bars or
// folding a price into the last bar recomputes only the last columns; a new series (every
// display result of a chart transform is one), a rewritten history or another column size
// recomputes all.
class ChartDecimator {
  public:
    static constexpr int kMaxColumns = 4096;
    static constexpr double kMinBarWidth = 0.01;

    struct Result {
        const std::vector<DeciColumn>* columns;  // the visible columns, in order
        int barsPerColumn;
        int firstColumn;
    };

    static int barsPerColumn(int first, int last, double barWidth, double width);

    // `serial` names the series object; another serial empties the cache.
    Result decimate(const market::BarSeries& bars, std::uint64_t serial, int first, int last,
                    double barWidth, double width);

    // Columns computed since the decimator was made, and the lowest column index computed by
    // the last call (-1 when it computed none), for tests and benchmarks.
    std::int64_t columnsComputed() const { return computed_; }
    int lowestComputed() const { return lowestComputed_; }

  private:
    // The cached columns kPageColumns at a time, so that a frame walks its columns in a few
    // arrays rather than node by node; page k holds columns k·kPageColumns onwards.
    static constexpr int kPageColumns = 256;
    struct Page {
        std::array<DeciColumn, kPageColumns> columns;
        std::array<bool, kPageColumns> known{};
    };

    void synchronise(const market::BarSeries& bars, std::uint64_t serial, int per);
    // Forgets the columns from `column` on.
    void forgetFrom(int column);

    std::map<int, Page> pages_;
    std::vector<DeciColumn> visible_;
    int per_ = -1;
    std::uint64_t serial_ = 0;
    bool hasSeries_ = false;
    std::int64_t structureEpoch_ = -1;
    int length_ = 0;
    std::int64_t revision_ = -1;
    std::int64_t computed_ = 0;
    int lowestComputed_ = -1;
};

}  // namespace pm::chart
