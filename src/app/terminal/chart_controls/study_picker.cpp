/*
 * Works out what a study picker lists, counts, highlights and scrolls to, and adds the chosen
 * study to the chart. matchingStudies filters the list that chartableStudies builds on its first
 * call, and sorts by the translated names from studyName. steppedHighlight and scrollToShow are
 * plain arithmetic without state. addStudy is the one function here that changes the chart, with
 * its edits wrapped in a ChartEditGroup.
 */
#include "app/terminal/chart_controls/study_picker.h"

#include <algorithm>

#include "app/terminal/chart_controls/chart_edit_group.h"
#include "app/terminal/chart_controls/study_labels.h"
#include "chart/chart_controller.h"
#include "chart/study_indicator.h"
#include "market/studies/study_registry.h"

namespace pm::app::terminal::chart_controls {

using chart::ChartController;
using chart::Indicator;
using chart::StudyIndicator;

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Expects a query that is already lower-cased, as matchingStudies passes it.
bool matches(const i18n::StudyTextMap& texts, const market::StudyMeta& meta, const QString& query) {
    return studyName(texts, meta).toLower().contains(query) ||
           studyShort(texts, meta).toLower().contains(query) ||
           q(meta.name).toLower().contains(query) || q(meta.shortName).toLower().contains(query) ||
           q(meta.id).contains(query);
}

}  // namespace

const market::StudyList& chartableStudies() {
    static const market::StudyList list = [] {
        market::StudyList out;
        for (const auto& study : market::allStudies()) {
            if (study->meta().needs == market::StudyNeeds::bars)
                out.push_back(study);
        }
        return out;
    }();
    return list;
}

QString indicatorName(const i18n::StudyTextMap& texts, const Indicator& indicator) {
    if (const auto* study = dynamic_cast<const StudyIndicator*>(&indicator))
        return studyShort(texts, study->meta());
    return indicator.label();
}

std::vector<market::StudyPtr> matchingStudies(const i18n::StudyTextMap& texts,
                                              const QString& query) {
    const QString wanted = query.trimmed().toLower();
    // Keeps the lower-cased name beside the study, so the sort does not look it up again for each
    // comparison.
    struct Entry {
        QString key;
        market::StudyPtr study;
    };
    std::vector<Entry> found;
    for (const auto& study : chartableStudies()) {
        const auto& meta = study->meta();
        if (wanted.isEmpty() || matches(texts, meta, wanted))
            found.push_back({studyName(texts, meta).toLower(), study});
    }
    // QString::compare without a locale compares UTF-16 code units; a prefix sorts first.
    std::stable_sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        return QString::compare(a.key, b.key, Qt::CaseSensitive) < 0;
    });
    std::vector<market::StudyPtr> out;
    out.reserve(found.size());
    for (auto& entry : found) {
        out.push_back(std::move(entry.study));
    }
    return out;
}

std::map<QString, int> studyBadgeCounts(const ChartController& controller) {
    std::map<QString, int> counts;
    for (const auto& indicator : controller.shownIndicators()) {
        // The cast gives null for an indicator that is not a study, which leaves it out of the
        // counts.
        if (const auto* study = dynamic_cast<const StudyIndicator*>(indicator.get()))
            ++counts[q(study->meta().id)];
    }
    return counts;
}

std::optional<int> steppedHighlight(int highlight, int step, int count) {
    // Without rows the upper bound would be -1, below the lower bound, which std::clamp does not
    // allow.
    if (count <= 0)
        return std::nullopt;
    return std::clamp(highlight + step, 0, count - 1);
}

std::optional<double> scrollToShow(int highlight, double rowHeight, double offset,
                                   double viewportHeight) {
    // With rows of 20, an offset of 50 and a view of 100, row 2 starts at 40 and gives 40, row 7
    // ends at 160 and gives 60, and row 5 spans 100 to 120 and gives nothing.
    const double top = highlight * rowHeight;
    if (top < offset)
        return top;
    if (top + rowHeight > offset + viewportHeight)
        return top + rowHeight - viewportHeight;
    return std::nullopt;
}

std::shared_ptr<StudyIndicator> addStudy(ChartController& controller,
                                         const market::StudyPtr& study) {
    std::vector<QString> ids;
    for (const auto& indicator : controller.indicators()) {
        ids.push_back(indicator->id());
    }
    auto indicator =
        std::make_shared<StudyIndicator>(study, false, chart::nextStudyUid(*study, ids));
    // Taken before the add, since the comparison below needs the panes as they were.
    const std::vector<std::shared_ptr<Indicator>> panesBefore = controller.paneStudies();

    ChartEditGroup group(controller,
                         {.kind = chart::ChartEditKind::addIndicator, .indicator = indicator});
    controller.addIndicator(indicator);
    const std::vector<std::shared_ptr<Indicator>> panesAfter = controller.paneStudies();
    // Walks the earlier copy, so removing indicators does not disturb the loop, and the new study,
    // which is not in that copy, is not a candidate for removal.
    for (const auto& before : panesBefore) {
        const bool stillShown =
            std::any_of(panesAfter.begin(), panesAfter.end(),
                        [&](const auto& after) { return after->id() == before->id(); });
        if (!stillShown)
            controller.removeIndicator(before->id());
    }
    group.close();
    return indicator;
}

}  // namespace pm::app::terminal::chart_controls
