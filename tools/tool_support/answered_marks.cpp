#include "tool_support/answered_marks.h"

#include <stdexcept>

#include "core/keyed_digest.h"

namespace pm::tools {

AnsweredMarks::AnsweredMarks(QByteArrayView runSecret)
    // What the file says of the run: a digest of its secret under the secret, which tells runs
    // apart and gives away nothing of the secret.
    : run_(runSecret.isEmpty() ? QString()
                               : core::keyedDigest(runSecret, "plovermint answered marks")) {}

bool AnsweredMarks::take(const QString& mark) {
    if (!marks_.insert(mark).second) {
        return false;
    }
    order_.push_back(mark);
    if (order_.size() > kMaxMarks) {
        marks_.erase(order_.front());
        order_.pop_front();
    }
    if (changed_) {
        changed_();
    }
    return true;
}

core::Json AnsweredMarks::save() const {
    core::Json marks = core::Json::array();
    for (const QString& mark : order_) {
        marks.push_back(mark.toStdString());
    }
    return {{"run", run_.toStdString()}, {"marks", std::move(marks)}};
}

void AnsweredMarks::restore(const core::Json& json) {
    const QString run = core::readQString(json, "run");
    const core::Json& list = core::readArray(json, "marks");
    std::deque<QString> order;
    std::unordered_set<QString, core::KeyHash> marks;
    for (const core::Json& entry : list) {
        const QString mark = QString::fromStdString(core::asString(entry, "a mark"));
        if (mark.isEmpty() || !marks.insert(mark).second) {
            throw std::runtime_error("a mark is empty or listed twice");
        }
        order.push_back(mark);
    }
    if (order.size() > kMaxMarks) {
        throw std::runtime_error("more marks than a server keeps");
    }
    if (run != run_) {
        // Another run's: none of its addresses proves itself under this run's secret.
        clear();
        return;
    }
    order_ = std::move(order);
    marks_ = std::move(marks);
}

void AnsweredMarks::clear() {
    order_.clear();
    marks_.clear();
}

}  // namespace pm::tools
