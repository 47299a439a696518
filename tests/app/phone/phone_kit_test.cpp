// The phone's shared kit: card blocks, sheets, long press, the swipe pager and back keys.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <limits>

#include "app/phone/more_tab.h"
#include "app/phone/phone_bottom_bar.h"
#include "app/phone/phone_input.h"
#include "app/phone/phone_sheet.h"
#include "app/phone/portfolio_blocks.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "phone_fixture.h"
#include "support/run_task.h"

namespace pm::app::phone {
namespace {

using std::chrono::milliseconds;
using test::drainEvents;

// The soft colour covers zero, negative zero, NaN and amounts too small for two decimals, such as
// 0.004. One cent either way is enough for the up or down colour, and positive infinity counts as
// a gain. The second half checks the list padding, whose bottom margin is the inset plus 16.
TEST(PortfolioBlocks, ToneOfSignedAmounts) {
    const auto theme = terminal::TerminalTheme::builtInDark();
    // A theme may leave textSoft unset; the plain text colour then stands in, so the expectation
    // holds for either kind of theme.
    const std::uint32_t soft = theme.chart->textSoft.value_or(theme.chart->text);
    const struct {
        double value;
        std::uint32_t colour;
    } cases[] = {{0.0, soft},
                 {-0.0, soft},
                 {std::numeric_limits<double>::quiet_NaN(), soft},
                 {0.01, theme.chart->up},
                 {-0.01, theme.chart->down},
                 {0.004, soft},
                 {-0.004, soft},
                 {std::numeric_limits<double>::infinity(), theme.chart->up}};
    for (const auto& c : cases) {
        EXPECT_EQ(portfolioTone(theme, c.value), c.colour) << c.value;
    }
    // 82 of inset plus 16 gives the 98 at the bottom; the other three sides do not depend on the
    // inset.
    EXPECT_EQ(portfolioListPadding(82), QMargins(12, 4, 12, 98));
    EXPECT_EQ(portfolioListPadding(0), QMargins(12, 4, 12, 16));
    // A parentless widget has no tab page above it to take an inset from, so it gets the same
    // margins as an inset of 0.
    QWidget outside;
    EXPECT_EQ(portfolioListPadding(&outside), QMargins(12, 4, 12, 16));
}

// A top-level window with its context, for views that need one.
class KitTest : public ::testing::Test {
  protected:
    // The context has to be installed before a test builds a view, because views look up their
    // theme and overlays through the window. The height of 800 is the base for the sheet heights
    // expected below, for instance 0.8 * 800 = 640.
    void SetUp() override {
        window.resize(400, 800);
        terminal::WindowContext::install(&window, {.styleWindow = false});
        window.show();
        drainEvents();
    }
    // Widgets released with deleteLater wait for a DeferredDelete event. Sending those events here
    // destroys them while the window and the clock, both fixture members, still exist.
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    terminal::OverlayHost& overlays() { return terminal::WindowContext::of(&window).overlays(); }
    terminal::TerminalTheme theme() { return terminal::WindowContext::themeOf(&window); }

    QWidget window;
    core::FakeClock clock;
};

// Leaving out onTap disables the button as a whole: it keeps its text colour, falls back to the
// chrome border and gets no long press even though a callback was given. The second button has the
// same colour and an action, so the difference comes from the action.
TEST_F(KitTest, AButtonWithoutActionKeepsItsColourButNotItsBorder) {
    const std::uint32_t gold = 0xFFFFA000;
    int longPresses = 0;
    auto* idle = new PortfolioButton(
        "Close", {.onTap = {}, .onLongPress = [&] { ++longPresses; }, .colour = gold}, &window);
    idle->setGeometry(10, 10, 120, 44);
    idle->show();
    EXPECT_FALSE(idle->isEnabled());
    EXPECT_EQ(idle->foreground(), gold);
    EXPECT_EQ(idle->border(), theme().chrome.border);
    // The null pointer shows that the callback was never wired up, so the right click below has
    // nothing to reach.
    EXPECT_EQ(idle->longPress(), nullptr);
    QTest::mouseClick(idle, Qt::RightButton);
    EXPECT_EQ(longPresses, 0) << "a disabled button takes no long press";
    EXPECT_GE(idle->height(), PortfolioButton::kMinHeight);

    int taps = 0;
    auto* live = new PortfolioButton("Reverse",
                                     {.onTap = [&] { ++taps; },
                                      .onLongPress = [&] { ++longPresses; },
                                      .colour = gold,
                                      .tinted = true},
                                     &window);
    live->setGeometry(10, 60, 120, 44);
    live->show();
    EXPECT_EQ(live->border(), gold);
    ASSERT_TRUE(live->background());
    // 255 * 0.14 is 35.7, and the tolerance of 1 accepts an alpha of 35 or 36, whichever way the
    // fraction is rounded.
    EXPECT_NEAR(qAlpha(*live->background()), 255 * 0.14, 1);
    // Left runs the tap and right runs the long press. The counts of one each show that neither
    // click triggers both.
    QTest::mouseClick(live, Qt::LeftButton);
    QTest::mouseClick(live, Qt::RightButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(longPresses, 1);
    auto* plain = new PortfolioButton("Cancel", {.onTap = [] {}}, &window);
    EXPECT_EQ(plain->border(), theme().chrome.border) << "no colour: the chrome border";
    // Tinting has to be asked for; an action alone gives no background.
    EXPECT_FALSE(plain->background());
}

// The callback decides whether a card is interactive at all: with one it answers the mouse and the
// Space key, without one it is not tappable and stays out of the focus order.
TEST_F(KitTest, CardsTakeTapsOnlyWithAnAction) {
    int taps = 0;
    auto* card = new PortfolioCard([&] { ++taps; }, &window);
    card->addWidget(new PortfolioFigure("P&L", "+1,234.50 ZLD", theme().chart->up));
    card->setGeometry(0, 0, 300, 80);
    card->show();
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(150, 30));
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Space);
    EXPECT_EQ(taps, 2);
    // The painted surface is shorter than the widget by kBelow, so the gap under a card is part of
    // the card's own geometry and not spacing added by its parent.
    EXPECT_EQ(card->surface().height(), 80 - PortfolioCard::kBelow);
    auto* still = new PortfolioCard({}, &window);
    EXPECT_FALSE(still->tappable());
    EXPECT_EQ(still->focusPolicy(), Qt::NoFocus);

    // A figure's value shrinks to fit, never grows.
    PortfolioFigure figure("Equity", "10,000,000.00 ZLD");
    // valueFont picks a size for the room it is given. 1000 is more than the text needs and still
    // yields kValueSize, the upper limit; 40 is too narrow and forces a smaller size.
    EXPECT_EQ(figure.valueFont(1000).pixelSize(), PortfolioFigure::kValueSize);
    EXPECT_LT(figure.valueFont(40).pixelSize(), PortfolioFigure::kValueSize);
}

// Content of a fixed height.
class Tall final : public QWidget {
  public:
    explicit Tall(int height) : height_(height) {}
    // With no layout and no children, the size hint is the one place a sheet can learn this
    // widget's height from.
    QSize sizeHint() const override { return {300, height_}; }

  private:
    int height_;
};

// The cap is a fraction of the window's height of 800, so 0.8 gives 640 and 0.9 gives 720. Content
// below the cap keeps its own height plus the handle. A cap of 0 or NaN ends at 720, the same as
// 0.9, and does not collapse the sheet.
TEST_F(KitTest, SheetsStopAtTheirHeightCap) {
    const struct {
        double cap;
        int content;
        int height;
    } cases[] = {{0.8, 2000, 640},
                 {0.9, 2000, 720},
                 {0.8, 100, 100 + PhoneSheet::kHandleHeight},
                 {0, 2000, 720},
                 {std::numeric_limits<double>::quiet_NaN(), 2000, 720}};
    for (const auto& c : cases) {
        // The sheet is already showing when the call returns, before the task is run, which is why
        // its height can be read straight away.
        auto task = openPhoneSheet(&window, new PhoneSheet(new Tall(c.content)),
                                   {.maxHeight = c.cap, .dismissible = true});
        ASSERT_NE(overlays().sheet(), nullptr);
        EXPECT_EQ(overlays().sheet()->height(), c.height) << c.cap << " " << c.content;
        // Closing comes before running the task to its end, and both come before the next case, so
        // that each case starts with no sheet showing.
        overlays().closeSheet();
        test::runTask(std::move(task));
    }
    // The plain overlay host honours the cap too.
    overlays().showSheet(new Tall(2000), {.maxWidth = 640, .maxHeight = 0.8});
    EXPECT_EQ(overlays().sheet()->height(), 640);
    overlays().closeSheet();
}

// A sheet can end in three ways here: its content reports a value, Escape is pressed or the
// barrier is clicked. The first yields the value, the other two an empty optional.
TEST_F(KitTest, ASheetsResultComesAfterItClosed) {
    // The builder receives the callback that ends the sheet. It is moved out to this variable so
    // that the test can call it later, as a button in the content would.
    std::function<void(int)> finish;
    auto picked = showPhoneSheet<int>(&window, [&finish](std::function<void(int)> done) {
        finish = std::move(done);
        return new Tall(120);
    });
    // The builder returned a bare Tall, so this cast also shows that the helper wrapped it in a
    // PhoneSheet.
    ASSERT_NE(qobject_cast<PhoneSheet*>(overlays().sheet()), nullptr);
    finish(7);
    finish(8);  // ignored: the sheet is closing
    // The sheet is looked up after the result has arrived, so code that awaits the result can open
    // another sheet without meeting the old one.
    EXPECT_EQ(test::runTask(std::move(picked)), std::optional<int>(7));
    EXPECT_EQ(overlays().sheet(), nullptr);

    // This builder drops its callback, which leaves dismissal as the way for the task to finish.
    auto dismissed = showPhoneSheet<int>(&window, [](auto) { return new Tall(120); });
    QWidget* sheet = overlays().sheet();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(test::runTask(std::move(dismissed)), std::nullopt) << "Escape";

    auto barrier = showPhoneSheet<int>(&window, [](auto) { return new Tall(120); });
    // The dimmed area is a widget in a layer of its own, so the click goes to it directly and not
    // through the sheet.
    QWidget* dim = overlays().widgetIn(terminal::OverlayHost::Layer::barrier);
    ASSERT_NE(dim, nullptr);
    QTest::mouseClick(dim, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(test::runTask(std::move(barrier)), std::nullopt) << "a click on the barrier";
}

// The counters run through the whole test and are not reset, so each expected value includes the
// earlier steps: one hold, one right click and two key presses make 4.
TEST_F(KitTest, ALongPressByHoldRightClickAndKeys) {
    int longPresses = 0;
    int clicks = 0;
    auto* button = new QPushButton("Hold", &window);
    button->setGeometry(10, 10, 100, 44);
    button->show();
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    // The fake clock measures the hold, so the test sets the elapsed time exactly and does not
    // have to wait.
    new LongPress(
        *button, [&] { ++longPresses; }, &clock);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
    // 499 ms and then one more pin the limit at exactly 500 ms, and show that the press fires
    // while the button is still held, without waiting for the release.
    clock.advance(milliseconds(499));
    EXPECT_EQ(longPresses, 0);
    clock.advance(milliseconds(1));
    EXPECT_EQ(longPresses, 1) << "held 500 ms";
    // A QPushButton normally emits clicked on a release inside it. After a long press that click
    // has to be swallowed, or one gesture would run two actions.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks, 0) << "the long press does not click";

    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(longPresses, 1) << "a short press is a click";

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
    // The pointer travels 40 pixels but stays inside the button, which is 100 wide. The distance
    // moved is what cancels the hold, not leaving the button.
    QTest::mouseMove(button, QPoint(60, 20));
    clock.advance(milliseconds(600));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(longPresses, 1) << "moved past the slop";

    QTest::mouseClick(button, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(longPresses, 2) << "right click";
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Menu);
    QTest::keyClick(button, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(longPresses, 4) << "Menu key, Shift+F10";
}

// The page is 300 wide, so half is 150, and the slop is 18. From x 250, a slow release at 90 has
// gone 160 and turns the page, while one at 200 has gone 50 and settles back. The fling covers
// just 45, but within 30 ms, and turns the page too. Leftward is step 1, rightward is -1.
TEST(SwipeGestures, PagesPastHalfOrFlungElseSettles) {
    const struct {
        const char* name;
        std::vector<std::pair<double, int>> moves;  // x, ms after a press at x 250; last: release
        SwipeGesture::Phase decided;
        int step;
    } cases[] = {
        {"slow past half",
         {{200, 100}, {120, 300}, {90, 600}, {90, 700}},
         SwipeGesture::Phase::horizontal,
         1},
        {"slow short", {{220, 100}, {200, 300}, {200, 600}}, SwipeGesture::Phase::horizontal, 0},
        {"flung", {{240, 10}, {225, 20}, {205, 30}}, SwipeGesture::Phase::horizontal, 1},
        {"back past half",
         {{300, 100}, {420, 300}, {420, 400}},
         SwipeGesture::Phase::horizontal,
         -1},
        {"inside the slop", {{245, 100}, {245, 200}}, SwipeGesture::Phase::undecided, 0},
    };
    for (const auto& c : cases) {
        SwipeGesture gesture(300, 18);
        gesture.press({250, 100}, milliseconds(0));
        // The loop stops one short of the end because the last entry is the release. The phase is
        // read in between, while the pointer is still down.
        for (std::size_t i = 0; i + 1 < c.moves.size(); ++i) {
            gesture.move({c.moves[i].first, 100}, milliseconds(c.moves[i].second));
        }
        EXPECT_EQ(gesture.phase(), c.decided) << c.name;
        const auto& last = c.moves.back();
        EXPECT_EQ(gesture.release({last.first, 100}, milliseconds(last.second)), c.step) << c.name;
    }
    // 10 across and 60 down makes the gesture vertical. The later move of 310 to the left returns
    // 0, because a direction once decided holds for the rest of the press.
    SwipeGesture vertical(300, 18);
    vertical.press({100, 100}, milliseconds(0));
    vertical.move({110, 160}, milliseconds(50));
    EXPECT_EQ(vertical.phase(), SwipeGesture::Phase::vertical);
    EXPECT_EQ(vertical.move({-200, 160}, milliseconds(100)), 0) << "stays with the list";
}

// Drives a three-page pager with synthetic pointer and wheel events. Pager and helpers share the
// fake clock, so the speed of a drag follows from the numbers a test passes. Page changes are
// collected in order in `pages`.
class PagerTest : public KitTest {
  protected:
    void SetUp() override {
        // The base set-up comes first because the pager is a child of the window and needs its
        // context.
        KitTest::SetUp();
        pager = new SwipePager(&window, &clock);
        pager->setGeometry(0, 0, 300, 400);
        for (const char* key : {"positions", "orders", "trades"}) {
            auto* list = new QListWidget();
            // Fifty rows overflow the pager's height of 400, which gives each list something to
            // scroll when a vertical drag or wheel is left to it.
            for (int i = 0; i < 50; ++i) {
                list->addItem(QStringLiteral("%1 %2").arg(key).arg(i));
            }
            pager->addPage(key, list);
        }
        pager->show();
        // Connected after the pages are added, so the record starts with the first change a test
        // causes.
        QObject::connect(pager, &SwipePager::pageChanged,
                         [this](int page) { pages.push_back(page); });
        drainEvents();
    }
    // childAt returns null where no child lies under the point; the pager itself is the target
    // then.
    QWidget* under(QPoint at) { return pager->childAt(at) ? pager->childAt(at) : pager; }
    // One pointer event at a point of the pager, delivered to the widget under it.
    void send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
              const QPointingDevice* device = QPointingDevice::primaryPointingDevice()) {
        // A press goes to the widget under the pointer, and later moves and the release go to that
        // same widget wherever the pointer is. This copies Qt's implicit mouse grab, without which
        // a drag across rows would reach a different widget at each step.
        QWidget* target = type == QEvent::MouseButtonPress || !pressed ? under(at) : pressed.data();
        if (type == QEvent::MouseButtonPress) {
            pressed = target;
        }
        const QPointF local = target->mapFrom(pager, QPointF(at));
        // In Qt a move event names no button of its own and reports the held ones in `buttons`,
        // while a press or release names the button that changed.
        QMouseEvent event(type, local, local, pager->mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier, device);
        QApplication::sendEvent(target, &event);
    }
    void drag(std::vector<std::pair<int, int>> xs, int y, int msPerStep,
              const QPointingDevice* device = QPointingDevice::primaryPointingDevice()) {
        // Each pair is an x and an offset added to y; the offset of the first pair is not used.
        // The clock advances before each move but not before the release, so repeating the last x
        // makes the pointer rest for one step and leaves no fling speed.
        send(QEvent::MouseButtonPress, {xs.front().first, y}, Qt::LeftButton, device);
        for (std::size_t i = 1; i < xs.size(); ++i) {
            clock.advance(milliseconds(msPerStep));
            send(QEvent::MouseMove, {xs[i].first, y + xs[i].second}, Qt::LeftButton, device);
        }
        send(QEvent::MouseButtonRelease, {xs.back().first, y + xs.back().second}, Qt::NoButton,
             device);
        pressed.clear();
    }
    void wheel(QPoint delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPoint at(150, 200);
        QWidget* target = under(at);
        const QPointF local = target->mapFrom(pager, QPointF(at));
        // The empty point is the pixel delta, so the movement is given purely as an angle delta,
        // as an ordinary mouse wheel reports it.
        QWheelEvent event(local, pager->mapToGlobal(QPointF(at)), QPoint(), delta, Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
        // Leaves 400 ms between one wheel event and the next.
        clock.advance(milliseconds(400));
    }

    SwipePager* pager = nullptr;
    // A QPointer turns null if the pressed widget is deleted during a drag; send then looks up a
    // new target.
    QPointer<QWidget> pressed;
    std::vector<int> pages;
};

TEST_F(PagerTest, DragsFlingsAndWheelsMovePages) {
    EXPECT_EQ(pager->currentKey(), std::optional<QString>("positions"));
    // 280 to 100 is 180 pixels, more than half of 300, and the repeated 100 ends the drag at rest,
    // so distance alone turns the page.
    drag({{280, 0}, {250, 0}, {200, 0}, {120, 0}, {100, 0}, {100, 0}}, 200, 200);
    EXPECT_EQ(pager->current(), 1) << "a slow mouse drag past half a page";
    drag({{200, 0}, {190, 0}, {170, 0}, {170, 0}}, 200, 200);
    EXPECT_EQ(pager->current(), 1) << "a short drag settles";
    // Only 60 pixels, but in three steps of 10 ms and with no rest at the end, so speed turns the
    // page.
    drag({{200, 0}, {185, 0}, {165, 0}, {140, 0}}, 200, 10);
    EXPECT_EQ(pager->current(), 2) << "a short fling";
    // Static, so the device is created once and outlives the events that refer to it.
    static QPointingDevice* touch = QTest::createTouchDevice();
    drag({{50, 0}, {90, 0}, {150, 0}, {250, 0}, {250, 0}}, 200, 200, touch);
    EXPECT_EQ(pager->current(), 1) << "a touch drag back";
    wheel(QPoint(-120, 0));
    EXPECT_EQ(pager->current(), 2) << "a horizontal wheel";
    wheel(QPoint(0, 120), Qt::ShiftModifier);
    EXPECT_EQ(pager->current(), 1) << "Shift and the wheel";
    wheel(QPoint(0, -120));
    EXPECT_EQ(pager->current(), 1) << "a plain wheel scrolls the list";
    // The whole sequence is compared: the short drag and the plain wheel must not have emitted a
    // change, not even one to the same page.
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 1, 2, 1}));
    pager->jumpTo("positions");
    // The current page changes at once, while the slide that shows it is still running.
    EXPECT_EQ(pager->current(), 0);
    EXPECT_TRUE(pager->sliding()) << "a jump animates";
}

TEST_F(PagerTest, APageDraggedAwayIsNotClicked) {
    auto* list = qobject_cast<QListWidget*>(pager->page(0));
    ASSERT_NE(list, nullptr);
    int clicks = 0;
    QObject::connect(list, &QListWidget::itemClicked, [&clicks] { ++clicks; });
    // The press lands on a row near the top of the list, and the pointer then goes 190 to the
    // left. The list must not treat the release as a click on that row.
    drag({{250, 0}, {200, 0}, {120, 0}, {60, 0}, {60, 0}}, 20, 200);
    EXPECT_EQ(pager->current(), 1);
    EXPECT_EQ(clicks, 0) << "the row under a swipe is not clicked";
    // Returns without animation so that page 0 is in place for the tap. The tap then proves that
    // the counter is connected and that the zero above means something.
    pager->jumpTo(0, false);
    drag({{100, 0}, {100, 0}}, 20, 50);
    EXPECT_EQ(clicks, 1) << "a tap still clicks";
}

TEST_F(PagerTest, AVerticalDragStaysWithTheList) {
    // The first move goes 2 across and 30 down, which gives the drag to the list. The 130 to the
    // left that follow must not shift the pager at all, hence the check of the offset as well as
    // the page.
    drag({{150, 0}, {152, 30}, {100, 80}, {20, 120}, {20, 120}}, 100, 100);
    EXPECT_EQ(pager->current(), 0);
    EXPECT_TRUE(pages.empty());
    EXPECT_DOUBLE_EQ(pager->offset(), 0);
}

TEST_F(KitTest, TheBarsGlassShowsThePageBehindIt) {
    // A page in pure red under the bar: the panel is the raised fill with the red through it.
    auto* page = new QWidget(&window);
    // A plain child widget does not paint its palette's window colour unless this is set, and the
    // bar would have no red to show.
    page->setAutoFillBackground(true);
    QPalette red = page->palette();
    red.setColor(QPalette::Window, QColor(255, 0, 0));
    page->setPalette(red);
    page->setGeometry(0, 0, 400, 800);
    auto* bar = new PhoneBottomBar(PhoneTab::home, {}, &window);
    bar->setGeometry(0, 800 - PhoneBottomBar::kHeight, 400, PhoneBottomBar::kHeight);
    page->show();
    bar->show();
    // Taken before the backdrop is set, as the reference for the last check.
    const QImage plain = bar->grab().toImage();
    bar->setBackdrop(page);
    const QImage frosted = bar->grab().toImage();
    // A corner of an unselected item, where it draws nothing of its own.
    const QPoint inside = bar->item(PhoneTab::markets)->geometry().topLeft() + QPoint(4, 3);
    const QColor raised = terminal::argb(theme().chrome.raised);
    const QColor seen = frosted.pixelColor(inside);
    // The panel mixes 78% of the raised fill with 22% of the page. Pure red adds 255 * 0.22, about
    // 56, to the red channel and nothing to green, so the two channels check both parts of the
    // mix.
    EXPECT_NEAR(seen.red(), raised.red() * 0.78 + 255 * 0.22, 6);
    EXPECT_NEAR(seen.green(), raised.green() * 0.78, 6);
    EXPECT_NE(plain.pixelColor(inside), seen) << "without a backdrop only the fill";
}

class PhoneKitShellTest : public test::PhoneOnTheFloor {};

// Escape, Alt+Left and the mouse's back button are all tried on Portfolio while More holds an open
// page. The last part sends Escape to More itself, to show that the page could have been closed
// all along.
TEST_F(PhoneKitShellTest, BackKeysReachTheShownTabOnly) {
    makeShell(800);
    phone()->showMore(MoreSection::settings);
    auto* more = qobject_cast<MoreTab*>(phone()->page(PhoneTab::more));
    ASSERT_NE(more, nullptr);
    ASSERT_NE(more->page(), nullptr);
    // Back keys on another tab leave More's open page alone.
    phone()->showTab(PhoneTab::portfolio);
    phone()->page(PhoneTab::portfolio)->setFocus();
    QTest::keyClick(phone()->page(PhoneTab::portfolio), Qt::Key_Escape);
    QTest::keyClick(phone()->page(PhoneTab::portfolio), Qt::Key_Left, Qt::AltModifier);
    QTest::mouseClick(phone()->page(PhoneTab::portfolio), Qt::BackButton);
    EXPECT_EQ(phone()->tab(), PhoneTab::portfolio);
    EXPECT_EQ(more->shownSection(), MoreSection::settings) << "a hidden More keeps its page";
    EXPECT_NE(more->page(), nullptr);
    // On More itself the back key closes the page.
    phone()->showTab(PhoneTab::more);
    more->setFocus();
    QTest::keyClick(more, Qt::Key_Escape);
    EXPECT_EQ(more->page(), nullptr);
}

TEST_F(PhoneKitShellTest, APhoneSheetClosesWhenTheAppShellGoes) {
    makeShell(800);
    auto result = showPhoneSheet<int>(phone(), [](auto) { return new Tall(100); });
    auto& overlays = terminal::WindowContext::of(&window).overlays();
    // Held in a QPointer because the test asks later whether the sheet was deleted; a raw pointer
    // could not tell.
    const QPointer<QWidget> sheet = overlays.sheet();
    ASSERT_NE(sheet, nullptr);
    // Widening removes the phone shell that opened the sheet, yet the sheet stays, since it hangs
    // on the window's overlay host.
    resizeTo(1300);
    EXPECT_FALSE(sheet.isNull()) << "a sheet belongs to the window, not the phone shell";
    delete appShell;
    EXPECT_TRUE(sheet.isNull()) << "it goes with the floor host";
    // Deleting the sheet must also finish its task, with an empty result, or code awaiting it
    // would wait forever.
    EXPECT_EQ(test::runTask(std::move(result)), std::nullopt);
    EXPECT_FALSE(overlays.barrierShown());
}

}  // namespace
}  // namespace pm::app::phone
