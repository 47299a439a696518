// The contract row on the local floor: its toggle, its tap and its sparkline's room.
#include "app/phone/market_row.h"

#include <gtest/gtest.h>

#include "app/terminal/account_feed.h"
#include "app/terminal/symbol_desk.h"
#include "phone_fixture.h"
#include "support/widget_probes.h"

namespace market_row_test {

using namespace pm;
using namespace pm::app::phone;
using pm::test::drainEvents;

class MarketRowTest : public test::PhoneOnTheFloor {
  protected:
    app::terminal::AccountFeed& feed() { return host().feed(); }
    market::SymbolInfo cld() {
        for (const market::SymbolInfo& info : feed().contracts()) {
            if (info.symbol == "CLD") {
                return info;
            }
        }
        return {};
    }
    // Pixels of the row's sparkline box that differ from the row's own background.
    static int inked(const QImage& image, const QRect& box) {
        const QColor background = image.pixelColor(box.left() - 2, 2);
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                count += image.pixelColor(x, y) != background ? 1 : 0;
            }
        }
        return count;
    }
};

TEST_F(MarketRowTest, TheToggleWatchesAndATapOpensTheChart) {
    makeShell(800);
    ASSERT_TRUE(stepUntil([&] { return !feed().contracts().empty(); }));
    auto* row = new MarketRow(feed(), cld(), false, {}, phone());
    row->setGeometry(0, 100, 390, 56);
    row->show();
    drainEvents();
    ASSERT_TRUE(feed().watchlist().isWatched("CLD")) << "the implicit list holds every contract";
    EXPECT_EQ(row->view().toggleIcon, 57452);
    const MarketRowGeometry geometry = marketRowGeometry(row->rect(), true);
    EXPECT_EQ(geometry.toggle.size(), QSize(48, 48));
    QTest::mouseClick(row, Qt::LeftButton, {}, geometry.toggle.center());
    EXPECT_FALSE(feed().watchlist().isWatched("CLD")) << "the toggle removes it";
    EXPECT_EQ(row->view().toggleIcon, 57661);
    EXPECT_EQ(phone()->tab(), PhoneTab::home) << "the toggle opens nothing";
    QTest::mouseClick(row, Qt::LeftButton, {}, geometry.text.center());
    EXPECT_EQ(phone()->tab(), PhoneTab::trade);
    EXPECT_EQ(host().desk().activeSymbol.value(), std::optional<QString>("CLD"));
    delete row;
}

TEST(MarketRowGeometryAlone, RightToLeftMirrorsEveryPart) {
    const QRect row(10, 0, 390, 56);
    const MarketRowGeometry ltr = marketRowGeometry(row, true);
    const MarketRowGeometry rtl = marketRowGeometry(row, true, Qt::RightToLeft);
    const auto mirrored = [&row](const QRect& part) {
        return QRect(row.left() + row.right() - part.right(), part.top(), part.width(),
                     part.height());
    };
    EXPECT_EQ(rtl.icon, mirrored(ltr.icon));
    EXPECT_EQ(rtl.text, mirrored(ltr.text));
    EXPECT_EQ(rtl.price, mirrored(ltr.price));
    EXPECT_EQ(rtl.toggle, mirrored(ltr.toggle));
    ASSERT_TRUE(rtl.sparkline);
    EXPECT_EQ(*rtl.sparkline, mirrored(*ltr.sparkline));
    EXPECT_EQ(rtl.toggle.left(), row.left()) << "the toggle at the end: the left";
    EXPECT_EQ(rtl.icon.right(), row.right() - MarketRowView::kStartPadding);
}

TEST_F(MarketRowTest, RightToLeftTheToggleIsOnTheLeft) {
    makeShell(800);
    ASSERT_TRUE(stepUntil([&] { return !feed().contracts().empty(); }));
    auto* row = new MarketRow(feed(), cld(), false, {}, phone());
    row->setLayoutDirection(Qt::RightToLeft);
    row->setGeometry(0, 100, 390, 56);
    row->show();
    drainEvents();
    ASSERT_TRUE(feed().watchlist().isWatched("CLD"));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(24, 28));
    EXPECT_FALSE(feed().watchlist().isWatched("CLD")) << "a press at the left unwatches";
    EXPECT_EQ(phone()->tab(), PhoneTab::home);
    delete row;
}

TEST_F(MarketRowTest, TheSparklineShowsFrom330Wide) {
    makeShell(800);
    ASSERT_TRUE(stepUntil([&] { return feed().watchlist().sparkline("CLD").size() >= 2; }));
    MarketRow row(feed(), cld(), true, {}, &window);
    row.show();
    const QRect box = *marketRowGeometry(QRect(0, 0, 330, 56), true).sparkline;
    row.resize(330, 56);
    EXPECT_TRUE(row.view().sparkline);
    EXPECT_GT(inked(test::rendered(row), box), 20) << "drawn at 330";
    row.resize(329, 56);
    EXPECT_FALSE(row.view().sparkline);
    EXPECT_EQ(inked(test::rendered(row), box.translated(-1, 0)), 0) << "left out at 329";
    EXPECT_EQ(marketRowGeometry(QRect(0, 0, 329, 56), false).price.width(), 104)
        << "the rest keeps its sizes";
}

}  // namespace market_row_test
