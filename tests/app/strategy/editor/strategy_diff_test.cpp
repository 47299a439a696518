#include "app/strategy/editor/strategy_diff.h"

#include <gtest/gtest.h>

#include <random>

#include "strategy_language/qstring_printer.h"

namespace pm::app::strategy {
namespace strategy_diff_test {

using namespace Qt::StringLiterals;

// "-1: a" / "+2: b" / " 1,2: c": the kind, the line numbers and the text.
QString shown(const std::vector<StrategyDiffLine>& lines) {
    QStringList out;
    for (const StrategyDiffLine& line : lines) {
        QString numbers;
        if (line.kind == StrategyDiffKind::same)
            numbers = QString::number(*line.beforeLine) + u',' + QString::number(*line.afterLine);
        else
            numbers = QString::number(line.beforeLine ? *line.beforeLine : *line.afterLine);
        out.append(line.toString().left(1) + numbers + u": "_s + line.text);
    }
    return out.join(u" | ");
}

TEST(StrategyDiff, CasesTable) {
    struct Case {
        QString before;
        QString after;
        QString diff;
    };
    const Case cases[] = {
        {u"a\nb"_s, u"a\nb"_s, u" 1,1: a |  2,2: b"_s},
        {u""_s, u"a\nb\nc"_s, u"-1:  | +1: a | +2: b | +3: c"_s},
        {u"a\nb\nc"_s, u""_s, u"-1: a | -2: b | -3: c | +1: "_s},
        {u""_s, u""_s, u" 1,1: "_s},
        {u"a\nb\n"_s, u"a\nb"_s, u" 1,1: a |  2,2: b"_s},
        {u"a\r\nb\r\n"_s, u"a\nb"_s, u" 1,1: a |  2,2: b"_s},
        {u"a\n\n"_s, u"a\n"_s, u" 1,1: a | -2: "_s},
        {u"a\nb\nc"_s, u"a\nx\nc"_s, u" 1,1: a | -2: b | +2: x |  3,3: c"_s},
        {u"a\nb"_s, u"b\na"_s, u"-1: a |  2,1: b | +2: a"_s},
        {u"A\nb"_s, u"a\nb"_s, u"-1: A | +1: a |  2,2: b"_s},
        {u"a \nb"_s, u"a\nb"_s, u"-1: a  | +1: a |  2,2: b"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(diffStrategy(c.before, c.after)), c.diff)
            << c.before.toStdString() << " -> " << c.after.toStdString();
    EXPECT_EQ(diffLines(u""_s), QStringList{u""_s});
    EXPECT_EQ(diffLines(u"\n"_s), QStringList{u""_s});
    EXPECT_EQ(diffLines(u"a\r\r\n"_s), QStringList{u"a\r"_s});
    EXPECT_EQ(diffKindName(StrategyDiffKind::removed), u"StrategyDiffKind.removed"_s);
}

// The length of a longest common subsequence, by the textbook table.
int lcsLength(const QStringList& a, const QStringList& b) {
    std::vector<std::vector<int>> table(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (qsizetype i = a.size() - 1; i >= 0; --i)
        for (qsizetype j = b.size() - 1; j >= 0; --j)
            table[i][j] =
                a[i] == b[j] ? table[i + 1][j + 1] + 1 : std::max(table[i + 1][j], table[i][j + 1]);
    return table[0][0];
}

// The lines rebuild both texts, numbered in order.
void expectRebuilds(const std::vector<StrategyDiffLine>& diff, const QStringList& a,
                    const QStringList& b) {
    QStringList before;
    QStringList after;
    for (const StrategyDiffLine& line : diff) {
        if (line.kind != StrategyDiffKind::added) {
            before.append(line.text);
            EXPECT_EQ(line.beforeLine, before.size());
        }
        if (line.kind != StrategyDiffKind::removed) {
            after.append(line.text);
            EXPECT_EQ(line.afterLine, after.size());
        }
    }
    EXPECT_EQ(before, a);
    EXPECT_EQ(after, b);
}

TEST(StrategyDiff, RandomPairsRebuildBothTextsWithALongestCommonSubsequence) {
    std::mt19937 random(86);
    const QStringList words = {"score close", "pick top 3", "", "stop 2%", "# note", "exit if x"};
    auto text = [&](int lines) {
        QStringList out;
        for (int i = 0; i < lines; ++i)
            out.append(words[random() % words.size()]);
        return out;
    };
    for (int round = 0; round < 300; ++round) {
        const QStringList a = text(int(random() % 14) + 1);
        const QStringList b = text(int(random() % 14) + 1);
        const auto diff = diffStrategy(a.join(u'\n'), b.join(u'\n'));
        const QStringList la = diffLines(a.join(u'\n'));
        const QStringList lb = diffLines(b.join(u'\n'));
        expectRebuilds(diff, la, lb);
        const auto same = std::count_if(diff.begin(), diff.end(), [](const StrategyDiffLine& l) {
            return l.kind == StrategyDiffKind::same;
        });
        EXPECT_EQ(same, lcsLength(la, lb))
            << a.join(u'/').toStdString() << " -> " << b.join(u'/').toStdString();
    }
}

TEST(StrategyDiff, PastTheTableBoundTheRestIsRemovedThenAdded) {
    QStringList a;
    QStringList b;
    for (int i = 0; i < 3; ++i) {
        a.append(u"head"_s + QString::number(i));
        b.append(u"head"_s + QString::number(i));
    }
    for (int i = 0; i < 2100; ++i) {
        a.append(u"a"_s + QString::number(i % 7));
        b.append(u"b"_s + QString::number(i % 5));
    }
    const auto diff = diffStrategy(a.join(u'\n'), b.join(u'\n'));
    expectRebuilds(diff, a, b);
    ASSERT_EQ(diff.size(), std::size_t(3 + 2100 + 2100));
    EXPECT_EQ(diff[2].kind, StrategyDiffKind::same);
    EXPECT_EQ(diff[3].kind, StrategyDiffKind::removed);
    EXPECT_EQ(diff[3 + 2100].kind, StrategyDiffKind::added);
    // Just inside the bound the walk still runs: 1,999 lines against 1,999 give 2,000² cells.
    QStringList c(1999, u"x"_s);
    QStringList d(1999, u"x"_s);
    d[0] = u"y"_s;
    const auto inside = diffStrategy(c.join(u'\n'), d.join(u'\n'));
    EXPECT_EQ(shown({inside.begin(), inside.begin() + 2}), u"-1: x | +1: y"_s);
    EXPECT_EQ(inside.size(), std::size_t(2000));
}

}  // namespace strategy_diff_test
}  // namespace pm::app::strategy

namespace pm::app::strategy {
namespace strategy_diff_rows_test {

using namespace Qt::StringLiterals;

// "n" for the note, "L3" for a line row, "F0x4" for a fold of four lines from line 0.
QString rows(const QString& before, const QString& after, std::set<int> opened = {}) {
    QStringList out;
    for (const StrategyDiffRow& row : strategyDiffRows(diffStrategy(before, after), 3, opened)) {
        if (row.kind == StrategyDiffRowKind::none)
            out.append(u"n"_s);
        else if (row.kind == StrategyDiffRowKind::line)
            out.append(u"L"_s + QString::number(row.index));
        else
            out.append(u"F"_s + QString::number(row.index) + u'x' + QString::number(row.length));
    }
    return out.join(u' ');
}

QString numbered(int from, int to, int changed = -1) {
    QStringList lines;
    for (int i = from; i <= to; ++i)
        lines.append(i == changed ? u"changed"_s : u"line "_s + QString::number(i));
    return lines.join(u'\n');
}

TEST(StrategyDiff, RowsTable) {
    EXPECT_EQ(rows(u"a\nb"_s, u"a\nb"_s), u"n L0 L1"_s);
    // One changed line among twenty (line 10): folds around three lines of context each side.
    const QString twenty = numbered(1, 20);
    EXPECT_EQ(rows(twenty, numbered(1, 20, 10)), u"F0x6 L6 L7 L8 L9 L10 L11 L12 L13 F14x7"_s);
    EXPECT_EQ(rows(twenty, numbered(1, 20, 10), {0}),
              u"L0 L1 L2 L3 L4 L5 L6 L7 L8 L9 L10 L11 L12 L13 F14x7"_s);
    // Six unchanged lines between two changes are all context; seven leave a fold of one.
    QStringList six = numbered(1, 12).split(u'\n');
    six[2] = u"x"_s;
    six[9] = u"y"_s;
    EXPECT_EQ(rows(numbered(1, 12), six.join(u'\n')),
              u"L0 L1 L2 L3 L4 L5 L6 L7 L8 L9 L10 L11 L12 L13"_s);
    QStringList seven = numbered(1, 13).split(u'\n');
    seven[2] = u"x"_s;
    seven[10] = u"y"_s;
    EXPECT_EQ(rows(numbered(1, 13), seven.join(u'\n')),
              u"L0 L1 L2 L3 L4 L5 L6 F7x1 L8 L9 L10 L11 L12 L13 L14"_s);
}

}  // namespace strategy_diff_rows_test
}  // namespace pm::app::strategy
