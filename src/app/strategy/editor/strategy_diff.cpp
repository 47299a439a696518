#include "app/strategy/editor/strategy_diff.h"

#include <QHash>
#include <algorithm>

#include "app/strategy/editor/strategy_highlight.h"

namespace pm::app::strategy {

namespace strategy_diff {

// Every distinct line gets a number, so that the table compares integers.
struct Numbered {
    std::vector<int> before;
    std::vector<int> after;
};

Numbered numbered(const QStringList& a, const QStringList& b, qsizetype from) {
    QHash<QString, int> ids;
    auto number = [&](const QStringList& lines) {
        std::vector<int> out;
        out.reserve(std::size_t(lines.size() - from));
        for (qsizetype i = from; i < lines.size(); ++i) {
            auto it = ids.constFind(lines[i]);
            if (it == ids.cend())
                it = ids.insert(lines[i], int(ids.size()));
            out.push_back(*it);
        }
        return out;
    };
    Numbered result;
    result.before = number(a);
    result.after = number(b);
    return result;
}

StrategyDiffLine same(const QString& text, qsizetype i, qsizetype j) {
    return {StrategyDiffKind::same, text, int(i) + 1, int(j) + 1};
}
StrategyDiffLine removed(const QString& text, qsizetype i) {
    return {StrategyDiffKind::removed, text, int(i) + 1, std::nullopt};
}
StrategyDiffLine added(const QString& text, qsizetype j) {
    return {StrategyDiffKind::added, text, std::nullopt, int(j) + 1};
}

// The walk over the lines after the common start `k`. Table values are common-subsequence
// lengths, at most min(n, m), which the cell bound keeps below 2,000: two bytes suffice.
void walk(const QStringList& a, const QStringList& b, qsizetype k,
          std::vector<StrategyDiffLine>& out) {
    const qsizetype n = a.size() - k;
    const qsizetype m = b.size() - k;
    const std::int64_t cells = std::int64_t(n + 1) * std::int64_t(m + 1);
    if (cells > kStrategyDiffMaxCells) {
        for (qsizetype i = k; i < a.size(); ++i)
            out.push_back(removed(a[i], i));
        for (qsizetype j = k; j < b.size(); ++j)
            out.push_back(added(b[j], j));
        return;
    }
    const Numbered ids = numbered(a, b, k);
    const std::size_t width = std::size_t(m + 1);
    std::vector<std::uint16_t> table(std::size_t(cells), 0);
    auto at = [&](qsizetype i, qsizetype j) -> std::uint16_t& {
        return table[std::size_t(i) * width + std::size_t(j)];
    };
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j) = ids.before[std::size_t(i)] == ids.after[std::size_t(j)]
                           ? std::uint16_t(at(i + 1, j + 1) + 1)
                           : std::max(at(i + 1, j), at(i, j + 1));
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && ids.before[std::size_t(i)] == ids.after[std::size_t(j)]) {
            out.push_back(same(a[k + i], k + i, k + j));
            ++i;
            ++j;
        } else if (j >= m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
            out.push_back(removed(a[k + i], k + i));
            ++i;
        } else {
            out.push_back(added(b[k + j], k + j));
            ++j;
        }
    }
}

}  // namespace strategy_diff

QString diffKindName(StrategyDiffKind kind) {
    switch (kind) {
        case StrategyDiffKind::same:
            return QStringLiteral("StrategyDiffKind.same");
        case StrategyDiffKind::added:
            return QStringLiteral("StrategyDiffKind.added");
        case StrategyDiffKind::removed:
            return QStringLiteral("StrategyDiffKind.removed");
    }
    return {};
}

QString StrategyDiffLine::toString() const {
    const QChar marker = kind == StrategyDiffKind::added     ? u'+'
                         : kind == StrategyDiffKind::removed ? u'-'
                                                             : u' ';
    return marker + text;
}

QStringList diffLines(QStringView text) {
    QStringList lines;
    qsizetype from = 0;
    while (true) {
        const qsizetype newline = text.indexOf(u'\n', from);
        lines.append(
            lineBody(text.mid(from, (newline < 0 ? text.size() : newline) - from)).toString());
        if (newline < 0)
            break;
        from = newline + 1;
    }
    if (lines.size() >= 2 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::vector<StrategyDiffLine> diffStrategy(QStringView before, QStringView after) {
    const QStringList a = diffLines(before);
    const QStringList b = diffLines(after);
    std::vector<StrategyDiffLine> out;
    out.reserve(std::size_t(std::max(a.size(), b.size())));
    // Equal leading lines come out as the walk would give them, without their table.
    qsizetype k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) {
        out.push_back(strategy_diff::same(a[k], k, k));
        ++k;
    }
    strategy_diff::walk(a, b, k, out);
    return out;
}

std::vector<StrategyDiffRow> strategyDiffRows(const std::vector<StrategyDiffLine>& diff,
                                              int context, const std::set<int>& openedFolds) {
    const int n = int(diff.size());
    std::vector<bool> shown(std::size_t(n), false);
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        if (diff[std::size_t(i)].kind == StrategyDiffKind::same)
            continue;
        changed = true;
        for (int j = std::max(0, i - context); j <= std::min(n - 1, i + context); ++j)
            shown[std::size_t(j)] = true;
    }
    std::vector<StrategyDiffRow> rows;
    auto lineRow = [](int i) { return StrategyDiffRow{StrategyDiffRowKind::line, i, 1}; };
    if (!changed) {
        rows.push_back({StrategyDiffRowKind::none, 0, 0});
        for (int i = 0; i < n; ++i)
            rows.push_back(lineRow(i));
        return rows;
    }
    for (int i = 0; i < n;) {
        if (shown[std::size_t(i)]) {
            rows.push_back(lineRow(i++));
            continue;
        }
        int end = i;
        while (end < n && !shown[std::size_t(end)])
            ++end;
        if (openedFolds.count(i))
            for (int j = i; j < end; ++j)
                rows.push_back(lineRow(j));
        else
            rows.push_back({StrategyDiffRowKind::fold, i, end - i});
        i = end;
    }
    return rows;
}

}  // namespace pm::app::strategy
