#include "app/terminal/ui/pane_table.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QtMath>

#include <algorithm>
#include <map>

#include "app/settings/appearance.h"
#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/row_tag.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/tables/pane_table_view.h"
#include "app/terminal/ui/window_context.h"
#include "platform/preferences_store.h"
#include "support/run_task.h"

namespace pm::app::terminal {
namespace {

using namespace std::chrono_literals;

class PaneHeaderTest : public ::testing::Test {
  protected:
    PaneHeaderTest() {
        header.setModel(&model);
        header.resize(300, 24);
        header.show();
        refresh();
    }
    void refresh() {
        header.setCells(paneHeaderCells({{"Symbol", false}, {"Price", true}, {"Side", false}}, sort,
                                        [this](std::optional<SortState> next) {
                                            sort = next;
                                            refresh();
                                        },
                                        {true, true, false}));
    }
    void hover(int x) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 12),
                         header.viewport()->mapToGlobal(QPointF(x, 12)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(header.viewport(), &move);
    }
    void tap(int x) { QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, QPoint(x, 12)); }

    core::FakeClock clock;
    QStandardItemModel model{0, 3};
    PaneHeaderView header{nullptr, clock};
    std::optional<SortState> sort;
};

TEST_F(PaneHeaderTest, TapsCycleTheSortOfSortableColumns) {
    tap(150);
    EXPECT_EQ(sort, (SortState{1, true}));
    EXPECT_EQ(header.cells()[1].ascending, true);
    tap(150);
    EXPECT_EQ(sort, (SortState{1, false}));
    tap(50);
    EXPECT_EQ(sort, (SortState{0, true})) << "another column starts ascending";
    tap(50);
    tap(50);
    EXPECT_EQ(sort, std::nullopt);
    tap(250);
    EXPECT_EQ(sort, std::nullopt) << "the column without a callback ignores taps";
}

TEST_F(PaneHeaderTest, ArrowBeforeNumbersAfterOtherLabels) {
    sort = SortState{1, true};
    refresh();
    EXPECT_LT(header.arrowRect(1).right(), header.labelRect(1).left());
    EXPECT_NEAR(header.labelRect(1).right(), 200 - kPaneCellPadding, 0.5) << "numbers at the end";
    sort = SortState{0, false};
    refresh();
    EXPECT_GT(header.arrowRect(0).left(), header.labelRect(0).right());
    EXPECT_NEAR(header.labelRect(0).left(), kPaneCellPadding, 0.5);
    EXPECT_TRUE(header.arrowRect(1).isNull()) << "only the sorted column has an arrow";
}

TEST_F(PaneHeaderTest, TooltipAndCursorOnlyOnSortableColumns) {
    hover(150);
    EXPECT_EQ(header.viewport()->cursor().shape(), Qt::PointingHandCursor);
    clock.advance(PaneHeaderView::kTooltipDelay - 1ms);
    EXPECT_FALSE(header.shownTooltip());
    clock.advance(1ms);
    EXPECT_EQ(header.shownTooltip(), "Sort by Price");

    hover(250);
    EXPECT_FALSE(header.shownTooltip());
    EXPECT_NE(header.viewport()->cursor().shape(), Qt::PointingHandCursor);
    clock.advance(2s);
    EXPECT_FALSE(header.shownTooltip()) << "no tooltip without a tap callback";

    // A table without any callback: nothing is sortable.
    header.setCells(paneHeaderCells({{"Symbol", false}, {"Price", true}}, std::nullopt, nullptr));
    hover(50);
    clock.advance(2s);
    EXPECT_FALSE(header.shownTooltip());
    EXPECT_FALSE(header.cells()[0].onTap);
}

// A column too narrow for its header's label, even on two lines, shows it cut short and, hovered,
// whole: in the sortable header's "Sort by …", or alone where the column cannot be sorted.
TEST_F(PaneHeaderTest, AHeaderCutShortShowsItsWholeLabelWhenHovered) {
    header.setCells(paneHeaderCells(
        {{"Symbol", false}, {"Average execution price", true}, {"Positionsmaßnahmen", false}},
        std::nullopt, [](std::optional<SortState>) {}, {true, true, false}));
    EXPECT_TRUE(header.labelCut(1));
    EXPECT_TRUE(header.labelCut(2));
    EXPECT_FALSE(header.labelCut(0));
    EXPECT_GT(header.labelNeed(1), header.sectionSize(1));
    hover(150);
    clock.advance(PaneHeaderView::kTooltipDelay);
    EXPECT_EQ(header.shownTooltip(), "Sort by Average execution price");
    hover(250);
    clock.advance(PaneHeaderView::kTooltipDelay);
    EXPECT_EQ(header.shownTooltip(), "Positionsmaßnahmen");
}

// A label too long for one line of its column takes a second one, broken between words (or, in a
// script without spaces, where the script allows), and the header grows to hold it; the header
// needs the least room for it on two lines, and its lines grow with the text scale.
TEST_F(PaneHeaderTest, ALabelTooLongForOneLineTakesASecondLine) {
    header.setCells(paneHeaderCells(
        {{"Symbol", false}, {"Average fill price", true}, {QStringLiteral("平均約定価格"), true}},
        std::nullopt, [](std::optional<SortState>) {}));
    ASSERT_GT(header.labelNeed(1), header.sectionSize(1));
    EXPECT_LE(header.twoLineNeed(1), header.sectionSize(1));
    EXPECT_LT(header.twoLineNeed(1), header.labelNeed(1));
    EXPECT_LT(header.twoLineNeed(2), header.labelNeed(2)) << "a break between ideographs";
    EXPECT_EQ(header.twoLineNeed(0), header.labelNeed(0)) << "one word does not break";
    EXPECT_FALSE(header.labelCut(1));
    EXPECT_EQ(header.linesShown(), 2);
    const int oneLine = header.heightFor(1);
    EXPECT_EQ(oneLine, PaneHeaderView::kOneLineHeight);
    EXPECT_GT(header.heightFor(2), oneLine + 12) << "room for a second line";
    // The label's lines lie inside its column, one under the other.
    const QRectF label = header.labelRect(1);
    EXPECT_GE(label.left(), header.sectionViewportPosition(1));
    EXPECT_LE(label.right(), header.sectionViewportPosition(1) + header.sectionSize(1));
    EXPECT_GT(label.height(), QFontMetricsF(header.font()).height());

    const double standard = header.labelNeed(0);
    header.setTextScale(1.25);
    EXPECT_GT(header.labelNeed(0), standard * 1.15);
    EXPECT_GT(header.heightFor(1), oneLine);
}

// The account tables fit their area: each column as wide as its widest figure needs, no sideways
// scrolling where the figures fit, and no figure cut.
TEST(PaneTableView, ColumnsFitTheAreaAndKeepEveryFigureWhole) {
    QStandardItemModel model(1, 3);
    const std::vector<PaneCell> cells = {
        {.text = QStringLiteral("CLD"), .symbol = true},
        {.text = QStringLiteral("16,805.75"), .numeric = true},
        {.text = QStringLiteral("+1,234.56 ZLD"), .numeric = true, .weight = QFont::DemiBold},
    };
    for (int c = 0; c < 3; ++c) {
        model.setData(model.index(0, c), QVariant::fromValue(cells[static_cast<std::size_t>(c)]),
                      kPaneCellRole);
    }
    PaneTableView table({120, 140, 160});
    table.setModel(&model);
    table.paneHeader()->setCells(
        paneHeaderCells({{"Symbol", false}, {"Average fill price", true}, {"Unrealized PnL", true}},
                        std::nullopt, [](std::optional<SortState>) {}));
    table.resize(300, 120);
    table.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table.paneHeader()->length() <= 300; }));
    EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0) << "nothing to scroll sideways to";
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(table.paneHeader()->sectionSize(c),
                  paneCellNeed(cells[static_cast<std::size_t>(c)]) - 1)
            << "column " << c;
    }
}

// A header on two lines keeps the gap below its labels that one line has, above the first row:
// the header grows by the second line, and the rows start where it ends.
TEST(PaneTableView, AHeaderOnTwoLinesKeepsItsGapAboveTheFirstRow) {
    QStandardItemModel model(2, 3);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            model.setData(
                model.index(r, c),
                QVariant::fromValue(PaneCell{.text = QStringLiteral("1,234.5"), .numeric = true}),
                kPaneCellRole);
        }
    }
    PaneTableView table({60, 60, 60});
    table.setModel(&model);
    table.paneHeader()->setCells(
        paneHeaderCells({{"Symbol", false}, {"Average fill price", true}, {"Unrealized PnL", true}},
                        std::nullopt, [](std::optional<SortState>) {}));
    const PaneHeaderView& header = *table.paneHeader();
    // From the labels' last line to the first row, and from the header's top to its first line.
    const auto gaps = [&] {
        double top = header.height();
        double bottom = 0;
        for (int c = 0; c < 3; ++c) {
            top = std::min(top, header.labelRect(c).top());
            bottom = std::max(bottom, header.labelRect(c).bottom());
        }
        return std::pair(table.viewport()->geometry().top() - header.geometry().top() - bottom,
                         top);
    };
    table.resize(600, 160);
    table.show();
    test::drainEvents();
    ASSERT_EQ(header.linesShown(), 1);
    const double oneLineGap = gaps().first;
    table.resize(240, 160);
    test::drainEvents();
    test::drainEvents();
    ASSERT_EQ(header.linesShown(), 2);
    const auto [below, above] = gaps();
    EXPECT_GE(below, oneLineGap - 0.5) << "the second line's gap";
    EXPECT_GE(below, above - 0.5) << "as much as above the first line";
    EXPECT_EQ(header.geometry().bottom() + 1, table.viewport()->geometry().top())
        << "the rows start where the header ends";
}

// A table ever shorter of room shrinks its header's labels, but never below two thirds of the
// rows' size nor below the theme's smallest text: past that it scrolls sideways, its labels whole
// and still readable beside the rows. Above the default text size the labels never shrink below
// what a smaller text size sets at that width: a trader who asks for larger text never gets
// smaller headers, and the table scrolls sooner.
TEST(PaneTableView, LabelsShortOfRoomShrinkToTwoThirdsAtMostAndNeverBelowASmallerTextSizes) {
    platform::InMemoryPreferencesStore store;
    shell::Appearance appearance({.preferences = store});
    QWidget window;
    WindowContext::install(&window, {.appearance = &appearance, .styleWindow = false});
    QStandardItemModel model(1, 4);
    for (int c = 0; c < 4; ++c) {
        model.setData(
            model.index(0, c),
            QVariant::fromValue(PaneCell{.text = QStringLiteral("+1,234.5"), .numeric = true}),
            kPaneCellRole);
    }
    auto* table = new PaneTableView({40, 40, 40, 40}, &window);
    table->setModel(&model);
    table->paneHeader()->setCells(paneHeaderCells({{"Average fill price", true},
                                                   {"Unrealized PnL", true},
                                                   {"Liquidation price", true},
                                                   {"Realized PnL", true}},
                                                  std::nullopt, [](std::optional<SortState>) {}));
    window.resize(800, 200);
    window.show();
    const PaneHeaderView& header = *table->paneHeader();
    // The labels' size at each width, at each text size from the smallest up, and whether the
    // table scrolls there.
    std::map<int, std::vector<int>> sizes;
    std::map<int, std::vector<bool>> scrolls;
    for (const shell::TextSize textSize : {shell::TextSize::small, shell::TextSize::standard,
                                           shell::TextSize::large, shell::TextSize::larger}) {
        test::runTask(appearance.setTextSize(textSize));
        test::drainEvents();
        const std::string at = shell::textSizeName(textSize).toStdString();
        const bool aboveDefault = textSize == shell::TextSize::larger;
        const int full = header.fullLabelPixels();
        const int least = std::max(static_cast<int>(std::ceil(full * 2.0 / 3.0)),
                                   static_cast<int>(kSmallestTextPixels));
        EXPECT_EQ(header.leastLabelPixels(), least) << at;
        bool shrunk = false;
        int kept = least;
        for (int width = 700; width >= 120; width -= 20) {
            table->resize(width, 150);
            test::drainEvents();
            test::drainEvents();
            const std::vector<int>& smaller = sizes[width];
            kept = aboveDefault ? std::max(least, *std::max_element(smaller.begin(), smaller.end()))
                                : least;
            EXPECT_GE(header.labelPixels(), kept) << at << " at " << width << " px";
            for (int c = 0; c < 4; ++c) {
                EXPECT_FALSE(header.labelCut(c))
                    << at << ": column " << c << " at " << width << " px";
            }
            shrunk = shrunk || header.labelPixels() < full;
            sizes[width].push_back(header.labelPixels());
            scrolls[width].push_back(table->horizontalScrollBar()->maximum() > 0);
        }
        EXPECT_TRUE(shrunk) << at << ": the labels took a smaller size before the table scrolled";
        EXPECT_EQ(header.labelPixels(), kept) << at;
        EXPECT_GT(table->horizontalScrollBar()->maximum(), 0) << at << ": the narrowest scrolls";
    }
    ASSERT_GE(sizes[700].back(), 15) << "the labels follow the text size";
    // Where the largest size's wider figures leave its labels less room, it scrolls sooner.
    EXPECT_TRUE(std::any_of(scrolls.begin(), scrolls.end(), [](const auto& at) {
        return at.second[3] && !at.second[2];
    })) << "the labels kept at the smaller sizes' cost the largest size its fit somewhere";
}

TEST(PaneCellText, AlignsNumbersToTheEndAndCutsLongTexts) {
    QImage image(QSize(120, 20), QImage::Format_ARGB32_Premultiplied);
    const auto inkColumns = [&](const PaneCellText& cell, bool rtl) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintPaneCellText(painter, QRectF(0, 0, 120, 20), cell, QStringLiteral("Sans"), rtl);
        painter.end();
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixelColor(x, y).alpha() > 0) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
            }
        }
        return std::pair(first, last);
    };
    const auto number = inkColumns({.text = "12.50", .color = Qt::white, .numeric = true}, false);
    EXPECT_GT(number.first, 60);
    EXPECT_LE(number.second, 120 - kPaneCellPadding);
    const auto text = inkColumns({.text = "CLD", .color = Qt::white}, false);
    EXPECT_GE(text.first, kPaneCellPadding - 1);
    EXPECT_LT(text.second, 60);
    const auto mirrored = inkColumns({.text = "CLD", .color = Qt::white}, true);
    EXPECT_GT(mirrored.first, 60);
    const auto cut = inkColumns({.text = QString(80, u'W'), .color = Qt::white}, false);
    EXPECT_LE(cut.second, 120 - kPaneCellPadding) << "cut with an ellipsis";
    EXPECT_EQ(paneCellFont({.numeric = true}, "Sans").family(), kNumberFontFamily);
    EXPECT_EQ(paneCellFont({.numeric = true}, "Sans").pixelSize(), 12);
}

// The table's cells are padded once: "LONG" fits the 56-point side column, a number ends 6
// points from the edge, and a suffix ends there with its value 5 points before it.
TEST(PaneCellDelegate, PadsEachCellOnceInsideItsColumn) {
    QStandardItemModel model(1, 1);
    const auto inkColumns = [&](const PaneCell& cell, int width) {
        model.setData(model.index(0, 0), QVariant::fromValue(cell), kPaneCellRole);
        QImage image(QSize(width, 28), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, width, 28);
        PaneCellDelegate().paint(&painter, option, model.index(0, 0));
        painter.end();
        std::vector<int> columns;  // the x of every column with ink above the row's border
        for (int x = 0; x < width; ++x) {
            for (int y = 2; y < 24; ++y) {
                if (image.pixelColor(x, y).alpha() > 0) {
                    columns.push_back(x);
                    break;
                }
            }
        }
        return columns;
    };
    const PaneCell side{.text = "LONG", .color = Qt::white, .weight = QFont::DemiBold};
    const QFont font = paneCellFont({.weight = QFont::DemiBold}, uiFontFamily());
    const int textWidth = qCeil(QFontMetricsF(font).horizontalAdvance("LONG"));
    const int width = textWidth + 2 * kPaneCellPadding + 2;
    const auto shown = inkColumns(side, width);
    ASSERT_FALSE(shown.empty());
    EXPECT_LE(shown.front(), kPaneCellPadding + 1);
    EXPECT_GE(shown.back() - shown.front() + 2, textWidth - 2) << "whole, not cut";

    const auto number = inkColumns({.text = "74.52", .color = Qt::white, .numeric = true}, 120);
    ASSERT_FALSE(number.empty());
    EXPECT_GE(number.back(), 120 - kPaneCellPadding - 2);

    const auto legged = inkColumns({.text = "74.60",
                                    .color = Qt::white,
                                    .numeric = true,
                                    .suffix = "8t",
                                    .suffixColor = Qt::white},
                                   120);
    ASSERT_FALSE(legged.empty());
    EXPECT_GE(legged.back(), 120 - kPaneCellPadding - 2) << "the suffix ends at the padding";
    int gap = 0;  // the widest run without ink between the value and the suffix
    for (std::size_t i = 1; i < legged.size(); ++i) {
        gap = std::max(gap, legged[i] - legged[i - 1] - 1);
    }
    EXPECT_GE(gap, 4);
    EXPECT_LE(gap, 8);
}

TEST(RowTag, TextTooltipAndColours) {
    RowTag tag(kLiquidatedTag);
    tag.resize(tag.sizeHint());
    EXPECT_EQ(tag.toolTip(), "Liquidated: the account fell under half its margin");
    EXPECT_EQ(tag.accessibleName(), "LIQ");
    QImage image(tag.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    tag.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor corner = image.pixelColor(2, image.height() / 2);
    EXPECT_NEAR(corner.alphaF(), 0.15, 0.02) << "the down colour at 15 %";
    EXPECT_GT(corner.red(), 200);

    const RowTag bot(kBotTag);
    EXPECT_EQ(bot.toolTip(), "Your bot's");
    EXPECT_EQ(bot.accessibleName(), "BOT");
    EXPECT_GT(bot.sizeHint().width(), 0);
}

}  // namespace
}  // namespace pm::app::terminal
