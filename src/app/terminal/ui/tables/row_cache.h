#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <iterator>
#include <utility>

namespace pm::app::terminal {

// The rows of the last build by row key, with what each was made from: an account frame
// changes a few of many rows, and only those are formatted again. A build asks for every row
// it shows and then calls sweep(), which drops the rows it did not ask for. Inputs is a value
// type with == that holds everything the row is made from (the formatter and colours too);
// a language change clears the cache.
template <typename Inputs, typename View>
class RowCache {
  public:
    template <typename Make>
    const View& get(const QString& key, const Inputs& inputs, Make&& make) {
        Entry& entry = entries_[key];
        if (entry.generation == 0 || !(entry.inputs == inputs)) {
            entry.inputs = inputs;
            entry.view = std::forward<Make>(make)();
            ++made_;
        }
        entry.generation = generation_;
        return entry.view;
    }

    void sweep() {
        for (auto it = entries_.begin(); it != entries_.end();) {
            it = it->generation == generation_ ? std::next(it) : entries_.erase(it);
        }
        ++generation_;
    }

    void clear() { entries_.clear(); }
    // How many rows were made afresh, for checks that unchanged rows were not.
    int made() const { return made_; }

  private:
    struct Entry {
        Inputs inputs{};
        View view{};
        std::uint64_t generation = 0;
    };

    QHash<QString, Entry> entries_;
    std::uint64_t generation_ = 1;
    int made_ = 0;
};

}  // namespace pm::app::terminal
