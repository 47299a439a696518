/*
 * Checks the status bar and the top bar, first through the plain functions that word and lay out
 * the status, then through real widgets over the desk that SymbolDeskTest opens. In the widget
 * tests, market frames go in through sendMarket, the fake clock moves time, and the results are
 * read from the bar's view, its geometry or its rendered pixels. A window context has to be
 * installed before a bar is built in its window, and pending Qt events have to run before geometry
 * or text is read.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPushButton>

#include "../symbol_desk_fixture.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/status_bar.h"
#include "app/terminal/ui/symbol_search.h"
#include "app/terminal/ui/tables/bottom_pane.h"
#include "app/terminal/ui/window_context.h"

namespace pm::test {
namespace {

using namespace std::chrono_literals;
using app::terminal::FloorStatusBar;
using app::terminal::TopBar;
using market::FeedStatus;

class FloorStatusBarTest : public SymbolDeskTest {
  protected:
    // The desk is opened first because the bar holds on to it, and the event loop runs once at the
    // end so that the show and resize events are handled before a test reads the bar. A second
    // call would replace the window and with it destroy the bar returned earlier.
    FloorStatusBar& show(int width = 800) {
        auto& d = open();
        window = std::make_unique<QWidget>();
        window->resize(width, 24);
        app::terminal::WindowContext::install(window.get(), {.styleWindow = false});
        bar = new FloorStatusBar(
            {.desk = d,
             .clock = clock,
             .serverAddress = [] { return QUrl(QStringLiteral("http://127.0.0.1:8787/api/")); }},
            window.get());
        bar->resize(width, FloorStatusBar::kHeight);
        window->show();
        QCoreApplication::processEvents();
        return *bar;
    }

    std::optional<QString> lastData() const { return bar->view().lastData; }

    // The window is the bar's Qt parent and deletes it, so the pointer below only observes. Both
    // go before the base fixture's members, so the clock the bar was given still exists while the
    // bar is torn down.
    std::unique_ptr<QWidget> window;
    FloorStatusBar* bar = nullptr;
};

TEST(LastDataAgoTest, SecondsThenWholeMinutes) {
    using std::chrono::microseconds;
    // Fractions are cut off, not rounded: 119.9 s reads 119s and 179 s reads 2m. Anything under
    // two seconds is "just now", and so is a negative age. Minutes start at 120 s and never turn
    // into hours, so 3600 s reads 60m.
    const std::vector<std::pair<microseconds, QString>> cases = {
        {1'900'000us, "just now"},  {2'000'000us, "2s ago"},   {119'900'000us, "119s ago"},
        {120'000'000us, "2m ago"},  {179'000'000us, "2m ago"}, {3'600'000'000us, "60m ago"},
        {-5'000'000us, "just now"}, {0us, "just now"}};
    for (const auto& [age, text] : cases) {
        EXPECT_EQ(app::terminal::lastDataAgoText(age), text) << age.count();
    }
}

TEST(ServerAuthorityTest, HostAndPortWhenNamed) {
    using app::terminal::serverAuthorityOf;
    EXPECT_EQ(serverAuthorityOf(QUrl("http://127.0.0.1:8787/api/")), "127.0.0.1:8787");
    EXPECT_EQ(serverAuthorityOf(QUrl("https://floor.example.com/")), "floor.example.com");
    // An IPv6 host keeps its brackets, since without them its own colons would run into the one
    // before the port.
    EXPECT_EQ(serverAuthorityOf(QUrl("http://[::1]:9000/")), "[::1]:9000");
}

TEST(FloorStatusViewTest, EachStateHasItsWordAndColour) {
    const auto& theme = app::terminal::TerminalTheme::builtInDark();
    using app::terminal::argb;
    struct Case {
        FeedStatus status;
        QString text;
        QColor color;
    };
    for (const Case& c :
         {Case{FeedStatus::live, "Connected", argb(theme.chart->up)},
          Case{FeedStatus::connecting, "Connecting…", argb(theme.chrome.warning)},
          Case{FeedStatus::stale, "No data", argb(theme.chrome.warning)},
          Case{FeedStatus::disconnected, "Disconnected", argb(theme.chart->down)}}) {
        // With neither an error nor an age passed in, both optional texts have to stay empty,
        // whatever the state.
        const auto view =
            app::terminal::floorStatusView(c.status, std::nullopt, std::nullopt, "h", theme);
        EXPECT_EQ(view.state, c.text);
        EXPECT_EQ(view.stateColor, c.color) << c.text.toStdString();
        EXPECT_FALSE(view.lastData || view.error);
    }
    // An error adds its text but does not change the colour: a stale feed stays in the warning
    // colour and does not take the one used for disconnected.
    const auto stale = app::terminal::floorStatusView(FeedStatus::stale, QStringLiteral("boom"),
                                                      std::chrono::seconds(30), "h", theme);
    EXPECT_EQ(stale.error, "boom");
    EXPECT_EQ(stale.stateColor, argb(theme.chrome.warning)) << "the error takes the state's colour";
    EXPECT_EQ(stale.lastData, "Last data 30s ago");
}

TEST(FloorStatusLineTest, ALongErrorGetsHalfTheFreeWidth) {
    const auto& theme = app::terminal::TerminalTheme::builtInDark();
    const auto fonts = app::terminal::FloorStatusFonts::of(app::terminal::uiFontFamily());
    QString error;
    // Forty copies of a 26-character phrase make 1040 characters, far more than a 700-point line
    // can hold, so the error has to be shortened.
    for (int i = 0; i < 40; ++i) {
        error += QStringLiteral("the market stream dropped ");
    }
    const auto view = app::terminal::floorStatusView(
        FeedStatus::disconnected, error, std::chrono::seconds(5), "floor.example.com:443", theme);
    const QSizeF size(700, 24);
    const auto line = app::terminal::layoutFloorStatus(view, size, fonts);
    // The 8-point dot is centred in the 24-point height: (24 - 8) / 2 = 8 from the top.
    EXPECT_EQ(line.dot, QRectF(10, 8, 8, 8));
    EXPECT_DOUBLE_EQ(line.state.left(), 24);
    ASSERT_TRUE(line.lastData && line.error);
    EXPECT_DOUBLE_EQ(line.lastData->left(), line.state.right() + 10);
    EXPECT_DOUBLE_EQ(line.error->left(), line.lastData->right() + 10);
    EXPECT_DOUBLE_EQ(line.authority.right(), 690) << "the address keeps its place at the end";
    // The free width runs from where the error starts to where the address starts. If these were
    // 200 and 560, the error could take at most 180 of the 360 points.
    const double free = line.authority.left() - line.error->left();
    EXPECT_LE(line.error->width(), free / 2 + 0.01);
    // Shortened text ends on a whole character plus the ellipsis, so it can fall somewhat short of
    // its half; 40 points of slack allow for that.
    EXPECT_GT(line.error->width(), free / 2 - 40) << "it uses the half it gets";
    EXPECT_TRUE(line.errorText.endsWith(QChar(0x2026)));

    const auto shortError = app::terminal::floorStatusView(
        FeedStatus::disconnected, QStringLiteral("lost"), std::nullopt, "h", theme);
    const auto fits = app::terminal::layoutFloorStatus(shortError, size, fonts);
    EXPECT_EQ(fits.errorText, "lost");
    EXPECT_FALSE(fits.lastData);
    // Without an age the error moves up into its place, ten points after the state.
    EXPECT_DOUBLE_EQ(fits.error->left(), fits.state.right() + 10);
}

TEST_F(FloorStatusBarTest, TheAgeCountsOnTheMonotonicClockBetweenFrames) {
    auto& status = show();
    EXPECT_EQ(lastData(), std::nullopt) << "no frame yet";
    EXPECT_TRUE(status.ticking());
    EXPECT_EQ(status.view().authority, "127.0.0.1:8787");
    sendMarket(marketFrame(QStringLiteral("snapshot")));
    QCoreApplication::processEvents();
    EXPECT_EQ(lastData(), "Last data just now");
    // Age since the frame after each step: 1.9 s, 2.0 s, 3.0 s, 119.9 s, 120 s, 179 s, 180 s and
    // at last 60 minutes. The steps stop just before and right on each change of wording.
    clock.advance(1900ms);
    EXPECT_EQ(lastData(), "Last data just now");
    clock.advance(100ms);
    EXPECT_EQ(lastData(), "Last data 2s ago") << "the tick advances the age without frames";
    // Only the wall clock jumps back. An age taken from it would turn negative and read "just now"
    // instead of 3s.
    clock.shiftWallClock(-std::chrono::minutes(10));
    clock.advance(1000ms);
    EXPECT_EQ(lastData(), "Last data 3s ago") << "setting the clock back changes nothing";
    clock.advance(116'900ms);
    EXPECT_EQ(lastData(), "Last data 119s ago");
    clock.advance(100ms);
    EXPECT_EQ(lastData(), "Last data 2m ago");
    clock.advance(59'000ms);
    EXPECT_EQ(lastData(), "Last data 2m ago");
    clock.advance(1'000ms);
    EXPECT_EQ(lastData(), "Last data 3m ago");
    clock.advance(std::chrono::minutes(57));
    EXPECT_EQ(lastData(), "Last data 60m ago");
}

TEST_F(FloorStatusBarTest, DrawsTheDotInTheStatesColourAndStopsTicking) {
    auto& status = show();
    sendMarket(marketFrame(QStringLiteral("snapshot")));
    QCoreApplication::processEvents();
    QImage image(status.size(), QImage::Format_ARGB32_Premultiplied);
    status.render(&image);
    const QPoint dot = status.line().dot.center().toPoint();
    EXPECT_EQ(image.pixelColor(dot), status.view().stateColor);
    const auto theme = app::terminal::WindowContext::themeOf(&status);
    // Halfway along the bar there is neither state text on the left nor address on the right, so
    // these pixels show the bare top border and the background.
    EXPECT_EQ(image.pixelColor(status.width() / 2, 0), app::terminal::argb(theme.chrome.border));
    EXPECT_EQ(image.pixelColor(status.width() / 2, 12), app::terminal::argb(theme.chrome.sunken));

    // Counted right before the delete, so that the difference of one can only come from the bar's
    // own timer.
    const int pending = clock.pendingTimerCount();
    delete bar;
    // Deleting a child widget also takes it out of its parent, so the window will not delete it
    // again; the pointer is cleared so that it does not dangle.
    bar = nullptr;
    EXPECT_EQ(clock.pendingTimerCount(), pending - 1) << "its tick ends with it";
}

class TopBarTest : public SymbolDeskTest {};

TEST_F(TopBarTest, SearchButtonThenTheStripTakingTheRest) {
    auto& d = open();
    auto window = std::make_unique<QWidget>();
    app::terminal::WindowContext::install(window.get(), {.styleWindow = false});
    std::vector<QString> picks;
    auto* top = new TopBar({.desk = d,
                            .feed = *feed,
                            .onPick = [&picks](const QString& s) { picks.push_back(s); },
                            .makeSearchButton =
                                [](app::terminal::AccountFeed&,
                                   std::function<void(const QString&)> onPick, QWidget* parent) {
                                    auto* button =
                                        new QPushButton(QStringLiteral("Search symbols"), parent);
                                    button->setObjectName(QStringLiteral("symbol-search-button"));
                                    button->setFixedSize(300, 28);
                                    QObject::connect(button, &QPushButton::clicked, button,
                                                     [onPick] { onPick(QStringLiteral("GLD")); });
                                    return button;
                                }},
                           window.get());
    top->resize(1000, TopBar::kHeight);
    window->resize(1000, 60);
    window->show();
    QCoreApplication::processEvents();
    ASSERT_NE(top->searchButton(), nullptr);
    EXPECT_EQ(top->height(), 40);
    EXPECT_EQ(top->searchButton()->geometry().left(), 6);
    EXPECT_EQ(top->strip()->geometry().left(), 6 + 300 + 10);
    // QRect::right() is left + width - 1, hence the last -1: the strip's final pixel column is
    // 987.
    EXPECT_EQ(top->strip()->geometry().right(), 1000 - 6 - 6 - 1);
    static_cast<QPushButton*>(top->searchButton())->click();
    EXPECT_EQ(picks, (std::vector<QString>{"GLD"}))
        << "the button picks through the bar's callback";

    // With no factory given, the bar makes its own search button.
    auto* standard = new TopBar({.desk = d, .feed = *feed, .onPick = {}}, window.get());
    standard->resize(1000, TopBar::kHeight);
    standard->show();
    QCoreApplication::processEvents();
    auto* search = qobject_cast<app::terminal::SymbolSearchButton*>(standard->searchButton());
    ASSERT_NE(search, nullptr) << "the symbol search's own button by default";
    EXPECT_EQ(search->geometry().left(), 6);
    EXPECT_EQ(search->size(), QSize(300, 28));
    // A height of 28 in 40 leaves 6 above, so the rows are 6 to 33 and QRect's integer centre is
    // 19; the tolerance of 1 covers that.
    EXPECT_NEAR(search->geometry().center().y(), 20, 1) << "centred in the 40-point bar";
    EXPECT_EQ(standard->strip()->geometry().left(), 6 + 300 + 10);

    // A factory may return null. The bar then has no button, and the strip starts at the left
    // margin without the 300 + 10 the button would take.
    auto* bare =
        new TopBar({.desk = d,
                    .feed = *feed,
                    .onPick = {},
                    .makeSearchButton = [](auto&, auto, QWidget*) -> QWidget* { return nullptr; }},
                   window.get());
    bare->resize(1000, TopBar::kHeight);
    bare->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(bare->searchButton(), nullptr);
    EXPECT_EQ(bare->strip()->geometry().left(), 6);
}

}  // namespace
}  // namespace pm::test
