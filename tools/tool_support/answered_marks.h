#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <unordered_set>

#include "core/ordered_map.h"
#include "tool_support/state_file.h"

namespace pm::tools {

// The one-time addresses a server has answered (a sign-in page's proof, an authorisation's
// challenge, a keys page's address), kept in the state file with the run they belong to, so
// that a server the run starts again on the same secret still refuses each of them. A run's
// secret is new for every run and no address of an earlier run proves itself under it: a file
// of another run's marks starts empty, and the file holds only a keyed digest of the secret, as
// the run's own. At most kMaxMarks are kept, the oldest going first: a run answers a few dozen.
class AnsweredMarks final : public StateSection {
  public:
    static constexpr std::size_t kMaxMarks = 10'000;

    explicit AnsweredMarks(QByteArrayView runSecret);

    // Takes up the mark's one answer; false when it was answered already.
    bool take(const QString& mark);
    bool contains(const QString& mark) const { return marks_.contains(mark); }
    std::size_t size() const { return order_.size(); }

    // {"run": <the secret's keyed digest>, "marks": [oldest first]}.
    core::Json save() const override;
    // A file of this run's marks takes them; one of another run (or none) takes nothing.
    void restore(const core::Json& json) override;
    void clear();

    // Called after each new mark, which the state file keeps.
    void setChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }

  private:
    QString run_;
    std::deque<QString> order_;  // oldest first
    std::unordered_set<QString, core::KeyHash> marks_;
    std::function<void()> changed_;
};

}  // namespace pm::tools
