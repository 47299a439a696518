// The leaderboard: its figures and spans, the table's forms and gap lines, and the screen over a
// loopback server (periods, late replies, Retry) and the local floor (the simulated traders).

#include "app/screens/leaderboard/leaderboard_screen.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/leaderboard/leader_board.h"
#include "app/screens/leaderboard/leaderboard_texts.h"
#include "app/terminal/ui/window_context.h"
#include "floor_server/floor_fixture.h"
#include "support/signed_in_client.h"
#include "support/widget_probes.h"

namespace leaderboard_test {
namespace {

using namespace pm;
using namespace std::chrono_literals;
using app::screens::LeaderBoard;
using app::screens::LeaderboardScreen;
using app::screens::LeaderLine;
using app::terminal::TerminalTheme;

// Builds a row whose money adds up: gross is net plus 0.5 and fees are 0.5. A test that changes
// one of these afterwards has to set the others itself. The id ends up in the row widget's object
// name, "leader-row-" plus id, so ids within one board must differ for findChild to hit the right
// line.
api::LeaderRow rowOf(std::int64_t rank, const QString& id, std::int64_t trades = 3,
                     std::int64_t wins = 2, double net = 1.5, bool you = false) {
    return {.rank = rank,
            .userId = id,
            .handle = QStringLiteral("t-") + id,
            .trades = trades,
            .wins = wins,
            .gross = net + 0.5,
            .fees = 0.5,
            .net = net,
            .you = you};
}

// Avatars are pointed at a port on the local machine, so a board under test asks no outside host
// for pictures.
const app::shell::HandleAvatar::Options kNoPictures{.avatarHost = QUrl("http://127.0.0.1:9/")};

// The exact halves tell the rounding rule apart: 1/8 is 12.5 and gives 13, 5/8 is 62.5 and gives
// 63, where rounding to even would give 12 and 62. A row without trades gives 0 instead of
// dividing by zero. The tuples read wins, trades, rate, while rowOf takes trades before wins.
TEST(LeaderFigures, WinRatesHalvesAwayFromZero) {
    const std::vector<std::tuple<int, int, int>> cases{
        {0, 0, 0}, {2, 3, 67}, {1, 8, 13}, {5, 8, 63}, {3, 8, 38}, {1, 1, 100}, {0, 4, 0}};
    for (const auto& [wins, trades, rate] : cases) {
        EXPECT_EQ(app::screens::winRate(rowOf(1, "a", trades, wins)), rate)
            << wins << "/" << trades;
    }
}

TEST(LeaderFigures, RowTextsColoursAndTheSummary) {
    const TerminalTheme& theme = TerminalTheme::builtInDark();
    // rowOf would leave 0.5 in both gross and fees, so the two are cleared by hand to make a row
    // in which each figure is 0.
    auto zero = rowOf(4, "z", 0, 0, 0.0);
    zero.gross = 0;
    zero.fees = 0;
    const auto flat = app::screens::leaderRowTexts(zero, theme);
    EXPECT_EQ(flat.net.text, "0.00");
    EXPECT_EQ(flat.gross.text, "0.00");
    EXPECT_EQ(flat.net.colour, theme.chart->up) << "0 takes the up colour";
    EXPECT_EQ(flat.gross.colour, theme.chart->up);
    EXPECT_TRUE(flat.net.bold);
    EXPECT_FALSE(flat.gross.bold);
    EXPECT_EQ(flat.winRate.text, "0%");
    EXPECT_EQ(flat.rank.colour, theme.textMuted());
    EXPECT_FALSE(flat.rank.bold) << "rank 4";
    for (const std::int64_t podium : {1, 2, 3}) {
        const auto texts = app::screens::leaderRowTexts(rowOf(podium, "p"), theme);
        EXPECT_EQ(texts.rank.colour, theme.chrome.accent) << podium;
        EXPECT_TRUE(texts.rank.bold) << podium;
        EXPECT_EQ(texts.rank.text, QString::number(podium));
    }
    // The three figures are set independently and do not add up, so each text can match only if it
    // comes from its own field. The fees pass 1,000 to bring out the grouping comma, and the
    // single trade brings out the singular in the summary.
    auto loss = rowOf(7, "l", 1, 0, -12.345);
    loss.gross = -11.8;
    loss.fees = 1234.5;
    const auto texts = app::screens::leaderRowTexts(loss, theme);
    EXPECT_EQ(texts.net.colour, theme.chart->down);
    EXPECT_EQ(texts.gross.colour, theme.chart->down);
    EXPECT_EQ(texts.fees.text, "1,234.50") << "fees unsigned";
    EXPECT_EQ(texts.fees.colour, theme.textMuted());
    EXPECT_EQ(texts.summary, "1 trade · 0% won · fees 1,234.50");
    EXPECT_EQ(app::screens::leaderRowTexts(rowOf(9, "m", 3, 2), theme).summary,
              "3 trades · 67% won · fees 0.50");
}

// The periods begin at midnight UTC whatever the reader's zone; only the note in brackets is
// local. It is left out for a reader on UTC and for all time, which has no start.
TEST(LeaderSpan, UtcAndFiveHoursWest) {
    const auto& texts = app::i18n::t();
    const auto& fmt = app::i18n::Fmt::current();
    // Wednesday 16 December 2026, 10:00 UTC.
    const std::int64_t now =
        QDateTime(QDate(2026, 12, 16), QTime(10, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    const QTimeZone utc = QTimeZone::utc();
    const QTimeZone west(-5 * 3600);
    const QTimeZone east(2 * 3600);
    using P = api::LeaderPeriod;
    struct Case {
        P period;
        QTimeZone zone;
        QString span;
    };
    // The week began on Monday 14 December at 00:00 UTC. Five hours west that is Sunday 19:00,
    // another weekday, so the note names it; two hours east it is still Monday, 02:00, and the
    // weekday is dropped. The day's note gives just the hour, though 19:00 falls on the evening
    // before.
    const std::vector<Case> cases{
        {P::day, utc, "Today since 00:00 UTC"},
        {P::week, utc, "This week since Monday 00:00 UTC"},
        {P::all, west, "All time"},
        {P::day, west, "Today since 00:00 UTC (19:00 your time)"},
        {P::week, west, "This week since Monday 00:00 UTC (Sun 19:00 your time)"},
        {P::week, east, "This week since Monday 00:00 UTC (02:00 your time)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::screens::leaderSpan(texts, fmt, c.period, now, c.zone), c.span)
            << c.span.toStdString();
    }
    // Just before midnight UTC on a Monday, the week began that same Monday.
    const std::int64_t monday =
        QDateTime(QDate(2026, 12, 14), QTime(23, 59), QTimeZone::utc()).toMSecsSinceEpoch();
    EXPECT_EQ(app::screens::leaderSpan(texts, fmt, P::week, monday, west),
              "This week since Monday 00:00 UTC (Sun 19:00 your time)");
}

// Holds a top-level window and builds boards straight under it. The window is their parent and
// deletes them, so a test may make several without freeing any. Clicks on rows are recorded in
// opened by user id.
class BoardTest : public ::testing::Test {
  protected:
    BoardTest() {
        window.resize(1000, 900);
        app::terminal::WindowContext::install(&window, {.styleWindow = false});
        window.show();
    }
    LeaderBoard* board(std::vector<api::LeaderRow> rows, int width) {
        auto* made = new LeaderBoard(
            std::move(rows), kNoPictures,
            [this](const api::LeaderRow& row) { opened << row.userId; }, &window);
        // No layout manages the board, so it is sized by hand: the width under test, and the
        // height the board asks for at that width. settle() then runs before a test reads any
        // geometry.
        made->resize(width, made->heightForWidth(width));
        made->show();
        test::settle();
        return made;
    }
    QWidget window;
    QStringList opened;
};

// Ranks 24, 25 and 40 leave one hole, between 25 and 40, and so one gap line. The ranks missing
// above the first row do not count: a line stands only between two rows.
TEST_F(BoardTest, GapLinesWhereRanksWereLeftOutAndRowsOpenTheirTrader) {
    LeaderBoard* table =
        board({rowOf(24, "a"), rowOf(25, "b"), rowOf(40, "me", 3, 2, -1, true)}, 800);
    EXPECT_EQ(table->gapLines(), 1);
    EXPECT_EQ(table->findChildren<QWidget*>("leader-gap").size(), 1);
    auto* mine = table->findChild<LeaderLine*>("leader-row-me");
    ASSERT_NE(mine, nullptr);
    QTest::mouseClick(mine, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(opened, QStringList{"me"});
    // The own row is tinted with the accent; another is not.
    const QImage image = test::rendered(*table);
    // The image covers the whole table, so the same spot near each row's corner is mapped into the
    // table's coordinates first.
    const QPoint inMine = mine->mapTo(table, QPoint(4, 4));
    auto* other = table->findChild<LeaderLine*>("leader-row-a");
    const QPoint inOther = other->mapTo(table, QPoint(4, 4));
    EXPECT_NE(image.pixelColor(inMine), image.pixelColor(inOther));
    EXPECT_EQ(board({rowOf(1, "a"), rowOf(2, "b"), rowOf(3, "c")}, 800)->gapLines(), 0);
}

// The change of form lies between 699 and 700, and the board's own width decides it, since the
// window stays 1000 wide throughout.
TEST_F(BoardTest, NarrowRowsBelow700) {
    LeaderBoard* narrow = board({rowOf(1, "a"), rowOf(2, "b")}, 699);
    EXPECT_TRUE(narrow->narrow());
    EXPECT_TRUE(narrow->findChild<LeaderLine*>("leader-row-a")->narrow());
    EXPECT_GE(narrow->findChild<LeaderLine*>("leader-row-a")->height(), LeaderLine::kNarrowHeight);
    LeaderBoard* wide = board({rowOf(1, "a"), rowOf(2, "b")}, 700);
    EXPECT_FALSE(wide->narrow());
    EXPECT_EQ(wide->findChild<LeaderLine*>("leader-row-a")->height(), LeaderLine::kWideHeight);
    EXPECT_EQ(wide->tableWidth(), 700) << "as wide as the space";
    EXPECT_EQ(wide->scroller()->horizontalScrollBar()->maximum(), 0);
    // A long handle widens the trader column past the space: the table scrolls sideways.
    auto longRow = rowOf(3, "c");
    longRow.handle = QString(60, 'w');
    LeaderBoard* scrolling = board({rowOf(1, "a"), longRow}, 720);
    EXPECT_GT(scrolling->tableWidth(), 720);
    EXPECT_TRUE(scrolling->scroller()->horizontalScrollBar()->maximum() > 0);
}

// The direction is set on the window and reaches the row by inheritance. It is set once before the
// board exists and then changed under a live one, so the row has to place its cells again on the
// change and not just when it is built.
TEST_F(BoardTest, RightToLeftMirrorsTheRows) {
    window.setLayoutDirection(Qt::RightToLeft);
    LeaderBoard* table = board({rowOf(1, "a")}, 800);
    auto* line = table->findChild<LeaderLine*>("leader-row-a");
    ASSERT_NE(line, nullptr);
    auto* avatar = line->findChild<app::shell::HandleAvatar*>();
    ASSERT_NE(avatar, nullptr);
    EXPECT_GT(avatar->geometry().left(), line->width() / 2) << "the trader cell at the right";
    window.setLayoutDirection(Qt::LeftToRight);
    test::settle();
    EXPECT_LT(avatar->geometry().left(), line->width() / 2);
}

// The screen over a loopback server.
class LeaderboardLoopback : public ::testing::Test {
  protected:
    LeaderboardLoopback() {
        remote.signIn(test::kTraderA);
        window.resize(1000, 900);
        app::terminal::WindowContext::install(&window, {.styleWindow = false});
        layout = new QVBoxLayout(&window);
    }
    // Makes the screen and shows the window, after which the first request goes out without
    // further prompting; a test therefore sets its route on remote.server beforehand. With page
    // false the screen shows no title. The window owns the screen.
    LeaderboardScreen* make(bool page = true) {
        auto* screen =
            new LeaderboardScreen(page,
                                  {.exchange = &remote.client.exchange,
                                   .clock = &clock,
                                   .zone = QTimeZone::utc(),
                                   .onOpen =
                                       [this](const api::LeaderRow& row, api::LeaderPeriod period) {
                                           opened.emplace_back(row.userId, period);
                                       },
                                   .avatar = kNoPictures},
                                  &window);
        layout->addWidget(screen);
        window.show();
        return screen;
    }
    // Reads the period back out of the request body, which lets one route answer day and week
    // differently.
    static api::LeaderPeriod periodOf(const test::HttpRequest& request) {
        return api::ExchangeLeaderboardRequest::fromBuffer(request.body).period;
    }
    static QByteArray reply(std::vector<api::LeaderRow> rows) {
        return api::ExchangeLeaderboardResponse{.value = std::move(rows)}.writeToBuffer();
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // window, and the screen inside it, goes before the clock and the client that the screen holds
    // pointers to.
    test::SignedInClient remote;
    // Starts on Wednesday 16 December 2026 at 10:00 UTC and moves only when a test calls advance,
    // which puts the poll under the test's control.
    core::FakeClock clock{
        QDateTime(QDate(2026, 12, 16), QTime(10, 0), QTimeZone::utc()).toMSecsSinceEpoch()};
    QWidget window;
    QVBoxLayout* layout = nullptr;
    std::vector<std::pair<QString, api::LeaderPeriod>> opened;
};

TEST_F(LeaderboardLoopback, ALateReplyForTheDayIsDroppedOnceTheWeekIsChosen) {
    // The day's answer is held back for 400 ms while the week's goes out at once, so the replies
    // come in the reverse order of the requests. The day's has one row and the week's two, which
    // tells them apart.
    remote.server.route("/rpc/exchange/leaderboard", [](const test::HttpRequest& request) {
        const auto period = periodOf(request);
        if (period == api::LeaderPeriod::day) {
            test::HttpReply late = test::HttpReply::ok(reply({rowOf(1, "day")}));
            late.delay = 400ms;
            return late;
        }
        return test::HttpReply::ok(reply({rowOf(1, "week"), rowOf(2, "week2")}));
    });
    LeaderboardScreen* screen = make();
    EXPECT_EQ(screen->title()->text(), "Ranks");
    EXPECT_EQ(screen->subtitle()->text(),
              "Today since 00:00 UTC: closed trades, ranked by net P&L after fees.");
    // Waits until the day's request has reached the server. Clicking sooner could change the
    // period before there was a request to overtake.
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return remote.server.requestsTo("/rpc/exchange/leaderboard").size() == 1; }));
    EXPECT_EQ(screen->message()->text(), "Loading…");
    QTest::mouseClick(screen->periodChoice()->segment(1), Qt::LeftButton);
    EXPECT_EQ(screen->period(), api::LeaderPeriod::week);
    EXPECT_FALSE(screen->rows().has_value());
    EXPECT_EQ(screen->message()->text(), "Loading…");
    EXPECT_FALSE(screen->retryButton()->isVisible());
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->rows().has_value(); }));
    test::SignedInClient::idle(700ms);  // the day's reply comes in meanwhile
    // The 700 ms pause outlasts the day's 400 ms delay, so had its reply been taken, the board
    // would now hold the single row "day".
    ASSERT_EQ(screen->rows()->size(), 2u);
    EXPECT_EQ(screen->rows()->front().userId, "week");
    ASSERT_NE(screen->board(), nullptr);
    auto* row = screen->board()->findChild<LeaderLine*>("leader-row-week2");
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, 20));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(QString("week2"), api::LeaderPeriod::week));
}

TEST_F(LeaderboardLoopback, AFailureOffersRetryAndAnEmptyPeriodSaysSo) {
    remote.server.routeSequence("/rpc/exchange/leaderboard",
                                {test::HttpReply::withStatus(500, "Internal Server Error"),
                                 test::HttpReply::ok(reply({}))});
    LeaderboardScreen* screen = make(false);
    EXPECT_FALSE(screen->title()->isVisible()) << "inside the phone's tab the bar has the title";
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->failed(); }));
    EXPECT_EQ(screen->message()->text(), "The leaderboard could not be loaded.");
    ASSERT_TRUE(screen->retryButton()->isVisible());
    EXPECT_EQ(screen->retryButton()->text(), "Retry");
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    // An empty optional means not loaded; a value holding no rows means loaded and empty. Only the
    // second brings the message that nothing was closed today.
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->rows().has_value(); }));
    EXPECT_EQ(screen->message()->text(), "No trades closed today yet.");
    EXPECT_FALSE(screen->retryButton()->isVisible());
    // Hidden, it does not poll; the 30-second poll runs while shown.
    const auto before = remote.server.requestsTo("/rpc/exchange/leaderboard").size();
    clock.advance(LeaderboardScreen::kPollInterval);
    ASSERT_TRUE(test::processEventsUntil([&] {
        return remote.server.requestsTo("/rpc/exchange/leaderboard").size() == before + 1;
    }));
    screen->hide();
    clock.advance(3 * LeaderboardScreen::kPollInterval);
    // Three intervals have passed while hidden. Idling gives the event loop time to send a
    // request, without which the unchanged count would prove nothing.
    test::SignedInClient::idle();
    EXPECT_EQ(remote.server.requestsTo("/rpc/exchange/leaderboard").size(), before + 1);
}

TEST_F(LeaderboardLoopback, ANarrowScreenFillsTheSwitch) {
    // At 500 the screen is below the board's limit of 700, so the rows take their narrow form. The
    // hole between ranks 2 and 9 adds a gap line, which the board's height has to include.
    remote.server.route("/rpc/exchange/leaderboard",
                        test::HttpReply::ok(reply({rowOf(1, "a"), rowOf(2, "b"), rowOf(9, "c")})));
    window.resize(500, 800);
    LeaderboardScreen* screen = make();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->board() != nullptr; }));
    test::settle();
    EXPECT_TRUE(screen->narrow());
    EXPECT_TRUE(screen->periodChoice()->fills());
    EXPECT_GT(screen->periodChoice()->width(), 400);
    // The narrow rows are taller than the wide ones: the board grows to hold them all.
    LeaderBoard* board = screen->board();
    EXPECT_TRUE(board->narrow());
    const LeaderLine* last = board->lines().back();
    EXPECT_LE(last->mapTo(board, QPoint(0, last->height())).y(), board->height());
    EXPECT_EQ(board->height(), board->heightForWidth(board->width()));
}

// Over the local floor: the simulated traders and the signed-in trader's own row.
class LeaderboardOnTheFloor : public test::FloorTest {};

TEST_F(LeaderboardOnTheFloor, TheSimulatedTradersBoardMarksTheOwnRow) {
    signIn();  // named by her GitHub handle
    // A buy followed by a flatten makes one closed trade. The board ranks closed trades, so a
    // position left open would not give her a row.
    test::runTask(client.exchange.place(
        api::ExchangePlaceRequest{.symbol = "CLD", .side = "buy", .kind = "market", .qty = 1}));
    step(2);
    test::runTask(client.exchange.flatten("CLD"));
    // The stepped clock is moved by 2,400 steps of the market, one step per call, to give the
    // simulated traders time to open and close trades.
    for (int i = 0; i < 4 * 60 * 10; ++i) {
        server.steppedClock()->advance(std::chrono::milliseconds(floor::FloorMarket::kStepMs));
    }
    test::drainEvents();
    QWidget window;
    window.resize(1100, 900);
    app::terminal::WindowContext::install(
        &window, {.styleWindow = qEnvironmentVariableIsSet("PM_SNAPSHOT")});
    auto* layout = new QVBoxLayout(&window);
    // Taken after the steps above, so the screen and the server agree on the current day.
    core::FakeClock clock(server.clock().nowMilliseconds());
    auto* screen = new LeaderboardScreen(
        true, {.exchange = &client.exchange, .clock = &clock, .avatar = kNoPictures}, &window);
    layout->addWidget(screen);
    window.show();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->rows().has_value(); }));
    ASSERT_NE(screen->board(), nullptr);
    const auto lines = screen->board()->lines();
    ASSERT_GE(lines.size(), 2u);
    const auto mine = std::ranges::find_if(lines, [](const LeaderLine* l) { return l->row().you; });
    ASSERT_NE(mine, lines.end());
    EXPECT_EQ((*mine)->row().handle, "ann");
    EXPECT_EQ((*mine)->objectName(), "leader-row-" + (*mine)->row().userId);
    EXPECT_TRUE(std::ranges::any_of(
        lines, [](const LeaderLine* l) { return l->row().handle.startsWith("sim-"); }));
    // The simulated traders trade where a move can pay for the fees: each has won some.
    for (const LeaderLine* line : lines) {
        if (line->row().handle.startsWith("sim-")) {
            // The check is on the rounded text, and a trader without trades also reads "0%", so it
            // fails for one who closed nothing as well as for one who never won.
            EXPECT_NE(app::screens::leaderRowTexts(line->row(), TerminalTheme::builtInDark())
                          .winRate.text,
                      "0%")
                << line->row().handle.toStdString() << " over " << line->row().trades;
        }
    }
    EXPECT_LE(lines.size(), 26u) << "the top 25, and the own row below them";
    // Pictures are saved only when PM_SNAPSHOT is set; a usual run writes no files. The second is
    // taken at 480, where the rows are narrow.
    if (qEnvironmentVariableIsSet("PM_SNAPSHOT")) {
        test::settle();
        window.grab().save(QStringLiteral("/tmp/h3_leaderboard.png"));
        window.resize(480, 900);
        test::settle();
        window.grab().save(QStringLiteral("/tmp/h3_leaderboard_narrow.png"));
    }
}

}  // namespace
}  // namespace leaderboard_test
