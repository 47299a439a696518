// The phone's underlined tab strip: badges, shared widths, the reveal of the selected tab, taps
// and drags, and its underline as drawn.
#include "app/phone/underline_tabs.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include "app/terminal/terminal_theme.h"
#include "app/terminal/ui/window_context.h"
#include "support/run_task.h"
#include "support/widget_probes.h"

namespace underline_tabs_test {

using namespace pm;
using namespace pm::app::phone;
using pm::test::drainEvents;
using pm::test::processEventsUntil;

// Equal n gives equal lists, label for label and key for key, which is what the repaint test
// relies on when it sets "the same" tabs from a freshly built vector.
std::vector<UnderlineTabs::Option> options(int n) {
    std::vector<UnderlineTabs::Option> made;
    for (int i = 0; i < n; ++i) {
        made.push_back({.label = QStringLiteral("Category %1").arg(i),
                        .icon = std::nullopt,
                        .key = QStringLiteral("tab-%1").arg(i)});
    }
    return made;
}

TEST(UnderlineTabs, BadgesOnlyForCountsOtherThanZero) {
    UnderlineTabs strip({.scrollable = false});
    strip.setOptions(options(3));
    // Measured before any count is set, so the later growth in width comes from the badges alone.
    // Tabs 0 and 2 get one, hence the factor 2 below; the 0 on tab 1 adds nothing.
    const int plain = strip.sizeHint().width();
    strip.setCounts({{0, 2}, {1, 0}, {2, -1}});
    EXPECT_EQ(strip.badge(0), 2);
    EXPECT_FALSE(strip.badge(1));
    EXPECT_EQ(strip.badge(2), -1) << "any count other than 0";
    EXPECT_GE(strip.sizeHint().width(),
              plain + 2 * (UnderlineTabs::kBadgeGap + UnderlineTabs::kBadgeMinWidth));
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Counted as the event arrives, before the strip handles it. The base class returns false,
        // so the paint still reaches the strip; returning true here would swallow it.
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }
};

TEST(UnderlineTabs, TheSameTabsAgainAreNotPaintedAgain) {
    UnderlineTabs strip({.scrollable = true});
    strip.setOptions(options(3));
    strip.resize(300, 44);
    strip.show();
    // The paints caused by showing the strip must be over before the counter is installed, or they
    // would be counted against the second setOptions.
    drainEvents();
    PaintCounter counter;
    strip.installEventFilter(&counter);
    strip.setOptions(options(3));
    drainEvents();
    EXPECT_EQ(counter.paints, 0) << "as every account frame sets them";
    strip.setOptions(options(4));
    // Four tabs differ from three, so a paint has to follow. This also proves that the filter does
    // see paints and that the 0 above is not just a deaf counter.
    ASSERT_TRUE(processEventsUntil([&] { return counter.paints > 0; }));
    EXPECT_EQ(strip.count(), 4);
}

TEST(UnderlineTabs, EachTabIsAnnouncedAsAButtonWithItsSelectedState) {
    std::vector<int> chosen;
    UnderlineTabs strip({.scrollable = false, .onSelect = [&](int i) { chosen.push_back(i); }});
    strip.setOptions(options(3));
    // Tab 0 is left without a count, so its accessible name below is the bare label, while tab 2
    // reads as label, space, count.
    strip.setCounts({{2, 4}});
    strip.setSelected(1);
    strip.resize(330, 44);
    strip.show();
    drainEvents();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&strip);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* tab = list->child(i);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::Button);
        EXPECT_EQ(tab->state().checked, i == 1);
        EXPECT_EQ(list->indexOfChild(tab), i);
        // Accessible rectangles are in screen coordinates and tabRect is in the strip's own, so
        // just the sizes can be compared.
        EXPECT_EQ(tab->rect().size(), strip.tabRect(i).size());
    }
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), "Category 0");
    EXPECT_EQ(list->child(2)->text(QAccessible::Name), "Category 2 4") << "with its count";
    strip.setSelected(2);
    EXPECT_TRUE(list->child(2)->state().checked);
    EXPECT_FALSE(list->child(1)->state().checked);
    QAccessibleActionInterface* press = list->child(0)->actionInterface();
    ASSERT_NE(press, nullptr);
    // The accessible press takes the same way out as a tap: onSelect with the index. That chosen
    // then holds nothing but 0 also shows that the two setSelected calls before it did not report
    // themselves through onSelect.
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen, std::vector<int>{0});
}

TEST(UnderlineTabs, UnscrollableTabsShareTheWidthAndTapsSelect) {
    std::vector<int> chosen;
    UnderlineTabs strip({.scrollable = false, .onSelect = [&](int i) { chosen.push_back(i); }});
    strip.setOptions(options(3));
    strip.resize(300, 45);
    strip.show();
    drainEvents();
    for (int i = 0; i < 3; ++i) {
        // 300 px over three tabs is 100 each, so tab 1 covers x 100 to 199. The pixel probes at x
        // = 150 and x = 50 further down depend on this split.
        EXPECT_EQ(strip.tabRect(i).width(), 100) << i;
        EXPECT_GE(strip.tabRect(i).height(), UnderlineTabs::kMinHeight);
    }
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.tabRect(2).center());
    EXPECT_EQ(chosen, std::vector<int>{2});
    EXPECT_EQ(strip.selected(), 0) << "the owner selects";
    EXPECT_EQ(strip.maxScroll(), 0);

    // The selected tab's 2-px underline in the accent colour, none under the others.
    strip.setSelected(1);
    const QImage drawn = test::rendered(strip);
    const QColor accent =
        app::terminal::argb(app::terminal::WindowContext::themeOf(&strip).chrome.accent);
    // QRect::bottom() is top + height - 1, the last pixel row inside the tab, so the underline
    // occupies this row and the one above it.
    const int underline = strip.tabRect(1).bottom();
    EXPECT_EQ(drawn.pixelColor(150, underline).rgb(), accent.rgb());
    EXPECT_EQ(drawn.pixelColor(150, underline - 1).rgb(), accent.rgb());
    EXPECT_NE(drawn.pixelColor(50, underline).rgb(), accent.rgb());
}

TEST(UnderlineTabs, ScrollableRevealCentresTheSelectedTabAsFarAsItCan) {
    UnderlineTabs strip({.scrollable = true});
    strip.setOptions(options(10));
    // Selected before the strip has its size or is shown, so there is nothing to centre against
    // yet and the reveal has to wait for a laid-out frame.
    strip.setSelected(4);
    strip.resize(240, 45);
    strip.show();
    ASSERT_TRUE(processEventsUntil([&] { return strip.scrollOffset() > 0; }))
        << "revealed after the first frame";
    EXPECT_FALSE(strip.revealing()) << "at once the first time";
    // 120 is the middle of the 240 px strip; the tolerance of 1 absorbs the rounding of integer
    // centres.
    EXPECT_NEAR(strip.tabRect(4).center().x(), 120, 1);

    strip.setSelected(9);
    // Checked before any event is processed: setSelected itself must start the animation, as the
    // wait below would otherwise pass at once with the old offset.
    EXPECT_TRUE(strip.revealing()) << "animated afterwards";
    ASSERT_TRUE(processEventsUntil([&] { return !strip.revealing(); }));
    EXPECT_EQ(strip.scrollOffset(), strip.maxScroll()) << "the last tab cannot be centred";
    // right() is the last pixel inside the tab, so + 1 gives its outer edge. At full scroll that
    // edge and the end padding together fill the strip exactly.
    EXPECT_EQ(strip.tabRect(9).right() + 1 + UnderlineTabs::kEndPadding, 240);

    strip.setSelected(0);
    ASSERT_TRUE(processEventsUntil([&] { return !strip.revealing(); }));
    // The first tab cannot be centred either: the offset stops at 0 and the tab rests against the
    // start padding.
    EXPECT_EQ(strip.scrollOffset(), 0);
    EXPECT_EQ(strip.tabRect(0).left(), UnderlineTabs::kEndPadding);

    // A drag scrolls and taps nothing.
    int taps = 0;
    UnderlineTabs dragged({.scrollable = true, .onSelect = [&](int) { ++taps; }});
    dragged.setOptions(options(10));
    dragged.resize(240, 45);
    dragged.show();
    drainEvents();
    QTest::mousePress(&dragged, Qt::LeftButton, {}, QPoint(200, 20));
    QTest::mouseMove(&dragged, QPoint(150, 20));
    QTest::mouseMove(&dragged, QPoint(100, 20));
    QTest::mouseRelease(&dragged, Qt::LeftButton, {}, QPoint(100, 20));
    // From x = 200 to x = 100 the content follows the pointer by the full 100 px, with nothing
    // deducted for the distance needed to recognise a drag.
    EXPECT_EQ(dragged.scrollOffset(), 100);
    EXPECT_EQ(taps, 0);
}

TEST(UnderlineTabs, RightToLeftTheFirstTabStandsAtTheRightAndTheRowScrollsTheOtherWay) {
    UnderlineTabs shared({.scrollable = false});
    shared.setLayoutDirection(Qt::RightToLeft);
    shared.setOptions(options(3));
    shared.resize(300, 45);
    // Mirrored, tab 0 takes the last third, x 200 to 299, and tab 2 starts at 0. The strip is not
    // shown here, so the rectangles have to be right from the resize alone.
    EXPECT_EQ(shared.tabRect(0), QRect(200, 0, 100, 44));
    EXPECT_EQ(shared.tabRect(2).left(), 0);

    int taps = 0;
    UnderlineTabs strip({.scrollable = true, .onSelect = [&](int) { ++taps; }});
    strip.setLayoutDirection(Qt::RightToLeft);
    strip.setOptions(options(10));
    strip.resize(240, 45);
    strip.show();
    drainEvents();
    EXPECT_EQ(strip.tabRect(0).right() + 1 + UnderlineTabs::kEndPadding, 240);
    // Later tabs lie to the left: a drag to the right brings them in.
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(40, 20));
    // The pointer moves right by 100 in all and the offset grows by 100, where left to right it
    // took a leftward drag. The offset thus counts from the first tab in both directions and is
    // never negative here.
    QTest::mouseMove(&strip, QPoint(90, 20));
    QTest::mouseMove(&strip, QPoint(140, 20));
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(140, 20));
    EXPECT_EQ(strip.scrollOffset(), 100);
    EXPECT_EQ(taps, 0);
    // The 240 of the unscrolled row plus the 100 px dragged: tab 0 has moved out past the right
    // edge.
    EXPECT_EQ(strip.tabRect(0).right() + 1 + UnderlineTabs::kEndPadding, 340);
    strip.setSelected(9);
    ASSERT_TRUE(processEventsUntil([&] { return !strip.revealing(); }));
    EXPECT_EQ(strip.scrollOffset(), strip.maxScroll());
    EXPECT_EQ(strip.tabRect(9).left(), UnderlineTabs::kEndPadding) << "the last tab at the left";
    // Hit testing has to allow for both the mirroring and the scroll offset. A total of 1 also
    // shows that neither the earlier drag nor setSelected counted as a tap.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.tabRect(9).center());
    EXPECT_EQ(taps, 1);
}

}  // namespace underline_tabs_test
