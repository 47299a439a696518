// The trader profile: its figures and texts, the donut and the day bars by pixel probes, and the
// view against a loopback server (Retry) and the local floor (a simulated trader, the zero row).

#include "app/profile/trader_profile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/phone_sheet.h"
#include "app/screens/profile/trader_profile_view.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "floor_server/floor_fixture.h"
#include "platform/url_launcher.h"
#include "support/signed_in_client.h"
#include "support/widget_probes.h"

namespace trader_profile_test {
namespace {

using namespace pm;
using namespace std::chrono_literals;
using app::profile::ProfileTone;
using app::screens::DayBarsPainter;
using app::screens::DonutPainter;
using app::screens::TraderProfileView;

// One UTC day in milliseconds, 24 × 3,600,000. Day keys in these tests are whole multiples of it,
// that is, UTC midnights.
constexpr std::int64_t kDay = 86'400'000;

// Starts from the zero row and overrides the figures a test cares about. The rank is fixed at 1234
// so that the standing line has to show a thousands separator.
api::LeaderRow rowOf(std::int64_t trades, std::int64_t wins, double net, bool you = false) {
    api::LeaderRow row = app::profile::zeroLeaderRow("u1", "ann", true, you);
    row.rank = 1234;
    row.trades = trades;
    row.wins = wins;
    row.net = net;
    return row;
}

TEST(ProfileFigures, StandingNetAndWinRates) {
    const api::LeaderRow zero = app::profile::zeroLeaderRow("u1", "ann", false, false);
    EXPECT_EQ(app::profile::standingLine(zero, api::LeaderPeriod::day), "No trades today");
    EXPECT_EQ(app::profile::toneOf(zero.net), ProfileTone::muted);
    // NaN compares false with everything, so it must end up neither up nor down.
    EXPECT_EQ(app::profile::toneOf(std::nan("")), ProfileTone::muted);
    EXPECT_EQ(app::profile::toneOf(0.01), ProfileTone::up);
    EXPECT_EQ(app::profile::toneOf(-0.01), ProfileTone::down);
    // Toned as the figure shows: money with 2 decimals, the summary's compact net whole.
    EXPECT_EQ(app::profile::toneOf(-0.004), ProfileTone::muted);
    // With whole-number money -0.35 shows as 0 and must not be coloured as a loss, while 0.5 on
    // the next line rounds to 1 and counts as a gain.
    EXPECT_EQ(app::profile::toneOf(-0.35, app::profile::kShortMoneyDecimals), ProfileTone::muted);
    EXPECT_EQ(app::profile::toneOf(0.5, app::profile::kShortMoneyDecimals), ProfileTone::up);
    // 3 of 8 is 37.5 %, which rounds up to 38. The next case covers the singular "1 trade" and a
    // different period text.
    EXPECT_EQ(app::profile::standingLine(rowOf(8, 3, 1.0), api::LeaderPeriod::week),
              "Rank #1,234 this week · 8 trades · 38% won");
    EXPECT_EQ(app::profile::standingLine(rowOf(1, 1, 1.0), api::LeaderPeriod::all),
              "Rank #1,234 all time · 1 trade · 100% won");
    EXPECT_EQ(app::profile::profileHandle(rowOf(1, 1, 1.0, true)), "@ann (you)");
    EXPECT_EQ(app::profile::profileHandle(rowOf(1, 1, 1.0)), "@ann");
    EXPECT_EQ(app::profile::netLine(12.5), "+12.50 ZLD net");
    // Wins, trades and the expected percentage. Halves round up, as 5 of 8 is 62.5 and gives 63,
    // and 0 of 0 must give 0 without dividing by zero.
    const std::vector<std::tuple<int, int, int>> rates{{3, 8, 38}, {1, 3, 33}, {1, 2, 50},
                                                       {5, 8, 63}, {0, 0, 0},  {2, 3, 67}};
    for (const auto& [wins, trades, percent] : rates) {
        EXPECT_EQ(app::profile::winPercent(wins, trades), percent) << wins << "/" << trades;
    }
}

TEST(ProfileFigures, SlicesByExposureAndShortMoney) {
    std::vector<api::HoldingWire> positions{
        {.symbol = "SHO", .netQty = -20, .lastPrice = 1.0},
        {.symbol = "LON", .netQty = 10, .lastPrice = 5.0},
    };
    // Exposure is the absolute quantity times the last price: 20 × 1 for the short SHO and 10 × 5
    // for LON, 70 together. The shares are 50/70 = 71.4 % and 20/70 = 28.6 %, and LON moves ahead
    // of SHO although it was given second.
    auto portfolio = app::profile::portfolioOf(positions);
    ASSERT_EQ(portfolio.slices.size(), 2u);
    EXPECT_EQ(portfolio.total, 70.0);
    EXPECT_EQ(portfolio.slices[0].holding.symbol, "LON") << "largest first";
    EXPECT_EQ(app::profile::shareText(portfolio.slices[0].share), "71%");
    EXPECT_EQ(app::profile::shareText(portfolio.slices[1].share), "29%");
    // SML and TIE both have an exposure of 5, one long and one short, so their order can come just
    // from the input: the sort has to be stable.
    positions.push_back({.symbol = "SML", .netQty = 5, .lastPrice = 1.0});
    positions.push_back({.symbol = "TIE", .netQty = -5, .lastPrice = 1.0});
    portfolio = app::profile::portfolioOf(positions);
    EXPECT_EQ(portfolio.total, 80.0);
    EXPECT_EQ(portfolio.slices[2].holding.symbol, "SML") << "ties keep their order";
    EXPECT_EQ(portfolio.slices[3].holding.symbol, "TIE");
    // Without TIE the total is 75, so SML holds 5/75 = 6.67 %. A share this small is written with
    // one decimal, unlike the 71 % and 29 % above.
    positions.pop_back();
    portfolio = app::profile::portfolioOf(positions);
    EXPECT_EQ(app::profile::shareText(portfolio.slices[2].share), "6.7%");

    // Taken from the current number format, so the expected texts use the same minus character as
    // the code instead of assuming a hyphen.
    const QString minus = app::i18n::Fmt::current().minusSign();
    // 12,345 loses its decimals at 12k while 1,500 keeps one. An amount that rounds to zero
    // carries no sign, as with 0.4 and -0.35, whereas -0.5 rounds away from zero to 1 and keeps
    // its minus.
    const std::vector<std::pair<double, QString>> shorts{{12'345, "+12k"},
                                                         {-1'500, minus + "1.5k"},
                                                         {2'500'000, "+2.5M"},
                                                         {999, "+999"},
                                                         {0, "0"},
                                                         {0.4, "0"},
                                                         {-0.35, "0"},
                                                         {-0.5, minus + "1"}};
    for (const auto& [amount, text] : shorts) {
        EXPECT_EQ(app::profile::shortMoney(amount), text) << amount;
    }
}

TEST(ProfileFigures, DayBarsTakeTheLast30UtcDays) {
    // Five hours into UTC day 20,000, so the code has to round the time down to midnight to find
    // today's key.
    const std::int64_t now = 20'000 * kDay + 5 * 3'600'000;  // 05:00 UTC
    const std::int64_t today = 20'000 * kDay;
    std::vector<api::JournalDayWire> days{
        {.dayStartMs = today - 40 * kDay, .trades = 1, .wins = 1, .net = 9},
    };
    auto values = app::profile::dayBarValues(days, now);
    EXPECT_TRUE(std::ranges::none_of(values, [](const auto& v) { return v.has_value(); }))
        << "40 days old";
    EXPECT_EQ(app::profile::journalSummaryOf(days).trades, 1) << "the totals still count it";
    // An entry's index is 29 minus its age in days: today is 29 and 29 days ago is 0. Today
    // appears twice, with 5 and then 6, and the third entry is one millisecond past midnight, so
    // index 26 stays empty.
    days = {{.dayStartMs = today, .net = 5},
            {.dayStartMs = today - 29 * kDay, .net = -2},
            {.dayStartMs = today - 3 * kDay + 1, .net = 7},
            {.dayStartMs = today, .net = 6}};
    values = app::profile::dayBarValues(days, now);
    EXPECT_EQ(values[29], 6.0) << "today, the later entry wins";
    EXPECT_EQ(values[0], -2.0) << "29 days ago";
    EXPECT_FALSE(values[26].has_value()) << "a key off midnight never matches";
    const auto summary = app::profile::journalSummaryOf(days);
    // The summary goes by entries and not by bars: both entries for today and the one off midnight
    // count, so 5, 7 and 6 are green and -2 is not, 3 of 4.
    EXPECT_EQ(summary.greenDays, 3);
    EXPECT_EQ(summary.days, 4);
}

// The image has four device pixels per logical pixel in each direction. The widget still paints in
// logical coordinates, but pixelColor takes device pixels, so the probes below multiply logical
// positions by 4.
QImage renderAt4(QWidget& widget) {
    QImage image(widget.size() * 4, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(4);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

TEST(ProfilePainters, OneSliceClosesTheRingAndTwoLeaveGaps) {
    const QColor track(20, 20, 20);
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    DonutPainter donut;
    // The top of the ring, in the middle of its thickness, at 4x.
    const QPoint top(DonutPainter::kSize * 2, static_cast<int>(DonutPainter::kSize * 0.08 * 4));
    // The 3 o'clock point: the top point's distance from the edge, measured from the right side
    // instead.
    const QPoint right(DonutPainter::kSize * 4 - top.y(), DonutPainter::kSize * 2);
    donut.set({1.0}, {red}, track);
    QImage image = renderAt4(donut);
    EXPECT_EQ(image.pixelColor(top), red) << "no gap";
    // Two halves meet at 12 o'clock, where the first begins and the last ends, so the top probe
    // falls into the gap between them and sees the track.
    donut.set({0.5, 0.5}, {red, blue}, track);
    image = renderAt4(donut);
    EXPECT_EQ(image.pixelColor(top), track) << "a gap at 12 o'clock";
    // A quarter of the way round lies in the middle of the first half, well away from both gaps.
    // The 9 o'clock probe on the next line does the same for the second half.
    EXPECT_EQ(image.pixelColor(right), red) << "the first slice runs clockwise";
    EXPECT_EQ(image.pixelColor(QPoint(top.y(), DonutPainter::kSize * 2)), blue);
    // Compared with a corner instead of a fixed colour, because QWidget::render also draws the
    // widget's background over the transparent fill.
    EXPECT_EQ(image.pixelColor(QPoint(DonutPainter::kSize * 2, DonutPainter::kSize * 2)),
              image.pixelColor(0, 0))
        << "the hole shows what is behind, as the corners do";
    // A slice too small for the gap is skipped but moves the next one on.
    donut.set({0.002, 0.498, 0.5}, {red, blue, red}, track);
    image = renderAt4(donut);
    // The blue slice runs from 0.002 to 0.5 of the ring and so still covers 3 o'clock. It keeps
    // its own colour: if skipping a slice shifted the colours by one, this pixel would be red.
    EXPECT_EQ(image.pixelColor(right), blue);
}

TEST(ProfilePainters, DayBarsRiseFallAndShowBaselines) {
    DayBarsPainter bars;
    // 300 px for 30 days gives columns 10 px wide, so x = 5, 155 and 295 are the middles of days
    // 0, 15 and 29.
    bars.resize(300, DayBarsPainter::kHeight);
    std::array<std::optional<double>, 30> values;
    values[29] = 10.0;
    values[0] = -5.0;
    const QColor up(0, 255, 0), down(255, 0, 0), base(90, 90, 90);
    bars.set(values, up, down, base);
    const QImage image = renderAt4(bars);
    // Half the height in device pixels, kHeight / 2 × 4: the baseline that gains rise from and
    // losses hang from. The probe at mid + 40 is 10 logical pixels below it.
    const int mid = DayBarsPainter::kHeight * 2;
    EXPECT_EQ(image.pixelColor(295 * 4, 4 * 4), up) << "today rises to the top at the right";
    EXPECT_EQ(image.pixelColor(5 * 4, mid + 40), down) << "the oldest hangs at the left";
    EXPECT_EQ(image.pixelColor(5 * 4, 4 * 4), image.pixelColor(0, 0)) << "nothing above it";
    EXPECT_EQ(image.pixelColor(155 * 4, mid), base) << "a day without a value";
}

// The view over a loopback server.
class ProfileViewTest : public ::testing::Test {
  protected:
    // Signing in comes first, before any view can send a request. The window's 900 by 800 is also
    // the basis for the dialog's size limits checked later.
    ProfileViewTest() {
        remote.signIn(test::kTraderA);
        window.resize(900, 800);
        app::terminal::WindowContext::install(&window, {.styleWindow = false});
        window.show();
    }
    // The source and the launcher are pointers into this fixture, so a view built from these
    // options must not outlive it. The fake launcher records links without opening a browser, and
    // the avatar host is a loopback address, so no picture is fetched from outside.
    app::screens::TraderProfileOptions options() {
        return {.source = app::profile::TraderProfileSource(&remote.client.exchange),
                .compact = false,
                .launcher = &launcher,
                .avatar = {.avatarHost = QUrl("http://127.0.0.1:9/")}};
    }
    // Returns the texts of all the notes found below the view. Comparing the whole list therefore
    // also proves that an earlier note, such as the loading text, has gone.
    QStringList notes(const QWidget& view) const {
        QStringList out;
        for (const auto* label : view.findChildren<QLabel*>("profile-note")) {
            out << label->text();
        }
        return out;
    }

    // The order matters: members are destroyed in reverse, so the window and the views it owns go
    // first, while the client and the launcher they point to still exist.
    test::SignedInClient remote;
    platform::FakeUrlLauncher launcher;
    QWidget window;
};

TEST_F(ProfileViewTest, AFailedLoadOffersRetryAndTheHeaderStays) {
    // Replies are handed out in turn: the first load gets the 500 and the load started by Retry
    // gets the profile. The markup in the handle tests that it is neither rendered nor passed raw
    // into a link.
    remote.server.routeSequence(
        "/rpc/exchange/traderProfile",
        {test::HttpReply::withStatus(500, "Internal Server Error"),
         test::HttpReply::ok(
             api::TraderProfileWire{.userId = "u1", .handle = "<b>ann</b>"}.writeToBuffer())});
    api::LeaderRow row = app::profile::zeroLeaderRow("u1", "<b>ann</b>", true, false);
    // The window is the parent and deletes the view, which is why the tests never do so
    // themselves.
    auto* view = new TraderProfileView(row, api::LeaderPeriod::day, options(), &window);
    view->show();
    // Read before the event loop has run again, so the reply cannot have been handled yet.
    EXPECT_EQ(view->content(), TraderProfileView::Content::loading);
    EXPECT_EQ(notes(*view), QStringList{"Loading…"});
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return view->content() == TraderProfileView::Content::failed; }));
    EXPECT_EQ(notes(*view), QStringList{"This profile could not be loaded."});
    auto* handle = view->findChild<QLabel*>("profile-handle");
    EXPECT_EQ(handle->text(), "@<b>ann</b>");
    EXPECT_EQ(handle->textFormat(), Qt::PlainText);
    // The header is filled from the row passed to the constructor and not from the reply, so it is
    // complete even though the load failed.
    EXPECT_EQ(view->findChild<QLabel*>("profile-standing")->text(), "No trades today");
    ASSERT_NE(view->retryButton(), nullptr);
    QTest::mouseClick(view->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return view->content() == TraderProfileView::Content::loaded; }));
    // The reply carries neither positions nor days, so both sections fall back to their empty
    // texts.
    EXPECT_EQ(notes(*view), (QStringList{"No open positions.", "No closed trades in 30 days."}));

    // The GitHub link: the name is one encoded component.
    QTest::mouseClick(view->findChild<QPushButton*>("profile-github"), Qt::LeftButton);
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0].host(), "github.com");
    // The slash inside the closing tag must become %2F. Left as it is, it would split the name
    // into two path segments and lead to a different page.
    EXPECT_EQ(launcher.opened[0].path(QUrl::FullyEncoded), "/%3Cb%3Eann%3C%2Fb%3E");
}

TEST_F(ProfileViewTest, TheLegendFollowsTheDonutAndTheDaysTheServersOrder) {
    // Integer division rounds down to UTC midnight, which the day keys must hit exactly to get a
    // bar.
    const std::int64_t today = (QDateTime::currentMSecsSinceEpoch() / kDay) * kDay;
    api::TraderProfileWire wire{.userId = "u1", .handle = "ann"};
    wire.positions = {{.symbol = "SHO", .netQty = -20, .lastPrice = 1.0, .unrealizedPnl = -3.5},
                      {.symbol = "LON", .netQty = 10, .lastPrice = 5.0, .unrealizedPnl = 12.0}};
    // Nets alternate between 4 and -1 from today backwards: four days at 4 and three at -1, which
    // add up to 13, with 14 trades and 7 wins.
    for (int i = 0; i < 7; ++i) {
        wire.days.push_back({.dayStartMs = today - i * kDay,
                             .trades = 2,
                             .wins = 1,
                             .net = i % 2 == 0 ? 4.0 : -1.0});
    }
    remote.server.route("/rpc/exchange/traderProfile", test::HttpReply::ok(wire.writeToBuffer()));
    auto* view =
        new TraderProfileView(rowOf(8, 3, -2.0), api::LeaderPeriod::day, options(), &window);
    view->show();
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return view->content() == TraderProfileView::Content::loaded; }));
    EXPECT_EQ(view->findChild<QLabel*>("profile-exposure")->text(), "70");
    // The name pattern finds the legend rows in the order they were added to the view, so indexing
    // the result checks the displayed order.
    const auto legend = view->findChildren<QWidget*>(QRegularExpression("^profile-legend:"));
    ASSERT_EQ(legend.size(), 2);
    EXPECT_EQ(legend[0]->objectName(), "profile-legend:LON") << "largest first";
    EXPECT_EQ(legend[0]->findChild<QLabel*>("profile-side")->text(), "Long 10");
    EXPECT_EQ(legend[1]->findChild<QLabel*>("profile-side")->text(), "Short 20");
    // Share of the total, then the exposure 10 × 5 = 50 at the last price.
    EXPECT_EQ(legend[0]->findChild<QLabel*>("profile-legend-line")->text(), "71% · 50 at 5.00");
    EXPECT_EQ(legend[0]->findChild<QLabel*>("profile-pnl")->text(), "+12.00 ZLD");
    // The P&L stands at the row's end, whole, in at most 40 % of the row.
    test::settle();
    // Sizes are final once the layout has settled. A label at least as wide as its text is not cut
    // off, and the + 1 and - 2 below allow for a pixel of rounding.
    for (QWidget* row : legend) {
        const QLabel* pnl = row->findChild<QLabel*>("profile-pnl");
        EXPECT_TRUE(pnl->isVisibleTo(view));
        EXPECT_GE(pnl->width(), pnl->fontMetrics().horizontalAdvance(pnl->text()))
            << row->objectName().toStdString();
        EXPECT_LE(pnl->width(), row->width() * 0.4 + 1);
        EXPECT_GE(pnl->geometry().right(), row->width() - 2) << "at the end of the row";
        // The colour dot stands on the first line, just before the contract it names.
        const QLabel* dot = row->findChild<QLabel*>("profile-dot");
        ASSERT_NE(dot, nullptr);
        // geometry() is relative to the parent widget, so comparing the dot with the side label is
        // meaningful as long as both sit in the same parent.
        const QRect side = row->findChild<QLabel*>("profile-side")->geometry();
        EXPECT_GE(dot->geometry().center().y(), side.top()) << row->objectName().toStdString();
        EXPECT_LE(dot->geometry().center().y(), side.bottom()) << row->objectName().toStdString();
        EXPECT_LT(dot->geometry().right(), side.left());
        EXPECT_LE(side.left() - dot->geometry().right(), 16 + 13 * 3 + 3 * 8 + 8)
            << "the dot, the icon and the symbol, side by side";
    }
    // The headline net is the row's own -2, while the statistics below are summed from the days
    // sent and reach +13. The two sources are deliberately different here, so that a mix-up would
    // show.
    EXPECT_EQ(view->findChild<QLabel*>("profile-net")->text(),
              app::profile::signedMoney(-2.0) + " net");
    EXPECT_EQ(view->findChild<QLabel*>("profile-stat-trades")->text(), "14");
    EXPECT_EQ(view->findChild<QLabel*>("profile-stat-win-rate")->text(), "50%");
    EXPECT_EQ(view->findChild<QLabel*>("profile-stat-green-days")->text(), "4 of 7");
    EXPECT_EQ(view->findChild<QLabel*>("profile-stat-net")->text(), "+13");
    // Seven days were sent and five are listed; the statistics above still count all seven.
    const auto dayLines = view->findChildren<QWidget*>("profile-day");
    ASSERT_EQ(dayLines.size(), 5) << "the first five as sent";
    EXPECT_EQ(dayLines[0]->findChild<QLabel*>("profile-day-label")->text(),
              app::profile::dayLabel(today));
    EXPECT_EQ(dayLines[0]->findChild<QLabel*>("profile-day-net")->text(), "+4.00");
    EXPECT_EQ(dayLines[1]->findChild<QLabel*>("profile-day-trades")->text(), "2 trades · 50% won");
    EXPECT_EQ(view->findChild<DayBarsPainter*>("profile-days")->layoutDirection(), Qt::LeftToRight);
}

// The co_await ends when the profile is closed, so the flag marks the closing and not the opening.
// The id and the options are taken by value because the coroutine goes on after the caller's
// expression has ended; the flag is a plain pointer, so its owner has to wait until it is set.
QCoro::Task<void> openAndMark(QWidget* context, QString userId,
                              app::screens::OpenTraderProfileOptions options, bool* closed) {
    co_await app::screens::openTraderProfile(context, true, QStringLiteral("ann"), userId,
                                             std::move(options));
    *closed = true;
}

TEST_F(ProfileViewTest, WithoutAStandingTheOwnProfileOpensWithTheZeroRow) {
    // The standing request fails, so the profile has to open from a zero row. With the profile's
    // own reply held back, the texts checked below can come from nothing but that row.
    remote.server.route("/rpc/exchange/standing", test::HttpReply::withStatus(500, "Error"));
    remote.server.route("/rpc/exchange/traderProfile", test::HttpReply::held());
    bool closed = false;
    // The same user as signedInUser, which is what makes the handle end in "(you)".
    const QString me = test::kTraderA.toString(QUuid::WithoutBraces);
    core::detach(
        openAndMark(&window, me, {.view = options(), .signedInUser = test::kTraderA}, &closed),
        "test: ");
    TraderProfileView* view = nullptr;
    // The view does not exist until the failed standing request has been dealt with, so the test
    // keeps processing events and looking for it.
    ASSERT_TRUE(test::processEventsUntil([&] {
        view = window.findChild<TraderProfileView*>();
        return view != nullptr;
    }));
    EXPECT_EQ(view->findChild<QLabel*>("profile-handle")->text(), "@ann (you)");
    EXPECT_EQ(view->findChild<QLabel*>("profile-standing")->text(), "No trades today");
    EXPECT_EQ(view->findChild<QLabel*>("profile-net")->text(), "0.00 ZLD net");
    auto* dialog = window.findChild<QDialog*>("trader-profile-dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_LE(dialog->maximumWidth(), 640);
    // 85 % of the fixture window's 800 px, which is 680.
    EXPECT_LE(dialog->maximumHeight(), 800 * 85 / 100);
    // Closing the dialog lets the waiting coroutine finish. The wait that follows is needed
    // because the coroutine writes to a local variable of this test.
    dialog->reject();
    ASSERT_TRUE(test::processEventsUntil([&] { return closed; }));
}

// Unlike openAndMark it hands over a finished row, so no standing is requested and the held
// profile request is the one that matters.
QCoro::Task<void> showAndMark(QWidget* context, app::screens::TraderProfileOptions options,
                              bool* closed) {
    co_await app::screens::showTraderProfile(context, api::LeaderPeriod::week, rowOf(3, 1, 5.0),
                                             std::move(options));
    *closed = true;
}

TEST_F(ProfileViewTest, CompactItIsASheetWithAHandleAt90PercentOfTheHeight) {
    remote.server.route("/rpc/exchange/traderProfile", test::HttpReply::held());
    // Narrow as a phone. options() still passes compact = false, so that field is not what decides
    // between sheet and dialog here.
    window.resize(400, 800);
    QCoreApplication::processEvents();
    bool closed = false;
    core::detach(showAndMark(&window, options(), &closed), "test: ");
    app::phone::PhoneSheet* frame = nullptr;
    ASSERT_TRUE(test::processEventsUntil([&] {
        frame = window.findChild<app::phone::PhoneSheet*>("trader-profile-sheet");
        return frame != nullptr;
    }));
    test::settle();
    auto* view = qobject_cast<TraderProfileView*>(frame->content());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(window.findChild<QDialog*>("trader-profile-dialog"));
    EXPECT_EQ(frame->height(), 720) << "90 % of the window, whatever the content";
    // bottom() is the last row inside the sheet, so a sheet resting on the window's lower edge
    // ends at height - 1, here 799.
    EXPECT_EQ(frame->geometry().bottom(), window.height() - 1);
    // The content gets all the height below the handle, although the profile is still loading and
    // has little to fill it with.
    EXPECT_EQ(view->height(), 720 - app::phone::PhoneSheet::kHandleHeight);

    // The drag handle in the border colour above the view, on the chart background.
    const app::terminal::TerminalTheme theme = app::terminal::WindowContext::themeOf(&window);
    const QImage image = test::rendered(*frame);
    EXPECT_EQ(image.pixelColor(frame->width() / 2, app::phone::PhoneSheet::kHandleHeight / 2),
              app::terminal::argb(theme.chrome.border));
    // Near the lower left corner, 4 px inside both edges, where the sheet's background is expected
    // to show.
    EXPECT_EQ(image.pixelColor(4, frame->height() - 4),
              app::terminal::argb(theme.chart->background));

    // Sent to the view, not to the sheet around it, since the view is where a key press would
    // land; closing has to work from there.
    QTest::keyClick(view, Qt::Key_Escape);
    ASSERT_TRUE(test::processEventsUntil([&] { return closed; }));
}

// A simulated trader of the local floor, as the leaderboard opens it.
class ProfileOnTheFloor : public test::FloorTest {};

TEST_F(ProfileOnTheFloor, ASimulatedTradersProfileShowsItsHoldingsAndDays) {
    signIn();
    // 2,400 steps, advanced one market step at a time so that the simulated traders have traded
    // and closed positions by the time the leaderboard is read.
    for (int i = 0; i < 4 * 60 * 10; ++i) {
        server.steppedClock()->advance(std::chrono::milliseconds(floor::FloorMarket::kStepMs));
    }
    test::drainEvents();
    const auto board = test::runTask(client.exchange.leaderboard(api::LeaderPeriod::day, 25));
    const auto sim = std::ranges::find_if(
        board, [](const api::LeaderRow& row) { return row.handle.startsWith("sim-"); });
    // Guards the dereference of sim below, which would be undefined at end().
    ASSERT_NE(sim, board.end());
    QWidget window;
    window.resize(900, 900);
    app::terminal::WindowContext::install(&window, {.styleWindow = false});
    window.show();
    // Set to the floor's time. The floor runs on a stepped clock, so with the wall clock the view
    // could place the floor's days on the wrong dates.
    core::FakeClock clock(server.clock().nowMilliseconds());
    auto* view =
        new TraderProfileView(*sim, api::LeaderPeriod::day,
                              {.source = app::profile::TraderProfileSource(&client.exchange),
                               .compact = false,
                               .clock = &clock,
                               .avatar = {.avatarHost = QUrl("http://127.0.0.1:9/")}},
                              &window);
    view->show();
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return view->content() == TraderProfileView::Content::loaded; }));
    // Just the start is compared, with the rank taken from the board row; the trades and win rate
    // after it depend on how the simulation went.
    EXPECT_TRUE(view->findChild<QLabel*>("profile-standing")
                    ->text()
                    .startsWith(QStringLiteral("Rank #%1 today").arg(sim->rank)));
    EXPECT_EQ(view->findChild<QLabel*>("profile-stat-trades")->text(), QString::number(sim->trades))
        << "today's trades are the 30 days' trades of a floor that started today";
    EXPECT_NE(view->findChild<DayBarsPainter*>("profile-days"), nullptr);
    EXPECT_FALSE(view->findChildren<QWidget*>("profile-day").isEmpty());
}

}  // namespace
}  // namespace trader_profile_test
