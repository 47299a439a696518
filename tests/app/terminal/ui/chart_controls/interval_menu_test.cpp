/*
 * Builds a real interval menu in a test window, clicks its chips, rows and stars, and checks the
 * labels, widgets and callbacks that follow. make() has to come first; open() then brings up the
 * panel, and the lookups find widgets by object name. A choice reaches picked through the
 * onSelected callback, while favourites and custom intervals live in prefs, whose changes the menu
 * has to follow by itself. Two tests switch the layout direction of the whole application and put
 * it back through a scope guard, which also runs when an ASSERT ends the test early.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QScopeGuard>
#include <QTest>

#include <cstdlib>
#include <map>

#include "app/terminal/ui/chart_controls/interval_menu.h"
#include "platform/animation_setting.h"
#include "support/timeframes.h"
#include "support/widget_probes.h"

namespace pm::app::terminal::ui {
namespace {

using market::IntervalUnit;
using market::Timeframe;

using pm::test::minutes;

using pm::test::settle;

class IntervalMenuTest : public ::testing::Test {
  protected:
    // The menu is a child of window, which deletes it in the end. A second call only overwrites
    // the pointer, so tests that loop delete the old menu first.
    void make(Timeframe current, bool favorites = true) {
        window.resize(1000, 400);
        menu = new IntervalMenu({.current = current,
                                 .prefs = &prefs,
                                 .onSelected = [this](const Timeframe& t) { picked.push_back(t); },
                                 .showFavorites = favorites,
                                 .animations = &animations},
                                &window);
        window.show();
        settle();
    }
    // isVisibleTo(menu) asks whether a chip would show if the menu did, so the result does not
    // depend on the menu itself being on screen.
    QStringList quickLabels() const {
        QStringList out;
        for (auto* chip : menu->findChildren<QAbstractButton*>()) {
            if (chip->objectName().startsWith(u"interval-quick-") && chip->isVisibleTo(menu))
                out.append(chip->text());
        }
        return out;
    }
    // Null means either a closed panel or no child of that name, so it proves a widget absent only
    // while the panel is known to be open.
    QWidget* panelChild(const QString& key) const {
        return menu->panel() ? menu->panel()->findChild<QWidget*>(key) : nullptr;
    }
    // The rows in the order shown.
    QStringList rowKeys() const {
        QStringList out;
        if (!menu->panel())
            return out;
        // Read from the layout and not with findChildren(), so the order is the one the rows are
        // laid out in. Section headings fail the cast and are left out.
        QLayout* column = menu->panel()->layout();
        for (int i = 0; i < column->count(); ++i) {
            if (auto* row = qobject_cast<IntervalRow*>(column->itemAt(i)->widget()))
                out.append(row->objectName());
        }
        return out;
    }
    IntervalRow* row(const QString& key) const {
        return menu->panel() ? menu->panel()->findChild<IntervalRow*>(key) : nullptr;
    }
    // togglePanel() would close a panel that is already up, so it is called only when there is
    // none.
    void open() {
        if (!menu->panel())
            menu->togglePanel();
        settle();
    }

    // prefs and animations are declared before window and so destroyed after it: the menu that
    // points to them is gone first.
    chart_controls::IntervalPrefs prefs;
    platform::FakeAnimationSetting animations;
    QWidget window;
    IntervalMenu* menu = nullptr;
    std::vector<Timeframe> picked;
};

TEST_F(IntervalMenuTest, QuickRowAddsTheCurrentIntervalInOrder) {
    // 30 is not among the default favourites 1, 5, 15 and 60, so the row gains a fifth chip,
    // placed by length between 15m and 1h.
    make(minutes(30));
    EXPECT_EQ(quickLabels(), (QStringList{"1m", "5m", "15m", "30m", "1h"}));
    auto* current = menu->findChild<QAbstractButton*>(QStringLiteral("interval-quick-30"));
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->isChecked());
    EXPECT_EQ(current->toolTip(), QStringLiteral("30 minutes"));
    QTest::mouseClick(menu->findChild<QAbstractButton*>(QStringLiteral("interval-quick-60")),
                      Qt::LeftButton);
    // The click only reports the choice. Nothing here calls setCurrent(), so 30 stays current,
    // which the label 30m at the end relies on.
    EXPECT_EQ(picked, std::vector<Timeframe>{minutes(60)});
    auto* anchor = menu->findChild<QAbstractButton*>(QStringLiteral("interval-button"));
    EXPECT_EQ(anchor->text(), QString()) << "icon only beside the favourites";

    // Without favourites the whole quick row goes, the current interval's chip included, and the
    // button has to name the interval itself.
    for (const Timeframe& t : prefs.favorites())
        prefs.toggleFavorite(t);
    settle();
    EXPECT_TRUE(quickLabels().isEmpty());
    EXPECT_EQ(anchor->text(), QStringLiteral("30m"));
}

TEST_F(IntervalMenuTest, PanelOffersMinutesAndHoursWithCustomRows) {
    make(minutes(30));
    open();
    ASSERT_NE(menu->panel(), nullptr);
    EXPECT_EQ(menu->panel()->width(), IntervalMenu::kPanelWidth);
    EXPECT_EQ(rowKeys(), (QStringList{"interval-row-1", "interval-row-2", "interval-row-3",
                                      "interval-row-5", "interval-row-10", "interval-row-15",
                                      "interval-row-30", "interval-row-45", "interval-row-60",
                                      "interval-row-120", "interval-row-180", "interval-row-240"}));
    EXPECT_NE(panelChild(QStringLiteral("interval-section-Minutes")), nullptr);
    EXPECT_NE(panelChild(QStringLiteral("interval-section-Hours")), nullptr);
    EXPECT_EQ(panelChild(QStringLiteral("interval-section-Days")), nullptr);
    // Favourites show their star at once; the others only when revealed.
    EXPECT_TRUE(panelChild(QStringLiteral("interval-star-15"))->isVisibleTo(menu->panel()));
    EXPECT_FALSE(panelChild(QStringLiteral("interval-star-30"))->isVisibleTo(menu->panel()));

    // The panel is open while prefs changes. 90 is no whole number of hours, so it joins the
    // minutes, at index 8 after 45 at index 7; 300 is five hours and follows 240. 120 is there
    // already and must not appear twice.
    prefs.addCustom(minutes(90));
    prefs.addCustom(minutes(300));
    prefs.addCustom(minutes(120));
    settle();
    const QStringList keys = rowKeys();
    EXPECT_EQ(keys.indexOf("interval-row-90"), keys.indexOf("interval-row-45") + 1);
    EXPECT_EQ(keys.indexOf("interval-row-300"), keys.indexOf("interval-row-240") + 1);
    EXPECT_EQ(keys.count("interval-row-120"), 1);
    EXPECT_NE(panelChild(QStringLiteral("interval-remove-90")), nullptr);
    EXPECT_EQ(panelChild(QStringLiteral("interval-remove-45")), nullptr);

    QTest::mouseClick(static_cast<QAbstractButton*>(panelChild("interval-row-180")),
                      Qt::LeftButton);
    settle();
    EXPECT_EQ(picked, std::vector<Timeframe>{minutes(180)});
    EXPECT_EQ(menu->panel(), nullptr) << "choosing a row closes the menu";
}

TEST_F(IntervalMenuTest, RemovingAFavouriteCustomRemovesItsChipAndFoldsSurvive) {
    make(minutes(5));
    prefs.addCustom(minutes(90));
    prefs.toggleFavorite(minutes(90));
    settle();
    EXPECT_TRUE(quickLabels().contains(QStringLiteral("90m")));
    open();
    auto* remove = static_cast<QAbstractButton*>(panelChild("interval-remove-90"));
    ASSERT_NE(remove, nullptr);
    remove->show();  // revealed under the pointer
    QTest::mouseClick(remove, Qt::LeftButton);
    settle();
    EXPECT_FALSE(quickLabels().contains(QStringLiteral("90m")));
    EXPECT_FALSE(rowKeys().contains(QStringLiteral("interval-row-90")));

    QTest::mouseClick(static_cast<QAbstractButton*>(panelChild("interval-section-Minutes")),
                      Qt::LeftButton);
    settle();
    EXPECT_FALSE(rowKeys().contains(QStringLiteral("interval-row-5")));
    // rowKeys() is empty for a closed panel, so finding 60 also shows that the panel stayed open.
    // The hidden 5 is the current interval: folding does not spare it.
    EXPECT_TRUE(rowKeys().contains(QStringLiteral("interval-row-60")));
    menu->closePanel();
    settle();
    open();
    // The heading proves that the panel is open again; otherwise the next check would pass on an
    // empty list.
    EXPECT_NE(panelChild(QStringLiteral("interval-section-Minutes")), nullptr);
    EXPECT_FALSE(rowKeys().contains(QStringLiteral("interval-row-5")));
}

TEST_F(IntervalMenuTest, AMovedSelectionFadesOnTheRowsAlreadyShown) {
    for (const bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animations on" : "animations off");
        animations.set(animated);
        make(minutes(30));
        open();
        IntervalRow* was = row(QStringLiteral("interval-row-30"));
        IntervalRow* next = row(QStringLiteral("interval-row-60"));
        ASSERT_NE(was, nullptr);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(was->fill(), 1.0) << "a new row shows its state at once";
        EXPECT_EQ(next->fill(), 0.0);

        // No events run between this call and the checks below, so an animated fade cannot have
        // finished yet. With animations off both fills must jump at once.
        menu->setCurrent(minutes(60));
        // A new row shows its final fill at once, so there is a fade to see only if the same row
        // objects live on.
        EXPECT_EQ(row(QStringLiteral("interval-row-60")), next) << "rows are kept";
        EXPECT_TRUE(next->selected());
        EXPECT_FALSE(was->selected());
        if (animated) {
            EXPECT_LT(next->fill(), 1.0);
            EXPECT_GT(was->fill(), 0.0);
            EXPECT_TRUE(QTest::qWaitFor([&] { return next->fill() == 1.0 && was->fill() == 0.0; },
                                        10 * IntervalRow::kFadeMs));
        } else {
            EXPECT_EQ(next->fill(), 1.0);
            EXPECT_EQ(was->fill(), 0.0);
        }
        menu->closePanel();
        settle();
        delete menu;
        menu = nullptr;
    }
}

TEST_F(IntervalMenuTest, AStarToggledUnderThePointerKeepsItsRowRevealed) {
    make(minutes(30));
    open();
    IntervalRow* hovered = row(QStringLiteral("interval-row-45"));
    ASSERT_NE(hovered, nullptr);
    // Sent by hand, so the test does not depend on where the real pointer is. No leave event
    // follows, and the row counts as hovered to the end.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(hovered, &enter);
    ASSERT_TRUE(hovered->revealed());
    auto* star = static_cast<QAbstractButton*>(panelChild(QStringLiteral("interval-star-45")));
    ASSERT_TRUE(star->isVisibleTo(menu->panel()));
    EXPECT_EQ(star->toolTip(), QStringLiteral("Add to favourites"));

    QTest::mouseClick(star, Qt::LeftButton);
    settle();
    EXPECT_TRUE(prefs.isFavorite(minutes(45)));
    // Row and star must be updated in place: both pointers are used again below, and a new row
    // would have received no enter event.
    EXPECT_EQ(row(QStringLiteral("interval-row-45")), hovered);
    EXPECT_EQ(star->toolTip(), QStringLiteral("Remove from favourites"));

    QTest::mouseClick(star, Qt::LeftButton);
    settle();
    EXPECT_FALSE(prefs.isFavorite(minutes(45)));
    EXPECT_TRUE(hovered->revealed());
    EXPECT_TRUE(star->isVisibleTo(menu->panel())) << "still under the pointer";
}

TEST_F(IntervalMenuTest, AFavouriteRowRightToLeftShowsItsLabelBesideItsStar) {
    // A popup takes its direction from the application, as the program's do.
    qApp->setLayoutDirection(Qt::RightToLeft);
    const auto restore = qScopeGuard([] { qApp->setLayoutDirection(Qt::LeftToRight); });
    make(minutes(30));
    open();
    IntervalRow* favourite = row(QStringLiteral("interval-row-5"));
    ASSERT_NE(favourite, nullptr);
    ASSERT_TRUE(prefs.isFavorite(minutes(5)));
    const QWidget* star = panelChild(QStringLiteral("interval-star-5"));
    ASSERT_TRUE(star->isVisibleTo(menu->panel()));
    ASSERT_LT(star->geometry().right(), favourite->width() / 2) << "the star stands at the left";

    const QImage image = pm::test::rendered(*favourite);
    const QColor background = image.pixelColor(image.width() - 2, 1);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Counting starts two pixels past the star, so its own ink cannot pass for the label. A
        // pixel counts when its lightness, 0 to 255, differs by more than 60: on a background of
        // 30 it takes 91 or more.
        for (int x = star->geometry().right() + 2; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            ink += std::abs(pixel.lightness() - background.lightness()) > 60 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 20) << "the label is painted between the star and the row's right end";
}

// The phone's interval button, "1m" and its chevron, as the screen shows it: right to left the
// chevron stands left of the label, apart from it by as much as left to right, never over its
// "m" nor away at the button's far end.
TEST_F(IntervalMenuTest, TheChevronStandsBesideTheIntervalInEitherDirection) {
    std::map<Qt::LayoutDirection, int> gaps;
    // The screen's painter takes the application's direction, as the program sets it for a
    // right-to-left language.
    const auto restore = qScopeGuard([] { qApp->setLayoutDirection(Qt::LeftToRight); });
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        qApp->setLayoutDirection(direction);
        window.setLayoutDirection(direction);
        make(minutes(1), false);
        // On the second pass window is already visible, and Qt does not by itself show a child
        // added to a visible parent.
        menu->show();
        settle();
        auto* anchor = menu->findChild<QWidget*>(QStringLiteral("interval-button"));
        ASSERT_NE(anchor, nullptr);
        // Laid out wider than it asks, as a row may: the room stays at its end.
        anchor->setFixedWidth(anchor->sizeHint().width() + 30);
        menu->adjustSize();
        settle();
        // anchorParts() gives the computed places; the ink measured below tells how far apart the
        // parts are really painted.
        const AnchorParts parts = anchorParts(anchor->rect(), 12, direction);
        ASSERT_TRUE(parts.text.has_value());
        EXPECT_FALSE(parts.text->intersects(parts.chevron));
        EXPECT_EQ(parts.chevron.center().x() < parts.text->center().x(),
                  direction == Qt::RightToLeft)
            << "the chevron after the label";
        const auto ink = pm::test::inkSpanOnScreen(*anchor, 1);
        ASSERT_TRUE(ink.has_value());
        gaps[direction] = ink->widestGap;
        delete menu;
        menu = nullptr;
    }
    EXPECT_GE(gaps[Qt::LeftToRight], 3) << "the label apart from its chevron";
    // With a gap of 4 left to right, gaps of 4, 5 and 6 pass right to left.
    EXPECT_GE(gaps[Qt::RightToLeft], gaps[Qt::LeftToRight])
        << "right to left the label stands as far from its chevron";
    EXPECT_LE(gaps[Qt::RightToLeft], gaps[Qt::LeftToRight] + 2) << "and no farther";
}

TEST_F(IntervalMenuTest, WithoutFavouritesNoQuickRowAndNoStars) {
    make(minutes(15), false);
    EXPECT_TRUE(quickLabels().isEmpty());
    open();
    ASSERT_NE(menu->panel(), nullptr);
    // The search finds hidden children too, so the stars must not exist at all, not merely be out
    // of sight.
    EXPECT_TRUE(menu->panel()
                    ->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^interval-star-")))
                    .isEmpty());
}

}  // namespace
}  // namespace pm::app::terminal::ui
