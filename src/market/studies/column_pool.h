#pragma once

// Spare value columns, kept per thread so that a study recomputed on the same chart fills the
// arrays of its last run instead of fresh ones. glibc hands a freed array of a few hundred
// kilobytes back to the kernel, and every fresh one then costs its page faults again: for the
// quick studies that is most of the run. The toolkit takes every column it returns from here
// (`ta::column`); whoever drops a study's output gives its arrays back (`give`), and a study
// gives back the intermediate columns it no longer needs.

#include <cstddef>
#include <vector>

#include "market/studies/study.h"

namespace pm::market {

class ColumnPool {
  public:
    // At most this many spare columns, and this many values in all, are kept; the rest are freed.
    static constexpr std::size_t kMaxSpare = 32;
    static constexpr std::size_t kMaxSpareValues = std::size_t{32} << 20;  // 256 MB

    ColumnPool();

    // The pool of the calling thread.
    static ColumnPool& local();
    // Gives the column to the calling thread's pool, or frees it once the thread is ending and
    // its pool is gone (for deleters that may run that late).
    static void giveToLocal(std::vector<double>&& column) noexcept;

    // A column of n values, every one `fill`: the smallest spare that holds n (of equal ones the
    // one given last), else a new one with room for a few more bars (a live series grows a bar
    // at a time).
    std::vector<double> take(std::size_t n, double fill);
    // The same for a caller that writes every value itself: the values are left as they are.
    std::vector<double> takeBlank(std::size_t n);
    // Keeps the column's storage for a later `take` (freed when the pool is full).
    void give(std::vector<double>&& column) noexcept;
    // Every value array of the output.
    void give(StudyOutput&& output) noexcept;

    std::size_t spareCount() const { return spare_.size(); }
    // How many columns `take` has had to allocate afresh on this thread.
    std::size_t freshCount() const { return fresh_; }
    void clear();

  private:
    // Storage for at least n values, of any size.
    std::vector<double> storageFor(std::size_t n);

    std::vector<std::vector<double>> spare_;
    std::size_t spareValues_ = 0;
    std::size_t fresh_ = 0;
};

}  // namespace pm::market
