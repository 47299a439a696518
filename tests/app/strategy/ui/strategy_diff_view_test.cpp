#include "app/strategy/ui/strategy_diff_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "app/terminal/ui/window_context.h"
#include "strategy_language/qstring_printer.h"
#include "support/widget_probes.h"

namespace strategy_diff_view_test {

using namespace Qt::StringLiterals;
using pm::app::strategy::StrategyDiffView;

struct ShownDiff {
    ShownDiff() {
        window.resize(500, 900);
        pm::app::terminal::WindowContext::install(&window);
        auto* layout = new QVBoxLayout(&window);
        view = new StrategyDiffView(&window);
        layout->addWidget(view);
        window.show();
        pm::test::settle();
    }
    QWidget* row(const QString& key) const { return view->findChild<QWidget*>(key); }
    // The keys of the shown rows, top to bottom.
    QStringList keys() const {
        QList<QWidget*> rows;
        for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible() && child->objectName().startsWith(u"strategy-diff-"_s))
                rows.append(child);
        std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        QStringList out;
        for (QWidget* r : rows)
            out.append(r->objectName().mid(14));
        return out;
    }
    QWidget window;
    StrategyDiffView* view = nullptr;
};

QString numbered(int count, int changed = -1) {
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(i == changed ? u"score close"_s : u"# line "_s + QString::number(i));
    return lines.join(u'\n');
}

TEST(StrategyDiffView, RowsAreKeyedByTheirLineNumbers) {
    ShownDiff shown;
    shown.view->setTexts(u"score close\npick top 3"_s, u"score close\npick top 4\nstop 2%"_s);
    pm::test::settle();
    EXPECT_EQ(shown.keys(), (QStringList{"same-1", "removed-2", "added-2", "added-3"}));
    EXPECT_EQ(shown.row(u"strategy-diff-removed-2"_s)->accessibleName(), u"Removed: pick top 3"_s);
    EXPECT_EQ(shown.row(u"strategy-diff-added-3"_s)->accessibleName(), u"Added: stop 2%"_s);
    EXPECT_EQ(shown.row(u"strategy-diff-same-1"_s)->accessibleName(), u"score close"_s);
    // The removed row is tinted with the down colour.
    const auto theme = pm::app::terminal::WindowContext::themeOf(shown.view);
    const QImage image = pm::test::rendered(*shown.row(u"strategy-diff-removed-2"_s));
    const QColor tint = image.pixelColor(image.width() - 3, image.height() / 2);
    const QColor down = pm::app::terminal::argb(theme.chart->down);
    EXPECT_GT(tint.alpha(), 0);
    EXPECT_LT(tint.alpha(), 60);
    EXPECT_NEAR(tint.red(), down.red(), 40);
    EXPECT_NEAR(tint.green(), down.green(), 40);
}

TEST(StrategyDiffView, FoldsOpenOnAClickAndStayOpen) {
    ShownDiff shown;
    const QString before = numbered(20);
    const QString after = numbered(20, 10);
    shown.view->setTexts(before, after);
    pm::test::settle();
    EXPECT_EQ(shown.keys(), (QStringList{"fold-0", "same-7", "same-8", "same-9", "removed-10",
                                         "added-10", "same-11", "same-12", "same-13", "fold-14"}));
    auto* fold = qobject_cast<QLabel*>(shown.row(u"strategy-diff-fold-14"_s));
    ASSERT_NE(fold, nullptr);
    EXPECT_EQ(fold->text(), u"7 unchanged lines"_s);
    QTest::mouseClick(fold, Qt::LeftButton);
    pm::test::settle();
    EXPECT_EQ(shown.row(u"strategy-diff-fold-14"_s), nullptr);
    EXPECT_EQ(shown.keys().mid(9), (QStringList{"same-14", "same-15", "same-16", "same-17",
                                                "same-18", "same-19", "same-20"}));
    // The same texts again keep the fold open; other texts forget it.
    shown.view->setTexts(before, after);
    EXPECT_EQ(shown.view->openedFolds(), (std::set<int>{14}));
    shown.view->setTexts(before, numbered(20, 9));
    EXPECT_TRUE(shown.view->openedFolds().empty());
}

TEST(StrategyDiffView, EqualTextsShowNoChangesAboveTheWholeText) {
    ShownDiff shown;
    shown.view->setTexts(u"score close\npick top 3\n"_s, u"score close\npick top 3"_s);
    pm::test::settle();
    EXPECT_EQ(shown.keys(), (QStringList{"none", "same-1", "same-2"}));
    EXPECT_EQ(qobject_cast<QLabel*>(shown.row(u"strategy-diff-none"_s))->text(), u"No changes"_s);
}

}  // namespace strategy_diff_view_test
