#include "app/phone/phone_header.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>

#include <cmath>
#include <limits>

#include "app/i18n/fmt.h"
#include "app/phone/phone_bottom_bar.h"
#include "app/phone/trade_tab.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/symbol_search.h"
#include "phone_fixture.h"

namespace pm::app::phone {
namespace {

using test::drainEvents;
using test::processEventsUntil;

market::SymbolInfo contractOf(const QString& symbol, int decimals) {
    market::SymbolInfo info;
    info.symbol = symbol;
    info.decimals = decimals;
    return info;
}

TEST(PhoneHeaderPresenter, ThePriceBlockShowsLastAndTheDaysChange) {
    const auto& fmt = i18n::Fmt::forLocale(i18n::AppLocale::en);
    QHash<QString, terminal::WatchQuote> quotes;
    quotes.insert("GLD", {.info = contractOf("GLD", 2), .last = 0, .dayOpen = 200});
    quotes.insert("ZRO", {.info = contractOf("ZRO", 2), .last = 0, .dayOpen = 0});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        std::optional<market::SymbolInfo> contract;
        double last;
        std::optional<PriceBlock> block;
    } cases[] = {
        {"no contract", std::nullopt, 210, std::nullopt},
        {"no frame yet", contractOf("GLD", 2), 0, std::nullopt},
        {"not a number", contractOf("GLD", 2), nan, std::nullopt},
        {"up", contractOf("GLD", 2), 210, PriceBlock{"210.00", "+5.00%", 1}},
        {"down", contractOf("GLD", 1), 190, PriceBlock{"190.0", "-5.00%", -1}},
        {"day open equal to last", contractOf("GLD", 2), 200, PriceBlock{"200.00", "0.00%", 0}},
        {"no quote", contractOf("OIL", 3), 7.5, PriceBlock{"7.500", std::nullopt, 0}},
        {"day open zero", contractOf("ZRO", 2), 3, PriceBlock{"3.00", std::nullopt, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(priceBlockOf(c.contract, c.last, quotes, fmt), c.block) << c.name;
    }
    const auto theme = terminal::TerminalTheme::builtInDark();
    EXPECT_EQ(changeColour(1, theme), theme.chart->up);
    EXPECT_EQ(changeColour(-1, theme), theme.chart->down);
    EXPECT_EQ(changeColour(0, theme), theme.chart->textSoft.value_or(theme.chart->text));
}

TEST(PhoneHeaderPresenter, TheDotsFourStatuses) {
    const auto theme = terminal::TerminalTheme::builtInDark();
    using market::FeedStatus;
    using terminal::ToastKind;
    const struct {
        FeedStatus status;
        std::uint32_t colour;
        const char* text;
        ToastKind kind;
    } cases[] = {
        {FeedStatus::live, theme.chart->up, "Connected", ToastKind::success},
        {FeedStatus::connecting, theme.chrome.warning, "Connecting…", ToastKind::info},
        {FeedStatus::stale, theme.chrome.warning, "No data from the exchange", ToastKind::info},
        {FeedStatus::disconnected, theme.chart->down, "Disconnected", ToastKind::error},
    };
    for (const auto& c : cases) {
        const DotLook look = dotLookOf(c.status, theme);
        EXPECT_EQ(look.colour, c.colour) << c.text;
        EXPECT_EQ(look.text, QString::fromUtf8(c.text));
        EXPECT_EQ(look.kind, c.kind) << c.text;
    }
    EXPECT_EQ(dotToastText("No data from the exchange", QStringLiteral("socket closed")),
              QStringLiteral("No data from the exchange: socket closed"));
    EXPECT_EQ(dotToastText("Connected", std::nullopt), QStringLiteral("Connected"));
}

TEST(PhoneHeaderPresenter, TheStarsSvgColourAndThePathFromTheIcon) {
    EXPECT_EQ(svgColourOf(0x80FFA000), (SvgColour{"ffa000", "0.502"}));
    EXPECT_EQ(svgColourOf(0xFF00000A), (SvgColour{"00000a", "1.000"}));
    EXPECT_EQ(svgColourOf(0x00ABCDEF), (SvgColour{"abcdef", "0.000"}));
    const QByteArray icon = "<svg viewBox=\"0 0 24 24\"><!-- c --><path d=\"M1 2L3 4z\" /></svg>";
    EXPECT_EQ(svgPathOf(icon), std::optional<QString>("M1 2L3 4z"));
    EXPECT_EQ(svgPathOf("<svg><circle r=\"2\"/></svg>"), std::nullopt);
    EXPECT_EQ(svgPathOf("not <svg"), std::nullopt);
    const QString star = QString::fromUtf8(filledStarSvg("M1 2L3 4z", 0x80FFA000));
    for (const char* part :
         {"viewBox=\"0 0 24 24\"", "d=\"M1 2L3 4z\"", "fill=\"#ffa000\"", "fill-opacity=\"0.502\"",
          "stroke=\"#ffa000\"", "stroke-opacity=\"0.502\"", "stroke-width=\"2\"",
          "stroke-linecap=\"round\"", "stroke-linejoin=\"round\""}) {
        EXPECT_TRUE(star.contains(QString::fromUtf8(part))) << part;
    }
    EXPECT_FALSE(
        QString::fromUtf8(filledStarSvg("M1\"/><script/>", 0xFF000000)).contains("<script"))
        << "the path stays an attribute";
}

TEST(PhoneHeaderPresenter, TheIdentityNameIsIsolatedInRightToLeftLanguages) {
    const auto& english = i18n::Fmt::forLocale(i18n::AppLocale::en);
    const auto& hebrew = i18n::Fmt::forLocale(i18n::AppLocale::he);
    EXPECT_EQ(identityText(QStringLiteral("annie"), english), QStringLiteral("@annie"));
    EXPECT_EQ(identityText(QStringLiteral("annie"), hebrew),
              QString(QChar(0x2066)) + "@annie" + QChar(0x2069));
    EXPECT_EQ(identityText(std::nullopt, english), QStringLiteral("Signed in"));
}

class PhoneHeaderTest : public test::PhoneOnTheFloor {
  protected:
    PhoneHeader* tradeHeader() {
        phone()->showTab(PhoneTab::trade);
        return qobject_cast<TradeTab*>(phone()->page(PhoneTab::trade))->header();
    }
    terminal::SymbolDesk& desk() { return host().desk(); }
    bool loaded() { return desk().contract() && desk().last() > 0; }
};

TEST_F(PhoneHeaderTest, TheHeaderNamesTheContractWithItsPriceAndStar) {
    feedPrefs.load(core::Json::object());
    makeShell(800);
    PhoneHeader* header = tradeHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->height(), PhoneHeader::kHeight);
    ASSERT_TRUE(processEventsUntil([this] { return loaded(); }));
    drainEvents();
    const QString symbol = desk().contract()->symbol;
    EXPECT_EQ(header->symbolButton()->accessibleName(), symbol);
    EXPECT_GE(header->symbolButton()->height(), 44);
    ASSERT_TRUE(header->price());
    EXPECT_EQ(header->price()->last,
              i18n::Fmt::current().number(desk().last(), desk().contract()->decimals));
    EXPECT_TRUE(header->watchStar()->isVisible());

    // The star twice: on the watchlist and off again, each change saved.
    WatchStar* star = header->watchStar();
    const bool before = host().feed().watchlist().isWatched(symbol);
    const auto saves = feedPrefs.puts.size();
    QTest::mouseClick(star, Qt::LeftButton);
    EXPECT_EQ(host().feed().watchlist().isWatched(symbol), !before);
    EXPECT_EQ(star->star()->objectName(),
              !before ? QStringLiteral("phone-watch-on") : QStringLiteral("phone-watch-off"));
    QTest::mouseClick(star, Qt::LeftButton);
    EXPECT_EQ(host().feed().watchlist().isWatched(symbol), before);
    EXPECT_EQ(feedPrefs.puts.size(), saves + 2) << "each change is saved";
    EXPECT_GE(star->width(), 44);

    // The filled star, drawn from the icon in the warning colour.
    if (!host().feed().watchlist().isWatched(symbol)) {
        QTest::mouseClick(star, Qt::LeftButton);
    }
    ASSERT_EQ(star->star()->objectName(), QStringLiteral("phone-watch-on"));
    EXPECT_EQ(star->star()->size(), QSize(22, 22));
    const QImage drawn = star->star()->grab().toImage();
    const QColor warning = terminal::argb(terminal::WindowContext::themeOf(star).chrome.warning);
    EXPECT_EQ(drawn.pixelColor(11, 12).rgb(), warning.rgb()) << "filled in the middle";
}

TEST_F(PhoneHeaderTest, WithoutAContractTheHeaderShowsADash) {
    makeShell(800);
    // A desk on a feed that has not loaded its contracts yet.
    auto parts = services();
    std::unique_ptr<terminal::AccountFeed> feed = parts.makeFeed();
    std::unique_ptr<terminal::SymbolDesk> lost = parts.makeDesk(*feed, "CLD");
    ASSERT_FALSE(lost->contract());
    auto* header = new PhoneHeader(*lost, *feed, &window);
    header->setGeometry(0, 0, 400, PhoneHeader::kHeight);
    header->show();
    EXPECT_EQ(header->symbolButton()->accessibleName(), QStringLiteral("—"));
    EXPECT_FALSE(header->watchStar()->isVisible());
    EXPECT_FALSE(header->price());
    ConnectionDot* dot = header->dot();
    EXPECT_EQ(dot->look().kind, terminal::ToastKind::info);
    QTest::mouseClick(dot, Qt::LeftButton);
    auto* toast = terminal::WindowContext::of(dot).overlays().currentToast();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), QStringLiteral("Connecting…"));
    delete header;
    lost->dispose();
    feed->dispose();
}

TEST_F(PhoneHeaderTest, TheDotTellsItsStatusInAToast) {
    makeShell(800);
    PhoneHeader* header = tradeHeader();
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(processEventsUntil([this] { return desk().status() == market::FeedStatus::live; }));
    ConnectionDot* dot = header->dot();
    EXPECT_EQ(dot->size(), QSize(44, 44));
    EXPECT_EQ(dot->accessibleName(), QStringLiteral("Connected"));
    const QImage drawn = dot->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(22, 22).rgb(),
              terminal::argb(terminal::WindowContext::themeOf(dot).chart->up).rgb());
    QTest::mouseClick(dot, Qt::LeftButton);
    auto* toast = terminal::WindowContext::of(dot).overlays().currentToast();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), QStringLiteral("Connected"));
    EXPECT_EQ(toast->kind(), terminal::ToastKind::success);
}

TEST_F(PhoneHeaderTest, TheHomeHeaderNamesTheTraderAndLeadsToMore) {
    makeShell(800);
    drainEvents();
    auto* home = phone()->page(PhoneTab::home)->findChild<HomeHeader*>();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->identityButton()->accessibleName(), QStringLiteral("@annie"));
    EXPECT_GE(home->identityButton()->height(), 48);
    QTest::mouseClick(home->identityButton(), Qt::LeftButton);
    EXPECT_EQ(phone()->tab(), PhoneTab::more);
}

// The pick search of the symbol button, and the search button's.
class PhoneSearchTest : public PhoneHeaderTest {
  protected:
    // The search sheet shown in the window.
    terminal::SymbolSearchView* search() {
        const auto shown = [this] {
            return qobject_cast<terminal::SymbolSearchView*>(
                terminal::WindowContext::of(&window).overlays().sheet());
        };
        processEventsUntil([&shown] { return shown() != nullptr; });
        return shown();
    }
    // Types the symbol and taps its row.
    void pick(const QString& symbol) {
        terminal::SymbolSearchView* view = search();
        ASSERT_NE(view, nullptr);
        QTest::keyClicks(view->queryField(), symbol);
        deskClock.settle();
        ASSERT_TRUE(processEventsUntil([view, symbol] {
            return !view->rows().empty() && view->rows().front().symbol == symbol;
        }));
        const QRect first = view->list()->visualRect(view->list()->model()->index(0, 0));
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, first.center());
        deskClock.settle();
        drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(PhoneSearchTest, APickSurvivesTheShellAndLandsOnTheFloor) {
    makeShell(800);
    PhoneHeader* header = tradeHeader();
    ASSERT_TRUE(processEventsUntil([this] { return loaded(); }));
    QTest::mouseClick(header->symbolButton(), Qt::LeftButton);
    ASSERT_NE(search(), nullptr);
    const QPointer<PhoneShell> shell = phone();
    resizeTo(1300);
    EXPECT_TRUE(shell.isNull());
    pick(QStringLiteral("GLD"));
    EXPECT_EQ(desk().activeSymbol.value(), std::optional<QString>("GLD"));
    EXPECT_EQ(router.symbol(), std::optional<QString>("GLD"));
    EXPECT_EQ(appShell->shownLayout(), appShell->desktop());
}

TEST_F(PhoneSearchTest, APickKeepsTheTabAndASearchPickShowsTrade) {
    makeShell(800);
    PhoneHeader* header = tradeHeader();
    ASSERT_TRUE(processEventsUntil([this] { return loaded(); }));
    QTest::mouseClick(header->symbolButton(), Qt::LeftButton);
    pick(QStringLiteral("GLD"));
    EXPECT_EQ(phone()->tab(), PhoneTab::trade);
    EXPECT_EQ(desk().activeSymbol.value(), std::optional<QString>("GLD"));

    phone()->showTab(PhoneTab::markets);
    QTest::mouseClick(phone()->searchButton(), Qt::LeftButton);
    pick(QStringLiteral("CLD"));
    EXPECT_EQ(phone()->tab(), PhoneTab::trade) << "a search pick opens the chart";
    EXPECT_EQ(desk().activeSymbol.value(), std::optional<QString>("CLD"));
}

}  // namespace
}  // namespace pm::app::phone
