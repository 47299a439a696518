// The segmented choice: value selection, a selection outside the options, the filling and
// compact forms, and a long filling label scaled down inside its segment (image probe).

#include "app/terminal/ui/segmented_choice.h"

#include <gtest/gtest.h>

#include <QTest>

#include "app/terminal/ui/window_context.h"
#include "support/widget_probes.h"

namespace segmented_choice_test {
namespace {

using pm::app::terminal::SegmentedChoiceOf;

enum class Mode { system, light, dark, other };

std::vector<std::pair<Mode, QString>> modes(const QString& last = QStringLiteral("Dark")) {
    return {{Mode::system, "System"}, {Mode::light, "Light"}, {Mode::dark, last}};
}

class SegmentedChoiceTest : public ::testing::Test {
  protected:
    SegmentedChoiceTest() {
        window.resize(600, 200);
        pm::app::terminal::WindowContext::install(&window, {.styleWindow = false});
        window.show();
    }
    QWidget window;
};

TEST_F(SegmentedChoiceTest, ValuesAreReportedAndTheSelectedSegmentIsQuiet) {
    SegmentedChoiceOf<Mode> choice(modes(), Mode::light, false, &window);
    choice.show();
    std::vector<Mode> chosen;
    choice.onChanged = [&](Mode mode) { chosen.push_back(mode); };
    EXPECT_EQ(choice.selectedValue(), Mode::light);
    QTest::mouseClick(choice.segment(1), Qt::LeftButton);
    EXPECT_TRUE(chosen.empty()) << "the selected segment does nothing";
    QTest::mouseClick(choice.segment(2), Qt::LeftButton);
    EXPECT_EQ(chosen, std::vector<Mode>{Mode::dark});
    EXPECT_EQ(choice.selectedValue(), Mode::light) << "the owner sets the selection";

    // A selection outside the options selects none, and any tap reports.
    choice.setSelectedValue(Mode::other);
    EXPECT_EQ(choice.selected(), -1);
    EXPECT_FALSE(choice.selectedValue().has_value());
    chosen.clear();
    QTest::mouseClick(choice.segment(0), Qt::LeftButton);
    QTest::mouseClick(choice.segment(1), Qt::LeftButton);
    EXPECT_EQ(chosen, (std::vector<Mode>{Mode::system, Mode::light}));
}

TEST_F(SegmentedChoiceTest, CompactIsAsWideAsItsLabelsAndFillingTakesTheWidth) {
    SegmentedChoiceOf<Mode> compact(modes(), Mode::system, false, &window);
    EXPECT_EQ(compact.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    const int labels = compact.sizeHint().width();
    SegmentedChoiceOf<Mode> filling(modes(), Mode::system, true, &window);
    EXPECT_EQ(filling.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    filling.resize(480, filling.sizeHint().height());
    filling.show();
    EXPECT_EQ(
        filling.segment(0)->width() + filling.segment(1)->width() + filling.segment(2)->width(),
        480);
    EXPECT_LT(labels, 480);
}

// The ink of the label drawn in a segment: the columns where the unselected text colour shows.
std::pair<int, int> inkColumns(const QImage& image, const QRect& box, const QColor& background) {
    int first = -1, last = -1;
    for (int x = box.left(); x <= box.right(); ++x) {
        for (int y = box.top() + 2; y < box.bottom() - 2; ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 0 && std::abs(c.lightness() - background.lightness()) > 40) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

TEST_F(SegmentedChoiceTest, ALongFillingLabelShrinksInsideItsSegment) {
    const QString longLabel = QStringLiteral("A very long label that never fits here");
    SegmentedChoiceOf<Mode> choice(modes(longLabel), Mode::system, true, &window);
    choice.resize(300, choice.sizeHint().height());
    choice.show();
    pm::test::settle();
    const QImage image = pm::test::rendered(choice);
    const QRect segment = choice.segment(2)->geometry();
    const auto [first, last] =
        inkColumns(image, segment.adjusted(2, 0, -2, 0), image.pixelColor(segment.center().x(), 1));
    ASSERT_GE(first, 0) << "the label is drawn";
    EXPECT_GE(first, segment.left() + 8 - 1) << "8 points at the segment's start";
    EXPECT_LE(last, segment.right() - 8 + 1) << "and at its end";
    EXPECT_GT(last - first, segment.width() / 2) << "scaled as a whole, not cut short";
}

}  // namespace
}  // namespace segmented_choice_test
